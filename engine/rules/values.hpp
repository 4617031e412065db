#pragma once
// The values the configuration rules work with. A document holds each field
// in its JSON form (Part of every read result and configuration file); a
// person edits it as a plain value in display units: a number, a text, a
// state, a value name, or nothing for an emptied number.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace qelva::rules {

// std::monostate is "no value": a number field the user emptied.
using EditValue = std::variant<std::monostate, double, std::string, bool>;

// `n` rounded to 15 significant digits, so that 45 / 10 reads 4.5 and two
// ways of reaching the same number compare equal.
double tidy(double n);

// Equal values; numbers compare after tidy.
bool same_value(const EditValue& a, const EditValue& b);

// A document value as a person reads it: an enumeration by its value name
// (nothing when its raw value has none or it did not decode), other scalars
// as they are. None for a value the document does not hold (absent, or not a
// scalar or enumeration object).
std::optional<EditValue> plain_value(const nlohmann::json* value);

// The raw number behind a document value: an enumeration's raw value, a
// number, a state as 1 or 0.
std::optional<double> raw_number(const nlohmann::json* value);

// A scalar JSON value as an edit; none for objects and arrays.
std::optional<EditValue> edit_value_of(const nlohmann::json& value);
nlohmann::json to_json(const EditValue& value);

// The shortest text that reads back to `n`, in plain notation for the numbers
// a device holds ("4.5", "-123", "20000"), never "-0".
std::string number_text(double n);

// A finite decimal number ("4.5", "-12", "1e3"); none for anything else.
std::optional<double> parse_number(std::string_view text);

// The device id a document names, if it names one.
std::optional<std::string> document_device(const nlohmann::json& document);

// The value of `field` in `block` of a document, or nullptr.
const nlohmann::json* document_value(const nlohmann::json& document, std::string_view block, std::string_view field);

}  // namespace qelva::rules
