/*
 * Runs the apply and diff commands. run_apply first refuses whatever it can without the device:
 * the configuration file, the value sheet and --set values, and the backup folder. It then reads
 * the device and checks its type and serial. It merges the file's edits with the given values,
 * splits them into write steps, and plans every block before asking for confirmation. After
 * confirmation it writes block by block, planning each later block again and stopping if the new
 * plan goes beyond what was shown. After the device read, each outcome of apply, including a
 * failed planning or commit, ends in one Summary line on out. run_diff compares a file with the
 * device or with a second file, showing read-only fields apart.
 */
#include "cli/config_commands.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "cli/config_table.hpp"
#include "cli/device_values.hpp"
#include "cli/plan_write.hpp"
#include "cli/private_file.hpp"
#include "engine/api/engine.hpp"
#include "engine/api/json_text.hpp"
#include "engine/rules/device_facts.hpp"
#include "engine/rules/file_edits.hpp"
#include "engine/rules/set_value.hpp"
#include "engine/rules/write_steps.hpp"

namespace qelva::cli {

namespace {

using nlohmann::json;

// Exit statuses are 0 for success, 1 for refused input and 2 for a failed flow. run_diff also
// returns exit_differs.
constexpr int exit_ok = 0;
constexpr int exit_input = 1;
constexpr int exit_flow = 2;

// The text a file of another device type shows on the page, in English.
constexpr std::string_view file_other = "The file belongs to a different device type.";

// Only spaces and tabs are stripped, at both ends. Example: " 123\t" gives "123", and an all-blank
// text gives an empty string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Any language other than "de" falls back to English.
rules::Lang lang_of(const Invocation& inv) { return inv.lang == "de" ? rules::Lang::de : rules::Lang::en; }

std::expected<std::string, std::string> read_text(const std::string& path) {
    // The file is read in binary mode so its bytes reach the JSON parser unchanged. An empty file
    // gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::unexpected("cannot read " + path);
    return text.str();
}

std::expected<json, std::string> read_json(const std::string& path) {
    auto text = read_text(path);
    if (!text) return std::unexpected(text.error());
    return api::parse_json_text(path, *text);
}

// A configuration file with the parameters of its device type.
std::expected<std::pair<json, rules::Parameters>, std::string> read_configuration(const std::string& path) {
    auto doc = read_json(path);
    if (!doc) return std::unexpected(doc.error());
    auto parameters = rules::parameters(*doc);
    // The parameters come from the file's own document, and their error is prefixed with the path.
    if (!parameters) return std::unexpected(path + ": " + parameters.error());
    return std::pair{std::move(*doc), std::move(*parameters)};
}

void report(std::ostream& err, const host::FlowFailure& failure) {
    err << failure.code << ": " << failure.error << '\n';
    // The device-state line appears only when the failure carries a state; failure_json includes
    // the state under the same condition.
    if (failure.state) err << "device state: " << *failure.state << '\n';
}

json failure_json(const host::FlowFailure& failure) {
    json out{{"code", failure.code}, {"message", failure.error}};
    if (failure.state) out["state"] = *failure.state;
    return out;
}

// Why a run stopped: its exit status and, for the summary, the error.
struct Stop {
    int status;
    json error;
};

// Runs a flow; a flow that fails is reported like every other command's.
std::expected<json, Stop> run_flow(DeviceLine& line, api::Flow& flow, const host::BackupTarget& backup,
                                   std::ostream& err) {
    auto outcome = line.run(flow, backup);
    // The outer error means the flow could not be run at all. That error is itself the exit
    // status, and the Stop carries only code driver, without a message.
    if (!outcome) return std::unexpected(Stop{outcome.error(), {{"code", "driver"}}});
    if (!*outcome) {
        // A flow that ran but failed is reported on err and mapped to exit_flow, with its code,
        // message and state as the summary's error.
        report(err, outcome->error());
        return std::unexpected(Stop{exit_flow, failure_json(outcome->error())});
    }
    return **outcome;
}

std::expected<json, Stop> read_device(DeviceLine& line, std::ostream& err) {
    auto flow = api::read(std::nullopt, false);
    // A read flow that cannot be built is a usage error.
    if (!flow) return std::unexpected(Stop{exit_input, {{"code", "usage"}, {"message", flow.error()}}});
    return run_flow(line, *flow, host::BackupTarget{}, err);
}

std::string utc_stamp() {
    // The stamp is UTC with second resolution, in a fixed-width form used to prefix backup file
    // names.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &utc);
    return buf;
}

// --- apply ---------------------------------------------------------------------

struct StepRun {
    rules::WriteStep step;
    std::optional<api::WritePlan> plan;
    std::string outcome = "not written";
    std::optional<std::string> backup;
};

// One summary line for the production log.
class Summary {
public:
    Summary(const Invocation& inv, const json& device, const DeviceValues& values) {
        const rules::DeviceFacts facts = rules::device_facts(device);
        // This summary is built only after the device is read, so it carries the device's identity
        // from the start. The values and row come from the given DeviceValues.
        out_ = {{"device", device.value("device", json())},
                {"variant", device.contains("variant") ? device["variant"] : json()},
                {"serial", facts.serial ? json(*facts.serial) : json()},
                {"tags", facts.tags},
                {"file", inv.file},
                {"values", json::object()},
                {"skipped", json::array()},
                {"steps", json::array()},
                {"backups", json::array()}};
        for (const auto& [key, text] : values.values) out_["values"][key] = text;
        if (values.row) out_["row"] = *values.row;
    }

