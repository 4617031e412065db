#pragma once
// The flow driver: the one loop that runs an engine flow against a link, used
// alike by the command-line program and the tests (the page runs the same
// loop in TypeScript, held to the same table of driver cases).
//
// Theory of operation. The driver asks the flow for its first step, carries
// it out over the link (open the line, discard stale input, send a telegram
// and collect the answer, sleep, store a backup, note a line), hands the
// outcome back as a reply and repeats until the flow returns its result. Any
// failure of the link, the wait or the backup target becomes the reply
// "failed" with the error's text, and so does a step the driver cannot read;
// the flow decides what it means. Only a refusal of the engine itself stops
// the driver with an error of its own. The driver owns the time: timings come
// from the monotonic clock, log lines from the wall clock, sleeps from the
// sleeper, all injected through `Clock`.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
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

// A step the driver could not read, with the reason ("malformed step: …").
// Only a flow whose steps arrive as JSON text (core::Step::from_json) can
// send one; the engine's own Flow never does.
struct UnreadableStep {
    std::string reason;
};

// What a flow gives the driver at each turn: the next step, or its result.
using FlowTurn = std::variant<core::Step, UnreadableStep, core::FlowResult>;

// What the driver drives: the engine's Flow (the drive_flow overload below
// wraps it), or a flow that speaks the step protocol as JSON text.
class DrivenFlow {
public:
    virtual ~DrivenFlow() = default;
    virtual std::expected<FlowTurn, std::string> start() = 0;
    virtual std::expected<FlowTurn, std::string> resume(core::Reply reply) = 0;
    // The answer-length expectation of the step that is out.
    virtual std::size_t expected_len(std::span<const std::uint8_t> received) const = 0;
};

// The result as the command line prints it and the flow cases record it:
// {"ok": value}, or {"error", "code"} with "state" when the error has one.
nlohmann::json outcome_json(const core::FlowResult& result);

// Runs the flow to its end and returns its result. The outer error is the
// driver's own: the engine refused a call.
std::expected<core::FlowResult, std::string> drive_flow(DrivenFlow& flow, Link& link, TraceLog& log,
                                                        const BackupTarget& backup,
                                                        const Clock& clock = Clock::system());
std::expected<core::FlowResult, std::string> drive_flow(api::Flow& flow, Link& link, TraceLog& log,
                                                        const BackupTarget& backup,
                                                        const Clock& clock = Clock::system());

}  // namespace qelva::host
