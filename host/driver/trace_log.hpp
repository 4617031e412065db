#pragma once
// The readable record of every exchange of the flows run with it: time-stamped
// lines, one timing per transact, and the input thrown away after opening.
// Lines restart at every open step; timings and discarded input accumulate
// for the log's whole life, so one log may serve several runs.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/driver/clock.hpp"

namespace qelva::host {

struct Timing {
    std::string request;       // the first four request bytes as hex text
    std::size_t answer_bytes;  // number of answer bytes
    double ms;                 // time the exchange took
    bool operator==(const Timing&) const = default;
};

class TraceLog {
public:
    explicit TraceLog(Clock clock = Clock::system());

    // The wall clock's time of day in UTC: "08:05:03.042".
    std::string time_of_day() const;
    // Appends "{time of day} -- {text}".
    void note(std::string_view text);
    void add_line(std::string line);
    void add_timing(Timing timing);
    void add_discarded(std::vector<std::uint8_t> bytes);
    // Empties the lines; timings and discarded input are kept.
    void restart();
    // The lines, each followed by "\n".
    std::string text() const;

    const std::vector<std::string>& lines() const { return lines_; }
    const std::vector<Timing>& timings() const { return timings_; }
    const std::vector<std::vector<std::uint8_t>>& discarded() const { return discarded_; }

private:
    Clock clock_;
    std::vector<std::string> lines_;
    std::vector<Timing> timings_;
    std::vector<std::vector<std::uint8_t>> discarded_;
};

}  // namespace qelva::host
