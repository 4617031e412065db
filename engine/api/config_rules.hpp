#pragma once
// The configuration rules as the engine's interface offers them to the page:
// JSON texts in and out, like every other engine operation. Native callers
// use qelva::rules directly. Each call refuses input it cannot read (no
// JSON, a configuration of an unknown device, edits that are no values) with
// an error text; what the rules themselves find (a check that refuses the
// write, a file of another device type) is part of the result.
#include <expected>
#include <string>
#include <string_view>

namespace qelva::api {

// {"groups": [{"key", "title", "fields": [parameter...]}], "others":
// [parameter...]}: "others" are the remaining fields of the writable blocks
// (hidden ones, those the tool derives), secret ones left out. A parameter has
// "block", "id", "key", "label", "kind" ("enum", "bool", "text", "number"),
// "options" [{"value", "label"}], "divisor", "readOnly", "safety",
// "visibleIf", "value", and where they apply "maxLength", "min", "max",
// "unit", "unitBy" {"field", "units", "default"}, "unitFrom" {"block", "field"}.
std::expected<std::string, std::string> paramFields(std::string_view document);

// {"invalid": "not a configuration"} for a file that is none, {"other":
// true} for one of another device type, {"other": true, "variant": {"file",
// "device"}} (each a variant name or null) for one of another variant, else {"edits": {"block.field":
// value}, "skipped": ["block.field"]}.
std::expected<std::string, std::string> editsFromFile(std::string_view document, std::string_view file);

// {"steps": [{"block", "sets": {field: text}, "derived": [field]}]} or
// {"problem": {"code", "detail", "params"}} ("valueMissing", "outOfRange",
// "reducedRange"); `lang` "de" or "en" names the labels in messages.
std::expected<std::string, std::string> writeSteps(std::string_view document, std::string_view edits,
                                                   std::string_view lang);

// [{"key", "problem"}]: the changed parameters whose number lies outside
// their limits, in page order (the check writeSteps refuses with first).
std::expected<std::string, std::string> rangeProblems(std::string_view document, std::string_view edits,
                                                      std::string_view lang);

// {"block.field": {"min", "max"}}: where each number parameter may lie with
// the edits laid over the document, in display units: the range the one
// range rule checks, a set-up's plausible range and a minimum span included,
// so that the page's hints name what the checks will take.
std::expected<std::string, std::string> fieldLimits(std::string_view document, std::string_view edits);

// {"document": the copy} or {"problem": {"code": "unknown", "detail"}}.
std::expected<std::string, std::string> applySteps(std::string_view document, std::string_view steps);

// A number in display units as `lang` ("de" or "en") writes it for a field
// of `divisor`: "150,5" in German for a field of tenths.
std::expected<std::string, std::string> displayNumber(std::string_view lang, double n, double divisor);

// A number typed for a field of `divisor` in `lang`: {"value": n}, or
// {"fault": "notNumber"} or {"fault": "tooPrecise", "decimals": d} with the
// decimals the field resolves.
std::expected<std::string, std::string> parseEntry(std::string_view lang, std::string_view text, double divisor);

// What the live view shows of a snapshot (a configuration with the latest
// live reading merged in): {"measured", "errors", "states"}, each a list of
// {"key", "block", "id", "label", "value", "divisor", "unit"} in the
// description's order; "label" in `lang`, "value" a number in display units,
// a flag, a text (an enumeration value's label in `lang`, else its name) or
// null, "unit" "" where there is none.
std::expected<std::string, std::string> liveView(std::string_view snapshot, std::string_view lang);

// The measured numbers of a snapshot in display units: {"block.field": n}.
std::expected<std::string, std::string> liveValues(std::string_view snapshot);

// {"serial" (when there is one), "tags": [...], "sil": "none" | "open" | "locked"}.
std::expected<std::string, std::string> deviceFacts(std::string_view document);

}  // namespace qelva::api
