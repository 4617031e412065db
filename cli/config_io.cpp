/*
 * Reads configuration files and per-device value sheets, checks them against a template's
 * parameters, and runs flows over the program's device line, turning every failure into a Stop
 * that carries an exit status and a JSON error. read_text feeds read_json, which feeds
 * read_configuration. given_values gathers a sheet row and then the --set values for one device,
 * and wrong_device and check_on_device test those values again once the device has been read.
 * run_flow is where driver and flow failures become exit statuses, and read_device and
 * damaged_device build on it for commands that look at the device before writing.
 */
#include "cli/config_io.hpp"

#include <fstream>
#include <sstream>

#include "cli/records_output.hpp"

#include "engine/api/engine.hpp"
#include "engine/api/json_text.hpp"
#include "engine/rules/device_facts.hpp"
#include "engine/rules/set_value.hpp"
#include "engine/rules/texts.hpp"

namespace qelva::cli {

using nlohmann::json;

// An unknown or absent language falls back to English instead of failing the command.
rules::Lang lang_of(const Invocation& inv) { return rules::parse_lang(inv.lang).value_or(rules::Lang::en); }

// Strips only blanks and tabs, not line ends, and an all-blank text gives an empty string: for "
// ab c\t", first is 2 and the last kept index is 5, so the result is "ab c".
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Opened in binary so the bytes reach the JSON parser unchanged; a file that cannot be opened and
// one that breaks off while being read give the same message.
std::expected<std::string, std::string> read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::unexpected("cannot read " + path);
    return text.str();
}

std::expected<json, std::string> read_json(const std::string& path) {
    auto text = read_text(path);
    if (!text) return std::unexpected(text.error());
    return api::parse_json_text(path, *text);
}

std::expected<Configuration, std::string> read_configuration(const std::string& path) {
    auto doc = read_json(path);
    if (!doc) return std::unexpected(doc.error());
    // The parameters are derived from the document itself, and the error is prefixed with the path
    // so the message names the file.
    auto parameters = rules::parameters(*doc);
    if (!parameters) return std::unexpected(path + ": " + parameters.error());
    return Configuration{std::move(*doc), std::move(*parameters)};
}

std::string file_refusal(rules::FileRefusal refusal, const std::string& path, const json& file, const json& target,
                         const std::string& target_name) {
    // A missing key, a document that is not an object, or a value that is not a string all show as
    // "?", so a message can always be built.
    const auto text = [](const json& doc, const char* key) {
        const auto it = doc.is_object() ? doc.find(key) : doc.end();
        return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string("?");
    };
    switch (refusal) {
        case rules::FileRefusal::invalid: return path + " is no configuration";
        case rules::FileRefusal::other:
            return std::string(file_other) + " (" + path + " is for " + text(file, "device") + ", " + target_name +
                   " is " + text(target, "device") + ")";
        case rules::FileRefusal::variant:
            return std::string(file_other_variant) + " " + path + " is for " + text(file, "variant") + ", " +
                   target_name + " is " + text(target, "variant");
    }
    // Reached only for a refusal value outside the three cases above, which then reads like an
    // invalid file.
    return path + " is no configuration";
}

std::expected<DeviceValues, std::string> given_values(const Invocation& inv, const rules::Parameters& template_params) {
    std::vector<GivenValue> given;
    std::optional<std::uint64_t> row_number;
    std::optional<std::string> serial;
    // A sheet row is chosen by --row or, failing that, by the invocation's serial, so a value
    // sheet needs one of the two.
    if (inv.values) {
        auto text = read_text(*inv.values);
        if (!text) return std::unexpected(text.error());
        auto sheet = read_value_sheet(*text);
        if (!sheet) return std::unexpected(*inv.values + ": " + sheet.error());
        const CsvRecord* row = nullptr;
        if (inv.row) {
            auto found = sheet->row(*inv.row);
            if (!found) return std::unexpected(*inv.values + ": " + found.error());
            row = *found;
            row_number = inv.row;
            // A row that names its device is for that device only.
            if (sheet->serial_column && !trimmed((*row)[*sheet->serial_column]).empty()) {
                serial = trimmed((*row)[*sheet->serial_column]);
            }
        } else {
            // The row found by serial brings its number for messages, and the trimmed serial is
            // kept so that wrong_device can compare it with the device.
            auto found = sheet->row_of_serial(*inv.serial);
            if (!found) return std::unexpected(*inv.values + ": " + found.error());
            row_number = found->first;
            row = found->second;
            serial = trimmed(*inv.serial);
        }
        for (std::size_t i = 0; i < sheet->columns.size(); ++i) {
            // The serial column names the device, not a field, so it is not checked as one.
            if (sheet->serial_column == i) continue;
            // Every column must name a field, also one whose cell this row leaves as the template has it.
            if (auto field = settable_field(template_params, sheet->columns[i], inv.block); !field) {
                return std::unexpected(*inv.values + ": column " + sheet->columns[i] + ": " + field.error());
            }
            // An empty cell keeps the template's value.
            if (trimmed((*row)[i]).empty()) continue;
            // Each value carries its source for messages, the sheet path followed by the row
            // number, such as "values.csv row 3".
            given.push_back({sheet->columns[i], (*row)[i], *inv.values + " row " + std::to_string(*row_number)});
        }
    }
    // The --set values come after the sheet's in the list and are labelled "--set" as their
    // source.
    for (const auto& [field, text] : inv.sets) given.push_back({field, text, "--set"});
    // --raw hands the texts over as raw values; otherwise they are read in display form in the
    // invocation's language.
    auto values = device_values(template_params, given, inv.block, inv.raw ? ValueForm::raw : ValueForm::shown,
                                lang_of(inv));
    if (!values) return std::unexpected(values.error());
    // Row and serial are added after device_values has run, so that wrong_device and its message
    // can name them.
    values->row = row_number;
    values->serial = serial;
    return values;
}

