#pragma once
// The two write flows as engine objects: Flow.prepareWrite and
// Flow.commitWrite. The call refuses what it can see at once (an unknown
// device, `sets` that is not an object of texts) and makes no flow then.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/api/flow.hpp"
#include "engine/api/write_plan.hpp"
#include "engine/flows/dev.hpp"
#include "engine/flows/plan.hpp"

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
// The commit flow works on its own copy of the plan.
Flow commitWrite(const WritePlan& plan);

}  // namespace qelva::api
