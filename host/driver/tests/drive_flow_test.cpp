/*
 * Drives flows through drive_flow against a scripted link and a hand-moved clock, and checks what
 * the link was asked, what the flow got back and every record the trace log keeps: lines, timings,
 * discard sizes and step records. FakeClock supplies both the wall time the log prints and the
 * sleeps the driver performs. ScriptedLink pops scripted discards and answers and moves that same
 * clock by a fixed time on each transact. Rig wires the three together for one test, and
 * every_step uses each kind of Io step once. The last test checks TraceLog's time-of-day text on
 * its own.
 */
#include "host/driver/drive_flow.hpp"

#include <deque>
#include <map>

#include <gtest/gtest.h>

#include "engine/core/hex.hpp"

namespace qelva::host {
namespace {

using namespace std::chrono_literals;
using core::FlowError;
using core::FlowTask;
using core::Io;

// Time that moves only when the test (or the scripted link) moves it.
struct FakeClock {
    // Three days past the epoch plus 08:05:03.042; the log prints only the time of day, so every
    // expected line counts from 08:05:03.042.
    std::chrono::milliseconds wall = 3 * 24h + 8h + 5min + 3s + 42ms;
    std::chrono::nanoseconds mono = 1000h;
    std::vector<std::chrono::milliseconds> slept;

    // Moves both times together, but the wall time is cut to whole milliseconds: a 12.5 ms
    // transact takes it from .042 to .054 while mono keeps the half millisecond, and a 300 ms
    // sleep after that lands on .354.
    void advance(std::chrono::nanoseconds by) {
        mono += by;
        wall = std::chrono::duration_cast<std::chrono::milliseconds>(wall + by);
    }
    // The lambdas capture this, so the FakeClock must outlive every Clock made from it and stay at
    // the same address. A sleep is recorded and then advances the time, as a real wait would.
    Clock clock() {
        return {[this] { return wall; }, [this] { return mono; },
                [this](std::chrono::milliseconds by) {
                    slept.push_back(by);
                    advance(by);
                }};
    }
};

// A link fed from queues the test fills, writing each call as text so a test can compare the exact
// sequence of calls the driver made.
class ScriptedLink : public Link {
public:
    explicit ScriptedLink(FakeClock& clock) : clock_(clock) {}

    bool is_instant = false;
    // A default-constructed expected is success, so open succeeds unless a test stores an error
    // here.
    std::expected<void, std::string> open_result;
    std::deque<std::expected<Bytes, std::string>> discards;
    std::deque<std::expected<Bytes, std::string>> answers;
    // Each transact moves the clock by 12.5 ms, the figure the timings and step records expect.
    std::chrono::nanoseconds transact_takes = 12500us;
    std::vector<std::string> calls;

