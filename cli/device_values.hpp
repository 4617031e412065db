#pragma once
// Values given for one device when a template is applied: `--set FIELD=VALUE`
// and a row of a CSV sheet whose header names fields (and optionally the
// column "serial"). Each names a parameter of the template, found by its
// field id (in the block given with --block when the id is in several), and
// is checked by the field's encoder before the device is touched.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/csv.hpp"
#include "engine/rules/parameters.hpp"

namespace qelva::cli {

// The parameter `field` names, or why no value can be given for it.
std::expected<const rules::ParamField*, std::string> settable_field(const rules::Parameters& parameters,
                                                                    std::string_view field, std::string_view block);

// A sheet of per-device values: the header, and the data rows below it.
struct ValueSheet {
    std::vector<std::string> columns;
    std::vector<CsvRecord> rows;
    std::optional<std::size_t> serial_column;

    // The row with this number (from 1), or why there is none.
    std::expected<const CsvRecord*, std::string> row(std::uint64_t number) const;
    // The row whose serial cell equals `serial` (blanks around it ignored), with its number.
    std::expected<std::pair<std::uint64_t, const CsvRecord*>, std::string> row_of_serial(std::string_view serial) const;
};

// Reads the sheet: a header of distinct, non-empty names and rows of as many cells.
std::expected<ValueSheet, std::string> read_value_sheet(std::string_view text);

// The values one device gets: "block.field" -> text as the encoder takes it.
struct DeviceValues {
    std::vector<std::pair<std::string, std::string>> values;
    std::optional<std::uint64_t> row;  // the sheet's row they came from
};

// Resolves the given pairs (the sheet's row first, then --set) against the
// template's parameters and checks every value; a field given twice, one
// that is no parameter, a read-only or a secret one are refused.
std::expected<DeviceValues, std::string> device_values(const rules::Parameters& parameters,
                                                       const std::vector<std::pair<std::string, std::string>>& given,
                                                       std::string_view block);

// Checks the edits a configuration file makes by the fields' encoders, as
// planning the write will: an unknown value name, a text too long, a number
// the field cannot hold, a fraction where the field keeps whole steps. Each
// value is checked as it stands in the file, in the field's own units, so
// that nothing is rounded into a value the file does not hold.
std::expected<void, std::string> check_file_edits(const rules::Parameters& parameters, const rules::Edits& edits);

}  // namespace qelva::cli
