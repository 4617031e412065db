/*
 * Turns a value a person typed into an edit and checks an edit before it is kept.
 * edit_from_display parses by the field's kind, reading numbers in the language's notation and
 * holding them to the divisor's decimals. check_edit first asks range_problem, then encodes the
 * value with the device's field codec through check_set_text, so a value the device could not hold
 * is refused. Refusals come as CheckProblem with a code, a sentence from the text table and the
 * field and entry as typed. edit_from_text reads a stored text back without those checks.
 */
#include "engine/rules/set_value.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/devices/field_codec.hpp"
#include "engine/rules/display_number.hpp"
#include "engine/rules/limits.hpp"
#include "engine/rules/texts.hpp"

namespace qelva::rules {

namespace {

std::expected<void, std::string> check_modbus(const Parameters& parameters, const devices::ModbusBlock& block,
                                              const ParamField& field, std::string_view text) {
    // A scratch register image of the block, zeroed and then set to the block's defaults, so only
    // this field's encoding is tried.
    std::vector<std::uint16_t> image(block.count, 0);
    if (auto defaults = block.apply_defaults(image); !defaults) return std::unexpected(defaults.error().text());
    const devices::ModbusField* target = block.field(field.id);
    if (target && target->scale) {
        // The scale in force is the one the configuration's reference field picks.
        if (const auto* by = std::get_if<devices::ScaleByField>(&*target->scale)) {
            const devices::ModbusField* ref = block.field(by->field);
            const auto value = plain_value(document_value(parameters.document(), block.id, by->field));
            if (ref && value) {
                std::string ref_text;
                if (const auto* name = std::get_if<std::string>(&*value)) ref_text = *name;
                else if (const auto* n = std::get_if<double>(&*value)) ref_text = number_text(*n);
                // The reference field is written first so that set encodes with the scale the
                // configuration selects; the result of this put is not checked.
                if (!ref_text.empty()) (void)block.put(image, *ref, ref_text);
            }
        }
    }
    if (auto set = block.set(image, field.id, text); !set) return std::unexpected(set.error().text());
    return {};
}

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    // Only spaces and tabs are cut.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

const std::string& label_in(const devices::Label& label, Lang lang) { return lang == Lang::de ? label.de : label.en; }

// Characters, not bytes: a tag may hold "°" or umlauts.
std::size_t characters(std::string_view text) {
    // Counts every byte that is not a UTF-8 continuation byte: "°C" is three bytes and two
    // characters.
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A typed entry refused: the sentence of `key` from the text table, which
// names the field and the entry as typed.
CheckProblem problem(std::string code, const ParamField& field, std::string_view text, Lang lang, std::string_view key,
                     std::initializer_list<std::pair<std::string_view, std::string_view>> fills = {},
                     std::map<std::string, std::variant<std::string, double>> more = {}) {
    const std::string& label = label_in(field.label, lang);
    std::vector<std::pair<std::string_view, std::string_view>> all{{"field", label}, {"text", text}};
    all.insert(all.end(), fills.begin(), fills.end());
    std::string sentence = filled_text(lang, key, all);
    // field and value are always set here, over any entries of the same name in more.
    more["field"] = label;
    more["value"] = std::string(text);
    return CheckProblem{std::move(code), std::move(sentence), std::move(more)};
}

std::expected<EditValue, CheckProblem> number_from_display(const ParamField& field, std::string_view text, Lang lang) {
    std::string_view number = text;
    // The field's unit may follow, with or without a blank.
    if (field.unit && !field.unit->empty() && number.ends_with(*field.unit)) {
        // e.g. "12.5 °C" with unit "°C" leaves "12.5"; the unit must close the text exactly.
        number = trim(number.substr(0, number.size() - field.unit->size()));
    }
    // The number itself as the page reads a typed one: the language's
    // notation, no grouping, nothing guessed at.
    const auto n = parse_entry(lang, number, field.divisor);
    // Only an entry that is no number at all reports notANumber, with a unit hint when the field
    // has a unit; any other fault of parse_entry is reported as too many decimals below.
    if (!n && n.error() == EntryFault::not_number) {
        const std::string unit_hint =
            field.unit && !field.unit->empty() ? filled_text(lang, "checkUnitHint", {{"unit", *field.unit}}) : "";
        return std::unexpected(problem("notANumber", field, text, lang, "checkNotNumber", {{"unitHint", unit_hint}},
                                       {{"lang", std::string(lang_code(lang))}}));
    }
    const int decimals = decimals_of(field);
    const double raw = n ? *n * field.divisor : 0.5;
    // The check is on the document value: with divisor 10, "12.34" gives 123.4, which is not whole
    // within a millionth, so it is refused with one decimal allowed. Divisor 1 skips this test.
    const bool whole_raw = std::fabs(raw - std::round(raw)) <= 1e-6 * std::max(1.0, std::fabs(raw));
    if (!n || (field.divisor != 1 && !whole_raw)) {
        return std::unexpected(problem("tooManyDecimals", field, text, lang,
                                       decimals == 1 ? "checkTooPreciseOne" : "checkTooPrecise",
                                       {{"decimals", std::to_string(decimals)}},
                                       {{"decimals", static_cast<double>(decimals)}}));
    }
    // The edit stays in display units.
    return EditValue{tidy(*n)};
}

}  // namespace

std::expected<EditValue, CheckProblem> edit_from_display(const ParamField& field, std::string_view given, Lang lang) {
    // Text keeps its blanks as typed; every other kind is trimmed first.
    const std::string_view text = field.kind == Kind::text ? given : trim(given);
    switch (field.kind) {
        case Kind::number: return number_from_display(field, text, lang);
        case Kind::boolean: {
            // Exact, case-sensitive words in English or German; "Ja" or "TRUE" are refused.
            for (std::string_view yes : {"true", "1", "yes", "ja"}) {
                if (text == yes) return EditValue{true};
            }
            for (std::string_view no : {"false", "0", "no", "nein"}) {
                if (text == no) return EditValue{false};
            }
            return std::unexpected(problem("notAState", field, text, lang, "checkNotState"));
        }
        case Kind::enumeration: {
            std::string names;
            for (const auto& option : field.options) {
                // Either the value name or its label in the current language matches; the edit
                // always holds the name.
                if (text == option.value || text == label_in(option.label, lang)) return EditValue{option.value};
                names += (names.empty() ? "" : ", ") + option.value;
            }
            return std::unexpected(
                problem("notAnOption", field, text, lang, "checkNotOption", {{"options", names}}, {{"options", names}}));
        }
        case Kind::text:
            // Length counts characters, so a tag with umlauts is not refused for its byte count.
            if (field.max_length && characters(text) > *field.max_length) {
                return std::unexpected(problem("tooLong", field, text, lang, "checkTooLong",
                                               {{"max", std::to_string(*field.max_length)}},
                                               {{"max", static_cast<double>(*field.max_length)}}));
            }
            return EditValue{std::string(text)};
    }
    return EditValue{};
}

std::optional<CheckProblem> check_edit(const Parameters& parameters, const Edits& edits, const ParamField& field,
                                       const EditValue& value, Lang lang) {
    // The range is checked before encoding, so an out-of-range value reports the range, not a
    // codec error.
    if (auto outside = range_problem(parameters, edits, field, value, lang)) return outside;
    // The codec sees the value as step_text writes it with the field's divisor.
    const std::string text = step_text(value, field.divisor);
    if (auto encoded = check_set_text(parameters, field, text); !encoded) {
        const std::string& label = label_in(field.label, lang);
        return CheckProblem{"encoding", label + ": " + encoded.error(), {{"field", label}, {"value", text}}};
    }
    return std::nullopt;
}

std::expected<void, std::string> check_set_text(const Parameters& parameters, const ParamField& field,
                                                std::string_view text) {
    const Description& description = parameters.description();
    // A description with a PR device is checked through its field codec; any other is taken as
    // Modbus.
    if (const devices::PrDevice* pr = description.pr()) {
        const devices::PrBlock* block = pr->block(field.block);
        const devices::PrField* f = block ? block->field(field.id) : nullptr;
        if (!f) return std::unexpected("no field '" + field.id + "' in block '" + field.block + "'");
        if (auto ok = devices::check_text(*f, text); !ok) return std::unexpected(ok.error().text());
        return {};
    }
    const devices::ModbusBlock* block = description.modbus()->block(field.block);
    if (!block) return std::unexpected("no block '" + field.block + "'");
    return check_modbus(parameters, *block, field, text);
}

EditValue edit_from_text(const ParamField& field, std::string_view text) {
    switch (field.kind) {
        case Kind::enumeration:
        case Kind::text: return EditValue{std::string(text)};
        case Kind::boolean:
            if (text == "true") return EditValue{true};
            if (text == "false") return EditValue{false};
            // Anything else counts as true when it parses as a nonzero number; unparsable text
            // gives false.
            return EditValue{parse_number(text).value_or(0) != 0};
        case Kind::number: {
            const auto n = parse_number(text);
            if (!n) return EditValue{};
            // The stored text is in document units, so it is divided by the divisor: "125" with
            // divisor 10 gives 12.5; unparsable text gives an empty value.
            return EditValue{field.divisor == 1 ? *n : tidy(*n / field.divisor)};
        }
    }
    return EditValue{};
}

}  // namespace qelva::rules