    bool instant() const override { return is_instant; }
    std::expected<void, std::string> open(std::uint32_t baud, bool rts, bool dtr) override {
        calls.push_back("open " + std::to_string(baud) + (rts ? " rts" : "") + (dtr ? " dtr" : ""));
        return open_result;
    }
    std::expected<Bytes, std::string> discard() override {
        calls.push_back("discard");
        return next(discards);
    }
    std::expected<Bytes, std::string> transact(std::span<const std::uint8_t> request, const ExpectedLen& expected_len,
                                               std::uint32_t timeout_ms) override {
        auto answer = next(answers);
        // Collect as a real link does, asking for the length after every byte.
        std::string lengths;
        if (answer) {
            // n runs up to the size inclusive, starting with the empty prefix, so an answer of k
            // bytes yields k + 1 lengths: eleven bytes give twelve values.
            for (std::size_t n = 0; n <= answer->size(); ++n) {
                lengths += " " + std::to_string(expected_len(std::span(answer->data(), n)));
            }
        }
        calls.push_back("transact " + core::hex_text(request) + " within " + std::to_string(timeout_ms) +
                        " ms, expecting" + lengths);
        clock_.advance(transact_takes);
        return answer;
    }
    std::expected<void, std::string> close() override {
        calls.push_back("close");
        return {};
    }

private:
    // An exhausted queue answers with an empty success rather than an error, so an unscripted
    // discard or answer reads as nothing having arrived.
    static std::expected<Bytes, std::string> next(std::deque<std::expected<Bytes, std::string>>& queue) {
        if (queue.empty()) return Bytes{};
        auto front = std::move(queue.front());
        queue.pop_front();
        return front;
    }
    FakeClock& clock_;
};

// Wraps a link error as the io flow error, which reaches the result as code io with the link's
// text.
std::unexpected<FlowError> io_failure(const core::IoError& e) { return std::unexpected(FlowError::io(e)); }

// One step of every kind, in the order a commit flow might use them.
FlowTask every_step(Io io) {
    // Opens without RTS and with DTR, which ScriptedLink records as "open 115200 dtr".
    if (auto r = co_await io.open(115200, false, true); !r) co_return io_failure(r.error());
    if (auto r = co_await io.discard(); !r) co_return io_failure(r.error());
    const core::Bytes request{0x01, 0x11, 0x60, 0x00, 0x1C, 0x00, 0x02, 0x8E, 0xC8};
    // The length depends on what has arrived: 11 bytes until the second byte is 0x91, then 5. The
    // size check comes first, so got[1] is never read from a shorter prefix.
    auto answer = co_await io.transact(request, 300, [](std::span<const std::uint8_t> got) {
        return got.size() >= 2 && got[1] == 0x91 ? std::size_t{5} : std::size_t{11};
    });
    if (!answer) co_return io_failure(answer.error());
    if (auto r = co_await io.sleep(300); !r) co_return io_failure(r.error());
    if (auto r = co_await io.note("hello"); !r) co_return io_failure(r.error());
    const core::Bytes region{1, 2, 3};
    // saved is true with a storing target and false with SkipBackup, as the tests' results show.
    auto saved = co_await io.save_backup("ra9202_config_loc3-0x80.bin", region);
    if (!saved) co_return io_failure(saved.error());
    co_return nlohmann::json{{"answer", *answer}, {"saved", *saved}};
}

// The full answer the flow expects by default; its eleven bytes are the 11 in the timings.
const Bytes eleven{0x01, 0x11, 0x60, 0x00, 0x1C, 0x00, 0x02, 0x02, 0x92, 0x9B, 0x4C};

// Member order matters: time is built first because link and log hold it by reference or through
// clock()'s captured this, so a Rig is used where it is made and never copied.
struct Rig {
    FakeClock time;
    ScriptedLink link{time};
    TraceLog log{time.clock()};
    std::map<std::string, Bytes> stored;

