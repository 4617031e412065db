#pragma once
// The command channel between the page and the host: one message handler of
// the web view, named "qelva", that answers every message. A message is JSON
// text naming either one of the host's commands or one of the window's own
// services, with one object of arguments:
//
//   {"command": "link_open", "args": {"name": "/dev/ttyUSB0", ...}}
//   {"service": "save_dialog", "args": {...}}
//
// Commands come from the command table and run on worker threads; services
// belong to the window (dialogs) and start on the main thread.
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qelva::host {

inline constexpr std::string_view channel_name = "qelva";

struct ChannelRequest {
    enum class Kind { command, service };
    Kind kind = Kind::command;
    std::string name;
    nlohmann::json args = nlohmann::json::object();
};

// Fails with "malformed message: {why}". Missing args count as {}.
std::expected<ChannelRequest, std::string> parse_channel_message(std::string_view text);

// The script the window injects into its page at document start; it gives
// the page window.qelvaHost.invoke and window.showSaveFilePicker.
std::string_view bridge_script();

}  // namespace qelva::host
