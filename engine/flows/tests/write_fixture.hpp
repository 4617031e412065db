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

inline Planned plan_on(sim::Sim& sim, std::string_view device, std::string_view block, std::string_view sets) {
    auto flow = api::prepareWrite(device, block, sets, "QELVA PWA", 13, 12, 2026);
    if (!flow) {
        ADD_FAILURE() << "refused: " << flow.error();
        return {};
    }
    FaultDriver driver(sim);
    FlowRun run = driver.run(*flow);
    return {std::move(run), flow->takePlan()};
}

inline FlowRun commit_on(FaultDriver& driver, const api::WritePlan& plan) {
    api::Flow flow = api::commitWrite(plan);
    return driver.run(flow);
}

}  // namespace qelva::flows::faults
