#pragma once
// How `qelva live` prints readings: by default an aligned table for a person,
// the columns of the CSV below (time, then each measured value) headed once
// by label and unit, each reading a row of values as a person reads them
// ("12,000 mA" with --lang de), lined up under the widths of the header and
// the first reading; or (--json) each reading's document as one JSON line
// with its measured values as a person reads them under "shown" ("block.field"
// -> "9.722 mA": the field's decimals, --lang's decimal separator, the unit),
// or CSV by the page's one column rule (engine/records/live_csv.hpp): a
// header line before the first row, then a row per reading with its time
// (UTC, ISO 8601 with milliseconds) and every measured number in display
// units with the field's decimals, columns headed by label and unit in the chosen language. The
// columns are fixed by the first reading; a value missing from a later one
// leaves its cell empty.
#include <chrono>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/records/live_csv.hpp"

namespace qelva::cli {

class LiveOutput {
public:
    enum class Format { table, json, csv };
    // `configuration`: the device's configuration as read before polling,
    // into which each reading is merged, as in the page's snapshot (a unit
    // may come from a configuration block).
    LiveOutput(Format format, records::Lang lang, nlohmann::json configuration);

    // The lines to print for one reading; fails for a reading of no known device.
    std::expected<std::vector<std::string>, std::string> lines(std::chrono::system_clock::time_point time,
                                                               const nlohmann::json& reading);

private:
    Format format_;
    records::Lang lang_;
    nlohmann::json snapshot_;
    bool header_done_ = false;
    std::vector<records::LiveColumn> columns_;
    std::vector<std::size_t> widths_;  // the table's columns, from its header and first row

    std::expected<void, std::string> start(std::vector<std::string>& out);
    std::string table_line(const std::vector<std::string>& cells);
};

}  // namespace qelva::cli
