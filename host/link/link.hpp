#pragma once
// The host's one serial link (`PortLink`; the flow driver's `Link` is the
// abstract line a flow runs over, of which the command-line program makes one
// on top of these commands).
//
// The page reaches the adapter only through the link commands (commands.hpp),
// and those only through this object: one lock around either "closed" or
// "open" (a port name and its open port). Every operation holds the lock for
// its whole run, blocking port calls included, so commands arriving on
// several worker threads act one after another and never interleave bytes.
// The link decides retries and waits; the port layer below does single calls.
//
// Failure texts are what the page shows as technical detail: "port not open"
// for use of a closed link, otherwise the port layer's (the system's) text.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/serial/port.hpp"

namespace qelva::host {

inline constexpr const char* port_not_open_text = "port not open";

class PortLink {
public:
    using Opener = std::function<std::expected<std::unique_ptr<serial::Port>, serial::Error>(
        const std::string& name, const serial::OpenSettings& settings)>;

    static constexpr int open_attempts = 10;
    static constexpr std::chrono::milliseconds open_retry_pause{100};
    static constexpr std::chrono::milliseconds read_timeout{10};
    static constexpr std::uint32_t max_wait_ms = 1000;
    static constexpr std::size_t max_receive = 256;

    // A closed link that opens real ports.
    PortLink();
    // A closed link that opens ports through `opener` (tests put a fake port here).
    explicit PortLink(Opener opener);

    PortLink(const PortLink&) = delete;
    PortLink& operator=(const PortLink&) = delete;

    // Closes whatever is open, then opens `name` with DTR at `dtr` from the
    // start, trying up to 10 times 100 ms apart, then sets RTS and DTR. On
    // failure the link is closed and the text is the last attempt's.
    std::expected<void, std::string> open(const std::string& name, std::uint32_t baud, bool rts,
                                          bool dtr);
    // Clears the input (so what is read afterwards answers these bytes),
    // writes every byte and waits until they are sent.
    std::expected<void, std::string> send(std::span<const std::uint8_t> bytes);
    // The bytes of the first read that brings any (1 to 256), or none once
    // min(wait_ms, 1000) ms passed; always reads at least once, and no read
    // waits beyond that time.
    std::expected<std::vector<std::uint8_t>, std::string> receive(std::uint32_t wait_ms);
    // Throws away the input received so far.
    std::expected<void, std::string> discard();
    // Releases the port; closing a closed link does nothing.
    void close();

    // The name of the open port; nullopt while closed.
    std::optional<std::string> open_port_name() const;

private:
    mutable std::mutex mutex_;
    Opener opener_;
    std::unique_ptr<serial::Port> port_;  // null while closed
};

}  // namespace qelva::host
