#pragma once
// The text forms of numbers and bytes that users enter and documents carry.
// Nothing here depends on the process locale.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelva::devices::detail {

// An optional "+" or "-" and one or more decimal digits, fitting 64 bits.
std::optional<std::int64_t> parse_whole(std::string_view text);
// A finite decimal number: 1.5, -0.25, +3, .5, 7., 1e3, 2.5E-2.
std::optional<double> parse_decimal(std::string_view text);
// The same, rounded once to single precision.
std::optional<float> parse_decimal_f32(std::string_view text);
// Exactly `count` pairs of upper-case hex digits separated by single spaces.
std::optional<std::vector<std::uint8_t>> parse_hex_pairs(std::string_view text, std::size_t count);
// The shortest decimal text that reads back to the same single-precision value.
std::string shortest_text(float value);

}  // namespace qelva::devices::detail
