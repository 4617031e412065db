// qelva apply: one configuration file onto the device on an adapter.
//
// Refuse early, write late. Everything that can be refused without the
// device is refused before the port is opened (the file, the values given
// for this device, the backup folder); then the device is read and the file
// refused if it is of another type; the engine's rules turn the file into
// edits and write steps and check them; every block is planned before
// anything is written, so a value the device would refuse stops the run with
// the device untouched; all changes are shown in one table and confirmed
// once; only then each block is backed up, written and verified, stopping at
// the first failure. The last line is a summary for production logs.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>

#include "cli/config_commands.hpp"
#include "cli/config_io.hpp"
#include "cli/config_table.hpp"
#include "cli/device_values.hpp"
#include "cli/plan_write.hpp"
#include "cli/private_file.hpp"
#include "cli/records_output.hpp"
#include "cli/signal_hold.hpp"
#include "cli/terminal_text.hpp"
#include "engine/api/engine.hpp"
#include "engine/api/json_text.hpp"
#include "engine/records/report.hpp"
#include "engine/rules/device_facts.hpp"
#include "engine/rules/file_edits.hpp"
#include "engine/rules/set_value.hpp"

namespace qelva::cli {

namespace {

using nlohmann::json;

std::string utc_stamp() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &utc);
    return buf;
}

json changes_of(const api::WritePlan& plan) { return plan.value().value("changes", json::array()); }

// One block on its way: its step, its plan, what became of it.
struct StepRun {
    rules::WriteStep step;
    std::optional<api::WritePlan> plan;
    std::string outcome = "not written";
    std::optional<std::string> backup = std::nullopt;

    bool derived(const std::string& field) const {
        return std::ranges::find(step.derived, field) != step.derived.end();
    }
};

// One summary line for the production log.
class Summary {
public:
    Summary(const Invocation& inv, const json& device, const DeviceValues& values) {
        const rules::DeviceFacts facts = rules::device_facts(device);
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

    void record(const std::string& path) { out_["record"] = path; }

    // The signal the writing stopped for.
    void signal(const std::string& name) { out_["signal"] = name; }

    void steps(const std::vector<StepRun>& runs) {
        json list = json::array();
        json backups = json::array();
        for (const auto& run : runs) {
            json changes = json::array();
            for (json change : run.plan ? changes_of(*run.plan) : json::array()) {
                change["derived"] = run.derived(change.value("field", ""));
                changes.push_back(std::move(change));
            }
            list.push_back({{"block", run.step.block},
                            {"changes", std::move(changes)},
                            {"outcome", run.outcome},
                            {"backup", run.backup ? json(*run.backup) : json()}});
            if (run.backup) backups.push_back(*run.backup);
        }
        out_["steps"] = std::move(list);
        out_["backups"] = std::move(backups);
    }

    int end(std::ostream& out, std::string_view result, int status, const json& error = json()) {
        out_["result"] = result;
        if (!error.is_null()) out_["error"] = error;
        out << api::json_text(out_) << '\n' << std::flush;
        return status;
    }

private:
    json out_;
};

// The values given for this device (a sheet's row, then --set), checked
// against the template before the device is touched.
std::expected<DeviceValues, std::string> given_values(const Invocation& inv, const rules::Parameters& template_params) {
    std::vector<std::pair<std::string, std::string>> given;
    std::optional<std::uint64_t> row_number;
    if (inv.values) {
        auto text = read_text(*inv.values);
        if (!text) return std::unexpected(text.error());
        auto sheet = read_value_sheet(*text);
        if (!sheet) return std::unexpected(*inv.values + ": " + sheet.error());
        const CsvRecord* row = nullptr;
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
            if (sheet->serial_column == i) continue;
            // Every column must name a field, also one whose cell this row leaves as the template has it.
            if (auto field = settable_field(template_params, sheet->columns[i], inv.block); !field) {
                return std::unexpected(*inv.values + ": column " + sheet->columns[i] + ": " + field.error());
            }
            given.emplace_back(sheet->columns[i], (*row)[i]);
        }
    }
    for (const auto& set : inv.sets) given.push_back(set);
    auto values = device_values(template_params, given, inv.block);
    if (!values) return std::unexpected(values.error());
    values->row = row_number;
    return values;
}

