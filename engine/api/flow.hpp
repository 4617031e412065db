#pragma once
// The engine object handed to the host for one flow run. It owns the
// suspended flow (a core::Session) and the flow's plan store. Steps, replies
// and results cross this boundary as the engine's own types (core::Step,
// core::Reply, core::FlowResult); only the WebAssembly edge writes and reads
// them as the step protocol's JSON (engine/wasm/step_protocol.hpp). Refusals
// of a call are returned as error texts; the flow's own failures arrive as
// its result.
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

    // The first step, or the flow's result when it needs none.
    std::expected<core::Outcome, std::string> start();
    // Hands the host's reply to the waiting step: the next step, or the result.
    std::expected<core::Outcome, std::string> resume(core::Reply reply);
    // The answer-length expectation of the pending transact step; 0 for any
    // other step. Usable at any time, also after the flow has finished.
    std::size_t expectedLen(std::span<const std::uint8_t> received) const;
    // The plan this flow made: once, and only after the flow ended with success.
    std::optional<WritePlan> takePlan();

private:
    std::expected<core::Outcome, std::string> noted(std::expected<core::Outcome, std::string> outcome);

    std::unique_ptr<PlanStore> plans_;  // before session_: the flow frame refers to it
    core::Session session_;
    bool succeeded_ = false;
};

}  // namespace qelva::api
