#pragma once
// A value given as text, in one of two forms, read as an edit in display
// units so that values given for one device replace a template's like any
// other edit:
// - as a person reads it in the tables and on the page (display units, the
//   language's notation: a ve3114 temperature of 4.5 °C is "4.5", in German
//   also "4,5", optionally with its unit, "4.5 °C"): edit_from_display;
// - raw, in the encoders' own text form, the document's units ("45"):
//   check_set_text and edit_from_text.
// Either way, check_edit then runs every check a write would run without a
// device: the one range rule (limits.hpp) and the field's encoder.
#include <expected>
#include <string>
#include <string_view>

#include "engine/rules/parameters.hpp"
#include "engine/rules/write_steps.hpp"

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

// A person's text as an edit of `field`. Numbers: a decimal number in the
// language's notation (English a decimal point; German a decimal comma, or a
// point as the page takes it too; no digit grouping), optionally followed by
// the field's unit, with no more decimals than the field shows; states:
// true/false, 1/0, yes/no and in German ja/nein; options: the value name or
// its label in `lang`; texts as they are, at most as many characters as the
// field holds. An empty text is refused for a number, an option and a state.
std::expected<EditValue, CheckProblem> edit_from_display(const ParamField& field, std::string_view text, Lang lang);

// Every check of `value` for `field` that needs no device, with `edits` the
// other values given with it: its limits, then the field's encoder on the
// value as planning will take it.
std::optional<CheckProblem> check_edit(const Parameters& parameters, const Edits& edits, const ParamField& field,
                                       const EditValue& value, Lang lang);

}  // namespace qelva::rules
