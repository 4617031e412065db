#pragma once
// The baud rate a terminal is set to, also a rate outside the termios table
// (read with termios2, whose header clashes with <termios.h>).
#include <cstdint>
#include <optional>

namespace qelva::cli::detail {

// The output speed of the terminal `fd` in bits per second; none when it
// cannot be read or is 0.
std::optional<std::uint32_t> line_baud(int fd);

// Sets the terminal's speed to `baud` bits per second; false when it cannot.
bool set_line_baud(int fd, std::uint32_t baud);

}  // namespace qelva::cli::detail
