#pragma once
// The number and name rules shared by both description formats.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/devices/load_error.hpp"

namespace qelva::devices::detail {

// "0x" and upper-case hex digits, fitting 32 bits; errors carry `path`.
std::expected<std::uint32_t, LoadError> hex(std::string_view path, std::string_view text);
// The same, fitting 16 bits.
std::expected<std::uint16_t, LoadError> hex_u16(std::string_view path, std::string_view text);

// lowerCamelCase: [a-z][a-zA-Z0-9]*
bool is_ident(std::string_view name);
std::expected<void, LoadError> check_ident(std::string_view path, std::string_view name);

// Enum value names: [a-z][a-z0-9_]*
bool is_value_name(std::string_view name);

// A JSON `default` in the text form the encoders accept: a string as it is,
// "true"/"false", a number as its JSON text.
std::expected<std::string, std::string> default_text(const nlohmann::json& value);

// A name as messages quote it: 'name'.
inline std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

// The number of trailing zero bits of a non-zero mask.
unsigned trailing_zeros(std::uint32_t mask);

}  // namespace qelva::devices::detail
