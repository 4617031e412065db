#pragma once
// Writes that a signal cannot cut. A block of a device's configuration is
// written in several telegrams; a program that ends between two of them
// leaves the block half new, half old, with a wrong structure CRC, and the
// device refuses every later write. So while a block is committed, SIGINT,
// SIGTERM and SIGHUP (the terminal closed) are caught and remembered instead
// of ending the program; the commit runs to its end (written and verified,
// or failed with the device state read back), and the command then stops
// there, says so and exits with `exit_interrupted` (or its failure status).
//
// Use: one SignalHold around exactly one commit flow, ended by `end()`,
// which puts the earlier signal dispositions back and says which signal
// arrived meanwhile:
//
//     SignalHold hold;
//     auto written = run the commit flow;
//     if (const auto signal = hold.end()) { report the state, print the summary, stop }
//
// Outside a hold the signals act as before (they end the program). The
// handler only stores the signal's number and, at a second SIGINT, writes
// one fixed line to standard error: both are async-signal-safe. The handlers
// restart interrupted system calls, and the serial link waits out whatever
// a signal still interrupts, so a held signal never fails an exchange.
// SIGPIPE is ignored during the hold, so a closed pipe on standard error
// cannot end the program in the middle of the commit either.
//
// On Windows (signal_hold_windows.cpp) the console's control events take the
// signals' place: Ctrl-C is held as SIGINT, Ctrl-Break as SIGBREAK, and a
// closed console window, a log-off or a shut-down as SIGTERM; for those the
// system ends the program once its handler returns, so the handler returns
// only when the hold ends (or the system stops waiting).
#include <signal.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qelva::cli {

// The exit status of a command that stopped after a held signal: the shell's
// status of a program ended by SIGINT.
inline constexpr int exit_interrupted = 130;

// What a second SIGINT during a hold writes to standard error, once.
inline constexpr std::string_view finishing_first_text =
    "qelva: the write in progress finishes first (it is not cut off), then qelva stops\n";

class SignalHold {
public:
    // Catches SIGINT, SIGTERM and SIGHUP from here on. One hold at a time.
    SignalHold();
    // Ends the hold if `end()` was not called.
    ~SignalHold();
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

    // Puts the earlier dispositions back and returns the first signal that
    // arrived during the hold, if any. A signal after this acts as usual.
    std::optional<int> end();

private:
    bool holding_ = true;
#ifndef _WIN32
    std::array<struct sigaction, 4> earlier_{};  // SIGINT, SIGTERM, SIGHUP, SIGPIPE
#endif
};

// "SIGINT", "SIGTERM", "SIGHUP" ("SIGBREAK" on Windows), or "signal {n}".
std::string signal_name(int signal);

}  // namespace qelva::cli
