/*
 * Runs the program's GTK window and WebKit view. run_desktop builds one Desktop on its stack,
 * connects every signal handler to it, serves the embedded content under the program's own scheme,
 * and blocks in gtk_main until the main window is destroyed. Channel messages from the page become
 * PendingCall objects: commands and file writes run as GLib tasks on worker threads and are
 * answered on the main thread when each task completes, while save_dialog runs a picker on the
 * main thread and answers from its callback. Navigation, new windows and permission requests are
 * refused unless they stay on the page's own origin. Each committed load clears the save handles
 * and bumps a generation that late dialog answers check.
 */
#include "host/window/desktop.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <exception>
#include <string>
#include <vector>

#include "host/window/channel.hpp"
#include "host/window/serve.hpp"

namespace qelva::host {
namespace {

// The origin every own-content check compares against; is_own_content appends a slash so that a
// longer host sharing this prefix does not pass.
std::string page_origin() { return std::string(content_scheme) + "://" + std::string(content_host); }
std::string page_address() { return page_origin() + "/" + std::string(WindowSettings::content); }

// Everything the window's signal handlers need; lives on the main thread for
// the whole run.
struct Desktop {
    // Copied from run_desktop's argument; the content table, command table and settings are
    // reached through it for the whole run.
    DesktopParts parts;
    SavePicker picker;
    // Maps the numbers handed to the page by save_dialog to the chosen paths. save_write can only
    // write to a path found here, and each committed load empties it.
    SaveHandles save_handles;
    // Counts page loads: a dialog that answers after the page that opened it
    // was replaced hands nothing to the new page.
    std::uint64_t page_generation = 0;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content_manager = nullptr;
    GtkWidget* main_window = nullptr;
    WebKitWebView* main_view = nullptr;
    // Lets an automation session take the already loaded main view once; any later request gets a
    // new window.
    bool main_view_handed_out = false;
};

// ---- serving the embedded content --------------------------------------

void serve_request(WebKitURISchemeRequest* request, gpointer user_data) {
    auto* desktop = static_cast<Desktop*>(user_data);
    Response response;
    // The address is parsed with its escapes kept. An address that cannot be parsed, or whose host
    // differs from content_host, takes the else branch.
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    if (uri && g_strcmp0(g_uri_get_host(uri), std::string(content_host).c_str()) == 0) {
        const char* path = g_uri_get_path(uri);
        // An empty path is served as the root.
        response = resolve(*desktop->parts.content, path && *path ? path : "/");
    } else {
        response = resolve(ContentTable{}, "/");  // 404 with the policy
    }
    if (uri) g_uri_unref(uri);
    if (response.fallback) g_debug("no content at %s, serving the page", webkit_uri_scheme_request_get_path(request));

    // The body points into the content table (or static text), which
    // outlives every request: no copy.
    GInputStream* stream = g_memory_input_stream_new_from_data(response.body.data(),
                                                               static_cast<gssize>(response.body.size()), nullptr);
    // The body length is given up front, so WebKit knows the full size before reading the stream.
    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), response.reason.c_str());
    webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
    // After finishing, this function drops its own references to the response and the stream.
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
    g_object_unref(stream);
}

// ---- the command channel ------------------------------------------------

// One call in flight: created on the main thread, run on a worker, answered
// on the main thread.
struct PendingCall {
    // Referenced in on_channel_message and released in the destructor, so both live as long as the
    // call object, which a task or a dialog callback owns.
    WebKitScriptMessageReply* reply = nullptr;
    JSCContext* js = nullptr;
    // The call holds its own share of the command table, so the worker never reaches into Desktop
    // from another thread.
    std::shared_ptr<const CommandTable> commands;
    std::string name;
    nlohmann::json args;
    // For save_write: the file and its bytes, taken on the main thread.
    std::filesystem::path save_path;
    std::vector<std::uint8_t> save_bytes;
    // Written by a worker or the dialog callback, and read by answer_call on the main thread.
    CommandResult result;

    ~PendingCall() {
        if (reply) webkit_script_message_reply_unref(reply);
        if (js) g_object_unref(js);
    }
};

