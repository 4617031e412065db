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
using rules::text;

}  // namespace qelva::records