// The file's values taken over for the device read, with this device's own
// values in place of the template's.
std::expected<rules::FileEdits, std::string> device_edits(const Invocation& inv, const json& file,
                                                          const rules::Parameters& parameters,
                                                          const DeviceValues& values) {
    auto taken = rules::edits_from_file(parameters, file);
    if (!taken) {
        const std::string device = rules::document_device(parameters.document()).value_or("?");
        if (taken.error() == rules::FileRefusal::invalid) return std::unexpected(inv.file + " is no configuration");
        return std::unexpected(std::string(file_other) + " (" + inv.file + " is for " +
                               rules::document_device(file).value_or("?") + ", the device is " + device + ")");
    }
    for (const auto& [key, text] : values.values) {
        const rules::ParamField* field = parameters.field(key);
        if (!field) return std::unexpected("the device has no parameter " + key);
        const rules::EditValue edit = rules::edit_from_text(*field, text);
        if (rules::same_value(edit, field->value)) taken->edits.erase(key);
        else taken->edits[key] = edit;
    }
    return std::move(*taken);
}

// The planned changes as a person reads them: every block's rows, values in
// display units, new ones as the device will hold them.
std::string changes_text(const rules::Parameters& parameters, const std::vector<StepRun>& runs, rules::Lang lang) {
    json after = parameters.document();
    for (const auto& run : runs) {
        for (const auto& change : changes_of(*run.plan)) {
            after["blocks"][run.step.block]["fields"][change.value("field", "")] = change.value("new", json());
        }
    }
    std::vector<std::vector<std::string>> rows{{"BLOCK", "PARAMETER", "BEFORE", "AFTER", ""}};
    for (const auto& run : runs) {
        for (const auto& change : changes_of(*run.plan)) {
            const std::string field = change.value("field", "");
            const auto before = rules::field_view(parameters.description(), parameters.document(), run.step.block, field);
            const auto now = rules::field_view(parameters.description(), after, run.step.block, field);
            if (!before || !now) continue;
            rows.push_back({run.step.block, label_of(before->label, lang), shown_value(*before, lang),
                            shown_value(*now, lang), run.derived(field) ? "auto" : ""});
        }
    }
    return table_text(rows);
}

std::string labels_of(const rules::Parameters& parameters, const std::vector<std::string>& keys, rules::Lang lang) {
    std::string labels;
    for (const auto& key : keys) {
        const rules::ParamField* field = parameters.field(key);
        labels += (labels.empty() ? "" : ", ") + (field ? label_of(field->label, lang) : key);
    }
    return labels;
}

// The changes of a repeated planning, all of which were shown: each a field
// with the new value shown for it (one the device already holds may be gone).
bool shown_before(const json& replanned, const json& shown) {
    return std::ranges::all_of(replanned, [&](const json& change) {
        return std::ranges::any_of(shown, [&](const json& s) {
            return s.value("field", "") == change.value("field", "") && s.value("new", json()) == change.value("new", json());
        });
    });
}

// A planning flow run to its plan.
std::expected<api::WritePlan, Stop> plan(DeviceLine& line, std::string_view device, const rules::WriteStep& step,
                                         std::ostream& err) {
    auto flow = plan_write(device, step.block, step.sets);
    if (!flow) return std::unexpected(Stop{exit_input, {{"code", "usage"}, {"message", flow.error()}}});
    auto planned = run_flow(line, *flow, host::BackupTarget{}, err);
    if (!planned) return std::unexpected(std::move(planned.error()));
    auto made = flow->takePlan();
    if (!made) return std::unexpected(Stop{exit_flow, {{"code", "driver"}, {"message", "the planning flow left no plan"}}});
    return std::move(*made);
}

