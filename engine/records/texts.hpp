#pragma once
// Reports and records take their words from the page's text table, which the
// rules read (engine/rules/texts.hpp): the same words, the same languages.
#include "engine/rules/texts.hpp"

namespace qelva::records {

using Lang = rules::Lang;
using rules::has_text;
using rules::lang_code;
using rules::number_text;
using rules::parse_lang;

// The text of `key` in `lang` (the key itself when the table lacks it).
inline std::string_view text(Lang lang, std::string_view key) { return rules::table_text(lang, key); }

}  // namespace qelva::records
