#pragma once
// Start-up of the desktop program, in three steps with no partial start:
//   1. build the application settings and the table of embedded content on a
//      thread with an 8 MiB stack (the content is unpacked there);
//   2. build the command table (link state, updater, commands);
//   3. open the window "main", show the page and run until it closes.
// A failure in any step prints a message and ends with exit code 101.
#include <functional>
#include <span>

#include "host/command_table.hpp"
#include "host/window/app_settings.hpp"
#include "host/window/embedded_files.hpp"
#include "host/window/save_service.hpp"

namespace qelva::host {

inline constexpr int startup_failure_exit_code = 101;

struct StartOptions {
    std::span<const EmbeddedFile> files;
    // Test builds add commands of their own; the product adds none.
    std::function<void(CommandTable&)> add_commands;
    // Empty: the native save dialog.
    SavePicker save_picker;
};

int start_desktop(int argc, char** argv, const StartOptions& options);

// The host's commands: the link commands and the update commands, each set
// when the program is built with it. Nothing else is reachable from the page.
// The link commands reach the listed ports only, simulators among them when
// the settings ask for them.
CommandTable make_command_table(const AppSettings& settings);

}  // namespace qelva::host
