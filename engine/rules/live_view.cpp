/*
 * Turns a snapshot into the entries the live view shows. live_view resolves the device's
 * description and walks its live blocks in order, skipping unread or absent fields. For each
 * remaining field it builds the view through field_view, converts the raw JSON with shown_value,
 * attaches any value label, sorts flags into error or state and records the decimals to show.
 * shown_text and live_values both read from that list.
 */
#include "engine/rules/live_view.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "engine/rules/display_number.hpp"
#include "engine/rules/limits.hpp"

namespace qelva::rules {

namespace {

// Fields a person would never read: no label, hidden, secret, raw bytes.
bool is_unread(const FieldFacts& field) {
    if (!*field.label) return true;
    if (field.ui->hidden || field.secret) return true;
    return field.type == "bytes" || field.type == "raw";
}

// A flag names a fault when its id says so; every other flag is a state.
bool names_fault(std::string_view field_id) {
    std::string id(field_id);
    // Lowercased first, so "SensorBreak" matches "break"; any substring counts, so "error" matches
    // "err".
    std::ranges::transform(id, id.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (std::string_view word : {"err", "break", "short", "fault", "fail", "underrange", "overrange", "rail",
                                  "programmingmode"}) {
        if (id.find(word) != std::string::npos) return true;
    }
    return false;
}

LiveValue shown_value(const nlohmann::json& raw, const ParamField& field) {
    // The raw number of an enumeration value without a name is no measurement: shown as text.
    if (raw.is_object()) {
        // An object holding a string "value" shows that name; otherwise an integer "raw" shows as
        // its digits; an object with neither shows nothing.
        const auto name = raw.find("value");
        const auto number = raw.find("raw");
        if (name != raw.end() && name->is_string()) return name->get<std::string>();
        if (number != raw.end() && number->is_number_integer()) return std::to_string(number->get<std::int64_t>());
        return std::monostate{};
    }
    if (raw.is_boolean()) return raw.get<bool>();
    if (raw.is_string()) return raw.get<std::string>();
    // Numbers are divided by the divisor into display units; null, arrays and other JSON show
    // nothing.
    if (raw.is_number()) return field.divisor == 1 ? raw.get<double>() : raw.get<double>() / field.divisor;
    return std::monostate{};
}

}  // namespace

std::expected<std::vector<LiveEntry>, std::string> live_view(const nlohmann::json& snapshot) {
    const auto device = document_device(snapshot);
    if (!device) return std::unexpected(std::string("the configuration names no device"));
    const auto description = Description::of(*device);
    if (!description) return std::unexpected("unknown device '" + *device + "'");
    std::vector<LiveEntry> out;
    for (const auto& block : description->blocks()) {
        if (!block.live) continue;
        for (const auto& facts : block.fields) {
            if (is_unread(facts)) continue;
            const nlohmann::json* raw = document_value(snapshot, block.id, facts.id);
            if (!raw) continue;
            auto field = field_view(*description, snapshot, block.id, facts.id);
            if (!field) continue;
            LiveEntry entry;
            entry.value = shown_value(*raw, *field);
            entry.field = std::move(*field);
            // Only a text value is looked up among the value labels; a raw number shown as text
            // finds a label only if the labels are keyed by that text.
            if (const auto* name = std::get_if<std::string>(&entry.value)) {
                if (auto label = facts.ui->value_labels.find(*name); label != facts.ui->value_labels.end()) {
                    entry.value_label = label->second;
                }
            }
            // Flags alone get error or state; texts and empty values stay measured, but
            // live_values drops them because they hold no number.
            if (std::holds_alternative<bool>(entry.value)) {
                entry.kind = names_fault(facts.id) ? LiveKind::error : LiveKind::state;
            }
            entry.decimals = shown_decimals(*description, entry.field);
            out.push_back(std::move(entry));
        }
    }
    return out;
}

std::string shown_text(const LiveEntry& entry, Lang lang) {
    if (const auto* n = std::get_if<double>(&entry.value)) return display_number(lang, *n, entry.field.divisor);
    const auto* name = std::get_if<std::string>(&entry.value);
    // Flags and empty values give an empty text; a labelled name shows its label in the requested
    // language, an unlabelled one its name.
    if (!name) return {};
    if (entry.value_label) return lang == Lang::de ? entry.value_label->de : entry.value_label->en;
    return *name;
}

std::expected<std::map<std::string, double, std::less<>>, std::string> live_values(const nlohmann::json& snapshot) {
    auto view = live_view(snapshot);
    if (!view) return std::unexpected(view.error());
    std::map<std::string, double, std::less<>> out;
    for (const auto& entry : *view) {
        const auto* n = std::get_if<double>(&entry.value);
        // Only finite measured numbers enter; emplace keeps the first entry for a key.
        if (entry.kind == LiveKind::measured && n && std::isfinite(*n)) out.emplace(entry.field.key(), *n);
    }
    return out;
}

}  // namespace qelva::rules
