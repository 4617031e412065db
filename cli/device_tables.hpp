#pragma once
// What `ports`, `identify` and `read` print for a person: aligned tables with
// headings and labels in the language of --lang, values in display units with
// their units. Scripts ask for the JSON these are made from (--json).
#include <expected>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/rules/lang.hpp"

namespace qelva::cli {

// The `ports` list: name, USB ids, serial number, product, adapter or not.
std::string ports_table(const nlohmann::json& ports, rules::Lang lang);

// The devices factory settings exist for ([{"device", "variant"}]): one a line.
std::string factory_devices_table(const nlohmann::json& devices, rules::Lang lang);

// An identification ({"device", "name", ...}): one fact a line.
std::string identity_table(const nlohmann::json& identified, rules::Lang lang);

// A configuration as read: the device's facts (type, variant, serial number,
// tags, SIL state, damaged blocks), then every parameter group as the device
// page groups them, label and value; the secret fields in a section of their
// own only when `secrets` (read --secrets holds them in clear). Fails for a
// document of no built-in device.
std::expected<std::string, std::string> configuration_table(const nlohmann::json& document, rules::Lang lang,
                                                            bool secrets);

}  // namespace qelva::cli
