#pragma once
// A pseudo-terminal pair for serving a simulated device: the simulator reads
// requests from and writes answers to the master side, and the host opens the
// slave side by its path like any serial port (modem-line calls are accepted
// and do nothing there).
#include <expected>
#include <string>

#include "host/serial/error.hpp"
#include "host/serial/unique_fd.hpp"

namespace qelva::serial {

struct PseudoTerminal {
    UniqueFd master;  // raw mode, blocking, close-on-exec
    // Kept open so the master never sees the hang-up (EIO on read) that
    // otherwise follows each time the host closes its link. It takes no lock,
    // so the host's exclusive open still works.
    UniqueFd slave_keeper;
    std::string slave_path;  // e.g. /dev/pts/4; the name for `link_open`
};

std::expected<PseudoTerminal, Error> open_pseudo_terminal();

}  // namespace qelva::serial