// A failed result reaches the page as an error message. A success is dumped as compact JSON, with
// invalid UTF-8 replaced rather than throwing, and rebuilt as a script value in the caller's
// context.
void answer(WebKitScriptMessageReply* reply, JSCContext* js, const CommandResult& result) {
    if (!result) {
        webkit_script_message_reply_return_error_message(reply, result.error().c_str());
        return;
    }
    std::string text = result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    JSCValue* value = jsc_value_new_from_json(js, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

void answer_call(PendingCall& call) { answer(call.reply, call.js, call.result); }

// A command that throws (a JSON type error in its argument handling, say)
// fails like any other; a worker thread must never end the program.
CommandResult run_guarded(const std::function<CommandResult()>& run) {
    try {
        return run();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string("command failed"));
    }
}

// Runs on the main thread when the task completes. The call is freed afterwards, by the destroy
// function run_task set, when the task itself is freed.
void on_task_done(GObject*, GAsyncResult* result, gpointer) {
    auto* call = static_cast<PendingCall*>(g_task_get_task_data(G_TASK(result)));
    answer_call(*call);
}

// Calls still running on workers; the program waits for them before it
// ends, so no command is cut off halfway through a port or file operation.
std::atomic<int> calls_in_flight{0};

// Ownership of call passes to the task. Dropping this reference leaves the task alive while the
// thread runs it and its completion callback is pending.
void run_task(GTaskThreadFunc work, PendingCall* call) {
    GTask* task = g_task_new(nullptr, nullptr, on_task_done, nullptr);
    g_task_set_task_data(task, call, [](gpointer p) { delete static_cast<PendingCall*>(p); });
    // Counted before the thread starts, so wait_for_calls_in_flight also sees a call that has not
    // begun.
    ++calls_in_flight;
    g_task_run_in_thread(task, work);
    g_object_unref(task);
}

void run_command_on_worker(GTask* task, gpointer, gpointer task_data, GCancellable*) {
    auto* call = static_cast<PendingCall*>(task_data);
    // The table runs the command by its parsed name and arguments; a throw becomes an error result
    // instead of ending the worker.
    call->result = run_guarded([&] { return call->commands->run(call->name, call->args); });
    g_task_return_boolean(task, TRUE);
    --calls_in_flight;
}

void write_file_on_worker(GTask* task, gpointer, gpointer task_data, GCancellable*) {
    auto* call = static_cast<PendingCall*>(task_data);
    call->result = run_guarded([&]() -> CommandResult {
        // Writes the bytes that were taken on the main thread; a successful write answers the page
        // with null.
        auto written = write_file_atomically(call->save_path, call->save_bytes);
        if (!written) return std::unexpected(written.error());
        return nullptr;
    });
    g_task_return_boolean(task, TRUE);
    --calls_in_flight;
}

// Link commands hold the port for at most about a second each.
void wait_for_calls_in_flight() {
    // Polls every 10 ms, at most 300 times, so the wait after the window closes lasts about three
    // seconds at most; a call still running after that is not waited for.
    for (int i = 0; i < 300 && calls_in_flight.load() > 0; ++i) g_usleep(10 * 1000);
}

// A bad request is answered at once. Otherwise the call moves into a shared pointer, because the
// picker's callback is a copyable std::function and must keep the call alive until the dialog
// answers.
void run_save_dialog(Desktop* desktop, std::unique_ptr<PendingCall> call) {
    auto request = parse_save_request(call->args);
    if (!request) {
        call->result = std::unexpected(request.error());
        answer_call(*call);
        return;
    }
    std::shared_ptr<PendingCall> shared(std::move(call));
    // Captured now, so the callback can tell whether the page that asked is still loaded.
    const auto generation = desktop->page_generation;
    desktop->picker(*request, [desktop, shared, generation](SaveChoice choice) {
        // A load committed while the dialog was open has changed the generation and cleared the
        // handles. The old call then gets null and registers nothing for the new page.
        if (generation != desktop->page_generation) {
            shared->result = nullptr;
        } else if (!choice) {
            shared->result = std::unexpected(choice.error());
        } else if (!*choice) {
            shared->result = nullptr;
        } else {
            auto handle = desktop->save_handles.add(**choice);
            // The page gets the new handle and only the file's name; the full path stays in
            // save_handles.
            shared->result = nlohmann::json{{"handle", handle}, {"name", (*choice)->filename().string()}};
        }
        answer_call(*shared);
    });
}

// Every check that can refuse the call runs on the main thread, where save_handles lives. For
// example, {"handle": 0} or {"handle": "1"} fails before any lookup.
void run_save_write(Desktop* desktop, std::unique_ptr<PendingCall> call) {
    const auto& args = call->args;
    auto handle = args.is_object() ? args.find("handle") : args.end();
    if (handle == args.end() || !handle->is_number_integer() || handle->get<std::int64_t>() <= 0) {
        call->result = std::unexpected(std::string("handle: must be the number the save dialog returned"));
        answer_call(*call);
        return;
    }
    // Only a path returned by a dialog on the current page can be found; it is copied into the
    // call, so the worker never touches save_handles.
    auto path = desktop->save_handles.find(handle->get<std::uint64_t>());
    if (!path) {
        call->result = std::unexpected(std::string("unknown file handle"));
        answer_call(*call);
        return;
    }
    auto bytes = decode_save_data(args);
    if (!bytes) {
        call->result = std::unexpected(bytes.error());
        answer_call(*call);
        return;
    }
    call->save_path = *path;
    call->save_bytes = std::move(*bytes);
    // Ownership passes to the task, and only the disk write runs on the worker.
    run_task(write_file_on_worker, call.release());
}

// Every message, including one that fails to parse, is answered through its reply object.
// Returning TRUE marks the message as handled here.
gboolean on_channel_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer user_data) {
    auto* desktop = static_cast<Desktop*>(user_data);
    auto call = std::make_unique<PendingCall>();
    call->reply = webkit_script_message_reply_ref(reply);
    call->js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
    call->commands = desktop->parts.commands;

    if (!jsc_value_is_string(value)) {
        call->result = std::unexpected(std::string("malformed message: not JSON text"));
        answer_call(*call);
        return TRUE;
    }
    gchar* text = jsc_value_to_string(value);
    auto request = parse_channel_message(text);
    g_free(text);
    if (!request) {
        call->result = std::unexpected(request.error());
        answer_call(*call);
        return TRUE;
    }
    call->name = request->name;
    call->args = std::move(request->args);

    // Commands run on workers. The two services stay on the main thread, the dialog and
    // save_handles both needing it, and any other service name is refused.
    if (request->kind == ChannelRequest::Kind::command) {
        run_task(run_command_on_worker, call.release());
    } else if (request->name == "save_dialog") {
        run_save_dialog(desktop, std::move(call));
    } else if (request->name == "save_write") {
        run_save_write(desktop, std::move(call));
    } else {
        call->result = std::unexpected("unknown service '" + request->name + "'");
        answer_call(*call);
    }
    return TRUE;
}

