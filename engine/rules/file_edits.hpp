#pragma once
// Taking a configuration file over: the values a file holds for the
// parameters of the loaded configuration become edits, in display units.
// A read-only parameter whose value differs is listed instead, because the
// device would refuse it. A file of another device type gives nothing.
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

// None when `file` is not a configuration of the same device type.
std::optional<FileEdits> edits_from_file(const Parameters& parameters, const nlohmann::json& file);

}  // namespace qelva::rules
