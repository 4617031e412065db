#pragma once
// A parsed JSON document that remembers where each value and key stood in the
// text and refuses duplicate keys. Description files are read strictly, and a
// technician fixing one needs the line and column of the problem; the generic
// nlohmann::json value keeps neither and silently merges duplicate keys.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/json_depth.hpp"

namespace qelva::devices::detail {

struct TextPos {
    std::size_t line = 1;    // from 1
    std::size_t column = 1;  // from 1, in characters
};

// "line 3, column 7"
std::string describe(TextPos pos);

struct JsonNode {
    enum class Type { null, boolean, number_integer, number_unsigned, number_float, string, array, object };

    Type type = Type::null;
    TextPos pos;
    // The value itself for scalars; for arrays and objects see below.
    nlohmann::json scalar;
    std::vector<JsonNode> items;     // array elements
    std::vector<std::string> keys;   // object keys in file order
    std::vector<TextPos> key_pos;    // position of each key
    std::vector<JsonNode> values;    // object values, parallel to keys

    // The member with this key, or nullptr.
    const JsonNode* find(std::string_view key) const;
    // The whole value as a generic JSON value (for messages and free-form keys).
    nlohmann::json to_json() const;
    // "an integer", "a string", ... for messages.
    std::string_view type_name() const;
};

// Deeper documents are refused (json_depth.hpp): it keeps every walk over the tree shallow.
using devices::max_json_depth;

// Parses a complete document. The error text names the offending token or key
// with its line and column.
std::expected<JsonNode, std::string> parse_json(std::string_view text);

}  // namespace qelva::devices::detail
