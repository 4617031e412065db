// Planning and committing writes against simulated devices: the plans of the
// built-in devices, the refusals before anything is written, and what a
// commit reports when something goes wrong on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devices/catalogue.hpp"
#include "engine/flows/tests/sim_images.hpp"
#include "engine/flows/tests/write_fixture.hpp"

namespace qelva::flows::faults {
namespace {

using nlohmann::json;

// Like restore_test's simulated, except that the ra9202's factory data keeps its default
// deviceType.
sim::Sim device_sim(std::string_view id) {
    if (devices::by_id(id)) return pr_sim(pr_device(id));
    return modbus_sim(modbus_device(id));
}

// telegrams are the plan's descriptions in order, backup_size is the byte length of the one backup
// the commit stores, and changes is the plan's expected change list.
struct PlanCase {
    const char* device;
    const char* block;
    const char* sets;
    std::vector<std::string> telegrams;
    const char* backup_name;
    std::size_t backup_size;
    json changes;
};

class BuiltInPlans : public ::testing::TestWithParam<PlanCase> {};

TEST_P(BuiltInPlans, planAndCommitWriteExactlyThePlannedTelegramsAndVerify) {
    const PlanCase& c = GetParam();
    sim::Sim sim = device_sim(c.device);
    Planned planned = plan_on(sim, c.device, c.block, c.sets);
    ASSERT_TRUE(planned.run.ok()) << planned.run.done.dump();
    ASSERT_TRUE(planned.plan);
    // The plan's own JSON must be the same object the planning run reported as its result.
    const json plan = json::parse(planned.plan->json());
    EXPECT_EQ(plan, planned.run.done["ok"]);
    EXPECT_EQ(plan["device"], c.device);
    EXPECT_EQ(plan["block"], c.block);
    EXPECT_EQ(plan["telegrams"], json(c.telegrams));
    EXPECT_EQ(plan["backupName"], c.backup_name);
    EXPECT_EQ(plan["changes"], c.changes);

    // The commit runs on the same simulator the plan read. It must report verified and written,
    // store exactly one backup and end with the note "written and verified".
    FaultDriver driver(sim);
    FlowRun commit = commit_on(driver, *planned.plan);
    ASSERT_TRUE(commit.ok()) << commit.done.dump();
    EXPECT_EQ(commit.done["ok"], json({{"verified", true}, {"written", true}}));
    ASSERT_EQ(commit.backups.size(), 1u);
    EXPECT_EQ(commit.backups[0].size(), c.backup_size);
    EXPECT_EQ(commit.notes.back(), "written and verified");
    EXPECT_FALSE(commit.has_step("open")) << "a commit runs on the line the plan opened";
}

// ve3114's 128-byte region goes out as two 64-byte telegrams at location 3 plus one byte at
// location 1; ra9202's 64 bytes go out as two of 32. On rozOviz only changed registers are written
// between the mode requests: dampingFactor as HR 9, sensorType as HR 0. The derived lastConfigDate
// is plan_on's date, 13, 12 and 2026 as 0D 0C 07 EA, and configuredBy is its tool name.
INSTANTIATE_TEST_SUITE_P(
    Devices, BuiltInPlans,
    ::testing::Values(
        PlanCase{"ve3114", "config", R"({"contrast":"5"})",
                 {"Loc 3 @0x0: 64 B", "Loc 3 @0x40: 64 B", "Loc 1 @0x5DB: 1 B"}, "ve3114_config_loc3-0x0.bin", 128,
                 json::parse(R"([{"field":"contrast","new":5,"old":3}])")},
        PlanCase{"ra9202", "config", R"({"backlight":"2","tagCh1":"PUMP"})",
                 {"Loc 3 @0x80: 32 B", "Loc 3 @0xA0: 32 B", "Loc 1 @0x10A: 1 B"}, "ra9202_config_loc3-0x80.bin", 64,
                 json::parse(R"([{"field":"backlight","new":2,"old":9},{"field":"tagCh1","new":"PUMP","old":"TAGNO"}])")},
        PlanCase{"rozOviz", "config", R"({"dampingFactor":"5"})",
                 {"0x46 configuration mode on", "FC16 HR 9 x1", "0x46 configuration mode off"},
                 "rozOviz_config_hr0.bin", 52, json::parse(R"([{"field":"dampingFactor","new":5,"old":1},{"block":"info","derived":true,"field":"lastConfigDate","new":"0D 0C 07 EA","old":"00 00 00 00"},{"block":"info","derived":true,"field":"configuredBy","new":"QELVA PWA","old":""}])")},
        PlanCase{"rozOviz", "config", R"({"dampingFactor":"7","sensorType":"rtd_pt100"})",
                 {"0x46 configuration mode on", "FC16 HR 0 x1", "FC16 HR 9 x1", "0x46 configuration mode off"},
                 "rozOviz_config_hr0.bin", 52,
                 json::parse(R"([{"field":"sensorType","new":{"raw":64,"value":"rtd_pt100"},"old":{"raw":49,"value":"current_25ma"}},{"field":"dampingFactor","new":7,"old":1},{"block":"info","derived":true,"field":"lastConfigDate","new":"0D 0C 07 EA","old":"00 00 00 00"},{"block":"info","derived":true,"field":"configuredBy","new":"QELVA PWA","old":""}])")},
        // The configuration-mode requests rewrite registers 99 to 120 of this
        // very block; only the registers the FC16 request writes are compared.
        PlanCase{"rozOviz", "info", R"({"deviceTag":"PUMP 7"})",
                 {"0x46 configuration mode on", "FC16 HR 121 x16", "0x46 configuration mode off"},
                 "rozOviz_info_hr99.bin", 110, json::parse(R"([{"field":"deviceTag","new":"PUMP 7","old":"TAGNO"},{"block":"info","derived":true,"field":"lastConfigDate","new":"0D 0C 07 EA","old":"00 00 00 00"},{"block":"info","derived":true,"field":"configuredBy","new":"QELVA PWA","old":""}])")}));

TEST(PrWrite, theRegionBytesAfterTheBlockAreWrittenBackAsRead) {
    sim::Sim sim = device_sim("ra9202");
    // The ra9202 region is 0x80..0xBF, and the 24 bytes from 0xA8 lie outside the config block,
    // holding pr_sim's pattern. The second telegram starts at 0xA0, so they begin at its data byte
    // 8, and at 0x28 in `after`.
    const auto tail = *sim.pr().load(3, 0xA8, 24);
    Planned planned = plan_on(sim, "ra9202", "config", R"({"backlight":"2"})");
    ASSERT_TRUE(planned.plan);
    const auto& plan = std::get<PrPlan>(planned.plan->plan());
    ASSERT_EQ(plan.telegrams.size(), 3u);
    const auto second = plan.telegrams[1].data();
    EXPECT_EQ(std::vector<std::uint8_t>(second.begin() + 8, second.end()), tail);
    EXPECT_EQ(std::vector<std::uint8_t>(plan.after.begin() + 0x28, plan.after.end()), tail);
}

TEST(PrWrite, valuesEqualToTheDeviceGiveNoChangesButEveryTelegramAndCommitCleanly) {
    sim::Sim sim = device_sim("ve3114");
    // contrast 3 is the factory value, so nothing changes. All three telegrams are still planned,
    // and the commit succeeds.
    Planned planned = plan_on(sim, "ve3114", "config", R"({"contrast":"3"})");
    ASSERT_TRUE(planned.plan);
    const json plan = json::parse(planned.plan->json());
    EXPECT_EQ(plan["changes"], json::array());
    EXPECT_EQ(plan["telegrams"].size(), 3u);
    FaultDriver driver(sim);
    FlowRun commit = commit_on(driver, *planned.plan);
    EXPECT_TRUE(commit.ok()) << commit.done.dump();
}

// prepare, if set, alters the simulator before planning; code and error are the refusal the run
// must report.
struct Refusal {
    const char* name;
    const char* device;
    const char* block;
    const char* sets;
    std::function<void(sim::Sim&)> prepare;
    const char* code;
    const char* error;
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class PlanRefusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(PlanRefusals, endThePlanningWithoutAPlanAndWithoutAWrite) {
    const Refusal& r = GetParam();
    sim::Sim sim = device_sim(r.device);
    if (r.prepare) r.prepare(sim);
    Planned planned = plan_on(sim, r.device, r.block, r.sets);
    EXPECT_EQ(planned.run.code(), r.code) << planned.run.done.dump();
    EXPECT_EQ(planned.run.error(), r.error);
    EXPECT_FALSE(planned.plan);
    // 0x11 and 0x03 are the only function codes accepted while planning; any write code here fails
    // the case.
    for (const auto& exchange : planned.run.exchanges) {
        EXPECT_TRUE(exchange.request[1] == 0x11 || exchange.request[1] == 0x03) << "only reads while planning";
    }
}

// Sets one ra9202 field in the simulator; fix_crc false leaves the block's CRC stale.
void ra_put(sim::Sim& sim, const char* block, const char* field, const char* text, bool fix_crc = true) {
    pr_put(sim, pr_device("ra9202"), block, field, text, fix_crc);
}

// The cases also fix the order of the checks. A wrong CRC is reported before an active SIL, and an
// active SIL before the requested pairs are looked at. enableSil is refused even when set to its
// current value. confStatus LOCK in dispData counts as SIL active. deviceNo 12564 is 0x3114, the
// ve3114's number, so the ra9202 is refused as the wrong device.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlanRefusals,
    ::testing::Values(
        Refusal{"silEnabled", "ra9202", "config", R"({"backlight":"2"})",
                [](sim::Sim& s) { ra_put(s, "config", "enableSil", "true"); }, "silActive",
                "SIL is active on this device: not writing"},
        Refusal{"statusLock", "ra9202", "config", R"({"backlight":"2"})",
                [](sim::Sim& s) { ra_put(s, "dispData", "confStatus", "LOCK", false); }, "silActive",
                "SIL is active on this device: not writing"},
        Refusal{"silChangeEvenToTheSameValue", "ra9202", "config", R"({"enableSil":"false"})", nullptr, "silChange",
                "changing enableSil is refused"},
        Refusal{"silActiveBeforeThePairsAreLookedAt", "ra9202", "config", R"({"enableSil":"false"})",
                [](sim::Sim& s) { ra_put(s, "config", "enableSil", "true"); }, "silActive",
                "SIL is active on this device: not writing"},
        Refusal{"corruptCrcBeforeSil", "ra9202", "config", R"({"backlight":"2"})",
                [](sim::Sim& s) { ra_put(s, "config", "enableSil", "true", false); }, "corruptBlock",
                "structure CRC of block 'config' as read is wrong: not writing"},
        Refusal{"secretField", "ve3114", "config", R"({"password":"1234"})", nullptr, "device",
                "field 'password' is secret and cannot be set"},
        Refusal{"valueOutOfRange", "ve3114", "config", R"({"contrast":"10"})", nullptr, "device",
                "contrast: 10 outside 0..=9"},
        Refusal{"unknownField", "ve3114", "config", R"({"nosuch":"1"})", nullptr, "device", "unknown field 'nosuch'"},
        Refusal{"unknownBlock", "ve3114", "nosuch", R"({})", nullptr, "device", "unknown block 'nosuch'"},
        Refusal{"readOnlyPrBlock", "ra9202", "factory", R"({})", nullptr, "device",
                "block 'factory' cannot be written"},
        Refusal{"readOnlyModbusBlock", "rozOviz", "identity", R"({})", nullptr, "device",
                "block 'identity' cannot be written"},
        Refusal{"wrongDevice", "ra9202", "config", R"({})",
                [](sim::Sim& s) { ra_put(s, "factory", "deviceNo", "12564"); }, "device",
                "wrong device: device number 0x3114, expected 0x9202 (ra9202)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each capture records a device, one with a wrong config CRC and one locked by SIL; each is
// refused with its code and gets no plan.
TEST(PrWrite, recordedDevicesWithADamagedOrLockedConfigurationAreNotPlanned) {
    struct Case {
        const char* capture;
        const char* device;
        const char* code;
    };
    for (const Case& c : {Case{"ve3114-bad-crc.txt", "ve3114", "corruptBlock"},
                          Case{"ra9202-sil-locked.txt", "ra9202", "silActive"}}) {
        sim::Sim sim = capture_file(c.capture);
        Planned planned = plan_on(sim, c.device, "config", R"({"contrast":"5"})");
        EXPECT_EQ(planned.run.code(), c.code) << c.capture << ": " << planned.run.done.dump();
        EXPECT_FALSE(planned.plan);
    }
}

TEST(PrWrite, statusOpenOrFailDoesNotStopAWrite) {
    // OPEN and FAIL are set without fixing the dispData CRC, and a plan is still made; among the
    // statuses tested, only LOCK stops a write.
    for (const char* status : {"OPEN", "FAIL"}) {
        sim::Sim sim = device_sim("ra9202");
        ra_put(sim, "dispData", "confStatus", status, false);
        EXPECT_TRUE(plan_on(sim, "ra9202", "config", R"({"backlight":"2"})").plan) << status;
    }
}

TEST(WriteCall, isRefusedAtOnceForAnUnknownDeviceOrBadSets) {
    // prepareWrite checks the device id and the sets at once and returns an error string instead
    // of a flow. Values must be JSON strings, the sets must be an object, and a parse error is
    // reported under "sets: ".
    auto refusal = [](std::string_view device, std::string_view sets) {
        auto flow = api::prepareWrite(device, "config", sets, "QELVA PWA", 1, 2, 2026);
        return flow ? std::string("a flow") : flow.error();
    };
    EXPECT_EQ(refusal("nosuch", "{}"), "unknown device 'nosuch'");
    EXPECT_EQ(refusal("ve3114", R"({"contrast":5})"), "sets: contrast is not text: 5");
    EXPECT_EQ(refusal("ve3114", R"({"a":"1","b":[1,"x"]})"), R"(sets: b is not text: [1,"x"])");
    EXPECT_TRUE(refusal("ve3114", "[1]").starts_with("sets: ")) << refusal("ve3114", "[1]");
    const std::string broken = refusal("ve3114", "{\"contrast\":");
    EXPECT_TRUE(broken.starts_with("sets: ") && broken.find("parse error") != std::string::npos) << broken;
}

TEST(WriteCall, takePlanHandsThePlanOutOnceAndACommitLeavesItUsable) {
    sim::Sim sim = device_sim("ve3114");
    auto flow = api::prepareWrite("ve3114", "config", R"({"contrast":"4"})", "QELVA PWA", 1, 2, 2026);
    ASSERT_TRUE(flow);
    // Before the flow has run there is no plan to take.
    EXPECT_FALSE(flow->takePlan());
    FaultDriver driver(sim);
    ASSERT_TRUE(driver.run(*flow).ok());
    auto plan = flow->takePlan();
    ASSERT_TRUE(plan);
    // takePlan moves the plan out: a second call gives nothing.
    EXPECT_FALSE(flow->takePlan());
    const std::string text = plan->json();
    FaultDriver committer(sim);
    EXPECT_TRUE(commit_on(committer, *plan).ok());
    // Committing reads the plan without changing it.
    EXPECT_EQ(plan->json(), text);
    // Committed a second time, the device no longer holds `before`.
    FaultDriver again(sim);
    EXPECT_EQ(commit_on(again, *plan).code(), "changedSincePlan");
}

TEST(PrCommit, aDeviceChangedSincePlanningIsNotWrittenAndNoBackupIsAskedFor) {
    sim::Sim sim = device_sim("ra9202");
    Planned planned = plan_on(sim, "ra9202", "config", R"({"backlight":"2"})");
    ASSERT_TRUE(planned.plan);
    // contrast changes after planning, with the CRC fixed. The commit's guard read sees the
    // difference and stops before any saveBackup step.
    ra_put(sim, "config", "contrast", "7");
    FaultDriver driver(sim);
    FlowRun commit = commit_on(driver, *planned.plan);
    EXPECT_EQ(commit.code(), "changedSincePlan");
    EXPECT_EQ(commit.error(), "the device changed since the plan was made: not writing, plan again");
    EXPECT_FALSE(commit.has_step("saveBackup"));
}

TEST(Commit, aBackupThatFailsStopsBeforeAnyWrite) {
    for (const char* device : {"ra9202", "rozOviz"}) {
        sim::Sim sim = device_sim(device);
        Planned planned = plan_on(sim, device, "config", device == std::string("ra9202") ? R"({"backlight":"2"})"
                                                                                          : R"({"dampingFactor":"5"})");
        ASSERT_TRUE(planned.plan);
        FaultDriver driver(sim);
        // The driver answers the backup request as failed with this reason. saveBackup stays the
        // commit's last step, so no write follows it.
        driver.backup("failed", "disk full");
        FlowRun commit = commit_on(driver, *planned.plan);
        EXPECT_EQ(commit.code(), "backupFailed");
        EXPECT_EQ(commit.error(), "backup not stored (disk full): not writing");
        const auto kinds = commit.kinds();
        EXPECT_EQ(kinds.back(), "saveBackup") << device;
    }
}

TEST(Commit, aSkippedBackupIsNotedAndTheWriteGoesOn) {
    sim::Sim sim = device_sim("ve3114");
    Planned planned = plan_on(sim, "ve3114", "config", R"({"contrast":"6"})");
    ASSERT_TRUE(planned.plan);
    FaultDriver driver(sim);
    // A skipped backup lets the commit go on, and the skip is kept as a note.
    driver.backup("skipped");
    FlowRun commit = commit_on(driver, *planned.plan);
    EXPECT_TRUE(commit.ok());
    EXPECT_NE(std::ranges::find(commit.notes, "no backup: written without one, as the user chose (ADR 0004)"),
              commit.notes.end());
}

// ra9202: guard read in two pieces (transacts 0, 1), the telegrams (2, 3, 4),
// then the region read again (5, 6).
struct TelegramFailure {
    // Index of the exchange the fault is injected into.
    std::size_t transact;
    Fault fault;
    const char* error;
    // The device state the commit must report.
    const char* state;
};

class PrTelegramFailures : public ::testing::TestWithParam<TelegramFailure> {};

TEST_P(PrTelegramFailures, stopTheWriteAndReportWhatTheDeviceHolds) {
    const TelegramFailure& f = GetParam();
    sim::Sim sim = device_sim("ra9202");
    Planned planned = plan_on(sim, "ra9202", "config", R"({"backlight":"2"})");
    ASSERT_TRUE(planned.plan);
    FaultDriver driver(sim);
    driver.inject(f.transact, f.fault);
    FlowRun commit = commit_on(driver, *planned.plan);
    EXPECT_EQ(commit.code(), "writeFailed");
    EXPECT_EQ(commit.error(), f.error);
    EXPECT_EQ(commit.state(), f.state);
    std::size_t writes = 0;
    // Exchanges include the failed one and none after it. Two guard-read transacts come before the
    // telegrams, so failing transact 3 leaves 2 write requests, and failing transact 2 leaves 1.
    for (const auto& exchange : commit.exchanges) writes += exchange.request[1] == 0x81;
    EXPECT_EQ(writes, f.transact - 1) << "nothing is sent after the failed telegram";
}

// fail at transact 3: the first telegram was applied, so the device is mixed. drop_applied at 3:
// the second telegram's response is lost, yet the commit reports the device written as planned.
// drop at 2: the first telegram's response is lost, and the device is reported unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, PrTelegramFailures,
    ::testing::Values(
        TelegramFailure{3, Fault::fail, "telegram 2 of 3 (Loc 3 @0xA0) failed: line down; device: partly written: "
                                        "restore the previous configuration",
                        "mixed"},
        TelegramFailure{3, Fault::drop_applied,
                        "telegram 2 of 3 (Loc 3 @0xA0) failed: response length 0 bytes, expected 9; device: written "
                        "as planned",
                        "written"},
        TelegramFailure{2, Fault::drop,
                        "telegram 1 of 3 (Loc 3 @0x80) failed: response length 0 bytes, expected 9; device: "
                        "unchanged (as before)",
                        "unchanged"}));

TEST(PrCommit, aReadBackThatDiffersListsEveryDifferingAddress) {
    sim::Sim sim = device_sim("ra9202");
    Planned planned = plan_on(sim, "ra9202", "config", R"({"backlight":"2"})");
    ASSERT_TRUE(planned.plan);
    FaultDriver driver(sim);
    // Just before transact 5, the first read-back, bytes 0x85 and 0x86 are inverted, so the
    // read-back differs at both and the device is reported mixed.
    driver.before_transact([](std::size_t index, sim::Sim& s) {
        if (index != 5) return;
        auto bytes = *s.pr().load(3, 0x85, 2);
        for (auto& b : bytes) b ^= 0xFF;
        s.pr().store(3, 0x85, bytes);
    });
    FlowRun commit = commit_on(driver, *planned.plan);
    EXPECT_EQ(commit.code(), "writeFailed");
    EXPECT_EQ(commit.error(), "read-back differs at 0x85, 0x86; device: partly written: restore the previous configuration");
    EXPECT_EQ(commit.state(), "mixed");
}

TEST(PrCommit, aReadBackThatFailsLeavesTheStateUnknown) {
    sim::Sim sim = device_sim("ve3114");
    Planned planned = plan_on(sim, "ve3114", "config", R"({"contrast":"6"})");
    ASSERT_TRUE(planned.plan);
    FaultDriver driver(sim);
    // Transact 5 fails. The message shows it is the read-back, so the writes went out and the
    // state is unknown.
    driver.inject(5, Fault::fail);
    FlowRun commit = commit_on(driver, *planned.plan);
    EXPECT_EQ(commit.code(), "writeFailed");
    EXPECT_EQ(commit.error(),
              "written, but the read-back failed: line down; device: unknown, read-back failed (line down): check the "
              "device");
    EXPECT_EQ(commit.state(), "unknown");
}

// rozOviz, dampingFactor: guard read (transact 0), mode on (1), FC16 (2),
// mode off (3), read-back from 4 on.
TEST(ModbusCommit, aSilentDeviceIsPolledOnScheduleThenReportedUnknown) {
    sim::Sim sim = device_sim("rozOviz");
    Planned planned = plan_on(sim, "rozOviz", "config", R"({"dampingFactor":"5"})");
    ASSERT_TRUE(planned.plan);
    FaultDriver driver(sim);
    // Drops are injected past the last attempt, so the number of attempts comes from the commit's
    // own schedule, not from the faults running out.
    for (std::size_t i = 4; i < 12; ++i) driver.inject(i, Fault::drop);
    FlowRun commit = commit_on(driver, *planned.plan);
    ASSERT_EQ(commit.exchanges.size(), 8u) << "four read attempts after the writes";
    // The read-back schedule counts from 100 ms after the mode-off request. Attempts follow at 9 s
    // and then every 1.6 s, four in all, with three retry notes before the 15 s limit is reported.
    const std::uint64_t writes_done = commit.exchanges[3].at_ms + 100;
    std::vector<std::uint64_t> attempts;
    for (std::size_t i = 4; i < 8; ++i) attempts.push_back(commit.exchanges[i].at_ms - writes_done);
    EXPECT_EQ(attempts, (std::vector<std::uint64_t>{9000, 10600, 12200, 13800}));
    EXPECT_EQ(std::ranges::count(commit.notes, "device not ready yet, trying again"), 3);
    EXPECT_EQ(commit.code(), "writeFailed");
    EXPECT_EQ(commit.error(),
              "written, but the read-back failed: device not ready 15 s after writing; device: unknown, read-back "
              "failed (device not ready 15 s after writing): check the device");
    EXPECT_EQ(commit.state(), "unknown");
}

TEST(ModbusCommit, aDeviceThatAnswersLateIsReadWhenReady) {
    sim::Sim sim = device_sim("rozOviz");
    Planned planned = plan_on(sim, "rozOviz", "config", R"({"dampingFactor":"5"})");
    ASSERT_TRUE(planned.plan);
    FaultDriver driver(sim);
    // inject returns the driver, so faults chain: a dropped answer, then one with a wrong CRC, and
    // the third read attempt succeeds.
    driver.inject(4, Fault::drop).inject(5, Fault::corrupt_crc);
    FlowRun commit = commit_on(driver, *planned.plan);
    EXPECT_TRUE(commit.ok()) << commit.done.dump();
}

TEST(ModbusCommit, anExceptionToTheReadBackEndsTheWaitAtOnce) {
    sim::Sim sim = device_sim("rozOviz");
    Planned planned = plan_on(sim, "rozOviz", "config", R"({"dampingFactor":"5"})");
    ASSERT_TRUE(planned.plan);
    FaultDriver driver(sim);
    // A refusal of the first read-back ends the commit at once, after 5 exchanges with no further
    // attempt.
    driver.inject(4, Fault::refuse);
    FlowRun commit = commit_on(driver, *planned.plan);
    EXPECT_EQ(commit.exchanges.size(), 5u);
    EXPECT_EQ(commit.code(), "writeFailed");
    EXPECT_EQ(commit.state(), "unknown");
}

TEST(ModbusCommit, aWrongPasswordWritesNothingButStillLeavesTheConfigurationMode) {
    sim::Sim sim = device_sim("rozOviz");
    Planned planned = plan_on(sim, "rozOviz", "config", R"({"dampingFactor":"5"})");
    ASSERT_TRUE(planned.plan);
    // The password is changed after planning. The plan's mode-on request carries the old one, and
    // the device refuses it with status 0x07.
    modbus_put(sim, modbus_device("rozOviz"), "identity", "configurationPassword", "OTHER");
    FaultDriver driver(sim);
    FlowRun commit = commit_on(driver, *planned.plan);
    ASSERT_GE(commit.exchanges.size(), 4u);
    EXPECT_EQ(commit.exchanges[1].request[1], 0x46);
    EXPECT_EQ(commit.exchanges[2].request[1], 0x46) << "no FC16 request after the refusal";
    EXPECT_EQ(commit.exchanges[2].request[3], 0x00) << "the mode-off request";
    EXPECT_EQ(commit.code(), "writeFailed");
    EXPECT_EQ(commit.error(),
              "configuration mode: device refused: wrong password (status 0x07); device: unchanged (as before)");
    EXPECT_EQ(commit.state(), "unchanged");
}

TEST(ModbusPlan, aThirtyTwoBitFieldIsWrittenWhole) {
    sim::Sim sim = device_sim("rozOviz");
    // inputLow is 4 (scale 1000 for this sensor type): 4000 raw, high register 0.
    Planned planned = plan_on(sim, "rozOviz", "config", R"({"inputLow":"5"})");
    ASSERT_TRUE(planned.plan);
    const auto& plan = std::get<MbPlan>(planned.plan->plan());
    // inputLow 5 is 5000 raw, so only the low register changes. Both registers of the field, from
    // HR 2, are still written in one request.
    EXPECT_EQ(plan.before[2], plan.after[2]) << "the high register does not change";
    EXPECT_EQ(json::parse(planned.plan->json())["telegrams"][1], "FC16 HR 2 x2");
}

TEST(ModbusPlan, noChangesMeansNoTelegramsAndACommitThatOnlyWaitsAndReads) {
    sim::Sim sim = device_sim("rozOviz");
    // dampingFactor 1 is the factory value. There are no telegrams and no mode requests, only the
    // guard read and the read-back.
    Planned planned = plan_on(sim, "rozOviz", "config", R"({"dampingFactor":"1"})");
    ASSERT_TRUE(planned.plan);
    EXPECT_EQ(json::parse(planned.plan->json())["telegrams"], json::array());
    FaultDriver driver(sim);
    FlowRun commit = commit_on(driver, *planned.plan);
    EXPECT_TRUE(commit.ok()) << commit.done.dump();
    EXPECT_EQ(commit.exchanges.size(), 2u) << "the guard read and the read-back";
}

TEST(ModbusPlan, thePasswordNeverAppearsInThePlanOrTheTrace) {
    // A password of its own makes any occurrence in the plan JSON, the notes or the results
    // traceable to it.
    sim::Sim sim = modbus_sim(modbus_device("rozOviz"), "PW4711XY");
    Planned planned = plan_on(sim, "rozOviz", "config", R"({"dampingFactor":"5"})");
    ASSERT_TRUE(planned.plan);
    const auto& plan = std::get<MbPlan>(planned.plan->plan());
    ASSERT_TRUE(plan.mode);
    const auto payload = plan.mode->on.payload();
    EXPECT_NE(std::string(payload.begin(), payload.end()).find("PW4711XY"), std::string::npos)
        << "the request carries it";
    EXPECT_EQ(planned.plan->json().find("PW4711XY"), std::string::npos);
    FaultDriver driver(sim);
    FlowRun commit = commit_on(driver, *planned.plan);
    EXPECT_TRUE(commit.ok());
    // Both the planning run and the commit are checked.
    for (const FlowRun* run : {&planned.run, &commit}) {
        for (const auto& note : run->notes) EXPECT_EQ(note.find("PW4711XY"), std::string::npos) << note;
        EXPECT_EQ(run->done.dump().find("PW4711XY"), std::string::npos);
    }
}

TEST(ModbusPlan, theModeRequestsCarryTheDateToolAndInitials) {
    sim::Sim sim = device_sim("rozOviz");
    modbus_put(sim, modbus_device("rozOviz"), "info", "initials", "JD");
    auto flow = api::prepareWrite("rozOviz", "config", R"({"dampingFactor":"5"})",
                                  "QELVA PWA with a tool name longer than thirty-two", 13, 12, 2026);
    ASSERT_TRUE(flow);
    FaultDriver driver(sim);
    ASSERT_TRUE(driver.run(*flow).ok());
    auto plan = flow->takePlan();
    ASSERT_TRUE(plan);
    const auto& mode = std::get<MbPlan>(plan->plan()).mode;
    ASSERT_TRUE(mode);
    // The expected request packs the date as day | month << 8 | year << 16. It cuts the tool name
    // to its first 32 characters and carries the initials read from the device and modbus_sim's
    // default password.
    const auto expected = modbus::ConfigModeRequest::make(1, 1, 13 | 12 << 8 | 2026 << 16,
                                                          "QELVA PWA with a tool name longe", "JD", "SECRET12");
    ASSERT_TRUE(expected);
    EXPECT_EQ(mode->on, *expected);
    EXPECT_EQ(mode->off.mode(), 0);
}

}  // namespace
}  // namespace qelva::flows::faults
