/*
 * Turns a parameter set's edits into per-block write steps and runs the checks that can refuse
 * them. write_steps walks the fields Parameters::changed returns. It refuses an emptied or
 * non-finite number, or one outside its limits, and otherwise appends the value as encoder text to
 * its block's step, creating steps on first use. For the range device it then adds derived end
 * points to the config step, skipping ids the user already set. Steps are finally ordered by the
 * description's block positions. range_problems runs the limit check plus a text-length check over
 * every changed field instead of stopping at the first.
 */
#include "engine/rules/write_steps.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "engine/rules/display_number.hpp"
#include "engine/rules/limits.hpp"
#include "engine/rules/texts.hpp"

namespace qelva::rules {

namespace {

// The ve3114 measures current and voltage over a chosen input range; its
// calibration points, display range and (unless the user restricted it)
// reduced range follow that range, and the tool writes them itself whenever
// the range or its restriction changes. End points in thousandths: µA for
// current, mV for voltage.
constexpr std::string_view range_device = "ve3114";
// The one block that holds every range field; derived values are added to this block's step.
constexpr std::string_view range_block = "config";

// One selectable input range: `key` is the text value of iRange or vRange, `low` and `high` its
// end points in thousandths.
struct InputRange {
    std::string_view key;
    double low;
    double high;
};

// Looked up by key in derive_input_range; a key missing from this table refuses the write as
// "reducedRange" with no params.
constexpr std::array<InputRange, 8> input_ranges{{
    {"cr0_20", 0, 20000},
    {"cr4_20", 4000, 20000},
    {"vr00_1", 0, 1000},
    {"vr02_1", 200, 1000},
    {"vr0_5", 0, 5000},
    {"vr1_5", 1000, 5000},
    {"vr0_10", 0, 10000},
    {"vr2_10", 2000, 10000},
}};

// Only a change to one of these config fields makes the tool re-derive; edits to any other field
// leave the derived values unwritten.
constexpr std::array<std::string_view, 6> range_inputs{"inputType", "iRange",      "vRange",
                                                       "useCalib",  "calibRange0", "calibRange100"};

// The string inside an edit; none when the value is absent or holds a number, a state or nothing.
std::optional<std::string> text_of(const std::optional<EditValue>& value) {
    const auto* text = value ? std::get_if<std::string>(&*value) : nullptr;
    return text ? std::optional(*text) : std::nullopt;
}

// JavaScript's Math.round, which the page's files were written with: halves
// go up, so -2.5 becomes -2.
double round_half_up(double n) { return std::floor(n + 0.5); }

// The current value of a config field in document units.
std::optional<double> config_number(const Parameters& parameters, const Edits& edits, std::string_view id) {
    // The value arrives in display units. A non-number, such as an emptied field or a text, gives
    // none.
    const auto value = parameters.current(edits, range_block, id);
    const double* n = value ? std::get_if<double>(&*value) : nullptr;
    if (!n) return std::nullopt;
    // A field the description does not know counts as divisor 1. Otherwise the value is scaled to
    // document units, so a reduced-range end shown as 4.5 with a divisor of 1000 becomes 4500,
    // comparable with the table's thousandths.
    const ParamField* field = parameters.field(field_key(range_block, id));
    const double divisor = field ? field->divisor : 1;
    return divisor == 1 ? *n : round_half_up(*n * divisor);
}

using Derived = std::vector<std::pair<std::string, double>>;

// Adds nothing when inputType is neither "curr" nor "volt", or when none of range_inputs changed.
// Otherwise the calibration points and the display range take the range's ends, and the reduced
// range does too unless useCalib is true. In that case the user's reduced range must lie inside
// the input range or the write is refused.
std::expected<Derived, CheckProblem> derive_input_range(const Parameters& parameters, const Edits& edits,
                                                        const std::vector<const ParamField*>& changed, Lang lang) {
    const auto input_type = text_of(parameters.current(edits, range_block, "inputType"));
    if (!input_type || (*input_type != "curr" && *input_type != "volt")) return Derived{};
    // The block is checked as well as the id, so a field of the same id in another block does not
    // trigger derivation.
    const bool range_edited = std::ranges::any_of(changed, [](const ParamField* f) {
        return f->block == range_block && std::ranges::find(range_inputs, f->id) != range_inputs.end();
    });
    if (!range_edited) return Derived{};
    const bool current = *input_type == "curr";
    const auto key = text_of(parameters.current(edits, range_block, current ? "iRange" : "vRange"));
    const auto range = key ? std::ranges::find(input_ranges, *key, &InputRange::key) : input_ranges.end();
    if (range == input_ranges.end()) return std::unexpected(CheckProblem{"reducedRange", "unknown input range", {}});
    const double low = range->low, high = range->high;
    // For "cr4_20" this gives calibPoint0 and displayLo 4000, calibPoint100 and displayHi 20000.
    Derived derived{{"calibPoint0", low}, {"calibPoint100", high}, {"displayLo", low}, {"displayHi", high}};
    const auto use_calib = parameters.current(edits, range_block, "useCalib");
    // Only a state of true matches; a missing useCalib, false, or any other kind of value takes
    // the else branch.
    if (use_calib && *use_calib == EditValue{true}) {
        // An emptied end becomes NaN, which fails every comparison below, so it is refused as
        // outside the range.
        const double a = config_number(parameters, edits, "calibRange0").value_or(NAN);
        const double b = config_number(parameters, edits, "calibRange100").value_or(NAN);
        // Both ends inclusive, start strictly below end: with "vr0_10", a = 2000 and b = 1000 is
        // refused, as is a = b.
        if (!(low <= a && a < b && b <= high)) {
            const std::string unit = current ? "mA" : "V";
            // As the reduced range's fields show them: their decimals, the language's separator.
            const ParamField* shown_as = parameters.field(field_key(range_block, "calibRange0"));
            const auto shown = [&](double n) { return display_number(lang, n, shown_as ? shown_as->divisor : 1); };
            // Dividing by 1000 turns thousandths back into mA or V, so 4000 shows as "4" with
            // calibRange0's decimals.
            const std::string pa = shown(a / 1000), pb = shown(b / 1000), lo = shown(low / 1000), hi = shown(high / 1000);
            return std::unexpected(CheckProblem{
                "reducedRange",
                filled_text(lang, "checkReducedRange",
                            {{"a", pa}, {"b", pb}, {"lo", lo}, {"hi", hi}, {"unit", unit}}),
                {{"a", pa}, {"b", pb}, {"lo", lo}, {"hi", hi}, {"unit", unit}}});
        }
    } else {
        // Without the restriction, the reduced range follows the whole input range.
        derived.emplace_back("calibRange0", low);
        derived.emplace_back("calibRange100", high);
    }
    return derived;
}

// The unit as it will be: one that follows an option given with the value
// follows the option given.
std::optional<std::string> unit_now(const Parameters& parameters, const Edits& edits, const ParamField& field) {
    // Without unit_by the fixed unit applies. With it, the option's current text picks a unit from
    // the map, an unmapped text gives the fallback, and a non-text option keeps the fixed unit.
    if (!field.unit_by) return field.unit;
    const auto option = text_of(parameters.current(edits, field.block, field.unit_by->field));
    if (!option) return field.unit;
    if (auto unit = field.unit_by->units.find(*option); unit != field.unit_by->units.end()) return unit->second;
    return field.unit_by->fallback;
}

// A linear search keeps at most one step per block. New steps are appended in first-use order and
// are reordered only by write_steps' final sort. The reference is to a vector element, so it is
// used before another step is added.
WriteStep& step_of(std::vector<WriteStep>& steps, std::string_view block) {
    for (auto& step : steps) {
        if (step.block == block) return step;
    }
    steps.push_back({std::string(block), {}, {}});
    return steps.back();
}

// Lets a value the user edited win over a derived value of the same id.
bool has_set(const WriteStep& step, std::string_view id) {
    return std::ranges::any_of(step.sets, [&](const auto& set) { return set.first == id; });
}

// Characters as a person counts them: UTF-8 code points, not bytes.
std::size_t characters(std::string_view text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "ä", two bytes,
    // counts as one character.
    return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

// A text longer than its field holds: marked with the limit as it is typed,
// never cut to fit (a cut tag names another device). Planning refuses it too,
// by the field's encoder, naming where the value came from.
std::optional<CheckProblem> length_problem(const ParamField& field, const EditValue& value, Lang lang) {
    const auto* text = std::get_if<std::string>(&value);
    // Only text fields with a max_length are measured; every other value passes.
    if (field.kind != Kind::text || !text || !field.max_length) return std::nullopt;
    const std::size_t length = characters(*text);
    if (length <= *field.max_length) return std::nullopt;
    // German labels only for Lang::de; every other language gets the English label.
    const std::string& label = lang == Lang::de ? field.label.de : field.label.en;
    return CheckProblem{"textTooLong",
                        filled_text(lang, "checkTooManyCharacters",
                                    {{"field", label},
                                     {"length", std::to_string(length)},
                                     {"max", std::to_string(*field.max_length)}}),
                        {{"field", label},
                         {"max", static_cast<double>(*field.max_length)},
                         {"length", static_cast<double>(length)}}};
}

}  // namespace

// Non-numbers and non-finite numbers pass here, and write_steps refuses those as missing before
// calling this. A field without limits passes. Both bounds are inclusive, so 20 passes limits 0 to
// 20.
std::optional<CheckProblem> range_problem(const Parameters& parameters, const Edits& edits, const ParamField& field,
                                          const EditValue& value, Lang lang) {
    const auto* n = std::get_if<double>(&value);
    if (!n || !std::isfinite(*n)) return std::nullopt;
    const auto limits = limits_of(parameters, edits, field);
    if (!limits || (*n >= limits->min && *n <= limits->max)) return std::nullopt;
    const std::string& label = lang == Lang::de ? field.label.de : field.label.en;
    const auto shown_unit = unit_now(parameters, edits, field);
    // In the message text the unit carries a leading space. It goes into the params only when
    // non-empty, without that space.
    const std::string unit = shown_unit && !shown_unit->empty() ? " " + *shown_unit : std::string();
    // Every number as the field shows it, so the message reads like the field and its hint.
    const std::string shown = display_number(lang, *n, field.divisor);
    const std::string min = display_number(lang, limits->min, field.divisor);
    const std::string max = display_number(lang, limits->max, field.divisor);
    CheckProblem problem{"outOfRange",
                         filled_text(lang, "checkOutside",
                                     {{"field", label}, {"value", shown}, {"unit", unit}, {"min", min}, {"max", max}}),
                         {{"field", label}, {"value", shown}, {"min", min}, {"max", max}}};
    if (!unit.empty()) problem.params["unit"] = *shown_unit;
    return problem;
}

std::vector<std::pair<const ParamField*, CheckProblem>> range_problems(const Parameters& parameters,
                                                                        const Edits& edits, Lang lang) {
    std::vector<std::pair<const ParamField*, CheckProblem>> out;
    // At most one problem per field, and a text-length problem takes precedence over a range
    // problem.
    for (const ParamField* field : parameters.changed(edits)) {
        // The find result is dereferenced unchecked, so every field changed returns must have an
        // entry in edits.
        const EditValue& value = edits.find(field->key())->second;
        if (auto problem = length_problem(*field, value, lang)) {
            out.emplace_back(field, std::move(*problem));
        } else if (auto problem = range_problem(parameters, edits, *field, value, lang)) {
            out.emplace_back(field, std::move(*problem));
        }
    }
    return out;
}

std::string step_text(const EditValue& value, double divisor) {
    // Numbers are scaled to document units and rounded: 2.25 with divisor 10 gives floor(22.5 +
    // 0.5) = 23, written "23". An empty value gives empty text.
    if (const auto* n = std::get_if<double>(&value)) return number_text(divisor == 1 ? *n : round_half_up(*n * divisor));
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    return "";
}

std::expected<std::vector<WriteStep>, CheckProblem> write_steps(const Parameters& parameters, const Edits& edits,
                                                                 Lang lang) {
    std::vector<WriteStep> steps;
    const auto changed = parameters.changed(edits);
    for (const ParamField* field : changed) {
        const EditValue& value = edits.find(field->key())->second;
        const auto* n = std::get_if<double>(&value);
        // An emptied number or NaN or infinity refuses the whole write at the first such field, so
        // no partial steps are returned.
        if (std::holds_alternative<std::monostate>(value) || (n && !std::isfinite(*n))) {
            const std::string& label = lang == Lang::de ? field->label.de : field->label.en;
            return std::unexpected(
                CheckProblem{"valueMissing", filled_text(lang, "checkNoValue", {{"field", label}}), {{"field", label}}});
        }
        // The first out-of-range value refuses the whole write, with limits taken from the edits
        // as a whole.
        if (auto outside = range_problem(parameters, edits, *field, value, lang)) return std::unexpected(std::move(*outside));
        // Sets keep the order of `changed` within each block.
        step_of(steps, field->block).sets.emplace_back(field->id, step_text(value, field->divisor));
    }
    // Only the device whose description id is "ve3114" gets derived values.
    if (parameters.description().id() == range_device) {
        auto derived = derive_input_range(parameters, edits, changed, lang);
        if (!derived) return std::unexpected(std::move(derived.error()));
        if (!derived->empty()) {
            WriteStep& step = step_of(steps, range_block);
            for (const auto& [id, n] : *derived) {
                // A value the user set for the same id is kept and not marked as derived.
                if (has_set(step, id)) continue;
                // Derived numbers are already in document units, so they are written without a
                // divisor.
                step.sets.emplace_back(id, number_text(n));
                step.derived.push_back(id);
            }
        }
    }
    // The sort is stable, so blocks at equal positions keep their first-use order, and the sets
    // within each block are untouched.
    std::ranges::stable_sort(steps, {}, [&](const WriteStep& s) { return parameters.description().position(s.block); });
    return steps;
}

}  // namespace qelva::rules