    StoreBackup store() {
        return [this](std::string_view name, std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
            stored[std::string(name)] = Bytes(bytes.begin(), bytes.end());
            return {};
        };
    }
    // A failure of the driver itself fails the test and is turned into a success holding "driver
    // failed", so the caller's later checks fail visibly instead of reading an empty value.
    core::FlowResult drive(api::Flow flow, const BackupTarget& backup) {
        auto outcome = drive_flow(flow, link, log, backup, time.clock());
        EXPECT_TRUE(outcome.has_value()) << outcome.error();
        return outcome.value_or(nlohmann::json("driver failed"));
    }
};

TEST(DriveFlow, CarriesOutEveryStepAndLogsItWithExactTimes) {
    Rig run;
    run.link.discards.push_back(Bytes{0x12, 0xAB});
    run.link.answers.push_back(eleven);
    const core::FlowResult outcome = run.drive(api::Flow(every_step), run.store());

    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, (nlohmann::json{{"answer", eleven}, {"saved", true}}));
    EXPECT_EQ(run.link.calls,
              (std::vector<std::string>{"open 115200 dtr", "discard",
                                        "transact 01 11 60 00 1C 00 02 8E C8 within 300 ms, expecting 11 11 11 11 11 "
                                        "11 11 11 11 11 11 11"}));
    // The discard note and TX share the open time .042; RX is 12.5 ms later, cut to .054; the note
    // and the backup line follow the 300 ms sleep at .354.
    EXPECT_EQ(run.log.lines(), (std::vector<std::string>{
                                   "08:05:03.042 -- discarded after open: 2 B",
                                   "08:05:03.042 TX 01 11 60 00 1C 00 02 8E C8",
                                   "08:05:03.054 RX 01 11 60 00 1C 00 02 02 92 9B 4C  [11 B]",
                                   "08:05:03.354 -- hello",
                                   "08:05:03.354 -- backup saved: ra9202_config_loc3-0x80.bin (3 B)",
                               }));
    // The timing is keyed by the first four request bytes, with the answer's length and the
    // transact's 12.5 ms.
    EXPECT_EQ(run.log.timings(), (std::vector<Timing>{{"01 11 60 00", 11, 12.5}}));
    // Thrown-away input may hold an earlier answer's secrets: only its size is kept.
    EXPECT_EQ(run.log.discarded(), (std::vector<std::size_t>{2}));
    EXPECT_EQ(run.time.slept, (std::vector<std::chrono::milliseconds>{300ms}));
    EXPECT_EQ(run.stored, (std::map<std::string, Bytes>{{"ra9202_config_loc3-0x80.bin", {1, 2, 3}}}));
    // text() ends with a newline after the last line.
    EXPECT_TRUE(run.log.text().ends_with("(3 B)\n"));
    EXPECT_EQ(run.log.text().find("08:05:03.042 -- discarded"), 0u);
}

TEST(DriveFlow, EveryStepIsTimedWithWhatItAskedOfTheLine) {
    Rig run;
    // Three of the eleven bytes came before the time-out: the record shows
    // the exchange ended short of what the flow expected.
    run.link.answers.push_back(Bytes{0x01, 0x11, 0x60});
    (void)run.drive(api::Flow(every_step), SkipBackup{});
    // expected_bytes is 11 because the three bytes that arrived have 0x11, not 0x91, as their
    // second byte; the sleep's 300 ms comes from the scripted sleep moving the clock by exactly
    // that.
    EXPECT_EQ(run.log.steps(),
              (std::vector<StepTiming>{
                  {.step = "open", .baud = 115200},
                  {.step = "discard"},
                  {.step = "transact", .ms = 12.5, .timeout_ms = 300, .request_bytes = 9, .answer_bytes = 3,
                   .expected_bytes = 11},
                  {.step = "sleep", .ms = 300, .sleep_ms = 300},
                  {.step = "note"},
                  {.step = "saveBackup"},
              }));

    // A failed transact ends the flow, so only three steps are recorded and the last one is marked
    // failed.
    Rig broken;
    broken.link.answers.push_back(std::unexpected("port not open"));
    (void)broken.drive(api::Flow(every_step), SkipBackup{});
    ASSERT_EQ(broken.log.steps().size(), 3u);
    EXPECT_TRUE(broken.log.steps().back().failed);
    EXPECT_EQ(broken.log.steps().back().step, "transact");
}

TEST(DriveFlow, TheLinkSeesTheFlowsExpectationChangeAsBytesArrive) {
    Rig run;
    // The second byte 0x91 switches the expectation once two bytes have arrived: prefixes of 0 and
    // 1 bytes give 11, prefixes of 2 to 5 bytes give 5.
    run.link.answers.push_back(Bytes{0x01, 0x91, 0x02, 0x00, 0x00});
    const core::FlowResult outcome = run.drive(api::Flow(every_step), SkipBackup{});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(run.link.calls.back(),
              "transact 01 11 60 00 1C 00 02 8E C8 within 300 ms, expecting 11 11 5 5 5 5");
}

TEST(DriveFlow, AnInstantLinkSkipsSleepsAndEmptyDiscardsLogNothing) {
    Rig run;
    // With an instant link the 300 ms sleep is not carried out, and the unscripted discard returns
    // nothing, which leaves no discard note and no size; the empty answer still logs as an RX line
    // with no hex and [0 B].
    run.link.is_instant = true;
    run.link.answers.push_back(Bytes{});
    const core::FlowResult outcome = run.drive(api::Flow(every_step), SkipBackup{});
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, (nlohmann::json{{"answer", nlohmann::json::array()}, {"saved", false}}));
    EXPECT_TRUE(run.time.slept.empty());
    EXPECT_TRUE(run.log.discarded().empty());
    EXPECT_EQ(run.log.lines(), (std::vector<std::string>{
                                   "08:05:03.042 TX 01 11 60 00 1C 00 02 8E C8",
                                   "08:05:03.054 RX   [0 B]",
                                   "08:05:03.054 -- hello",
                               }));
    EXPECT_EQ(run.log.timings(), (std::vector<Timing>{{"01 11 60 00", 0, 12.5}}));
}

