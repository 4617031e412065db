#pragma once
// Live values as CSV, the one column rule for the page's diagnostics tab and
// `qelva live --csv`: the time of each sample (UTC, ISO 8601 with
// milliseconds), then one column per measured value that is a number, in the
// description's order, headed by its label in the chosen language and its
// unit in brackets. Numbers use a point and no grouping in both languages,
// so any program reads them back; cells are quoted only where they must be.
//
// Measured values are those the diagnostics tab shows as such: the fields of
// the blocks the description marks live that the device page would label,
// whose value is a number;
// flags, enumerations and texts are no columns. Values are in display units
// (divided by the field's divisor), each with the field's decimals.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/records/texts.hpp"

namespace qelva::records {

struct LiveColumn {
    std::string key;  // block id and field id joined by a dot
    std::string header;
    int decimals = 3;            // the field's (rules/limits.hpp: shown_decimals)
    std::optional<std::string> unit;
};

// A sample: the time in milliseconds since 1970 (UTC) and the values by key.
struct LiveSample {
    std::int64_t time_ms = 0;
    std::map<std::string, double, std::less<>> values;
};

// The columns of a snapshot (the loaded configuration with the latest live
// reading merged in: units may come from configuration blocks). Fails for a
// document of no built-in device.
std::expected<std::vector<LiveColumn>, std::string> live_columns(const nlohmann::json& snapshot, Lang lang);

// The measured numbers of a snapshot in display units, by key: one sample's values.
std::expected<std::map<std::string, double, std::less<>>, std::string> live_values(const nlohmann::json& snapshot);

std::string csv_header(const std::vector<LiveColumn>& columns, Lang lang);

// A measured value as a person reads it: the column's decimals, the
// language's decimal separator, the unit after a blank ("9,722 mA").
std::string shown_value(const LiveColumn& column, double value, Lang lang);

// `n` with exactly `decimals` decimals and a point: "12.000".
std::string fixed_text(double n, int decimals);
// A value missing from the sample leaves its cell empty.
std::string csv_row(const std::vector<LiveColumn>& columns, const LiveSample& sample);

// The whole file: the header, then one row per sample, each line ended by "\n".
std::string live_csv(const std::vector<LiveColumn>& columns, const std::vector<LiveSample>& samples, Lang lang);

// "2026-12-13T19:30:05.042Z"
std::string iso_utc(std::int64_t time_ms);

}  // namespace qelva::records
