#pragma once
// The two hexadecimal spellings every log line, error message and document of
// the engine uses. Kept here so that no module grows its own variant.
#include <cstdint>
#include <span>
#include <string>

namespace qelva::core {

// Bytes as two upper-case digits each, separated by single spaces: "01 AB".
// No bytes give "".
std::string hex_text(std::span<const std::uint8_t> bytes);

// A number in upper-case hexadecimal without prefix, padded with zeros to at
// least `width` digits: hex_digits(0x1C) is "1C", hex_digits(0x80, 4) "0080".
std::string hex_digits(std::uint32_t value, int width = 1);

}  // namespace qelva::core
