#pragma once
// The readable record of every exchange of the flows run with it: time-stamped
// lines, one timing per transact, and how much input was thrown away after
// opening.
// Lines restart at every open step; timings, step timings and discarded input
// accumulate for the log's whole life, so one log may serve several runs.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/step.hpp"
#include "host/driver/clock.hpp"

namespace qelva::host {

struct Timing {
    std::string request;       // the first four request bytes as hex text
    std::size_t answer_bytes;  // number of answer bytes
    double ms;                 // time the exchange took
    bool operator==(const Timing&) const = default;
};

// One step as the driver carried it out, to show where a run's time went:
// what the step asked of the line and how long it took. Holds no telegram
// content, so it can be kept or handed on freely.
struct StepTiming {
    std::string step;                // the step's "do"
    double ms = 0;                   // time carrying it out took
    bool failed = false;             // answered "failed"
    std::uint32_t baud = 0;          // open: the rate
    std::uint32_t sleep_ms = 0;      // sleep: the time asked for
    std::uint32_t timeout_ms = 0;    // transact: the time-out
    std::size_t request_bytes = 0;   // transact
    std::size_t answer_bytes = 0;    // transact: collected
    std::size_t expected_bytes = 0;  // transact: what the flow expected of what was collected
    bool operator==(const StepTiming&) const = default;
};

class TraceLog {
public:
    explicit TraceLog(Clock clock = Clock::system());

    // The wall clock's time of day in UTC: "08:05:03.042".
    std::string time_of_day() const;
    // Appends "{time of day} -- {text}".
    void note(std::string_view text);
    void add_line(std::string line);
    // Records one exchange: its timing, "{sent_at} TX {request}" and
    // "{time of day} RX {answer}  [{n} B]", every byte the flow named as
    // secret written as "**", and in an answer of another shape than
    // expected every byte that may hold one (core::masked_answer_bytes).
    void exchange(std::string_view sent_at, std::span<const std::uint8_t> request,
                  std::span<const std::uint8_t> answer, const core::Secrets& secrets, double ms);
    void add_timing(Timing timing);
    // How many bytes a discard threw away; never the bytes, which may hold secrets.
    void add_discarded(std::size_t bytes);
    void add_step(StepTiming step);
    // Empties the lines; timings and discarded input are kept.
    void restart();
    // Empties the lines and drops every record, for a caller that has handed
    // them on and runs for long.
    void forget_all();
    // The lines joined with "\n", followed by one final "\n" ("\n" when
    // there are none).
    std::string text() const;

    const std::vector<std::string>& lines() const { return lines_; }
    const std::vector<Timing>& timings() const { return timings_; }
    const std::vector<std::size_t>& discarded() const { return discarded_; }
    // Every step carried out, for the log's whole life like the timings.
    const std::vector<StepTiming>& steps() const { return steps_; }

private:
    Clock clock_;
    std::vector<std::string> lines_;
    std::vector<Timing> timings_;
    std::vector<std::size_t> discarded_;
    std::vector<StepTiming> steps_;
};

}  // namespace qelva::host
