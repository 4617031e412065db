/*
 * Extracts what a configuration document says about the device itself. `current_fields` flattens
 * the fields of all non-recovery blocks into a list of id, value pointer and block id, in document
 * order. `device_facts` scans that list for the serial number, tags, version fields and SIL state,
 * then walks the blocks again for a `crcOk` of false. Serial, tag and version ids are matched
 * case-insensitively, but `enableSil` and `confStatus` must match exactly. The list points into
 * the document, so it is only valid while the document lives.
 */
#include "engine/rules/device_facts.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace qelva::rules {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char keeps `tolower` defined for bytes above 127.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// `value` points into the document rather than copying the field's value.
struct CurrentField {
    std::string id;
    const nlohmann::json* value;
    std::string block;
};

// The fields of every block but the recovery copies, in document order.
std::vector<CurrentField> current_fields(const nlohmann::json& document) {
    std::vector<CurrentField> out;
    if (!document.is_object() || !document.contains("blocks") || !document["blocks"].is_object()) return out;
    for (const auto& [block_id, block] : document["blocks"].items()) {
        // Any block whose id merely contains "recovery" is skipped, wherever the word appears in
        // the id.
        if (block_id.find("recovery") != std::string::npos) continue;
        if (!block.is_object() || !block.contains("fields") || !block["fields"].is_object()) continue;
        for (const auto& [id, value] : block["fields"].items()) out.push_back({id, &value, block_id});
    }
    return out;
}

// The descriptions name their version fields after what they hold: the
// firmware ("mainFirmware", "outputFirmVersion"), the hardware
// ("hardwareRevision", "hwMainRev") and the Modbus device's software
// ("softwareRevision"); calibration and test software are the maker's tools,
// not the device's.
bool is_version_field(std::string_view id) {
    const std::string name = lower(id);
    // Matches "firm" anywhere in the id, "hardware" anywhere, a leading "hw", or exactly
    // "softwarerevision" after lowercasing. For example, "hwMainRev" becomes "hwmainrev" and
    // matches by its prefix.
    return name.find("firm") != std::string::npos || name.find("hardware") != std::string::npos ||
           name.starts_with("hw") || name == "softwarerevision";
}

}  // namespace

DeviceFacts device_facts(const nlohmann::json& document) {
    DeviceFacts facts;
    const auto fields = current_fields(document);
    // Only the first serial-named field counts: if it is not a string or is blank, there is no
    // serial, even when a later one would qualify.
    const auto serial = std::ranges::find_if(fields, [](const auto& f) {
        const std::string id = lower(f.id);
        return id == "mainsernr" || id == "serialnumber" || id == "sernr";
    });
    if (serial != fields.end() && serial->value->is_string()) {
        if (auto text = trimmed(serial->value->get<std::string>()); !text.empty()) facts.serial = std::move(text);
    }
    for (const auto& [id, value, block] : fields) {
        const std::string name = lower(id);
        // A prefix match, so "tagText", "TAG2" and "deviceTag" all count as tags. A tag already
        // seen after trimming is kept only once, at its first position.
        if (!name.starts_with("tag") && !name.starts_with("devicetag")) continue;
        if (!value->is_string()) continue;
        const std::string tag = trimmed(value->get<std::string>());
        if (!tag.empty() && std::ranges::find(facts.tags, tag) == facts.tags.end()) facts.tags.push_back(tag);
    }
    for (const auto& [id, value, block] : fields) {
        if (!is_version_field(id) || !value->is_string()) continue;
        if (auto text = trimmed(value->get<std::string>()); !text.empty()) {
            facts.versions.push_back({block, id, std::move(text)});
        }
    }
    const auto sil = std::ranges::find_if(fields, [](const auto& f) { return f.id == "enableSil"; });
    // Without an `enableSil` field the state stays `none`, even when `confStatus` is present.
    if (sil != fields.end()) {
        const auto status = std::ranges::find_if(fields, [](const auto& f) { return f.id == "confStatus"; });
        // Locked when `enableSil` is true, or when `confStatus` trims to exactly "LOCK"
        // (case-sensitive); otherwise open.
        const bool locked = (sil->value->is_boolean() && sil->value->get<bool>()) ||
                            (status != fields.end() && status->value->is_string() &&
                             trimmed(status->value->get<std::string>()) == "LOCK");
        facts.sil = locked ? Sil::locked : Sil::open;
    }
    if (document.is_object() && document.contains("blocks") && document["blocks"].is_object()) {
        for (const auto& [block_id, block] : document["blocks"].items()) {
            if (block_id.find("recovery") != std::string::npos || !block.is_object()) continue;
            const auto crc = block.find("crcOk");
            // Only an explicit boolean false marks a block damaged; a missing or non-boolean
            // `crcOk` says nothing.
            if (crc != block.end() && crc->is_boolean() && !crc->get<bool>()) facts.damaged.push_back(block_id);
        }
    }
    return facts;
}

}  // namespace qelva::rules