// ---- the native save dialog ---------------------------------------------

void native_save_picker(GtkWindow* parent, const SaveRequest& request, std::function<void(SaveChoice)> done) {
    // The dialog asks before overwriting, which on_decide_destination relies on when it allows
    // WebKit to overwrite.
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(std::string(AppIdentity::product_name).c_str(), parent,
                                                               GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    for (const auto& f : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.description.c_str());
        for (const auto& mime : f.mime_types) gtk_file_filter_add_mime_type(filter, mime.c_str());
        for (const auto& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
    }
    // The callback is moved to the heap because the signal passes only a pointer. The response
    // handler calls it once, deletes it, and drops the dialog's own reference.
    auto* pending = new std::function<void(SaveChoice)>(std::move(done));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer p) {
                         auto* callback = static_cast<std::function<void(SaveChoice)>*>(p);
                         // Any response other than accept, closing the dialog included, becomes an
                         // empty choice, which callers treat as cancelled.
                         SaveChoice choice = std::optional<std::filesystem::path>{};
                         if (response == GTK_RESPONSE_ACCEPT) {
                             gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                             // A chosen file with no local path becomes an error, not an empty
                             // choice.
                             if (file) {
                                 choice = std::optional<std::filesystem::path>(file);
                                 g_free(file);
                             } else {
                                 choice = std::unexpected(std::string("the chosen file is not a local file"));
                             }
                         }
                         (*callback)(std::move(choice));
                         delete callback;
                         g_object_unref(d);
                     }),
                     pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// ---- downloads the page starts --------------------------------------------

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer user_data) {
    auto* desktop = static_cast<Desktop*>(user_data);
    SaveRequest request;
    // The suggested name passes through safe_file_name before it reaches the dialog. The download
    // is referenced so that it survives until the picker answers, and returning TRUE leaves the
    // destination to be set later.
    request.suggested_name = safe_file_name(suggested ? suggested : "");
    g_object_ref(download);
    desktop->picker(request, [download](SaveChoice choice) {
        // A cancel, an error, or a path that cannot become a file URI all cancel the download.
        if (choice && *choice) {
            gchar* uri = g_filename_to_uri((*choice)->c_str(), nullptr, nullptr);
            webkit_download_set_allow_overwrite(download, TRUE);  // the dialog asked already
            if (uri) webkit_download_set_destination(download, uri);
            else webkit_download_cancel(download);
            g_free(uri);
        } else {
            webkit_download_cancel(download);
        }
        g_object_unref(download);
    });
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer user_data) {
    // Each download gets its own destination handler, bound to the same Desktop.
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), user_data);
}

