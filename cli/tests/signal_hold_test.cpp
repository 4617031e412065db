/*
 * Tests SignalHold. While it exists, SIGINT, SIGTERM and SIGHUP do not act; the first one to
 * arrive is recorded, and end() returns it once and restores the handlers that stood before. A
 * second SIGINT during the hold writes finishing_first_text to standard error once, and SIGPIPE
 * cannot end the program while the hold lasts.
 */
#include "cli/signal_hold.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace qelva::cli {
namespace {

// The handler's only effect; volatile sig_atomic_t is the type a signal handler may write.
volatile std::sig_atomic_t counted = 0;
extern "C" void count_signal(int) { counted = counted + 1; }

// The test's own handler stands for "what the signal did before the hold".
class Held : public ::testing::TestWithParam<int> {
protected:
    // Installs the counting handler and saves the disposition it replaces, so TearDown can put it
    // back.
    void SetUp() override {
        counted = 0;
        struct sigaction counting{};
        counting.sa_handler = count_signal;
        sigemptyset(&counting.sa_mask);
        ASSERT_EQ(::sigaction(GetParam(), &counting, &earlier_), 0);
    }
    void TearDown() override { ::sigaction(GetParam(), &earlier_, nullptr); }

private:
    struct sigaction earlier_{};
};

TEST_P(Held, a_signal_during_the_hold_is_remembered_not_acted_on_and_acts_as_before_once_it_ends) {
    SignalHold hold;
    ASSERT_EQ(std::raise(GetParam()), 0);
    EXPECT_EQ(counted, 0);
    // end() returns the held signal rather than running the earlier handler for it: counted stays
    // 0 and becomes 1 only at the next raise.
    EXPECT_EQ(hold.end(), GetParam());
    EXPECT_EQ(hold.end(), std::nullopt) << "ended once";
    ASSERT_EQ(std::raise(GetParam()), 0);
    EXPECT_EQ(counted, 1);
}

// Names each instance after its signal through signal_name.
INSTANTIATE_TEST_SUITE_P(EachHeldSignal, Held, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto& info) { return signal_name(info.param); });

TEST(SignalHold, a_hold_without_a_signal_ends_with_none_and_the_first_signal_is_the_one_named) {
    {
        // The inner scope ends this quiet hold before the next hold begins.
        SignalHold quiet;
        EXPECT_EQ(quiet.end(), std::nullopt);
    }
    SignalHold hold;
    std::raise(SIGHUP);
    std::raise(SIGTERM);
    // Only the first signal held is returned.
    EXPECT_EQ(hold.end(), SIGHUP);
}

// Standard error, caught in a pipe while `run` runs.
template <class Run>
std::string standard_error_of(Run run) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    // Saves standard error and points it at the pipe; afterwards it is restored and the write end
    // closed, so read sees the end of the data.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(pipe_ends[1], STDERR_FILENO);
    run();
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    return text;
}

TEST(SignalHold, a_second_sigint_says_once_that_the_write_finishes_first) {
    const std::string once(finishing_first_text);
    EXPECT_EQ(standard_error_of([] {
                  SignalHold hold;
                  std::raise(SIGINT);
              }),
              "")
        << "the first signal is held silently";
    // Four SIGINTs still give the text only once.
    EXPECT_EQ(standard_error_of([] {
                  SignalHold hold;
                  for (int i = 0; i < 4; ++i) std::raise(SIGINT);
              }),
              once);
    EXPECT_EQ(standard_error_of([] {
                  SignalHold hold;
                  std::raise(SIGTERM);
                  std::raise(SIGHUP);
                  std::raise(SIGINT);
              }),
              once)
        << "a SIGINT after another held signal is a second one too";
}

TEST(SignalHold, a_closed_pipe_cannot_end_the_program_during_the_hold) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ::close(pipe_ends[0]);
    SignalHold hold;
    // With the hold active, the write fails with EPIPE instead of a SIGPIPE ending the process.
    EXPECT_EQ(::write(pipe_ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(pipe_ends[1]);
}

}  // namespace
}  // namespace qelva::cli
