#pragma once
// The driver's only sources of time, injected so that tests are exact.
#include <chrono>
#include <functional>

namespace qelva::host {

struct Clock {
    // Wall time since the Unix epoch, for the trace log's time of day.
    std::function<std::chrono::milliseconds()> wall;
    // A monotonic instant from any fixed origin, for exchange timings.
    std::function<std::chrono::nanoseconds()> monotonic;
    // Waits for the given time (sleep steps).
    std::function<void(std::chrono::milliseconds)> sleep;

    // The real clocks: system_clock, steady_clock and this_thread::sleep_for.
    static Clock system();
};

}  // namespace qelva::host
