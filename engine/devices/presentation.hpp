#pragma once
// Load-time checks of the presentation keys of a description: groups, labels
// of values, units, divisors and visibility conditions. The user interface
// interprets these keys itself; the engine only makes sure that none of them
// can point into nothing (a missing group, a unit taken from a field that
// holds no text, a condition on a value the field cannot take).
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/devices/detail/raw_description.hpp"
#include "engine/devices/load_error.hpp"

namespace qelva::devices {

using GroupIds = std::set<std::string, std::less<>>;
// A field's `values`: raw value as 0x text -> value name.
using ValueMap = std::map<std::string, std::string>;

// What the checks know about each field of the same block.
struct Sibling {
    std::optional<ValueMap> values;  // present: the field is enum-like
    bool bool_like = false;          // "bool", or "bits" with one mask bit and no values
    bool text = false;               // "ascii"
};
using Siblings = std::map<std::string, Sibling, std::less<>>;
// The same of every field of the device, by block id and field id: for a
// unit that follows a field of another block.
using BlockFields = std::map<std::pair<std::string, std::string>, Sibling, std::less<>>;
Siblings siblings_of(const std::vector<RawField>& fields);
Siblings siblings_of(const std::vector<RawRegField>& fields);

std::expected<GroupIds, LoadError> check_groups(const std::vector<RawGroup>& groups);

// PR: the fields of one layout; Modbus: the fields of one register block.
std::expected<void, LoadError> check_layout_ui(std::string_view layout_path, const std::vector<RawField>& fields,
                                               const GroupIds& groups, const BlockFields& others);
std::expected<void, LoadError> check_block_ui(std::string_view block_path, const std::vector<RawRegField>& fields,
                                              const GroupIds& groups, const BlockFields& others);

std::expected<void, LoadError> check_field(std::string_view path, std::string_view id, const FieldUi& ui,
                                           const ValueMap* values, const Siblings& siblings, const GroupIds& groups,
                                           const BlockFields& others);

// The checked presentation keys of a field in the form the configuration
// rules read: hex keys as numbers, conditions as names and states, and the
// value names in the order of `value_keys`, the file's order of `values`.
// Only for keys that check_field accepted.
FieldPresentation presentation_of(const FieldUi& ui, const ValueMap* values, const std::vector<std::string>& value_keys);

// "0x" and hex digits of either case, at most 32 bits.
std::expected<std::uint32_t, std::string> raw_number(std::string_view text);
// The values of an enum-like sibling.
std::expected<const ValueMap*, std::string> enum_sibling(const Siblings& siblings, std::string_view id);
// Every key names a raw value of the enum-like sibling `id`.
std::expected<void, std::string> check_by_field_keys(const Siblings& siblings, std::string_view id,
                                                     const std::vector<std::string>& keys);

}  // namespace qelva::devices
