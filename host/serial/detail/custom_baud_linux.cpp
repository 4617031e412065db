/*
 * Reads the port's termios2 settings and replaces the standard speed code of both directions with
 * BOTHER, so the kernel uses c_ispeed and c_ospeed as given, then writes the settings back. Either
 * failing ioctl returns its errno.
 */
#include "host/serial/detail/custom_baud_linux.hpp"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace qelva::serial::detail {

int set_custom_baud(int fd, std::uint32_t baud) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) return errno;
    tio.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    if (::ioctl(fd, TCSETS2, &tio) != 0) return errno;
    return 0;
}

}  // namespace qelva::serial::detail
