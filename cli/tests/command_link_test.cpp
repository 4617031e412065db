// The command link against a scripted host: which commands it calls with
// which arguments, and how it waits, on a clock that only moves when the
// host "waits".
#include "cli/command_link.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

namespace qelva::cli {
namespace {

using nlohmann::json;

// A CommandTable whose five link commands each record 'name args' and fail once when fail_next is
// set. link_receive hands out the next scripted result for 1 ms of clock. With nothing scripted,
// it lets the full waitMs pass and returns no bytes, as a silent device would.
struct ScriptedHost {
    std::chrono::nanoseconds now{0};
    std::vector<std::string> calls;                  // "name args"
    std::deque<host::CommandResult> receive_script;  // link_receive results; empty: silent
    std::optional<std::string> fail_next;            // the next command fails with this text
    host::CommandTable table;

    ScriptedHost() {
        for (std::string name : {"link_open", "link_send", "link_discard", "link_close", "link_receive"}) {
            table.add(name, [this, name](const json& args) -> host::CommandResult {
                calls.push_back(name + " " + args.dump());
                if (fail_next) {
                    // std::exchange clears fail_next, so only the next command fails.
                    auto text = *std::exchange(fail_next, std::nullopt);
                    return std::unexpected(text);
                }
                if (name != "link_receive") return json(nullptr);
                if (!receive_script.empty()) {
                    auto r = receive_script.front();
                    receive_script.pop_front();
                    now += std::chrono::milliseconds(1);
                    return r;
                }
                now += std::chrono::milliseconds(args["waitMs"].get<int>());
                return json::array();
            });
        }
    }
    // The link's clock reads now, so time passes only where receives or tests advance it.
    CommandLink link() {
        return CommandLink(table, "/dev/ttyUSB0", [this] { return now; });
    }
};

// An expected answer length that ignores the bytes received so far.
const host::ExpectedLen fixed(std::size_t n) {
    return [n](std::span<const std::uint8_t>) { return n; };
}

TEST(CommandLink, OpensOnceForUnchangedSettingsAndAgainAfterAFailedExchange) {
    ScriptedHost host;
    auto link = host.link();
    ASSERT_TRUE(link.open(9600, true, false));
    ASSERT_TRUE(link.open(9600, true, false));
    EXPECT_EQ(link.reused_opens(), 1u);
    // nlohmann's default object sorts its keys, so the recorded arguments appear alphabetically;
    // the second open made no call.
    EXPECT_EQ(host.calls, std::vector<std::string>{R"(link_open {"baud":9600,"dtr":false,"name":"/dev/ttyUSB0","rts":true})"});

    host.fail_next = "write failed";
    auto broken = link.transact(std::vector<std::uint8_t>{1, 2}, fixed(4), 100);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "write failed");
    // A failed exchange makes the next open with the same settings call link_open again.
    ASSERT_TRUE(link.open(9600, true, false));
    EXPECT_EQ(host.calls.back(), R"(link_open {"baud":9600,"dtr":false,"name":"/dev/ttyUSB0","rts":true})");

    // Other settings reopen; a failed open is not remembered.
    host.fail_next = "busy";
    EXPECT_FALSE(link.open(115200, true, true));
    ASSERT_TRUE(link.open(115200, true, true));
    // There are four opens: the first, the one after the failure, the refused 'busy' one and its
    // successful repeat.
    EXPECT_EQ(std::count_if(host.calls.begin(), host.calls.end(),
                            [](const auto& c) { return c.starts_with("link_open"); }),
              4);
    EXPECT_EQ(link.reused_opens(), 1u);

