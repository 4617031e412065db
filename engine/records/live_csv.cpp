#include "engine/records/live_csv.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/rules/limits.hpp"
#include "engine/rules/live_view.hpp"

namespace qelva::records {

namespace {

using nlohmann::json;

struct Measured {
    rules::ParamField field;
    double value;
    int decimals;
};

std::expected<std::vector<Measured>, std::string> measured(const json& snapshot) {
    auto view = rules::live_view(snapshot);
    if (!view) return std::unexpected(view.error());
    std::vector<Measured> out;
    for (auto& entry : *view) {
        const double* n = std::get_if<double>(&entry.value);
        if (entry.kind != rules::LiveKind::measured || !n) continue;
        out.push_back({std::move(entry.field), *n, entry.decimals});
    }
    return out;
}

std::string csv_cell(std::string_view text) {
    if (text.find_first_of(",\"\n\r") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

std::expected<std::vector<LiveColumn>, std::string> live_columns(const json& snapshot, Lang lang) {
    auto values = measured(snapshot);
    if (!values) return std::unexpected(values.error());
    std::vector<LiveColumn> columns;
    for (const auto& m : *values) {
        std::string header = lang == Lang::de ? m.field.label.de : m.field.label.en;
        if (m.field.unit && !m.field.unit->empty()) header += " (" + *m.field.unit + ")";
        std::optional<std::string> unit;
        if (m.field.unit && !m.field.unit->empty()) unit = *m.field.unit;
        columns.push_back({m.field.key(), std::move(header), m.decimals, std::move(unit)});
    }
    return columns;
}

std::expected<std::map<std::string, double, std::less<>>, std::string> live_values(const json& snapshot) {
    return rules::live_values(snapshot);
}

std::string csv_header(const std::vector<LiveColumn>& columns, Lang lang) {
    std::string line = csv_cell(text(lang, "csvTime"));
    for (const auto& column : columns) line += "," + csv_cell(column.header);
    return line;
}

std::string csv_row(const std::vector<LiveColumn>& columns, const LiveSample& sample) {
    std::string line = iso_utc(sample.time_ms);
    for (const auto& column : columns) {
        line += ',';
        if (const auto v = sample.values.find(column.key); v != sample.values.end()) {
            line += fixed_text(v->second, column.decimals);
        }
    }
    return line;
}

std::string fixed_text(double n, int decimals) {
    if (!std::isfinite(n)) return rules::number_text(n);
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return rules::number_text(n);
    std::string text(buf, end);
    // "-0.000" is a zero.
    if (text.starts_with('-') && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string shown_value(const LiveColumn& column, double value, Lang lang) {
    std::string text = fixed_text(value, column.decimals);
    if (lang == Lang::de) std::ranges::replace(text, '.', ',');
    return column.unit ? text + " " + *column.unit : text;
}

std::string live_csv(const std::vector<LiveColumn>& columns, const std::vector<LiveSample>& samples, Lang lang) {
    std::string out = csv_header(columns, lang) + "\n";
    for (const auto& sample : samples) out += csv_row(columns, sample) + "\n";
    return out;
}

std::string iso_utc(std::int64_t time_ms) {
    // Days and milliseconds of the day, also before 1970.
    std::int64_t days = time_ms / 86'400'000;
    std::int64_t ms = time_ms % 86'400'000;
    if (ms < 0) {
        ms += 86'400'000;
        --days;
    }
    // The proleptic Gregorian date of a day count (civil_from_days).
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    auto pad = [](std::int64_t n, int width) {
        std::string s = std::to_string(n);
        return s.size() < static_cast<std::size_t>(width) ? std::string(width - s.size(), '0') + s : s;
    };
    return pad(year, 4) + "-" + pad(month, 2) + "-" + pad(day, 2) + "T" + pad(ms / 3'600'000, 2) + ":" +
           pad(ms / 60'000 % 60, 2) + ":" + pad(ms / 1000 % 60, 2) + "." + pad(ms % 1000, 3) + "Z";
}

}  // namespace qelva::records
