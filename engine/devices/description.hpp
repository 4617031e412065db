#pragma once
// Vocabulary shared by the PR and Modbus description formats: labels, ranges,
// line settings, and the presentation keys of a field as the configuration
// rules read them once loading has checked them.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qelva::devices {

// Every user-visible text of a description: German and English.
struct Label {
    std::string de;
    std::string en;
    bool operator==(const Label&) const = default;
};

// Raw-value limits of a field, both inclusive.
struct Range {
    std::int32_t min = 0;
    std::int32_t max = 0;
    bool operator==(const Range&) const = default;
};

// The line settings a link is opened with for a device.
struct SerialSettings {
    std::uint32_t baud_rate = 0;
    bool rts = false;
    bool dtr = false;
    bool operator==(const SerialSettings&) const = default;
};

// A parameter group of the page, in the order the description lists them.
struct Group {
    std::string id;
    Label label;
    bool operator==(const Group&) const = default;
};

// Shown only while the field `field` of the same block holds one of `in`: a
// value name, or a state of a bool-like field.
struct Condition {
    std::string field;
    std::vector<std::variant<std::string, bool>> in;
    bool operator==(const Condition&) const = default;
};

// A value looked up by the raw number of another field of the same block, or
// of `block` (units only).
template <class T>
struct ByField {
    std::string field;
    std::optional<std::string> block;
    std::map<std::uint32_t, T> values;
    std::optional<T> fallback;  // `default`
    bool operator==(const ByField&) const = default;
};

// The current text of a text field, in `block` or else the field's own block.
struct UnitFromField {
    std::string field;
    std::optional<std::string> block;
    bool operator==(const UnitFromField&) const = default;
};

using UnitRule = std::variant<std::string, UnitFromField, ByField<std::string>>;
using DivisorRule = std::variant<std::uint32_t, ByField<std::uint32_t>>;

// The range a value is plausible in while every condition holds (the first
// case that holds counts), in the document's units: what the sensor or input
// chosen in other fields can measure at all.
struct RangeCase {
    std::vector<Condition> when;
    std::int32_t min = 0;
    std::int32_t max = 0;
    bool operator==(const RangeCase&) const = default;
};

// The field must lie at least `span` (document units) above the field `from`
// of the same block.
struct MinSpan {
    std::string from;
    std::int32_t span = 0;
    bool operator==(const MinSpan&) const = default;
};

// How a field is presented: group, value labels, unit, divisor, visibility,
// plausible ranges.
struct FieldPresentation {
    std::optional<std::string> group;
    std::vector<std::string> value_order;  // the value names in the file's order
    std::map<std::string, Label> value_labels;
    std::vector<Condition> visible_if;
    std::optional<UnitRule> unit;
    std::optional<DivisorRule> divisor;  // PR only
    std::vector<RangeCase> plausible_range;
    std::optional<MinSpan> min_span;
    bool hidden = false;                 // PR only
    bool operator==(const FieldPresentation&) const = default;
};

}  // namespace qelva::devices
