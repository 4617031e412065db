/*
 * Formats numbers for display and parses typed entries back. `display_number` prints fixed
 * decimals derived from the divisor, trims trailing zeros when there is no divisor, then swaps in
 * the German comma. `parse_entry` rebuilds the typed text as a plain point-decimal string and
 * parses it with `parse_number`. It then checks the entry's significant decimals against what the
 * divisor resolves.
 */
#include "engine/rules/display_number.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/rules/values.hpp"

namespace qelva::rules {

namespace {

// Measured floats and fields without a divisor: no sensor resolves more.
constexpr int free_decimals = 3;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string fixed(double n, int decimals) {
    char buf[64];
    const auto [end, error] = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed, decimals);
    // If `to_chars` fails, for instance for a value too long for the buffer, the unrounded
    // `number_text` is returned instead.
    if (error != std::errc()) return number_text(n);
    std::string out(buf, end);
    // A value that rounds to nothing is 0, not "-0,0".
    if (out.front() == '-' && out.find_first_of("123456789") == std::string::npos) out.erase(0, 1);
    return out;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

int divisor_decimals(double divisor) {
    // NaN, infinity and divisors of 1 or less resolve no decimals.
    if (!std::isfinite(divisor) || divisor <= 1) return 0;
    // The epsilon keeps exact powers from rounding up: 100 gives log10 2 and so 2 decimals. 50
    // gives 1.699, which rounds up to 2. The result is clamped to 0..9.
    return std::clamp(static_cast<int>(std::ceil(std::log10(divisor) - 1e-9)), 0, 9);
}

std::string display_number(Lang lang, double n, double divisor) {
    if (!std::isfinite(n)) return number_text(n);
    const int decimals = divisor_decimals(divisor);
    std::string out = fixed(n, decimals > 0 ? decimals : free_decimals);
    // Without a divisor, trailing zeros go: "4.500" becomes "4.5", and "20000.000" becomes
    // "20000." and then "20000".
    if (decimals == 0 && out.find('.') != std::string::npos) {
        out.erase(out.find_last_not_of('0') + 1);
        if (out.back() == '.') out.pop_back();
    }
    // The comma is swapped in only after formatting, since `to_chars` always writes a point.
    if (lang == Lang::de) std::ranges::replace(out, '.', ',');
    return out;
}

std::expected<double, EntryFault> parse_entry(Lang lang, std::string_view text, double divisor) {
    const std::string_view entry = trimmed(text);
    std::string plain;
    std::size_t i = 0;
    // At most one leading sign is taken; a second sign is left over and refused below.
    if (i < entry.size() && (entry[i] == '-' || entry[i] == '+')) plain += entry[i++];
    std::size_t digits = 0;
    while (i < entry.size() && is_digit(entry[i])) plain += entry[i++], ++digits;
    std::size_t decimals = 0;
    // English accepts only a point; German accepts a point or a comma, and only one separator
    // either way.
    const bool separator = i < entry.size() && (entry[i] == '.' || (lang == Lang::de && entry[i] == ','));
    if (separator) {
        plain += '.';
        ++i;
        while (i < entry.size() && is_digit(entry[i])) plain += entry[i++], ++decimals;
    }
    // Leftover characters, an empty entry or a lone separator are refused; "5." and ".5" pass,
    // since each has at least one digit.
    if (i != entry.size() || digits + decimals == 0) return std::unexpected(EntryFault::not_number);
    const auto value = parse_number(plain);
    if (!value) return std::unexpected(EntryFault::not_number);
    // Trailing zeros say nothing finer: "150,50" is 150,5.
    std::size_t significant = decimals;
    while (significant > 0 && plain[plain.size() - (decimals - significant) - 1] == '0') --significant;
    const int resolved = divisor_decimals(divisor);
    // With divisor 10, "150,50" has 2 decimals but 1 significant, so it passes; "150,55" has 2
    // significant and is too precise. A divisor of 1 sets no limit.
    if (resolved > 0 && significant > static_cast<std::size_t>(resolved)) return std::unexpected(EntryFault::too_precise);
    return *value;
}

}  // namespace qelva::rules
