// qelva restore: a backup written back onto the device on an adapter.
//
// Refuse early, write late, as apply does. The backup file is read before
// the port is opened; then the device is read, and the engine judges the
// file against it (its name or the block given, its length, the device
// number and variant it holds, its own structure CRC) and plans the write
// before anything is written. The changes are shown decoded, the old values
// of a damaged block as "damaged", and confirmed once; then the device's
// current content is backed up (unless --no-backup) and the backup's bytes
// written and verified like any write. The last line is the summary apply
// prints.
#include <filesystem>
#include <span>

#include "cli/backup_folder.hpp"
#include "cli/block_writes.hpp"
#include "cli/config_commands.hpp"
#include "cli/config_io.hpp"
#include "cli/plan_write.hpp"
#include "cli/texts.hpp"
#include "engine/rules/device_facts.hpp"

namespace qelva::cli {

namespace {

using nlohmann::json;

// Refusals of the file itself: the user brought the wrong one.
bool refused_backup(const Stop& stop) {
    const std::string code = stop.error.value("code", "");
    return code == "backupMismatch" || code == "backupCorrupt";
}

}  // namespace

int run_restore(const Invocation& inv, DeviceLine& line, std::ostream& out, std::ostream& err) {
    const rules::Lang lang = lang_of(inv);
    const auto untouched = [&](const std::string& message) { return refuse_untouched(inv, out, err, message); };
    std::error_code ec;
    if (std::filesystem::is_directory(inv.file, ec)) return untouched(inv.file + " is a folder, not a backup");
    auto content = read_text(inv.file);
    if (!content) return untouched(content.error());
    if (inv.backup_dir) {
        if (auto folder = ensure_backup_folder(*inv.backup_dir); !folder) return untouched(folder.error());
    }

    Summary summary(inv);
    const auto stop = [&](const Stop& why) {
        return summary.end(out, refused_backup(why) ? "refused" : "failed",
                           refused_backup(why) ? exit_input : why.status, why.error);
    };
    auto device = read_device(line, err);
    if (!device) return stop(device.error());
    summary.found(*device);
    auto parameters = rules::parameters(*device);
    if (!parameters) {
        err << "qelva: " << parameters.error() << '\n';
        return summary.end(out, "refused", exit_input, {{"code", "input"}, {"message", parameters.error()}});
    }
    const std::string device_id = rules::document_device(*device).value_or("");
    std::optional<std::string_view> block;
    if (!inv.block.empty()) block = inv.block;
    const auto bytes = std::as_bytes(std::span(*content));
    auto planned = plan_of(
        line,
        plan_restore(device_id, inv.file, block,
                     std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
        err);
    if (!planned) return stop(planned.error());

    std::vector<StepRun> runs;
    runs.push_back({.step = {planned->value().value("block", ""), {}, {}}, .plan = std::move(*planned)});
    summary.steps(runs);
    const std::string title = device_title(*device, lang);
    if (runs.front().plan->value()["restore"].value("identical", false)) {
        out << text(lang, "cliRestoreHeld", {{"device", title}, {"path", inv.file}}) << '\n';
        return summary.end(out, "unchanged", exit_ok);
    }
    out << text(lang, "cliRestoreHeading", {{"device", title}, {"path", inv.file}}) << '\n'
        << changes_text(*parameters, runs, lang);
    if (runs.front().over_damaged()) {
        out << text(lang, "cliRestoreOverDamaged", {{"block", runs.front().step.block}}) << '\n';
    }
    out << backups_line(inv.backup_dir, lang) << '\n' << std::flush;
    if (!inv.yes && !line.confirm()) {
        err << "qelva: " << text(lang, "cliDeclined") << '\n';
        return summary.end(out, "declined", exit_declined);
    }
    const CommitEnd ended = commit_run(inv.backup_dir, line, runs.front(), lang, out, err);
    summary.steps(runs);
    if (ended.signal) return summary.end_interrupted(out, *ended.signal, ended.failure);
    if (ended.failure) return stop(*ended.failure);
    if (auto unread = read_back(line, summary, err)) return summary.end(out, "written", unread->status, unread->error);
    return summary.end(out, "written", exit_ok);
}

}  // namespace qelva::cli
