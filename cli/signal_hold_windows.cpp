#include <windows.h>

#include <atomic>
#include <cassert>

#include "cli/detail/console_events_windows.hpp"
#include "cli/signal_hold.hpp"

namespace qelva::cli {

namespace {

// The handler runs on a thread of its own, which the system starts for each
// event: the values it touches are atomics.
std::atomic<int> arrived{0};
std::atomic<bool> said_finishing_first{false};
bool hold_active = false;
// Set while no hold is active, so a closing console's handler returns.
HANDLE hold_ended = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);

int signal_of(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT: return SIGINT;
        case CTRL_BREAK_EVENT: return SIGBREAK;
        default: return SIGTERM;  // the console closed, log-off, shut-down
    }
}

BOOL WINAPI console_event(DWORD event) { return detail::hold_console_event(event) ? TRUE : FALSE; }

}  // namespace

namespace detail {

bool hold_console_event(unsigned long event) {
    const int signal = signal_of(event);
    int none = 0;
    if (!arrived.compare_exchange_strong(none, signal) && signal == SIGINT &&
        !said_finishing_first.exchange(true)) {
        DWORD written = 0;
        ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), finishing_first_text.data(),
                    static_cast<DWORD>(finishing_first_text.size()), &written, nullptr);
    }
    // The program ends as soon as this returns for these events: the write
    // in progress gets the time the system grants to finish first.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        ::WaitForSingleObject(hold_ended, INFINITE);
    }
    return true;
}

}  // namespace detail

SignalHold::SignalHold() {
    assert(!hold_active && "one signal hold at a time");
    hold_active = true;
    arrived = 0;
    said_finishing_first = false;
    ::ResetEvent(hold_ended);
    ::SetConsoleCtrlHandler(console_event, TRUE);
}

SignalHold::~SignalHold() { (void)end(); }

std::optional<int> SignalHold::end() {
    if (!holding_) return std::nullopt;
    holding_ = false;
    ::SetConsoleCtrlHandler(console_event, FALSE);
    hold_active = false;
    ::SetEvent(hold_ended);
    const int signal = arrived.load();
    if (signal == 0) return std::nullopt;
    return signal;
}

std::string signal_name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGBREAK: return "SIGBREAK";
        default: return "signal " + std::to_string(signal);
    }
}

}  // namespace qelva::cli
