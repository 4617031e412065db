#pragma once
// The decoded value of one field and its one JSON form, used by configuration
// documents, factory settings and write plans alike.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace qelva::devices {

struct Unsigned {
    std::uint32_t value = 0;
    bool operator==(const Unsigned&) const = default;
};
struct Signed {
    std::int32_t value = 0;
    bool operator==(const Signed&) const = default;
};
struct Float {
    float value = 0;
    bool operator==(const Float&) const = default;
};
struct Bool {
    bool value = false;
    bool operator==(const Bool&) const = default;
};
// A raw value and its value name; no name when the raw value is not listed.
struct Enum {
    std::uint16_t raw = 0;
    std::optional<std::string> name;
    bool operator==(const Enum&) const = default;
};
struct Text {
    std::string value;
    bool operator==(const Text&) const = default;
};
struct Bytes {
    std::vector<std::uint8_t> value;
    bool operator==(const Bytes&) const = default;
};
// Bytes that do not fit the field's type, kept for display.
struct Invalid {
    std::vector<std::uint8_t> bytes;
    bool operator==(const Invalid&) const = default;
};
// A secret field whose value was not revealed.
struct Hidden {
    bool operator==(const Hidden&) const = default;
};

using Value = std::variant<Unsigned, Signed, Float, Bool, Enum, Text, Bytes, Invalid, Hidden>;

// Numbers as numbers (a float as its shortest single-precision text, so 0.1
// stays 0.1; not finite: null), Enum {"raw","value"}, Bytes as hex pairs,
// Invalid {"invalid": hex pairs}, Hidden "***".
nlohmann::json to_json(const Value& value);

// The raw number back from a JSON form that carries one: an integer, the
// "raw" of an Enum, a boolean as 0 or 1. None for anything else (a float
// has lost its raw number to its scale).
std::optional<std::int64_t> raw_number_of(const nlohmann::json& value);

}  // namespace qelva::devices
