#pragma once
// How configuration values read on the command line: as the page shows them,
// in display units with their unit, options by their label, states as yes or
// no, in the language asked for; and tables of them in aligned columns.
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/description.hpp"
#include "engine/rules/parameters.hpp"
#include "engine/rules/write_steps.hpp"

namespace qelva::cli {

const std::string& label_of(const devices::Label& label, rules::Lang lang);

// A number with at most 12 significant digits, a point as decimal separator.
std::string plain_number(double n);

// The field's value as the page shows it (display units with the decimals
// of its divisor, in the language's notation); "–" for none.
std::string shown_value(const rules::ParamField& field, rules::Lang lang);

// How many columns a text takes on a terminal: its characters, not its bytes.
std::size_t text_width(std::string_view text);

// Rows of cells in columns two blanks apart, each line indented by two; the
// cells' control characters escaped (terminal_text.hpp).
std::string table_text(const std::vector<std::vector<std::string>>& rows);

}  // namespace qelva::cli
