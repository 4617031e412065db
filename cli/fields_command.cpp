/*
 * Lists a built-in device's parameter fields. run_fields loads the factory configuration of the
 * device, and of the variant if one is given, then derives the parameter groups from it. Without
 * --json it prints one aligned table per group; with --json it prints one JSON line holding every
 * field of every group. The helpers here format a single field: unit_text, range_text and
 * option_text build the table's cells, and field_json builds the same facts as one JSON object.
 */
#include "cli/fields_command.hpp"

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/config_io.hpp"
#include "cli/config_table.hpp"
#include "cli/terminal_text.hpp"
#include "cli/texts.hpp"
#include "engine/devices/factory.hpp"
#include "engine/rules/parameters.hpp"

namespace qelva::cli {

namespace {

using nlohmann::json;

// The unit as the factory settings have it; a unit that follows a choice of
// the block lists every unit it can take and the field that chooses.
std::string unit_text(const rules::ParamField& field, rules::Lang lang) {
    if (!field.unit_by) return field.unit.value_or("");
    std::vector<std::string> units;
    const auto add = [&](const std::string& unit) {
        if (std::ranges::find(units, unit) == units.end()) units.push_back(unit);
    };
    // Units are gathered in the order unit_by->units yields them, each only once, and the fallback
    // is added only if it is new. For example, "mA", "V", "mA" with fallback "V" gives "mA, V".
    for (const auto& [_, unit] : field.unit_by->units) add(unit);
    if (field.unit_by->fallback) add(*field.unit_by->fallback);
    std::string list;
    // The separator goes only between units, so a single unit stands alone before the parenthesis.
    for (const auto& unit : units) list += (list.empty() ? "" : ", ") + unit;
    return list + " (" + text(lang, "fieldsUnitBy", {{"field", field.unit_by->field}}) + ")";
}

std::string range_text(const rules::ParamField& field, rules::Lang lang) {
    // A text field with a length limit shows that limit in the range column. A number field shows
    // a range only when it has both min and max; every other case leaves the cell empty.
    if (field.kind == rules::Kind::text && field.max_length) {
        return text(lang, "fieldsMaxLength", {{"n", std::to_string(*field.max_length)}});
    }
    if (field.kind != rules::Kind::number || !field.min || !field.max) return "";
    return plain_number(*field.min) + " … " + plain_number(*field.max);
}

std::string option_text(const rules::Option& option, rules::Lang lang) {
    const std::string& label = label_of(option.label, lang);
    // When the label is the same as the value, the value appears once. Otherwise value "2" with
    // label "fast" reads "2 (fast)".
    return label == option.value ? option.value : option.value + " (" + label + ")";
}

std::string table(const rules::Parameters& parameters, rules::Lang lang) {
    std::string out;
    for (const auto& group : parameters.groups()) {
        out += terminal_text(label_of(group.title, lang)) + "\n";
        std::vector<std::vector<std::string>> rows{{text(lang, "fieldsBlock"), text(lang, "fieldsId"),
                                                    text(lang, "fieldsLabel"), text(lang, "fieldsUnit"),
                                                    text(lang, "range"), text(lang, "fieldsWritable"),
                                                    text(lang, "fieldsOptions")}};
        for (const auto& field : group.fields) {
            // A choice's options one a line, below each other in the last column.
            std::vector<std::string> options;
            for (const auto& option : field.options) options.push_back(option_text(option, lang));
            rows.push_back({field.block, field.id, label_of(field.label, lang), unit_text(field, lang),
                            range_text(field, lang), yes_no(lang, !field.read_only),
                            options.empty() ? "" : options.front()});
            // Each further option gets a row with the first six cells empty, so the options line
            // up under the first one. A field with three options takes three rows, and one with
            // none takes a single row.
            for (std::size_t i = 1; i < options.size(); ++i) rows.push_back({"", "", "", "", "", "", options[i]});
        }
        // table_text is called per group, so each group's table is aligned on its own.
        out += table_text(rows) + "\n";
    }
    return out;
}

json field_json(const rules::ParamField& field, const devices::Label& group, rules::Lang lang) {
    json out{{"group", label_of(group, lang)},
             {"block", field.block},
             {"id", field.id},
             {"label", label_of(field.label, lang)},
             {"kind", rules::kind_name(field.kind)},
             {"writable", !field.read_only}};
    if (field.unit) out["unit"] = *field.unit;
    if (field.unit_by) {
        json by{{"field", field.unit_by->field}, {"units", field.unit_by->units}};
        if (field.unit_by->fallback) by["default"] = *field.unit_by->fallback;
        out["unitBy"] = std::move(by);
    }
    // min and max appear only for number fields and go through rules::to_json as edit values.
    // maxLength appears whenever it is set, whatever the field's kind.
    if (field.kind == rules::Kind::number && field.min) out["min"] = rules::to_json(rules::EditValue{*field.min});
    if (field.kind == rules::Kind::number && field.max) out["max"] = rules::to_json(rules::EditValue{*field.max});
    if (field.max_length) out["maxLength"] = *field.max_length;
    // Only enumeration fields get "options", as an array that may be empty. The table, by
    // contrast, lists options for any field that has them.
    if (field.kind == rules::Kind::enumeration) {
        json options = json::array();
        for (const auto& option : field.options) options.push_back({{"value", option.value}, {"label", label_of(option.label, lang)}});
        out["options"] = std::move(options);
    }
    return out;
}

}  // namespace

int run_fields(const Invocation& inv, std::ostream& out, std::ostream& err) {
    // refuse serves both failures below, the factory lookup and the rules derivation. It writes
    // the message to err and returns exit_input.
    const auto refuse = [&](const std::string& message) {
        err << "qelva: " << terminal_text(message) << '\n';
        return exit_input;
    };
    // The factory settings give every field of the writable blocks a value,
    // so the rules offer exactly the parameters a device of this type has.
    std::optional<std::string_view> variant;
    if (inv.variant) variant = *inv.variant;
    auto document = devices::factory_config(inv.device, variant);
    if (!document) return refuse(document.error());
    auto parameters = rules::parameters(*document);
    if (!parameters) return refuse(parameters.error());
    const rules::Lang lang = lang_of(inv);
    if (!inv.json) {
        out << table(*parameters, lang) << std::flush;
        return exit_ok;
    }
    json fields = json::array();
    for (const auto& group : parameters->groups()) {
        for (const auto& field : group.fields) fields.push_back(field_json(field, group.title, lang));
    }
    // "variant" is JSON null when no variant was given, so the key is always present.
    json listing{{"device", inv.device}, {"variant", inv.variant ? json(*inv.variant) : json(nullptr)}, {"fields", fields}};
    out << listing.dump() << '\n' << std::flush;
    return exit_ok;
}

}  // namespace qelva::cli
