#pragma once
// Factory settings: a configuration document made from a description's
// defaults alone, without a device, in the shape a read of the device gives
// (without "retries" and "raw"). A device type qualifies through its factory
// blocks: the blocks that can be written and give every field a default.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::devices {

// The factory configuration of a catalogue device, or the first failure:
// "unknown device '{}'", "{} has no variants, got '{}'", "{} needs a
// variant", "{} has no variant '{}'", "{}: no value for variant {}", a codec
// error's text, or "no factory settings for {}".
std::expected<nlohmann::json, std::string> factory_config(std::string_view device,
                                                          std::optional<std::string_view> variant);

// The same for a description at hand (the catalogue lookup left out).
std::expected<nlohmann::json, std::string> factory_config(const PrDevice& device,
                                                          std::optional<std::string_view> variant);
std::expected<nlohmann::json, std::string> factory_config(const ModbusDevice& device,
                                                          std::optional<std::string_view> variant);

// [{"device", "variant"}] for every built-in device and variant (null:
// none), in catalogue and variant order; each one's factory configuration can
// be made. Loads no description.
nlohmann::json factory_devices();

}  // namespace qelva::devices
