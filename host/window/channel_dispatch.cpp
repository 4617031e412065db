// The command channel's dispatch: every message the page posts on the
// channel is answered exactly once. Host commands run on GLib's worker
// threads (one task per call) and touch only the immutable command table;
// the window's services (the save dialog and the save service) start on the
// main thread. Replies go back on the main thread through the task's
// completion. The message format is channel.hpp's.
#include <atomic>
#include <exception>

#include "host/window/channel.hpp"
#include "host/window/detail/window_state.hpp"

namespace qelva::host::detail {
namespace {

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

void on_task_done(GObject*, GAsyncResult* result, gpointer) {
    auto* call = static_cast<PendingCall*>(g_task_get_task_data(G_TASK(result)));
    answer_call(*call);
}

// Calls still running on workers.
std::atomic<int> calls_in_flight{0};

void run_command_on_worker(GTask* task, gpointer, gpointer task_data, GCancellable*) {
    auto* call = static_cast<PendingCall*>(task_data);
    call->result = run_guarded([&] { return call->commands->run(call->name, call->args); });
    g_task_return_boolean(task, TRUE);
    worker_done();
}

}  // namespace

PendingCall::~PendingCall() {
    if (reply) webkit_script_message_reply_unref(reply);
    if (js) g_object_unref(js);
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

void run_task(GTaskThreadFunc work, PendingCall* call) {
    GTask* task = g_task_new(nullptr, nullptr, on_task_done, nullptr);
    g_task_set_task_data(task, call, [](gpointer p) { delete static_cast<PendingCall*>(p); });
    ++calls_in_flight;
    g_task_run_in_thread(task, work);
    g_object_unref(task);
}

void worker_done() { --calls_in_flight; }

// Link commands hold the port for at most about a second each.
void wait_for_calls_in_flight() {
    for (int i = 0; i < 300 && calls_in_flight.load() > 0; ++i) g_usleep(10 * 1000);
}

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

}  // namespace qelva::host::detail
