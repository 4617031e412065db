#include "host/driver/trace_log.hpp"

#include <cstdio>

namespace qelva::host {

TraceLog::TraceLog(Clock clock) : clock_(std::move(clock)) {}

std::string TraceLog::time_of_day() const {
    const long long ms = clock_.wall().count();
    const long long seconds = (ms / 1000) % 86400;
    const long long millis = ms % 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", seconds / 3600, seconds / 60 % 60, seconds % 60,
                  millis);
    return text;
}

void TraceLog::note(std::string_view text) { lines_.push_back(time_of_day() + " -- " + std::string(text)); }

void TraceLog::add_line(std::string line) { lines_.push_back(std::move(line)); }

void TraceLog::add_timing(Timing timing) { timings_.push_back(std::move(timing)); }

void TraceLog::add_discarded(std::vector<std::uint8_t> bytes) { discarded_.push_back(std::move(bytes)); }

void TraceLog::add_step(StepTiming step) { steps_.push_back(std::move(step)); }

void TraceLog::restart() { lines_.clear(); }

void TraceLog::forget_all() {
    lines_.clear();
    timings_.clear();
    discarded_.clear();
    steps_.clear();
}

std::string TraceLog::text() const {
    std::string out;
    for (const std::string& line : lines_) out += line + "\n";
    return out;
}

}  // namespace qelva::host
