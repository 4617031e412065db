#pragma once
// What the window's rooms share: the state every signal handler of the
// window reaches (one `Desktop`, on the main thread for the whole run), one
// command call in flight, and the entry points each room offers the others.
//
//   window_setup.cpp           the web context, the content scheme, the views
//                              and windows, automation, the run itself
//   channel_dispatch.cpp       messages from the page: commands to worker
//                              threads, services to the dialogs, replies back
//   dialogs_and_downloads.cpp  the save dialog, the save service's file
//                              handles, downloads the page starts
//   navigation_policy.cpp      what the page may open, load and ask for
#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/window/desktop.hpp"

namespace qelva::host::detail {

// The embedded page's origin: our own scheme, served from memory.
inline std::string page_origin() { return std::string(content_scheme) + "://" + std::string(content_host); }

struct Desktop {
    DesktopParts parts;
    SavePicker picker;
    SaveHandles save_handles;
    // Counts page loads: a dialog that answers after the page that opened it
    // was replaced hands nothing to the new page.
    std::uint64_t page_generation = 0;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content_manager = nullptr;
    GtkWidget* main_window = nullptr;
    WebKitWebView* main_view = nullptr;
    bool main_view_handed_out = false;
    // When the window's close was last put to the page and not yet answered
    // (monotonic microseconds; 0: none waiting).
    gint64 close_asked_at = 0;
};

// One call in flight: created on the main thread, run on a worker, answered
// on the main thread.
struct PendingCall {
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* js = nullptr;
    std::shared_ptr<const CommandTable> commands;
    std::string name;
    nlohmann::json args;
    // For save_write: the file and its bytes, taken on the main thread.
    std::filesystem::path save_path;
    std::vector<std::uint8_t> save_bytes;
    CommandResult result;

    PendingCall() = default;
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;
    ~PendingCall();
};

// ---- channel_dispatch.cpp
gboolean on_channel_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer desktop);
// Replies to the page with the call's result.
void answer_call(PendingCall& call);
// Runs `work` on a worker thread; the call is answered and freed on the main
// thread when it is done.
void run_task(GTaskThreadFunc work, PendingCall* call);
// `run`'s result; an exception becomes its failure text.
CommandResult run_guarded(const std::function<CommandResult()>& run);
// Marks the end of a worker's part of a call (see wait_for_calls_in_flight).
void worker_done();
// Waits (briefly) for the calls still running on workers, so no command is
// cut off halfway through a port or file operation when the program ends.
void wait_for_calls_in_flight();

// ---- dialogs_and_downloads.cpp
void run_save_dialog(Desktop* desktop, std::unique_ptr<PendingCall> call);
void run_save_write(Desktop* desktop, std::unique_ptr<PendingCall> call);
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
