#include "engine/records/report.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <variant>

#include "engine/records/detail/html.hpp"
#include "engine/rules/device_facts.hpp"
#include "engine/rules/display_number.hpp"
#include "engine/rules/parameters.hpp"

namespace qelva::records {

namespace {

using detail::element;
using detail::escape;
using nlohmann::json;

std::string_view label_in(Lang lang, const devices::Label& label) { return lang == Lang::de ? label.de : label.en; }

// The page header's title: the variant, else the name the document carries,
// else the description's product, else the name the device type is sold
// under, else its id.
std::string device_title(const json& document, const rules::Description& description) {
    for (const char* key : {"variant", "name"}) {
        const auto v = document.find(key);
        if (v != document.end() && v->is_string() && !v->get<std::string>().empty()) return v->get<std::string>();
    }
    if (!description.sold_as().empty()) return std::string(description.sold_as());
    return std::string(description.id());
}


// A value the document holds but that names no value: an enumeration by its
// raw number, bytes that did not decode by their hex text.
std::string undecoded_text(const json* raw) {
    if (raw && raw->is_object()) {
        if (const auto r = rules::raw_number(raw)) return rules::number_text(*r);
        const auto invalid = raw->find("invalid");
        if (invalid != raw->end() && invalid->is_string()) return invalid->get<std::string>();
    }
    return "–";
}

// A value in display units, as the page shows it, in `lang`.
std::string value_text(Lang lang, const rules::ParamField& field, const rules::EditValue& value, const json* raw) {
    if (std::holds_alternative<std::monostate>(value)) return undecoded_text(raw);
    switch (field.kind) {
        case rules::Kind::boolean:
            if (const auto* b = std::get_if<bool>(&value)) return std::string(text(lang, *b ? "yes" : "no"));
            break;
        case rules::Kind::enumeration:
            if (const auto* name = std::get_if<std::string>(&value)) {
                const auto option = std::ranges::find(field.options, *name, &rules::Option::value);
                return option != field.options.end() ? std::string(label_in(lang, option->label)) : *name;
            }
            break;
        case rules::Kind::text:
            break;
        case rules::Kind::number:
            if (const auto* n = std::get_if<double>(&value)) {
                std::string out = rules::display_number(lang, *n, field.divisor);
                if (field.unit && !field.unit->empty()) out += "\u00A0" + *field.unit;
                return out;
            }
            break;
    }
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* n = std::get_if<double>(&value)) return number_text(lang, *n);
    return std::string(text(lang, std::get<bool>(value) ? "yes" : "no"));
}

std::string param_text(Lang lang, const rules::Parameters& params, const rules::ParamField& field) {
    return value_text(lang, field, field.value, rules::document_value(params.document(), field.block, field.id));
}

// A value as a write plan carries it (document units), read like the
// parameter it belongs to in `document`; any other field by its description.
std::string plan_value_text(Lang lang, const rules::Description& description, const json& document,
                            std::string_view block, std::string_view id, const json& value) {
    const rules::FieldFacts* facts = description.field(block, id);
    if (facts && facts->secret) return "***";
    if (value.is_null()) return "–";
    const auto field = rules::field_view(description, document, block, id);
    auto plain = rules::plain_value(&value);
    if (!field || !plain) return value.is_string() ? value.get<std::string>() : value.dump();
    if (auto* n = std::get_if<double>(&*plain); n && field->divisor != 1) *n = rules::tidy(*n / field->divisor);
    return value_text(lang, *field, *plain, &value);
}

std::string field_label(Lang lang, const rules::Description& description, const json& document,
                        std::string_view block, std::string_view id) {
    const auto field = rules::field_view(description, document, block, id);
    return field ? std::string(label_in(lang, field->label)) : std::string(id);
}

std::string tags_of(Lang lang, const rules::ParamField& field) {
    if (field.read_only) return element("span", "tag", text(lang, "readOnly"));
    if (field.safety) return element("span", "tag", text(lang, "safety"));
    return {};
}

std::string fact_row(std::string_view name, std::string_view value, std::string_view cls = {}) {
    return "<tr><th>" + escape(name) + "</th>" + element("td", cls, value) + "</tr>\n";
}

// Where the values came from: the saved file named, else the device they were read from.
std::string source_text(Lang lang, const rules::Parameters& params, const ReportMeta& meta) {
    if (!meta.source_file.empty()) return std::string(text(lang, "cliFile")) + " " + meta.source_file;
    std::string out = std::string(text(lang, "cliDevice")) + " " + std::string(params.description().id());
    if (const auto serial = rules::device_facts(params.document()).serial) out += " \u00B7 " + *serial;
    return out;
}

// The head of both files: what, which device, made by which program, when.
std::string head(Lang lang, std::string_view title_key, const rules::Parameters& params, const ReportMeta& meta) {
    const json& doc = params.document();
    const auto facts = rules::device_facts(doc);
    const std::string title = device_title(doc, params.description());
    std::string out = "<header class=\"head\">\n<div>\n";
    out += element("h1", "", text(lang, title_key)) + "\n";
    out += element("p", "device", title) + "\n";
    if (facts.sil != rules::Sil::none) {
        out += element("p", "sil", text(lang, facts.sil == rules::Sil::locked ? "silLocked" : "silOpen")) + "\n";
    }
    for (const auto& block : facts.damaged) {
        out += element("p", "damaged", block + ": " + std::string(text(lang, "crcWrong"))) + "\n";
    }
    out += "</div>\n<table class=\"facts\">\n";
    out += fact_row(text(lang, "deviceType"), params.description().id(), "mono");
    const auto variant = doc.find("variant");
    if (variant != doc.end() && variant->is_string() && variant->get<std::string>() != title) {
        out += fact_row(text(lang, "variant"), variant->get<std::string>());
    }
    if (facts.serial) out += fact_row(text(lang, "serial"), *facts.serial, "mono");
    if (!facts.tags.empty()) {
        std::string tags;
        for (const auto& t : facts.tags) tags += (tags.empty() ? "" : ", ") + t;
        out += fact_row(text(lang, "tag"), tags);
    }
    for (const auto& v : facts.versions) {
        out += fact_row(field_label(lang, params.description(), doc, v.block, v.id), v.text, "mono");
    }
    out += fact_row(text(lang, "source"), source_text(lang, params, meta));
    out += fact_row(text(lang, "program"), std::string(text(lang, "appTitle")) + " \u00B7 " +
                                               std::string(text(lang, "version")) + " " + meta.version +
                                               " \u00B7 " + meta.build);
    out += fact_row(text(lang, "created"), meta.date);
    out += "</table>\n</header>\n";
    return out;
}

std::string page_title(Lang lang, std::string_view title_key, const rules::Parameters& params) {
    std::string title(text(lang, title_key));
    title += " \u00B7 " + device_title(params.document(), params.description());
    if (const auto serial = rules::device_facts(params.document()).serial) title += " \u00B7 " + *serial;
    return title;
}

std::string header_row(std::initializer_list<std::string_view> names) {
    std::string out = "<thead><tr>";
    for (auto n : names) out += "<th scope=\"col\">" + escape(n) + "</th>";
    return out + "</tr></thead>\n";
}

std::string report_groups(Lang lang, const rules::Parameters& params) {
    std::string out = "<main class=\"groups\">\n";
    for (const auto& group : params.groups()) {
        std::string rows;
        for (const auto& field : group.fields) {
            if (!params.shown(field)) continue;
            rows += "<tr><td>" + escape(label_in(lang, field.label)) + tags_of(lang, field) + "</td>" +
                    element("td", "", param_text(lang, params, field)) + "</tr>\n";
        }
        if (rows.empty()) continue;
        out += "<section class=\"group\">\n" + element("h2", "", label_in(lang, group.title)) + "\n<table>\n";
        out += header_row({text(lang, "field"), text(lang, "value")});
        out += "<tbody>\n" + rows + "</tbody>\n</table>\n</section>\n";
    }
    return out + "</main>\n";
}

// Lines to write on by hand when the paper is handed over; kept whole on one page.
std::string sign_off(Lang lang) {
    std::string out = "<footer class=\"signoff\">\n" + element("h2", "", text(lang, "signOff")) + "\n<div class=\"lines\">\n";
    for (const char* key : {"performedBy", "signDate", "signature"}) {
        out += "<div class=\"line\">" + element("span", "", text(lang, key)) + "</div>\n";
    }
    return out + "</div>\n</footer>\n";
}

std::expected<rules::Parameters, std::string> parameters_of(const json& document) {
    return rules::parameters(document);
}

}  // namespace

