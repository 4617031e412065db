#pragma once
// Description files as read, before any content check: every key the formats
// define, with JSON types already enforced by the strict reader.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/description.hpp"

namespace qelva::devices {

struct RawGroup {
    std::string id;
    Label label;
};

// One visibility condition: the field named `field` must hold one of `in`.
struct RawCondition {
    std::string field;
    std::vector<nlohmann::json> in;  // strings and booleans are meaningful; anything else never holds
};

struct RawUnitFromField {
    std::string from_field;
    std::optional<std::string> block;
};
struct RawUnitByField {
    std::string by_field;
    std::optional<std::string> block;  // none: the field's own block
    std::map<std::string, std::string> values;  // raw value as 0x text -> unit text
    std::optional<std::string> fallback;        // `default`
};
using RawUnit = std::variant<std::string, RawUnitFromField, RawUnitByField>;

struct RawDivisorByField {
    std::string by_field;
    std::map<std::string, std::uint32_t> values;
    std::uint32_t fallback = 0;  // `default`
};
using RawDivisor = std::variant<std::uint32_t, RawDivisorByField>;

// A plausible range while every condition holds, in the document's units.
struct RawRangeCase {
    std::vector<RawCondition> when;  // `if`
    std::int32_t min = 0;
    std::int32_t max = 0;
};

// The least distance above another field of the block, in the document's units.
struct RawMinSpan {
    std::string from;
    std::int32_t span = 0;
};

// The presentation keys of one field, as the checks see them.
struct FieldUi {
    std::optional<std::map<std::string, Label>> value_labels;
    std::optional<std::string> group;
    std::optional<std::vector<RawCondition>> visible_if;
    std::optional<RawDivisor> divisor;  // PR only
    std::optional<RawUnit> unit;
    std::optional<std::vector<RawRangeCase>> plausible_range;
    std::optional<RawMinSpan> min_span;
    bool hidden = false;                // PR only
    bool has_note = false;
};

// --- PR format

struct RawField {
    std::string id;
    std::string offset;
    std::string type;
    std::optional<std::uint32_t> length;
    std::optional<std::string> storage;
    std::optional<std::map<std::string, std::string>> values;
    std::vector<std::string> value_keys;  // the keys of `values` in the file's order
    std::optional<std::string> mask;
    std::optional<Label> label;
    bool secret = false;
    bool safety_related = false;
    std::optional<Range> range;
    std::optional<nlohmann::json> default_value;
    FieldUi ui;
};

struct RawLocation {
    std::uint8_t location = 0;
    std::string name;
    std::string start;
    std::string end;
};

struct RawIdentification {
    std::string block;
    std::string device_no_field;
    std::optional<std::string> variant_field;
};

struct RawVariant {
    std::string code;
    std::string value;
    std::string name;
};

struct RawCrc {
    std::string offset;
    std::string order;  // "be" or "le"
};

struct RawActivate {
    std::uint8_t location = 0;
    std::string address;
    std::string value;
};

struct RawWrite {
    std::string address;
    std::uint32_t length = 0;
    std::uint32_t chunk = 0;
    std::optional<RawActivate> activate;
};

struct RawBlock {
    std::string id;
    std::string layout;
    std::uint8_t location = 0;
    std::string address;
    std::uint32_t length = 0;
    std::optional<RawCrc> crc;
    std::optional<RawWrite> write;
    bool live = false;
};

struct RawDevice {
    std::string id;
    std::string protocol;
    std::string device_no;
    SerialSettings serial;
    std::uint16_t max_read_length = 0;
    std::vector<RawLocation> locations;
    RawIdentification identification;
    std::vector<RawVariant> variants;
    std::optional<std::string> product;
    std::vector<RawGroup> groups;
    std::map<std::string, std::vector<RawField>> layouts;
    std::vector<RawBlock> blocks;
    std::vector<std::string> sources;
};

// --- Modbus format

struct RawScaleByField {
    std::string by_field;
    std::map<std::string, std::uint32_t> values;
    std::uint32_t fallback = 0;  // `default`
    std::optional<std::string> block;  // the block holding `byField`; default: the field's own
};
using RawScale = std::variant<std::uint32_t, RawScaleByField>;

struct RawRegField {
    std::string id;
    std::uint16_t reg = 0;  // `register`
    std::string type;
    std::optional<std::string> mask;
    std::optional<std::map<std::string, std::string>> values;
    std::vector<std::string> value_keys;  // the keys of `values` in the file's order
    std::optional<std::uint16_t> registers;
    std::optional<RawScale> scale;
    std::optional<Label> label;
    bool secret = false;
    std::optional<Range> range;
    bool read_only = false;
    std::optional<nlohmann::json> default_value;
    FieldUi ui;
};

struct RawRegisterBlock {
    std::string id;
    std::string table;
    std::uint16_t start = 0;
    std::uint16_t count = 0;
    std::vector<RawRegField> fields;
    bool writable = false;
    bool live = false;
};

struct RawIdent {
    std::string block;
    std::string field;
    std::string equals;
};

struct RawModbusWrite {
    bool config_mode = false;
    std::uint32_t settle_ms = 0;
};

struct RawModbusDevice {
    std::string id;
    std::string protocol;
    std::string name;
    SerialSettings serial;
    std::uint8_t slave = 0;
    RawIdent identification;
    std::vector<RawGroup> groups;
    std::vector<RawRegisterBlock> blocks;
    std::optional<RawModbusWrite> write;
    std::vector<std::string> sources;
};

}  // namespace qelva::devices
