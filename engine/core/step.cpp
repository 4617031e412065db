#include "engine/core/step.hpp"

namespace qelva::core {

nlohmann::json Step::to_json() const {
    struct Visitor {
        nlohmann::json operator()(const Open& s) const {
            return {{"do", "open"}, {"baud", s.baud}, {"rts", s.rts}, {"dtr", s.dtr}};
        }
        nlohmann::json operator()(const Discard&) const { return {{"do", "discard"}}; }
        nlohmann::json operator()(const Transact& s) const {
            return {{"do", "transact"}, {"bytes", s.bytes}, {"timeoutMs", s.timeout_ms}};
        }
        nlohmann::json operator()(const Sleep& s) const { return {{"do", "sleep"}, {"ms", s.ms}}; }
        nlohmann::json operator()(const SaveBackup& s) const {
            return {{"do", "saveBackup"}, {"name", s.name}, {"bytes", s.bytes}};
        }
        nlohmann::json operator()(const Note& s) const { return {{"do", "note"}, {"text", s.text}}; }
    };
    return std::visit(Visitor{}, kind);
}

std::optional<Reply> Reply::from_event(std::string_view event, std::span<const std::uint8_t> bytes,
                                       std::string_view error_text) {
    if (event == "opened") return opened();
    if (event == "discarded") return discarded();
    if (event == "received") return received(Bytes(bytes.begin(), bytes.end()));
    if (event == "slept") return slept();
    if (event == "saved") return saved();
    if (event == "skipped") return skipped();
    if (event == "noted") return noted();
    if (event == "failed") return failed(std::string(error_text));
    return std::nullopt;
}

std::string Reply::describe() const {
    switch (kind) {
        case Kind::Opened: return "Opened";
        case Kind::Discarded: return "Discarded";
        case Kind::Received: {
            std::string out = "Received([";
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (i > 0) out += ", ";
                out += std::to_string(bytes[i]);
            }
            return out + "])";
        }
        case Kind::Slept: return "Slept";
        case Kind::Saved: return "Saved";
        case Kind::Skipped: return "Skipped";
        case Kind::Noted: return "Noted";
        case Kind::Failed: return "Failed(" + text + ")";
    }
    return {};
}

}  // namespace qelva::core
