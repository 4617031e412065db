#pragma once
// Planning and committing against a simulated device, as the user interface
// does it: plan, take the plan, commit a copy of it.
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

#include "engine/api/write_flows.hpp"
#include "engine/flows/tests/fault_driver.hpp"

namespace qelva::flows::faults {

struct Planned {
    FlowRun run;
    std::optional<api::WritePlan> plan;
};

// A planning flow, as its constructor gave it, run on `sim` to its plan.
inline Planned planned_by(sim::Sim& sim, std::expected<api::Flow, std::string> flow) {
    if (!flow) {
        ADD_FAILURE() << "refused: " << flow.error();
        return {};
    }
    FaultDriver driver(sim);
    FlowRun run = driver.run(*flow);
    return {std::move(run), flow->takePlan()};
}

inline Planned plan_on(sim::Sim& sim, std::string_view device, std::string_view block, std::string_view sets) {
    return planned_by(sim, api::prepareWrite(device, block, sets, "QELVA PWA", 13, 12, 2026));
}

inline FlowRun commit_on(FaultDriver& driver, const api::WritePlan& plan) {
    api::Flow flow = api::commitWrite(plan);
    return driver.run(flow);
}

}  // namespace qelva::flows::faults
