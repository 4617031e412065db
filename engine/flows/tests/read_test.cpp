/*
 * Drives the read and live-read flows over capture-based simulators and checks the result
 * document: its blocks, CRC verdicts and fields, the retry count, and the masking of secrets that
 * the caller chooses. Faults injected by exchange number trace four paths: a CRC error retried
 * once, a second failure ending the read as transfer, a Modbus exception ending it as device, and
 * a host failure ending it as io. The live read is checked for reading only the live block and for
 * scaling rozOviz's input by a configuration the caller passes in.
 */
#include "engine/flows/read.hpp"

#include <gtest/gtest.h>

#include "engine/core/crc16.hpp"
#include "engine/flows/tests/harness.hpp"

namespace qelva::flows {
namespace {

using nlohmann::json;
using testing::drive;
using testing::RecordingLink;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// nlohmann::json keeps object keys in a sorted map, so the keys come out alphabetically rather
// than in the order the flow inserted them.
std::vector<std::string> keys(const json& object) {
    std::vector<std::string> out;
    for (const auto& [key, value] : object.items()) out.push_back(key);
    return out;
}

struct ReadCase {
    std::string capture;
    std::string device;
    std::vector<std::string> blocks;
    // The exchanges after the identification: location, address, length of each piece.
    std::vector<std::string> pieces;
};

class ReadEveryBlock : public ::testing::TestWithParam<ReadCase> {};

// "01 11 60 00 80 00 20" -> "3 0x80 32": what a PR read request asks for.
std::string piece_of(const std::string& step) {
    const auto hex = step.substr(std::string("transact ").size(), 20);
    std::vector<unsigned> b;
    for (std::size_t i = 0; i < hex.size(); i += 3) b.push_back(std::stoul(hex.substr(i, 2), nullptr, 16));
    // Anything but a PR read (byte 1 not 0x11) is returned as the whole step text, so a mismatch
    // shows the raw request.
    if (b[1] != 0x11) return step;
    // Byte 2 carries the location in its top three bits and the address above bit 16 in its low
    // five bits: for "2 0x20000 24" it is 0x42, that is 2 << 5 plus 0x20000 >> 16.
    const unsigned address = (b[2] & 0x1F) << 16 | b[3] << 8 | b[4];
    std::ostringstream text;
    text << (b[2] >> 5) << " 0x" << std::hex << std::uppercase << address << std::dec << " " << (b[5] << 8 | b[6]);
    return text.str();
}

TEST_P(ReadEveryBlock, InFileOrderAndPieces) {
    const ReadCase& c = GetParam();
    RecordingLink link(testing::capture_sim(c.capture));
    const auto run = drive(api::read(c.device, false), link);
    ASSERT_TRUE(run.outcome) << run.outcome.error().message();
    EXPECT_EQ(keys((*run.outcome)["blocks"]), c.blocks);
    EXPECT_EQ((*run.outcome)["retries"], 0);
    EXPECT_EQ((*run.outcome)["device"], c.device);
    if (c.pieces.empty()) return;
    auto exchanges = testing::exchanges_of(link.steps);
    std::vector<std::string> pieces;
    // Index 0 is skipped because it is the identification exchange that precedes the block reads.
    for (std::size_t i = 1; i < exchanges.size(); ++i) pieces.push_back(piece_of(exchanges[i]));
    EXPECT_EQ(pieces, c.pieces);
}

// In these traces ra9202 reads pieces of at most 32 bytes and ve3114 of at most 64; a capture
// listed without pieces checks only the block set, the retry count and the device.
INSTANTIATE_TEST_SUITE_P(
    Captures, ReadEveryBlock,
    ::testing::Values(
        ReadCase{"ra9202-2ch.txt",
                 "ra9202",
                 {"config", "dispData", "factory", "recovery"},
                 {"3 0x0 32", "3 0x20 32", "3 0x40 32", "3 0x60 8", "3 0x80 32", "3 0xA0 8", "1 0x100 13"}},
        ReadCase{"ra9202-1ch.txt", "ra9202", {"config", "dispData", "factory", "recovery"}, {}},
        ReadCase{"ra9202-sil-locked.txt", "ra9202", {"config", "dispData", "factory", "recovery"}, {}},
        ReadCase{"ve3114.txt",
                 "ve3114",
                 {"config", "dispData", "factory", "recovery"},
                 {"3 0x0 64", "3 0x40 64", "2 0x1FE78 64", "2 0x1FEB8 64", "2 0x1FF80 64", "2 0x1FFC0 64",
                  "2 0x20000 24", "1 0x5C0 31"}},
        ReadCase{"ve3114-bad-crc.txt", "ve3114", {"config", "dispData", "factory", "recovery"}, {}},
        ReadCase{"rozoviz-password.txt", "rozOviz", {"config", "identity", "info", "process"}, {}}));

TEST(ReadFlow, PrBlockObjectsCarryLocationAddressAndCrcVerdict) {
    RecordingLink link(testing::capture_sim("ve3114-bad-crc.txt"));
    const auto run = drive(api::read("ve3114", false), link);
    ASSERT_TRUE(run.outcome);
    const json& blocks = (*run.outcome)["blocks"];
    // In the bad-crc capture the config CRC fails while recovery passes; dispData has no CRC
    // verdict and shows null, and ve3114 reports no variant.
    EXPECT_EQ(blocks["config"]["crcOk"], false);
    EXPECT_EQ(blocks["recovery"]["crcOk"], true);
    EXPECT_EQ(blocks["recovery"]["address"], "0x1FE78");
    EXPECT_EQ(blocks["recovery"]["location"], 2);
    EXPECT_EQ(blocks["dispData"]["crcOk"], nullptr);
    EXPECT_EQ((*run.outcome)["deviceNo"], "0x3114");
    EXPECT_EQ((*run.outcome)["variant"], nullptr);
    // Factory data as recorded, and a float of the live block as its shortest text.
    EXPECT_EQ(blocks["factory"]["fields"]["serialNumber"], "230314117");
    // dump() compares the number's text, so 21.53 must not come out with extra float digits.
    EXPECT_EQ(blocks["dispData"]["fields"]["primaryValue"].dump(), "21.53");
}

TEST(ReadFlow, OneDamagedAnswerIsRetriedOnceWithANote) {
    RecordingLink clean(testing::capture_sim("ra9202-2ch.txt"));
    const auto reference = drive(api::read("ra9202", false), clean);
    ASSERT_TRUE(reference.outcome);

    RecordingLink link(testing::capture_sim("ra9202-2ch.txt"));
    // Exchange 6 is the first config piece: after the identification come the reads at 0x0, 0x20,
    // 0x40 and 0x60, then the one at 0x80.
    link.faults[6] = testing::damaged();  // the first piece of config
    const auto run = drive(api::read("ra9202", false), link);
    ASSERT_TRUE(run.outcome) << run.outcome.error().message();
    EXPECT_EQ((*run.outcome)["retries"], 1);
    // Apart from the retry count, the document must equal the clean run's, and the retry adds
    // exactly one exchange.
    json without_retries = *run.outcome;
    without_retries["retries"] = 0;
    EXPECT_EQ(without_retries, *reference.outcome);
    // The piece holds the passwords: the note names no CRC, which would give them away.
    EXPECT_THAT(link.notes, ElementsAre("retry: Loc 3 @0x80 (32 B): CRC mismatch"));
    EXPECT_EQ(testing::exchanges_of(link.steps).size(), testing::exchanges_of(clean.steps).size() + 1);
}

TEST(ReadFlow, TwoDamagedAnswersToOnePieceEndTheReadWithTransfer) {
    RecordingLink link(testing::capture_sim("ra9202-2ch.txt"));
    link.faults[6] = testing::damaged();
    // Exchange 7 is the retry of that piece. An empty answer fails it again, so the read ends as
    // transfer with the block name prefixed; the expected 41 is 32 bytes plus 9.
    link.faults[7] = [](core::Bytes) -> std::expected<core::Bytes, std::string> { return core::Bytes{}; };
    const auto run = drive(api::read("ra9202", false), link);
    ASSERT_FALSE(run.outcome);
    EXPECT_EQ(run.outcome.error().code_name(), "transfer");
    EXPECT_EQ(run.outcome.error().message(), "block config: Loc 3 @0x80 (32 B): response length 0 bytes, expected 41");
    EXPECT_EQ(link.exchanges(), 7);  // nothing after the failed piece
}

TEST(ReadFlow, ModbusExceptionEndsTheReadAtOnceAsDevice) {
    RecordingLink link(testing::capture_sim("rozoviz-password.txt"));
    // The identification goes through, the config block read gets exception 2.
    link.faults[2] = [](core::Bytes) -> std::expected<core::Bytes, std::string> {
        // An exception answer: 0x83 is function 0x03 with its top bit set, and the exception code
        // is 0x02. The CRC is appended low byte first, as Modbus sends it.
        core::Bytes answer = {0x01, 0x83, 0x02};
        const std::uint16_t crc = core::crc16(answer);
        answer.push_back(static_cast<std::uint8_t>(crc));
        answer.push_back(static_cast<std::uint8_t>(crc >> 8));
        return answer;
    };
    const auto run = drive(api::read("rozOviz", false), link);
    ASSERT_FALSE(run.outcome);
    // Exchange 2 is the config read after identification; the exception ends the read with no
    // retry and no note.
    EXPECT_EQ(testing::failure(run.outcome), std::make_pair(std::string("device"), std::string("block config: HoldingRegisters 0 x26: Modbus exception 0x02")));
    EXPECT_EQ(link.exchanges(), 2);
    EXPECT_TRUE(link.notes.empty());
}

TEST(ReadFlow, HostFailureDuringTheReadIsIoWithoutBlockPrefix) {
    RecordingLink link(testing::capture_sim("ve3114.txt"));
    // A host failure at exchange 3 keeps the host's text unchanged, without the "block ..." prefix
    // that transfer and device errors get.
    link.faults[3] = [](core::Bytes) -> std::expected<core::Bytes, std::string> { return std::unexpected("unplugged"); };
    const auto run = drive(api::read("ve3114", false), link);
    ASSERT_FALSE(run.outcome);
    EXPECT_EQ(testing::failure(run.outcome), std::make_pair(std::string("io"), std::string("unplugged")));
}

TEST(ReadFlow, SecretsAndRawOnlyWithSecrets) {
    for (const bool with_secrets : {false, true}) {
        RecordingLink link(testing::capture_sim("rozoviz-password.txt"));
        const auto run = drive(api::read("rozOviz", with_secrets), link);
        ASSERT_TRUE(run.outcome);
        const json& blocks = (*run.outcome)["blocks"];
        // Without secrets the configuration password is masked as "***" while the serial number
        // stays readable, and no block carries a raw dump; with secrets, ve3114's config password
        // comes as a number.
        EXPECT_EQ(blocks["identity"]["fields"]["configurationPassword"], with_secrets ? "7392" : "***");
        EXPECT_EQ(blocks["identity"]["fields"]["serialNumber"], "2207A0153381");
        for (const auto& [id, block] : blocks.items()) EXPECT_EQ(block.contains("raw"), with_secrets) << id;
        if (with_secrets) {
            EXPECT_THAT(blocks["process"]["raw"].get<std::string>(), StartsWith("0000 0001 0000 30C0 "));
        }
    }
    RecordingLink link(testing::capture_sim("ve3114.txt"));
    const auto run = drive(api::read("ve3114", true), link);
    ASSERT_TRUE(run.outcome);
    const json& config = (*run.outcome)["blocks"]["config"];
    EXPECT_EQ(config["fields"]["password"], 7319);
    EXPECT_THAT(config["raw"].get<std::string>(), StartsWith("14 31 00 97 1C 00 "));
}

TEST(LiveRead, ReadsOnlyTheLiveBlocksWithoutOpeningTheLine) {
    struct Case {
        std::string capture, device, request, block;
    };
    // The ra9202 request matches the 13-byte piece at location 1, 0x100 in the read trace above;
    // rozOviz reads 8 input registers (function 0x04) from register 0.
    for (const Case& c : {Case{"rozoviz-password.txt", "rozOviz", "01 04 00 00 00 08 F1 CC", "process"},
                          Case{"ra9202-2ch.txt", "ra9202", "01 11 20 01 00 00 0D 7F 49", "dispData"}}) {
        RecordingLink link(testing::capture_sim(c.capture));
        const auto run = drive(api::readLive(c.device), link);
        ASSERT_TRUE(run.outcome) << c.device;
        // Neither live read records an open; rozOviz records one more step after its exchange,
        // ra9202 none.
        ASSERT_EQ(link.steps.size(), c.device == "rozOviz" ? 2u : 1u) << c.device;
        EXPECT_THAT(link.steps[0], StartsWith("transact " + c.request + " /"));
        EXPECT_EQ(keys((*run.outcome)["blocks"]), std::vector<std::string>{c.block});
        EXPECT_EQ((*run.outcome)["retries"], 0);
    }
}

// rozOviz measures its input in the steps of its input limits, which the
// configured sensor type sets: a live read scales it by the configuration the
// caller holds; a whole read by the configuration it reads itself.
TEST(LiveRead, ScalesTheMeasuredInputByTheConfigurationItIsGiven) {
    // One link serves every flow below, so its step record grows across them; only the outcomes
    // are checked.
    RecordingLink link(testing::capture_sim("rozoviz-password.txt"));
    const auto read = drive(api::read("rozOviz", false), link);
    ASSERT_TRUE(read.outcome) << read.outcome.error().message();
    EXPECT_EQ((*read.outcome)["blocks"]["process"]["fields"]["inputValue"], 12.48);

    json held = *read.outcome;
    struct Case {
        std::optional<json> sensor;  // the configured sensorType as the document holds it
        double input;
    };
    // The cases apply in turn to the same held document. No change keeps 12.48, current_5a gives a
    // tenth of it, ac_voltage_1vac a hundredfold, and a sensorType given only as text gives 12.48.
    for (const Case& c : {Case{std::nullopt, 12.48}, Case{json{{"raw", 0x30}, {"value", "current_5a"}}, 1.248},
                          Case{json{{"raw", 0x74}, {"value", "ac_voltage_1vac"}}, 1248.0},
                          Case{json("rtd_pt100"), 12.48}}) {
        if (c.sensor) held["blocks"]["config"]["fields"]["sensorType"] = *c.sensor;
        const auto live = drive(api::readLive("rozOviz", held.dump()), link);
        ASSERT_TRUE(live.outcome) << live.outcome.error().message();
        EXPECT_EQ((*live.outcome)["blocks"]["process"]["fields"]["inputValue"], c.input) << held["blocks"]["config"];
    }
    // With no configuration passed, the live read gives 12.48 as well.
    const auto unscaled = drive(api::readLive("rozOviz"), link);
    ASSERT_TRUE(unscaled.outcome);
    EXPECT_EQ((*unscaled.outcome)["blocks"]["process"]["fields"]["inputValue"], 12.48);

    // A configuration that is not a JSON object, or not JSON at all, is refused before any flow
    // runs, with "config: " before the reason.
    EXPECT_EQ(api::readLive("rozOviz", "[1]").error(), "config: expected an object, got array");
    EXPECT_THAT(api::readLive("rozOviz", "{").error(), StartsWith("config: [json.exception.parse_error"));
}

TEST(InBlock, PrefixesLineAndDeviceErrorsOnly) {
    // in_block adds "block <id>: " to transfer and device errors and keeps their code; an io error
    // keeps the host's message unchanged.
    EXPECT_EQ(in_block("factory", FlowError::transfer("x")).message(), "block factory: x");
    EXPECT_EQ(in_block("factory", FlowError::device("y")).code(), core::ErrorCode::Device);
    EXPECT_EQ(in_block("factory", FlowError::io(core::IoError::failed("gone"))).message(), "gone");
}

}  // namespace
}  // namespace qelva::flows
