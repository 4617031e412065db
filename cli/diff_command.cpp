// qelva diff: does a device (or a file) hold what a file says? Compared are
// the values a file can set, the parameters, in display units: exactly what
// apply would take from the file. Read-only values, which the device keeps
// about itself, are shown apart and never make a difference.
#include <set>

#include "cli/config_commands.hpp"
#include "cli/config_io.hpp"
#include "cli/config_table.hpp"
#include "cli/terminal_text.hpp"
#include "engine/api/json_text.hpp"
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
    json left;
    if (inv.other_file) {
        auto file = read_json(inv.file);
        if (!file) return usage(file.error());
        left = std::move(*file);
    } else {
        auto device = read_device(line, err);
        if (!device) return device.error().status;
        left = std::move(*device);
    }
    const std::string left_name = inv.other_file ? inv.file : "the device";
    auto left_params = rules::parameters(left);
    if (!left_params) return usage(left_name + ": " + left_params.error());
    auto taken = rules::edits_from_file(*left_params, *right);
    if (!taken && taken.error() == rules::FileRefusal::invalid) return usage(right_path + " is no configuration");
    if (!taken) {
        return usage(std::string(file_other) + " (" + right_path + " is for " +
                     rules::document_device(*right).value_or("?") + ", " + left_name + " is " +
                     rules::document_device(left).value_or("?") + ")");
    }
    auto right_params = rules::parameters(*right);
    const std::set<std::string> skipped(taken->skipped.begin(), taken->skipped.end());

    json differences = json::array();
    json read_only = json::array();
    std::vector<std::vector<std::string>> rows{
        {"PARAMETER", "BLOCK", inv.other_file ? "FILE1" : "DEVICE", inv.other_file ? "FILE2" : "FILE"}};
    std::vector<std::vector<std::string>> read_only_rows;
    for (const rules::ParamField* field : left_params->fields()) {
        const std::string key = field->key();
        const bool is_read_only = skipped.contains(key);
        if (!taken->edits.contains(key) && !is_read_only) continue;
        const rules::ParamField* there = right_params ? right_params->field(key) : nullptr;
        const std::string from = shown_value(*field, lang);
        const std::string to = there ? shown_value(*there, lang) : "?";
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
        out << (differences.empty() ? std::string("no differences\n") : table_text(rows));
        if (!read_only_rows.empty()) {
            out << (lang == rules::Lang::de ? "schreibgeschützt, nicht verglichen:\n" : "read-only, not compared:\n");
            out << table_text(read_only_rows);
        }
    }
    out << std::flush;
    return differences.empty() ? exit_ok : exit_differs;
}

}  // namespace qelva::cli
