#pragma once
// `qelva apply`, `qelva diff` and `qelva restore`: the page's
// configuration-file workflow on the command line, on the engine's
// configuration rules. apply puts a saved configuration onto the device on an
// adapter (with values of its own for that device), diff says whether a
// device or a file still holds what a file says, restore writes a backup
// back.
#include <expected>
#include <functional>
#include <ostream>

#include <nlohmann/json.hpp>

#include "cli/args.hpp"
#include "engine/api/flow.hpp"
#include "host/driver/drive_flow.hpp"

namespace qelva::cli {

inline constexpr int exit_differs = 3;
// The question before writing was answered no (or there was no terminal to
// ask on): nothing was written, and a script can tell this from a refusal.
inline constexpr int exit_declined = 4;

// What the commands need from the program around them.
struct DeviceLine {
    // Runs a flow on the device; a failure of the driver itself is reported
    // there and gives the exit status.
    std::function<std::expected<core::FlowResult, int>(api::Flow&, const host::BackupTarget&)> run;
    // Asks the person at the terminal once; false is "no".
    std::function<bool()> confirm;
    // A failure the command finds in what a good flow brought (a damaged
    // block as read), with its code: kept for the support file like a flow's.
    std::function<void(const std::string& code, const std::string& message)> failed = [](const std::string&,
                                                                                          const std::string&) {};
};

int run_apply(const Invocation& inv, DeviceLine& line, std::ostream& out, std::ostream& err);
int run_restore(const Invocation& inv, DeviceLine& line, std::ostream& out, std::ostream& err);
// `line` is used only when the invocation names a port.
int run_diff(const Invocation& inv, DeviceLine& line, std::ostream& out, std::ostream& err);

}  // namespace qelva::cli
