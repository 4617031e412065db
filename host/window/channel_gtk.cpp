// The command channel's WebKitGTK glue: messages arrive through the script
// message handler and get their reply through its reply object; work runs as
// GLib tasks on worker threads and comes back through the task's completion
// on the main thread. What a message means is channel_dispatch.hpp's.
#include <atomic>

#include "host/window/detail/window_state.hpp"

namespace qelva::host::detail {
namespace {

// The page's reply object and its script context, held until the call is
// answered.
struct PageReply {
    WebKitScriptMessageReply* reply;
    JSCContext* js;
    PageReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
    PageReply(const PageReply&) = delete;
    PageReply& operator=(const PageReply&) = delete;
    ~PageReply() {
        webkit_script_message_reply_unref(reply);
        g_object_unref(js);
    }

    void answer(const CommandResult& result) const {
        if (!result) {
            webkit_script_message_reply_return_error_message(reply, result.error().c_str());
            return;
        }
        std::string text = result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        JSCValue* value = jsc_value_new_from_json(js, text.c_str());
        webkit_script_message_reply_return_value(reply, value);
        g_object_unref(value);
    }
};

struct OffMainWork {
    std::function<CommandResult()> work;
    std::function<void(CommandResult)> done;
    CommandResult result;
};

// Calls still running on workers.
std::atomic<int> calls_in_flight{0};

void run_on_worker(GTask* task, gpointer, gpointer task_data, GCancellable*) {
    auto* w = static_cast<OffMainWork*>(task_data);
    w->result = w->work();
    g_task_return_boolean(task, TRUE);
    --calls_in_flight;
}

void on_work_done(GObject*, GAsyncResult* result, gpointer) {
    auto* w = static_cast<OffMainWork*>(g_task_get_task_data(G_TASK(result)));
    w->done(std::move(w->result));
}

}  // namespace

void run_off_main(std::function<CommandResult()> work, std::function<void(CommandResult)> done) {
    auto* w = new OffMainWork{std::move(work), std::move(done), nullptr};
    GTask* task = g_task_new(nullptr, nullptr, on_work_done, nullptr);
    g_task_set_task_data(task, w, [](gpointer p) { delete static_cast<OffMainWork*>(p); });
    ++calls_in_flight;
    g_task_run_in_thread(task, run_on_worker);
    g_object_unref(task);
}

// Link commands hold the port for at most about a second each.
void wait_for_calls_in_flight() {
    for (int i = 0; i < 300 && calls_in_flight.load() > 0; ++i) g_usleep(10 * 1000);
}

gboolean on_channel_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                            gpointer user_data) {
    auto* desktop = static_cast<Desktop*>(user_data);
    auto page = std::make_shared<PageReply>(reply, jsc_value_get_context(value));
    auto answer = [page](const CommandResult& result) { page->answer(result); };
    if (!jsc_value_is_string(value)) {
        answer(std::unexpected(std::string("malformed message: not JSON text")));
        return TRUE;
    }
    gchar* text = jsc_value_to_string(value);
    const std::string message(text);
    g_free(text);
    desktop->dispatch->handle(message, answer);
    return TRUE;
}

}  // namespace qelva::host::detail
