#include "host/window/desktop.hpp"
#include "host/window/startup.hpp"

// The link and update commands live in their own modules; the build links
// each one that exists and defines QELVA_HAVE_<MODULE>.
#if QELVA_HAVE_LINK
#include "host/link/commands.hpp"
#include "host/link/link.hpp"
#endif
#if QELVA_HAVE_UPDATE
#include "host/update/platform.hpp"
#include "host/update/update_commands.hpp"
#include "host/update/update_settings.hpp"
#endif

namespace qelva::host {

CommandTable make_command_table([[maybe_unused]] const AppSettings& settings) {
    CommandTable table;
#if QELVA_HAVE_LINK
    // The process's one link, created closed; it outlives every command.
    static PortLink link;
    add_link_commands(table, link,
                      {.virtual_adapters = settings.simulators ? serial::VirtualAdapters::include
                                                               : serial::VirtualAdapters::leave_out,
                       .listed_ports_only = true});
#endif
#if QELVA_HAVE_UPDATE
    // Once the installer runs, the program ends the way closing its window
    // does (local storage written out, commands in flight finished), not
    // with an abrupt exit in the middle of the page's work.
    UpdateEnvironment environment{make_system_platform(), request_quit};
    // What an earlier install left in its private folder goes now.
    environment.platform->remove_earlier_installers();
    add_update_commands(table, build_update_settings(), std::move(environment));
#endif
    return table;
}

}  // namespace qelva::host
