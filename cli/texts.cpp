/*
 * Resolves the command line's texts through rules::filled_text, the engine's shared text table,
 * filling each "{name}" placeholder.
 */
#include "cli/texts.hpp"

#include "engine/rules/texts.hpp"

namespace qelva::cli {

std::string text(rules::Lang lang, std::string_view key,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> fills) {
    return rules::filled_text(lang, key, fills);
}

std::string yes_no(rules::Lang lang, bool yes) { return text(lang, yes ? "yes" : "no"); }

}  // namespace qelva::cli
