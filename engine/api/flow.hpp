#pragma once
// The engine object handed to the host for one flow run. It owns the
// suspended flow (a core::Session) and the flow's plan store. Everything
// crossing this boundary is plain: JSON texts out, an event name, bytes and a
// failure text in. Refusals of a call are returned as error texts; the flow's
// own failures arrive inside the done object.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/api/write_plan.hpp"
#include "engine/core/session.hpp"

namespace qelva::api {

// Where a planning flow leaves its plan for Flow::takePlan.
class PlanStore {
public:
    void put(WritePlan plan) { plan_.emplace(std::move(plan)); }
    std::optional<WritePlan> take() { return std::exchange(plan_, std::nullopt); }

private:
    std::optional<WritePlan> plan_;
};

class Flow {
public:
    // A flow that makes no plan: make(io) returns the flow task.
    template <class Make>
        requires std::is_invocable_r_v<core::FlowTask, Make&, core::Io>
    explicit Flow(Make make) : plans_(std::make_unique<PlanStore>()), session_(std::move(make)) {}

    // A planning flow: make(io, plans) returns the flow task, which puts its
    // plan into `plans` before it ends with success.
    template <class Make>
        requires std::is_invocable_r_v<core::FlowTask, Make&, core::Io, PlanStore&>
    explicit Flow(Make make)
        : plans_(std::make_unique<PlanStore>()),
          session_([make = std::move(make), plans = plans_.get()](core::Io io) mutable { return make(io, *plans); }) {}

    Flow(Flow&&) noexcept = default;
    Flow& operator=(Flow&& other) noexcept {
        // The old flow frame goes before the plan store it refers to.
        session_ = std::move(other.session_);
        plans_ = std::move(other.plans_);
        succeeded_ = other.succeeded_;
        return *this;
    }

    // The JSON text of the first step, or of the done object.
    std::expected<std::string, std::string> start();
    // Hands the host's reply to the waiting step. `event` is one of "opened",
    // "discarded", "received" (uses bytes), "slept", "saved", "skipped",
    // "noted", "failed" (uses errorText); the host always passes all three.
    std::expected<std::string, std::string> resume(std::string_view event, std::span<const std::uint8_t> bytes,
                                                   std::string_view errorText);
    // The answer-length expectation of the pending transact step; 0 for any
    // other step. Usable at any time, also after the flow has finished.
    std::size_t expectedLen(std::span<const std::uint8_t> received) const;
    // The plan this flow made: once, and only after the flow ended with success.
    std::optional<WritePlan> takePlan();

private:
    std::expected<std::string, std::string> answer(std::expected<core::Outcome, std::string> outcome);

    std::unique_ptr<PlanStore> plans_;  // before session_: the flow frame refers to it
    core::Session session_;
    bool succeeded_ = false;
};

}  // namespace qelva::api
