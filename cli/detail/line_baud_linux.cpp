/*
 * Reads and sets a terminal's speed through the termios2 ioctls, which carry the rate as a plain
 * number.
 */
#include "cli/detail/line_baud_linux.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace qelva::cli::detail {

std::optional<std::uint32_t> line_baud(int fd) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0 || tio.c_ospeed == 0) return std::nullopt;
    return static_cast<std::uint32_t>(tio.c_ospeed);
}

bool set_line_baud(int fd, std::uint32_t baud) {
    termios2 tio{};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return false;
    // Clearing CBAUD and setting BOTHER makes the driver take c_ospeed and c_ispeed as the rate.
    tio.c_cflag &= ~CBAUD;
    tio.c_cflag |= BOTHER;
    tio.c_ospeed = baud;
    tio.c_ispeed = baud;
    return ::ioctl(fd, TCSETS2, &tio) == 0;
}

}  // namespace qelva::cli::detail
