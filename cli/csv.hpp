#pragma once
// Comma-separated values as spreadsheets write them: fields separated by
// commas (or another separator, such as the semicolon of German
// spreadsheets), records by line breaks (CR LF or LF); a field in double quotes may
// hold commas, line breaks and doubled quotes ("" for one). A byte-order mark
// at the start is skipped, and so are empty lines. Anything else, such as a
// quote inside an unquoted field or a quote left open, is an error naming the
// line, since a value read wrongly would go onto a device.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace qelva::cli {

using CsvRecord = std::vector<std::string>;

std::expected<std::vector<CsvRecord>, std::string> parse_csv(std::string_view text, char separator = ',');

}  // namespace qelva::cli
