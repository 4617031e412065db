// One port on a pseudo-terminal pair: the test plays the device on the master
// side and drives the port on the slave side.
#include "host/serial/port.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "host/serial/pty.hpp"

namespace qelva::serial {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// Each test gets a fresh pair from `SetUp`; keeping `pty` in the fixture holds the master and
// `slave_keeper` open for the whole test.
class PortOnPty : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without a pair.
    void SetUp() override {
        auto opened = open_pseudo_terminal();
        ASSERT_TRUE(opened) << opened.error().message;
        pty = std::move(*opened);
    }

    // On failure this records a non-fatal failure and returns nullptr, which is why each test does
    // `ASSERT_TRUE(port)` before using it.
    std::unique_ptr<Port> open(std::uint32_t baud = 115200, bool dtr = true) {
        auto port = open_port(pty.slave_path, {baud, dtr});
        EXPECT_TRUE(port) << port.error().message;
        return port ? std::move(*port) : nullptr;
    }

    // `ASSERT_EQ` inside a void helper only leaves the helper, not the test; a short write still
    // marks the test failed.
    void device_sends(const Bytes& bytes) {
        ASSERT_EQ(::write(pty.master.get(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
    }

    // Everything the device side receives within `quiet` of the last byte.
    Bytes device_receives(std::chrono::milliseconds quiet = 100ms) {
        // The loop ends when `poll` sees nothing for `quiet` (returns 0) or fails, or a read
        // returns 0 or an error. So the result is every byte up to the first gap of that length.
        Bytes got;
        pollfd waiting{pty.master.get(), POLLIN, 0};
        while (::poll(&waiting, 1, static_cast<int>(quiet.count())) == 1) {
            std::uint8_t buffer[512];
            const ssize_t n = ::read(pty.master.get(), buffer, sizeof buffer);
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    // Reads until `count` bytes arrived or a second passed.
    Bytes port_receives(Port& port, std::size_t count) {
        // Can return fewer than `count` bytes once the second is up, which a test asking for more
        // than will ever come relies on.
        Bytes got;
        const auto deadline = std::chrono::steady_clock::now() + 1s;
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::uint8_t buffer[256];
            auto n = port.read(buffer, 10ms);
            // A failed read ends the loop with the bytes collected so far.
            if (!n) {
                ADD_FAILURE() << n.error().message;
                break;
            }
            got.insert(got.end(), buffer, buffer + *n);
        }
        return got;
    }

    PseudoTerminal pty;
};

// Every byte value is sent both ways, so any translation or filtering would show as a changed or
// missing byte.
TEST_F(PortOnPty, CarriesEveryByteValueUnchangedBothWays) {
    // Echo, CR/LF translation, XON/XOFF or signal characters would each
    // corrupt a binary telegram. The pair starts cooked, as a fresh terminal
    // would, so the port has to set the line up itself.
    termios cooked{};
    // `slave_keeper` is the same terminal the port opens, so flags set here are what the port
    // finds at open.
    ASSERT_EQ(::tcgetattr(pty.slave_keeper.get(), &cooked), 0);
    cooked.c_iflag |= ICRNL | IXON | ISTRIP;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_lflag |= ECHO | ICANON | ISIG | IEXTEN;
    ASSERT_EQ(::tcsetattr(pty.slave_keeper.get(), TCSANOW, &cooked), 0);
    auto port = open();
    ASSERT_TRUE(port);
    // `iota` fills the 256 bytes with 0 through 255 in order.
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);

    ASSERT_TRUE(port->write_all(all));
    EXPECT_EQ(device_receives(), all);

    device_sends(all);
    EXPECT_EQ(port_receives(*port, all.size()), all);
    EXPECT_TRUE(device_receives(20ms).empty()) << "nothing is echoed back";
}

// A read on a silent line returns 0 bytes, not an error. The 9 ms lower bound leaves a millisecond
// for timer granularity.
TEST_F(PortOnPty, AReadReturnsAtMostItsBufferAndTimesOutOnSilence) {
    auto port = open();
    ASSERT_TRUE(port);
    std::uint8_t buffer[4];
    const auto start = std::chrono::steady_clock::now();
    auto silent = port->read(buffer, 10ms);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(silent);
    EXPECT_EQ(*silent, 0u);
    EXPECT_GE(took, 9ms);
    EXPECT_LT(took, 500ms);

    device_sends({1, 2, 3, 4, 5, 6});
    ::usleep(20'000);
    // Six bytes are waiting and the buffer holds four, so the read takes 1 to 4 and leaves 5 and 6
    // for the next one.
    auto first = port->read(buffer, 10ms);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 4u);
    EXPECT_EQ(Bytes(buffer, buffer + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(port_receives(*port, 2), (Bytes{5, 6}));
}

// Asking for 2 bytes when only the single 7 is sent makes `port_receives` wait its whole second,
// proving the three 9s are gone.
TEST_F(PortOnPty, ClearingInputDropsWhatArrivedBefore) {
    auto port = open();
    ASSERT_TRUE(port);
    device_sends({9, 9, 9});
    ::usleep(20'000);
    ASSERT_TRUE(port->clear_input());
    device_sends({7});
    EXPECT_EQ(port_receives(*port, 2), (Bytes{7}));
}

// The pair has no modem lines, yet each call is expected to report success.
TEST_F(PortOnPty, ModemLinesAreAcceptedWithoutHavingAny) {
    auto port = open(9600, true);
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->set_rts(true));
    EXPECT_TRUE(port->set_rts(false));
    EXPECT_TRUE(port->set_dtr(false));
}

// While the first port is open, a second open fails with `port_in_use_text`; resetting the first
// releases it for a new open.
TEST_F(PortOnPty, IsUsedExclusivelyUntilReleased) {
    auto first = open();
    ASSERT_TRUE(first);
    auto second = open_port(pty.slave_path, {9600, false});
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().message, port_in_use_text);

    first.reset();
    EXPECT_TRUE(open_port(pty.slave_path, {9600, false}));
}

// 250000 has no B-constant in termios, so this rate goes a way other than the standard table.
TEST_F(PortOnPty, AcceptsARateOutsideTheStandardTable) {
    auto port = open(250000);
    ASSERT_TRUE(port);
    ASSERT_TRUE(port->write_all(Bytes{0x55}));
    EXPECT_EQ(device_receives(), Bytes{0x55});
}

// A terminal the user had set up (a shell's line discipline, another rate)
// is left as it was found, whatever the port did with it meanwhile.
TEST_F(PortOnPty, PutsTheTerminalSettingsFoundAtOpenBackWhenReleased) {
    termios found{};
    ASSERT_EQ(::tcgetattr(pty.slave_keeper.get(), &found), 0);
    found.c_iflag |= ICRNL | IXON;
    found.c_oflag |= OPOST | ONLCR;
    found.c_lflag |= ECHO | ICANON | ISIG;
    ASSERT_EQ(::cfsetspeed(&found, B38400), 0);
    ASSERT_EQ(::tcsetattr(pty.slave_keeper.get(), TCSANOW, &found), 0);
    // Reading back after setting makes `found` what the terminal actually stored, so the later
    // comparison does not depend on bits the driver adjusted.
    ASSERT_EQ(::tcgetattr(pty.slave_keeper.get(), &found), 0);

    // One standard and one nonstandard rate, since both must leave the found settings and the
    // 38400 speed behind on release.
    for (std::uint32_t baud : {9600u, 250000u}) {
        auto port = open(baud);
        ASSERT_TRUE(port);
        termios in_use{};
        ASSERT_EQ(::tcgetattr(pty.slave_keeper.get(), &in_use), 0);
        EXPECT_EQ(in_use.c_lflag & ICANON, 0u) << "the port works raw while it is open";
        port.reset();

        termios after{};
        ASSERT_EQ(::tcgetattr(pty.slave_keeper.get(), &after), 0);
        EXPECT_EQ(after.c_iflag, found.c_iflag) << baud;
        EXPECT_EQ(after.c_oflag, found.c_oflag) << baud;
        EXPECT_EQ(after.c_cflag, found.c_cflag) << baud;
        EXPECT_EQ(after.c_lflag, found.c_lflag) << baud;
        EXPECT_EQ(::cfgetospeed(&after), B38400) << baud;
    }
}

// With both master-side descriptors closed, the port's read fails with EIO and its write fails
// too.
TEST_F(PortOnPty, ReportsAVanishedOtherSideAsAnInputOutputError) {
    auto port = open();
    ASSERT_TRUE(port);
    pty.slave_keeper.reset();
    pty.master.reset();
    std::uint8_t buffer[8];
    auto read = port->read(buffer, 10ms);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, system_error_text(EIO));
    EXPECT_FALSE(port->write_all(Bytes{1}));
}

// "/dev/null" with baud 0 gives the baud message rather than "not a serial port", so the rate is
// checked before the device type. A missing device is a system error naming the port.
TEST(OpenPort, RefusesWhatIsNoSerialPort) {
    const struct {
        std::string name;
        std::uint32_t baud;
        ErrorKind kind;
        std::string message;
    } cases[] = {
        {"/dev/qelva-no-such-port", 9600, ErrorKind::system, "/dev/qelva-no-such-port: no such port"},
        {"/dev/null", 9600, ErrorKind::caller, "not a serial port"},
        {"", 9600, ErrorKind::caller, "no port name given"},
        {"/dev/null", 0, ErrorKind::caller, "baud rate must not be 0"},
    };
    for (const auto& c : cases) {
        auto port = open_port(c.name, {c.baud, false});
        ASSERT_FALSE(port) << c.name;
        EXPECT_EQ(port.error().kind, c.kind) << c.name;
        EXPECT_EQ(port.error().message, c.message) << c.name;
    }
}

}  // namespace
}  // namespace qelva::serial
