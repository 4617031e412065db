/*
 * Routes each parsed message. Commands go to a worker through run_off_main_, the two save services
 * take their first steps on the main thread, and every other case replies at once with an error.
 * The save services share handles_ and page_generation_: save_dialog registers the chosen path and
 * returns its handle, and save_write looks that handle up. A write therefore needs a handle from
 * an earlier dialog on the same page. new_page clears the handles and advances the generation, so
 * a dialog opened before it answers null.
 */
#include <exception>

#include "host/window/channel.hpp"
#include "host/window/channel_dispatch.hpp"

namespace qelva::host {

CommandResult run_guarded(const std::function<CommandResult()>& run) {
    try {
        return run();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string("command failed"));
    }
}

ChannelDispatch::ChannelDispatch(std::shared_ptr<const CommandTable> commands, SavePicker picker,
                                 RunOffMain run_off_main)
    : commands_(std::move(commands)), picker_(std::move(picker)), run_off_main_(std::move(run_off_main)) {}

void ChannelDispatch::handle(std::string_view text, Reply reply) {
    auto request = parse_channel_message(text);
    if (!request) return reply(std::unexpected(request.error()));

    if (request->kind == ChannelRequest::Kind::command) {
        // The closure holds its own copy of the shared_ptr, which keeps the table alive while the
        // worker runs.
        auto commands = commands_;
        // The name and args are moved into the closure because the parsed request is gone once
        // handle returns.
        run_off_main_([commands, name = request->name, args = std::move(request->args)] {
            // Anything the command throws becomes failure text, so done always receives a result.
            return run_guarded([&] { return commands->run(name, args); });
        },
                      std::move(reply));
    } else if (request->name == "save_dialog") {
        save_dialog(request->args, std::move(reply));
    } else if (request->name == "save_write") {
        save_write(request->args, std::move(reply));
    } else {
        reply(std::unexpected("unknown service '" + request->name + "'"));
    }
}

void ChannelDispatch::new_page() {
    handles_.clear();
    ++page_generation_;
}

void ChannelDispatch::save_dialog(const nlohmann::json& args, Reply reply) {
    auto request = parse_save_request(args);
    if (!request) return reply(std::unexpected(request.error()));
    // Captured now and compared when the choice arrives, which may be after a reload.
    const auto generation = page_generation_;
    picker_(*request, [this, reply = std::move(reply), generation](SaveChoice choice) {
        // A reload while the dialog was open answers null, the same as a cancel, and creates no
        // handle.
        if (generation != page_generation_) return reply(nullptr);
        if (!choice) return reply(std::unexpected(choice.error()));
        // An empty choice means the dialog was cancelled. The bridge script turns this null into
        // an AbortError.
        if (!*choice) return reply(nullptr);
        auto handle = handles_.add(**choice);
        reply(nlohmann::json{{"handle", handle}, {"name", (*choice)->filename().string()}});
    });
}

void ChannelDispatch::save_write(const nlohmann::json& args, Reply reply) {
    auto handle = args.is_object() ? args.find("handle") : args.end();
    // Valid handles are positive integers: 0, negatives, fractions and strings fail before any
    // lookup.
    if (handle == args.end() || !handle->is_number_integer() || handle->get<std::int64_t>() <= 0)
        return reply(std::unexpected(std::string("handle: must be the number the save dialog returned")));
    // The lookup and the decoding happen here on the main thread, where handles_ is used. Only the
    // copied path and the decoded bytes go to the worker.
    auto path = handles_.find(handle->get<std::uint64_t>());
    if (!path) return reply(std::unexpected(std::string("unknown file handle")));
    auto bytes = decode_save_data(args);
    if (!bytes) return reply(std::unexpected(bytes.error()));
    run_off_main_([path = *path, bytes = std::move(*bytes)]() -> CommandResult {
        return run_guarded([&]() -> CommandResult {
            auto written = write_file_atomically(path, bytes);
            if (!written) return std::unexpected(written.error());
            // A successful write replies with JSON null.
            return nullptr;
        });
    },
                  std::move(reply));
}

}  // namespace qelva::host
