#pragma once
// The one range rule: where a number given for a parameter may lie, whoever
// gives it (the page, `write`, `apply`, a value sheet). Its bounds, tightest
// first found:
// - what the device can hold at all: the description's `range`, else the
//   limits of the field's integer type;
// - what is plausible for the device's present set-up: the first
//   `plausibleRange` case whose conditions hold for the current values
//   (edits included), such as a sensor's standard temperature range;
// - a `minSpan` between two fields of a block: the field lies at least the
//   span above its `from` field, and so the `from` field as far below it.
// All bounds are given in the document's units and come out in display
// units (÷ scale and divisor), the units the person typed the value in.
#include <optional>

#include "engine/rules/parameters.hpp"

namespace qelva::rules {

struct Limits {
    double min;  // display units
    double max;
};

// None for a field that takes no number (a float without bounds, a text).
std::optional<Limits> limits_of(const Parameters& parameters, const Edits& edits, const ParamField& field);

// How many decimals a value of the field takes: those of its divisor (10:
// one, 1000: three; 1: none).
int decimals_of(const ParamField& field);

// How many decimals a measured value of the field shows: those of its scale
// and divisor together (a Modbus value in thousandths: three); a float
// without either shows three, enough for a tenth of a percent of a 4–20 mA
// or 0–10 V signal, and no more digits than such a device resolves.
int shown_decimals(const Description& description, const ParamField& field);

}  // namespace qelva::rules
