// The link commands on a pseudo-terminal pair, called as the page calls them:
// the test plays the device on the master side.
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "host/link/commands.hpp"
#include "host/serial/pty.hpp"

namespace qelva::host {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Turns a result into text for one comparison: "(succeeded)" when the command succeeded, else its
// error message, so a test can check the failure text without testing the result first.
std::string error_of(const CommandResult& result) { return result ? "(succeeded)" : result.error(); }

// Each test gets a fresh pseudo-terminal pair. The link commands open its slave path as the port,
// while the test reads and writes the master descriptor directly, as the device would.
class LinkOnPty : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = serial::open_pseudo_terminal();
        ASSERT_TRUE(opened) << opened.error().message;
        pty = std::move(*opened);
        // The pair is nobody's listed port; what is tested here is the link.
        add_link_commands(commands, link, {.listed_ports_only = false});
    }

    // Arguments default to an empty JSON object, so commands that take none, such as link_close
    // and link_discard, are called with {}.
    CommandResult run(std::string_view name, json args = json::object()) {
        return commands.run(name, args);
    }

    // A successful open answers JSON null. A failed ASSERT here ends only this helper and not the
    // calling test, because gtest's fatal assertions return from the current function.
    void open_link() {
        auto opened = run("link_open", {{"name", pty.slave_path}, {"baud", 115200}, {"rts", true}, {"dtr", false}});
        ASSERT_TRUE(opened) << opened.error();
        EXPECT_EQ(*opened, nullptr);
    }

    void device_sends(const Bytes& bytes) {
        ASSERT_EQ(::write(pty.master.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // Drains the master side until no data is ready for 100 ms, so it returns everything the link
    // sent by then, or nothing. A read of zero or an error also ends it.
    Bytes device_receives() {
        Bytes got;
        pollfd waiting{pty.master.get(), POLLIN, 0};
        while (::poll(&waiting, 1, 100) == 1) {
            std::uint8_t buffer[512];
            const ssize_t n = ::read(pty.master.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    // Receives with short waits, as the page does, until `quiet` passes without data.
    Bytes receive_all(std::uint32_t wait_ms = 50, int quiet_calls = 4) {
        Bytes got;
        // Empty replies are counted over the whole call and never reset by data, so with the
        // defaults the loop ends at the fourth empty reply. A failing command is recorded and ends
        // the loop with what arrived so far.
        for (int silent = 0; silent < quiet_calls;) {
            auto bytes = run("link_receive", {{"waitMs", wait_ms}});
            if (!bytes) {
                ADD_FAILURE() << bytes.error();
                break;
            }
            if (bytes->empty()) ++silent;
            for (const json& b : *bytes) got.push_back(b.get<std::uint8_t>());
        }
        return got;
    }

    serial::PseudoTerminal pty;
    PortLink link;
    CommandTable commands;
};

// A closed link refuses send, receive and discard with the same message, yet closing it again
// succeeds with null.
TEST_F(LinkOnPty, CommandsOnAClosedLinkFailWithPortNotOpen) {
    for (const auto& [name, args] : {std::pair<const char*, json>{"link_send", {{"bytes", {1}}}},
                                     {"link_receive", {{"waitMs", 10}}},
                                     {"link_discard", json::object()}}) {
        auto result = run(name, args);
        ASSERT_FALSE(result) << name;
        EXPECT_EQ(result.error(), "port not open") << name;
    }
    auto closed = run("link_close");
    ASSERT_TRUE(closed);
    EXPECT_EQ(*closed, nullptr);
    EXPECT_FALSE(link.open_port_name());
}

TEST_F(LinkOnPty, ReceiveOnASilentPortWaitsAtMostOneSecond) {
    open_link();
    // Each case holds the requested wait, the least time the call must take and a bound it must
    // stay under. A silent port answers an empty array, not null.
    const struct {
        std::uint32_t wait_ms;
        std::chrono::milliseconds at_least, below;
    } cases[] = {
        {0, 0ms, 300ms},  // one read of at most 10 ms
        {100, 100ms, 500ms},
        {5000, 1000ms, 2000ms},  // cut to one second
    };
    for (const auto& c : cases) {
        const auto start = Clock::now();
        auto bytes = run("link_receive", {{"waitMs", c.wait_ms}});
        const auto took = Clock::now() - start;
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(*bytes, json::array()) << c.wait_ms;
        EXPECT_GE(took, c.at_least) << c.wait_ms;
        EXPECT_LT(took, c.below) << c.wait_ms;
    }
}

TEST_F(LinkOnPty, ReceiveReturnsTheFirstBytesAtOnceAndLeavesTheRest) {
    open_link();
    // The device sends two bytes, then the third 300 ms later. The first receive must come back
    // with only the first two, although it may wait up to 1000 ms.
    std::thread device([&] {
        device_sends({0x01, 0x02});
        std::this_thread::sleep_for(300ms);
        device_sends({0x03});
    });
    auto first = run("link_receive", {{"waitMs", 1000}});
    device.join();
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, json({1, 2})) << "does not wait for more once bytes arrived";
    auto rest = run("link_receive", {{"waitMs", 1000}});
    ASSERT_TRUE(rest);
    EXPECT_EQ(*rest, json({3}));
}

TEST_F(LinkOnPty, ReceiveNeverReturnsMoreThan256BytesAndLosesNone) {
    open_link();
    Bytes sent(700);
    // Byte i is i * 7 modulo 256, so both reordering and loss show; 700 bytes need at least three
    // replies, for example 256, 256 and 188.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7);
    device_sends(sent);
    std::this_thread::sleep_for(50ms);
    Bytes got;
    while (got.size() < sent.size()) {
        auto bytes = run("link_receive", {{"waitMs", 200}});
        ASSERT_TRUE(bytes) << bytes.error();
        ASSERT_FALSE(bytes->empty());
        EXPECT_LE(bytes->size(), 256u);
        for (const json& b : *bytes) got.push_back(b.get<std::uint8_t>());
    }
    EXPECT_EQ(got, sent);
}

TEST_F(LinkOnPty, BytesFromBeforeASendAreNeverReceivedAfterIt) {
    open_link();
    // Three stale bytes reach the port before the send. Afterwards only the device's reply may
    // come back, so the link must drop unread input when it sends.
    device_sends({0xEE, 0xEE, 0xEE});
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(run("link_send", {{"bytes", {0x01, 0x03, 0x00}}}));
    EXPECT_EQ(device_receives(), (Bytes{0x01, 0x03, 0x00}));
    device_sends({0x01, 0x83});
    EXPECT_EQ(receive_all(), (Bytes{0x01, 0x83}));
}

TEST_F(LinkOnPty, DiscardThrowsAwayWhatArrivedSoFar) {
    open_link();
    device_sends({5, 6, 7});
    // The pause lets the bytes reach the slave side before the discard, so they are really dropped
    // rather than arriving late.
    std::this_thread::sleep_for(50ms);
    auto discarded = run("link_discard");
    ASSERT_TRUE(discarded);
    EXPECT_EQ(*discarded, nullptr);
    device_sends({8});
    EXPECT_EQ(receive_all(), Bytes{8});
}

TEST_F(LinkOnPty, OpeningAgainWithTheSameArgumentsReopensThePort) {
    open_link();
    open_link();  // would fail as "in use" if the first port were not released first
    EXPECT_EQ(link.open_port_name(), pty.slave_path);
    ASSERT_TRUE(run("link_send", {{"bytes", {0x42}}}));
    EXPECT_EQ(device_receives(), Bytes{0x42});
    ASSERT_TRUE(run("link_close"));
    EXPECT_FALSE(link.open_port_name());
    EXPECT_TRUE(serial::open_port(pty.slave_path, {9600, false})) << "closing released the port";
}

TEST_F(LinkOnPty, OpeningAPortHeldByAnotherProgramFailsAsInUse) {
    // The other program: a child process that holds the port until told to stop.
    int ready[2], stop[2];
    // The child writes one byte to ready: 'y' when its open succeeded. Nothing is ever written to
    // stop; the parent closing its write end makes the child's read see end of file.
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(stop[1]);
        auto held = serial::open_port(pty.slave_path, {9600, false});
        const char status = held ? 'y' : 'n';
        (void)!::write(ready[1], &status, 1);
        // The child closed its own copy of stop[1] first, or end of file would never come. _exit
        // then leaves without running the fixture's and the framework's cleanup in the child.
        char ignored;
        (void)!::read(stop[0], &ignored, 1);
        ::_exit(0);
    }
    char status = 0;
    ASSERT_EQ(::read(ready[0], &status, 1), 1);
    ASSERT_EQ(status, 'y');

    const auto start = Clock::now();
    auto opened = run("link_open", {{"name", pty.slave_path}, {"baud", 9600}, {"rts", false}, {"dtr", false}});
    const auto took = Clock::now() - start;
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "port in use by another program");
    EXPECT_GE(took, 900ms) << "retried nine times 100 ms apart";
    EXPECT_LT(took, 3000ms);
    EXPECT_EQ(error_of(run("link_send", {{"bytes", {1}}})), "port not open");

    ::close(stop[1]);
    ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], stop[0]}) ::close(fd);
    open_link();  // free again once the other program let go
}

