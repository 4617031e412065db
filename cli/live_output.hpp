#pragma once
// How `qelva live` prints readings: each reading's document as one JSON line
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
    enum class Format { json, csv };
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
};

}  // namespace qelva::cli
