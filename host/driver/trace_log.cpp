/*
 * Keeps a driver's trace: timestamped text lines, plus timings per exchange, discard sizes and
 * step records. Lines carry the wall clock's time of day; each exchange adds a timing keyed by up
 * to four request bytes, then a TX and an RX line in which the secret byte positions print as **.
 * restart drops only the lines, while forget_all clears every record.
 */
#include "host/driver/trace_log.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/core/hex.hpp"

namespace qelva::host {

namespace {

bool secret_at(std::size_t at, const core::ByteRanges& ranges) {
    for (const core::ByteRange& r : ranges) {
        // Written as a difference so start + length cannot overflow; a position inside any range
        // is secret.
        if (at >= r.start && at - r.start < r.length) return true;
    }
    return false;
}

// Hex text with the secret bytes as "**", the capture texts' mark for a byte
// whose value was not recorded: a saved trace still loads as a capture.
std::string masked_hex(std::span<const std::uint8_t> bytes, const core::ByteRanges& secret) {
    if (secret.empty()) return core::hex_text(bytes);
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out += ' ';
        out += secret_at(i, secret) ? "**" : core::hex_digits(bytes[i], 2);
    }
    return out;
}

}  // namespace

TraceLog::TraceLog(Clock clock) : clock_(std::move(clock)) {}

std::string TraceLog::time_of_day() const {
    const long long ms = clock_.wall().count();
    // Whole days are dropped: a wall of 3 days plus 29,103,042 ms gives 29103 seconds and 42 ms,
    // printed 08:05:03.042.
    const long long seconds = (ms / 1000) % 86400;
    const long long millis = ms % 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%03lld", seconds / 3600, seconds / 60 % 60, seconds % 60,
                  millis);
    return text;
}

void TraceLog::note(std::string_view text) { lines_.push_back(time_of_day() + " -- " + std::string(text)); }

void TraceLog::add_line(std::string line) { lines_.push_back(std::move(line)); }

void TraceLog::exchange(std::string_view sent_at, std::span<const std::uint8_t> request,
                        std::span<const std::uint8_t> answer, const core::Secrets& secrets, double ms) {
    const std::size_t head = std::min<std::size_t>(request.size(), 4);
    add_timing({core::hex_text(request.first(head)), answer.size(), ms});
    add_line(std::string(sent_at) + " TX " + masked_hex(request, secrets.tx));
    // The TX line takes the send time passed in, the RX line the time now; the answer's masked
    // positions are worked out from the secrets and the bytes actually received.
    add_line(time_of_day() + " RX " + masked_hex(answer, core::masked_answer_bytes(secrets, answer)) + "  [" +
             std::to_string(answer.size()) + " B]");
}

void TraceLog::add_timing(Timing timing) { timings_.push_back(std::move(timing)); }

void TraceLog::add_discarded(std::size_t bytes) { discarded_.push_back(bytes); }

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
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) out += '\n';
        out += lines_[i];
    }
    // A newline always follows the last line, so a log with no lines gives a lone newline.
    return out + '\n';
}

}  // namespace qelva::host
