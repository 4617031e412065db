#pragma once
// The records as the engine's interface offers them to the page: JSON texts
// in, the file's text out, like every other engine operation. The command
// line calls qelva::records directly. A call refuses input it cannot read
// (no JSON, a configuration of an unknown device, a language other than
// "de" and "en") with an error text.
#include <expected>
#include <string>
#include <string_view>

namespace qelva::api {

// `meta`: {"lang": "de" | "en", "version", "build", "date"}; the result is
// the report's HTML.
std::expected<std::string, std::string> configurationReport(std::string_view document, std::string_view meta);

// `record`: {"found": document, "left": document, "outcome": text key,
// "steps": [{"block", "changes": [{"field", "old", "new"}], "derived":
// [field], "backupFile"}]}; `meta` as above; the result is the record's HTML.
std::expected<std::string, std::string> writeRecord(std::string_view record, std::string_view meta);

// `samples`: [{"t": milliseconds since 1970 (UTC), "values": {"block.field":
// number}}], oldest first; the columns come from `snapshot`. The CSV text.
std::expected<std::string, std::string> liveCsv(std::string_view snapshot, std::string_view samples,
                                                std::string_view lang);

// `input`: {"problem": {"code", "message", "detail", "state"}, "document",
// "device", "trace": [line], "steps": [record], "version", "build",
// "platform", "created"}; the support file's JSON text.
std::expected<std::string, std::string> supportFile(std::string_view input);

}  // namespace qelva::api
