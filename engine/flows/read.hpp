#pragma once
// Reading a device's blocks into the configuration document: every block of
// the description (or only those holding live values), decoded field by
// field, with the PR structure CRC verdict and, when secrets are asked for,
// the secret fields in clear and each block's raw content. The first error
// ends the read; nothing partial is returned.
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"
#include "engine/flows/reader.hpp"

namespace qelva::flows {

// {"device", "deviceNo", "variant", "blocks"}; live: only the blocks in RAM
// (location 1). The device must outlive the task.
Task<Result<nlohmann::json>> read_pr(Reader& reader, const devices::PrDevice& device, bool with_secrets, bool live);

// {"device", "name", "blocks"}; live: only the input-register blocks. A
// field scaled by a field of another block takes that field from this read,
// else from `config`, a configuration document of the device the caller holds
// (null: none), else the scale's default divisor.
Task<Result<nlohmann::json>> read_modbus(Reader& reader, const devices::ModbusDevice& device, bool with_secrets,
                                         bool live, const nlohmann::json& config = nullptr);

// A "transfer" or "device" error gets the prefix "block {id}: "; any other
// error is returned unchanged.
FlowError in_block(std::string_view block, FlowError error);

}  // namespace qelva::flows
