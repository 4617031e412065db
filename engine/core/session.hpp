#pragma once
// The engine frame: how a flow talks to the outside world without doing any
// input or output itself.
//
// Theory of operation. A flow (identify, read, plan or commit a write) is a
// `Task` coroutine written as straight-line code. Whenever it needs the
// outside world it awaits one `Io` operation, which posts exactly one `Step`
// into the `Slot` and suspends the flow. The `Session` owns the suspended
// flow and its slot. Each host call (`start`, `resume`) resumes the flow
// exactly once: the flow runs on, through any number of nested tasks, until
// it posts its next step or finishes, and the session hands back that step or
// the result. The host carries the step out (over a serial link, a simulator,
// a test script) and answers with a `Reply`, which the next `resume` puts into
// the slot for the waiting `Io` operation to take.
//
// The engine owns no thread, clock, port or file and never calls anyone: it
// only answers calls, so the same flow runs unchanged in the desktop host, in
// the WebAssembly page and in tests. Time-outs and pauses are steps; the
// answer-length expectation of a transact step stays in the slot, where the
// host's link reads it through `expected_len` while it collects an answer.
//
// Errors come in two kinds. A refusal of the call itself (an unknown reply,
// a finished session, a flow that awaited something outside its own `Io`)
// is the caller's fault and leaves the flow as it was. Everything that goes
// wrong while the flow runs ends the flow with a `FlowError`, whose code says
// whether the host, the line or the device was at fault.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include <nlohmann/json.hpp>

#include "engine/core/flow_error.hpp"
#include "engine/core/io.hpp"
#include "engine/core/step.hpp"
#include "engine/core/task.hpp"

namespace qelva::core {

// What a flow or one of its operations ends with: a value or a FlowError.
template <class T>
using Result = std::expected<T, FlowError>;
// What a whole flow ends with: its result value, or the error it failed with.
using FlowResult = Result<nlohmann::json>;
using FlowTask = Task<FlowResult>;

// One run of a session: the next step, or the finished result.
using Outcome = std::variant<Step, FlowResult>;

// The done object for a finished result: {"done": true, "ok": value}, or
// {"code", "done": true, "error"} with "state" when the error carries one.
nlohmann::json done_json(const FlowResult& result);
// An outcome as compact JSON text, keys in lexicographic order.
std::string step_json(const Outcome& outcome);

inline constexpr const char* refusal_finished = "session already finished";
inline constexpr const char* refusal_foreign_await = "flow awaited a future that is not from its Io";

class Session {
public:
    // Builds the suspended flow by calling make(io) with this session's `Io`;
    // nothing of the flow runs before start(). The session keeps `make`
    // alive as long as the flow, so a coroutine lambda may use its captures.
    template <class Make>
        requires std::is_invocable_r_v<FlowTask, Make&, Io>
    explicit Session(Make make) : slot_(std::make_unique<Slot>()) {
        auto kept = std::make_shared<Make>(std::move(make));
        task_.emplace((*kept)(Io(*slot_)));
        maker_ = std::move(kept);
    }

    Session(Session&& other) noexcept = default;
    Session& operator=(Session&& other) noexcept;
    ~Session() = default;

    // Runs the flow up to its first step, or to its end.
    std::expected<Outcome, std::string> start();
    // Hands the reply to the waiting step and runs the flow up to its next
    // step, or to its end.
    std::expected<Outcome, std::string> resume(Reply reply);

    // The pending transact step's expectation for these bytes; 0 while no
    // transact step is the most recent one.
    std::size_t expected_len(std::span<const std::uint8_t> received) const;
    bool finished() const { return !task_.has_value(); }

private:
    std::expected<Outcome, std::string> run();

    // The slot and the maker outlive the flow frame that refers to them.
    std::unique_ptr<Slot> slot_;
    std::shared_ptr<void> maker_;
    std::optional<FlowTask> task_;  // empty once the flow has finished
    bool started_ = false;
};

}  // namespace qelva::core
