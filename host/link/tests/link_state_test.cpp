// The link's state and lock, with a port that records what is done to it and
// fails where a test tells it to.
#include <gtest/gtest.h>

#include "host/link/link.hpp"

#include <atomic>
#include <mutex>
#include <thread>

namespace qelva::host {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Shared by the opener and every RecordingPort it creates; the tests read the recorded events and
// counters afterwards.
struct Journal {
    std::vector<std::string> events;  // guarded by `mutex` where threads share it
    std::mutex mutex;
    // Atomic, so the main thread can spin on it while another thread's receive is reading.
    std::atomic<int> reads{0};
    std::vector<std::chrono::milliseconds> read_timeouts;  // guarded by `mutex`
    // Ports alive right now: raised by the constructor and lowered by the destructor, so 1 after a
    // reopen shows the old port was released.
    int opens = 0;
    int attempts = 0;
};

// A port that opens at once, logs its modem-line settings, and on each read sleeps the whole
// time-out and returns no bytes, so a receive always runs to its deadline.
class RecordingPort final : public serial::Port {
public:
    RecordingPort(std::string name, Journal& journal, std::optional<std::string> rts_failure)
        : name_(std::move(name)), journal_(journal), rts_failure_(std::move(rts_failure)) {
        ++journal_.opens;
    }
    // Logging the release in the destructor shows exactly when PortLink dropped the port.
    ~RecordingPort() override {
        --journal_.opens;
        std::lock_guard lock(journal_.mutex);
        journal_.events.push_back("release " + name_);
    }
    const std::string& name() const override { return name_; }
    std::expected<void, serial::Error> set_rts(bool level) override {
        journal_.events.push_back(std::string("rts ") + (level ? "on" : "off"));
        // The failure is of system kind, with the test's text as its message.
        if (rts_failure_) return std::unexpected(serial::system_error(EIO, *rts_failure_));
        return {};
    }
    std::expected<void, serial::Error> set_dtr(bool level) override {
        journal_.events.push_back(std::string("dtr ") + (level ? "on" : "off"));
        return {};
    }
    std::expected<void, serial::Error> clear_input() override { return {}; }
    std::expected<void, serial::Error> write_all(std::span<const std::uint8_t>) override { return {}; }
    std::expected<std::size_t, serial::Error> read(std::span<std::uint8_t>, std::chrono::milliseconds timeout) override {
        std::this_thread::sleep_for(timeout);
        ++journal_.reads;
        std::lock_guard lock(journal_.mutex);
        journal_.events.push_back("read");
        // Each read's time-out is kept so a test can check that no read waits past the caller's
        // wait.
        journal_.read_timeouts.push_back(timeout);
        return 0;
    }

private:
    std::string name_;
    Journal& journal_;
    std::optional<std::string> rts_failure_;
};

// Fails the first `failures` attempts with "attempt N" (or with `error` of its
// own kind), then opens a RecordingPort.
PortLink::Opener opener(Journal& journal, int failures, serial::ErrorKind kind = serial::ErrorKind::system,
                    std::optional<std::string> rts_failure = std::nullopt) {
    // The lambda holds the journal by reference, so the journal must outlive the link; attempts
    // keep counting across opens.
    return [&journal, failures, kind, rts_failure](const std::string& name, const serial::OpenSettings& settings)
               -> std::expected<std::unique_ptr<serial::Port>, serial::Error> {
        ++journal.attempts;
        // With failures 9, attempts 1 to 9 fail with "attempt N" and the tenth opens a port.
        if (journal.attempts <= failures) {
            return std::unexpected(serial::Error{kind, "attempt " + std::to_string(journal.attempts), 0});
        }
        journal.events.push_back("open " + name + " " + std::to_string(settings.baud) +
                                 (settings.dtr ? " dtr on" : " dtr off"));
        return std::make_unique<RecordingPort>(name, journal, rts_failure);
    };
}

// DTR is already "off" in the open settings, and afterwards RTS and then DTR are set in that
// order.
TEST(LinkOpen, OpensWithDtrAtItsLevelThenSetsRtsThenDtr) {
    Journal journal;
    PortLink link(opener(journal, 0));
    ASSERT_TRUE(link.open("/dev/ttyUSB0", 115200, true, false));
    EXPECT_EQ(journal.events, (std::vector<std::string>{"open /dev/ttyUSB0 115200 dtr off", "rts on", "dtr off"}));
    EXPECT_EQ(link.open_port_name(), "/dev/ttyUSB0");
}

// The release is logged before the second open, and one port is alive at the end.
TEST(LinkOpen, ReleasesTheOpenPortBeforeOpeningAgain) {
    Journal journal;
    PortLink link(opener(journal, 0));
    ASSERT_TRUE(link.open("/dev/ttyUSB0", 9600, false, true));
    journal.events.clear();
    ASSERT_TRUE(link.open("/dev/ttyUSB0", 9600, false, true));
    EXPECT_EQ(journal.events, (std::vector<std::string>{"release /dev/ttyUSB0", "open /dev/ttyUSB0 9600 dtr on",
                                                        "rts off", "dtr on"}));
    EXPECT_EQ(journal.opens, 1);
}

// Ten attempts leave nine 100 ms pauses, so at least 900 ms pass; the upper bound leaves room for
// a slow machine.
TEST(LinkOpen, TriesTenTimesAHundredMillisecondsApartAndReportsTheLastText) {
    Journal journal;
    PortLink link(opener(journal, 10));
    const auto start = Clock::now();
    auto opened = link.open("/dev/ttyUSB0", 9600, false, false);
    const auto took = Clock::now() - start;
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "attempt 10");
    EXPECT_EQ(journal.attempts, 10);
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 3000ms);
    EXPECT_FALSE(link.open_port_name());
}

