#pragma once
// The write flows as engine objects: Flow.prepareWrite, Flow.prepareRestore
// and Flow.commitWrite. The call refuses what it can see at once (an unknown
// device, `sets` that is not an object of texts) and makes no flow then.
//
// prepareRestore plans writing a backup back (engine/flows/restore.hpp): the
// backup's file name (folders in front are ignored; the "YYYYMMDD_HHMMSS_"
// time in front may be there or not), the block of a renamed file or none,
// and the file's bytes. Its flow ends with the plan JSON, as prepareWrite's
// does, plus "restore": {"file", "damaged", "identical"} ("damaged": the device's current
// content has a wrong stored CRC; its old values mean nothing, and every
// field is listed; "identical": the device holds the backup already, there
// is nothing to write), or with the refusals "backupMismatch" (name, length,
// device number or variant do not fit the device), "backupCorrupt" (the
// backup's own structure CRC is wrong), "silActive" or "silChange". Its plan
// goes to commitWrite like any other.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/api/flow.hpp"
#include "engine/api/write_plan.hpp"
#include "engine/flows/dev.hpp"
#include "engine/flows/plan.hpp"
#include "engine/flows/restore.hpp"

namespace qelva::api {

// The pairs of a `sets` text in ascending field-id order, or the refusal:
// "sets: {parser message}", "sets: {key} is not text: {value}".
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> parse_sets(std::string_view sets);

// The planning flow for a device of the catalogue: "unknown device '{id}'"
// and the refusals of parse_sets.
std::expected<Flow, std::string> prepareWrite(std::string_view device, std::string_view block, std::string_view sets,
                                              std::string_view tool, std::uint8_t day, std::uint8_t month,
                                              std::uint16_t year);
// The planning flow for a device already looked up (the catalogue's or a
// test's description, which must outlive the flow and its plan).
Flow prepareWrite(flows::Dev device, flows::WriteOptions options);
// The restore planning flow for a device of the catalogue: "unknown device '{id}'".
std::expected<Flow, std::string> prepareRestore(std::string_view device, std::string_view file,
                                                std::optional<std::string_view> block,
                                                std::span<const std::uint8_t> bytes, std::string_view tool,
                                                std::uint8_t day, std::uint8_t month, std::uint16_t year);
Flow prepareRestore(flows::Dev device, flows::RestoreOptions options);
// The commit flow works on its own copy of the plan.
Flow commitWrite(const WritePlan& plan);

}  // namespace qelva::api
