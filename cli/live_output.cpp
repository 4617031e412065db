/*
 * Turns each polled reading into the lines to print, as a table, JSON or CSV. A snapshot starts as
 * the configuration given to the constructor, and each reading's blocks are merged into it.
 * Columns and values always come from this merged snapshot, not from the reading alone. For table
 * and CSV, the first call to lines runs start, which fixes the columns for the rest of the run,
 * and the table also fixes widths_ from its header and first row. JSON output never calls start
 * and works out its columns again for every reading.
 */
#include "cli/live_output.hpp"

#include <algorithm>

#include "cli/config_table.hpp"
#include "cli/terminal_text.hpp"
#include "cli/texts.hpp"

namespace qelva::cli {

using nlohmann::json;

LiveOutput::LiveOutput(Format format, records::Lang lang, json configuration)
    : format_(format), lang_(lang), snapshot_(std::move(configuration)) {
    // The keyed writes in lines need snapshot_ to be an object, so any other configuration starts
    // as an empty object.
    if (!snapshot_.is_object()) snapshot_ = json::object();
}

std::expected<std::vector<std::string>, std::string> LiveOutput::lines(std::chrono::system_clock::time_point time,
                                                                       const json& reading) {
    // A reading's blocks replace the snapshot's blocks of the same id.
    if (reading.is_object() && reading.contains("blocks") && reading["blocks"].is_object()) {
        if (!snapshot_.contains("blocks") || !snapshot_["blocks"].is_object()) snapshot_["blocks"] = json::object();
        for (const auto& [id, block] : reading["blocks"].items()) snapshot_["blocks"][id] = block;
        // The reading's device is taken only when the snapshot has none, so a device from the
        // configuration is kept.
        if (!snapshot_.contains("device") && reading.contains("device")) snapshot_["device"] = reading["device"];
    }
    std::vector<std::string> out;
    if (format_ == Format::json) {
        // The reading as it came, and beside it what a person reads, where its device is known.
        json line = reading;
        auto columns = records::live_columns(snapshot_, lang_);
        auto values = records::live_values(snapshot_);
        // If columns or values cannot be derived, for instance for an unknown device, the reading
        // is still printed, only without "shown".
        if (columns && values && line.is_object()) {
            json shown = json::object();
            for (const auto& column : *columns) {
                if (auto v = values->find(column.key); v != values->end()) {
                    shown[column.key] = records::shown_value(column, v->second, lang_);
                }
            }
            line["shown"] = std::move(shown);
        }
        out.push_back(line.dump());
        return out;
    }
    if (!header_done_) {
        if (auto started = start(out); !started) return std::unexpected(started.error());
    }
    auto values = records::live_values(snapshot_);
    if (!values) return std::unexpected(values.error());
    // Milliseconds are floored, so a time 1.9996 s after the epoch gives 1999.
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    if (format_ == Format::csv) {
        out.push_back(records::csv_row(columns_, {static_cast<std::int64_t>(ms), std::move(*values)}));
        return out;
    }
    std::vector<std::string> cells{records::iso_utc(ms)};
    for (const auto& column : columns_) {
        const auto v = values->find(column.key);
        cells.push_back(v == values->end() ? "–" : records::shown_value(column, v->second, lang_));
    }
    if (widths_.empty()) {
        // The header waits for the first row: together they set the widths.
        std::vector<std::string> header{text(lang_, "csvTime")};
        for (const auto& column : columns_) header.push_back(terminal_text(column.header));
        for (std::size_t i = 0; i < header.size(); ++i) {
            // Each width is the larger of the header cell and the first row's cell. Later rows
            // never change widths_.
            widths_.push_back(std::max(text_width(header[i]), text_width(cells[i])));
        }
        out.push_back(table_line(header));
    }
    out.push_back(table_line(cells));
    return out;
}

std::expected<void, std::string> LiveOutput::start(std::vector<std::string>& out) {
    auto columns = records::live_columns(snapshot_, lang_);
    if (!columns) return std::unexpected(columns.error());
    columns_ = std::move(*columns);
    if (format_ == Format::csv) out.push_back(records::csv_header(columns_, lang_));
    header_done_ = true;
    return {};
}

// As table_text lines them up; a value wider than its column pushes the rest on.
std::string LiveOutput::table_line(const std::vector<std::string>& cells) {
    std::string line = " ";
    for (std::size_t i = 0; i < cells.size(); ++i) {
        line += " " + cells[i];
        const std::size_t width = text_width(cells[i]);
        // The padding is widths_[i] - width + 1 spaces, and at least one. A column of width 8
        // holding a 5-wide cell gets 4 spaces. The last cell gets no padding.
        if (i + 1 < cells.size()) line += std::string(widths_[i] > width ? widths_[i] - width + 1 : 1, ' ');
    }
    return line;
}

}  // namespace qelva::cli
