/*
 * Writes step values into a copy of a configuration document. `apply_steps` finds each step's
 * block and hands each of its settings to `value_in_form`. `value_in_form` converts the text into
 * the form the field already holds in the document, looking up enumeration names in the
 * `Description`. The caller's document is never touched, and the first failure abandons the copy
 * and returns its message.
 */
#include "engine/rules/apply_steps.hpp"

namespace qelva::rules {

namespace {

// Strips spaces, tabs, CR and LF at both ends; text that is all blanks gives an empty string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// The present value decides the form: a number is parsed and stored through `EditValue`, and a
// boolean becomes true or false. An object becomes an enumeration `{raw, value}` found by its
// name. Anything else, or a field not yet in the document, is stored as the text unchanged.
std::expected<nlohmann::json, std::string> value_in_form(const Description& description, const WriteStep& step,
                                                         const std::string& id, const std::string& text,
                                                         const nlohmann::json* present) {
    const auto where = step.block + "." + id + ": '" + text + "'";
    if (present && present->is_number()) {
        const auto n = parse_number(trimmed(text));
        if (!n) return std::unexpected(where + " is not a number");
        return to_json(EditValue{*n});
    }
    // Only the exact text "true" gives true; "True", "1" or anything else gives false rather than
    // an error.
    if (present && present->is_boolean()) return nlohmann::json(text == "true");
    if (present && present->is_object()) {
        const FieldFacts* field = description.field(step.block, id);
        if (field && field->values) {
            // The map is keyed by raw value, so a name is found by a linear scan; if two raws
            // share a name, the lowest raw wins.
            for (const auto& [raw, name] : *field->values) {
                if (name == text) return nlohmann::json{{"raw", raw}, {"value", text}};
            }
        }
        // An object-valued field whose description has no values list, or no field at all, also
        // ends here.
        return std::unexpected(where + " is not a value name");
    }
    // A field absent from the document falls through to here and is added as a text.
    return nlohmann::json(text);
}

}  // namespace

std::expected<nlohmann::json, std::string> apply_steps(const Description& description, const nlohmann::json& document,
                                                       const std::vector<WriteStep>& steps) {
    // Steps change only this copy, so a failing step leaves the caller's document as it was.
    nlohmann::json copy = document;
    for (const WriteStep& step : steps) {
        nlohmann::json* fields = nullptr;
        if (copy.is_object() && copy.contains("blocks") && copy["blocks"].is_object()) {
            auto& blocks = copy["blocks"];
            if (blocks.contains(step.block) && blocks[step.block].is_object() && blocks[step.block].contains("fields") &&
                blocks[step.block]["fields"].is_object()) {
                fields = &blocks[step.block]["fields"];
            }
        }
        // A missing block, or one without a `fields` object, fails every step, including those
        // already applied to the copy.
        if (!fields) return std::unexpected("block " + step.block + " is not in the configuration");
        for (const auto& [id, text] : step.sets) {
            const auto present = fields->find(id);
            auto value = value_in_form(description, step, id, text, present == fields->end() ? nullptr : &*present);
            if (!value) return std::unexpected(std::move(value.error()));
            (*fields)[id] = std::move(*value);
        }
    }
    return copy;
}

}  // namespace qelva::rules
