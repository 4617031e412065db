#pragma once
// Rates outside the termios table go through the kernel's termios2 interface.
// Its header clashes with <termios.h>, so it lives in a translation unit of
// its own.
#include <cstdint>

namespace qelva::serial::detail {

// Sets input and output speed of `fd` to `baud`; returns 0 or an errno value.
int set_custom_baud(int fd, std::uint32_t baud);

}  // namespace qelva::serial::detail
