#pragma once
// Encoding and decoding of single PR fields: the parameter checks the user
// sees when entering a value, and the one place bytes become values.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>

#include "engine/devices/codec_error.hpp"
#include "engine/devices/device.hpp"
#include "engine/devices/value.hpp"

namespace qelva::devices {

// The raw values an integer type holds, both inclusive; the 32-bit range for
// i32le and for the types that hold no integer.
struct IntegerLimits {
    std::int64_t min;
    std::int64_t max;
};
IntegerLimits integer_limits(PrFieldType type);

// Encodes `text` into the field's own bytes (exactly kind.size() of them).
// Nothing is written unless the text is valid; the error is the invalid
// variant with the field id.
std::expected<void, EncodeError> put(const PrField& field, std::span<std::uint8_t> bytes, std::string_view text);

// Checks `text` as put() would, without writing (the default check of loading).
std::expected<void, EncodeError> check_text(const PrField& field, std::string_view text);

// Decodes the field's own bytes (kind.size() of them).
Value decode_field(const PrField& field, std::span<const std::uint8_t> bytes);

// Text up to the first zero byte, printable ASCII only, trailing spaces
// removed; otherwise Invalid with all the bytes.
Value decode_text(std::span<const std::uint8_t> bytes);

}  // namespace qelva::devices
