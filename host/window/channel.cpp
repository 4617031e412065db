/*
 * Parses the page's JSON messages and builds reply envelopes. It uses nlohmann::json's
 * non-throwing parse, so bad text becomes an error string rather than an exception. An envelope's
 * "message" field carries the text that parse_channel_message reads, and web_message_reply answers
 * it under the same id.
 */
#include "host/window/channel.hpp"

namespace qelva::host {

std::expected<ChannelRequest, std::string> parse_channel_message(std::string_view text) {
    auto message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (message.is_discarded()) return std::unexpected(std::string("malformed message: not JSON"));
    if (!message.is_object()) return std::unexpected(std::string("malformed message: not an object"));

    ChannelRequest request;
    // Exactly one of the two keys must be present: a message with both "command" and "service", or
    // with neither, fails.
    const bool is_command = message.contains("command");
    const bool is_service = message.contains("service");
    if (is_command == is_service)
        return std::unexpected(std::string("malformed message: needs either \"command\" or \"service\""));
    const auto& name = message[is_command ? "command" : "service"];
    if (!name.is_string()) return std::unexpected(std::string("malformed message: the name must be a string"));
    request.kind = is_command ? ChannelRequest::Kind::command : ChannelRequest::Kind::service;
    request.name = name.get<std::string>();
    // An explicit "args": null is treated like a missing one and keeps the default empty object.
    // Any other type, even an array or a number, is kept as it is.
    if (auto args = message.find("args"); args != message.end() && !args->is_null()) request.args = *args;
    // Unknown keys are checked only after the name. A message with a non-string name and an extra
    // key therefore reports the name.
    for (const auto& [key, value] : message.items()) {
        if (key != "command" && key != "service" && key != "args")
            return std::unexpected("malformed message: unknown key \"" + key + "\"");
    }
    return request;
}

std::expected<WebMessage, std::string> parse_web_message(std::string_view text) {
    auto envelope = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    // A failed parse yields a discarded value, which is not an object, so this one check also
    // covers text that is not JSON.
    if (!envelope.is_object()) return std::unexpected(std::string("malformed envelope: not a JSON object"));
    auto id = envelope.find("id");
    auto message = envelope.find("message");
    if (id == envelope.end() || !id->is_number_integer())
        return std::unexpected(std::string("malformed envelope: the id must be an integer"));
    if (message == envelope.end() || !message->is_string())
        return std::unexpected(std::string("malformed envelope: the message must be text"));
    // Both required keys are known to be present, so any size other than 2 means extra keys.
    if (envelope.size() != 2) return std::unexpected(std::string("malformed envelope: unknown keys"));
    return WebMessage{id->get<std::int64_t>(), message->get<std::string>()};
}

std::string web_message_reply(std::int64_t id, const std::expected<nlohmann::json, std::string>& result) {
    nlohmann::json reply{{"id", id}, {"ok", result.has_value()}};
    if (result) reply["value"] = *result;
    else reply["error"] = result.error();
    // The replace handler substitutes invalid UTF-8 in a failure text instead of throwing. -1
    // gives compact text, and false keeps non-ASCII characters as UTF-8.
    return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace qelva::host