TEST_F(LinkOnPty, OpeningAMissingPortFailsNamingItAndStaysClosed) {
    open_link();
    const auto start = Clock::now();
    auto opened = run("link_open", {{"name", "/dev/qelva-missing-port"}, {"baud", 9600}, {"rts", false}, {"dtr", false}});
    const auto took = Clock::now() - start;
    ASSERT_FALSE(opened);
    // The error names the path, and the call takes as long as the in-use case does.
    EXPECT_EQ(opened.error(), "/dev/qelva-missing-port: no such port");
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 3000ms);
    EXPECT_FALSE(link.open_port_name()) << "the port open before is closed too";
    EXPECT_EQ(error_of(run("link_receive", {{"waitMs", 0}})), "port not open");
}

TEST_F(LinkOnPty, ATransferErrorLeavesTheLinkOpen) {
    open_link();
    // With the master and the pair's kept slave descriptor both closed, reads on the link's slave
    // fail with EIO, and receive reports that error's system message.
    pty.slave_keeper.reset();
    pty.master.reset();  // the device side vanished, as when the adapter is unplugged
    auto received = run("link_receive", {{"waitMs", 50}});
    ASSERT_FALSE(received);
    EXPECT_EQ(received.error(), "Input/output error");
    EXPECT_FALSE(run("link_send", {{"bytes", {1}}}));
    EXPECT_EQ(link.open_port_name(), pty.slave_path);
    EXPECT_TRUE(run("link_close"));
}

}  // namespace
}  // namespace qelva::host
