#pragma once
// The command channel's dispatch, one for every window: each message the page
// posts is answered exactly once. Host commands run off the main thread and
// touch only the immutable command table; the window's services (the save
// dialog and writing the chosen file, save_service.hpp) start on the main
// thread. The message format is channel.hpp's.
//
// What differs between windows is only the glue handed in here: how a piece
// of work runs off the main thread and comes back, which save dialog shows,
// and how a reply reaches the page. The dispatch itself lives on the main
// thread and is called only there.
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "host/command_table.hpp"
#include "host/window/save_service.hpp"

namespace qelva::host {

// `run`'s result; an exception becomes its failure text, so a command that
// throws (a JSON type error in its argument handling, say) fails like any
// other and a worker thread never ends the program.
CommandResult run_guarded(const std::function<CommandResult()>& run);

class ChannelDispatch {
public:
    using Reply = std::function<void(const CommandResult&)>;
    // Runs `work` off the main thread, then `done` with its result on the
    // main thread.
    using RunOffMain = std::function<void(std::function<CommandResult()> work, std::function<void(CommandResult)> done)>;

    ChannelDispatch(std::shared_ptr<const CommandTable> commands, SavePicker picker, RunOffMain run_off_main);
    ChannelDispatch(const ChannelDispatch&) = delete;
    ChannelDispatch& operator=(const ChannelDispatch&) = delete;

    // Answers the message `text` through `reply`, once, on the main thread.
    void handle(std::string_view text, Reply reply);

    // A new page was loaded: the old page's file handles are forgotten, and a
    // dialog it opened hands nothing to the new one.
    void new_page();

private:
    void save_dialog(const nlohmann::json& args, Reply reply);
    void save_write(const nlohmann::json& args, Reply reply);

    std::shared_ptr<const CommandTable> commands_;
    SavePicker picker_;
    RunOffMain run_off_main_;
    SaveHandles handles_;
    std::uint64_t page_generation_ = 0;
};

}  // namespace qelva::host
