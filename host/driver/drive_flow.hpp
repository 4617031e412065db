#pragma once
// The flow driver: the one loop that runs an engine flow against a link, used
// alike by the command-line program and the tests (the page runs the same
// loop in TypeScript).
//
// Theory of operation. The driver asks the flow for its first step, carries
// it out over the link (open the line, discard stale input, send a telegram
// and collect the answer, sleep, store a backup, note a line), hands the
// outcome back as a reply event and repeats until the flow returns its done
// object. Any failure of the link, the wait or the backup target becomes the
// reply "failed" with the error's text; the flow decides what it means. Only
// a refusal of the engine itself (or a step the driver cannot read) stops the
// driver with an error of its own. The driver owns the time: timings come
// from the monotonic clock, log lines from the wall clock, sleeps from the
// sleeper, all injected through `Clock`.
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/api/flow.hpp"
#include "host/driver/clock.hpp"
#include "host/driver/link.hpp"
#include "host/driver/trace_log.hpp"

namespace qelva::host {

// The user chose to write without a backup: saveBackup steps are "skipped".
struct SkipBackup {};
// Stores the backup bytes under the engine's proposed name.
using StoreBackup = std::function<std::expected<void, std::string>(std::string_view name,
                                                                    std::span<const std::uint8_t> bytes)>;
// Absent (std::monostate): a saveBackup step fails with "no backup target given".
using BackupTarget = std::variant<std::monostate, SkipBackup, StoreBackup>;

// How a flow ended: its result value, or its error with code and, for a
// failed write, the device state.
struct FlowFailure {
    std::string error;
    std::string code;
    std::optional<std::string> state;
    bool operator==(const FlowFailure&) const = default;
};
using Outcome = std::expected<nlohmann::json, FlowFailure>;

// {"ok": value} or {"error", "code"} with "state" when there is one.
nlohmann::json outcome_json(const Outcome& outcome);
// The outcome a done object stands for: a missing "code" reads as "unknown",
// an empty "state" as none.
Outcome outcome_of_done(const nlohmann::json& done);

// Runs the flow to its end. The outer error is the driver's own: the engine
// refused a call, or it produced a step the driver cannot read.
std::expected<Outcome, std::string> drive_flow(api::Flow& flow, Link& link, TraceLog& log,
                                               const BackupTarget& backup, const Clock& clock = Clock::system());

}  // namespace qelva::host
