/*
 * Accepts a JSON text in two passes. A SAX pass through ParseCheck builds nothing; it only tracks
 * how deeply the current position is nested and captures the parser's message. Only when that pass
 * succeeds is the text parsed again into a value, with exceptions turned off. parse_json_object
 * adds a type check on top of parse_json_text, and json_text writes a value back out compactly.
 */
#include "engine/api/json_text.hpp"

#include "engine/devices/json_depth.hpp"

namespace qelva::api {

namespace {

// Records the parser's message (the engine is built without exceptions, so a
// failed parse would otherwise say nothing) and refuses values nested deeper
// than any of the engine's texts needs; the value is parsed afterwards.
struct ParseCheck {
    std::string message;
    std::size_t depth = 0;

    // Each object or array start raises the depth. A depth equal to max_json_depth is still
    // accepted (64 in the tests), and one level more stops the pass with a message of its own.
    bool open() {
        if (++depth <= devices::max_json_depth) return true;
        message = "values nested deeper than " + std::to_string(devices::max_json_depth) + " levels";
        return false;
    }

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(nlohmann::json::number_integer_t) { return true; }
    bool number_unsigned(nlohmann::json::number_unsigned_t) { return true; }
    bool number_float(nlohmann::json::number_float_t, const std::string&) { return true; }
    bool string(std::string&) { return true; }
    bool binary(nlohmann::json::binary_t&) { return true; }
    bool start_object(std::size_t) { return open(); }
    bool key(std::string&) { return true; }
    // Closing a container lowers the depth again, so the counter measures the current nesting and
    // not the number of containers seen; sibling arrays never add up.
    bool end_object() { return --depth, true; }
    bool start_array(std::size_t) { return open(); }
    bool end_array() { return --depth, true; }
    // Returning false makes sax_parse stop and return false, so the caller sees the stored
    // message.
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) {
        message = error.what();
        return false;
    }
};

}  // namespace

std::expected<nlohmann::json, std::string> parse_json_text(std::string_view name, std::string_view text) {
    ParseCheck check;
    // The strict flag set to true means trailing content after the first value also fails;
    // comments are not ignored.
    if (!nlohmann::json::sax_parse(text.begin(), text.end(), &check, nlohmann::json::input_format_t::json, true,
                                   false)) {
        return std::unexpected(std::string(name) + ": " + check.message);
    }
    // The SAX pass built no value, so the text is parsed a second time into a DOM; nullptr means
    // no callback, and false turns exceptions off.
    return nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
}

std::expected<nlohmann::json, std::string> parse_json_object(std::string_view name, std::string_view text) {
    auto value = parse_json_text(name, text);
    // A parse error passes through unchanged; the type is checked only on a value that parsed.
    if (value && !value->is_object()) {
        return std::unexpected(std::string(name) + ": expected an object, got " + std::string(value->type_name()));
    }
    return value;
}

std::string json_text(const nlohmann::json& value) {
    // The indent of -1 gives compact output and ensure_ascii=false keeps non-ASCII as UTF-8. Keys
    // come out sorted because nlohmann::json keeps objects in a std::map.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qelva::api
