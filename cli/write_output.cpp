/*
 * Turns the engine's write plan into the lines shown before a write, and turns field/text pairs
 * into the `sets` object the engine takes. changes_table reads the plan leniently: a missing key
 * falls back to an empty text, an empty list or null, and value_text renders each old and new
 * value.
 */
#include "cli/write_output.hpp"

#include <algorithm>

#include "cli/config_table.hpp"
#include "cli/terminal_text.hpp"
#include "cli/texts.hpp"
#include "engine/api/json_text.hpp"

namespace qelva::cli {

std::string sets_json(const std::vector<std::pair<std::string, std::string>>& sets) {
    nlohmann::json object = nlohmann::json::object();
    // An object keeps one value per key, so a field given twice keeps its last text.
    for (const auto& [field, text] : sets) object[field] = text;
    return api::json_text(object);
}

std::string value_text(const nlohmann::json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_object() && value.contains("raw") && value.contains("value")) {
        const std::string raw = value["raw"].dump();
        // {"raw":49,"value":"current_25ma"} shows as "current_25ma (49)"; a null name leaves just
        // the raw "7".
        return value["value"].is_string() ? value["value"].get<std::string>() + " (" + raw + ")" : raw;
    }
    return api::json_text(value);
}

std::string changes_table(const nlohmann::json& plan, rules::Lang lang) {
    std::vector<std::vector<std::string>> rows{{text(lang, "fieldsId"), text(lang, "before"), text(lang, "after")}};
    for (const auto& change : plan.value("changes", nlohmann::json::array())) {
        rows.push_back({change.value("field", ""), value_text(change.value("old", nlohmann::json())),
                        value_text(change.value("new", nlohmann::json()))});
    }
    std::string out =
        text(lang, "cliWriteHeading", {{"device", plan.value("device", "")}, {"block", plan.value("block", "")}}) + "\n";
    // The header row is always present, so a size of 1 means the plan has no changes.
    out += rows.size() == 1 ? text(lang, "cliNoChanges") + "\n" : table_text(rows);
    out += text(lang, "cliTelegrams");
    for (const auto& telegram : plan.value("telegrams", nlohmann::json::array())) {
        // nlohmann's get<std::string>() throws its type error for a telegram that is not a string.
        out += "\n  " + telegram.get<std::string>();
    }
    return out + "\n";
}

}  // namespace qelva::cli
