#pragma once
// Turning edits into write steps: one per block, each a set of field values
// as the encoders take them (document units), plus the values the tool
// derives itself. Every check that can refuse a write without asking the
// device runs here, before anything is planned.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/rules/lang.hpp"
#include "engine/rules/parameters.hpp"

namespace qelva::rules {

struct WriteStep {
    std::string block;
    std::vector<std::pair<std::string, std::string>> sets;  // field id -> text, edited fields first
    std::vector<std::string> derived;                       // ids among `sets` the tool added
};

// A refusal in the application's problem form: "valueMissing" (params:
// field, the parameter's label), "outOfRange" (params: field, value, min,
// max in display units, written as the field shows them, and unit where the
// field has one) or "reducedRange" (params a, b, lo, hi, written the same
// way, and unit, or none for an input range the tool does not know). Reading a person's text adds "notANumber" (field, value, and
// lang: the language whose notation was expected), "tooManyDecimals"
// (field, value, decimals), "notAnOption" (field, value, options: the value
// names joined by ", "), "notAState" (field, value) and "tooLong" (field,
// value, max: characters) and "encoding" (field, value: the encoder's own
// refusal); see set_value.hpp.
struct CheckProblem {
    std::string code;
    std::string detail;
    std::map<std::string, std::variant<std::string, double>> params;
};

// A number outside its parameter's limits (limits.hpp): the user's to fix,
// refused before anything is planned, in the display units the user typed
// it in. `edits` are the other values the limits may depend on.
std::optional<CheckProblem> range_problem(const Parameters& parameters, const Edits& edits, const ParamField& field,
                                          const EditValue& value, Lang lang);

// The changed parameters whose edit lies outside their limits, in group
// order, shown or not, each with its problem; also a text longer than its
// field ("textTooLong", params: field, max, length), which the encoder
// refuses when planning.
std::vector<std::pair<const ParamField*, CheckProblem>> range_problems(const Parameters& parameters,
                                                                        const Edits& edits, Lang lang);

// The steps for the parameters whose edit differs from their value, ordered
// as the description orders its blocks; labels in messages in `lang`.
std::expected<std::vector<WriteStep>, CheckProblem> write_steps(const Parameters& parameters, const Edits& edits,
                                                                 Lang lang);

// A value as the encoders read it: numbers times the divisor and rounded,
// states as "true"/"false", texts and value names as they are.
std::string step_text(const EditValue& value, double divisor);

}  // namespace qelva::rules