std::optional<std::string> wrong_device(const rules::DeviceFacts& facts, const DeviceValues& values) {
    // Values without a serial fit any device, and a device with no serial fails a serial check.
    // With serial "A1" on the device and "B2" from row 4, the message reads "the device's serial
    // number is A1, not B2 (row 4 of the sheet)".
    if (!values.serial || facts.serial == values.serial) return std::nullopt;
    return "the device's serial number is " + facts.serial.value_or("unknown") + ", not " + *values.serial +
           (values.row ? " (row " + std::to_string(*values.row) + " of the sheet)" : std::string());
}

std::optional<std::string> check_on_device(const rules::Parameters& parameters, const rules::Edits& edits,
                                           const DeviceValues& values, rules::Lang lang) {
    // Only values that have both a field in these parameters and an edit are checked, and the
    // first problem stops the check, named by its key.
    for (const auto& [key, text] : values.values) {
        const rules::ParamField* field = parameters.field(key);
        const auto edit = edits.find(key);
        if (!field || edit == edits.end()) continue;
        if (auto problem = rules::check_edit(parameters, edits, *field, edit->second, lang)) {
            return key + " (" + problem->detail + ")";
        }
    }
    return std::nullopt;
}

std::expected<json, Stop> run_flow(DeviceLine& line, api::Flow& flow, const host::BackupTarget& backup,
                                   std::ostream& err) {
    // Two levels of failure: an empty outer result is the driver failing, already reported by the
    // line, whose status is passed on with code "driver"; an empty inner result is the flow
    // failing, printed here and turned into exit_flow with code, message and, when known, state.
    auto outcome = line.run(flow, backup);
    if (!outcome) return std::unexpected(Stop{outcome.error(), {{"code", "driver"}}});
    if (!*outcome) {
        const Failure failure = failure_of(outcome->error());
        print_failure(err, failure);
        json error{{"code", failure.code}, {"message", failure.message}};
        if (failure.state) error["state"] = *failure.state;
        return std::unexpected(Stop{exit_flow, std::move(error)});
    }
    return **outcome;
}

std::expected<json, Stop> read_device(DeviceLine& line, std::ostream& err) {
    auto flow = api::read(std::nullopt, false);
    // A read flow that cannot be built is treated as an input error with code "usage", before
    // anything runs on the device.
    if (!flow) return std::unexpected(Stop{exit_input, {{"code", "usage"}, {"message", flow.error()}}});
    return run_flow(line, *flow, host::BackupTarget{}, err);
}

}  // namespace qelva::cli

namespace qelva::cli {

std::optional<Stop> damaged_device(const json& document, DeviceLine& line, std::ostream& err) {
    // Only the first damaged block is named, and the failure goes to err and to line.failed with
    // the same code and message as the returned Stop.
    const auto damaged = rules::device_facts(document).damaged;
    if (damaged.empty()) return std::nullopt;
    const Failure failure{"corruptBlock",
                          "structure CRC of block '" + damaged.front() +
                              "' as read is wrong: the stored configuration is damaged; write a backup back with "
                              "qelva restore",
                          std::nullopt};
    print_failure(err, failure);
    line.failed(failure.code, failure.message);
    return Stop{exit_flow, {{"code", failure.code}, {"message", failure.message}}};
}

}  // namespace qelva::cli
