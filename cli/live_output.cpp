#include "cli/live_output.hpp"

namespace qelva::cli {

using nlohmann::json;

LiveOutput::LiveOutput(Format format, records::Lang lang, json configuration)
    : format_(format), lang_(lang), snapshot_(std::move(configuration)) {
    if (!snapshot_.is_object()) snapshot_ = json::object();
}

std::expected<std::vector<std::string>, std::string> LiveOutput::lines(std::chrono::system_clock::time_point time,
                                                                       const json& reading) {
    // A reading's blocks replace the snapshot's blocks of the same id.
    if (reading.is_object() && reading.contains("blocks") && reading["blocks"].is_object()) {
        if (!snapshot_.contains("blocks") || !snapshot_["blocks"].is_object()) snapshot_["blocks"] = json::object();
        for (const auto& [id, block] : reading["blocks"].items()) snapshot_["blocks"][id] = block;
        if (!snapshot_.contains("device") && reading.contains("device")) snapshot_["device"] = reading["device"];
    }
    std::vector<std::string> out;
    if (format_ == Format::json) {
        // The reading as it came, and beside it what a person reads, where its device is known.
        json line = reading;
        auto columns = records::live_columns(snapshot_, lang_);
        auto values = records::live_values(snapshot_);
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
        auto columns = records::live_columns(snapshot_, lang_);
        if (!columns) return std::unexpected(columns.error());
        columns_ = std::move(*columns);
        out.push_back(records::csv_header(columns_, lang_));
        header_done_ = true;
    }
    auto values = records::live_values(snapshot_);
    if (!values) return std::unexpected(values.error());
    const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count();
    out.push_back(records::csv_row(columns_, {static_cast<std::int64_t>(ms), std::move(*values)}));
    return out;
}

}  // namespace qelva::cli