    void skipped(const std::vector<std::string>& keys) { out_["skipped"] = keys; }
    void steps(const std::vector<StepRun>& runs) {
        json list = json::array();
        for (const auto& run : runs) {
            json changes = json::array();
            if (run.plan) {
                for (json change : run.plan->value().value("changes", json::array())) {
                    const std::string field = change.value("field", "");
                    // A change is marked derived only when the step lists its field.
                    change["derived"] = std::ranges::find(run.step.derived, field) != run.step.derived.end();
                    changes.push_back(std::move(change));
                }
            }
            list.push_back({{"block", run.step.block},
                            {"changes", std::move(changes)},
                            {"outcome", run.outcome},
                            {"backup", run.backup ? json(*run.backup) : json()}});
            if (run.backup) out_["backups"].push_back(*run.backup);
        }
        out_["steps"] = std::move(list);
    }
    int end(std::ostream& out, std::string_view result, int status, const json& error = json()) {
        // Adds the result and, when it is not null, the error. The flush keeps the log line
        // complete even if the process ends next.
        out_["result"] = result;
        if (!error.is_null()) out_["error"] = error;
        out << api::json_text(out_) << '\n' << std::flush;
        return status;
    }

private:
    json out_;
};

// The planned changes as a person reads them: every block's rows, with the
// values in display units, new ones as the device will hold them.
std::string changes_text(const rules::Parameters& parameters, const std::vector<StepRun>& runs, rules::Lang lang) {
    // Precondition: every run has a plan. Each change is placed in its step's block, and a later
    // change to the same field overwrites an earlier one.
    json after = parameters.document();
    for (const auto& run : runs) {
        for (const auto& change : run.plan->value().value("changes", json::array())) {
            after["blocks"][run.step.block]["fields"][change.value("field", "")] = change.value("new", json());
        }
    }
    std::vector<std::vector<std::string>> rows{{"BLOCK", "PARAMETER", "BEFORE", "AFTER", ""}};
    for (const auto& run : runs) {
        for (const auto& change : run.plan->value().value("changes", json::array())) {
            const std::string field = change.value("field", "");
            const auto before = rules::field_view(parameters.description(), parameters.document(), run.step.block, field);
            const auto now = rules::field_view(parameters.description(), after, run.step.block, field);
            // A change whose field cannot be shown before or after gets no row.
            if (!before || !now) continue;
            const bool derived = std::ranges::find(run.step.derived, field) != run.step.derived.end();
            rows.push_back({run.step.block, label_of(before->label, lang), shown_value(*before, lang),
                            shown_value(*now, lang), derived ? "auto" : ""});
        }
    }
    return table_text(rows);
}

// The planned changes of a repeated planning, all of which were shown: the
// same fields with the same new values (a field the device already holds now
// may be missing).
bool within(const json& replanned, const json& shown) {
    // Each replanned change must match some shown change in both field and new value. Example:
    // with a:1 and b:2 shown, a replan of b:2 passes, while b:3 or c:1 fails. An empty replan
    // always passes.
    const json none = json::array();
    for (const auto& change : replanned.value("changes", none)) {
        const bool found = std::ranges::any_of(shown.value("changes", none), [&](const json& s) {
            return s.value("field", "") == change.value("field", "") && s.value("new", json()) == change.value("new", json());
        });
        if (!found) return false;
    }
    return true;
}

std::string skipped_text(const rules::Parameters& parameters, const std::vector<std::string>& keys, rules::Lang lang) {
    std::string labels;
    for (const auto& key : keys) {
        const rules::ParamField* field = parameters.field(key);
        // Labels are joined with ", ". A key the parameters do not know is shown as the key
        // itself.
        labels += (labels.empty() ? "" : ", ") + (field ? label_of(field->label, lang) : key);
    }
    return labels;
}

// The values given for this device, before the device is touched.
std::expected<DeviceValues, std::string> given_values(const Invocation& inv, const rules::Parameters& template_params) {
    std::vector<std::pair<std::string, std::string>> given;
    std::optional<std::uint64_t> row_number;
    // A value sheet is read only when --values was given; otherwise only --set values count.
    if (inv.values) {
        auto text = read_text(*inv.values);
        if (!text) return std::unexpected(text.error());
        auto sheet = read_value_sheet(*text);
        if (!sheet) return std::unexpected(*inv.values + ": " + sheet.error());
        const CsvRecord* row = nullptr;
        // An explicit row wins. Without one, the row is looked up by serial number, so inv.serial
        // must then be set.
        if (inv.row) {
            auto found = sheet->row(*inv.row);
            if (!found) return std::unexpected(*inv.values + ": " + found.error());
            row = *found;
            row_number = inv.row;
        } else {
            auto found = sheet->row_of_serial(*inv.serial);
            if (!found) return std::unexpected(*inv.values + ": " + found.error());
            row_number = found->first;
            row = found->second;
        }
        for (std::size_t i = 0; i < sheet->columns.size(); ++i) {
            // The serial column identifies the row and is never treated as a field.
            if (sheet->serial_column == i) continue;
            // Every column must name a field, also one this row leaves as it is.
            if (auto field = settable_field(template_params, sheet->columns[i], inv.block); !field) {
                return std::unexpected(*inv.values + ": column " + sheet->columns[i] + ": " + field.error());
            }
            given.emplace_back(sheet->columns[i], (*row)[i]);
        }
    }
    // --set values are appended after the sheet's values, in command-line order; device_values
    // receives them all together.
    for (const auto& set : inv.sets) given.push_back(set);
    auto values = device_values(template_params, given, inv.block);
    if (!values) return std::unexpected(values.error());
    // row stays empty when no sheet was used.
    values->row = row_number;
    return values;
}

}  // namespace

int run_apply(const Invocation& inv, DeviceLine& line, std::ostream& out, std::ostream& err) {
    const rules::Lang lang = lang_of(inv);
    // usage prints on err and returns exit_input without a summary line; it serves refusals before
    // the device is read.
    const auto usage = [&](const std::string& message) {
        err << "qelva: " << message << '\n';
        return exit_input;
    };

    // Everything that can be refused without the device is refused first.
    auto configuration = read_configuration(inv.file);
    if (!configuration) return usage(configuration.error());
    const auto& [file, template_params] = *configuration;
    auto values = given_values(inv, template_params);
    if (!values) return usage(values.error());
    // A missing backup folder is refused here, before the device is touched.
    if (inv.backup_dir && !std::filesystem::is_directory(*inv.backup_dir)) {
        return usage("backup folder " + *inv.backup_dir + " is not a folder");
    }

    auto device = read_device(line, err);
    // A failed read returns its status without a summary, because the summary needs the device
    // document.
    if (!device) return device.error().status;
    Summary summary(inv, *device, *values);
    // From here on every refusal also prints the summary line.
    const auto refuse = [&](const std::string& message) {
        err << "qelva: " << message << '\n';
        return summary.end(out, "refused", exit_input, {{"code", "input"}, {"message", message}});
    };
    const auto device_id = rules::document_device(*device).value_or("");
    // The file's device id must equal the device's. A file that names no device gives an empty
    // optional, which never equals the id, so it is refused.
    if (rules::document_device(file) != device_id) {
        return refuse(std::string(file_other) + " (" + inv.file + " is for " +
                      rules::document_device(file).value_or("?") + ", the device is " + device_id + ")");
    }
    const rules::DeviceFacts facts = rules::device_facts(*device);
    if (inv.serial) {
        const std::string wanted = trimmed(*inv.serial);
        // A device without a readable serial never matches. Example: --serial " 123 " is accepted
        // for serial 123.
        if (facts.serial != wanted) {
            return refuse("the device's serial number is " + facts.serial.value_or("unknown") + ", not " + wanted);
        }
    }

    // The parameters come from the device, so the file's values become edits on what the device
    // actually holds.
    auto parameters = rules::parameters(*device);
    if (!parameters) return refuse(parameters.error());
    auto taken = rules::edits_from_file(*parameters, file);
    if (!taken) {
        // FileRefusal::other means a different device type; any other refusal means the file is
        // not a configuration.
        return refuse(taken.error() == rules::FileRefusal::other ? std::string(file_other)
                                                                 : inv.file + " is no configuration");
    }
    summary.skipped(taken->skipped);
    for (const auto& [key, text] : values->values) {
        const rules::ParamField* field = parameters->field(key);
        if (!field) return refuse("the device has no parameter " + key);
        const rules::EditValue edit = rules::edit_from_text(*field, text);
        // A given value equal to the device's current one removes the edit even if the file set
        // something else. Example: the file sets x=5, the device holds 3 and --set x=3 is given,
        // so x is not written.
        if (rules::same_value(edit, field->value)) taken->edits.erase(key);
        else taken->edits[key] = edit;
    }
    // write_steps groups the edits into blocks in write order and may add derived fields.
    auto steps = rules::write_steps(*parameters, taken->edits, lang);
    if (!steps) return refuse(steps.error().detail);

    const std::string title = device_id + (facts.serial ? " (serial " + *facts.serial + ")" : "");
    if (!taken->skipped.empty()) out << "not taken (read-only): " << skipped_text(*parameters, taken->skipped, lang) << '\n';
    // No steps means the device already holds every value, so the command ends unchanged with
    // exit_ok.
    if (steps->empty()) {
        out << title << ": nothing to write, the device holds the file's values\n";
        return summary.end(out, "unchanged", exit_ok);
    }

    // Every block is planned before anything is written, so that any value
    // the device would refuse stops the run while the device is untouched.
    std::vector<StepRun> runs;
    // Every run starts without a plan; the loop below fills in each one.
    for (const auto& step : *steps) runs.push_back({step, std::nullopt});
    for (auto& run : runs) {
        auto flow = plan_write(device_id, run.step.block, run.step.sets);
        if (!flow) return refuse(flow.error());
        // Planning runs with no backup target; a failed planning ends the run before anything is
        // written.
        auto planned = run_flow(line, *flow, host::BackupTarget{}, err);
        if (!planned) return summary.end(out, "failed", planned.error().status, planned.error().error);
        run.plan = flow->takePlan();
        if (!run.plan) {
            err << "qelva: the planning flow left no plan\n";
            return summary.end(out, "failed", exit_flow, {{"code", "driver"}, {"message", "no plan"}});
        }
    }
    // Blocks whose plan holds no changes are dropped before the summary and the table, so neither
    // shows them.
    std::erase_if(runs, [](const StepRun& run) { return run.plan->value().value("changes", json::array()).empty(); });
    summary.steps(runs);
    // If every plan was empty, the result is unchanged, just as when there were no steps.
    if (runs.empty()) {
        out << title << ": nothing to write, the device holds the file's values\n";
        return summary.end(out, "unchanged", exit_ok);
    }
    out << title << ", " << inv.file << ":\n" << changes_text(*parameters, runs, lang);
    // The flush puts the table and the backup line on out before confirm asks.
    out << (inv.backup_dir ? "backups: " + *inv.backup_dir : std::string("backup: none (--no-backup)")) << '\n'
        << std::flush;
    // --yes skips the question. A declined run ends with exit_input and nothing written.
    if (!inv.yes && !line.confirm()) {
        err << "qelva: not confirmed: nothing written\n";
        return summary.end(out, "declined", exit_input);
    }

    for (std::size_t i = 0; i < runs.size(); ++i) {
        StepRun& run = runs[i];
        // The first block uses the plan that was shown before confirmation.
        if (i > 0) {
            // An earlier block's write may have touched this one (a Modbus
            // device records each configuration in its info block): plan
            // again, and write only what was shown.
            auto flow = plan_write(device_id, run.step.block, run.step.sets);
            if (!flow) return refuse(flow.error());
            auto planned = run_flow(line, *flow, host::BackupTarget{}, err);
            if (!planned) {
                summary.steps(runs);
                return summary.end(out, "failed", planned.error().status, planned.error().error);
            }
            auto again = flow->takePlan();
            // A missing plan, or one with a change that was not shown, stops the run as
            // changedSincePlan. Blocks written earlier stay written.
            if (!again || !within(again->value(), run.plan->value())) {
                const std::string message = "block " + run.step.block + " changed on the device since it was planned";
                err << "changedSincePlan: " << message << '\n';
                summary.steps(runs);
                return summary.end(out, "failed", exit_flow, {{"code", "changedSincePlan"}, {"message", message}});
            }
            run.plan = std::move(*again);
            // An empty replan means the device already holds this block's values, so it counts as
            // written without a commit.
            if (run.plan->value().value("changes", json::array()).empty()) {
                run.outcome = "written";
                continue;
            }
        }
        // A folder makes the commit store a backup under a UTC-stamped name and record its path in
        // run.backup.
        host::BackupTarget backup = host::SkipBackup{};
        if (inv.backup_dir) {
            backup = host::StoreBackup([&run, dir = *inv.backup_dir](std::string_view name,
                                                                    std::span<const std::uint8_t> bytes)
                                           -> std::expected<void, std::string> {
                const std::string path = (std::filesystem::path(dir) / (utc_stamp() + "_" + std::string(name))).string();
                auto stored = create_private_file(path, bytes);
                if (stored) run.backup = path;
                return stored;
            });
        }
        api::Flow commit = api::commitWrite(*run.plan);
        // The commit runs with the plan just confirmed or replanned.
        auto written = run_flow(line, commit, backup, err);
        run.outcome = written ? "written" : "failed";
        // The steps are refreshed after each outcome, so a failure's summary shows which blocks
        // were written.
        summary.steps(runs);
        // A failed commit stops the run; the remaining blocks keep the outcome "not written".
        if (!written) return summary.end(out, "failed", written.error().status, written.error().error);
        out << run.step.block << ": written and verified" << (run.backup ? ", backup " + *run.backup : "") << '\n';
    }
    return summary.end(out, "written", exit_ok);
}

// --- diff ----------------------------------------------------------------------

int run_diff(const Invocation& inv, DeviceLine& line, std::ostream& out, std::ostream& err) {
    const rules::Lang lang = lang_of(inv);
    const auto usage = [&](const std::string& message) {
        err << "qelva: " << message << '\n';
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
        // The device is read only when a single file was given.
        auto device = read_device(line, err);
        if (!device) return device.error().status;
        left = std::move(*device);
    }
    const std::string left_name = inv.other_file ? inv.file : "the device";
    auto left_params = rules::parameters(left);
    if (!left_params) return usage(left_name + ": " + left_params.error());
    // The edits are what applying the right document to the left's parameters would change, and
    // skipped holds its read-only fields.
    auto taken = rules::edits_from_file(*left_params, *right);
    // A right document that is not a configuration is refused apart from one of a different device
    // type.
    if (!taken && taken.error() == rules::FileRefusal::invalid) return usage(right_path + " is no configuration");
    if (!taken) {
        return usage(std::string(file_other) + " (" + right_path + " is for " +
                     rules::document_device(*right).value_or("?") + ", " + left_name + " is " +
                     rules::document_device(left).value_or("?") + ")");
    }
    // If the right side's parameters cannot be built, every right value is shown as "?".
    auto right_params = rules::parameters(*right);
    const std::set<std::string> skipped(taken->skipped.begin(), taken->skipped.end());

    // What a file can set is compared; read-only values (what the device
    // records about itself) are shown apart and never make a difference.
    json differences = json::array();
    json read_only = json::array();
    std::vector<std::vector<std::string>> rows{
        {"PARAMETER", "BLOCK", inv.other_file ? "FILE1" : "DEVICE", inv.other_file ? "FILE2" : "FILE"}};
    std::vector<std::vector<std::string>> read_only_rows;
    for (const rules::ParamField* field : left_params->fields()) {
        const std::string key = field->key();
        const bool is_read_only = skipped.contains(key);
        // Only fields the right side would change, or read-only ones, get a row; fields that are
        // equal are not listed.
        if (!taken->edits.contains(key) && !is_read_only) continue;
        const rules::ParamField* there = right_params ? right_params->field(key) : nullptr;
        const std::string from = shown_value(*field, lang);
        const std::string to = there ? shown_value(*there, lang) : "?";
        const std::string& label = label_of(field->label, lang);
        (is_read_only ? read_only_rows : rows).push_back({label, field->block, from, to});
        (is_read_only ? read_only : differences)
            .push_back({{"block", field->block}, {"field", field->id}, {"label", label}, {"from", from}, {"to", to}});
    }
    // --json prints device, differences and read-only entries as one JSON line instead of the
    // tables.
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
    // Only settable differences give exit_differs; read-only rows never change the exit status.
    return differences.empty() ? exit_ok : exit_differs;
}

}  // namespace qelva::cli
