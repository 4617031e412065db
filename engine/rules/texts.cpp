/*
 * Loads the text table from the first embedded file, a JSON object that maps each key to a German
 * and an English string. It parses the table once into a map and answers lookups by language,
 * falling back to the key itself. filled_text replaces "{name}" placeholders in one pass from left
 * to right, and number_text for German swaps the decimal point for a comma.
 */
#include "engine/rules/texts.hpp"

#include <algorithm>
#include <map>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/rules/values.hpp"

namespace qelva::rules {

namespace detail {
// Generated at build time from ui/src/texts/table.json.
std::span<const std::pair<std::string_view, std::string_view>> text_table_files();
}  // namespace detail

namespace {

struct Entry {
    std::string de;
    std::string en;
};

using Table = std::map<std::string, Entry, std::less<>>;

// Read once; a table that does not parse is a build fault the texts test
// catches, and reads as empty (every key then shows as itself).
const Table& table() {
    // A function-local static is built once, on first use, and read by every later lookup. Parsing
    // with exceptions off turns bad input into a discarded value, which fails the object check and
    // leaves the table empty.
    static const Table parsed = [] {
        Table out;
        const auto files = detail::text_table_files();
        if (files.empty()) return out;
        const auto doc = nlohmann::json::parse(files.front().second, nullptr, false);
        if (!doc.is_object()) return out;
        for (const auto& [key, value] : doc.items()) {
            if (!value.is_object()) continue;
            const auto de = value.find("de");
            const auto en = value.find("en");
            // An entry that lacks either language, or holds a non-string, is skipped, so its key
            // later reads as itself.
            if (de == value.end() || en == value.end() || !de->is_string() || !en->is_string()) continue;
            out.emplace(key, Entry{de->get<std::string>(), en->get<std::string>()});
        }
        return out;
    }();
    return parsed;
}

}  // namespace

std::optional<Lang> parse_lang(std::string_view text) {
    if (text == "de") return Lang::de;
    if (text == "en") return Lang::en;
    return std::nullopt;
}

std::string_view lang_code(Lang lang) { return lang == Lang::de ? "de" : "en"; }

std::string_view table_text(Lang lang, std::string_view key) {
    const auto& t = table();
    const auto hit = t.find(key);
    if (hit == t.end()) return key;
    return lang == Lang::de ? hit->second.de : hit->second.en;
}

bool has_text(std::string_view key) { return table().contains(key); }

// Copies the text before each "{" and then the fill for the name inside the braces. Scanning goes
// on after the "}", so braces that come in with a fill are never read again. A name without a fill
// keeps its braces, and a "{" with no "}" after it ends the loop, leaving the rest to be copied as
// it stands.
std::string filled_text(Lang lang, std::string_view key, TextFills fills) {
    const std::string_view pattern = table_text(lang, key);
    std::string out;
    std::size_t at = 0;
    while (at < pattern.size()) {
        const auto open = pattern.find('{', at);
        const auto close = open == std::string_view::npos ? open : pattern.find('}', open);
        if (close == std::string_view::npos) break;
        const std::string_view name = pattern.substr(open + 1, close - open - 1);
        // With a name given twice, the first fill wins.
        const auto fill = std::ranges::find(fills, name, &std::pair<std::string_view, std::string_view>::first);
        out += pattern.substr(at, open - at);
        out += fill != fills.end() ? fill->second : pattern.substr(open, close - open + 1);
        at = close + 1;
    }
    // at can be one past the end when the pattern ends in "}", so it is clamped before the rest is
    // taken.
    out += pattern.substr(std::min(at, pattern.size()));
    return out;
}

std::string filled_text(Lang lang, std::string_view key,
                        std::initializer_list<std::pair<std::string_view, std::string_view>> fills) {
    return filled_text(lang, key, TextFills(fills.begin(), fills.size()));
}

std::string number_text(Lang lang, double n) {
    std::string out = number_text(n);
    // The plain text has no grouping, so its only "." is the decimal point.
    if (lang == Lang::de) std::ranges::replace(out, '.', ',');
    return out;
}

}  // namespace qelva::rules
