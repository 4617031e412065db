// qelva diff: does a device (or a file) hold what a file says? Compared are
// the values a file can set, the parameters, in display units: exactly what
// apply would take from the file, with the values given for this device
// (--set, a sheet's row) in place of the file's, as apply takes them.
// Read-only values, which the device keeps about itself, are shown apart and
// never make a difference.
#include <set>

#include "cli/config_commands.hpp"
#include "cli/config_io.hpp"
#include "cli/config_table.hpp"
#include "cli/terminal_text.hpp"
#include "cli/texts.hpp"
#include "engine/api/json_text.hpp"
#include "engine/rules/device_facts.hpp"
#include "engine/rules/file_edits.hpp"

namespace qelva::cli {

using nlohmann::json;

int run_diff(const Invocation& inv, DeviceLine& line, std::ostream& out, std::ostream& err) {
    const rules::Lang lang = lang_of(inv);
    const auto usage = [&](const std::string& message) {
        err << "qelva: " << terminal_text(message) << '\n';
        return exit_input;
    };
    // The left side is the device (or FILE1), the right side the file compared with it.
    const std::string& right_path = inv.other_file ? *inv.other_file : inv.file;
    auto right = read_json(right_path);
    if (!right) return usage(right.error());
    std::optional<DeviceValues> values;
    if (!inv.sets.empty() || inv.values) {
        auto template_params = rules::parameters(*right);
        if (!template_params) return usage(right_path + ": " + template_params.error());
        auto given = given_values(inv, *template_params);
        if (!given) return usage(given.error());
        values = std::move(*given);
    }
    json left;
    if (inv.other_file) {
        auto file = read_json(inv.file);
        if (!file) return usage(file.error());
        left = std::move(*file);
    } else {
        auto device = read_device(line, err);
        if (!device) return device.error().status;
        // Values read from a damaged block say nothing about what the device does.
        if (auto damaged = damaged_device(*device, line, err)) return damaged->status;
        left = std::move(*device);
    }
    const std::string left_name = inv.other_file ? inv.file : "the device";
    auto left_params = rules::parameters(left);
    if (!left_params) return usage(left_name + ": " + left_params.error());
    auto taken = rules::edits_from_file(*left_params, *right);
    if (!taken) return usage(file_refusal(taken.error(), right_path, *right, left, left_name));
    if (values) {
        if (!inv.other_file) {
            if (auto wrong = wrong_device(rules::device_facts(left), *values)) return usage(*wrong);
        }
        for (const auto& [key, edit] : values->edits) {
            const rules::ParamField* field = left_params->field(key);
            if (!field) return usage(left_name + " has no parameter " + key);
            if (rules::same_value(edit, field->value)) taken->edits.erase(key);
            else taken->edits[key] = edit;
        }
    }
    auto right_params = rules::parameters(*right);
    const std::set<std::string> skipped(taken->skipped.begin(), taken->skipped.end());

    json differences = json::array();
    json read_only = json::array();
    std::vector<std::vector<std::string>> rows{{text(lang, "field"), text(lang, "fieldsBlock"),
                                                text(lang, inv.other_file ? "cliFile1" : "cliDevice"),
                                                text(lang, inv.other_file ? "cliFile2" : "cliFile")}};
    std::vector<std::vector<std::string>> read_only_rows;
    for (const rules::ParamField* field : left_params->fields()) {
        const std::string key = field->key();
        const bool is_read_only = skipped.contains(key);
        if (!taken->edits.contains(key) && !is_read_only) continue;
        const rules::ParamField* there = right_params ? right_params->field(key) : nullptr;
        const std::string from = shown_value(*field, lang);
        std::string to = there ? shown_value(*there, lang) : "?";
        if (values && values->edits.contains(key)) {
            rules::ParamField given = there ? *there : *field;
            given.value = values->edits.at(key);
            to = shown_value(given, lang);
        }
        const std::string& label = label_of(field->label, lang);
        (is_read_only ? read_only_rows : rows).push_back({label, field->block, from, to});
        (is_read_only ? read_only : differences)
            .push_back({{"block", field->block}, {"field", field->id}, {"label", label}, {"from", from}, {"to", to}});
    }
    if (inv.json) {
        out << api::json_text({{"device", rules::document_device(left).value_or("")},
                               {"differences", differences},
                               {"readOnly", read_only}})
            << '\n';
    } else {
        out << (differences.empty() ? text(lang, "cliNoDifferences") + "\n" : table_text(rows));
        if (!read_only_rows.empty()) out << text(lang, "cliReadOnlyNotCompared") << '\n' << table_text(read_only_rows);
    }
    out << std::flush;
    return differences.empty() ? exit_ok : exit_differs;
}

}  // namespace qelva::cli
