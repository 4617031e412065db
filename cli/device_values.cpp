/*
 * Turns the values a user gives for one device, from --set and from a CSV sheet, into checked
 * edits of a template's parameters. read_value_sheet picks the separator from the header line,
 * parses with parse_csv and checks the header and the row widths; ValueSheet then finds a row by
 * its number or its serial. settable_field resolves a field id, within a block when one is named,
 * to a parameter that may be set, and suggests near names when it finds none. device_values
 * resolves each given value through it, then checks every edit against the whole set;
 * check_file_edits puts a file's edits through the same encoder check.
 */
#include "cli/device_values.hpp"

#include <algorithm>

#include "cli/nearest_names.hpp"
#include "engine/rules/set_value.hpp"
#include "engine/rules/values.hpp"

namespace qelva::cli {

namespace {

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

std::string trimmed(std::string_view text) {
    // Only spaces and tabs are trimmed: "  12 \t" gives "12", and a text of blanks gives an empty
    // one.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The separator of a sheet: a German spreadsheet saves "serial;tagText",
// which names no field a comma could split.
char separator_of_header(std::string_view text) {
    const std::string_view header = text.substr(0, text.find('\n'));
    std::size_t commas = 0, semicolons = 0;
    bool quoted = false;
    for (char c : header) {
        // Quotes toggle a flag, so separators inside a quoted column name are not counted; only
        // the first line is looked at.
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == ',') ++commas;
        else if (!quoted && c == ';') ++semicolons;
    }
    // "serial;tag" gives ';'; "a;b,c" and a header of one column give ','.
    return semicolons > 0 && commas == 0 ? ';' : ',';
}

}  // namespace

std::expected<const rules::ParamField*, std::string> settable_field(const rules::Parameters& parameters,
                                                                    std::string_view field, std::string_view block) {
    const rules::Description& description = parameters.description();
    std::vector<std::string_view> blocks;
    for (const auto& b : description.blocks()) {
        // These are the blocks holding the field, narrowed to the named block when --block is
        // given.
        if ((block.empty() || b.id == block) && b.field(field)) blocks.push_back(b.id);
    }
    const std::string device(description.id());
    // An unknown block is reported before an unknown field, with suggestions drawn from every
    // block id.
    if (!block.empty() && !description.block(block)) {
        std::vector<std::string> known;
        for (const auto& b : description.blocks()) known.emplace_back(b.id);
        return std::unexpected(device + " has no block " + in_quotes(block) + did_you_mean(block, known));
    }
    if (blocks.empty()) {
        std::vector<std::string> known;
        for (const auto* p : parameters.fields()) {
            // Suggestions come from the parameter list, narrowed to the named block.
            if (block.empty() || p->block == block) known.push_back(p->id);
        }
        return std::unexpected(device + " has no field " + in_quotes(field) +
                               (block.empty() ? std::string() : " in block " + in_quotes(block)) + did_you_mean(field, known));
    }
    // Only blocks that can be written hold parameters; among several, --block chooses.
    std::vector<std::string_view> writable;
    for (auto id : blocks) {
        if (description.block(id)->writable) writable.push_back(id);
    }
    // Only writable blocks make a field ambiguous: a field in one writable block and several
    // others resolves to the writable one.
    if (writable.size() > 1) {
        std::string list;
        for (auto id : writable) list += (list.empty() ? "" : ", ") + std::string(id);
        return std::unexpected("field " + in_quotes(field) + " is in blocks " + list + ": name one with --block");
    }
    // When no block holding the field is writable, the first one is taken, and its facts decide
    // the refusal below.
    const std::string_view in = writable.empty() ? blocks.front() : writable.front();
    const rules::FieldFacts* facts = description.field(in, field);
    if (facts->secret) return std::unexpected("field " + in_quotes(field) + " is secret and cannot be set");
    if (facts->read_only) return std::unexpected("field " + in_quotes(field) + " is read-only");
    const rules::ParamField* param = parameters.field(rules::field_key(in, field));
    if (!param) return std::unexpected("field " + in_quotes(field) + " is not a parameter of " + device + " that can be set");
    return param;
}

std::expected<const CsvRecord*, std::string> ValueSheet::row(std::uint64_t number) const {
    // Rows count from 1: on a sheet of 3 rows, 0 and 4 are refused with "(the sheet has 3 rows
    // below its header)".
    if (number < 1 || number > rows.size()) {
        return std::unexpected("no row " + std::to_string(number) + " (the sheet has " + std::to_string(rows.size()) +
                               (rows.size() == 1 ? " row" : " rows") + " below its header)");
    }
    return &rows[number - 1];
}

std::expected<std::pair<std::uint64_t, const CsvRecord*>, std::string> ValueSheet::row_of_serial(
    std::string_view serial) const {
    if (!serial_column) return std::unexpected(std::string("the sheet has no column \"serial\""));
    const std::string wanted = trimmed(serial);
    std::optional<std::uint64_t> found;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // read_value_sheet gives every row as many cells as the header, so the serial column is
        // always in range; both sides are trimmed.
        if (trimmed(rows[i][*serial_column]) != wanted) continue;
        // A serial found in a second row is refused rather than taking the first match.
        if (found) return std::unexpected("serial " + wanted + " is in more than one row");
        found = i + 1;
    }
    if (!found) return std::unexpected("no row with serial " + wanted);
    return std::pair{*found, &rows[*found - 1]};
}

