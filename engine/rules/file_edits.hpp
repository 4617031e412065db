#pragma once
// Taking a configuration file over: the values a file holds for the
// parameters of the loaded configuration become edits, in display units.
// A read-only parameter whose value differs is listed instead, because the
// device would refuse it. A file that is no configuration, or one of another
// device type or variant, gives nothing: a variant's file leaves out, or
// holds leftovers for, what another variant has (a second channel).
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/rules/parameters.hpp"

namespace qelva::rules {

struct FileEdits {
    Edits edits;                       // only values that differ
    std::vector<std::string> skipped;  // keys of read-only parameters the file would change, in group order
};

enum class FileRefusal {
    invalid,  // no configuration: not an object naming a device and holding blocks
    other,    // a configuration of another device type
    variant,  // of the same type, but another variant (another set of channels, say)
};

std::expected<FileEdits, FileRefusal> edits_from_file(const Parameters& parameters, const nlohmann::json& file);

}  // namespace qelva::rules
