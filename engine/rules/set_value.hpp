#pragma once
// A value given in the encoders' own text form, the form `qelva write --set`
// takes (document units: a ve3114 temperature of 4.5 °C is "45"), checked by
// the field's encoder and read as an edit in display units, so that values
// given for one device replace a template's like any other edit.
#include <expected>
#include <string>
#include <string_view>

#include "engine/rules/parameters.hpp"

namespace qelva::rules {

// Checks `text` as planning the write will, without a device: the field's
// encoder, and for Modbus the block's refusal of read-only and secret fields.
// A scale that follows another field takes that field's value from the
// configuration. Gives the encoder's message.
std::expected<void, std::string> check_set_text(const Parameters& parameters, const ParamField& field,
                                                std::string_view text);

// The checked text as an edit: numbers ÷ the field's divisor, "true"/"1" and
// "false"/"0" as states, value names and texts as they are.
EditValue edit_from_text(const ParamField& field, std::string_view text);

}  // namespace qelva::rules
