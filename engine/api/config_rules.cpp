/*
 * Offers the configuration rules to the page as calls that take and return JSON text. Each public
 * call reads its text arguments through the helpers in the anonymous namespace, runs one
 * qelva::rules operation, and writes the result back with json_text. An argument that cannot be
 * read comes back as the error of the std::expected. What the rules themselves refuse, such as a
 * failing check or a file of another device, comes back as a successful result holding "problem",
 * "invalid" or "other". The helpers check their arguments in a fixed order, so the first
 * unreadable one names the error.
 */
#include "engine/api/config_rules.hpp"

#include "engine/api/json_text.hpp"
#include "engine/rules/apply_steps.hpp"
#include "engine/rules/device_facts.hpp"
#include "engine/rules/display_number.hpp"
#include "engine/rules/file_edits.hpp"
#include "engine/rules/limits.hpp"
#include "engine/rules/live_view.hpp"
#include "engine/rules/parameters.hpp"
#include "engine/rules/write_steps.hpp"

namespace qelva::api {

namespace {

using nlohmann::json;

// Both languages go out together and the page picks one, whereas liveView picks by `lang` itself.
json label_json(const devices::Label& label) { return {{"de", label.de}, {"en", label.en}}; }

json condition_json(const devices::Condition& condition) {
    json in = json::array();
    // Entries keep their kind: an option name becomes a JSON string, and any other entry is read
    // as a bool.
    for (const auto& v : condition.in) {
        if (const auto* name = std::get_if<std::string>(&v)) in.push_back(*name);
        else in.push_back(std::get<bool>(v));
    }
    return {{"field", condition.field}, {"in", std::move(in)}};
}

// The keys from "block" to "value" are always present. maxLength, min, max, unit, unitBy and
// unitFrom appear only when the field has them, so a reader must treat their absence as none.
// divisor, min and max pass through rules::to_json as EditValue numbers, the same way the value
// does.
json param_json(const rules::ParamField& p) {
    json options = json::array();
    for (const auto& o : p.options) options.push_back({{"value", o.value}, {"label", label_json(o.label)}});
    json visible = json::array();
    for (const auto& c : p.visible_if) visible.push_back(condition_json(c));
    json out{{"block", p.block},
             {"id", p.id},
             {"key", p.key()},
             {"label", label_json(p.label)},
             {"kind", rules::kind_name(p.kind)},
             {"options", std::move(options)},
             {"divisor", rules::to_json(rules::EditValue{p.divisor})},
             {"readOnly", p.read_only},
             {"safety", p.safety},
             {"visibleIf", std::move(visible)},
             {"value", rules::to_json(p.value)}};
    if (p.max_length) out["maxLength"] = *p.max_length;
    if (p.min) out["min"] = rules::to_json(rules::EditValue{*p.min});
    if (p.max) out["max"] = rules::to_json(rules::EditValue{*p.max});
    if (p.unit) out["unit"] = *p.unit;
    if (p.unit_by) {
        json by{{"field", p.unit_by->field}, {"units", p.unit_by->units}};
        // Without a fallback unit the "default" key is left out rather than set to null.
        if (p.unit_by->fallback) by["default"] = *p.unit_by->fallback;
        out["unitBy"] = std::move(by);
    }
    if (p.unit_from) out["unitFrom"] = {{"block", p.unit_from->block}, {"field", p.unit_from->field}};
    return out;
}

// The text must parse as a JSON object; rules::parameters then decides whether it is a
// configuration it knows, and its refusal text is passed on unchanged.
std::expected<rules::Parameters, std::string> parameters_of(std::string_view document) {
    auto doc = parse_json_object("document", document);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return rules::parameters(*doc);
}

// The keys of the edits object are kept as given and are not checked against the document here.
// Each value must be one that edit_value_of accepts. Keys come in nlohmann's sorted order, so with
// two bad values the alphabetically first is named, e.g. "edits: config.tagCh1 is no value: [1]".
std::expected<rules::Edits, std::string> edits_of(std::string_view text) {
    auto parsed = parse_json_object("edits", text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    rules::Edits edits;
    for (const auto& [key, value] : parsed->items()) {
        auto edit = rules::edit_value_of(value);
        if (!edit) return std::unexpected("edits: " + key + " is no value: " + json_text(value));
        edits.emplace(key, std::move(*edit));
    }
    return edits;
}

// The match is exact and case-sensitive: "DE" or "en-GB" is refused, and the message quotes what
// was given.
std::expected<rules::Lang, std::string> lang_of(std::string_view lang) {
    if (lang == "de") return rules::Lang::de;
    if (lang == "en") return rules::Lang::en;
    return std::unexpected("lang: expected \"de\" or \"en\", got '" + std::string(lang) + "'");
}

// What the checks of pending edits take: the document's parameters, the
// edits, and the language of their messages.
struct EditCheck {
    rules::Parameters parameters;
    rules::Edits edits;
    rules::Lang lang;
};

// The language is checked first, then the document, then the edits: with both a bad language and a
// bad document, only the language error is returned.
std::expected<EditCheck, std::string> edit_check_of(std::string_view document, std::string_view edits,
                                                    std::string_view lang) {
    const auto language = lang_of(lang);
    if (!language) return std::unexpected(language.error());
    auto parameters = parameters_of(document);
    if (!parameters) return std::unexpected(std::move(parameters.error()));
    auto pending = edits_of(edits);
    if (!pending) return std::unexpected(std::move(pending.error()));
    return EditCheck{std::move(*parameters), std::move(*pending), *language};
}

// Only "block" and "sets" are read, so extra keys such as the "derived" list in writeSteps' step
// objects are ignored. A step's sets are stored in the sorted key order that nlohmann iterates in.
std::expected<std::vector<rules::WriteStep>, std::string> steps_of(std::string_view text) {
    auto parsed = parse_json_text("steps", text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    if (!parsed->is_array()) return std::unexpected("steps: expected an array, got " + std::string(parsed->type_name()));
    std::vector<rules::WriteStep> steps;
    for (const json& item : *parsed) {
        if (!item.is_object() || !item.contains("block") || !item["block"].is_string() || !item.contains("sets") ||
            !item["sets"].is_object()) {
            return std::unexpected("steps: each step needs a block and its sets: " + json_text(item));
        }
        rules::WriteStep step{item["block"].get<std::string>(), {}, {}};
        for (const auto& [id, text] : item["sets"].items()) {
            // Every set value must be a JSON string; a number fails, e.g. "steps:
            // config.dampingFactor is not text: 7".
            if (!text.is_string()) return std::unexpected("steps: " + step.block + "." + id + " is not text: " + json_text(text));
            step.sets.emplace_back(id, text.get<std::string>());
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// Text params stay strings and numeric ones pass through rules::to_json; an empty params map
// leaves the key out altogether.
json problem_json(const rules::CheckProblem& problem) {
    json out{{"code", problem.code}, {"detail", problem.detail}};
    if (!problem.params.empty()) {
        json params = json::object();
        for (const auto& [name, value] : problem.params) {
            if (const auto* text = std::get_if<std::string>(&value)) params[name] = *text;
            else params[name] = rules::to_json(rules::EditValue{std::get<double>(value)});
        }
        out["params"] = std::move(params);
    }
    return out;
}

}  // namespace

std::expected<std::string, std::string> paramFields(std::string_view document) {
    auto parameters = parameters_of(document);
    if (!parameters) return std::unexpected(std::move(parameters.error()));
    json groups = json::array();
    // Groups and their fields keep the order that parameters->groups() gives them.
    for (const auto& g : parameters->groups()) {
        json fields = json::array();
        for (const auto& f : g.fields) fields.push_back(param_json(f));
        groups.push_back({{"key", g.key}, {"title", label_json(g.title)}, {"fields", std::move(fields)}});
    }
    // The other fields of the writable blocks, seen the same way, so that a
    // value the tool writes itself reads in its units too; secrets never.
    json others = json::array();
    const rules::Description& description = parameters->description();
    for (const auto& block : description.blocks()) {
        if (!block.writable) continue;
        for (const auto& f : block.fields) {
            // A field already in a group is skipped, so no field is listed in both "groups" and
            // "others"; a field for which field_view yields nothing is left out as well.
            if (f.secret || parameters->field(rules::field_key(block.id, f.id))) continue;
            if (auto view = rules::field_view(description, parameters->document(), block.id, f.id)) {
                others.push_back(param_json(*view));
            }
        }
    }
    return json_text({{"groups", std::move(groups)}, {"others", std::move(others)}});
}

std::expected<std::string, std::string> editsFromFile(std::string_view document, std::string_view file) {
    auto parameters = parameters_of(document);
    if (!parameters) return std::unexpected(std::move(parameters.error()));
    // The file is read as any JSON value, not only an object, so an array or a number reaches
    // edits_from_file, which gives its own refusal.
    auto parsed = parse_json_text("file", file);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    auto taken = rules::edits_from_file(*parameters, *parsed);
    // Refusals map to three result shapes: invalid gives {"invalid": …}, variant gives "other"
    // with both variant names, and any other refusal gives {"other": true}.
    if (!taken && taken.error() == rules::FileRefusal::invalid) return json_text({{"invalid", "not a configuration"}});
    if (!taken && taken.error() == rules::FileRefusal::variant) {
        // A side that is not an object, or has no "variant", gives null, so "file" and "device"
        // are always present.
        const auto variant = [](const json& doc) { return doc.is_object() ? doc.value("variant", json()) : json(); };
        return json_text(
            {{"other", true}, {"variant", {{"file", variant(*parsed)}, {"device", variant(parameters->document())}}}});
    }
    if (!taken) return json_text({{"other", true}});
    json edits = json::object();
    for (const auto& [key, value] : taken->edits) edits[key] = rules::to_json(value);
    return json_text({{"edits", std::move(edits)}, {"skipped", taken->skipped}});
}

std::expected<std::string, std::string> writeSteps(std::string_view document, std::string_view edits,
                                                   std::string_view lang) {
    auto check = edit_check_of(document, edits, lang);
    if (!check) return std::unexpected(std::move(check.error()));
    auto steps = rules::write_steps(check->parameters, check->edits, check->lang);
    // A check that refuses the write is a successful result holding "problem", not an error of the
    // expected.
    if (!steps) return json_text({{"problem", problem_json(steps.error())}});
    json list = json::array();
    for (const auto& step : *steps) {
        json sets = json::object();
        // A step's sets become a JSON object, so a step that sets the same id twice keeps the
        // later text.
        for (const auto& [id, text] : step.sets) sets[id] = text;
        list.push_back({{"block", step.block}, {"sets", std::move(sets)}, {"derived", step.derived}});
    }
    return json_text({{"steps", std::move(list)}});
}

std::expected<std::string, std::string> rangeProblems(std::string_view document, std::string_view edits,
                                                      std::string_view lang) {
    auto check = edit_check_of(document, edits, lang);
    if (!check) return std::unexpected(std::move(check.error()));
    json list = json::array();
    for (const auto& [field, problem] :
         rules::range_problems(check->parameters, check->edits, check->lang)) {
        list.push_back({{"key", field->key()}, {"problem", problem_json(problem)}});
    }
    return json_text(list);
}

std::expected<std::string, std::string> fieldLimits(std::string_view document, std::string_view edits) {
    auto parameters = parameters_of(document);
    if (!parameters) return std::unexpected(std::move(parameters.error()));
    auto pending = edits_of(edits);
    if (!pending) return std::unexpected(std::move(pending.error()));
    json out = json::object();
    for (const rules::ParamField* field : parameters->fields()) {
        // Only fields for which limits_of yields limits get an entry; the rest are absent rather
        // than null.
        if (auto limits = rules::limits_of(*parameters, *pending, *field)) {
            out[field->key()] = {{"min", limits->min}, {"max", limits->max}};
        }
    }
    return json_text(out);
}

std::expected<std::string, std::string> applySteps(std::string_view document, std::string_view steps) {
    auto parameters = parameters_of(document);
    if (!parameters) return std::unexpected(std::move(parameters.error()));
    auto list = steps_of(steps);
    if (!list) return std::unexpected(std::move(list.error()));
    auto copy = rules::apply_steps(parameters->description(), parameters->document(), *list);
    // A refusal from apply_steps is wrapped with the code "unknown", the only code this call
    // sends.
    if (!copy) return json_text({{"problem", {{"code", "unknown"}, {"detail", copy.error()}}}});
    return json_text({{"document", std::move(*copy)}});
}

std::expected<std::string, std::string> displayNumber(std::string_view lang, double n, double divisor) {
    const auto language = lang_of(lang);
    // Only the language can be refused here; the number's text comes straight from
    // rules::display_number.
    if (!language) return std::unexpected(language.error());
    return rules::display_number(*language, n, divisor);
}

std::expected<std::string, std::string> parseEntry(std::string_view lang, std::string_view text, double divisor) {
    const auto language = lang_of(lang);
    if (!language) return std::unexpected(language.error());
    const auto parsed = rules::parse_entry(*language, text, divisor);
    // There are three outcomes: the parsed value, "notNumber", or for any other fault "tooPrecise"
    // together with the decimals divisor_decimals gives for the divisor.
    if (parsed) return json_text({{"value", *parsed}});
    if (parsed.error() == rules::EntryFault::not_number) return json_text({{"fault", "notNumber"}});
    return json_text({{"fault", "tooPrecise"}, {"decimals", rules::divisor_decimals(divisor)}});
}

std::expected<std::string, std::string> liveView(std::string_view snapshot, std::string_view lang) {
    const auto language = lang_of(lang);
    // The language is checked before the snapshot is parsed, so a bad language is reported first.
    if (!language) return std::unexpected(language.error());
    auto doc = parse_json_object("snapshot", snapshot);
    if (!doc) return std::unexpected(std::move(doc.error()));
    auto view = rules::live_view(*doc);
    if (!view) return std::unexpected(std::move(view.error()));
    json out{{"measured", json::array()}, {"errors", json::array()}, {"states", json::array()}};
    for (const auto& entry : *view) {
        const auto& f = entry.field;
        // value stays null unless the entry holds a number, a flag or a text; texts go through
        // shown_text, so an enumeration shows its label in the chosen language.
        json value = nullptr;
        if (const auto* n = std::get_if<double>(&entry.value)) value = rules::to_json(rules::EditValue{*n});
        else if (const auto* flag = std::get_if<bool>(&entry.value)) value = *flag;
        else if (std::holds_alternative<std::string>(entry.value)) value = rules::shown_text(entry, *language);
        // The error and state kinds each have their own list; every other kind lands in
        // "measured".
        const char* list = entry.kind == rules::LiveKind::error   ? "errors"
                           : entry.kind == rules::LiveKind::state ? "states"
                                                                  : "measured";
        out[list].push_back({{"key", f.key()},
                             {"block", f.block},
                             {"id", f.id},
                             {"label", *language == rules::Lang::de ? f.label.de : f.label.en},
                             {"value", std::move(value)},
                             {"divisor", rules::to_json(rules::EditValue{f.divisor})},
                             {"unit", f.unit.value_or("")}});
    }
    return json_text(out);
}

std::expected<std::string, std::string> liveValues(std::string_view snapshot) {
    auto doc = parse_json_object("snapshot", snapshot);
    if (!doc) return std::unexpected(std::move(doc.error()));
    // No language is needed because only numbers come back, each one through rules::to_json.
    auto values = rules::live_values(*doc);
    if (!values) return std::unexpected(std::move(values.error()));
    json out = json::object();
    for (const auto& [key, n] : *values) out[key] = rules::to_json(rules::EditValue{n});
    return json_text(out);
}

std::expected<std::string, std::string> deviceFacts(std::string_view document) {
    // Any JSON value is accepted; once the text parses, device_facts returns facts and this call
    // cannot fail.
    auto doc = parse_json_text("document", document);
    if (!doc) return std::unexpected(std::move(doc.error()));
    const rules::DeviceFacts facts = rules::device_facts(*doc);
    json out{{"tags", facts.tags},
             {"sil", facts.sil == rules::Sil::locked ? "locked" : facts.sil == rules::Sil::open ? "open" : "none"}};
    // The "serial" key appears only when the facts hold one.
    if (facts.serial) out["serial"] = *facts.serial;
    return json_text(out);
}

}  // namespace qelva::api