TEST(DriveFlow, FailuresOfTheLinkOrTheBackupTargetReachTheFlowAsFailedReplies) {
    struct Case {
        const char* what;
        std::function<void(Rig&)> arrange;
        std::function<BackupTarget(Rig&)> backup;
        const char* error;
    };
    // A store that always fails, to show that its error reaches the flow and nothing is stored.
    const auto failing_store = [](Rig&) -> BackupTarget {
        return StoreBackup([](std::string_view, std::span<const std::uint8_t>) -> std::expected<void, std::string> {
            return std::unexpected("disk full");
        });
    };
    // An absent target and an empty store function both count as no target; every case expects
    // code io with the failing part's text.
    const std::vector<Case> cases{
        {"no backup target", [](Rig&) {}, [](Rig&) { return BackupTarget{}; }, "no backup target given"},
        {"an empty backup function", [](Rig&) {}, [](Rig&) { return BackupTarget{StoreBackup{}}; },
         "no backup target given"},
        {"a failing backup target", [](Rig&) {}, failing_store, "disk full"},
        {"open fails", [](Rig& r) { r.link.open_result = std::unexpected("port busy"); },
         [](Rig&) { return BackupTarget{SkipBackup{}}; }, "port busy"},
        {"discard fails", [](Rig& r) { r.link.discards.push_back(std::unexpected("port gone")); },
         [](Rig&) { return BackupTarget{SkipBackup{}}; }, "port gone"},
        {"transact fails", [](Rig& r) { r.link.answers.push_back(std::unexpected("port not open")); },
         [](Rig&) { return BackupTarget{SkipBackup{}}; }, "port not open"},
    };
    for (const Case& c : cases) {
        Rig run;
        c.arrange(run);
        const core::FlowResult outcome = run.drive(api::Flow(every_step), c.backup(run));
        ASSERT_FALSE(outcome.has_value()) << c.what;
        EXPECT_EQ(outcome_json(outcome), (nlohmann::json{{"code", "io"}, {"error", c.error}})) << c.what;
        EXPECT_TRUE(run.stored.empty());
        for (const std::string& line : run.log.lines()) EXPECT_EQ(line.find("backup saved"), std::string::npos);
    }
    // A failed transact leaves no timing behind, only its failed step record.
    Rig failed_transact;
    failed_transact.link.answers.push_back(std::unexpected("port not open"));
    (void)failed_transact.drive(api::Flow(every_step), SkipBackup{});
    EXPECT_TRUE(failed_transact.log.timings().empty());
}

