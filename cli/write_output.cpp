#include "cli/write_output.hpp"

#include <algorithm>

#include "cli/terminal_text.hpp"
#include "engine/api/json_text.hpp"

namespace qelva::cli {

std::string sets_json(const std::vector<std::pair<std::string, std::string>>& sets) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [field, text] : sets) object[field] = text;
    return api::json_text(object);
}

std::string value_text(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() && value.contains("raw") && value.contains("value")) {
        const std::string raw = value["raw"].dump();
        return value["value"].is_string() ? value["value"].get<std::string>() + " (" + raw + ")" : raw;
    }
    return api::json_text(value);
}

std::string changes_table(const nlohmann::json& plan) {
    std::vector<std::vector<std::string>> rows{{"FIELD", "OLD", "NEW"}};
    for (const auto& change : plan.value("changes", nlohmann::json::array())) {
        rows.push_back({terminal_text(change.value("field", "")), terminal_text(value_text(change.value("old", nlohmann::json()))),
                        terminal_text(value_text(change.value("new", nlohmann::json())))});
    }
    std::string out = "device " + plan.value("device", "") + ", block " + plan.value("block", "") + "\n";
    if (rows.size() == 1) {
        out += "no changes: the device already holds these values\n";
    } else {
        std::size_t widths[2] = {0, 0};
        for (const auto& row : rows) {
            widths[0] = std::max(widths[0], row[0].size());
            widths[1] = std::max(widths[1], row[1].size());
        }
        for (const auto& row : rows) {
            out += "  " + row[0] + std::string(widths[0] - row[0].size() + 2, ' ') + row[1] +
                   std::string(widths[1] - row[1].size() + 2, ' ') + row[2] + "\n";
        }
    }
    out += "telegrams:";
    for (const auto& telegram : plan.value("telegrams", nlohmann::json::array())) {
        out += "\n  " + telegram.get<std::string>();
    }
    return out + "\n";
}

}  // namespace qelva::cli
