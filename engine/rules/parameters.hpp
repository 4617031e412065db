#pragma once
// The parameters of one configuration: every field a person may edit, found
// in the writable blocks of the device's description and present in the
// document, grouped as the description says, with the kind of editor it
// needs, its options, limits, divisor and unit, and its value in display
// units (document value ÷ divisor). Page and command line show and edit
// exactly these; edits are keyed by block and field id joined with a dot.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/rules/description.hpp"
#include "engine/rules/values.hpp"

namespace qelva::rules {

enum class Kind { enumeration, boolean, text, number };

// "enum", "bool", "text", "number": a kind as the page and scripts name it.
std::string_view kind_name(Kind kind);

struct Option {
    std::string value;     // the value name
    devices::Label label;  // its label, or the name made readable
};

// A unit that follows an enumeration of the same block: value name -> unit.
struct UnitBy {
    std::string field;
    std::map<std::string, std::string> units;
    std::optional<std::string> fallback;
};

struct FieldRef {
    std::string block;
    std::string field;
};

struct ParamField {
    std::string block;
    std::string id;
    devices::Label label;
    Kind kind = Kind::number;
    std::vector<Option> options;  // enumerations, in the file's order
    std::optional<std::uint32_t> max_length;
    double divisor = 1;
    std::optional<double> min;  // display units
    std::optional<double> max;
    std::optional<std::string> unit;  // as the document stands
    std::optional<UnitBy> unit_by;
    std::optional<FieldRef> unit_from;  // the text field whose text is the unit
    bool read_only = false;
    bool safety = false;
    std::vector<devices::Condition> visible_if;
    EditValue value;  // display units; no value when the document's cannot be shown

    std::string key() const { return block + "." + id; }
};

struct ParamGroup {
    std::string key;
    devices::Label title;
    std::vector<ParamField> fields;
};

// Pending values: "block.field" -> value in display units.
using Edits = std::map<std::string, EditValue, std::less<>>;

class Parameters {
public:
    Parameters(Description description, nlohmann::json document);
    Parameters(const Parameters& other);
    Parameters& operator=(const Parameters& other);
    Parameters(Parameters&&) noexcept = default;
    Parameters& operator=(Parameters&&) noexcept = default;

    const Description& description() const { return description_; }
    const nlohmann::json& document() const { return document_; }
    // Declared groups in the description's order, then "general"; none empty.
    const std::vector<ParamGroup>& groups() const { return groups_; }
    // Every parameter in group order.
    const std::vector<const ParamField*>& fields() const { return fields_; }
    const ParamField* field(std::string_view key) const;

    // The current value of any field: its edit, else its value here, else the
    // document's value read plainly.
    std::optional<EditValue> current(const Edits& edits, std::string_view block, std::string_view id) const;
    // The parameters whose edit differs from their value, in group order.
    std::vector<const ParamField*> changed(const Edits& edits) const;
    // Whether a field is offered: every condition of its own holds on the
    // current values (edits first), as the device page shows it.
    bool shown(const ParamField& field, const Edits& edits = {}) const;

private:
    void index();

    Description description_;
    nlohmann::json document_;
    std::vector<ParamGroup> groups_;
    std::vector<const ParamField*> fields_;
};

// The parameters of a document of a built-in device; fails for a document
// without a known "device".
std::expected<Parameters, std::string> parameters(const nlohmann::json& document);

// Any field of the description seen the way a parameter is (label, kind,
// divisor, unit, value), also one that is not offered, such as a value the
// tool derives; the field id stands in for a missing label. None for a field
// the description lacks.
std::optional<ParamField> field_view(const Description& description, const nlohmann::json& document,
                                     std::string_view block, std::string_view id);

std::string field_key(std::string_view block, std::string_view id);

// "cr4_20" -> "Cr4 20": the label of a value name the description gives none.
std::string name_label(std::string_view name);

}  // namespace qelva::rules
