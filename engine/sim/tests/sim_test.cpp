/*
 * Checks capture parsing and both simulator parts through Sim, using helpers that build real
 * telegrams. The helpers build PR frames with a big-endian CRC and Modbus frames with a
 * low-byte-first CRC, and they format them as TX and RX capture lines. Each test builds a capture
 * text from those lines, turns it into a Sim, then compares handle's answers and the stored memory
 * with frames built the same way. The configuration-mode tests take the password and record
 * positions from the built-in rozOviz description, so they follow that description when it
 * changes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/crc16.hpp"
#include "engine/core/hex.hpp"
#include "engine/devices/catalogue.hpp"
#include "engine/sim/sim.hpp"

namespace qelva::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// PR telegrams carry their CRC high byte first.
Bytes crc_be(Bytes frame) {
    auto crc = core::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    return frame;
}

// Modbus RTU telegrams carry their CRC low byte first.
Bytes crc_le(Bytes frame) {
    auto crc = core::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// A capture line needs a time stamp, the direction and the hex bytes; an RX line also ends with
// its byte count in brackets.
std::string tx(const Bytes& bytes) { return "08:05:03.042 TX " + core::hex_text(bytes) + "\n"; }
std::string rx(const Bytes& bytes) {
    return "08:05:03.090 RX " + core::hex_text(bytes) + "  [" + std::to_string(bytes.size()) + " B]\n";
}

// Location takes the top three bits of the third byte above the address's top five bits, as
// target_of in the simulator reads them.
Bytes pr_read(std::uint8_t location, std::uint32_t address, std::uint16_t length) {
    return crc_be({0x01, 0x11, static_cast<std::uint8_t>(location << 5 | address >> 16),
                   static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address),
                   static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
}

// A PR answer repeats the request's seven header bytes before the data.
Bytes pr_answer(const Bytes& request, const Bytes& data) {
    Bytes answer(request.begin(), request.begin() + 7);
    answer.insert(answer.end(), data.begin(), data.end());
    return crc_be(answer);
}

// Example: counting(4, 0x10) gives 10 11 12 13.
Bytes counting(std::size_t n, std::uint8_t first = 0) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

Bytes mb_read(std::uint8_t slave, std::uint8_t function, std::uint16_t start, std::uint16_t count) {
    return crc_le({slave, function, static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start),
                   static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)});
}

Bytes mb_answer(std::uint8_t slave, std::uint8_t function, const std::vector<std::uint16_t>& values) {
    // The third byte is the byte count, two per register, each register high byte first.
    Bytes answer{slave, function, static_cast<std::uint8_t>(2 * values.size())};
    for (auto v : values) {
        answer.push_back(static_cast<std::uint8_t>(v >> 8));
        answer.push_back(static_cast<std::uint8_t>(v));
    }
    return crc_le(answer);
}

Sim sim_of(const std::string& capture) {
    auto sim = Sim::from_capture(capture);
    // The parse error's text is shown when the capture is refused.
    EXPECT_TRUE(sim.has_value()) << (sim ? "" : sim.error());
    return std::move(*sim);
}

// The first request is replaced, so exactly one exchange remains. The test expects "+0a" and "00A"
// to parse as 0x0A, "**" to become an unknown byte, and the CRLF, the "--" line and the garbage
// line to be skipped.
TEST(Capture, RequestAndAnswerLinesPairAndOtherLinesAreIgnored) {
    auto exchanges = parse_capture(
        "08:00:00.000 -- discarded after open: 12 AB\r\n"
        "08:00:00.001 TX 01 02\n"
        "08:00:00.002 TX 01 03 +0a 00A\n"  // replaces the unanswered request
        "08:00:00.003 RX ** ff  [2 B]\n"
        "garbage line\n");
    ASSERT_TRUE(exchanges.has_value());
    ASSERT_EQ(exchanges->size(), 1u);
    EXPECT_EQ((*exchanges)[0].request, (Bytes{0x01, 0x03, 0x0A, 0x0A}));
    EXPECT_EQ((*exchanges)[0].answer, (std::vector<CapturedByte>{std::nullopt, 0xFF}));
}

// A second RX after an answered TX has no request either; "100" (three digits), a lone "+" and a
// lone "*" are not hex bytes.
TEST(Capture, RefusesAnswerWithoutRequestAndBadBytes) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"08:00:00.000 RX 01 02\n", "RX without TX"},
        {"08:00:00.000 TX 01 02\n08:00:00.001 RX 01 02\n08:00:00.002 RX 01\n", "RX without TX"},
        {"08:00:00.000 TX 01 G2\n", "hex byte"},
        {"08:00:00.000 TX 01 100\n", "hex byte"},
        {"08:00:00.000 TX 01 +\n", "hex byte"},
        {"08:00:00.000 TX 01 *\n", "hex byte"},
    };
    for (const auto& c : cases) {
        auto sim = Sim::from_capture(c.text);
        ASSERT_FALSE(sim.has_value()) << c.text;
        EXPECT_EQ(sim.error(), c.message) << c.text;
    }
}

// The area is 0x28 bytes from 0x80, so 0x7F and 0xA8 lie just outside it. The read at 0x90 is 0x10
// bytes in, so it gets 0x10 + 0x10 = 0x20 onward.
TEST(PrSim, LearnsACapturedReadAtItsLocationAndAddress) {
    Bytes request = pr_read(3, 0x80, 0x28);
    ASSERT_EQ(request[2], 0x60);
    Bytes data = counting(0x28, 0x10);
    Sim sim = sim_of(tx(request) + rx(pr_answer(request, data)));
    EXPECT_EQ(sim.pr().load(3, 0x80, 0x28), data);
    EXPECT_FALSE(sim.pr().load(3, 0x7F, 1).has_value());
    EXPECT_FALSE(sim.pr().load(3, 0xA8, 1).has_value());
    // A read of part of the area is answered from memory.
    Bytes part = pr_read(3, 0x90, 4);
    EXPECT_EQ(sim.handle(part), pr_answer(part, {0x20, 0x21, 0x22, 0x23}));
}

// The first answer's first data byte is written as "**", so it is stored as 0x00; the second
// capture's 11 22 is ignored.
TEST(PrSim, FirstCaptureWinsAndUnknownBytesStoreZero) {
    Bytes request = pr_read(1, 0x10, 2);
    Bytes first = pr_answer(request, {0xAA, 0xBB});
    std::string capture = tx(request) + "08:00:00.000 RX " + core::hex_text(Bytes(first.begin(), first.begin() + 7)) +
                          " ** BB " + core::hex_text(Bytes(first.end() - 2, first.end())) + " [11 B]\n" + tx(request) +
                          rx(pr_answer(request, {0x11, 0x22}));
    Sim sim = sim_of(capture);
    EXPECT_EQ(sim.pr().load(1, 0x10, 2), (Bytes{0x00, 0xBB}));
}

// Address 2 and location 2 were never read, and flipping the CRC's last bit breaks the check; the
// leading 0xFF bytes are dropped before parsing.
TEST(PrSim, AnswersNothingForUnknownMemoryOrDamagedRequests) {
    Bytes request = pr_read(3, 0x0, 2);
    Sim sim = sim_of(tx(request) + rx(pr_answer(request, {0x14, 0x31})));
    EXPECT_TRUE(sim.handle(pr_read(3, 0x2, 1)).empty());
    EXPECT_TRUE(sim.handle(pr_read(2, 0x0, 2)).empty());
    Bytes damaged = request;
    damaged.back() ^= 0x01;
    EXPECT_TRUE(sim.handle(damaged).empty());
    // Wake-up bytes before a telegram are not part of it.
    Bytes woken{0xFF, 0xFF};
    woken.insert(woken.end(), request.begin(), request.end());
    EXPECT_EQ(sim.handle(woken), pr_answer(request, {0x14, 0x31}));
}

// The write puts A5 5A at location 3, address 1, length 2, so the second and third bytes of the
// four-byte read change. The echo is the seven header bytes with a new CRC.
TEST(PrSim, WritesAreReadBack) {
    Bytes request = pr_read(3, 0x0, 4);
    Sim sim = sim_of(tx(request) + rx(pr_answer(request, {1, 2, 3, 4})));
    Bytes write = crc_be({0x01, 0x81, 0x60, 0x00, 0x01, 0x00, 0x02, 0xA5, 0x5A});
    Bytes echo = crc_be({0x01, 0x81, 0x60, 0x00, 0x01, 0x00, 0x02});
    EXPECT_EQ(sim.handle(write), echo);
    EXPECT_EQ(sim.handle(request), pr_answer(request, {1, 0xA5, 0x5A, 4}));
}

constexpr std::uint8_t slave = 1;

// Registers 1299 to 1301 were captured. A count of 4 reaches the unseen 1302, and the counts 126
// and 0 are refused the same way. Function 4 was never read, so it gets 0x84.
TEST(ModbusSim, ReadsWhatWasCapturedAndRefusesTheRestWithException2) {
    Bytes request = mb_read(slave, 3, 1299, 3);
    Sim sim = sim_of(tx(request) + rx(mb_answer(slave, 3, {0x524F, 0x5A4F, 0x5649})));
    EXPECT_EQ(sim.handle(mb_read(slave, 3, 1300, 2)), mb_answer(slave, 3, {0x5A4F, 0x5649}));
    Bytes exception3 = crc_le({slave, 0x83, 0x02});
    EXPECT_EQ(sim.handle(mb_read(slave, 3, 1299, 4)), exception3);
    EXPECT_EQ(sim.handle(mb_read(slave, 3, 1299, 126)), exception3);
    EXPECT_EQ(sim.handle(mb_read(slave, 3, 1299, 0)), exception3);
    EXPECT_EQ(sim.handle(mb_read(slave, 4, 1299, 1)), crc_le({slave, 0x84, 0x02}));
    // Another slave address or a damaged frame gets no answer at all.
    EXPECT_TRUE(sim.handle(mb_read(2, 3, 1299, 1)).empty());
    Bytes damaged = mb_read(slave, 3, 1299, 1);
    // Byte 6 is the CRC's low byte.
    damaged[6] ^= 0xFF;
    EXPECT_TRUE(sim.handle(damaged).empty());
}

// The FC16 write covers register 1, count 1, byte count 2, value BEEF; the echo repeats start and
// count only, and the read shows register 0 unchanged next to it.
TEST(ModbusSim, RegisterWritesAreReadBack) {
    Bytes request = mb_read(slave, 3, 0, 2);
    Sim sim = sim_of(tx(request) + rx(mb_answer(slave, 3, {0x0001, 0x0002})));
    Bytes write = crc_le({slave, 0x10, 0x00, 0x01, 0x00, 0x01, 0x02, 0xBE, 0xEF});
    EXPECT_EQ(sim.handle(write), crc_le({slave, 0x10, 0x00, 0x01, 0x00, 0x01}));
    EXPECT_EQ(sim.handle(request), mb_answer(slave, 3, {0x0001, 0xBEEF}));
    // A byte count that does not match the register count is no telegram.
    Bytes bad = crc_le({slave, 0x10, 0x00, 0x01, 0x00, 0x01, 0x03, 0xBE, 0xEF});
    EXPECT_TRUE(sim.handle(bad).empty());
}

// The request has four header bytes, 44 letters cycling A to Z, and the password padded with
// spaces to eight bytes. The 44 letters fill 22 registers: the first holds 'A','B', and the last
// holds bytes 42 and 43, 'Q','R'.
Bytes config_mode(std::uint8_t mode, const std::string& password) {
    Bytes request{slave, 0x46, 0x06, mode};
    for (int i = 0; i < 44; ++i) request.push_back(static_cast<std::uint8_t>('A' + i % 26));
    std::string padded = password;
    padded.resize(8, ' ');
    request.insert(request.end(), padded.begin(), padded.end());
    return crc_le(request);
}

const devices::ModbusDevice& rozoviz() { return *devices::modbus_by_id("rozOviz"); }

// The identification block of the built-in Modbus device as a capture shows
// it: `type` as its unit type text and `password` as its configuration password.
std::string identity_capture(const std::string& type, const std::string& password) {
    const devices::ModbusBlock& block = *rozoviz().block("identity");
    // Each register starts as two spaces, 0x2020, before the two fields are written into it.
    std::vector<std::uint16_t> image(block.count, 0x2020);
    EXPECT_TRUE(block.put(image, *block.field("unitType"), type));
    EXPECT_TRUE(block.put(image, *block.field("configurationPassword"), password));
    return tx(mb_read(slave, 3, block.start, block.count)) + rx(mb_answer(slave, 3, image));
}

// The 22 registers from 99 form the area the record lands in; capturing them makes register 99
// known as 0x2020.
std::string info_capture() {
    return tx(mb_read(slave, 3, 99, 22)) + rx(mb_answer(slave, 3, std::vector<std::uint16_t>(22, 0x2020)));
}

// A wrong password gets the exception answer 0xC6 with code 0x07 and leaves register 99 unchanged.
// The right one writes the 44-byte record across registers 99 to 120, so 99 holds 'A','B' and 120
// holds 'Q','R'. A changed subfunction byte gets no answer.
TEST(ModbusSim, ConfigurationModeChecksThePasswordWhereTheRecognisedDescriptionKeepsIt) {
    Sim sim = sim_of(identity_capture("ROVORU-ZO-ZI-ZU-RE", "SECRET") + info_capture());

    EXPECT_EQ(sim.handle(config_mode(1, "WRONG")), crc_le({slave, 0xC6, 0x06, 0x01, 0x07}));
    EXPECT_EQ(sim.modbus().load(3, 99, 1), std::vector<std::uint16_t>{0x2020});

    // The record (date, configured-by text, initials) lands where the
    // description keeps it: the info registers ending with its initials.
    EXPECT_EQ(sim.handle(config_mode(0, "SECRET")), crc_le({slave, 0x46, 0x06, 0x00, 0x05}));
    EXPECT_EQ(sim.modbus().load(3, 99, 1), std::vector<std::uint16_t>{0x4142});
    EXPECT_EQ(sim.modbus().load(3, 120, 1), std::vector<std::uint16_t>{0x5152});

    Bytes wrong_subfunction = config_mode(1, "SECRET");
    wrong_subfunction[2] = 0x07;
    EXPECT_TRUE(sim.handle(crc_le(Bytes(wrong_subfunction.begin(), wrong_subfunction.end() - 2))).empty());
}

// Each byte takes three characters in the hex text ("XX "), so byte i starts at 3 * i. The
// password's bytes start after the three-byte header at 3 + 2 * (reg - start), and the last five
// characters are the two CRC bytes.
TEST(ModbusSim, APasswordATraceMaskedIsNotKnownAndAnyIsTaken) {
    // A trace masks the password it read, and the answer's CRC.
    const devices::ModbusBlock& block = *rozoviz().block("identity");
    const devices::ModbusField& password = *block.field("configurationPassword");
    std::vector<std::uint16_t> image(block.count, 0x2020);
    EXPECT_TRUE(block.put(image, *block.field("unitType"), "ROVORU-ZO-ZI-ZU-RE"));
    EXPECT_TRUE(block.put(image, password, "SECRET"));
    std::string answer = core::hex_text(mb_answer(slave, 3, image));
    const std::size_t first = 3 + 2 * (password.reg - block.start);
    for (std::size_t i = 0; i < 2 * password.kind.width(); ++i) answer.replace(3 * (first + i), 2, "**");
    answer.replace(answer.size() - 5, 5, "** **");
    Sim sim = sim_of(tx(mb_read(slave, 3, block.start, block.count)) + "08:05:03.090 RX " + answer + "  [" +
                     std::to_string(5 + 2 * block.count) + " B]\n" + info_capture());
    EXPECT_EQ(sim.handle(config_mode(1, "ANY")), crc_le({slave, 0x46, 0x06, 0x01, 0x05}));
    Bytes wrong_subfunction = config_mode(1, "ANY");
    wrong_subfunction[2] = 0x07;
    EXPECT_TRUE(sim.handle(crc_le(Bytes(wrong_subfunction.begin(), wrong_subfunction.end() - 2))).empty());
}

// The second capture holds only the password registers 1321 to 1324, without the identification
// block, so no description is recognised there either.
TEST(ModbusSim, ADeviceNoDescriptionRecognisesAnswersNoConfigurationModeRequest) {
    // The same registers, but the unit type names no built-in device, or the
    // identification block was never captured: nothing says where the
    // password and the record are.
    for (const std::string& capture :
         {identity_capture("OTHER-DEVICE", "SECRET") + info_capture(),
          tx(mb_read(slave, 3, 1321, 4)) + rx(mb_answer(slave, 3, {0x5345, 0x4352, 0x4554, 0x2020})) +
              info_capture()}) {
        Sim sim = sim_of(capture);
        EXPECT_TRUE(sim.handle(config_mode(1, "SECRET")).empty());
        EXPECT_EQ(sim.modbus().load(3, 99, 1), std::vector<std::uint16_t>{0x2020});
    }
}

// The layout follows the description's fields: moving the configuration password to 1325 and the
// info registers up by two gives {1325, 4, 101}, and turning configMode off gives no layout at
// all.
TEST(ModbusSim, TheConfigurationModeLayoutIsTheDescriptions) {
    using Layout = ModbusSim::ConfigModeLayout;
    EXPECT_EQ(ModbusSim::config_mode_layout(rozoviz()), (Layout{1321, 4, 99}));

    // The same device with its password and the record stored elsewhere.
    auto text = nlohmann::json::parse(*devices::source_json("rozOviz"));
    for (auto& block : text["blocks"]) {
        for (auto& field : block["fields"]) {
            if (field["id"] == "configurationPassword") field["register"] = 1325;
            if (field["id"] == "calibrationPassword") field["register"] = 1321;
            if (block["id"] == "info") field["register"] = field["register"].get<int>() + 2;
        }
        if (block["id"] == "info") block["count"] = 57;
    }
    auto moved = devices::ModbusDevice::from_json(text.dump());
    ASSERT_TRUE(moved) << moved.error().text();
    EXPECT_EQ(ModbusSim::config_mode_layout(*moved), (Layout{1325, 4, 101}));

    text["write"]["configMode"] = false;
    auto without = devices::ModbusDevice::from_json(text.dump());
    ASSERT_TRUE(without) << without.error().text();
    EXPECT_EQ(ModbusSim::config_mode_layout(*without), std::nullopt);
}

// An empty request is refused by both parts and gets an empty answer.
TEST(Sim, OffersEachRequestToThePrPartFirst) {
    // A capture may hold both families; the PR part answers its own frames
    // and leaves Modbus frames to the other part.
    Bytes pr = pr_read(3, 0x1C, 2);
    Bytes mb = mb_read(slave, 4, 0, 1);
    Sim sim = sim_of(tx(pr) + rx(pr_answer(pr, {0x02, 0x92})) + tx(mb) + rx(mb_answer(slave, 4, {42})));
    EXPECT_EQ(sim.handle(pr), pr_answer(pr, {0x02, 0x92}));
    EXPECT_EQ(sim.handle(mb), mb_answer(slave, 4, {42}));
    EXPECT_TRUE(sim.handle(Bytes{}).empty());
}

}  // namespace
}  // namespace qelva::sim
