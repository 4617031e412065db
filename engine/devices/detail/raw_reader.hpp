#pragma once
// Reads the two description formats into their raw form with the strict JSON
// reader: every object rejects keys it does not define (except the object
// forms of `unit`, `divisor` and `scale`), required keys must be present, and
// every value must have its JSON type. Content checks come afterwards.
#include <expected>
#include <string>
#include <string_view>

#include "engine/devices/detail/raw_description.hpp"

namespace qelva::devices::detail {

// The error text names the key or value with its line and column.
std::expected<RawDevice, std::string> read_raw_device(std::string_view text);
std::expected<RawModbusDevice, std::string> read_raw_modbus_device(std::string_view text);

}  // namespace qelva::devices::detail
