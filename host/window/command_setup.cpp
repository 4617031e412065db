#include "host/window/startup.hpp"

// The link and update commands live in their own modules; the build links
// each one that exists and defines QELVA_HAVE_<MODULE>.
#if QELVA_HAVE_LINK
#include "host/link/link_commands.hpp"
#endif
#if QELVA_HAVE_UPDATE
#include "host/update/update_commands.hpp"
#endif

namespace qelva::host {

CommandTable make_command_table() {
    CommandTable table;
#if QELVA_HAVE_LINK
    add_link_commands(table);
#endif
#if QELVA_HAVE_UPDATE
    add_update_commands(table);
#endif
    return table;
}

}  // namespace qelva::host
