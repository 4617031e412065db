#pragma once
// The desktop window: one GTK window with a WebKit web view that shows the
// embedded page from memory under the content security policy, and the
// command channel between page and host. Its rooms (window set-up, the
// channel's dispatch, dialogs and downloads, the navigation policy) are
// listed in detail/window_state.hpp.
//
// Threads: GTK, WebKit and every object below live on the main thread.
// Commands run on GLib's worker threads (one task per call) and only touch
// the immutable command table; their replies come back to the main thread
// through the task's completion.
#include <memory>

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

// Opens the window "main" and runs until it is closed. Returns false when
// the window system cannot be used (no display).
bool run_desktop(const DesktopParts& parts);

}  // namespace qelva::host
