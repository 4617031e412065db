#pragma once
// A decoded value written out with its kind, for messages that must show
// exactly what the device holds: Text("ABC"), Unsigned(5), Enum { raw: 7,
// name: None }.
#include <string>

#include "engine/devices/value.hpp"

namespace qelva::flows::detail {

std::string value_notation(const devices::Value& value);

}  // namespace qelva::flows::detail
