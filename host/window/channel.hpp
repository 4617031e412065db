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
#include <cstdint>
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

// How messages travel between page and host: WebKit's script message
// handler with replies (Linux), or plain web messages in both directions
// (WebView2), where each message goes in an envelope with an id and its reply
// comes back with the same id:
//
//   page -> host  {"id": 7, "message": "<the message text above>"}
//   host -> page  {"id": 7, "ok": true, "value": <result>}
//                 {"id": 7, "ok": false, "error": "<failure text>"}
enum class ChannelTransport { webkit_reply, web_messages };

struct WebMessage {
    std::int64_t id = 0;
    std::string message;
};

// Fails with "malformed envelope: {why}".
std::expected<WebMessage, std::string> parse_web_message(std::string_view text);
// The reply envelope for call `id`, as JSON text.
std::string web_message_reply(std::int64_t id, const std::expected<nlohmann::json, std::string>& result);

// The script the window injects into its page at document start; it gives
// the page window.qelvaHost.invoke and window.showSaveFilePicker.
std::string bridge_script(ChannelTransport transport);

}  // namespace qelva::host
