/*
 * Turns JSON from the engine (port lists, factory device lists, identifications, configuration
 * documents) into aligned text tables through table_text, with headings and labels looked up in
 * the chosen language. A missing or null value prints as a dash. configuration_table builds the
 * parameter set once, then prints a table of device facts, one table for each group that has
 * fields to show, and the secret fields when asked for.
 */
#include "cli/device_tables.hpp"

#include <vector>

#include "cli/config_table.hpp"
#include "cli/terminal_text.hpp"
#include "cli/texts.hpp"
#include "engine/rules/device_facts.hpp"
#include "engine/rules/parameters.hpp"

namespace qelva::cli {

namespace {

using nlohmann::json;
using Rows = std::vector<std::vector<std::string>>;

std::string text_or_dash(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return "–";
    // Other JSON values print as their JSON text: the number 9600 as 9600, true as true.
    return found->is_string() ? found->get<std::string>() : found->dump();
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    // The separator goes only between items: {"a", "b"} gives "a, b", and no items give an empty
    // text.
    for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
    return out;
}

// What the document says of the device itself, as the page's header shows it.
Rows fact_rows(const json& document, const rules::Description& description, rules::Lang lang) {
    const rules::DeviceFacts facts = rules::device_facts(document);
    Rows rows{{text(lang, "deviceType"), std::string(description.id())}};
    if (document.contains("variant") && document["variant"].is_string()) {
        rows.push_back({text(lang, "variant"), document["variant"].get<std::string>()});
    }
    if (facts.serial) rows.push_back({text(lang, "serial"), *facts.serial});
    if (!facts.tags.empty()) rows.push_back({text(lang, "tag"), joined(facts.tags)});
    // The SIL state is a row of one cell, with no value column.
    if (facts.sil != rules::Sil::none) rows.push_back({text(lang, facts.sil == rules::Sil::locked ? "silLocked" : "silOpen")});
    // Each damaged block gets a row of its own: the block's name, then the CRC text.
    for (const auto& block : facts.damaged) rows.push_back({block, text(lang, "crcWrong")});
    return rows;
}

// A secret value as the document holds it in clear: a text, or its raw number.
std::string secret_text(const json* value) {
    if (!value) return "–";
    // plain_value is tried first; when it gives nothing or neither a text nor a number, the raw
    // JSON is printed instead.
    if (auto plain = rules::plain_value(value)) {
        if (const auto* s = std::get_if<std::string>(&*plain)) return *s;
        if (const auto* n = std::get_if<double>(&*plain)) return rules::number_text(*n);
    }
    return value->is_string() ? value->get<std::string>() : value->dump();
}

Rows secret_rows(const json& document, const rules::Description& description, rules::Lang lang) {
    Rows rows;
    for (const auto& block : description.blocks()) {
        for (const auto& field : block.fields) {
            if (!field.secret) continue;
            const json* value = rules::document_value(document, block.id, field.id);
            // A secret field the document holds no value for gets no row.
            if (!value) continue;
            const std::string label =
                field.label && *field.label ? label_of(**field.label, lang) : std::string(field.id);
            rows.push_back({label, secret_text(value)});
        }
    }
    return rows;
}

}  // namespace

std::string ports_table(const json& ports, rules::Lang lang) {
    // An empty or non-array list prints one line of text, not a table that has only its header.
    if (!ports.is_array() || ports.empty()) return text(lang, "cliNoPorts") + "\n";
    Rows rows{{text(lang, "portLabel"), text(lang, "cliUsb"), text(lang, "serial"), text(lang, "cliProduct"),
               text(lang, "cliAdapter")}};
    for (const auto& port : ports) {
        rows.push_back({text_or_dash(port, "name"), text_or_dash(port, "usb"), text_or_dash(port, "serialNumber"),
                        text_or_dash(port, "product"), yes_no(lang, port.value("upl410", false))});
    }
    return table_text(rows);
}

std::string factory_devices_table(const json& devices, rules::Lang lang) {
    Rows rows{{text(lang, "deviceType"), text(lang, "variant")}};
    for (const auto& device : devices) rows.push_back({text_or_dash(device, "device"), text_or_dash(device, "variant")});
    return table_text(rows);
}

std::string identity_table(const json& identified, rules::Lang lang) {
    Rows rows{{text(lang, "deviceType"), text_or_dash(identified, "device")}};
    // The variant row needs a non-null value, while the name row is added whenever the key exists
    // and shows a dash when it is null.
    if (identified.contains("variant") && !identified["variant"].is_null()) {
        rows.push_back({text(lang, "variant"), text_or_dash(identified, "variant")});
    }
    if (identified.contains("name")) rows.push_back({text(lang, "cliName"), text_or_dash(identified, "name")});
    return table_text(rows);
}

std::expected<std::string, std::string> configuration_table(const json& document, rules::Lang lang, bool secrets) {
    auto parameters = rules::parameters(document);
    // A document of no known device returns the error from rules::parameters unchanged.
    if (!parameters) return std::unexpected(parameters.error());
    const rules::Description& description = parameters->description();
    std::string out = table_text(fact_rows(document, description, lang));
    for (const auto& group : parameters->groups()) {
        Rows rows{{text(lang, "field"), text(lang, "value")}};
        for (const auto& field : group.fields) {
            // What the page leaves out for this set-up (a thermocouple type
            // beside a Pt100 input) would only mislead at the bench.
            if (!parameters->shown(field)) continue;
            std::string label = label_of(field.label, lang);
            if (field.read_only) label += " (" + text(lang, "readOnly") + ")";
            rows.push_back({std::move(label), shown_value(field, lang)});
        }
        // A table holding only its header means no field of the group is shown, so the group and
        // its heading are left out.
        if (rows.size() == 1) continue;
        // The group title goes through terminal_text like the other texts sent to the terminal.
        out += "\n" + terminal_text(label_of(group.title, lang)) + "\n" + table_text(rows);
    }
    if (secrets) {
        if (Rows rows = secret_rows(document, description, lang); !rows.empty()) {
            out += "\n" + text(lang, "cliSecrets") + "\n" + table_text(rows);
        }
    }
    return out;
}

}  // namespace qelva::cli