host::BackupTarget backup_target(const Invocation& inv, StepRun& run) {
    if (!inv.backup_dir) return host::SkipBackup{};
    return host::StoreBackup([&run, dir = *inv.backup_dir](std::string_view name, std::span<const std::uint8_t> bytes)
                                 -> std::expected<void, std::string> {
        // Named as the page names them, and never in place of an earlier one.
        const std::string path = (std::filesystem::path(dir) / (utc_stamp() + "_" + std::string(name))).string();
        auto stored = create_private_file(path, bytes);
        if (stored) run.backup = path;
        return stored;
    });
}

// How writing ended: a failure, a signal held during a block's commit (the
// writing stopped after that block), both, or neither (all written).
struct WriteEnd {
    std::optional<Stop> failure;
    std::optional<int> signal;
};

// Writes block by block. A block after the first is planned again, since an
// earlier write may have touched it (the Modbus device records each
// configuration in its info block), and written only with changes shown.
// A block's commit is never cut by a signal (signal_hold.hpp).
WriteEnd write_all(const Invocation& inv, DeviceLine& line, std::string_view device, std::vector<StepRun>& runs,
                   std::ostream& out, std::ostream& err) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        StepRun& run = runs[i];
        if (i > 0) {
            auto again = plan(line, device, run.step, err);
            if (!again) return {std::move(again.error()), std::nullopt};
            if (!shown_before(changes_of(*again), changes_of(*run.plan))) {
                const std::string message = "block " + run.step.block + " changed on the device since it was planned";
                err << "changedSincePlan: " << message << '\n';
                return {Stop{exit_flow, {{"code", "changedSincePlan"}, {"message", message}}}, std::nullopt};
            }
            run.plan = std::move(*again);
            if (changes_of(*run.plan).empty()) {
                run.outcome = "written";
                continue;
            }
        }
        api::Flow commit = api::commitWrite(*run.plan);
        SignalHold hold;
        auto written = run_flow(line, commit, backup_target(inv, run), err);
        const std::optional<int> signal = hold.end();
        run.outcome = written ? "written" : "failed";
        if (written) {
            out << run.step.block << ": written and verified" << (run.backup ? ", backup " + *run.backup : "") << '\n';
        }
        if (signal) {
            err << "qelva: " << signal_name(*signal) << " while block " << run.step.block
                << " was written: stopped after it\n";
            // A failed block's state is said with its failure already.
            if (written) err << "device state: written\n";
            return {written ? std::nullopt : std::optional<Stop>(std::move(written.error())), signal};
        }
        if (!written) return {std::move(written.error()), std::nullopt};
    }
    return {};
}

// The written blocks as the record lists them: each with the changes of the
// plan it was written by, the values the tool derived and its backup.
records::WriteRecord write_record_of(const json& found, json left, const std::vector<StepRun>& runs) {
    records::WriteRecord record{found, std::move(left), {}, "written"};
    for (const auto& run : runs) {
        records::WrittenStep step{run.step.block, {}, run.step.derived, run.backup};
        for (const auto& change : changes_of(*run.plan)) {
            step.changes.push_back({change.value("field", ""), change.value("old", json()), change.value("new", json())});
        }
        record.steps.push_back(std::move(step));
    }
    return record;
}

// The device as left, read again after the last block was verified, and the
// record of what was found, written and left. The write stands whatever
// becomes of the record; a record that cannot be made is said and changes
// the exit status, so a script never takes its absence for success.
std::expected<void, Stop> save_record(const Invocation& inv, DeviceLine& line, const json& found,
                                      const std::vector<StepRun>& runs, std::ostream& err) {
    auto left = read_device(line, err);
    if (!left) return std::unexpected(std::move(left.error()));
    const auto lang = records::parse_lang(inv.lang).value_or(records::Lang::en);
    auto html = records::write_record(write_record_of(found, std::move(*left), runs),
                                      report_meta(lang, std::time(nullptr)));
    const auto refused = [&](const std::string& message) {
        err << "qelva: record: " << message << '\n';
        return std::unexpected(Stop{exit_flow, {{"code", "record"}, {"message", message}}});
    };
    if (!html) return refused(html.error());
    if (auto written = write_new_file(*inv.record, *html); !written) return refused(written.error());
    return {};
}

}  // namespace

