/*
 * Turns a configuration file into edits for the loaded configuration. It first checks that the
 * file is a configuration of the same device type and variant. It then reads each parameter's
 * value from the file, converts it to display units and keeps it only when it differs. A differing
 * value becomes an edit, or is listed as skipped when its parameter is read-only.
 */
#include "engine/rules/file_edits.hpp"

namespace qelva::rules {

namespace {

// A document's variant; none where it names none (a device type of one variant).
std::optional<std::string> variant_of(const nlohmann::json& document) {
    const auto variant = document.find("variant");
    // A non-string variant is treated as none, like an absent one.
    if (variant == document.end() || !variant->is_string()) return std::nullopt;
    return variant->get<std::string>();
}

}  // namespace

std::expected<FileEdits, FileRefusal> edits_from_file(const Parameters& parameters, const nlohmann::json& file) {
    const auto device = document_device(file);
    const auto blocks = file.is_object() ? file.find("blocks") : file.end();
    if (!device || blocks == file.end() || !blocks->is_object()) return std::unexpected(FileRefusal::invalid);
    if (device != document_device(parameters.document())) return std::unexpected(FileRefusal::other);
    // Two documents without a variant compare equal; a file with a variant against a document
    // without one, or the reverse, is refused.
    if (variant_of(file) != variant_of(parameters.document())) return std::unexpected(FileRefusal::variant);
    FileEdits out;
    for (const ParamField* field : parameters.fields()) {
        auto value = plain_value(document_value(file, field->block, field->id));
        // A parameter the file lacks, or holds no plain value for, is left out and keeps its
        // current value.
        if (!value || std::holds_alternative<std::monostate>(*value)) continue;
        // Raw numbers are divided into display units before comparing: a raw 1505 with divisor 10
        // becomes 150.5, then goes through `tidy`.
        if (auto* n = std::get_if<double>(&*value); n && field->divisor != 1) *n = tidy(*n / field->divisor);
        if (same_value(*value, field->value)) continue;
        // Skipped keys follow the order of `parameters.fields()`.
        if (field->read_only) out.skipped.push_back(field->key());
        else out.edits[field->key()] = std::move(*value);
    }
    return out;
}

}  // namespace qelva::rules
