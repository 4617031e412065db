#pragma once
// The command line's words in the language of --lang: every text a table,
// a heading or a summary shows comes from the one text table the page and
// the records read (engine/records/texts.hpp), so German output never falls
// back to English and nothing is translated twice.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "engine/rules/lang.hpp"

namespace qelva::cli {

// The text of `key` with each "{name}" replaced by its value.
std::string text(rules::Lang lang, std::string_view key,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> fills = {});

// "yes" or "no" in the language.
std::string yes_no(rules::Lang lang, bool yes);

}  // namespace qelva::cli
