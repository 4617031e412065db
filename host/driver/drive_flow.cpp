/*
 * Runs a flow to its end. drive_flow loops over turns and hands each step to a StepRunner visitor,
 * which carries it out on the link, trace log, backup target and clock, and feeds the reply back
 * into the flow. StepRunner writes per-step details into a StepTiming; the loop adds the step's
 * duration and failure flag and appends it to the log. EngineFlow adapts the engine's own Flow to
 * DrivenFlow, so the api::Flow overload only wraps it and calls the same loop.
 */
#include "host/driver/drive_flow.hpp"

namespace qelva::host {

namespace {

using core::Reply;
using core::Step;

// Carries out one step. A failure of the link, the wait or the backup target
// is the reply "failed" with the error's text.
class StepRunner {
public:
    StepRunner(DrivenFlow& flow, Link& link, TraceLog& log, const BackupTarget& backup, const Clock& clock,
               StepTiming& timing)
        : flow_(flow), link_(link), log_(log), backup_(backup), clock_(clock), timing_(timing) {}

    Reply operator()(const Step::Open& open) {
        // The log restarts before the open is tried, so it restarts even when the open then fails.
        log_.restart();
        // The baud rate is recorded before opening, so a failed open still shows it in the timing.
        timing_.baud = open.baud;
        if (auto opened = link_.open(open.baud, open.rts, open.dtr); !opened) return Reply::failed(opened.error());
        return Reply::opened();
    }

    Reply operator()(const Step::Discard&) {
        auto thrown = link_.discard();
        if (!thrown) return Reply::failed(thrown.error());
        // Stale input may be a whole earlier answer, secrets and all, and
        // nothing tells which bytes those are: only its size is kept.
        if (!thrown->empty()) {
            log_.note("discarded after open: " + std::to_string(thrown->size()) + " B");
            log_.add_discarded(thrown->size());
        }
        return Reply::discarded();
    }

    Reply operator()(const Step::Transact& transact) {
        const std::string sent_at = log_.time_of_day();
        const auto started = clock_.monotonic();
        // As bytes arrive, the link asks how long the whole answer must be; this forwards the
        // question to the flow's expectation for the current step.
        const ExpectedLen expected_len = [this](std::span<const std::uint8_t> got) { return flow_.expected_len(got); };
        timing_.request_bytes = transact.bytes.size();
        timing_.timeout_ms = transact.timeout_ms;
        auto answer = link_.transact(transact.bytes, expected_len, transact.timeout_ms);
        if (!answer) return Reply::failed(answer.error());
        timing_.answer_bytes = answer->size();
        // This is computed again on the final answer, so a short answer after a time-out shows the
        // expected length next to the received length.
        timing_.expected_bytes = flow_.expected_len(*answer);
        // Nanosecond readings become fractional milliseconds: a difference of 12,500,000 ns gives
        // 12.5.
        const std::chrono::duration<double, std::milli> took = clock_.monotonic() - started;
        // Only exchanges that succeeded reach the log, because a failed transact has already
        // returned.
        log_.exchange(sent_at, transact.bytes, *answer, transact.secrets, took.count());
        return Reply::received(std::move(*answer));
    }

    Reply operator()(const Step::Sleep& sleep) {
        timing_.sleep_ms = sleep.ms;
        // On an instant link the wait is skipped, but the reply is still "slept".
        if (!link_.instant()) clock_.sleep(std::chrono::milliseconds(sleep.ms));
        return Reply::slept();
    }

    Reply operator()(const Step::SaveBackup& save) {
        // Skip is checked first. After that, both no target (monostate) and an empty function fail
        // the step.
        if (std::holds_alternative<SkipBackup>(backup_)) return Reply::skipped();
        const auto* store = std::get_if<StoreBackup>(&backup_);
        if (!store || !*store) return Reply::failed("no backup target given");
        if (auto stored = (*store)(save.name, save.bytes); !stored) return Reply::failed(stored.error());
        // The note is written only after the store has succeeded.
        log_.note("backup saved: " + save.name + " (" + std::to_string(save.bytes.size()) + " B)");
        return Reply::saved();
    }

    Reply operator()(const Step::Note& note) {
        log_.note(note.text);
        return Reply::noted();
    }

private:
    DrivenFlow& flow_;
    Link& link_;
    TraceLog& log_;
    const BackupTarget& backup_;
    const Clock& clock_;
    StepTiming& timing_;
};

// The engine's own Flow, whose turns are always a step or a result.
class EngineFlow final : public DrivenFlow {
public:
    explicit EngineFlow(api::Flow& flow) : flow_(flow) {}

    std::expected<FlowTurn, std::string> start() override { return turn(flow_.start()); }
    std::expected<FlowTurn, std::string> resume(Reply reply) override { return turn(flow_.resume(std::move(reply))); }
    std::size_t expected_len(std::span<const std::uint8_t> received) const override {
        return flow_.expectedLen(received);
    }

private:
    static std::expected<FlowTurn, std::string> turn(std::expected<core::Outcome, std::string> outcome) {
        if (!outcome) return std::unexpected(std::move(outcome.error()));
        if (auto* step = std::get_if<Step>(&*outcome)) return FlowTurn(std::move(*step));
        // Anything that is not a Step is the result, so this adapter never yields an
        // UnreadableStep.
        return FlowTurn(std::get<core::FlowResult>(std::move(*outcome)));
    }

    api::Flow& flow_;
};

}  // namespace

nlohmann::json outcome_json(const core::FlowResult& result) {
    nlohmann::json out = core::done_json(result);
    // Removes the done marker from the engine's done object and keeps its other keys unchanged.
    out.erase("done");
    return out;
}

std::expected<core::FlowResult, std::string> drive_flow(DrivenFlow& flow, Link& link, TraceLog& log,
                                                        const BackupTarget& backup, const Clock& clock) {
    auto turn = flow.start();
    while (true) {
        // An engine refusal is the only way the loop ends with an error.
        if (!turn) return std::unexpected(std::move(turn.error()));
        if (auto* result = std::get_if<core::FlowResult>(&*turn)) return std::move(*result);
        // Each step gets a fresh timing record, so no field carries over from the previous step.
        StepTiming timing;
        const auto started = clock.monotonic();
        // Both branches below overwrite this reply.
        Reply reply = Reply::failed("");
        if (const auto* unreadable = std::get_if<UnreadableStep>(&*turn)) {
            timing.step = "unreadable";
            // A step that cannot be read goes back to the flow as "failed" with its reason, and
            // the flow decides what that means.
            reply = Reply::failed(unreadable->reason);
        } else {
            const Step& step = std::get<Step>(*turn);
            timing.step = step.name();
            // A new StepRunner is built for each step; it holds only references to the caller's
            // objects.
            reply = std::visit(StepRunner(flow, link, log, backup, clock, timing), step.kind);
        }
        // The duration covers the whole step, including the logging done inside the runner.
        timing.ms = std::chrono::duration<double, std::milli>(clock.monotonic() - started).count();
        timing.failed = reply.kind == Reply::Kind::Failed;
        log.add_step(std::move(timing));
        // The reply goes back to the flow, and its next turn is checked at the top of the loop.
        turn = flow.resume(std::move(reply));
    }
}

std::expected<core::FlowResult, std::string> drive_flow(api::Flow& flow, Link& link, TraceLog& log,
                                                        const BackupTarget& backup, const Clock& clock) {
    // The adapter refers to the caller's flow and lives only for this call.
    EngineFlow engine(flow);
    return drive_flow(engine, link, log, backup, clock);
}

}  // namespace qelva::host
