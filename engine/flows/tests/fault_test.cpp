// Every transact step of every built-in device's commit meets every kind of
// fault, one at a time. Whatever the flow reports is checked against what the
// simulated device really holds afterwards: a refusal before the first write
// leaves it untouched, "writeFailed" names the state its memory is in, and
// nothing is reported written that is not.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "engine/flows/tests/sim_images.hpp"
#include "engine/flows/tests/write_fixture.hpp"

namespace qelva::flows::faults {
namespace {

// One commit case: the capture the simulator is built from, the device id, the block to write and
// the field changes as JSON text, which plan_on turns into a write plan.
struct Scenario {
    const char* capture;  // of docs/captures/
    const char* device;
    const char* block;
    const char* sets;
};

// The rozOviz capture appears twice so that both its config and its info block get committed; the
// two ra9202 captures change a tag on channel 1 and on channel 2.
const Scenario scenarios[] = {
    {"ve3114.txt", "ve3114", "config", R"({"contrast":"6","tagText":"PT 1"})"},
    {"ra9202-1ch.txt", "ra9202", "config", R"({"backlight":"2","tagCh1":"MOTOR"})"},
    {"ra9202-2ch.txt", "ra9202", "config", R"({"backlight":"2","tagCh2":"MOTOR"})"},
    {"rozoviz-password.txt", "rozOviz", "config", R"({"dampingFactor":"5","sensorType":"rtd_pt100"})"},
    {"rozoviz-password.txt", "rozOviz", "info", R"({"deviceTag":"PUMP 7"})"},
};


// What the device holds, judged the way the user must be told about it.
std::string real_state(const api::WritePlan& write_plan, const sim::Sim& sim) {
    // For a PR plan the whole planned region is read back and compared with the plan's before and
    // after images; a region that matches neither, such as one where only some pieces landed, is
    // "mixed".
    if (const auto* plan = std::get_if<PrPlan>(&write_plan.plan())) {
        const auto region = *sim.pr().load(plan->block->location, plan->block->write->address, plan->before.size());
        if (region == plan->before) return "unchanged";
        if (region == plan->after) return "written";
        return "mixed";
    }
    const auto& plan = std::get<MbPlan>(write_plan.plan());
    const auto registers = *sim.modbus().load(sim::ModbusSim::holding, plan.block->start, plan.before.size());
    // For Modbus, only registers that some telegram writes are judged. A register equal in both
    // images counts for both, and "written" is tested first, so a plan whose telegrams change
    // nothing reports "written".
    bool as_after = true;
    bool as_before = true;
    for (const auto& request : plan.telegrams) {
        for (std::size_t i = 0; i < request.values().size(); ++i) {
            // Offset of the register within the block: a telegram starting at block start + 4 puts
            // its third value (i = 2) at offset 6.
            const std::size_t at = request.start() - plan.block->start + i;
            as_after = as_after && registers[at] == plan.after[at];
            as_before = as_before && registers[at] == plan.before[at];
        }
    }
    return as_after ? "written" : as_before ? "unchanged" : "mixed";
}

// For Modbus this is stricter than real_state: the whole block must equal the before image,
// including registers that no telegram touches.
bool block_untouched(const api::WritePlan& write_plan, const sim::Sim& sim) {
    if (const auto* plan = std::get_if<PrPlan>(&write_plan.plan())) {
        return *sim.pr().load(plan->block->location, plan->block->write->address, plan->before.size()) ==
               plan->before;
    }
    const auto& plan = std::get<MbPlan>(write_plan.plan());
    return *sim.modbus().load(sim::ModbusSim::holding, plan.block->start, plan.before.size()) == plan.before;
}

// A PR request counts as a write when it has at least 9 bytes and starts 0x01 0x81. A Modbus
// request counts when its function code is 0x10 (write multiple registers) or 0x46.
bool is_write(const std::vector<std::uint8_t>& request) {
    const bool pr = request.size() >= 9 && request[0] == 0x01 && request[1] == 0x81;
    const bool modbus = request.size() >= 2 && (request[1] == 0x10 || request[1] == 0x46);
    return pr || modbus;
}

TEST(FaultInjection, everyFaultAtEveryCommitStepEndsWithTheStateTheDeviceReallyHolds) {
    std::size_t cases = 0;
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(std::string(scenario.capture) + " " + scenario.block);
        sim::Sim base = capture_file(scenario.capture);
        Planned planned = plan_on(base, scenario.device, scenario.block, scenario.sets);
        ASSERT_TRUE(planned.plan) << planned.run.done.dump();

        // A fault-free commit on a copy of base gives the reference. Its exchange count bounds the
        // step loop, and first_write and last_write mark the span of write requests. Base itself
        // stays pristine for every later case.
        sim::Sim clean = base;
        FaultDriver clean_driver(clean);
        FlowRun reference = commit_on(clean_driver, *planned.plan);
        ASSERT_TRUE(reference.ok()) << reference.done.dump();
        // Starting at the exchange count makes the assertion below fail when the clean run sends
        // no write at all.
        std::size_t first_write = reference.exchanges.size();
        std::size_t last_write = 0;
        for (std::size_t i = 0; i < reference.exchanges.size(); ++i) {
            if (!is_write(reference.exchanges[i].request)) continue;
            first_write = std::min(first_write, i);
            last_write = i;
        }
        ASSERT_LT(first_write, reference.exchanges.size());

        for (std::size_t step = 0; step < reference.exchanges.size(); ++step) {
            for (Fault fault : all_faults) {
                SCOPED_TRACE("transact " + std::to_string(step) + ", " + fault_name(fault));
                ++cases;
                sim::Sim sim = base;
                FaultDriver driver(sim);
                driver.inject(step, fault);
                FlowRun run = commit_on(driver, *planned.plan);
                const std::string truth = real_state(*planned.plan, sim);
                if (run.ok()) {
                    EXPECT_EQ(truth, "written") << "reported written, but it is not";
                    continue;
                }
                // Any failure other than writeFailed must come from a fault before the first
                // write, and the block must be left exactly as it was.
                if (run.code() != "writeFailed") {
                    EXPECT_LT(step, first_write) << run.done.dump();
                    EXPECT_TRUE(block_untouched(*planned.plan, sim)) << run.done.dump();
                    continue;
                }
                EXPECT_GE(step, first_write) << run.done.dump();
                // A writeFailed state of "unknown" is accepted only for faults after the last
                // write; any other stated state must match what the simulator holds.
                if (run.state() == "unknown") {
                    EXPECT_GT(step, last_write) << "only a failed read-back leaves the state open: " << run.done.dump();
                } else {
                    EXPECT_EQ(run.state(), truth) << run.done.dump();
                }
            }
        }
    }
    // For each scenario this adds the number of clean exchanges times the six faults.
    std::cout << "[ fault cases ] " << cases << " injected faults checked\n";
    EXPECT_GT(cases, 0u);
}

}  // namespace
}  // namespace qelva::flows::faults
