#pragma once
// What the command line hands over besides its JSON lines, made by the
// engine's records exactly as the page makes them: the configuration report
// (`qelva report`) and the support file a failed device command leaves with
// --support FILE. This adds what only the program knows: its version and
// build, the local date, the platform.
//
// Such files are evidence, so none ever replaces another: the path is
// checked before the device is touched, and the file is created exclusively
// when it is written.
#include <ctime>
#include <expected>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/records/report.hpp"
#include "engine/core/flow_error.hpp"
#include "host/driver/trace_log.hpp"

namespace qelva::cli {

std::string_view program_version();
std::string_view program_build();

// The moment as the records' date line writes it: local time with its zone,
// "14.12.2026, 09:41:05 MEZ" or "14 Dec 2026, 09:41:05 CET".
std::string report_date(records::Lang lang, std::time_t when);
records::ReportMeta report_meta(records::Lang lang, std::time_t when);

// Where the program runs: {"variant": "cli", "os", "release", "machine"}.
nlohmann::json platform();

// One line of the --steps file and of a support file's runs: the step's
// kind, how long it took and what it asked of the line, no telegram content.
nlohmann::json step_record_json(const host::StepTiming& step);

// A failed device command as the user saw it on standard error.
struct Failure {
    std::string code;
    std::string message;
    std::optional<std::string> state;
};

Failure failure_of(const core::FlowError& error);

// "{code}: {message}", and "device state: {state}" on a line of its own.
void print_failure(std::ostream& err, const Failure& failure);

struct SupportFacts {
    const host::TraceLog* log = nullptr;  // the failed flow's trace
    nlohmann::json runs = nlohmann::json::array();  // {"ms", "outcome", "steps"} of the latest flows
    std::optional<nlohmann::json> document;  // the configuration read before the failure, if any
    std::optional<std::string> device;       // the device type asked for, if any
};

std::expected<std::string, std::string> support_text(const Failure& failure, const SupportFacts& facts,
                                                     std::time_t now);

// Refuses a path where something stands already (a file, a folder, a link,
// even a dangling one): `what` names the file in the message.
std::expected<void, std::string> check_new_file(const std::string& path, std::string_view what);

// Creates the file exclusively with the text.
std::expected<void, std::string> write_new_file(const std::string& path, std::string_view text);

}  // namespace qelva::cli
