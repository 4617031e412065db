#pragma once
// The console control handler of a SignalHold (signal_hold_windows.cpp),
// reachable for the tests: a console event cannot be sent to a test program
// alone.
namespace qelva::cli::detail {

// What the handler does with `event` (CTRL_C_EVENT, ...) while a hold is
// active; returns whether the event was taken (always, during a hold).
bool hold_console_event(unsigned long event);

}  // namespace qelva::cli::detail
