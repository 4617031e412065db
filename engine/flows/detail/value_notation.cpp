/*
 * Writes a decoded Value as text that names its kind, by visiting it with Notation. Strings are
 * quoted with their quotes and backslashes escaped. Byte vectors are printed as decimal lists, and
 * a float reuses its JSON form.
 */
#include "engine/flows/detail/value_notation.hpp"

namespace qelva::flows::detail {

namespace {

// Only '"' and '\' are escaped: the text a"b becomes "a\"b", and other characters pass through
// unchanged.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Bytes {1, 255} give "[1, 255]", and no bytes give "[]". std::to_string receives the byte
// promoted to an integer, so it prints a number, not a character.
std::string byte_list(const std::vector<std::uint8_t>& bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(bytes[i]);
    }
    return out + "]";
}

struct Notation {
    std::string operator()(const devices::Unsigned& v) const { return "Unsigned(" + std::to_string(v.value) + ")"; }
    std::string operator()(const devices::Signed& v) const { return "Signed(" + std::to_string(v.value) + ")"; }
    // Because it reuses to_json, 0.1f prints as Float(0.1) and a non-finite float as Float(null).
    std::string operator()(const devices::Float& v) const {
        // The JSON form already is the shortest text that reads back the same.
        return "Float(" + devices::to_json(devices::Value(v)).dump() + ")";
    }
    std::string operator()(const devices::Bool& v) const { return v.value ? "Bool(true)" : "Bool(false)"; }
    // With a name, raw 2 named volt prints as Enum { raw: 2, name: Some("volt") }.
    std::string operator()(const devices::Enum& v) const {
        return "Enum { raw: " + std::to_string(v.raw) + ", name: " + (v.name ? "Some(" + quoted(*v.name) + ")" : "None") +
               " }";
    }
    std::string operator()(const devices::Text& v) const { return "Text(" + quoted(v.value) + ")"; }
    std::string operator()(const devices::Bytes& v) const { return "Bytes(" + byte_list(v.value) + ")"; }
    std::string operator()(const devices::Invalid& v) const { return "Invalid(" + byte_list(v.bytes) + ")"; }
    std::string operator()(const devices::Hidden&) const { return "Hidden"; }
};

}  // namespace

// A fresh Notation per call, since the visitor holds no state.
std::string value_notation(const devices::Value& value) { return std::visit(Notation{}, value); }

}  // namespace qelva::flows::detail
