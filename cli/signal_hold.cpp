#include "cli/signal_hold.hpp"

#include <unistd.h>

#include <cassert>
#include <csignal>

namespace qelva::cli {

namespace {

constexpr std::array<int, 3> held_signals{SIGINT, SIGTERM, SIGHUP};

// Touched by the handler: only lock-free single values.
volatile std::sig_atomic_t arrived = 0;
volatile std::sig_atomic_t said_finishing_first = 0;
bool hold_active = false;

extern "C" void hold_signal(int signal) {
    if (arrived == 0) {
        arrived = signal;
        return;
    }
    if (signal == SIGINT && said_finishing_first == 0) {
        said_finishing_first = 1;
        // One write(2) of a fixed text; a failed or short write is not worth a retry here.
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, finishing_first_text.data(), finishing_first_text.size());
    }
}

}  // namespace

SignalHold::SignalHold() {
    assert(!hold_active && "one signal hold at a time");
    hold_active = true;
    arrived = 0;
    said_finishing_first = 0;
    struct sigaction held{};
    held.sa_handler = hold_signal;
    // The handler runs with the other held signals blocked, so its two
    // values are never written by two handlers at once.
    sigemptyset(&held.sa_mask);
    for (const int signal : held_signals) sigaddset(&held.sa_mask, signal);
    held.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < held_signals.size(); ++i) ::sigaction(held_signals[i], &held, &earlier_[i]);
    struct sigaction ignored{};
    ignored.sa_handler = SIG_IGN;
    sigemptyset(&ignored.sa_mask);
    ::sigaction(SIGPIPE, &ignored, &earlier_[held_signals.size()]);
}

SignalHold::~SignalHold() { (void)end(); }

std::optional<int> SignalHold::end() {
    if (!holding_) return std::nullopt;
    holding_ = false;
    ::sigaction(SIGPIPE, &earlier_[held_signals.size()], nullptr);
    for (std::size_t i = 0; i < held_signals.size(); ++i) ::sigaction(held_signals[i], &earlier_[i], nullptr);
    hold_active = false;
    // Read only now: a signal up to the moment its disposition went back was
    // caught and is counted here; one after it acts as usual.
    if (arrived == 0) return std::nullopt;
    return static_cast<int>(arrived);
}

std::string signal_name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}

}  // namespace qelva::cli
