#pragma once
// The host's command table as the desktop program builds it for the serial
// side (`ports` and the five link commands over the one port link), so the
// command-line program drives ports exactly as the page does.
#include "host/command_table.hpp"
#include "host/link/link.hpp"

namespace qelva::cli {

class HostCommands {
public:
    HostCommands();
    HostCommands(const HostCommands&) = delete;
    HostCommands& operator=(const HostCommands&) = delete;

    const host::CommandTable& table() const { return table_; }

private:
    host::PortLink link_;
    host::CommandTable table_;
};

}  // namespace qelva::cli
