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
#include "cli/device_values.hpp"
#include "engine/rules/device_facts.hpp"
#include "engine/rules/file_edits.hpp"
#include "engine/rules/parameters.hpp"
#include "engine/rules/write_steps.hpp"

namespace qelva::cli {

inline constexpr int exit_ok = 0;
inline constexpr int exit_input = 1;
inline constexpr int exit_flow = 2;

// What the page says of a file of another device type or variant, in English.
inline constexpr std::string_view file_other = "The file belongs to a different device type.";
inline constexpr std::string_view file_other_variant = "The file belongs to a different variant:";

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

// Why a file's values cannot be taken over for `target` (a device, a file),
// named `target_name`.
std::string file_refusal(rules::FileRefusal refusal, const std::string& path, const nlohmann::json& file,
                         const nlohmann::json& target, const std::string& target_name);

// The values given for one device (a sheet's row, then --set), read and
// checked against the template before the device is touched.
std::expected<DeviceValues, std::string> given_values(const Invocation& inv, const rules::Parameters& template_params);

// Why the device on the adapter is not the one the values are for, if it is not.
std::optional<std::string> wrong_device(const rules::DeviceFacts& facts, const DeviceValues& values);

// The values given checked again on the device's own configuration (limits
// that follow its set-up), with the edits they go with.
std::optional<std::string> check_on_device(const rules::Parameters& parameters, const rules::Edits& edits,
                                           const DeviceValues& values, rules::Lang lang);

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
// for an intact device. The line keeps the failure for the support file.
std::optional<Stop> damaged_device(const nlohmann::json& document, DeviceLine& line, std::ostream& err);

}  // namespace qelva::cli
