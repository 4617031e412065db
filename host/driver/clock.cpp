/*
 * Builds the real clock from three lambdas: wall time from system_clock, monotonic time from
 * steady_clock, and sleeps that block the calling thread.
 */
#include "host/driver/clock.hpp"

#include <thread>

namespace qelva::host {

Clock Clock::system() {
    return Clock{
        [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch());
        },
        [] {
            // steady_clock never goes backwards, so the difference of two readings is a valid
            // duration.
            return std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch());
        },
        [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); },
    };
}

}  // namespace qelva::host
