/*
 * Drives the identification flow and checks the scan order against capture-based or silent
 * simulators, comparing the exact recorded step texts. A named device is opened, paused for and
 * discarded, then asked for its number. A scan probes each device once in scan order. A device
 * that answered is checked at once; silent ones are checked in a second pass with four tries each.
 * Error codes and whole messages are compared, including the order in which each device's reason
 * is listed.
 */
#include "engine/flows/identify.hpp"

#include <gtest/gtest.h>

#include "engine/devices/catalogue.hpp"
#include "engine/flows/tests/harness.hpp"

namespace qelva::flows {
namespace {

using nlohmann::json;
using testing::drive;
using testing::RecordingLink;
using ::testing::ElementsAre;

// Every open in these traces is followed by a 300 ms pause and a discard.
std::vector<std::string> open_steps(const std::string& open) { return {open, "sleep 300", "discard"}; }

void append(std::vector<std::string>& to, const std::vector<std::string>& steps) {
    to.insert(to.end(), steps.begin(), steps.end());
}

// Step texts as RecordingLink writes them: the baud rate with the rts and dtr flags that are set,
// and for a transact its bytes, time-out and expected answer length.
const std::string ve3114_open = "open 115200 rts dtr";
const std::string rozoviz_open = "open 9600 rts";
const std::string ra9202_open = "open 115200";
// Both PR identification requests read 2 bytes at location 3, ve3114 from 0x0 and ra9202 from
// 0x1C. The expected 11 bytes are those 2 plus 9, just as a 32-byte read expects 41.
const std::string ve3114_ident = "transact 01 11 60 00 00 00 02 48 09 /300 ms, expect 11";
const std::string ra9202_ident = "transact 01 11 60 00 1C 00 02 8E C8 /300 ms, expect 11";

TEST(ScanOrder, PrDevicesWithDtrFirstThenModbusThenTheRest) {
    std::vector<std::string> ids;
    for (const Dev& dev : scan_order()) ids.push_back(dev.id());
    EXPECT_THAT(ids, ElementsAre("ve3114", "rozOviz", "ra9202"));

    // Device ids are matched case-sensitively: "rozOviz" gives exactly one candidate, a Modbus
    // one, while "rozoviz" is unknown.
    auto named = candidates("rozOviz");
    ASSERT_TRUE(named);
    ASSERT_EQ(named->size(), 1u);
    EXPECT_NE(named->front().modbus(), nullptr);
    EXPECT_EQ(candidates("rozoviz").error(), "unknown device 'rozoviz'");
}

TEST(IdentifyFlow, NamedPrDeviceOpensChecksAndReadsItsFactoryBlockForTheVariant) {
    RecordingLink link(testing::capture_sim("ra9202-2ch.txt"));
    const auto run = drive(api::identify("ra9202"), link);
    // After the number check the flow reads two 32-byte pieces of location 3, from 0x00 and 0x20,
    // and the variant in the result comes from them.
    EXPECT_THAT(link.steps, ElementsAre("open 115200", "sleep 300", "discard", ra9202_ident,
                                        "transact 01 11 60 00 00 00 20 51 89 /300 ms, expect 41",
                                        "transact 01 11 60 00 20 00 20 9B 88 /300 ms, expect 41"));
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(*run.outcome, json::parse(R"({"device":"ra9202","deviceNo":"0x9202","variant":"DAZEZE-2RUZ-2EVO"})"));
}

TEST(IdentifyFlow, ScanWithNothingAnsweringProbesAllThenChecksAllInScanOrder) {
    RecordingLink link(testing::silent_sim());
    const auto run = drive(api::identify(std::nullopt), link);

    // This reads 38 (0x26) holding registers from 1299 (0x0513). The 81-byte answer is 76 data
    // bytes plus address, function, byte count and two CRC bytes. The probe waits 400 ms and the
    // full check 1000 ms.
    const std::string rozoviz_read = "transact 01 03 05 13 00 26 35 19 /1000 ms, expect 81";
    std::vector<std::string> expected;
    // Pass one: one probe each, a pause before every open but the first.
    append(expected, open_steps(ve3114_open));
    expected.push_back(ve3114_ident);
    expected.push_back("sleep 100");
    append(expected, open_steps(rozoviz_open));
    expected.push_back("transact 01 03 05 13 00 26 35 19 /400 ms, expect 81");
    expected.push_back("sleep 100");
    append(expected, open_steps(ra9202_open));
    expected.push_back(ra9202_ident);
    // Pass two: the full check of every silent device, four tries each.
    expected.push_back("sleep 100");
    append(expected, open_steps(ve3114_open));
    for (int i = 0; i < 4; ++i) expected.push_back(ve3114_ident);
    expected.push_back("sleep 100");
    append(expected, open_steps(rozoviz_open));
    // Each rozOviz try is followed by a 100 ms sleep, and one more precedes the next open, so two
    // sleeps sit between its last try and ra9202's open.
    for (int i = 0; i < 4; ++i) append(expected, {rozoviz_read, "sleep 100"});
    expected.push_back("sleep 100");
    append(expected, open_steps(ra9202_open));
    for (int i = 0; i < 4; ++i) expected.push_back(ra9202_ident);
    EXPECT_EQ(link.steps, expected);

    ASSERT_FALSE(run.outcome);
    // With nothing answering, the code is noDevice and the message gives each device's reason in
    // scan order.
    EXPECT_EQ(run.outcome.error().code_name(), "noDevice");
    EXPECT_EQ(run.outcome.error().message(),
              "no known device found (ve3114: no answer to the identification request: Loc 3 @0x0 (2 B): response "
              "length 0 bytes, expected 11; rozOviz: no valid answer to the identification request: HoldingRegisters "
              "1299 x38: response length 0 bytes, expected 81; ra9202: no answer to the identification request: Loc "
              "3 @0x1C (2 B): response length 0 bytes, expected 11)");
}

TEST(IdentifyFlow, DevicesThatAnswerAreCheckedAtOnceAndListedBeforeSilentOnes) {
    // Something in location 3 answers both PR probes, but with number 0.
    sim::Sim sim = testing::silent_sim();
    // 64 zero bytes at location 3 from address 0 also cover ra9202's number at 0x1C, so both PR
    // probes get an answer with number 0.
    const std::vector<std::uint8_t> zeros(0x40, 0);
    sim.pr().store(3, 0, zeros);
    RecordingLink link(std::move(sim));
    const auto run = drive(api::identify(std::nullopt), link);

    std::vector<std::string> expected;
    append(expected, open_steps(ve3114_open));
    for (int i = 0; i < 2; ++i) expected.push_back(ve3114_ident);  // probe, then the check at once
    expected.push_back("sleep 100");
    append(expected, open_steps(rozoviz_open));
    expected.push_back("transact 01 03 05 13 00 26 35 19 /400 ms, expect 81");
    expected.push_back("sleep 100");
    append(expected, open_steps(ra9202_open));
    // A device that answers gets its check right after its probe, as one more transact. A wrong
    // number ends it without further tries, so only the silent rozOviz reaches the second pass.
    for (int i = 0; i < 2; ++i) expected.push_back(ra9202_ident);  // a wrong number is not tried again
    expected.push_back("sleep 100");
    append(expected, open_steps(rozoviz_open));
    for (int i = 0; i < 4; ++i) append(expected, {"transact 01 03 05 13 00 26 35 19 /1000 ms, expect 81", "sleep 100"});
    EXPECT_EQ(link.steps, expected);

    ASSERT_FALSE(run.outcome);
    EXPECT_EQ(run.outcome.error().message(),
              "no known device found (ve3114: wrong device: device number 0x0000, expected 0x3114 (ve3114); ra9202: "
              "wrong device: device number 0x0000, expected 0x9202 (ra9202); rozOviz: no valid answer to the "
              "identification request: HoldingRegisters 1299 x38: response length 0 bytes, expected 81)");
}

TEST(IdentifyFlow, HostFailureDuringTheProbeEndsTheScanWithIo) {
    RecordingLink link(testing::capture_sim("ra9202-2ch.txt"));
    // Fault 1 hits the first exchange, ve3114's probe. The host failure stops the scan there, with
    // code io and the host's text as the message.
    link.faults[1] = [](core::Bytes) -> std::expected<core::Bytes, std::string> { return std::unexpected("port lost"); };
    const auto run = drive(api::identify(std::nullopt), link);
    ASSERT_FALSE(run.outcome);
    EXPECT_EQ(testing::failure(run.outcome), std::make_pair(std::string("io"), std::string("port lost")));
    EXPECT_EQ(link.exchanges(), 1);
}

TEST(IdentifyFlow, NamedDeviceWithAnotherNumberIsTheWrongDevice) {
    sim::Sim sim = testing::silent_sim();
    // Bytes 14 31 at 0x1C are read low byte first as device number 0x3114, the number expected of
    // ve3114 rather than ra9202.
    const std::vector<std::uint8_t> number = {0x14, 0x31};
    sim.pr().store(3, 0x1C, number);
    RecordingLink link(std::move(sim));
    const auto run = drive(api::identify("ra9202"), link);
    ASSERT_FALSE(run.outcome);
    EXPECT_EQ(testing::failure(run.outcome), std::make_pair(std::string("device"), std::string("wrong device: device number 0x3114, expected 0x9202 (ra9202)")));
}

TEST(IdentifyFlow, ModbusDeviceWithAnotherUnitTypeIsTheWrongDevice) {
    RecordingLink link(testing::capture_sim("rozoviz-password.txt"));
    // "ABC" and spaces in the 16 registers of unitType.
    std::vector<std::uint16_t> unit_type(16, 0x2020);
    // Register 0x4142 holds "AB" and 0x4320 holds "C" and a space, high byte first; the trailing
    // spaces do not appear in the reported text "ABC".
    unit_type[0] = 0x4142;
    unit_type[1] = 0x4320;
    link.sim().modbus().store(sim::ModbusSim::holding, 1299, unit_type);
    const auto run = drive(api::identify("rozOviz"), link);
    ASSERT_FALSE(run.outcome);
    EXPECT_EQ(run.outcome.error().code_name(), "device");
    EXPECT_EQ(run.outcome.error().message(), "wrong device: unitType = Some(Text(\"ABC\")), expected 'ROVORU-ZO-ZI-ZU-RE'");
}

TEST(IdentifyFlow, ModbusDeviceIsRecognisedByItsUnitType) {
    RecordingLink link(testing::capture_sim("rozoviz-password.txt"));
    // A scan over this capture reports rozOviz, with its unitType text as the name.
    const auto run = drive(api::identify(std::nullopt), link);
    ASSERT_TRUE(run.outcome);
    EXPECT_EQ(*run.outcome, json::parse(R"({"device":"rozOviz","name":"ROVORU-ZO-ZI-ZU-RE"})"));
}

}  // namespace
}  // namespace qelva::flows
