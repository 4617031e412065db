#pragma once
// The built-in description files as {file name, text}, and the loader the
// catalogue runs over them. Kept apart so that a test can load a broken list
// and see the message the engine would stop with.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::devices::detail {

using EmbeddedFile = std::pair<std::string_view, std::string_view>;

// Generated at build time from engine/devices/*.json.
std::span<const EmbeddedFile> pr_files();
std::span<const EmbeddedFile> modbus_files();

// Every file in order; the first that fails gives "devices/{file}: {error}".
std::expected<std::vector<Device>, std::string> load_pr(std::span<const EmbeddedFile> files);
std::expected<std::vector<ModbusDevice>, std::string> load_modbus(std::span<const EmbeddedFile> files);

}  // namespace qelva::devices::detail
