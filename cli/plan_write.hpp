#pragma once
// The planning flows the writing commands start with, signed with the
// program's tool name and the computer's local date (Modbus devices record
// both as their last configuration).
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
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

// What the planning flow would refuse of the request itself, found before the
// port is opened: a block that does not exist or cannot be written, a field
// the block lacks or keeps secret, and with `raw` a value its encoder refuses.
// Messages as the flow gives them. Values as the tables show them need the
// device's configuration to be read (encoder_sets); a raw value whose
// encoding follows another field of the device (a scale set by a unit) is
// left to the flow, which reads that field.
std::expected<void, std::string> check_write_request(std::string_view device, std::string_view block,
                                                     const std::vector<std::pair<std::string, std::string>>& sets,
                                                     bool raw);
// Writing a backup back: its file name, its block when the name does not
// say it, its bytes.
std::expected<api::Flow, std::string> plan_restore(std::string_view device, std::string_view file,
                                                   std::optional<std::string_view> block,
                                                   std::span<const std::uint8_t> bytes);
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
