#pragma once
// Simulated devices built from the descriptions themselves: every block at
// its factory defaults with a valid structure CRC, the identification fields
// set so the device is recognised. Tests change single fields from there.
#include <string>
#include <string_view>

#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"
#include "engine/sim/sim.hpp"

namespace qelva::flows::faults {

// A simulator of the device a capture text of docs/captures/ recorded.
sim::Sim capture_file(const std::string& file);

const devices::PrDevice& pr_device(std::string_view id);
const devices::ModbusDevice& modbus_device(std::string_view id);

sim::Sim pr_sim(const devices::PrDevice& device);
// `password` is the device's configuration password.
sim::Sim modbus_sim(const devices::ModbusDevice& device, std::string_view password = "SECRET12");

// Sets one field of a PR block in the simulator's memory; `fix_crc` keeps the
// block's structure CRC valid.
void pr_put(sim::Sim& sim, const devices::PrDevice& device, std::string_view block, std::string_view field,
            std::string_view text, bool fix_crc = true);
void modbus_put(sim::Sim& sim, const devices::ModbusDevice& device, std::string_view block, std::string_view field,
                std::string_view text);

}  // namespace qelva::flows::faults
