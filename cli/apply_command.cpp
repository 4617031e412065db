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
#include <ctime>
#include <filesystem>
#include <optional>

#include "cli/backup_folder.hpp"
#include "cli/block_writes.hpp"
#include "cli/config_commands.hpp"
#include "cli/config_io.hpp"
#include "cli/config_table.hpp"
#include "cli/device_values.hpp"
#include "cli/plan_write.hpp"
#include "cli/private_file.hpp"
#include "cli/records_output.hpp"
#include "cli/terminal_text.hpp"
#include "cli/texts.hpp"
#include "engine/api/engine.hpp"
#include "engine/api/json_text.hpp"
#include "engine/records/report.hpp"
#include "engine/rules/device_facts.hpp"
#include "engine/rules/file_edits.hpp"
#include "engine/rules/set_value.hpp"

namespace qelva::cli {

namespace {

using nlohmann::json;

// The file's values taken over for the device read, with this device's own
// values in place of the template's.
std::expected<rules::FileEdits, std::string> device_edits(const Invocation& inv, const json& file,
                                                          const rules::Parameters& parameters,
                                                          const DeviceValues& values) {
    auto taken = rules::edits_from_file(parameters, file);
    if (!taken) {
        const std::string device = rules::document_device(parameters.document()).value_or("?");
        return std::unexpected(file_refusal(taken.error(), inv.file, file, parameters.document(), "the device"));
    }
    for (const auto& [key, edit] : values.edits) {
        const rules::ParamField* field = parameters.field(key);
        if (!field) return std::unexpected("the device has no parameter " + key);
        if (rules::same_value(edit, field->value)) taken->edits.erase(key);
        else taken->edits[key] = edit;
    }
    return std::move(*taken);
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
    return plan_of(line, plan_write(device, step.block, step.sets), err);
}

// Writes block by block. A block after the first is planned again, since an
// earlier write may have touched it (the Modbus device records each
// configuration in its info block), and written only with changes shown.
// A block's commit is never cut by a signal (signal_hold.hpp).
CommitEnd write_all(const Invocation& inv, DeviceLine& line, std::string_view device, std::vector<StepRun>& runs,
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
        CommitEnd ended = commit_run(inv.backup_dir, line, run, lang_of(inv), out, err);
        if (ended.failure || ended.signal) return ended;
    }
    return {};
}

// The written blocks as the record lists them: each with the changes of the
// plan it was written by, the values the tool derived and its backup.
records::WriteRecord write_record_of(const json& found, json left, const std::vector<StepRun>& runs) {
    records::WriteRecord record{found, std::move(left), {}, "written"};
    for (const auto& run : runs) {
        records::WrittenStep step{run.step.block, {}, run.step.derived, run.backup};
        // What the device wrote on its own into another block is listed as that block's, derived.
        std::optional<records::WrittenStep> recorded;
        for (const auto& change : changes_of(*run.plan)) {
            records::PlannedChange written{change.value("field", ""), change.value("old", json()), change.value("new", json())};
            const std::string block = run.block_of(change);
            if (block == run.step.block) {
                if (change.value("derived", false)) step.derived.push_back(written.field);
                step.changes.push_back(std::move(written));
                continue;
            }
            if (!recorded) recorded = records::WrittenStep{block, {}, {}, std::nullopt};
            recorded->derived.push_back(written.field);
            recorded->changes.push_back(std::move(written));
        }
        record.steps.push_back(std::move(step));
        if (recorded) record.steps.push_back(std::move(*recorded));
    }
    return record;
}

// The record of what was found, written and left (the device read again
// after the last block was verified). The write stands whatever becomes of
// the record; a record that cannot be made is said and changes the exit
// status, so a script never takes its absence for success.
std::expected<void, Stop> save_record(const Invocation& inv, const json& found, json left,
                                      const std::vector<StepRun>& runs, std::ostream& err) {
    const auto lang = records::parse_lang(inv.lang).value_or(records::Lang::en);
    auto html = records::write_record(write_record_of(found, std::move(left), runs),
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
    const auto untouched = [&](const std::string& message) { return refuse_untouched(inv, out, err, message); };
    auto configuration = read_configuration(inv.file);
    if (!configuration) return untouched(configuration.error());
    auto values = given_values(inv, configuration->parameters);
    if (!values) return untouched(values.error());
    if (inv.backup_dir) {
        if (auto folder = ensure_backup_folder(*inv.backup_dir); !folder) return untouched(folder.error());
    }
    if (inv.record) {
        if (auto fresh = check_new_file(*inv.record, "record"); !fresh) return untouched(fresh.error());
    }

    Summary summary(inv);
    summary.values(*values);
    const auto stop = [&](const Stop& why) { return summary.end(out, "failed", why.status, why.error); };
    auto device = read_device(line, err);
    if (!device) return stop(device.error());
    summary.found(*device);
    const auto refuse = [&](const std::string& message) {
        err << "qelva: " << terminal_text(message) << '\n';
        return summary.end(out, "refused", exit_input, {{"code", "input"}, {"message", message}});
    };
    // Nothing is written over a damaged block, not even nothing.
    if (auto damaged = damaged_device(*device, line, err)) return stop(*damaged);
    auto parameters = rules::parameters(*device);
    if (!parameters) return refuse(parameters.error());
    auto taken = device_edits(inv, configuration->document, *parameters, *values);
    if (!taken) return refuse(taken.error());
    const rules::DeviceFacts facts = rules::device_facts(*device);
    if (auto wrong = wrong_device(facts, *values)) return refuse(*wrong);
    summary.skipped(taken->skipped);
    if (auto refused = check_on_device(*parameters, taken->edits, *values, lang)) return refuse(*refused);
    auto steps = rules::write_steps(*parameters, taken->edits, lang);
    if (!steps) return refuse(steps.error().detail);
    if (auto usable = check_file_edits(*parameters, taken->edits); !usable) return refuse(inv.file + ": " + usable.error());

    const std::string device_id = rules::document_device(*device).value_or("");
    const std::string title = device_title(*device, lang);
    if (!taken->skipped.empty()) {
        out << text(lang, "cliNotTaken", {{"labels", labels_of(*parameters, taken->skipped, lang)}}) << '\n';
    }
    std::vector<StepRun> runs;
    for (const auto& step : *steps) {
        auto planned = plan(line, device_id, step, err);
        if (!planned) return stop(planned.error());
        if (!changes_of(*planned).empty()) runs.push_back({.step = step, .plan = std::move(*planned)});
    }
    summary.steps(runs);
    if (runs.empty()) {
        out << text(lang, "cliFileHeld", {{"device", title}}) << '\n';
        if (inv.record) out << text(lang, "cliNoRecord") << '\n';
        return summary.end(out, "unchanged", exit_ok);
    }

    out << title << ", " << inv.file << ":\n" << changes_text(*parameters, runs, lang);
    out << backups_line(inv.backup_dir, lang) << '\n' << std::flush;
    if (!inv.yes && !line.confirm()) {
        err << "qelva: " << text(lang, "cliDeclined") << '\n';
        return summary.end(out, "declined", exit_declined);
    }
    const CommitEnd ended = write_all(inv, line, device_id, runs, out, err);
    summary.steps(runs);
    if (ended.signal) return summary.end_interrupted(out, *ended.signal, ended.failure);
    if (ended.failure) return stop(*ended.failure);
    // The device as left: read back for the record, if one is asked for, and for the summary's tags.
    auto left = read_device(line, err);
    if (!left) return summary.end(out, "written", left.error().status, left.error().error);
    summary.left(*left);
    if (inv.record) {
        if (auto saved = save_record(inv, *device, std::move(*left), runs, err); !saved) {
            return summary.end(out, "written", saved.error().status, saved.error().error);
        }
        out << text(lang, "cliRecordSaved", {{"path", *inv.record}}) << '\n';
        summary.record(*inv.record);
    }
    return summary.end(out, "written", exit_ok);
}

}  // namespace qelva::cli
