#include "cli/host_commands.hpp"

#include "host/link/commands.hpp"

namespace qelva::cli {

// `qelva` lists the simulators its user started and opens the port its user
// names, listed or not (a terminal of a test rig, a port the enumeration
// cannot see).
HostCommands::HostCommands() {
    host::add_link_commands(table_, link_, {.virtual_adapters = serial::VirtualAdapters::include,
                                            .listed_ports_only = false});
}

}  // namespace qelva::cli
