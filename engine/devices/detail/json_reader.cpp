/*
 * Holds the reader's first error: each accessor first checks failed() and, once a message is
 * stored, returns an empty string, false, zero, nullptr or an empty container without reading.
 * object() and member() check an object's shape and fetch its children. The scalar readers check
 * the node's JSON type and range. The array and map helpers call them element by element under
 * names like "locations[2]" or "units.x", so a message points at the exact element. Each message
 * joins that name with describe() of the node's or key's position.
 */
#include "engine/devices/detail/json_reader.hpp"

#include <algorithm>

namespace qelva::devices::detail {

std::string indexed(std::string_view name, std::size_t index) {
    return std::string(name) + "[" + std::to_string(index) + "]";
}

// Later reads run on neutral values and may fail again; keeping the first message reports the real
// cause.
void JsonReader::fail(std::string message) {
    if (error_.empty()) error_ = std::move(message);
}

void JsonReader::wrong(const JsonNode& node, std::string_view name, std::string_view expected) {
    // Integers show their value, so a range failure reads "must be an integer 0..255, not 300";
    // any other node shows only its kind, as in "not a string".
    std::string got = node.type == JsonNode::Type::number_integer || node.type == JsonNode::Type::number_unsigned
                          ? node.scalar.dump()
                          : std::string(node.type_name());
    fail("'" + std::string(name) + "' at " + describe(node.pos) + " must be " + std::string(expected) + ", not " +
         got);
}

bool JsonReader::object(const JsonNode& node, std::string_view name, std::initializer_list<std::string_view> known,
                        bool open) {
    // After an earlier failure this returns false without a new message, so the caller stops
    // descending.
    if (failed()) return false;
    if (node.type != JsonNode::Type::object) {
        wrong(node, name, "an object");
        return false;
    }
    if (!open) {
        // Keys are walked in file order, so the first unknown key in the text is reported, at its
        // own position from key_pos rather than the object's.
        for (std::size_t i = 0; i < node.keys.size(); ++i) {
            if (std::find(known.begin(), known.end(), node.keys[i]) == known.end()) {
                fail("unknown key '" + node.keys[i] + "' in '" + std::string(name) + "' at " +
                     describe(node.key_pos[i]));
                return false;
            }
        }
    }
    return true;
}

const JsonNode* JsonReader::member(const JsonNode& obj, std::string_view name, std::string_view key, bool required) {
    if (failed()) return nullptr;
    // An absent optional key gives nullptr with no error, just as any read after a failure does;
    // only failed() tells the two apart.
    const JsonNode* found = obj.find(key);
    if (!found && required) {
        fail("missing key '" + std::string(key) + "' in '" + std::string(name) + "' at " + describe(obj.pos));
    }
    return found;
}

std::string JsonReader::string(const JsonNode* node, std::string_view name) {
    // A null node is an absent member; the missing-key error, if any, was already raised by
    // member().
    if (failed() || !node) return {};
    if (node->type != JsonNode::Type::string) {
        wrong(*node, name, "a string");
        return {};
    }
    return node->scalar.get_ref<const std::string&>();
}

bool JsonReader::boolean(const JsonNode* node, std::string_view name) {
    if (failed() || !node) return false;
    if (node->type != JsonNode::Type::boolean) {
        wrong(*node, name, "true or false");
        return false;
    }
    return node->scalar.get<bool>();
}

std::int64_t JsonReader::integer(const JsonNode* node, std::string_view name, std::int64_t lo, std::int64_t hi) {
    if (failed() || !node) return 0;
    const std::string expected = "an integer " + std::to_string(lo) + ".." + std::to_string(hi);
    // Floats, even whole ones such as 2.0, and every non-number fall through to the range message
    // below.
    if (node->type == JsonNode::Type::number_integer) {
        const auto v = node->scalar.get<std::int64_t>();
        if (v >= lo && v <= hi) return v;
    } else if (node->type == JsonNode::Type::number_unsigned) {
        const auto v = node->scalar.get<std::uint64_t>();
        // A negative hi admits no unsigned value, and the cast of hi would wrap it. v not above hi
        // keeps it within int64. Non-negative literals arrive as unsigned, so the lo test matters
        // for positive lo: with lo 1 and hi 10, 0 is refused and 7 returned.
        if (hi >= 0 && v <= static_cast<std::uint64_t>(hi) && static_cast<std::int64_t>(v) >= lo) {
            return static_cast<std::int64_t>(v);
        }
    }
    wrong(*node, name, expected);
    return 0;
}

const std::vector<JsonNode>* JsonReader::array(const JsonNode* node, std::string_view name) {
    if (failed() || !node) return nullptr;
    if (node->type != JsonNode::Type::array) {
        wrong(*node, name, "an array");
        return nullptr;
    }
    return &node->items;
}

std::vector<std::string> JsonReader::string_array(const JsonNode* node, std::string_view name) {
    std::vector<std::string> out;
    const auto* items = array(node, name);
    if (!items) return out;
    // Stops at the first bad element, which is named like "name[3]".
    for (std::size_t i = 0; i < items->size() && !failed(); ++i) {
        out.push_back(string(&(*items)[i], indexed(name, i)));
    }
    return out;
}

std::map<std::string, std::string> JsonReader::string_map(const JsonNode* node, std::string_view name) {
    std::map<std::string, std::string> out;
    // Opened with no known keys, so any key is accepted; a missing node gives an empty map without
    // error.
    if (!node || !object(*node, name, {}, true)) return out;
    for (std::size_t i = 0; i < node->keys.size() && !failed(); ++i) {
        // parse_json refuses duplicate keys, so no entry is overwritten here.
        out[node->keys[i]] = string(&node->values[i], std::string(name) + "." + node->keys[i]);
    }
    return out;
}

std::map<std::string, std::uint32_t> JsonReader::u32_map(const JsonNode* node, std::string_view name) {
    std::map<std::string, std::uint32_t> out;
    if (!node || !object(*node, name, {}, true)) return out;
    for (std::size_t i = 0; i < node->keys.size() && !failed(); ++i) {
        // The limits 0..0xFFFFFFFF make the cast keep the value; negatives are refused by
        // integer().
        out[node->keys[i]] = static_cast<std::uint32_t>(
            integer(&node->values[i], std::string(name) + "." + node->keys[i], 0, 0xFFFFFFFF));
    }
    return out;
}

std::string JsonReader::choice(const JsonNode* node, std::string_view name,
                               std::initializer_list<std::string_view> choices) {
    if (failed() || !node) return {};
    std::string expected;
    // Choices {"a", "b"} give "\"a\" or \"b\"", so a string "c" is refused as must be "a" or "b",
    // not "c".
    for (auto c : choices) expected += (expected.empty() ? "\"" : " or \"") + std::string(c) + "\"";
    if (node->type == JsonNode::Type::string) {
        const auto& s = node->scalar.get_ref<const std::string&>();
        if (std::find(choices.begin(), choices.end(), s) != choices.end()) return s;
        fail("'" + std::string(name) + "' at " + describe(node->pos) + " must be " + expected + ", not \"" + s + "\"");
        return {};
    }
    wrong(*node, name, expected);
    return {};
}

std::string JsonReader::req_string(const JsonNode& obj, std::string_view name, std::string_view key) {
    // The object's name appears only in the missing-key message; a wrongly typed value is named by
    // its key alone.
    return string(member(obj, name, key, true), key);
}

std::optional<std::string> JsonReader::opt_string(const JsonNode& obj, std::string_view name, std::string_view key) {
    const JsonNode* n = member(obj, name, key, false);
    if (!n) return std::nullopt;
    return string(n, key);
}

bool JsonReader::req_bool(const JsonNode& obj, std::string_view name, std::string_view key) {
    return boolean(member(obj, name, key, true), key);
}

bool JsonReader::opt_bool(const JsonNode& obj, std::string_view name, std::string_view key, bool fallback) {
    const JsonNode* n = member(obj, name, key, false);
    // The fallback covers only an absent key; a present non-boolean value gives false and an
    // error.
    if (!n) return fallback;
    return boolean(n, key);
}

}  // namespace qelva::devices::detail
