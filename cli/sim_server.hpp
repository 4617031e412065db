#pragma once
// `qelva sim`: a simulated device behind a pseudo-terminal, so that the
// desktop program, `qelva` itself and third-party tools talk to it through a
// real serial port path.
//
// Framing. A request is answered as soon as the bytes received so far form
// one the simulator answers; no gap has to pass, so the answer time does not
// depend on the scheduler. Bytes the simulator cannot answer are dropped once
// the line has been quiet for 3.5 character times (at least a few
// milliseconds), as a real device resynchronises on the silence between
// telegrams; it stays silent to them.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/sim/sim.hpp"

namespace qelva::cli {

// Collects request bytes and answers complete requests from the simulator.
class RequestFramer {
public:
    explicit RequestFramer(sim::Sim& sim) : sim_(sim) {}

    // Adds received bytes; returns the answer when they complete a request
    // the simulator answers (the collected bytes are then consumed).
    std::vector<std::uint8_t> feed(std::span<const std::uint8_t> bytes);
    // The request the last answer of feed() was for.
    const std::vector<std::uint8_t>& answered() const { return answered_; }
    // The line went quiet: what was collected is not a request; drop it.
    void quiet() { pending_.clear(); }
    bool pending() const { return !pending_.empty(); }

private:
    sim::Sim& sim_;
    std::vector<std::uint8_t> pending_;
    std::vector<std::uint8_t> answered_;
};

// The time `bytes` bytes take on a line of `baud` (8N1, ten bits a byte).
std::chrono::microseconds wire_time(std::size_t bytes, std::uint32_t baud);
// The quiet time after which collected bytes count as a broken request.
std::chrono::milliseconds quiet_gap(std::uint32_t baud);

struct SimServeOptions {
    bool pace = false;
    // Not zero: the first answer to each request arrives this many
    // milliseconds after the request, after its time-out, as a loaded machine
    // or adapter delivers it; a repeated request is answered at once. What
    // was asked meanwhile is answered right behind the late answer, in one
    // piece, so that a host which sent its retry too early gets both at once.
    std::uint32_t late_ms = 0;
    // Called with the terminal's path once it is ready to serve.
    std::function<void(const std::string& path)> ready;
    std::string adapter_name;  // what is simulated; `ports` shows "simulated {adapter_name}"
};

// Serves `sim` on a new pseudo-terminal, registered as a virtual adapter,
// until SIGINT or SIGTERM; then unregisters and returns.
std::expected<void, std::string> serve_sim(sim::Sim& sim, const SimServeOptions& options);

}  // namespace qelva::cli
