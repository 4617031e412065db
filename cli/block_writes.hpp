#pragma once
// What the commands that write blocks after one question share (apply, and
// restore): a block on its way from plan to verified write, the table of
// planned changes as a person reads them, where each commit's backup goes,
// and the one summary line for production logs.
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/args.hpp"
#include "cli/config_commands.hpp"
#include "cli/config_io.hpp"
#include "cli/device_values.hpp"
#include "engine/api/write_plan.hpp"
#include "engine/rules/parameters.hpp"
#include "engine/rules/write_steps.hpp"

namespace qelva::cli {

// "ve3114 (serial 230314117)": the device as the commands name it.
std::string device_title(const nlohmann::json& device, rules::Lang lang);

// "2026-12-14T09:30:00Z": when a summary line was written.
std::string utc_time();

// "20261214_093000", UTC: what a backup's name starts with.
std::string utc_stamp();

nlohmann::json changes_of(const api::WritePlan& plan);

// One block on its way: its step, its plan, what became of it.
struct StepRun {
    rules::WriteStep step;
    std::optional<api::WritePlan> plan;
    std::string outcome = "not written";
    std::optional<std::string> backup = std::nullopt;

    bool derived(const std::string& field) const;
    // The block a planned change is in: the step's, unless the change names
    // another (what the device records on its own in configuration mode).
    std::string block_of(const nlohmann::json& change) const;
    // The plan writes back a backup over a block whose stored CRC is wrong.
    bool over_damaged() const;
};

// One summary line for the production log, the last line of every apply,
// restore and write, whatever became of it: when (UTC) and by which program
// (version, build), the command, port and file; the device, variant, serial
// number and tags (as left after a write, read back: "tagsAsOf" says
// "left", else "found"; none before the device was read); the values given,
// the steps with their changes and outcomes, backups; the result ("written",
// "unchanged", "declined", "refused", "failed", "interrupted"), the exit
// status and the error, if any.
class Summary {
public:
    explicit Summary(const Invocation& inv);

    // The device as read before anything was written.
    void found(const nlohmann::json& device);
    // The device as read back after the write: its serial number and tags.
    void left(const nlohmann::json& device);
    void values(const DeviceValues& values);
    void sets(const std::vector<std::pair<std::string, std::string>>& sets);
    void skipped(const std::vector<std::string>& keys) { out_["skipped"] = keys; }
    void record(const std::string& path) { out_["record"] = path; }
    void steps(const std::vector<StepRun>& runs);
    // The signal that stopped the command after its block.
    void signal(int signal);
    // Prints the line and gives back `status`.
    int end(std::ostream& out, std::string_view result, int status, const nlohmann::json& error = nullptr);
    // Ends a writing that a signal stopped after its block (commit_run):
    // "interrupted" with the signal's name, and the block's failure if it
    // failed; exit_interrupted when the block was written.
    int end_interrupted(std::ostream& out, int signal, const std::optional<Stop>& failure);

private:
    nlohmann::json out_;
};

// A refusal before the device is touched (a missing folder, a bad sheet, a
// path in use): the reason on `err`, and the summary line, so the production
// log holds every run.
int refuse_untouched(const Invocation& inv, std::ostream& out, std::ostream& err, const std::string& message);

// The device read again after a write, for the summary's tags as left; a
// read that fails keeps the write's result and says why beside it.
std::optional<Stop> read_back(DeviceLine& line, Summary& summary, std::ostream& err);

// The planned changes as a person reads them: every block's rows, values in
// display units, new ones as the device will hold them; the old ones of a
// damaged block are "damaged".
std::string changes_text(const rules::Parameters& parameters, const std::vector<StepRun>& runs, rules::Lang lang);

// A planning flow run to its plan.
std::expected<api::WritePlan, Stop> plan_of(DeviceLine& line, std::expected<api::Flow, std::string> flow,
                                            std::ostream& err);

// How a block's commit ended: its failure, the signal that came while it ran
// (the command stops after this block), both, or neither.
struct CommitEnd {
    std::optional<Stop> failure;
    std::optional<int> signal;
};

// Backs the block up into `backup_dir` (none: without a backup, as the user
// chose), writes and verifies it: "{block}: written and verified[, backup
// {path}]" on `out` in `lang`, the failure and the device state on `err`. SIGINT,
// SIGTERM and SIGHUP are held meanwhile (signal_hold.hpp): a block is never
// cut off half-written.
CommitEnd commit_run(const std::optional<std::string>& backup_dir, DeviceLine& line, StepRun& run,
                     rules::Lang lang, std::ostream& out, std::ostream& err);

// "backups: DIR" or "backup: none (--no-backup)", as the commands say where
// the backups go before they ask.
std::string backups_line(const std::optional<std::string>& backup_dir, rules::Lang lang);

}  // namespace qelva::cli
