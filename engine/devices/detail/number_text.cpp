/*
 * Converts number and byte text in both directions without the process locale. Decimals are first
 * rewritten by to_json_number into JSON number syntax and then handed to the nlohmann parser.
 * Whole numbers and byte pairs are scanned digit by digit, and shortest_text turns a float back
 * into text.
 */
#include "engine/devices/detail/number_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

namespace qelva::devices::detail {

namespace {

using json_f32 = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Rewrites the accepted notations into JSON number syntax, whose parser is
// exact and locale-independent; nullopt if the text is no decimal number.
std::optional<std::string> to_json_number(std::string_view text) {
    std::size_t i = 0;
    std::string out;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') out += '-';
        ++i;
    }
    std::string whole, fraction;
    while (i < text.size() && is_digit(text[i])) whole += text[i++];
    bool point = false;
    if (i < text.size() && text[i] == '.') {
        point = true;
        ++i;
        while (i < text.size() && is_digit(text[i])) fraction += text[i++];
    }
    // At least one digit must stand on one side of the point: ".", "-" and "" are refused, while
    // ".5" and "7." pass.
    if (whole.empty() && fraction.empty()) return std::nullopt;
    (void)point;
    const auto nonzero = whole.find_first_not_of('0');
    // JSON forbids leading zeros and an empty integer part, so "007" becomes "7" and ".5" becomes
    // "0.5".
    whole = nonzero == std::string::npos ? "0" : whole.substr(nonzero);
    out += whole;
    // A point with no fraction digits is dropped, since JSON needs a digit after it: "7." becomes
    // "7".
    if (!fraction.empty()) out += "." + fraction;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        out += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) out += text[i++];
        const std::size_t digits = i;
        while (i < text.size() && is_digit(text[i])) out += text[i++];
        // An exponent needs digits after its optional sign: "1e" and "1e+" are refused.
        if (i == digits) return std::nullopt;
    }
    // Any leftover character refuses the whole text, a space included: "1.5x" fails.
    if (i != text.size()) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::int64_t> parse_whole(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    // Accumulate the magnitude negatively so that the most negative value fits.
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (!is_digit(text[i])) return std::nullopt;
        const int digit = text[i] - '0';
        // Tests before multiplying that value*10-digit stays at or above the int64 minimum. With
        // digit 9 the limit is -922337203685477579, so -922337203685477580 is refused.
        if (value < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // Text without "-" that accumulated to the minimum, 9223372036854775808, has no positive
        // form and is refused.
        if (value == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

std::optional<double> parse_decimal(std::string_view text) {
    auto number = to_json_number(text);
    if (!number) return std::nullopt;
    // With exceptions off, bad text yields a discarded value, which the is_number test turns into
    // nullopt.
    auto parsed = nlohmann::json::parse(*number, nullptr, false);
    if (!parsed.is_number()) return std::nullopt;
    const double v = parsed.get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<float> parse_decimal_f32(std::string_view text) {
    auto number = to_json_number(text);
    if (!number) return std::nullopt;
    // json_f32 stores floating numbers as float, so the decimal text is rounded straight to single
    // precision rather than first to double.
    auto parsed = json_f32::parse(*number, nullptr, false);
    if (!parsed.is_number()) return std::nullopt;
    float v;
    if (parsed.is_number_float()) v = parsed.get<float>();
    else if (parsed.is_number_unsigned()) v = static_cast<float>(parsed.get<std::uint64_t>());
    else v = static_cast<float>(parsed.get<std::int64_t>());
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<std::vector<std::uint8_t>> parse_hex_pairs(std::string_view text, std::size_t count) {
    // count pairs and count-1 spaces make 3*count-1 characters, e.g. "0A 1B FF" is 8 for count 3.
    // count 0 is refused before that subtraction.
    if (count == 0 || text.size() != count * 3 - 1) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(count);
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const int hi = digit(text[3 * i]);
        const int lo = digit(text[3 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // No separator is looked for after the last pair; lower-case digits already failed in
        // digit.
        if (i + 1 < count && text[3 * i + 2] != ' ') return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::string shortest_text(float value) {
    char buf[64];
    // to_chars with no format gives the shortest text that reads back to the same float.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc{}) return "0";
    return std::string(buf, end);
}

}  // namespace qelva::devices::detail
