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
// field, the parameter's label), "outOfRange" (params: field, min, max in
// display units) or "reducedRange" (params a, b, lo, hi and unit, or none for
// an input range the tool does not know).
struct CheckProblem {
    std::string code;
    std::string detail;
    std::map<std::string, std::variant<std::string, double>> params;
};

// A number outside its parameter's limits: the user's to fix, refused before
// anything is planned, in the display units the user typed it in.
std::optional<CheckProblem> range_problem(const ParamField& field, const EditValue& value, Lang lang);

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
