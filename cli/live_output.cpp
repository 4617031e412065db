#include "cli/live_output.hpp"

#include <cstdio>
#include <ctime>
#include <map>

namespace qelva::cli {

using nlohmann::json;

std::string iso_time(std::chrono::system_clock::time_point time) {
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    return text;
}

namespace {

const json* blocks_of(const json& reading) {
    if (!reading.is_object() || !reading.contains("blocks") || !reading["blocks"].is_object()) return nullptr;
    return &reading["blocks"];
}

std::string csv_cell(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

std::vector<std::string> LiveOutput::lines(std::chrono::system_clock::time_point time, const json& reading) {
    if (format_ == Format::json) return {reading.dump()};

    std::vector<std::string> out;
    const json* blocks = blocks_of(reading);
    if (!header_done_) {
        std::map<std::string, int> uses;
        if (blocks) {
            for (const auto& [block, value] : blocks->items()) {
                if (!value.contains("fields") || !value["fields"].is_object()) continue;
                for (const auto& [field, v] : value["fields"].items()) {
                    if (!v.is_number()) continue;
                    columns_.push_back({field, block, field});
                    ++uses[field];
                }
            }
        }
        for (auto& column : columns_) {
            if (uses[column.field] > 1) column.name = column.block + "." + column.field;
        }
        std::string header = "time";
        for (const auto& column : columns_) header += "," + csv_cell(column.name);
        out.push_back(header);
        header_done_ = true;
    }
    std::string row = iso_time(time);
    for (const auto& column : columns_) {
        row += ',';
        if (!blocks || !blocks->contains(column.block)) continue;
        const json& block = (*blocks)[column.block];
        if (!block.contains("fields") || !block["fields"].contains(column.field)) continue;
        const json& v = block["fields"][column.field];
        if (v.is_number()) row += v.dump();
    }
    out.push_back(row);
    return out;
}

}  // namespace qelva::cli