std::expected<std::string, std::string> configuration_report(const json& document, const ReportMeta& meta) {
    auto params = parameters_of(document);
    if (!params) return std::unexpected(params.error());
    const Lang lang = meta.lang;
    std::string body = "<body class=\"report\">\n";
    body += head(lang, "reportTitle", *params, meta);
    body += report_groups(lang, *params);
    body += sign_off(lang);
    body += "</body>\n";
    return detail::document_page(lang_code(lang), page_title(lang, "reportTitle", *params), body);
}

namespace {

std::string changes_section(Lang lang, const WriteRecord& record, const rules::Parameters& found,
                            const rules::Parameters& left) {
    const auto& description = left.description();
    std::string rows;
    bool any_derived = false;
    for (const auto& step : record.steps) {
        const std::set<std::string, std::less<>> derived(step.derived.begin(), step.derived.end());
        for (const auto& change : step.changes) {
            const bool is_derived = derived.contains(change.field);
            any_derived = any_derived || is_derived;
            rows += "<tr><td>" + escape(field_label(lang, description, left.document(), step.block, change.field));
            if (is_derived) rows += element("span", "tag tag-auto", text(lang, "auto"));
            rows += "</td>" +
                    element("td", "", plan_value_text(lang, description, found.document(), step.block, change.field,
                                                      change.old_value)) +
                    element("td", "", plan_value_text(lang, description, left.document(), step.block, change.field,
                                                      change.new_value)) +
                    "</tr>\n";
        }
    }
    std::string out = "<section class=\"section\">\n" + element("h2", "", text(lang, "writtenChanges")) + "\n";
    // The words of the table below: what the write found and what it left.
    out += "<table>\n" + header_row({text(lang, "field"), text(lang, "asFound"), text(lang, "asLeft")});
    out += "<tbody>\n" + rows + "</tbody>\n</table>\n";
    if (any_derived) out += element("p", "note", text(lang, "autoHint")) + "\n";
    out += element("p", "outcome",
                   std::string(text(lang, "outcome")) + ": " + std::string(text(lang, record.outcome))) +
           "\n";
    for (const auto& step : record.steps) {
        if (!step.backup_file) continue;
        out += element("p", "note", std::string(text(lang, "backupFile")) + ": " + *step.backup_file) + "\n";
    }
    return out + "</section>\n";
}

// Every parameter shown before or after the write, with both values; the
// rows that differ are marked.
std::string found_left_groups(Lang lang, const rules::Parameters& found, const rules::Parameters& left) {
    std::string out = "<main class=\"groups\">\n";
    for (const auto& group : left.groups()) {
        std::string rows;
        for (const auto& field : group.fields) {
            const rules::ParamField* before = found.field(field.key());
            if (!left.shown(field) && !(before && found.shown(*before))) continue;
            const std::string was = before ? param_text(lang, found, *before) : std::string("–");
            const std::string is = param_text(lang, left, field);
            rows += std::string(was != is ? "<tr class=\"changed\">" : "<tr>") + "<td>" +
                    escape(label_in(lang, field.label)) + tags_of(lang, field) + "</td>" + element("td", "", was) +
                    element("td", "", is) + "</tr>\n";
        }
        if (rows.empty()) continue;
        out += "<section class=\"group\">\n" + element("h2", "", label_in(lang, group.title)) + "\n<table>\n";
        out += header_row({text(lang, "field"), text(lang, "asFound"), text(lang, "asLeft")});
        out += "<tbody>\n" + rows + "</tbody>\n</table>\n</section>\n";
    }
    return out + "</main>\n";
}

}  // namespace

std::expected<std::string, std::string> write_record(const WriteRecord& record, const ReportMeta& meta) {
    auto found = parameters_of(record.found);
    if (!found) return std::unexpected("as found: " + found.error());
    auto left = parameters_of(record.left);
    if (!left) return std::unexpected("as left: " + left.error());
    if (found->description().id() != left->description().id()) {
        return std::unexpected("as found and as left are configurations of different devices");
    }
    if (!has_text(record.outcome)) return std::unexpected("unknown outcome '" + record.outcome + "'");
    const Lang lang = meta.lang;
    std::string body = "<body class=\"record\">\n";
    body += head(lang, "recordTitle", *left, meta);
    body += changes_section(lang, record, *found, *left);
    body += found_left_groups(lang, *found, *left);
    body += sign_off(lang);
    body += "</body>\n";
    return detail::document_page(lang_code(lang), page_title(lang, "recordTitle", *left), body);
}

}  // namespace qelva::records
