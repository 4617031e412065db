// The console events are handed to the hold's handler directly: a console
// event reaches every program of its console, so a test cannot send one.
#include <windows.h>

#include <gtest/gtest.h>

#include "cli/detail/console_events_windows.hpp"
#include "cli/signal_hold.hpp"

namespace qelva::cli {
namespace {

TEST(SignalHoldOnWindows, ConsoleEventsDuringTheHoldAreRememberedAsTheirSignals) {
    struct Case {
        unsigned long event;
        int signal;
    };
    const Case cases[] = {{CTRL_C_EVENT, SIGINT}, {CTRL_BREAK_EVENT, SIGBREAK}};
    for (const Case& c : cases) {
        SignalHold hold;
        EXPECT_TRUE(detail::hold_console_event(c.event));
        EXPECT_EQ(hold.end(), c.signal);
        EXPECT_EQ(hold.end(), std::nullopt) << "ended once";
    }
    SignalHold quiet;
    EXPECT_EQ(quiet.end(), std::nullopt);
}

TEST(SignalHoldOnWindows, TheFirstEventIsTheOneNamedAndAClosingConsoleWaitsForTheHoldsEnd) {
    SignalHold hold;
    EXPECT_TRUE(detail::hold_console_event(CTRL_BREAK_EVENT));
    EXPECT_TRUE(detail::hold_console_event(CTRL_C_EVENT));
    EXPECT_EQ(hold.end(), SIGBREAK);
    // After the hold a closing console's handler returns at once.
    EXPECT_TRUE(detail::hold_console_event(CTRL_CLOSE_EVENT));
    EXPECT_EQ(signal_name(SIGBREAK), "SIGBREAK");
    EXPECT_EQ(signal_name(SIGTERM), "SIGTERM");
}

}  // namespace
}  // namespace qelva::cli
