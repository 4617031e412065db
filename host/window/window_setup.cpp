// The window set-up: the web context with its data folders and our own
// secure scheme that serves the embedded content (serve.hpp), the one
// content manager with the channel and the bridge script, the web views and
// their windows, WebDriver automation, and the run from the first page load
// to the last command in flight. The other rooms attach their handlers here
// (detail/window_state.hpp lists them).
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <string>

#include "host/window/channel.hpp"
#include "host/window/desktop.hpp"
#include "host/window/detail/window_state.hpp"
#include "host/window/serve.hpp"

namespace qelva::host {
namespace {

using detail::Desktop;

std::string page_address() { return detail::page_origin() + "/" + std::string(WindowSettings::content); }

void serve_request(WebKitURISchemeRequest* request, gpointer user_data) {
    auto* desktop = static_cast<Desktop*>(user_data);
    Response response;
    GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
    if (uri && g_strcmp0(g_uri_get_host(uri), std::string(content_host).c_str()) == 0) {
        const char* path = g_uri_get_path(uri);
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
    WebKitURISchemeResponse* answer = webkit_uri_scheme_response_new(stream, static_cast<gint64>(response.body.size()));
    webkit_uri_scheme_response_set_status(answer, static_cast<guint>(response.status), response.reason.c_str());
    webkit_uri_scheme_response_set_content_type(answer, response.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(answer, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, answer);
    g_object_unref(answer);
    g_object_unref(stream);
}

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
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_user_agent_with_application_details(settings, "QELVA-Konfiguration",
                                                            std::string(AppIdentity::version).c_str());
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", desktop->context,
                                              "user-content-manager", desktop->content_manager, "settings", settings,
                                              "is-controlled-by-automation", desktop->parts.settings->automation ? TRUE : FALSE,
                                              nullptr));
    g_object_unref(settings);
    detail::apply_navigation_policy(view, desktop);
    detail::forget_handles_on_new_page(view, desktop);
    return view;
}

// The window's icon is the page's own, when the content has one.
void set_icon(GtkWindow* window, const ContentTable& content) {
    const auto* png = content.find("/icon-192.png");
    if (!png) return;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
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
    gtk_window_set_role(GTK_WINDOW(window), std::string(WindowSettings::label).c_str());
    gtk_widget_set_name(window, std::string(WindowSettings::label).c_str());
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // window.close() from the page, or a WebDriver session ending.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    set_icon(GTK_WINDOW(window), *desktop->parts.content);
    return window;
}

// Closing the window asks the page first, as a browser closing a tab does:
// a page that is writing to a device asks through `beforeunload` (cutting
// the write would leave the device half written) and WebKit puts that
// question in the window; the window goes through the view's "close" once
// the page lets it (at once when it does not ask). A page that has not
// answered a close request within a few seconds is hung: the next one closes
// the window without it.
constexpr gint64 unanswered_close_us = 5 * G_USEC_PER_SEC;

gboolean on_close_requested(GtkWidget*, GdkEvent*, gpointer user_data) {
    auto* desktop = static_cast<Desktop*>(user_data);
    const gint64 now = g_get_monotonic_time();
    if (desktop->close_asked_at != 0 && now - desktop->close_asked_at > unanswered_close_us) return FALSE;
    desktop->close_asked_at = now;
    webkit_web_view_try_close(desktop->main_view);
    return TRUE;
}

// The page asked back: it is alive, and whatever the user answers decides.
gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer user_data) {
    if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
        static_cast<Desktop*>(user_data)->close_asked_at = 0;
    }
    return FALSE;  // WebKit shows it
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer user_data) {
    auto* desktop = static_cast<Desktop*>(user_data);
    if (!desktop->main_view_handed_out && desktop->main_view) {
        desktop->main_view_handed_out = true;
        return desktop->main_view;
    }
    // A session asking for a further browsing context gets its own window.
    WebKitWebView* view = make_view(desktop);
    GtkWidget* window = make_window(desktop, view);
    gtk_widget_show_all(window);
    return view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(AppIdentity::product_name).c_str());
    webkit_application_info_set_version(info, qelva::build::version_major, qelva::build::version_minor,
                                        qelva::build::version_patch);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), user_data);
}

}  // namespace

UserFolders user_folders() {
    const char* data = g_get_user_data_dir();
    const char* cache = g_get_user_cache_dir();
    return {data ? data : "", cache ? cache : ""};
}

void request_quit() {
    g_idle_add(
        [](gpointer) -> gboolean {
            gtk_main_quit();
            return G_SOURCE_REMOVE;
        },
        nullptr);
}

std::expected<void, std::string> run_desktop(const DesktopParts& parts) {
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open a display"));
    g_set_prgname(std::string(AppIdentity::identifier).c_str());
    g_set_application_name(std::string(AppIdentity::product_name).c_str());

    Desktop desktop;
    desktop.parts = parts;

    const std::string data_dir = parts.settings->data_dir.string();
    const std::string cache_dir = parts.settings->cache_dir.string();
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
    webkit_web_context_register_uri_scheme(desktop.context, scheme.c_str(), serve_request, &desktop, nullptr);

    detail::handle_downloads(&desktop);
    if (parts.settings->automation) {
        webkit_web_context_set_automation_allowed(desktop.context, TRUE);
        g_signal_connect(desktop.context, "automation-started", G_CALLBACK(on_automation_started), &desktop);
    }

    desktop.content_manager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(desktop.content_manager,
                                                                            std::string(channel_name).c_str(), nullptr);
    g_signal_connect(desktop.content_manager,
                     ("script-message-with-reply-received::" + std::string(channel_name)).c_str(),
                     G_CALLBACK(detail::on_channel_message), &desktop);
    const std::string script = bridge_script(ChannelTransport::webkit_reply);
    WebKitUserScript* bridge =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(desktop.content_manager, bridge);
    webkit_user_script_unref(bridge);

    desktop.main_view = make_view(&desktop);
    desktop.main_window = make_window(&desktop, desktop.main_view);
    GtkWindow* parent = GTK_WINDOW(desktop.main_window);
    desktop.picker = parts.save_picker ? parts.save_picker
                                       : SavePicker([parent](const SaveRequest& r, std::function<void(SaveChoice)> d) {
                                             detail::native_save_picker(parent, r, std::move(d));
                                         });
    desktop.dispatch = std::make_unique<ChannelDispatch>(parts.commands, desktop.picker, detail::run_off_main);
    g_signal_connect(desktop.main_window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(desktop.main_window, "delete-event", G_CALLBACK(on_close_requested), &desktop);
    g_signal_connect(desktop.main_view, "script-dialog", G_CALLBACK(on_script_dialog), &desktop);

    webkit_web_view_load_uri(desktop.main_view, page_address().c_str());
    gtk_widget_show_all(desktop.main_window);
    gtk_main();
    detail::wait_for_calls_in_flight();

    g_object_unref(desktop.content_manager);
    g_object_unref(desktop.context);
    return {};
}

}  // namespace qelva::host
