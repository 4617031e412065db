#include <gtest/gtest.h>

#include "host/window/startup.hpp"

namespace qelva::host {
namespace {

// The page reaches exactly the host's commands: those of every module this
// program is built with, and no test command.
TEST(CommandSetupTest, TheProgramsTableHoldsTheHostCommandsOfItsModules) {
    const CommandTable table = make_command_table(AppSettings{});
#if QELVA_HAVE_LINK
    for (const char* name : {"ports", "link_open", "link_send", "link_receive", "link_discard", "link_close"})
        EXPECT_TRUE(table.contains(name)) << name;
#endif
#if QELVA_HAVE_UPDATE
    for (const char* name : {"update_check", "update_install", "open_download_page"})
        EXPECT_TRUE(table.contains(name)) << name;
#endif
    for (const char* name : {"test_echo", "test_fail", "test_sleep", "save_dialog", "save_write"})
        EXPECT_FALSE(table.contains(name)) << name;
}

}  // namespace
}  // namespace qelva::host
