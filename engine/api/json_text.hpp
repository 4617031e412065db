#pragma once
// JSON texts arriving at the engine's interface: parsed without exceptions,
// and a text that is no JSON is refused with the parser's own message.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qelva::api {

// "{name}: {parser message}" when `text` is not one complete JSON value.
std::expected<nlohmann::json, std::string> parse_json_text(std::string_view name, std::string_view text);
// The same for a text that must hold an object (a write's `sets`, a live
// read's configuration): "{name}: expected an object, got {type}" otherwise.
std::expected<nlohmann::json, std::string> parse_json_object(std::string_view name, std::string_view text);

// Compact, keys in lexicographic order, invalid UTF-8 replaced.
std::string json_text(const nlohmann::json& value);

}  // namespace qelva::api
