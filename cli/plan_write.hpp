#pragma once
// The planning flow every writing command starts with, signed with the
// program's tool name and the computer's local date (Modbus devices record
// both as their last configuration).
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/args.hpp"
#include "engine/api/flow.hpp"

namespace qelva::cli {

inline constexpr std::string_view tool_name = "QELVA CLI";

std::expected<api::Flow, std::string> plan_write(std::string_view device, std::string_view block,
                                                 const std::vector<std::pair<std::string, std::string>>& sets);

// The --set values of plan and write as the encoders take them. Values as
// the tables show them (display units, --lang's notation, optionally the
// field's unit) are read against the device's configuration `device` (its
// divisors and units, and the set-up the field's limits follow) and
// checked by every rule a write runs without the device; with --raw they
// are taken as they stand and checked by the encoders alone. Either way a
// refused value is the user's to fix, refused before anything is planned.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> encoder_sets(const Invocation& inv,
                                                                                          const nlohmann::json& device);

}  // namespace qelva::cli
