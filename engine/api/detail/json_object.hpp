#pragma once
// The JSON object texts a caller hands to a flow constructor (a write's
// `sets`, a live read's configuration), read once for all of them: a text
// that does not parse, or is not an object, is refused with its name first.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qelva::api::detail {

// "{name}: {parser message}", "{name}: expected an object, got {type}"
std::expected<nlohmann::json, std::string> parse_object(std::string_view text, std::string_view name);

}  // namespace qelva::api::detail
