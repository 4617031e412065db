#include "host/window/channel.hpp"

namespace qelva::host {

std::expected<ChannelRequest, std::string> parse_channel_message(std::string_view text) {
    auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded()) return std::unexpected(std::string("malformed message: not JSON"));
    if (!message.is_object()) return std::unexpected(std::string("malformed message: not an object"));

    ChannelRequest request;
    const bool is_command = message.contains("command");
    const bool is_service = message.contains("service");
    if (is_command == is_service)
        return std::unexpected(std::string("malformed message: needs either \"command\" or \"service\""));
    const auto& name = message[is_command ? "command" : "service"];
    if (!name.is_string()) return std::unexpected(std::string("malformed message: the name must be a string"));
    request.kind = is_command ? ChannelRequest::Kind::command : ChannelRequest::Kind::service;
    request.name = name.get<std::string>();
    if (auto args = message.find("args"); args != message.end() && !args->is_null()) request.args = *args;
    for (const auto& [key, value] : message.items()) {
        if (key != "command" && key != "service" && key != "args")
            return std::unexpected("malformed message: unknown key \"" + key + "\"");
    }
    return request;
}

}  // namespace qelva::host
