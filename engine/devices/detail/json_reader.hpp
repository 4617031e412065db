#pragma once
// Typed, strict access to a parsed description file. The first problem found
// is kept and every later read returns a neutral value, so a loader can read a
// whole object in straight-line code and check once at the end. Messages name
// the key and its line and column.
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/detail/json_tree.hpp"

namespace qelva::devices::detail {

class JsonReader {
public:
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    void fail(std::string message);

    // Checks that `node` is an object whose keys are all in `known` (unless
    // `open`, for object forms that ignore keys they do not define). `name`
    // is how messages refer to it, usually the key it stands under.
    bool object(const JsonNode& node, std::string_view name, std::initializer_list<std::string_view> known,
                bool open = false);

    // A member of an object already checked with object(); a missing required
    // member is an error. Returns nullptr when absent or after an error.
    const JsonNode* member(const JsonNode& obj, std::string_view name, std::string_view key, bool required);

    std::string string(const JsonNode* node, std::string_view name);
    bool boolean(const JsonNode* node, std::string_view name);
    std::int64_t integer(const JsonNode* node, std::string_view name, std::int64_t lo, std::int64_t hi);
    // An array; its elements are read by the caller.
    const std::vector<JsonNode>* array(const JsonNode* node, std::string_view name);
    std::vector<std::string> string_array(const JsonNode* node, std::string_view name);
    // An object of strings (key order: ascending, as the checks walk them).
    std::map<std::string, std::string> string_map(const JsonNode* node, std::string_view name);
    std::map<std::string, std::uint32_t> u32_map(const JsonNode* node, std::string_view name);
    // One of the given strings.
    std::string choice(const JsonNode* node, std::string_view name, std::initializer_list<std::string_view> choices);

    // Convenience: required and optional members of an object.
    std::string req_string(const JsonNode& obj, std::string_view name, std::string_view key);
    std::optional<std::string> opt_string(const JsonNode& obj, std::string_view name, std::string_view key);
    bool req_bool(const JsonNode& obj, std::string_view name, std::string_view key);
    bool opt_bool(const JsonNode& obj, std::string_view name, std::string_view key, bool fallback);
    template <class T>
    T req_int(const JsonNode& obj, std::string_view name, std::string_view key) {
        return static_cast<T>(integer(member(obj, name, key, true), key, std::numeric_limits<T>::min(),
                                      std::numeric_limits<T>::max()));
    }
    template <class T>
    std::optional<T> opt_int(const JsonNode& obj, std::string_view name, std::string_view key) {
        const JsonNode* n = member(obj, name, key, false);
        if (!n) return std::nullopt;
        return static_cast<T>(integer(n, key, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    }

private:
    void wrong(const JsonNode& node, std::string_view name, std::string_view expected);
    std::string error_;
};

// "locations[2]"
std::string indexed(std::string_view name, std::size_t index);

}  // namespace qelva::devices::detail
