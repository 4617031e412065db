#pragma once
// Serial port access for the host.
//
// This module owns everything that touches a serial port: listing the ports
// of the system (enumerate.hpp), recognising the programming adapter among
// them (port_info.hpp), and using one port (this header). It knows nothing of
// devices, telegrams or flows, and it never retries or waits beyond a single
// call's own time-out: the link above it decides that.
//
// The portable surface is small and the operating system sits behind it in one
// file per system (port_linux.cpp, enumerate_linux.cpp); another system adds
// its own pair. Every failure is an Error value whose message is the system's
// own text, read on the failing thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>

#include "host/serial/error.hpp"

namespace qelva::serial {

// The line is always 8 data bits, no parity, 1 stop bit, no flow control.
struct OpenSettings {
    std::uint32_t baud = 9600;
    bool dtr = false;  // the DTR level, set as early as the system allows
};

// One open port, used exclusively: while it is open, another program (or a
// second open in this process) fails to open the same port with
// port_in_use_text. Destroying the object releases the port. Not safe for
// concurrent use; the link serialises all calls.
class Port {
public:
    virtual ~Port() = default;

    virtual const std::string& name() const = 0;

    // Modem lines. A pseudo-terminal has none; there the calls succeed and do
    // nothing, so that simulated adapters behave like real ones.
    virtual std::expected<void, Error> set_rts(bool level) = 0;
    virtual std::expected<void, Error> set_dtr(bool level) = 0;

    // Throws away bytes received and not yet read.
    virtual std::expected<void, Error> clear_input() = 0;

    // Writes every byte and waits until they have left the output buffer.
    virtual std::expected<void, Error> write_all(std::span<const std::uint8_t> bytes) = 0;

    // One read: waits at most `timeout` for input and returns how many bytes
    // were placed into `buffer` (at most its size); 0 when the time-out passed
    // without input. A port that went away (adapter unplugged) is an error.
    virtual std::expected<std::size_t, Error> read(std::span<std::uint8_t> buffer,
                                                   std::chrono::milliseconds timeout) = 0;
};

// Opens `name` (a device path such as /dev/ttyUSB0) with the given settings.
// Fails with port_in_use_text when the port is held elsewhere, with a caller
// error for something that is not a serial port or a baud rate of 0, and with
// the system's text otherwise.
std::expected<std::unique_ptr<Port>, Error> open_port(const std::string& name,
                                                      const OpenSettings& settings);

}  // namespace qelva::serial
