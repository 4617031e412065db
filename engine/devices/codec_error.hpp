#pragma once
// Errors of the field codec. Their texts are what the user sees when a value
// is refused, so each kind has one fixed template.
#include <cstddef>
#include <string>

namespace qelva::devices {

struct EncodeError {
    enum class Kind { unknown_field, secret, unsupported, invalid, length, not_writable };
    Kind kind = Kind::invalid;
    std::string id;       // field id (block id for not_writable and telegram failures)
    std::string message;  // invalid only
    std::size_t given = 0;
    std::size_t expected = 0;
    bool registers = false;  // length of a Modbus register image

    static EncodeError unknown_field(std::string id) { return {Kind::unknown_field, std::move(id), {}, 0, 0, false}; }
    static EncodeError secret(std::string id) { return {Kind::secret, std::move(id), {}, 0, 0, false}; }
    static EncodeError unsupported(std::string id) { return {Kind::unsupported, std::move(id), {}, 0, 0, false}; }
    static EncodeError invalid(std::string id, std::string message) {
        return {Kind::invalid, std::move(id), std::move(message), 0, 0, false};
    }
    static EncodeError length(std::size_t given, std::size_t expected, bool registers = false) {
        return {Kind::length, {}, {}, given, expected, registers};
    }
    static EncodeError not_writable(std::string block) { return {Kind::not_writable, std::move(block), {}, 0, 0, false}; }

    std::string text() const;
    bool operator==(const EncodeError&) const = default;
};

// An image of the wrong length.
struct DecodeError {
    std::size_t given = 0;
    std::size_t expected = 0;
    bool registers = false;

    // "block data has {} bytes, expected {}" (registers for a Modbus block)
    std::string text() const;
    bool operator==(const DecodeError&) const = default;
};

}  // namespace qelva::devices
