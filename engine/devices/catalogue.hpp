#pragma once
// The device types the engine knows: the description files built into it,
// each turned into its model the first time that device is asked for and
// kept unchanged for the engine's life. The files are part of the product, so
// one that does not load stops the engine; no lookup ever answers from a
// partly loaded file. Lookups compare ids exactly.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::devices {

// The "pr" devices in file order: ve3114.json, ra9202.json. Loads them all.
std::span<const PrDevice> builtin();
// The "modbus" devices in file order: rozoviz.json. Loads them all.
std::span<const ModbusDevice> builtin_modbus();

// Load only the device asked for; the pointer is the one builtin() lists.
const PrDevice* by_id(std::string_view id);
const ModbusDevice* modbus_by_id(std::string_view id);

// The unchanged file text of the device with this id, PR list first; loads
// nothing.
std::optional<std::string_view> source_json(std::string_view id);

// The message the engine stopped with when a built-in file did not load
// ("devices/{file}: {error}"); empty while nothing failed. The engine has no
// console, so a debugger or a crash handler reads it from here.
const std::string& catalogue_failure();

}  // namespace qelva::devices
