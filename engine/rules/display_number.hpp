#pragma once
// Numbers as a person reads and types them: in the language's notation (a
// decimal comma in German, a point in English, no grouping) and with the
// decimals the field resolves. A field whose document value is divided by
// 10, 100 or 1000 shows one, two or three decimals, always, as the device's
// own display does; a field without a divisor shows what it holds, rounded to
// at most three decimals (measured floats carry more digits than any sensor
// resolves). The page, the records and the command line's tables all read
// numbers through here, and the page takes typed numbers back through here,
// so a value means what the user typed in the language they see.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "engine/rules/lang.hpp"

namespace qelva::rules {

// The decimals a divisor resolves: 10 -> 1, 100 -> 2, 1000 -> 3; 0 for 1 or none.
int divisor_decimals(double divisor);

// `n` (display units) as the language writes it for a field of `divisor`.
std::string display_number(Lang lang, double n, double divisor);

enum class EntryFault {
    not_number,   // not a decimal number in the language's notation
    too_precise,  // more decimals than the field's divisor resolves
};

// A typed number for a field of `divisor`: an optional sign, digits and one
// decimal separator, blanks around it ignored. German takes a comma or a
// point ("150,5", "150.5"), English a point only, since "1,505" would be read
// as a thousand there. Exponents, grouping and anything else are refused,
// never cut or guessed at; so are more decimals than the field resolves,
// which the device would round away.
std::expected<double, EntryFault> parse_entry(Lang lang, std::string_view text, double divisor);

}  // namespace qelva::rules