// ---- what the page may do -------------------------------------------------

bool is_own_content(const char* address) {
    if (!address) return false;
    std::string_view a(address);
    const std::string origin = page_origin() + "/";
    // Own content is an address that starts with the origin plus a slash, or exactly about:blank.
    return a.starts_with(origin) || a == "about:blank";
}

// Nothing is loaded from outside the program: the page cannot navigate the
// window elsewhere (where another site would reach the command channel) nor
// open windows. Downloads and responses of our own origin pass.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    // Responses keep WebKit's default handling. Navigation actions are checked below, and
    // new-window actions never pass.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* address = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Blob addresses the page made itself start with "blob:" followed by the origin and a slash.
    const std::string own_blob = "blob:" + page_origin() + "/";
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        (is_own_content(address) || g_str_has_prefix(address ? address : "", own_blob.c_str())))
        return FALSE;
    g_debug("refused to open %s", address ? address : "(nothing)");
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
    // Denied without asking the user, whatever the page requests; TRUE stops the default handling.
    webkit_permission_request_deny(request);
    return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer user_data) {
    // Only a committed load counts: at that point the new page has replaced the old one, so its
    // handles are dropped and any open dialog sees a different generation.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    auto* desktop = static_cast<Desktop*>(user_data);
    desktop->save_handles.clear();
    ++desktop->page_generation;
}

// ---- windows ----------------------------------------------------------------

WebKitWebView* make_view(Desktop* desktop) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // The page is a form with a few small animations: software painting is
    // ample for it, and it spares every start the graphics context and its
    // shader compilation, which without a graphics card (virtual machines,
    // remote desktops) run on the processor and hold back the first screen.
    // Under automation the web view keeps its default: with software painting
    // WebKitWebDriver's screenshot of some pages never completes (WebKitGTK
    // 2.50), and the end-to-end tests take screenshots.
    if (!desktop->parts.settings->automation)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The page cannot open windows on its own, nor read other files through file addresses.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_user_agent_with_application_details(settings, "QELVA-Konfiguration",
                                                            std::string(AppIdentity::version).c_str());
    // Every view shares the one context and content manager, so each view gets the bridge script,
    // the command channel and the content scheme.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", desktop->context,
                                              "user-content-manager", desktop->content_manager, "settings", settings,
                                              "is-controlled-by-automation", desktop->parts.settings->automation ? TRUE : FALSE,
                                              nullptr));
    g_object_unref(settings);
    // All three handlers share the one Desktop; on_load_changed thereby resets the save state for
    // loads in any view.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), desktop);
    g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), desktop);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), desktop);
    // No pop-up windows: returning nothing refuses them.
    g_signal_connect(view, "create", G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                         return nullptr;
                     }),
                     nullptr);
    return view;
}

// The window's icon is the page's own, when the content has one.
void set_icon(GtkWindow* window, const ContentTable& content) {
    const auto* png = content.find("/icon-192.png");
    if (!png) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // A decode failure leaves the window's default icon. The loader is closed on the failure
    // branch too, before it is released.
    if (gdk_pixbuf_loader_write(loader, png->data(), png->size(), nullptr) && gdk_pixbuf_loader_close(loader, nullptr)) {
        if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) gtk_window_set_icon(window, icon);
    } else {
        gdk_pixbuf_loader_close(loader, nullptr);
    }
    g_object_unref(loader);
}

