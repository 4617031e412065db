#pragma once
// How `qelva live` prints readings: each reading's document as one JSON line,
// or CSV with a header line before the first row. A CSV row holds the time of
// the reading (UTC, ISO 8601 with milliseconds) and every measured value,
// i.e. every field whose value is a number; flags (booleans), enumerations
// and texts are left out. Columns are named by field id (block id, a dot and
// the field id when two blocks share a field id) and fixed by the first
// reading; a value missing from a later reading leaves its cell empty.
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qelva::cli {

class LiveOutput {
public:
    enum class Format { json, csv };
    explicit LiveOutput(Format format) : format_(format) {}

    // The lines to print for one reading.
    std::vector<std::string> lines(std::chrono::system_clock::time_point time, const nlohmann::json& reading);

private:
    struct Column {
        std::string name;
        std::string block;
        std::string field;
    };

    Format format_;
    bool header_done_ = false;
    std::vector<Column> columns_;
};

// "2026-12-13T19:30:05.042Z"
std::string iso_time(std::chrono::system_clock::time_point time);

}  // namespace qelva::cli
