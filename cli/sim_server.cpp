#include "cli/sim_server.hpp"

#include <algorithm>
#include <utility>

namespace qelva::cli {

std::vector<std::uint8_t> RequestFramer::feed(std::span<const std::uint8_t> bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    auto answer = sim_.handle(pending_);
    if (!answer.empty()) answered_ = std::exchange(pending_, {});
    return answer;
}

std::chrono::microseconds wire_time(std::size_t bytes, std::uint32_t baud) {
    if (baud == 0) return std::chrono::microseconds::zero();
    return std::chrono::microseconds(static_cast<std::int64_t>(bytes) * 10 * 1'000'000 / baud);
}

std::chrono::milliseconds quiet_gap(std::uint32_t baud) {
    // A pseudo-terminal delivers a telegram in one piece, but a busy machine
    // may still split it: a floor well above the scheduler's jitter keeps a
    // slow test from losing a request.
    constexpr std::chrono::milliseconds floor{20};
    const auto chars = std::chrono::ceil<std::chrono::milliseconds>(wire_time(1, baud) * 7 / 2);
    return std::max(floor, chars);
}

}  // namespace qelva::cli
