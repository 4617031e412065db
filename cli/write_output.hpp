#pragma once
// What `qelva write` shows before it asks: the planned changes as a table a
// technician reads at a glance, the telegrams and where the backup goes.
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/rules/lang.hpp"

namespace qelva::cli {

// The `sets` argument of the engine: a JSON object of field id → text.
std::string sets_json(const std::vector<std::pair<std::string, std::string>>& sets);

// A value of a configuration document as a person reads it: texts without
// quotes, an enumeration by its name with the raw number, other values as JSON.
std::string value_text(const nlohmann::json& value);

// The plan JSON as lines in `lang`: a header, one row per change (field, old,
// new) in aligned columns, or "no changes"; then the telegrams.
std::string changes_table(const nlohmann::json& plan, rules::Lang lang);

}  // namespace qelva::cli