TEST(LinkOpen, SucceedsOnALaterAttempt) {
    Journal journal;
    PortLink link(opener(journal, 9));
    ASSERT_TRUE(link.open("/dev/ttyUSB0", 9600, false, false));
    EXPECT_EQ(journal.attempts, 10);
    EXPECT_EQ(link.open_port_name(), "/dev/ttyUSB0");
}

// A caller-kind error stops after the first attempt, with no pause.
TEST(LinkOpen, DoesNotRetryACallThatCannotSucceed) {
    Journal journal;
    PortLink link(opener(journal, 10, serial::ErrorKind::caller));
    auto opened = link.open("/dev/null", 9600, false, false);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "attempt 1");
    EXPECT_EQ(journal.attempts, 1);
}

// The opened port was only held locally, so the failed RTS call destroys it; opens returns to 0
// and the link stays closed.
TEST(LinkOpen, AFailedModemLineReleasesThePortAndLeavesTheLinkClosed) {
    Journal journal;
    PortLink link(opener(journal, 0, serial::ErrorKind::system, "rts refused"));
    auto opened = link.open("/dev/ttyUSB0", 9600, true, true);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "rts refused");
    EXPECT_EQ(journal.opens, 0);
    EXPECT_EQ(journal.events.back(), "release /dev/ttyUSB0");
    EXPECT_FALSE(link.open_port_name());
    EXPECT_EQ(link.send(std::vector<std::uint8_t>{1}).error(), "port not open");
}

// close blocks on the lock that receive holds; receive(200) goes on reading for its whole wait and
// returns empty, and only then is the port released.
TEST(LinkLock, ACloseWaitsForTheReceiveInProgress) {
    Journal journal;
    PortLink link(opener(journal, 0));
    ASSERT_TRUE(link.open("/dev/ttyUSB0", 9600, false, false));
    std::expected<std::vector<std::uint8_t>, std::string> received;
    std::thread receiver([&] { received = link.receive(200); });
    while (journal.reads == 0) std::this_thread::yield();
    link.close();
    receiver.join();

    ASSERT_TRUE(received) << received.error();
    EXPECT_TRUE(received->empty());
    EXPECT_EQ(journal.events.back(), "release /dev/ttyUSB0") << "the port went only after the receive ended";
    EXPECT_GE(journal.reads, 2);
}

TEST(LinkReceive, NoReadWaitsBeyondTheCallersWait) {
    // The page polls in short slices; a last read of a full read time-out
    // past the wait would add up to 10 ms to every time-out it waits out.
    for (const std::uint32_t wait_ms : {0u, 5u, 25u, 50u}) {
        Journal journal;
        PortLink link(opener(journal, 0));
        ASSERT_TRUE(link.open("/dev/ttyUSB0", 9600, false, false));
        ASSERT_TRUE(link.receive(wait_ms));
        ASSERT_FALSE(journal.read_timeouts.empty()) << "always reads at least once";
        // The time-outs are rounded up to whole milliseconds, so their sum may exceed the wait by
        // at most 1 ms; for a wait of 0 the one read gets a time-out of 0.
        std::chrono::milliseconds total{0};
        for (const auto timeout : journal.read_timeouts) {
            EXPECT_LE(timeout, PortLink::read_timeout) << wait_ms;
            total += timeout;
        }
        // Each read's time-out is the time left, rounded up to a millisecond.
        EXPECT_LE(total, std::chrono::milliseconds(wait_ms + 1)) << wait_ms;
    }
}

}  // namespace
}  // namespace qelva::host
