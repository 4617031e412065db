#pragma once
// Capture texts: recorded conversations with a device in the form the trace
// log writes them ("08:05:03.042 TX 01 11 …", "08:05:03.090 RX … [49 B]").
// Only request and answer lines matter; every other line is ignored, so a
// whole trace log can be used as it was saved.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelva::sim {

// One byte of a captured answer; an empty entry is a byte whose value was
// not recorded ("**").
using CapturedByte = std::optional<std::uint8_t>;

struct Exchange {
    std::vector<std::uint8_t> request;  // unknown request bytes count as 0x00
    std::vector<CapturedByte> answer;
};

enum class CaptureError { RxWithoutTx, HexByte };

std::string_view message(CaptureError error);

// A request line without answer is dropped when the next request line comes.
std::expected<std::vector<Exchange>, CaptureError> parse_capture(std::string_view text);

}  // namespace qelva::sim
