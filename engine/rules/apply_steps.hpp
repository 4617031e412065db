#pragma once
// Putting write steps into a copy of a document, as saving a configuration
// without a device does: each value takes the form the document already
// holds for its field (a number, a state, an enumeration with its raw value,
// a text). A value that cannot take that form fails the whole copy rather
// than leaving a file the device could not take.
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/rules/description.hpp"
#include "engine/rules/write_steps.hpp"

namespace qelva::rules {

std::expected<nlohmann::json, std::string> apply_steps(const Description& description, const nlohmann::json& document,
                                                       const std::vector<WriteStep>& steps);

}  // namespace qelva::rules
