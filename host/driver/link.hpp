#pragma once
// What the flow driver needs of a line to a device. The desktop's serial link,
// the simulator link and test scripts implement it. Every operation returns
// its result or the error text that becomes the flow's "failed" reply.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace qelva::host {

using Bytes = std::vector<std::uint8_t>;
// From the answer bytes collected so far to the length the whole answer needs.
using ExpectedLen = std::function<std::size_t(std::span<const std::uint8_t>)>;

class Link {
public:
    virtual ~Link() = default;

    // True when time does not matter to this link: the driver skips sleep steps.
    virtual bool instant() const = 0;
    // Makes the line ready with this baud rate and these RTS and DTR levels.
    virtual std::expected<void, std::string> open(std::uint32_t baud, bool rts, bool dtr) = 0;
    // Throws away input received so far and returns it (may be empty).
    virtual std::expected<Bytes, std::string> discard() = 0;
    // Sends the request and collects the answer until expected_len(collected)
    // bytes are there or the time-out passes; returns what was collected,
    // fewer bytes (or none) on a time-out. Fails only when the line fails.
    virtual std::expected<Bytes, std::string> transact(std::span<const std::uint8_t> request,
                                                       const ExpectedLen& expected_len,
                                                       std::uint32_t timeout_ms) = 0;
    // Releases the line.
    virtual std::expected<void, std::string> close() = 0;
};

}  // namespace qelva::host