std::expected<ValueSheet, std::string> read_value_sheet(std::string_view text) {
    auto records = parse_csv(text, separator_of_header(text));
    if (!records) return std::unexpected(records.error());
    // Empty text, or text of empty lines only, yields no records at all.
    if (records->empty()) return std::unexpected(std::string("no header row"));
    ValueSheet sheet;
    for (const auto& cell : records->front()) {
        const std::string name = trimmed(cell);
        if (name.empty()) return std::unexpected(std::string("a column without a name"));
        if (std::ranges::find(sheet.columns, name) != sheet.columns.end()) {
            return std::unexpected("column " + in_quotes(name) + " twice");
        }
        // The index is taken before the push, so it is the column's position in the header.
        if (name == "serial") sheet.serial_column = sheet.columns.size();
        sheet.columns.push_back(name);
    }
    for (std::size_t i = 1; i < records->size(); ++i) {
        if ((*records)[i].size() != sheet.columns.size()) {
            // The number counts data rows from 1, as row() does, because record 0 is the header.
            return std::unexpected("row " + std::to_string(i) + " has " + std::to_string((*records)[i].size()) +
                                   " cells, the header " + std::to_string(sheet.columns.size()));
        }
        sheet.rows.push_back(std::move((*records)[i]));
    }
    return sheet;
}

std::expected<DeviceValues, std::string> device_values(const rules::Parameters& parameters,
                                                       const std::vector<GivenValue>& given, std::string_view block,
                                                       ValueForm form, rules::Lang lang) {
    DeviceValues out;
    std::vector<std::pair<const rules::ParamField*, const GivenValue*>> read;
    for (const auto& value : given) {
        // Every refusal starts with where the value came from.
        const auto refused = [&](const std::string& why) { return std::unexpected(value.where + ": " + why); };
        auto field = settable_field(parameters, value.field, block);
        if (!field) return refused(field.error());
        const std::string key = (*field)->key();
        // The check uses the resolved key, so one field given twice in either source is refused.
        if (out.edits.contains(key)) return refused("a value for " + in_quotes(value.field) + " is given twice");
        // A raw value goes to the encoder as its text; otherwise it is read in display units for
        // the given language.
        if (form == ValueForm::raw) {
            if (auto ok = rules::check_set_text(parameters, **field, value.text); !ok) {
                return refused(value.field + ": " + ok.error());
            }
            out.edits[key] = rules::edit_from_text(**field, value.text);
        } else {
            auto edit = rules::edit_from_display(**field, value.text, lang);
            if (!edit) return refused(value.field + " (" + edit.error().detail + ")");
            out.edits[key] = std::move(*edit);
        }
        // The given texts are kept in the order they came, keyed like the edits.
        out.values.emplace_back(key, value.text);
        read.emplace_back(*field, &value);
    }
    // Limits may follow each other (a sensor type and its range): checked with all of them given.
    for (const auto& [field, value] : read) {
        // This second pass checks each edit with all the others known, so a range is judged
        // against a sensor type given later in the list.
        if (auto problem = rules::check_edit(parameters, out.edits, *field, out.edits.at(field->key()), lang)) {
            return std::unexpected(value->where + ": " + value->field + " (" + problem->detail + ")");
        }
    }
    return out;
}

std::expected<void, std::string> check_file_edits(const rules::Parameters& parameters, const rules::Edits& edits) {
    for (const auto& [key, value] : edits) {
        const rules::ParamField* field = parameters.field(key);
        if (!field) return std::unexpected("the device has no parameter " + key);
        std::string text;
        // The stored number times the field's divisor, passed through tidy, is the text the
        // encoder checks.
        if (const auto* n = std::get_if<double>(&value)) text = rules::number_text(rules::tidy(*n * field->divisor));
        else if (const auto* b = std::get_if<bool>(&value)) text = *b ? "true" : "false";
        else if (const auto* name = std::get_if<std::string>(&value)) text = *name;
        else continue;  // no value: write_steps names it
        if (auto ok = rules::check_set_text(parameters, *field, text); !ok) {
            return std::unexpected(field->key() + ": " + ok.error());
        }
    }
    return {};
}

}  // namespace qelva::cli
