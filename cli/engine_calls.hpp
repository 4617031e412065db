#pragma once
// The engine operations the command-line program offers, in the form the
// page calls them: flows to run, and the catalogue's texts.
#include <expected>
#include <optional>
#include <string>

#include "engine/api/flow.hpp"

namespace qelva::cli {

std::expected<api::Flow, std::string> identify_flow(const std::optional<std::string>& device);
std::expected<api::Flow, std::string> read_flow(const std::optional<std::string>& device, bool with_secrets);
std::expected<api::Flow, std::string> read_live_flow(const std::string& device);

// The description file text of a built-in device; none for an unknown id.
std::optional<std::string> device_description(const std::string& device);
// The factory device list (JSON text).
std::string factory_devices();
// A factory configuration document (JSON text), or the reason there is none.
std::expected<std::string, std::string> factory_config(const std::string& device,
                                                       const std::optional<std::string>& variant);

}  // namespace qelva::cli