GtkWidget* make_window(Desktop* desktop, WebKitWebView* view) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), std::string(WindowSettings::title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), WindowSettings::width, WindowSettings::height);
    // The label serves as both the window role and the widget name.
    gtk_window_set_role(GTK_WINDOW(window), std::string(WindowSettings::label).c_str());
    gtk_widget_set_name(window, std::string(WindowSettings::label).c_str());
    // The view is the window's only child.
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // window.close() from the page, or a WebDriver session ending.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    set_icon(GTK_WINDOW(window), *desktop->parts.content);
    return window;
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer user_data) {
    auto* desktop = static_cast<Desktop*>(user_data);
    // The first request of a session receives the already loaded main view; the flag keeps a later
    // request from getting it again.
    if (!desktop->main_view_handed_out && desktop->main_view) {
        desktop->main_view_handed_out = true;
        return desktop->main_view;
    }
    // A session asking for a further browsing context gets its own window.
    WebKitWebView* view = make_view(desktop);
    // The new window is not tied to gtk_main_quit, so closing it leaves the program running.
    GtkWidget* window = make_window(desktop, view);
    gtk_widget_show_all(window);
    return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(AppIdentity::product_name).c_str());
    webkit_application_info_set_version(info, 0, 1, 2);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    // Sessions ask for their views through on_automation_create_view, with the same Desktop.
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), user_data);
}

}  // namespace

bool run_desktop(const DesktopParts& parts) {
    // Returns false only when GTK cannot start, for instance with no display. Otherwise the
    // function runs until the main window is destroyed and returns true.
    if (!gtk_init_check(nullptr, nullptr)) return false;
    g_set_prgname(std::string(AppIdentity::identifier).c_str());
    g_set_application_name(std::string(AppIdentity::product_name).c_str());

    // Desktop lives in this stack frame. Each handler gets its address, which stays valid because
    // the handlers run inside gtk_main below.
    Desktop desktop;
    desktop.parts = parts;

    const std::string data_dir = parts.settings->data_dir.string();
    const std::string cache_dir = parts.settings->cache_dir.string();
    // The page's stored data and its cache go under the configured folders.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
    desktop.context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_set_sandbox_enabled(desktop.context, TRUE);
    // A memory cache, however small, is what lets the page's preloaded fonts
    // serve its style sheet; without one each font is fetched twice, the
    // second time only after the first layout.
    webkit_web_context_set_cache_model(desktop.context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);

    const std::string scheme(content_scheme);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(desktop.context);
    // A secure origin of its own: 'self' in the policy means exactly the
    // embedded content, and fetch and module scripts work on it.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    // Every request on the content scheme goes to serve_request with this Desktop.
    webkit_web_context_register_uri_scheme(desktop.context, scheme.c_str(), serve_request, &desktop, nullptr);

    g_signal_connect(desktop.context, "download-started", G_CALLBACK(on_download_started), &desktop);
    if (parts.settings->automation) {
        webkit_web_context_set_automation_allowed(desktop.context, TRUE);
        g_signal_connect(desktop.context, "automation-started", G_CALLBACK(on_automation_started), &desktop);
    }

    desktop.content_manager = webkit_user_content_manager_new();
    // The handler name and the signal detail below must both equal channel_name, or messages never
    // reach on_channel_message.
    webkit_user_content_manager_register_script_message_handler_with_reply(desktop.content_manager,
                                                                            std::string(channel_name).c_str(), nullptr);
    g_signal_connect(desktop.content_manager,
                     ("script-message-with-reply-received::" + std::string(channel_name)).c_str(),
                     G_CALLBACK(on_channel_message), &desktop);
    const std::string script(bridge_script());
    // The bridge script is injected into the top frame at document start, so it is in place before
    // any of the page's own scripts run.
    WebKitUserScript* bridge =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(desktop.content_manager, bridge);
    webkit_user_script_unref(bridge);

    desktop.main_view = make_view(&desktop);
    // The main window is made before the picker, because the native picker needs it as its parent.
    // A picker given in parts takes precedence.
    desktop.main_window = make_window(&desktop, desktop.main_view);
    GtkWindow* parent = GTK_WINDOW(desktop.main_window);
    desktop.picker = parts.save_picker ? parts.save_picker
                                       : SavePicker([parent](const SaveRequest& r, std::function<void(SaveChoice)> d) {
                                             native_save_picker(parent, r, std::move(d));
                                         });
    // Destroying the main window, whether the user closes it or the page calls close, ends
    // gtk_main.
    g_signal_connect(desktop.main_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // The address is the origin, a slash, and WindowSettings::content.
    webkit_web_view_load_uri(desktop.main_view, page_address().c_str());
    gtk_widget_show_all(desktop.main_window);
    gtk_main();
    // Workers may still be running commands when the loop ends; waiting here keeps their port and
    // file operations from being cut off, for about three seconds at most.
    wait_for_calls_in_flight();

    // The context and content manager are released only after the wait, once no call can still
    // answer through them.
    g_object_unref(desktop.content_manager);
    g_object_unref(desktop.context);
    return true;
}

}  // namespace qelva::host