int run_apply(const Invocation& inv, DeviceLine& line, std::ostream& out, std::ostream& err) {
    const rules::Lang lang = lang_of(inv);
    const auto usage = [&](const std::string& message) {
        err << "qelva: " << terminal_text(message) << '\n';
        return exit_input;
    };
    auto configuration = read_configuration(inv.file);
    if (!configuration) return usage(configuration.error());
    auto values = given_values(inv, configuration->parameters);
    if (!values) return usage(values.error());
    if (inv.backup_dir && !std::filesystem::is_directory(*inv.backup_dir)) {
        return usage("backup folder " + *inv.backup_dir + " is not a folder");
    }
    if (inv.record) {
        if (auto fresh = check_new_file(*inv.record, "record"); !fresh) return usage(fresh.error());
    }

    auto device = read_device(line, err);
    if (!device) return device.error().status;
    Summary summary(inv, *device, *values);
    const auto refuse = [&](const std::string& message) {
        err << "qelva: " << terminal_text(message) << '\n';
        return summary.end(out, "refused", exit_input, {{"code", "input"}, {"message", message}});
    };
    const auto stop = [&](const Stop& why) { return summary.end(out, "failed", why.status, why.error); };
    auto parameters = rules::parameters(*device);
    if (!parameters) return refuse(parameters.error());
    auto taken = device_edits(inv, configuration->document, *parameters, *values);
    if (!taken) return refuse(taken.error());
    const rules::DeviceFacts facts = rules::device_facts(*device);
    if (inv.serial && facts.serial != trimmed(*inv.serial)) {
        return refuse("the device's serial number is " + facts.serial.value_or("unknown") + ", not " + trimmed(*inv.serial));
    }
    summary.skipped(taken->skipped);
    auto steps = rules::write_steps(*parameters, taken->edits, lang);
    if (!steps) return refuse(steps.error().detail);
    if (auto usable = check_file_edits(*parameters, taken->edits); !usable) return refuse(inv.file + ": " + usable.error());

    const std::string device_id = rules::document_device(*device).value_or("");
    const std::string title = device_id + (facts.serial ? " (serial " + *facts.serial + ")" : "");
    if (!taken->skipped.empty()) out << "not taken (read-only): " << labels_of(*parameters, taken->skipped, lang) << '\n';
    std::vector<StepRun> runs;
    for (const auto& step : *steps) {
        auto planned = plan(line, device_id, step, err);
        if (!planned) return stop(planned.error());
        if (!changes_of(*planned).empty()) runs.push_back({.step = step, .plan = std::move(*planned)});
    }
    summary.steps(runs);
    if (runs.empty()) {
        out << title << ": nothing to write, the device holds the file's values\n";
        if (inv.record) out << "record: none, nothing was written\n";
        return summary.end(out, "unchanged", exit_ok);
    }

    out << title << ", " << inv.file << ":\n" << changes_text(*parameters, runs, lang);
    out << (inv.backup_dir ? "backups: " + *inv.backup_dir : std::string("backup: none (--no-backup)")) << '\n'
        << std::flush;
    if (!inv.yes && !line.confirm()) {
        err << "qelva: not confirmed: nothing written\n";
        return summary.end(out, "declined", exit_declined);
    }
    const WriteEnd ended = write_all(inv, line, device_id, runs, out, err);
    summary.steps(runs);
    if (ended.signal) {
        summary.signal(signal_name(*ended.signal));
        if (ended.failure) return summary.end(out, "interrupted", ended.failure->status, ended.failure->error);
        return summary.end(out, "interrupted", exit_interrupted);
    }
    if (ended.failure) return stop(*ended.failure);
    if (inv.record) {
        if (auto saved = save_record(inv, line, *device, runs, err); !saved) {
            return summary.end(out, "written", saved.error().status, saved.error().error);
        }
        out << "record: " << *inv.record << '\n';
        summary.record(*inv.record);
    }
    return summary.end(out, "written", exit_ok);
}

}  // namespace qelva::cli
