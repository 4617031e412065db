/*
 * Tests RequestFramer, which gathers bytes arriving for a simulated device and answers through the
 * given sim once they form a whole Modbus RTU request, along with the helpers that time the quiet
 * gap between frames. Bytes that form no request stay pending until quiet() drops them, so the
 * next request is read from a clean start.
 */
#include "cli/sim_server.hpp"

#include <gtest/gtest.h>

#include "engine/core/crc16.hpp"

namespace qelva::cli {
namespace {

// Appends the CRC low byte first, then the high byte, the order in which Modbus RTU frames carry
// it.
std::vector<std::uint8_t> with_crc(std::vector<std::uint8_t> frame) {
    const auto crc = core::crc16(frame);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

// Slave 1, with holding registers 100 and 101 holding 0x1234 and 0x5678, so a read of both has a
// known answer.
sim::Sim holding_registers() {
    sim::ModbusSim modbus;
    modbus.set_slave(1);
    const std::uint16_t values[] = {0x1234, 0x5678};
    modbus.store(sim::ModbusSim::holding, 100, values);
    return sim::Sim(sim::PrSim{}, std::move(modbus));
}

TEST(RequestFramer, AnswersOnceTheBytesFormARequestHoweverTheyArrive) {
    auto sim = holding_registers();
    // Read holding registers (function 3) from address 100 with a count of 2; the answer carries 4
    // data bytes.
    const auto request = with_crc({0x01, 0x03, 0x00, 100, 0x00, 0x02});
    const auto answer = with_crc({0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78});

    RequestFramer whole(sim);
    EXPECT_EQ(whole.feed(request), answer);
    EXPECT_FALSE(whole.pending());

    RequestFramer bytewise(sim);
    // Every byte but the last must give no answer yet.
    for (std::size_t i = 0; i + 1 < request.size(); ++i) {
        EXPECT_TRUE(bytewise.feed(std::span(request).subspan(i, 1)).empty()) << i;
    }
    EXPECT_EQ(bytewise.feed(std::span(request).last(1)), answer);
}

TEST(RequestFramer, NoiseIsDroppedWhenTheLineGoesQuietSoTheNextRequestIsAnswered) {
    auto sim = holding_registers();
    const auto request = with_crc({0x01, 0x03, 0x00, 100, 0x00, 0x02});
    RequestFramer framer(sim);
    EXPECT_TRUE(framer.feed(std::vector<std::uint8_t>{0xFF, 0x00}).empty());
    EXPECT_TRUE(framer.pending());
    framer.quiet();
    EXPECT_FALSE(framer.feed(request).empty());
}

TEST(RequestFramer, QuietGapIsThreeAndAHalfCharactersWithAFloor) {
    // The times match 10 bits per character: at 300 baud, 3.5 characters take about 116.7 ms,
    // given as 117; at 115200 baud the 0.3 ms is raised to the 20 ms floor; and 81 bytes at 9600
    // baud take 84.375 ms.
    EXPECT_EQ(quiet_gap(115200), std::chrono::milliseconds(20));
    EXPECT_EQ(quiet_gap(300), std::chrono::milliseconds(117));
    EXPECT_EQ(wire_time(38 * 2 + 5, 9600), std::chrono::microseconds(84'375));
}

}  // namespace
}  // namespace qelva::cli
