#pragma once
// The desktop window: one window with a web view that shows the embedded
// page from memory under the content security policy, and the command
// channel between page and host. Linux has a GTK window with WebKit (its
// rooms are listed in detail/window_state.hpp), Windows a Win32 window with
// WebView2 (windows/); both share the content, the policy, the navigation
// rules and the channel's dispatch, and differ only in their glue.
//
// Threads: the window, its web view and every object below live on the main
// thread. Commands run on worker threads (one per call) and only touch the
// immutable command table; their replies come back to the main thread.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "host/command_table.hpp"
#include "host/window/app_settings.hpp"
#include "host/window/content_table.hpp"
#include "host/window/save_service.hpp"

namespace qelva::host {

struct DesktopParts {
    const AppSettings* settings = nullptr;
    const ContentTable* content = nullptr;
    std::shared_ptr<const CommandTable> commands;
    // Empty: the native save dialog. Tests put a scripted one here.
    SavePicker save_picker;
};

// Opens the window "main" and runs until it is closed. Fails with the reason
// the window cannot be shown (no display, no web view on this system).
std::expected<void, std::string> run_desktop(const DesktopParts& parts);

// Where this user's program data and caches belong on this system.
struct UserFolders {
    std::filesystem::path data;
    std::filesystem::path cache;
};
UserFolders user_folders();

// Ends the run the way closing the window does: the page's storage is
// written out and commands in flight finish. Callable from any thread.
void request_quit();

}  // namespace qelva::host
