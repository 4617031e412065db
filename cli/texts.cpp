#include "cli/texts.hpp"

#include "engine/records/texts.hpp"

namespace qelva::cli {

std::string text(rules::Lang lang, std::string_view key,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> fills) {
    std::string out(records::text(lang, key));
    for (const auto& [name, value] : fills) {
        const std::string placeholder = "{" + std::string(name) + "}";
        if (auto at = out.find(placeholder); at != std::string::npos) out.replace(at, placeholder.size(), value);
    }
    return out;
}

std::string yes_no(rules::Lang lang, bool yes) { return text(lang, yes ? "yes" : "no"); }

}  // namespace qelva::cli
