#include "host/serial/pty.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>

#include <cerrno>

namespace qelva::serial {

std::expected<PseudoTerminal, Error> open_pseudo_terminal() {
    PseudoTerminal pty;
    pty.master.reset(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.master) return std::unexpected(system_error(errno));
    if (::grantpt(pty.master.get()) != 0 || ::unlockpt(pty.master.get()) != 0) {
        return std::unexpected(system_error(errno));
    }
    char path[128];
    if (const int code = ::ptsname_r(pty.master.get(), path, sizeof path); code != 0) {
        return std::unexpected(system_error(code));
    }
    pty.slave_path = path;
    pty.slave_keeper.reset(::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!pty.slave_keeper) return std::unexpected(system_error(errno));

    // The pair shares one termios: raw, so no byte of a telegram is echoed,
    // translated or taken as a control character before the host's own open
    // sets the line up the same way.
    termios tio{};
    if (::tcgetattr(pty.slave_keeper.get(), &tio) != 0) return std::unexpected(system_error(errno));
    ::cfmakeraw(&tio);
    if (::tcsetattr(pty.slave_keeper.get(), TCSANOW, &tio) != 0) {
        return std::unexpected(system_error(errno));
    }
    return pty;
}

}  // namespace qelva::serial
