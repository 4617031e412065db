#pragma once
// The flow's side of the step protocol: `Io` posts one step into the `Slot`
// it shares with its `Session` and suspends the flow until the host's reply
// is there. See session.hpp for the whole frame.
#include <coroutine>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "engine/core/flow_error.hpp"
#include "engine/core/step.hpp"

namespace qelva::core {

// The cell shared by one flow's `Io` and its `Session`: at most one pending
// step, at most one pending reply, the current answer-length expectation
// (set only while the most recent step is a transact step), and the flow
// coroutine that waits for the reply (the innermost one when flows nest).
struct Slot {
    std::optional<Step> step;
    std::optional<Reply> reply;
    Expectation expectation;
    std::coroutine_handle<> waiting;
};

// One step asked of the host; awaiting it yields std::expected<T, IoError>.
// Only a flow task can await it (see task.hpp), and only right away: it is
// made by an `Io` operation inside a co_await expression.
template <class T>
class [[nodiscard]] Ask {
public:
    using Result = std::expected<T, IoError>;
    using Complete = Result (*)(Reply&&);

    Ask(Slot& slot, Step step, Complete complete) : slot_(&slot), step_(std::move(step)), complete_(complete) {}
    Ask(Ask&&) noexcept = default;
    Ask& operator=(Ask&&) = delete;

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> flow) {
        // The step replaces the expectation (only transact has one), and a
        // reply nobody took belongs to an earlier step, so it goes.
        if (auto* transact = std::get_if<Step::Transact>(&step_.kind)) {
            slot_->expectation = transact->expectation;
        } else {
            slot_->expectation = nullptr;
        }
        slot_->reply.reset();
        slot_->step = std::move(step_);
        slot_->waiting = flow;
    }

    Result await_resume() {
        // The session resumes a waiting flow only with a reply in its slot.
        std::optional<Reply> reply = std::exchange(slot_->reply, std::nullopt);
        if (!reply) return std::unexpected(IoError::failed("resumed without a reply"));
        if (reply->kind == Reply::Kind::Failed) return std::unexpected(IoError::failed(std::move(reply->text)));
        return complete_(std::move(*reply));
    }

private:
    Slot* slot_;
    Step step_;
    Complete complete_;
};

// The flow's handle on its slot. Cheap to copy; flows take it by value.
class Io {
public:
    explicit Io(Slot& slot) : slot_(&slot) {}

    Ask<void> open(std::uint32_t baud, bool rts, bool dtr);
    Ask<void> discard();
    Ask<void> sleep(std::uint32_t ms);
    Ask<void> note(std::string text);
    // The answer bytes as collected: possibly empty or incomplete. `secrets`
    // names the bytes the host must keep out of its trace.
    Ask<Bytes> transact(Bytes request, std::uint32_t timeout_ms, Expectation expectation, Secrets secrets = {});
    // True when the host stored the backup, false when it skipped it.
    Ask<bool> save_backup(std::string name, Bytes bytes);

private:
    Slot* slot_;
};

}  // namespace qelva::core
