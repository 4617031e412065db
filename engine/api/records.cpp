/*
 * Converts the page's JSON texts into the structs of qelva::records and returns that module's text
 * output. Each public function parses its inputs with parse_json_text, checks their shape, and
 * fills the struct field by field. It returns the first error it meets, so the order of the checks
 * decides which message the caller sees. Optional string fields read as empty text through
 * string_at, and optional JSON fields default to null or to an empty array.
 */
#include "engine/api/records.hpp"

#include "engine/api/json_text.hpp"
#include "engine/records/live_csv.hpp"
#include "engine/records/report.hpp"
#include "engine/records/support_file.hpp"

namespace qelva::api {

namespace {

using nlohmann::json;

// A missing key and a non-string value both give an empty string; for example "version": 3 reads
// as "".
std::string string_at(const json& object, const char* key) {
    const auto v = object.find(key);
    return v != object.end() && v->is_string() ? v->get<std::string>() : std::string();
}

// Any text that parse_lang rejects is refused here with a fixed message.
std::expected<records::Lang, std::string> lang_of(std::string_view text) {
    if (auto lang = records::parse_lang(text)) return *lang;
    return std::unexpected("language '" + std::string(text) + "' is neither de nor en");
}

std::expected<records::ReportMeta, std::string> meta_of(std::string_view text) {
    auto meta = parse_json_text("meta", text);
    if (!meta) return std::unexpected(meta.error());
    // This uses its own wording ("meta: not an object") rather than parse_json_object's "expected
    // an object, got {type}".
    if (!meta->is_object()) return std::unexpected(std::string("meta: not an object"));
    // A missing or non-string "lang" reaches parse_lang as empty text.
    auto lang = lang_of(string_at(*meta, "lang"));
    if (!lang) return std::unexpected(lang.error());
    return records::ReportMeta{*lang, string_at(*meta, "version"), string_at(*meta, "build"), string_at(*meta, "date"),
                               string_at(*meta, "sourceFile")};
}

// In each step, "block" must be a string and "changes" an array, and every change needs a string
// "field". "derived" and "backupFile" are optional.
std::expected<records::WrittenStep, std::string> step_of(const json& step) {
    if (!step.is_object() || !step.contains("block") || !step["block"].is_string()) {
        return std::unexpected(std::string("record: a step without a block"));
    }
    records::WrittenStep out{step["block"].get<std::string>(), {}, {}, std::nullopt};
    const auto changes = step.find("changes");
    if (changes == step.end() || !changes->is_array()) return std::unexpected(std::string("record: a step without changes"));
    for (const auto& c : *changes) {
        if (!c.is_object() || !c.contains("field") || !c["field"].is_string()) {
            return std::unexpected(std::string("record: a change without a field"));
        }
        // An absent "old" or "new" becomes JSON null, so a change that only adds a value keeps a
        // null old.
        out.changes.push_back({c["field"].get<std::string>(), c.value("old", json()), c.value("new", json())});
    }
    if (const auto derived = step.find("derived"); derived != step.end() && derived->is_array()) {
        for (const auto& id : *derived) {
            // Non-string entries in "derived" are dropped without an error.
            if (id.is_string()) out.derived.push_back(id.get<std::string>());
        }
    }
    if (const auto file = step.find("backupFile"); file != step.end() && file->is_string()) out.backup_file = file->get<std::string>();
    return out;
}

}  // namespace

// The document is parsed before meta, so a broken document is reported even when meta is also bad.
std::expected<std::string, std::string> configurationReport(std::string_view document, std::string_view meta) {
    auto doc = parse_json_text("document", document);
    if (!doc) return std::unexpected(doc.error());
    auto m = meta_of(meta);
    if (!m) return std::unexpected(m.error());
    return records::configuration_report(*doc, *m);
}

std::expected<std::string, std::string> writeRecord(std::string_view record, std::string_view meta) {
    auto r = parse_json_text("record", record);
    if (!r) return std::unexpected(r.error());
    if (!r->is_object()) return std::unexpected(std::string("record: not an object"));
    auto m = meta_of(meta);
    if (!m) return std::unexpected(m.error());
    // Absent "found" and "left" become null, and a missing "outcome" becomes "".
    records::WriteRecord out{r->value("found", json()), r->value("left", json()), {}, string_at(*r, "outcome")};
    const auto steps = r->find("steps");
    // A missing or non-array "steps" refuses the record, and the first bad step aborts the whole
    // record.
    if (steps == r->end() || !steps->is_array()) return std::unexpected(std::string("record: no steps"));
    for (const auto& s : *steps) {
        auto step = step_of(s);
        if (!step) return std::unexpected(step.error());
        out.steps.push_back(std::move(*step));
    }
    return records::write_record(out, *m);
}

std::expected<std::string, std::string> liveCsv(std::string_view snapshot, std::string_view samples,
                                                std::string_view lang) {
    auto doc = parse_json_text("snapshot", snapshot);
    if (!doc) return std::unexpected(doc.error());
    auto list = parse_json_text("samples", samples);
    if (!list) return std::unexpected(list.error());
    auto l = lang_of(lang);
    if (!l) return std::unexpected(l.error());
    // The columns come from the snapshot and are checked before the samples' shape, so a snapshot
    // error comes first.
    auto columns = records::live_columns(*doc, *l);
    if (!columns) return std::unexpected(columns.error());
    if (!list->is_array()) return std::unexpected(std::string("samples: not a list"));
    std::vector<records::LiveSample> rows;
    for (const auto& s : *list) {
        if (!s.is_object() || !s.contains("t") || !s["t"].is_number() || !s.contains("values") ||
            !s["values"].is_object()) {
            return std::unexpected(std::string("samples: each needs a time \"t\" and \"values\""));
        }
        // "t" is read as a double and truncated toward zero by static_cast; for example 1500.9
        // becomes 1500.
        records::LiveSample sample{static_cast<std::int64_t>(s["t"].get<double>()), {}};
        for (const auto& [key, v] : s["values"].items()) {
            // Non-numeric values are skipped, so {"a.b": "x"} leaves the sample with no value for
            // a.b.
            if (v.is_number()) sample.values.emplace(key, v.get<double>());
        }
        rows.push_back(std::move(sample));
    }
    return records::live_csv(*columns, rows, *l);
}

std::expected<std::string, std::string> supportFile(std::string_view input) {
    auto in = parse_json_text("input", input);
    if (!in) return std::unexpected(in.error());
    if (!in->is_object()) return std::unexpected(std::string("input: not an object"));
    records::SupportInput s;
    s.problem = in->value("problem", json());
    // "document" is taken only when it is an object and "device" only when it is a string. "trace"
    // and "steps" default to empty arrays; "problem" and "platform" default to null.
    if (const auto d = in->find("document"); d != in->end() && d->is_object()) s.document = *d;
    if (const auto d = in->find("device"); d != in->end() && d->is_string()) s.device = d->get<std::string>();
    s.trace = in->value("trace", json::array());
    s.steps = in->value("steps", json::array());
    s.version = string_at(*in, "version");
    s.build = string_at(*in, "build");
    s.platform = in->value("platform", json());
    s.created = string_at(*in, "created");
    return records::support_file(s);
}

}  // namespace qelva::api
