#pragma once
// What the live view shows of a snapshot (the loaded configuration with the
// latest live reading merged in): every field of the blocks the description
// marks live that a person would read (labelled, not hidden, not secret, no
// raw bytes), present in the snapshot, in the description's order, each with
// its label, divisor, unit and value in display units. A flag is an error
// flag or a state flag; everything else is a measured value. The page, the
// live CSV and the command line's live table all read live values here.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/rules/lang.hpp"
#include "engine/rules/parameters.hpp"

namespace qelva::rules {

enum class LiveKind { measured, error, state };

// A shown value: a number in display units, a text (an enumeration's value
// name, or the raw number of one without a name), a flag, or nothing.
using LiveValue = std::variant<std::monostate, double, std::string, bool>;

struct LiveEntry {
    ParamField field;  // label, divisor, unit as the snapshot stands
    LiveKind kind = LiveKind::measured;
    LiveValue value;
    std::optional<devices::Label> value_label;  // of an enumeration value that has one
    int decimals = 0;  // what a number shows (limits.hpp: shown_decimals)
};

// Fails for a snapshot of no built-in device.
std::expected<std::vector<LiveEntry>, std::string> live_view(const nlohmann::json& snapshot);

// The text of a shown value in `lang`: an enumeration value's label, a
// number with the entry's decimals in the language's notation; empty for
// nothing and for flags.
std::string shown_text(const LiveEntry& entry, Lang lang);

// The measured numbers of a snapshot in display units, by key: one sample's values.
std::expected<std::map<std::string, double, std::less<>>, std::string> live_values(const nlohmann::json& snapshot);

}  // namespace qelva::rules
