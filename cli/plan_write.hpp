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

}  // namespace qelva::cli
