#pragma once
// What apply and diff share: configuration files read and checked against
// the catalogue, the device read over the program's line, and flow failures
// reported the way every other command reports them.
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cli/args.hpp"
#include "cli/config_commands.hpp"
#include "engine/rules/parameters.hpp"
#include "engine/rules/write_steps.hpp"

namespace qelva::cli {

inline constexpr int exit_ok = 0;
inline constexpr int exit_input = 1;
inline constexpr int exit_flow = 2;

// What the page says of a file of another device type, in English.
inline constexpr std::string_view file_other = "The file belongs to a different device type.";

rules::Lang lang_of(const Invocation& inv);
std::string trimmed(std::string_view text);

std::expected<std::string, std::string> read_text(const std::string& path);
std::expected<nlohmann::json, std::string> read_json(const std::string& path);

// A configuration file with the parameters of its device type.
struct Configuration {
    nlohmann::json document;
    rules::Parameters parameters;
};
std::expected<Configuration, std::string> read_configuration(const std::string& path);

// Why a run stopped: its exit status and, for a summary, the error.
struct Stop {
    int status;
    nlohmann::json error;
};

// Runs a flow; a flow that fails is reported on `err`.
std::expected<nlohmann::json, Stop> run_flow(DeviceLine& line, api::Flow& flow, const host::BackupTarget& backup,
                                             std::ostream& err);
// Identifies and reads the device on the line.
std::expected<nlohmann::json, Stop> read_device(DeviceLine& line, std::ostream& err);

// A device read with a damaged block passes no check: "corruptBlock" with
// what a write over it would meet and the way out, reported on `err`; none
// for an intact device.
std::optional<Stop> damaged_device(const nlohmann::json& document, std::ostream& err);

}  // namespace qelva::cli
