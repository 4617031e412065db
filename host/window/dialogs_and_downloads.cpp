// Dialogs and downloads: the native save dialog behind the save service
// (save_service.hpp, channel_dispatch.hpp) and the downloads the page starts,
// which ask the same dialog for their file. Dialogs run on the main thread.
#include "host/window/detail/window_state.hpp"

namespace qelva::host::detail {
namespace {

// Answers WebKit's question of where a download goes by asking the window's save picker, with the
// page's suggested name reduced by safe_file_name.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer user_data) {
    auto* desktop = static_cast<Desktop*>(user_data);
    SaveRequest request;
    request.suggested_name = safe_file_name(suggested ? suggested : "");
    // The picker answers after this handler returns, so the callback holds its own reference to
    // the download and drops it when it is done.
    g_object_ref(download);
    desktop->picker(request, [download](SaveChoice choice) {
        // A cancelled dialog (an empty optional) and a dialog error both cancel the download.
        if (choice && *choice) {
            gchar* uri = g_filename_to_uri((*choice)->c_str(), nullptr, nullptr);
            webkit_download_set_allow_overwrite(download, TRUE);  // the dialog asked already
            // g_filename_to_uri fails on a path that is not absolute, and the download is then
            // cancelled.
            if (uri) webkit_download_set_destination(download, uri);
            else webkit_download_cancel(download);
            g_free(uri);
        } else {
            webkit_download_cancel(download);
        }
        g_object_unref(download);
    });
    // TRUE claims the decision, so the download waits for the callback to set a destination or
    // cancel.
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer user_data) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), user_data);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer user_data) {
    // Only a committed load counts, when the new document has replaced the old one; the start,
    // redirects and finish of the same load are ignored.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    static_cast<Desktop*>(user_data)->dispatch->new_page();
}

}  // namespace

void native_save_picker(GtkWindow* parent, const SaveRequest& request, std::function<void(SaveChoice)> done) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(std::string(AppIdentity::product_name).c_str(), parent,
                                                               GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // The dialog itself asks before replacing a file, which is why downloads allow overwriting.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    for (const auto& f : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.description.c_str());
        for (const auto& mime : f.mime_types) gtk_file_filter_add_mime_type(filter, mime.c_str());
        for (const auto& pattern : f.patterns) gtk_file_filter_add_pattern(filter, pattern.c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the filter
    }
    // The callback lives on the heap until the response handler runs it once and deletes it; the
    // dialog is released there too.
    auto* pending = new std::function<void(SaveChoice)>(std::move(done));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer p) {
                         auto* callback = static_cast<std::function<void(SaveChoice)>*>(p);
                         // Any response but accept, closing the dialog included, starts as an
                         // empty choice, which means cancelled.
                         SaveChoice choice = std::optional<std::filesystem::path>{};
                         if (response == GTK_RESPONSE_ACCEPT) {
                             gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d));
                             // A chosen file with no local path becomes an error instead of a
                             // path.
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

// Registered once on the web context, so every download it starts goes through
// on_download_started.
void handle_downloads(Desktop* desktop) {
    g_signal_connect(desktop->context, "download-started", G_CALLBACK(on_download_started), desktop);
}

void forget_handles_on_new_page(WebKitWebView* view, Desktop* desktop) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), desktop);
}

}  // namespace qelva::host::detail
