#include "cli/host_commands.hpp"

#include "host/link/commands.hpp"

namespace qelva::cli {

HostCommands::HostCommands() { host::add_link_commands(table_, link_); }

}  // namespace qelva::cli
