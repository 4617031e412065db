#pragma once
// What the window's rooms share: the state every signal handler of the
// window reaches (one `Desktop`, on the main thread for the whole run) and
// the entry points each room offers the others.
//
//   window_setup.cpp           the web context, the content scheme, the views
//                              and windows, automation, the run itself
//   channel_gtk.cpp            messages from the page into the dispatch
//                              (channel_dispatch.hpp), work on worker
//                              threads, replies back
//   dialogs_and_downloads.cpp  the native save dialog, downloads the page
//                              starts
//   navigation_policy.cpp      what the page may open, load and ask for
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/window/channel_dispatch.hpp"
#include "host/window/desktop.hpp"

namespace qelva::host::detail {

// The embedded page's origin: our own scheme, served from memory.
inline std::string page_origin() { return std::string(content_scheme) + "://" + std::string(content_host); }

struct Desktop {
    DesktopParts parts;
    SavePicker picker;
    std::unique_ptr<ChannelDispatch> dispatch;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content_manager = nullptr;
    GtkWidget* main_window = nullptr;
    WebKitWebView* main_view = nullptr;
    bool main_view_handed_out = false;
    // When the window's close was last put to the page and not yet answered
    // (monotonic microseconds; 0: none waiting).
    gint64 close_asked_at = 0;
};

// ---- channel_gtk.cpp
gboolean on_channel_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer desktop);
// The dispatch's way off the main thread: a GLib task on a worker thread.
void run_off_main(std::function<CommandResult()> work, std::function<void(CommandResult)> done);
// Waits (briefly) for the calls still running on workers, so no command is
// cut off halfway through a port or file operation when the program ends.
void wait_for_calls_in_flight();

// ---- dialogs_and_downloads.cpp
// The native save dialog, modal to `parent`.
void native_save_picker(GtkWindow* parent, const SaveRequest& request, std::function<void(SaveChoice)> done);
// Downloads of the web context ask the save picker for their file.
void handle_downloads(Desktop* desktop);
// A new page forgets the file handles the old one was given.
void forget_handles_on_new_page(WebKitWebView* view, Desktop* desktop);

// ---- navigation_policy.cpp
// Keeps `view` on the embedded content: no navigation elsewhere, no pop-ups,
// no permissions.
void apply_navigation_policy(WebKitWebView* view, Desktop* desktop);

}  // namespace qelva::host::detail
