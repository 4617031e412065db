/*
 * Shared pieces for commands that plan and then write device blocks. A StepRun carries one block
 * from its write step through its plan to an outcome and an optional backup path. A Summary
 * collects the device facts, the given values, the steps and the result into one JSON object,
 * which end prints as a single line. plan_of runs a planning flow and takes its plan. changes_text
 * shows all planned changes as a before/after table by applying each plan's new values to a copy
 * of the parameters document. commit_run runs the commit flow with signals held and stores backups
 * under a UTC-stamped name. Failures travel as Stop values, an exit status plus error JSON, to
 * Summary::end.
 */
#include "cli/block_writes.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "cli/config_table.hpp"
#include "cli/private_file.hpp"
#include "cli/records_output.hpp"
#include "cli/terminal_text.hpp"
#include "cli/texts.hpp"
#include "cli/signal_hold.hpp"
#include "engine/api/engine.hpp"
#include "engine/api/json_text.hpp"
#include "engine/rules/device_facts.hpp"
#include "engine/rules/values.hpp"

namespace qelva::cli {

using nlohmann::json;

// The id is the document's device id, or empty when it has none. Only when the facts carry a
// serial number is the localized cliSerialOf text used; otherwise the bare id is returned.
std::string device_title(const json& device, rules::Lang lang) {
    const rules::DeviceFacts facts = rules::device_facts(device);
    const std::string id = rules::document_device(device).value_or("");
    return facts.serial ? text(lang, "cliSerialOf", {{"device", id}, {"serial", *facts.serial}}) : id;
}

std::string utc_time() {
    // gmtime_r gives UTC whatever the local zone is. The 32-byte buffer holds the 20 characters of
    // this format plus the terminator.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return buf;
}

std::string utc_stamp() {
    // This uses the same clock and UTC conversion as utc_time, with only an underscore as
    // separator, so the stamp fits in a file name. With four-digit years, the fixed-width stamps
    // also sort by time.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d_%H%M%S", &utc);
    return buf;
}

// A plan without a changes member yields an empty array, so callers can iterate without checking
// for it.
json changes_of(const api::WritePlan& plan) { return plan.value().value("changes", json::array()); }

bool StepRun::derived(const std::string& field) const {
    // A field counts as derived when the step lists it in its derived fields.
    return std::ranges::find(step.derived, field) != step.derived.end();
}

// json::value falls back to the step's block when the change has no block key. Example: in a step
// for block A, {field: x} gives A, while {block: B, field: x} gives B.
std::string StepRun::block_of(const json& change) const { return change.value("block", step.block); }

bool StepRun::over_damaged() const {
    // A run without a plan is never over a damaged block. Otherwise this is true only when the
    // plan's restore object has damaged set to true; a missing restore or a missing damaged reads
    // as false.
    if (!plan) return false;
    const json& value = plan->value();
    return value.contains("restore") && value["restore"].value("damaged", false);
}

Summary::Summary(const Invocation& inv) {
    // Every key of the summary line exists from the start, set to null or empty. A run refused
    // before the device is read therefore still prints a line of the same shape. The port is null
    // when none was given.
    out_ = {{"program", "qelva"},
            {"version", program_version()},
            {"build", program_build()},
            {"command", command_name(inv.command)},
            {"port", inv.port.empty() ? json() : json(inv.port)},
            {"device", json()},
            {"variant", json()},
            {"serial", json()},
            {"tags", json::array()},
            {"tagsAsOf", json()},
            {"values", json::object()},
            {"skipped", json::array()},
            {"steps", json::array()},
            {"backups", json::array()}};
    // The file key is added only when the invocation names a file.
    if (!inv.file.empty()) out_["file"] = inv.file;
}

void Summary::found(const json& device) {
    const rules::DeviceFacts facts = rules::device_facts(device);
    // found sets the identity fields from the first read and marks the tags as found; left may
    // overwrite serial and tags later.
    out_["device"] = device.value("device", json());
    out_["variant"] = device.contains("variant") ? device["variant"] : json();
    out_["serial"] = facts.serial ? json(*facts.serial) : json();
    out_["tags"] = facts.tags;
    out_["tagsAsOf"] = "found";
}

void Summary::left(const json& device) {
    const rules::DeviceFacts facts = rules::device_facts(device);
    // Only the serial (when the read-back gives one) and the tags are overwritten; device and
    // variant stay as found set them.
    if (facts.serial) out_["serial"] = *facts.serial;
    out_["tags"] = facts.tags;
    out_["tagsAsOf"] = "left";
}

void Summary::sets(const std::vector<std::pair<std::string, std::string>>& sets) {
    // Both sets and values write into the same values object, so whichever is called later wins
    // for a shared key.
    for (const auto& [field, text] : sets) out_["values"][field] = text;
}

void Summary::values(const DeviceValues& values) {
    for (const auto& [key, text] : values.values) out_["values"][key] = text;
    // row is added only when the values came from a sheet row.
    if (values.row) out_["row"] = *values.row;
}

// steps and backups are rebuilt from scratch on each call. Callers can therefore call this again
// after each block's outcome changes without duplicating entries.
void Summary::steps(const std::vector<StepRun>& runs) {
    json list = json::array();
    json backups = json::array();
    for (const auto& run : runs) {
        json changes = json::array();
        for (json change : run.plan ? changes_of(*run.plan) : json::array()) {
            // A change is derived when the plan marks it so or when the step lists its field.
            change["derived"] = change.value("derived", false) || run.derived(change.value("field", ""));
            changes.push_back(std::move(change));
        }
        list.push_back({{"block", run.step.block},
                        {"changes", std::move(changes)},
                        {"outcome", run.outcome},
                        {"backup", run.backup ? json(*run.backup) : json()}});
        // The backups list holds only the runs that stored a backup, in run order.
        if (run.backup) backups.push_back(*run.backup);
    }
    out_["steps"] = std::move(list);
    out_["backups"] = std::move(backups);
}

int Summary::end(std::ostream& out, std::string_view result, int status, const json& error) {
    // The time is taken when the line is printed, not when the summary was built.
    out_["time"] = utc_time();
    out_["result"] = result;
    out_["status"] = status;
    // A null error is left out of the line entirely.
    if (!error.is_null()) out_["error"] = error;
    // The flush makes sure the complete line reaches the log even if the process exits right
    // after. Returning status lets callers write return summary.end(...).
    out << api::json_text(out_) << '\n' << std::flush;
    return status;
}

void Summary::signal(int signal) { out_["signal"] = signal_name(signal); }

int Summary::end_interrupted(std::ostream& out, int signal, const std::optional<Stop>& failure) {
    this->signal(signal);
    // With a failure, the block's own status and error are kept and only the result says
    // interrupted. Without one, the status is exit_interrupted.
    if (failure) return end(out, "interrupted", failure->status, failure->error);
    return end(out, "interrupted", exit_interrupted);
}

int refuse_untouched(const Invocation& inv, std::ostream& out, std::ostream& err, const std::string& message) {
    err << "qelva: " << terminal_text(message) << '\n';
    // The summary is a fresh one built only from the invocation, so its device, variant and serial
    // stay null.
    return Summary(inv).end(out, "refused", exit_input, {{"code", "input"}, {"message", message}});
}

std::optional<Stop> read_back(DeviceLine& line, Summary& summary, std::ostream& err) {
    auto left = read_device(line, err);
    // A failed read-back hands its Stop to the caller and leaves the summary's tags as found.
    if (!left) return std::move(left.error());
    summary.left(*left);
    return std::nullopt;
}

std::string backups_line(const std::optional<std::string>& backup_dir, rules::Lang lang) {
    return backup_dir ? text(lang, "cliBackups", {{"folder", *backup_dir}}) : text(lang, "cliNoBackup");
}

std::string changes_text(const rules::Parameters& parameters, const std::vector<StepRun>& runs, rules::Lang lang) {
    // Precondition: every run holds a plan, since each is dereferenced without a check. This first
    // pass writes every change's new value (null when absent) into a copy of the parameters
    // document. A later change to the same field overwrites an earlier one.
    json after = parameters.document();
    for (const auto& run : runs) {
        for (const auto& change : changes_of(*run.plan)) {
            after["blocks"][run.block_of(change)]["fields"][change.value("field", "")] = change.value("new", json());
        }
    }
    const std::string damaged = text(lang, "damaged");
    const std::string automatic = text(lang, "auto");
    std::vector<std::vector<std::string>> rows{
        {text(lang, "fieldsBlock"), text(lang, "field"), text(lang, "before"), text(lang, "after"), ""}};
    for (const auto& run : runs) {
        for (const auto& change : changes_of(*run.plan)) {
            const std::string field = change.value("field", "");
            const std::string block = run.block_of(change);
            // Both views use the same description: one against the document as read, one against
            // the after document. A change whose field either view cannot show gets no row.
            const auto before = rules::field_view(parameters.description(), parameters.document(), block, field);
            const auto now = rules::field_view(parameters.description(), after, block, field);
            if (!before || !now) continue;
            const bool derived = change.value("derived", false) || run.derived(field);
            // Only the step's own block can show "damaged". A change that names another block, as
            // block_of allows, still shows its real before value.
            const bool damaged_block = run.over_damaged() && block == run.step.block;
            rows.push_back({block, label_of(before->label, lang), damaged_block ? damaged : shown_value(*before, lang),
                            shown_value(*now, lang), derived ? automatic : ""});
        }
    }
    return table_text(rows);
}

std::expected<api::WritePlan, Stop> plan_of(DeviceLine& line, std::expected<api::Flow, std::string> flow,
                                            std::ostream& err) {
    // A flow that could not be built is a usage error with exit_input. Planning runs with a
    // default BackupTarget, and a failed run passes its Stop through unchanged.
    if (!flow) return std::unexpected(Stop{exit_input, {{"code", "usage"}, {"message", flow.error()}}});
    auto planned = run_flow(line, *flow, host::BackupTarget{}, err);
    if (!planned) return std::unexpected(std::move(planned.error()));
    auto made = flow->takePlan();
    // A planning run that succeeded but left no plan becomes exit_flow with code driver.
    if (!made) return std::unexpected(Stop{exit_flow, {{"code", "driver"}, {"message", "the planning flow left no plan"}}});
    return std::move(*made);
}

namespace {

host::BackupTarget backup_target(const std::optional<std::string>& backup_dir, StepRun& run) {
    // Without a folder the commit skips the backup. The callback captures run by reference, so run
    // must outlive the flow that calls it.
    if (!backup_dir) return host::SkipBackup{};
    return host::StoreBackup([&run, dir = *backup_dir](std::string_view name, std::span<const std::uint8_t> bytes)
                                 -> std::expected<void, std::string> {
        // Named as the page names them, and never in place of an earlier one.
        const std::string path = (std::filesystem::path(dir) / (utc_stamp() + "_" + std::string(name))).string();
        // run.backup is set only when the file was created, so it stays empty after a failed
        // store. The store's result goes back to the flow either way.
        auto stored = create_private_file(path, bytes);
        if (stored) run.backup = path;
        return stored;
    });
}

}  // namespace

CommitEnd commit_run(const std::optional<std::string>& backup_dir, DeviceLine& line, StepRun& run, rules::Lang lang,
                     std::ostream& out, std::ostream& err) {
    api::Flow commit = api::commitWrite(*run.plan);
    // The hold covers only the commit flow. It is ended right after run_flow, and a signal that
    // arrived meanwhile is returned rather than acting at once.
    SignalHold hold;
    auto written = run_flow(line, commit, backup_target(backup_dir, run), err);
    const std::optional<int> signal = hold.end();
    // The outcome is set before anything is printed, so the caller's summary sees it whatever
    // follows.
    run.outcome = written ? "written" : "failed";
    if (written) {
        out << (run.backup ? text(lang, "cliBlockWrittenBackup", {{"block", run.step.block}, {"path", *run.backup}})
                           : text(lang, "cliBlockWritten", {{"block", run.step.block}}))
            << '\n';
    }
    if (signal) {
        err << "qelva: " << text(lang, "cliSignalStopped", {{"signal", signal_name(*signal)}, {"block", run.step.block}})
            << '\n';
        // A failed block's state is said with its failure already.
        if (written) err << "device state: written\n";
    }
    // The signal is returned in both cases, so the caller can stop after this block whether it
    // failed or was written.
    if (!written) return {std::move(written.error()), signal};
    return {std::nullopt, signal};
}

}  // namespace qelva::cli
