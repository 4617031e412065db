#pragma once
// The planning flow every writing command starts with, signed with the
// program's tool name and the computer's local date (Modbus devices record
// both as their last configuration).
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/api/flow.hpp"

namespace qelva::cli {

inline constexpr std::string_view tool_name = "QELVA CLI";

std::expected<api::Flow, std::string> plan_write(std::string_view device, std::string_view block,
                                                 const std::vector<std::pair<std::string, std::string>>& sets);

// What the planning flow would refuse of the request itself, found before the
// port is opened: a block that does not exist or cannot be written, a field
// the block lacks or keeps secret, a value its encoder refuses. Messages as
// the flow gives them. A value whose encoding follows another field of the
// device (a scale set by a unit) is left to the flow, which reads that field.
std::expected<void, std::string> check_write_request(std::string_view device, std::string_view block,
                                                     const std::vector<std::pair<std::string, std::string>>& sets);

}  // namespace qelva::cli
