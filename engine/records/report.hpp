#pragma once
// Paper a technician hands over: the configuration report of one
// configuration, and the as-found/as-left record of a write. Both are one
// self-contained HTML file that prints on A4, rendered here once for the
// page (through the WebAssembly module) and for the command line, so the
// two give the same file for the same configuration.
//
// What the report lists follows the device page: the parameters of the
// writable blocks, grouped, labelled, shown or hidden and in display units
// exactly as the configuration rules give them to the page (qelva::rules),
// in the chosen language. Secret fields are never parameters; a planned
// change of one reads "***". No I/O and no clock: the caller says when.
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/records/texts.hpp"

namespace qelva::records {

// Who made the file and when. `date` is the caller's own text for the
// moment (local time, in the language's format); it stands on a line of its
// own in the file, the only line that differs between two renderings of the
// same configuration.
struct ReportMeta {
    Lang lang = Lang::en;
    std::string version;
    std::string build;
    std::string date;
    // The name of the saved file the configuration was read from; empty for
    // one read from the device, which the file then names by type and serial
    // number.
    std::string source_file;
};

// One value a write plan changed, in document units as the plan gives it.
struct PlannedChange {
    std::string field;
    nlohmann::json old_value;
    nlohmann::json new_value;
};

// One written block: the plan's changes, the ids the tool derived itself,
// and the backup file made before it, if one was saved.
struct WrittenStep {
    std::string block;
    std::vector<PlannedChange> changes;
    std::vector<std::string> derived;
    std::optional<std::string> backup_file;
};

struct WriteRecord {
    nlohmann::json found;  // the configuration as read before writing
    nlohmann::json left;   // as read again after writing
    std::vector<WrittenStep> steps;
    std::string outcome;  // a text key: "written", or a state such as "stateMixed"
};

// Fails for a document that is no configuration of a built-in device.
std::expected<std::string, std::string> configuration_report(const nlohmann::json& document, const ReportMeta& meta);
// Fails as above for either document, for two documents of different
// devices, and for an outcome the text table does not know.
std::expected<std::string, std::string> write_record(const WriteRecord& record, const ReportMeta& meta);

}  // namespace qelva::records