    // Closing forgets the line too.
    ASSERT_TRUE(link.close());
    ASSERT_TRUE(link.open(115200, true, true));
    // reused_opens still counts only the reuse from the start of the test.
    EXPECT_EQ(link.reused_opens(), 1u);
}

TEST(CommandLink, ASilentDeviceIsPolledInWaitsOfAtMost50MsUntilTheTimeOut) {
    ScriptedHost host;
    auto link = host.link();
    auto answer = link.transact(std::vector<std::uint8_t>{0x01, 0x03}, fixed(7), 120);
    ASSERT_TRUE(answer);
    // A silent device yields an empty answer, not an error.
    EXPECT_TRUE(answer->empty());
    // 120 ms of silence is polled as 50 + 50 + 20.
    EXPECT_EQ(host.calls, (std::vector<std::string>{R"(link_send {"bytes":[1,3]})", R"(link_receive {"waitMs":50})",
                                                    R"(link_receive {"waitMs":50})", R"(link_receive {"waitMs":20})"}));
}

TEST(CommandLink, AfterATimeOutTheNextRequestWaitsForAQuietLineSoALateAnswerIsThrownAway) {
    ScriptedHost host;
    auto link = host.link();
    ASSERT_TRUE(link.transact(std::vector<std::uint8_t>{0x01, 0x03}, fixed(2), 100));  // silent: timed out
    host.calls.clear();
    // The late answer arrives, then the line goes quiet, then the retry is answered.
    host.receive_script = {json::array({0xAA, 0xBB}), json::array(), json::array({0x01, 0x03})};
    auto retry = link.transact(std::vector<std::uint8_t>{0x01, 0x03}, fixed(2), 100);
    ASSERT_TRUE(retry);
    // The late AA BB bytes are read before sending and never reach the answer.
    EXPECT_EQ(*retry, (host::Bytes{0x01, 0x03}));
    EXPECT_EQ(host.calls, (std::vector<std::string>{R"(link_receive {"waitMs":150})", R"(link_receive {"waitMs":150})",
                                                    R"(link_send {"bytes":[1,3]})", R"(link_receive {"waitMs":50})"}));

    // A complete answer leaves nothing to wait for.
    host.calls.clear();
    host.receive_script = {json::array({0x01, 0x03})};
    ASSERT_TRUE(link.transact(std::vector<std::uint8_t>{0x01, 0x03}, fixed(2), 100));
    EXPECT_EQ(host.calls.front(), R"(link_send {"bytes":[1,3]})");
}

TEST(CommandLink, ALineThatNeverGoesQuietDelaysTheNextRequestByOneSecondAtMost) {
    ScriptedHost host;
    auto link = host.link();
    ASSERT_TRUE(link.transact(std::vector<std::uint8_t>{1}, fixed(2), 100));
    host.calls.clear();
    for (int i = 0; i < 2000; ++i) host.receive_script.push_back(json::array({0}));  // 1 ms each
    ASSERT_TRUE(link.transact(std::vector<std::uint8_t>{1}, fixed(2), 100));
    const auto send = std::ranges::find(host.calls, std::string(R"(link_send {"bytes":[1]})"));
    ASSERT_NE(send, host.calls.end());
    // Each scripted receive costs 1 ms, so 1000 receives of stray bytes come first. The send sits
    // at index 1000, one second of clock after the wait began.
    EXPECT_EQ(send - host.calls.begin(), 1000);
}

TEST(CommandLink, ARemainderBelowOneMillisecondStillWaitsOne) {
    ScriptedHost host;
    auto link = host.link();
    host.receive_script.push_back(json::array({1}));
    // The scripted answer costs 1 ms; make the clock stop 0.4 ms short of the deadline.
    host.now = std::chrono::microseconds(0);
    auto expected = [&](std::span<const std::uint8_t> got) -> std::size_t {
        if (got.size() == 1) host.now += std::chrono::microseconds(1'600);
        return 5;
    };
    // The first receive ends at 1 ms and the callback moves the clock to 2.6 ms. That leaves 0.4
    // ms of the 3 ms time-out, which is asked for as 1 ms rather than 0.
    ASSERT_TRUE(link.transact(std::vector<std::uint8_t>{9}, expected, 3));
    EXPECT_EQ(host.calls.back(), R"(link_receive {"waitMs":1})");
}

TEST(CommandLink, KeepsReceivingWhenTheFirstBytesRevealALongerAnswer) {
    ScriptedHost host;
    auto link = host.link();
    host.receive_script = {json::array({1, 3}), json::array({4, 10, 11}), json::array({12, 13, 14, 15, 16})};
    // A length byte at position 2 says how much follows.
    auto expected = [](std::span<const std::uint8_t> got) -> std::size_t {
        return got.size() < 3 ? 5 : 3 + got[2] + 2;
    };
    // Two bytes give no length yet, so 5 is assumed. With 1,3,4,10,11 the length byte 4 gives 3 +
    // 4 + 2 = 9. The third chunk brings the total to 10, and all ten are returned.
    auto answer = link.transact(std::vector<std::uint8_t>{1}, expected, 1000);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, (host::Bytes{1, 3, 4, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_TRUE(host.receive_script.empty());
}

TEST(CommandLink, AMalformedReceiveResultFailsTheExchangeAndForcesAReopen) {
    ScriptedHost host;
    auto link = host.link();
    ASSERT_TRUE(link.open(9600, false, false));
    // 256 does not fit in a byte, so the receive result is malformed.
    host.receive_script.push_back(json::array({1, 256}));
    EXPECT_FALSE(link.transact(std::vector<std::uint8_t>{1}, fixed(2), 100));
    ASSERT_TRUE(link.open(9600, false, false));
    // The failed exchange dropped the remembered open, so the same settings call link_open again.
    EXPECT_EQ(link.reused_opens(), 0u);
}

}  // namespace
}  // namespace qelva::cli
