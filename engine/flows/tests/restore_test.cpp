// Restoring backups against simulated devices: a write interrupted in the
// middle and written back, a damaged block restored, and every backup that
// must not be written refused before the first write telegram.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/devices/catalogue.hpp"
#include "engine/flows/tests/sim_images.hpp"
#include "engine/flows/tests/write_fixture.hpp"

namespace qelva::flows::faults {
namespace {

using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;

// A device at its factory settings; the ra9202's factory data names its variant, as a real one's does.
sim::Sim simulated(std::string_view id) {
    // A PR id is tried first. An id that devices::by_id does not find is built as a Modbus device,
    // so an id known to neither catalogue ends in modbus_device's abort rather than in a test
    // failure.
    if (!devices::by_id(id)) return modbus_sim(modbus_device(id));
    sim::Sim sim = pr_sim(pr_device(id));
    // The deviceType written here, with the CRC fixed, is the value the anotherVariant refusal
    // expects the device to report ("the device b2b") against the backup's b1a.
    if (id == "ra9202") pr_put(sim, pr_device(id), "factory", "deviceType", "b2b");
    return sim;
}

// Runs api::prepareRestore to its plan with the same tool name and date as plan_on. With no block
// given, the block is taken from the file name; the refusals below show a name that says nothing,
// or one naming another block, being refused.
Planned restore_on(sim::Sim& sim, std::string_view device, std::string_view file, const Bytes& bytes,
                   std::optional<std::string_view> block = std::nullopt) {
    return planned_by(sim, api::prepareRestore(device, file, block, bytes, "QELVA PWA", 13, 12, 2026));
}

// True as soon as any request carries a write function code at byte 1: 0x81 (the PR write
// telegrams write_test counts), 0x10 (FC16) or 0x46 (the configuration-mode request). Reads never
// match.
bool writes(const FlowRun& run) {
    for (const auto& exchange : run.exchanges) {
        if (exchange.request[1] == 0x81 || exchange.request[1] == 0x10 || exchange.request[1] == 0x46) return true;
    }
    return false;
}

// What the device holds of the block's backup: the PR write region, the
// Modbus registers high byte first.
Bytes held(const sim::Sim& sim, std::string_view device, std::string_view block_id) {
    // A PR block's backup is its whole write region, not only the block. The block and its write
    // region are dereferenced unchecked, so this suits only writable blocks of known devices.
    if (const auto* pr = devices::by_id(device)) {
        const devices::PrBlock& block = *pr->block(block_id);
        return *sim.pr().load(block.location, block.write->address, block.write->length);
    }
    const devices::ModbusBlock& block = *devices::modbus_by_id(device)->block(block_id);
    // Each 16-bit register becomes two bytes, high byte first: 0x1234 gives 0x12, 0x34. rozOviz's
    // info block yields 110 bytes this way, which is 55 registers from 99.
    const auto registers = sim.modbus().load(0x03, block.start, block.count);
    Bytes bytes;
    for (std::uint16_t value : *registers) {
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
    }
    return bytes;
}

// One interrupted write per device. `sets` is the JSON of field texts to plan, and damaged_state
// is compared to the literal "damaged" to form the restore plan's expected `damaged` flag.
struct Interrupted {
    const char* device;
    const char* sets;
    const char* damaged_state;  // what the stored CRC says after the interruption
};

// googletest prints the parameter through this; only the device id is shown.
void PrintTo(const Interrupted& c, std::ostream* os) { *os << c.device; }

class InterruptedWrites : public ::testing::TestWithParam<Interrupted> {};

// The second write telegram never reaches the device: the first one made it
// "mixed". The backup the commit stored brings it back, telegram for telegram.
TEST_P(InterruptedWrites, aMixedDeviceIsBroughtBackToItsBackup) {
    const Interrupted& c = GetParam();
    sim::Sim sim = simulated(c.device);
    Planned planned = plan_on(sim, c.device, "config", c.sets);
    ASSERT_TRUE(planned.plan) << planned.run.done.dump();

    // Which transact carries the second write telegram: counted on a copy.
    sim::Sim copy = sim;
    FaultDriver counting(copy);
    const FlowRun clean = commit_on(counting, *planned.plan);
    std::size_t second = 0;
    for (std::size_t i = 0, seen = 0; i < clean.exchanges.size(); ++i) {
        const auto function = clean.exchanges[i].request[1];
        if ((function == 0x81 || function == 0x10) && ++seen == 2) second = i;
    }
    // Index 0 is the not-found value. A guard read precedes every write, so a real second write
    // never sits at 0.
    ASSERT_GT(second, 0u);
    FaultDriver driver(sim);
    driver.inject(second, Fault::fail);
    const FlowRun broken = commit_on(driver, *planned.plan);
    // The first write was applied and the second failed, so the commit reports "mixed". Its one
    // backup is the content the device held before the commit.
    ASSERT_EQ(broken.state(), "mixed") << broken.done.dump();
    ASSERT_EQ(broken.backups.size(), 1u);
    const Bytes backup = broken.backups[0];

    // The restore is given the plan's backupName behind a date-time prefix. The plan reports this
    // name back unchanged in its restore entry.
    const std::string name = "20261214_093000_" + planned.plan->value()["backupName"].get<std::string>();
    Planned restore = restore_on(sim, c.device, name, backup);
    ASSERT_TRUE(restore.plan) << restore.run.done.dump();
    EXPECT_FALSE(writes(restore.run)) << "planning only reads";
    const json plan = restore.plan->value();
    EXPECT_EQ(plan["restore"],
              json({{"file", name}, {"damaged", c.damaged_state == std::string("damaged")}, {"identical", false}}));
    EXPECT_FALSE(plan["changes"].empty());
    // The restore plan's `after` is the backup byte for byte, bytes outside the block included.
    EXPECT_EQ(Bytes(restore.plan->after().begin(), restore.plan->after().end()), backup);

    FaultDriver committer(sim);
    const FlowRun restored = commit_on(committer, *restore.plan);
    ASSERT_TRUE(restored.ok()) << restored.done.dump();
    // Committing the restore stores a backup of its own, of the mixed content it overwrites.
    ASSERT_EQ(restored.backups.size(), 1u) << "the mixed content is kept too";
    EXPECT_EQ(held(sim, c.device, "config"), backup);
    // An ordinary write is planned again.
    EXPECT_TRUE(plan_on(sim, c.device, "config", c.sets).plan);
}

// The third argument names each instance after its device, e.g.
// Devices/InterruptedWrites.aMixedDeviceIsBroughtBackToItsBackup/ve3114.
INSTANTIATE_TEST_SUITE_P(Devices, InterruptedWrites,
                         ::testing::Values(Interrupted{"ve3114", R"({"tempUnit":"fahr","contrast":"5"})", "damaged"},
                                           Interrupted{"ra9202", R"({"backlight":"2","tagCh2":"PUMP"})", "damaged"},
                                           Interrupted{"rozOviz", R"({"dampingFactor":"7","sensorType":"rtd_pt100"})",
                                                       "intact"}),
                         [](const auto& info) { return std::string(info.param.device); });

// contrast is set to 7 without fixing the structure CRC, so an ordinary write is refused with
// corruptBlock. A restore is still planned. Because the block is damaged, its plan lists every
// field with the values as read, e.g. contrast 7 back to the factory 3, and leaves secret fields
// out. The file is given with a directory, and only its base name is reported.
TEST(Restore, aDamagedBlockIsRestoredWithEveryFieldListedAndItsOldValuesMarkedDamaged) {
    sim::Sim sim = simulated("ve3114");
    const Bytes backup = held(sim, "ve3114", "config");
    pr_put(sim, pr_device("ve3114"), "config", "contrast", "7", false);
    EXPECT_EQ(plan_on(sim, "ve3114", "config", R"({"contrast":"5"})").run.code(), "corruptBlock");

    Planned restore = restore_on(sim, "ve3114", "backups/ve3114_config_loc3-0x0.bin", backup);
    ASSERT_TRUE(restore.plan) << restore.run.done.dump();
    const json plan = restore.plan->value();
    EXPECT_EQ(plan["restore"], json({{"file", "ve3114_config_loc3-0x0.bin"}, {"damaged", true}, {"identical", false}}));
    const json& changes = plan["changes"];
    EXPECT_GT(changes.size(), 10u) << "every field, changed or not";
    EXPECT_NE(std::ranges::find(changes, json({{"field", "contrast"}, {"old", 7}, {"new", 3}})), changes.end());
    for (const json& change : changes) EXPECT_NE(change["field"], "password") << "secrets are not listed";

    FaultDriver committer(sim);
    ASSERT_TRUE(commit_on(committer, *restore.plan).ok());
    EXPECT_EQ(held(sim, "ve3114", "config"), backup);
}

// The factory content restored onto the factory content gives no changes, the identical flag, and
// before equal to after.
TEST(Restore, aDeviceThatHoldsTheBackupAlreadyGetsAPlanWithNothingToWrite) {
    sim::Sim sim = simulated("ra9202");
    const Bytes backup = held(sim, "ra9202", "config");
    Planned restore = restore_on(sim, "ra9202", "ra9202_config_loc3-0x80.bin", backup);
    ASSERT_TRUE(restore.plan) << restore.run.done.dump();
    EXPECT_EQ(restore.plan->value()["changes"], json::array());
    EXPECT_EQ(restore.plan->value()["restore"]["identical"], true);
    EXPECT_TRUE(std::ranges::equal(restore.plan->before(), restore.plan->after()));
}

// The file name carries no device or block, so "config" is given. pr_put fixes the CRC, so the
// block is intact and only the one changed field is listed: backlight 2 back to its factory 9.
TEST(Restore, aRenamedFileIsRestoredWithTheBlockGivenForIt) {
    sim::Sim sim = simulated("ra9202");
    const Bytes backup = held(sim, "ra9202", "config");
    pr_put(sim, pr_device("ra9202"), "config", "backlight", "2");
    Planned restore = restore_on(sim, "ra9202", "before service.bin", backup, "config");
    ASSERT_TRUE(restore.plan) << restore.run.done.dump();
    EXPECT_EQ(restore.plan->value()["changes"], json::parse(R"([{"field":"backlight","new":9,"old":2}])"));
}

// modbus_put writes the simulator directly, so the backup holds OLD TAG with no device record. The
// committed NEW TAG write also sets the derived fields lastConfigDate and configuredBy in the same
// info block.
TEST(Restore, theDeviceKeepsTheModbusValuesItRecordsAboutItself) {
    sim::Sim sim = simulated("rozOviz");
    const devices::ModbusDevice& device = modbus_device("rozOviz");
    modbus_put(sim, device, "info", "deviceTag", "OLD TAG");
    const Bytes backup = held(sim, "rozOviz", "info");
    // A write since then recorded who configured the device, and a new tag.
    Planned written = plan_on(sim, "rozOviz", "info", R"({"deviceTag":"NEW TAG"})");
    ASSERT_TRUE(written.plan);
    FaultDriver writer(sim);
    ASSERT_TRUE(commit_on(writer, *written.plan).ok());
    const Bytes recorded = held(sim, "rozOviz", "info");

    // Only deviceTag is listed. The derived record fields differ from the backup too, but are not
    // offered as changes.
    Planned restore = restore_on(sim, "rozOviz", "rozOviz_info_hr99.bin", backup);
    ASSERT_TRUE(restore.plan) << restore.run.done.dump();
    EXPECT_EQ(restore.plan->value()["changes"],
              json::parse(R"([{"field":"deviceTag","new":"OLD TAG","old":"NEW TAG"}])"));
    FaultDriver committer(sim);
    ASSERT_TRUE(commit_on(committer, *restore.plan).ok()) << "the record the device makes is not compared";
    const Bytes now = held(sim, "rozOviz", "info");
    // 44 bytes are the 22 registers 99 to 120. After the restore they still hold what the NEW TAG
    // write recorded, while every byte after them is the backup's.
    EXPECT_EQ(Bytes(now.begin(), now.begin() + 44), Bytes(recorded.begin(), recorded.begin() + 44))
        << "registers 99 to 120 hold the device's own record";
    EXPECT_EQ(Bytes(now.begin() + 44, now.end()), Bytes(backup.begin() + 44, backup.end()));
}

// One restore that must be refused. prepare may alter the simulator, the backup or both before
// planning, and block is passed only when set. touches_line says whether planning exchanged
// anything with the device before refusing.
struct BackupRefusal {
    const char* name;
    const char* device;
    const char* file;
    std::optional<const char*> block;
    std::function<void(sim::Sim&, Bytes&)> prepare;  // the device and the backup, made from what it holds
    const char* code;
    const char* error;
    bool touches_line;
};

void PrintTo(const BackupRefusal& r, std::ostream* os) { *os << r.name; }

class BackupRefusals : public ::testing::TestWithParam<BackupRefusal> {};

TEST_P(BackupRefusals, endThePlanningWithoutAPlanAndWithoutAWrite) {
    const BackupRefusal& r = GetParam();
    sim::Sim sim = simulated(r.device);
    // The backup starts as the device's own config region, so each case differs from a valid
    // backup only by what prepare changes.
    Bytes backup = held(sim, r.device, "config");
    if (r.prepare) r.prepare(sim, backup);
    // Taken after prepare, so a device change made by prepare (aSilLockedDevice) belongs to the
    // expected end state.
    const Bytes before = held(sim, r.device, "config");
    std::optional<std::string_view> given;
    if (r.block) given = *r.block;
    Planned restore = restore_on(sim, r.device, r.file, backup, given);
    EXPECT_EQ(restore.run.code(), r.code) << restore.run.done.dump();
    EXPECT_EQ(restore.run.error(), r.error);
    EXPECT_FALSE(restore.plan);
    // Refusals decided from the name, the block, the size or the backup's own CRC send nothing.
    // The variant and SIL checks need the device's data and so read first.
    EXPECT_EQ(!restore.run.exchanges.empty(), r.touches_line);
    EXPECT_FALSE(writes(restore.run));
    EXPECT_EQ(held(sim, r.device, "config"), before);
}

// The backup's image of the ra9202's configuration, changed and its CRC kept right (or not).
void ra_backup_put(Bytes& backup, const char* field, const char* text, bool fix_crc = true) {
    // Edits a backup through the same field codec and CRC code the device images use. The bytes
    // are stored in an empty scratch simulator at location 3, address 0x80, the region the ra9202
    // config file name gives. The field is put there, and the region is read back at its full
    // write length.
    const devices::PrBlock& block = *pr_device("ra9202").block("config");
    sim::Sim scratch(sim::PrSim{}, sim::ModbusSim{});
    scratch.pr().store(3, 0x80, backup);
    pr_put(scratch, pr_device("ra9202"), "config", field, text, fix_crc);
    backup = *scratch.pr().load(3, 0x80, block.write->length);
}

// Case names become the test names. The sizes compared in truncated, padded and empty are the
// write-region sizes 128, 52 and 64. aWrongStructureCrc changes a field without fixing the CRC.
// aSilLockedDevice changes the device rather than the backup and gets the same silActive message
// as an ordinary write.
INSTANTIATE_TEST_SUITE_P(
    Cases, BackupRefusals,
    ::testing::Values(
        BackupRefusal{"anotherDeviceType", "ve3114", "20261214_093000_rozOviz_config_hr0.bin", std::nullopt, nullptr,
                      "backupMismatch",
                      "20261214_093000_rozOviz_config_hr0.bin is a backup of a rozOviz block 'config', the device is "
                      "a ve3114: not restoring",
                      false},
        BackupRefusal{"anotherBlockGiven", "rozOviz", "rozOviz_config_hr0.bin", "info", nullptr, "backupMismatch",
                      "rozOviz_config_hr0.bin is a backup of block 'config', not of block 'info': not restoring",
                      false},
        BackupRefusal{"aNameThatSaysNothing", "rozOviz", "/tmp/backup.bin", std::nullopt, nullptr, "backupMismatch",
                      "backup.bin is not named as a backup of a rozOviz (rozOviz_config_hr0.bin, "
                      "rozOviz_info_hr99.bin): give its block: not restoring",
                      false},
        BackupRefusal{"aBlockThatIsOnlyRead", "ve3114", "backup.bin", "factory", nullptr, "backupMismatch",
                      "block 'factory' of the ve3114 cannot be written: not restoring", false},
        BackupRefusal{"anUnknownBlock", "ve3114", "backup.bin", "nosuch", nullptr, "backupMismatch",
                      "the ve3114 has no block 'nosuch': not restoring", false},
        BackupRefusal{"truncated", "ve3114", "ve3114_config_loc3-0x0.bin", std::nullopt,
                      [](sim::Sim&, Bytes& b) { b.pop_back(); }, "backupMismatch",
                      "ve3114_config_loc3-0x0.bin has 127 bytes, a backup of block 'config' of the ve3114 has 128: "
                      "not restoring",
                      false},
        BackupRefusal{"padded", "rozOviz", "rozOviz_config_hr0.bin", std::nullopt,
                      [](sim::Sim&, Bytes& b) { b.push_back(0); }, "backupMismatch",
                      "rozOviz_config_hr0.bin has 53 bytes, a backup of block 'config' of the rozOviz has 52: not "
                      "restoring",
                      false},
        BackupRefusal{"empty", "ra9202", "ra9202_config_loc3-0x80.bin", std::nullopt,
                      [](sim::Sim&, Bytes& b) { b.clear(); }, "backupMismatch",
                      "ra9202_config_loc3-0x80.bin has 0 bytes, a backup of block 'config' of the ra9202 has 64: not "
                      "restoring",
                      false},
        BackupRefusal{"aWrongStructureCrc", "ra9202", "ra9202_config_loc3-0x80.bin", std::nullopt,
                      [](sim::Sim&, Bytes& b) { ra_backup_put(b, "backlight", "2", false); }, "backupCorrupt",
                      "structure CRC of block 'config' in ra9202_config_loc3-0x80.bin is wrong: not restoring", false},
        BackupRefusal{"anotherVariant", "ra9202", "ra9202_config_loc3-0x80.bin", std::nullopt,
                      [](sim::Sim&, Bytes& b) { ra_backup_put(b, "deviceType", "b1a"); }, "backupMismatch",
                      "ra9202_config_loc3-0x80.bin holds deviceType b1a, the device b2b: not restoring", true},
        BackupRefusal{"aSilLockedDevice", "ra9202", "ra9202_config_loc3-0x80.bin", std::nullopt,
                      [](sim::Sim& s, Bytes&) { pr_put(s, pr_device("ra9202"), "dispData", "confStatus", "LOCK", false); },
                      "silActive", "SIL is active on this device: not writing", true},
        BackupRefusal{"aBackupThatSwitchesSilOn", "ra9202", "ra9202_config_loc3-0x80.bin", std::nullopt,
                      [](sim::Sim&, Bytes& b) { ra_backup_put(b, "enableSil", "true"); }, "silChange",
                      "changing enableSil is refused", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The plan is made against contrast 7. Contrast 8 before the commit means the device no longer
// holds the plan's `before`, so nothing is written.
TEST(Restore, aDeviceChangedBetweenPlanAndCommitIsNotWritten) {
    sim::Sim sim = simulated("ve3114");
    const Bytes backup = held(sim, "ve3114", "config");
    pr_put(sim, pr_device("ve3114"), "config", "contrast", "7", false);
    Planned restore = restore_on(sim, "ve3114", "ve3114_config_loc3-0x0.bin", backup);
    ASSERT_TRUE(restore.plan);
    pr_put(sim, pr_device("ve3114"), "config", "contrast", "8", false);
    FaultDriver committer(sim);
    const FlowRun commit = commit_on(committer, *restore.plan);
    EXPECT_EQ(commit.code(), "changedSincePlan");
    EXPECT_FALSE(writes(commit));
}

}  // namespace
}  // namespace qelva::flows::faults