// The second open clears the first run's lines, so the first line is the second discard note at
// .354 (.042, plus 12.5 ms cut to .054, plus the 300 ms sleep), while timings and discard sizes
// keep both runs.
TEST(DriveFlow, EveryOpenRestartsTheLinesWhileTimingsAndDiscardsAccumulate) {
    Rig run;
    run.link.discards = {Bytes{0x01}, Bytes{0x02}};
    run.link.answers = {eleven, eleven};
    ASSERT_TRUE(run.drive(api::Flow(every_step), SkipBackup{}).has_value());
    ASSERT_TRUE(run.drive(api::Flow(every_step), SkipBackup{}).has_value());
    EXPECT_EQ(run.log.lines().front(), "08:05:03.354 -- discarded after open: 1 B");
    // Discard note, TX, RX and the note: SkipBackup adds no backup line.
    EXPECT_EQ(run.log.lines().size(), 4u);
    EXPECT_EQ(run.log.timings().size(), 2u);
    EXPECT_EQ(run.log.discarded(), (std::vector<std::size_t>{1, 1}));
}

TEST(DriveFlow, AFailedWriteKeepsItsDeviceState) {
    Rig run;
    // A flow may end with a write failure that carries a device state; outcome_json appends the
    // state's text to the message and adds its code.
    const core::FlowResult outcome = run.drive(api::Flow([](Io io) -> FlowTask {
                                          auto r = co_await io.note("commit write: ra9202 block config");
                                          co_return std::unexpected(FlowError::write_failed(
                                              "read-back differs at 0x85", core::DeviceState::mixed()));
                                      }),
                                      SkipBackup{});
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().code(), core::ErrorCode::WriteFailed);
    ASSERT_TRUE(outcome.error().state().has_value());
    EXPECT_EQ(outcome.error().state()->code(), core::DeviceState::Code::Mixed);
    EXPECT_EQ(outcome_json(outcome).dump(),
              R"({"code":"writeFailed","error":"read-back differs at 0x85; device: partly written: restore the previous configuration","state":"mixed"})");
    // A success is wrapped under ok.
    EXPECT_EQ(outcome_json(core::FlowResult(nlohmann::json{{"verified", true}})).dump(), R"({"ok":{"verified":true}})");
}

TEST(DriveFlow, ARefusalOfTheEngineEndsTheDriverWithIt) {
    Rig run;
    api::Flow waiting(every_step);
    // Starting the flow before the driver leaves it waiting on a step the driver did not ask for,
    // and a finished flow cannot be driven either; both come back as driver errors, not as flow
    // results.
    ASSERT_TRUE(waiting.start());
    auto refused = drive_flow(waiting, run.link, run.log, SkipBackup{}, run.time.clock());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "flow awaited a future that is not from its Io");

    api::Flow done([](Io) -> FlowTask { co_return nullptr; });
    ASSERT_TRUE(done.start());
    refused = drive_flow(done, run.link, run.log, SkipBackup{}, run.time.clock());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "session already finished");
}

TEST(TraceLog, TimeOfDayIsUtcWithMilliseconds) {
    // The last case lies 20000 days past the epoch; time_of_day drops whole days.
    const std::pair<std::chrono::milliseconds, const char*> cases[] = {
        {0ms, "00:00:00.000"},
        {8h + 5min + 3s + 42ms, "08:05:03.042"},
        {20000 * 24h + 23h + 59min + 59s + 999ms, "23:59:59.999"},
    };
    for (const auto& [wall, text] : cases) {
        // Only the wall function is given, which is all that time_of_day, note, restart and text
        // use here.
        TraceLog log(Clock{[wall] { return wall; }, nullptr, nullptr});
        EXPECT_EQ(log.time_of_day(), text);
        log.note("n");
        // restart clears the lines, and the text of no lines is a lone newline.
        log.restart();
        EXPECT_EQ(log.text(), "\n");
        log.note("a");
        log.note("b");
        EXPECT_EQ(log.text(), std::string(text) + " -- a\n" + text + " -- b\n");
    }
}

}  // namespace
}  // namespace qelva::host
