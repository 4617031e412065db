#include "engine/rules/device_facts.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace qelva::rules {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The fields of every block but the recovery copies, in document order.
std::vector<std::pair<std::string, const nlohmann::json*>> current_fields(const nlohmann::json& document) {
    std::vector<std::pair<std::string, const nlohmann::json*>> out;
    if (!document.is_object() || !document.contains("blocks") || !document["blocks"].is_object()) return out;
    for (const auto& [block_id, block] : document["blocks"].items()) {
        if (block_id.find("recovery") != std::string::npos) continue;
        if (!block.is_object() || !block.contains("fields") || !block["fields"].is_object()) continue;
        for (const auto& [id, value] : block["fields"].items()) out.emplace_back(id, &value);
    }
    return out;
}

}  // namespace

DeviceFacts device_facts(const nlohmann::json& document) {
    DeviceFacts facts;
    const auto fields = current_fields(document);
    const auto serial = std::ranges::find_if(fields, [](const auto& f) {
        const std::string id = lower(f.first);
        return id == "mainsernr" || id == "serialnumber" || id == "sernr";
    });
    if (serial != fields.end() && serial->second->is_string()) {
        if (auto text = trimmed(serial->second->get<std::string>()); !text.empty()) facts.serial = std::move(text);
    }
    for (const auto& [id, value] : fields) {
        const std::string name = lower(id);
        if (!name.starts_with("tag") && !name.starts_with("devicetag")) continue;
        if (!value->is_string()) continue;
        const std::string tag = trimmed(value->get<std::string>());
        if (!tag.empty() && std::ranges::find(facts.tags, tag) == facts.tags.end()) facts.tags.push_back(tag);
    }
    const auto sil = std::ranges::find_if(fields, [](const auto& f) { return f.first == "enableSil"; });
    if (sil != fields.end()) {
        const auto status = std::ranges::find_if(fields, [](const auto& f) { return f.first == "confStatus"; });
        const bool locked = (sil->second->is_boolean() && sil->second->get<bool>()) ||
                            (status != fields.end() && status->second->is_string() &&
                             trimmed(status->second->get<std::string>()) == "LOCK");
        facts.sil = locked ? Sil::locked : Sil::open;
    }
    if (document.is_object() && document.contains("blocks") && document["blocks"].is_object()) {
        for (const auto& [block_id, block] : document["blocks"].items()) {
            if (block_id.find("recovery") != std::string::npos || !block.is_object()) continue;
            const auto crc = block.find("crcOk");
            if (crc != block.end() && crc->is_boolean() && !crc->get<bool>()) facts.damaged.push_back(block_id);
        }
    }
    return facts;
}

}  // namespace qelva::rules
