/*
 * Suggests the known names a mistyped one was probably meant to be. nearest_names lowercases the
 * given text and each known name, scores each pair with nearness (a typing distance, or a prefix
 * rank when the given text starts the name), keeps the near ones, and sorts them by that score.
 * Results come back in the known names' own spelling. did_you_mean turns them into a message tail,
 * and name_list joins names with commas.
 */
#include "cli/nearest_names.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace qelva::cli {

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values. Such
// bytes come back as they were.
std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Typed characters between the two: inserted, left out, replaced, or two
// neighbours swapped (restricted Damerau-Levenshtein).
std::size_t typing_distance(std::string_view a, std::string_view b) {
    const std::size_t n = a.size();
    const std::size_t m = b.size();
    // d[i][j] is the distance between the first i characters of a and the first j of b. Row 0 and
    // column 0 are pure insertions or removals.
    std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
    for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Swapping two neighbours costs one step, not two. For "ab" against "ba", d[2][2]
            // becomes d[0][0] + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[n][m];
}

// How far `name` is from `given`, or none when it is not near at all. A
// name the given text starts (at least two characters) ranks after every
// one within typing distance.
std::optional<std::size_t> nearness(const std::string& given, const std::string& name) {
    const std::size_t distance = typing_distance(given, name);
    // A third of the longer name, but never below one. Two 7-character names may differ by 7 / 3 =
    // 2 typed characters, and names of up to 5 characters by only 1.
    const std::size_t allowed = std::max<std::size_t>(1, std::max(given.size(), name.size()) / 3);
    if (distance <= allowed) return distance;
    // Example: given "ro" and a 7-character name starting with it. The distance is 5 and allowed
    // is 2, so the rank is 2 + 1 + 5 = 8. Longer completions rank later.
    if (given.size() >= 2 && name.starts_with(given)) return allowed + 1 + (name.size() - given.size());
    return std::nullopt;
}

}  // namespace

std::vector<std::string> nearest_names(std::string_view given, std::span<const std::string> known, std::size_t at_most) {
    const std::string wanted = folded(given);
    struct Near {
        std::size_t distance;
        std::size_t order;
    };
    std::vector<Near> near;
    for (std::size_t i = 0; i < known.size(); ++i) {
        // Both sides are folded, so case never counts. The index i leads back to the original
        // spelling.
        if (auto distance = nearness(wanted, folded(known[i]))) near.push_back({*distance, i});
    }
    // Stable, so names at equal distance keep their order in `known`.
    std::ranges::stable_sort(near, {}, &Near::distance);
    std::vector<std::string> names;
    for (const auto& n : near) {
        // With at_most 0 this breaks at once and the result is empty.
        if (names.size() == at_most) break;
        // Identical entries in `known` are listed once. Names that differ only in case are both
        // kept, since this comparison is exact.
        if (std::ranges::find(names, known[n.order]) == names.end()) names.push_back(known[n.order]);
    }
    return names;
}

std::string did_you_mean(std::string_view given, std::span<const std::string> known) {
    const auto names = nearest_names(given, known);
    if (names.empty()) return {};
    std::string text = "; did you mean ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // With three names this gives "'a', 'b' or 'c'".
        if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
        text += "'" + names[i] + "'";
    }
    return text + "?";
}

std::string name_list(std::span<const std::string> names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace qelva::cli
