/*
 * Reads the text of a PR or Modbus description file into RawDevice or RawModbusDevice, without
 * checking what the values mean. parse_json first builds a JsonNode tree. One JsonReader then
 * walks it: each object call names the keys that object may have, each req_, opt_ or member call
 * reads one key, and the reader keeps the failure state that the loops test through failed(). The
 * read_pr_ and read_modbus_ helpers fill one field or block each, read_common_ui fills the
 * presentation keys both formats share, and finish hands back either the filled struct or the
 * reader's error text.
 */
#include "engine/devices/detail/raw_reader.hpp"

#include "engine/devices/detail/json_reader.hpp"
#include "engine/devices/detail/json_tree.hpp"

namespace qelva::devices::detail {
namespace {

using Type = JsonNode::Type;

// A missing node gives nullopt with no message, so the caller's member call decides whether a
// label is required; once the object is there, de and en are both required.
std::optional<Label> read_label(JsonReader& r, const JsonNode* node, std::string_view name) {
    if (!node || !r.object(*node, name, {"de", "en"})) return std::nullopt;
    Label label;
    label.de = r.req_string(*node, name, "de");
    label.en = r.req_string(*node, name, "en");
    return label;
}

// The settings stay default-constructed when the node is missing or not an acceptable object. Both
// callers pass member(..., true), which makes serial required.
SerialSettings read_serial(JsonReader& r, const JsonNode* node) {
    SerialSettings s;
    if (!node || !r.object(*node, "serial", {"baudRate", "rts", "dtr"})) return s;
    s.baud_rate = r.req_int<std::uint32_t>(*node, "serial", "baudRate");
    s.rts = r.req_bool(*node, "serial", "rts");
    s.dtr = r.req_bool(*node, "serial", "dtr");
    return s;
}

std::vector<RawGroup> read_groups(JsonReader& r, const JsonNode& root) {
    std::vector<RawGroup> groups;
    const auto* items = r.array(r.member(root, "device", "groups", false), "groups");
    if (!items) return groups;
    // Each loop over items stops as soon as the reader has failed and breaks on an item that is
    // not an acceptable object. Groups read before a failure are then dropped by finish.
    for (std::size_t i = 0; i < items->size() && !r.failed(); ++i) {
        const auto& g = (*items)[i];
        // indexed builds the item's name for messages from the array name and i.
        const std::string name = indexed("groups", i);
        if (!r.object(g, name, {"id", "label"})) break;
        RawGroup group;
        group.id = r.req_string(g, name, "id");
        if (auto label = read_label(r, r.member(g, name, "label", true), "label")) group.label = *label;
        groups.push_back(std::move(group));
    }
    return groups;
}

std::optional<Range> read_range(JsonReader& r, const JsonNode* node) {
    if (!node || !r.object(*node, "range", {"min", "max"})) return std::nullopt;
    Range range;
    range.min = r.req_int<std::int32_t>(*node, "range", "min");
    range.max = r.req_int<std::int32_t>(*node, "range", "max");
    return range;
}

std::optional<RawUnit> read_unit(JsonReader& r, const JsonNode* node) {
    if (!node || r.failed()) return std::nullopt;
    // A plain string is a fixed unit; an object takes its unit from another field.
    if (node->type == Type::string) return RawUnit{r.string(node, "unit")};
    if (node->type != Type::object) {
        r.fail("'unit' at " + describe(node->pos) + " must be a string or an object, not " +
               std::string(node->type_name()));
        return std::nullopt;
    }
    const bool from = node->find("fromField") != nullptr;
    const bool by = node->find("byField") != nullptr;
    // Exactly one of the two keys must be present, so both or neither fail, e.g.
    // {"fromField":"a","byField":"b"}. No key list is checked on this object, so other keys pass
    // unread.
    if (from == by) {
        r.fail("'unit' at " + describe(node->pos) + " must have either 'fromField' or 'byField'");
        return std::nullopt;
    }
    if (from) {
        RawUnitFromField u;
        u.from_field = r.req_string(*node, "unit", "fromField");
        u.block = r.opt_string(*node, "unit", "block");
        return RawUnit{u};
    }
    RawUnitByField u;
    u.by_field = r.req_string(*node, "unit", "byField");
    u.block = r.opt_string(*node, "unit", "block");
    // values is required for the byField form and maps raw value text to unit text; default is
    // optional.
    u.values = r.string_map(r.member(*node, "unit", "values", true), "values");
    u.fallback = r.opt_string(*node, "unit", "default");
    return RawUnit{u};
}

// The by-field object shared by `divisor` and `scale` (which may name the
// block of its field, as a unit may); unknown keys ignored.
template <class Out>
std::optional<Out> read_by_field(JsonReader& r, const JsonNode& node, std::string_view name) {
    // values and default are both required. A by-field object always comes back as a value, and
    // any read failure stays in the reader.
    Out out;
    out.by_field = r.req_string(node, name, "byField");
    // Only RawScaleByField has a block member, so for divisor a block key is never read.
    if constexpr (requires { out.block; }) out.block = r.opt_string(node, name, "block");
    out.values = r.u32_map(r.member(node, name, "values", true), "values");
    out.fallback = r.req_int<std::uint32_t>(node, name, "default");
    return out;
}

// An object becomes the by-field form, and an integer becomes the plain number, e.g. "divisor": 10
// gives a RawDivisor holding 10. A float, string or other type fails with the key's name and
// position.
template <class Out, class ByField>
std::optional<Out> read_number_or_by_field(JsonReader& r, const JsonNode* node, std::string_view name) {
    if (!node || r.failed()) return std::nullopt;
    if (node->type == Type::object) {
        if (auto by = read_by_field<ByField>(r, *node, name)) return Out{*by};
        return std::nullopt;
    }
    if (node->type != Type::number_integer && node->type != Type::number_unsigned) {
        r.fail("'" + std::string(name) + "' at " + describe(node->pos) + " must be an integer or an object, not " +
               std::string(node->type_name()));
        return std::nullopt;
    }
    return Out{static_cast<std::uint32_t>(r.integer(node, name, 0, 0xFFFFFFFF))};
}

std::optional<std::vector<RawCondition>> read_visible_if(JsonReader& r, const JsonNode* node) {
    const auto* items = r.array(node, "visibleIf");
    if (!items) return std::nullopt;
    std::vector<RawCondition> out;
    for (std::size_t i = 0; i < items->size() && !r.failed(); ++i) {
        const auto& c = (*items)[i];
        const std::string name = indexed("visibleIf", i);
        if (!r.object(c, name, {"field", "in"})) break;
        RawCondition cond;
        cond.field = r.req_string(c, name, "field");
        if (const auto* in = r.array(r.member(c, name, "in", true), "in")) {
            // Each entry of in is copied as JSON whatever its type; what a condition means is left
            // to the checks.
            for (const auto& v : *in) cond.in.push_back(v.to_json());
        }
        out.push_back(std::move(cond));
    }
    return out;
}

std::optional<std::vector<RawRangeCase>> read_plausible_range(JsonReader& r, const JsonNode* node) {
    const auto* items = r.array(node, "plausibleRange");
    if (!items) return std::nullopt;
    std::vector<RawRangeCase> out;
    for (std::size_t i = 0; i < items->size() && !r.failed(); ++i) {
        const auto& c = (*items)[i];
        const std::string name = indexed("plausibleRange", i);
        // A range case may carry a note, which is accepted but not stored; if, min and max are
        // read as required.
        if (!r.object(c, name, {"if", "min", "max", "note"})) break;
        RawRangeCase range;
        // The if list reuses read_visible_if, so messages name a bad condition in it as a
        // visibleIf item.
        if (auto when = read_visible_if(r, r.member(c, name, "if", true))) range.when = std::move(*when);
        range.min = r.req_int<std::int32_t>(c, name, "min");
        range.max = r.req_int<std::int32_t>(c, name, "max");
        out.push_back(std::move(range));
    }
    return out;
}

std::optional<RawMinSpan> read_min_span(JsonReader& r, const JsonNode* node) {
    if (!node || !r.object(*node, "minSpan", {"from", "span"})) return std::nullopt;
    RawMinSpan span;
    span.from = r.req_string(*node, "minSpan", "from");
    span.span = r.req_int<std::int32_t>(*node, "minSpan", "span");
    return span;
}

std::optional<std::map<std::string, Label>> read_value_labels(JsonReader& r, const JsonNode* node) {
    // valueLabels is an object whose keys are the raw values being labelled, so it gets no fixed
    // key list; each key's label is read with the key as its name.
    if (!node || !r.object(*node, "valueLabels", {}, true)) return std::nullopt;
    std::map<std::string, Label> out;
    for (std::size_t i = 0; i < node->keys.size() && !r.failed(); ++i) {
        // node->keys and node->values run in parallel; the std::map keeps the labels sorted by
        // key, not in file order.
        if (auto label = read_label(r, &node->values[i], node->keys[i])) out[node->keys[i]] = *label;
    }
    return out;
}

// The presentation keys both formats share.
void read_common_ui(JsonReader& r, const JsonNode& f, std::string_view name, FieldUi& ui) {
    // Each optional key is read only when present and otherwise leaves its optional empty; note is
    // only recorded as present, and its text is dropped.
    ui.group = r.opt_string(f, name, "group");
    ui.value_labels = read_value_labels(r, r.member(f, name, "valueLabels", false));
    ui.unit = read_unit(r, r.member(f, name, "unit", false));
    if (const auto* v = r.member(f, name, "visibleIf", false)) ui.visible_if = read_visible_if(r, v);
    if (const auto* p = r.member(f, name, "plausibleRange", false)) ui.plausible_range = read_plausible_range(r, p);
    if (const auto* m = r.member(f, name, "minSpan", false)) ui.min_span = read_min_span(r, m);
    ui.has_note = r.opt_string(f, name, "note").has_value();
}

std::optional<nlohmann::json> read_default(JsonReader& r, const JsonNode& f, std::string_view name) {
    // Any JSON value is taken here; the checks refuse what is not a string,
    // number or boolean with their own message.
    if (const auto* d = r.member(f, name, "default", false)) return d->to_json();
    return std::nullopt;
}

RawField read_pr_field(JsonReader& r, const JsonNode& f, std::string_view name) {
    RawField field;
    // A field that is not an acceptable object comes back empty, and the caller still pushes it.
    if (!r.object(f, name,
                  {"id", "offset", "type", "length", "storage", "values", "mask", "label", "secret", "safetyRelated",
                   "range", "group", "valueLabels", "unit", "divisor", "visibleIf", "plausibleRange", "minSpan", "hidden",
                   "default", "note"})) {
        return field;
    }
    field.id = r.req_string(f, name, "id");
    field.offset = r.req_string(f, name, "offset");
    field.type = r.req_string(f, name, "type");
    field.length = r.opt_int<std::uint32_t>(f, name, "length");
    // storage, when present, must be u8 or u16le.
    if (const auto* s = r.member(f, name, "storage", false)) field.storage = r.choice(s, "storage", {"u8", "u16le"});
    if (const auto* v = r.member(f, name, "values", false)) {
        field.values = r.string_map(v, "values");
        // value_keys keeps the file's order, which the std::map from string_map loses: values
        // {"0x02":"a","0x01":"b"} iterate 0x01 first, while value_keys stays 0x02, 0x01.
        field.value_keys = v->keys;
    }
    field.mask = r.opt_string(f, name, "mask");
    if (const auto* l = r.member(f, name, "label", false)) field.label = read_label(r, l, "label");
    field.secret = r.opt_bool(f, name, "secret", false);
    field.safety_related = r.opt_bool(f, name, "safetyRelated", false);
    if (const auto* g = r.member(f, name, "range", false)) field.range = read_range(r, g);
    read_common_ui(r, f, name, field.ui);
    // divisor and hidden belong to this format only and are read after the shared presentation
    // keys.
    field.ui.divisor =
        read_number_or_by_field<RawDivisor, RawDivisorByField>(r, r.member(f, name, "divisor", false), "divisor");
    field.ui.hidden = r.opt_bool(f, name, "hidden", false);
    field.default_value = read_default(r, f, name);
    return field;
}

RawBlock read_pr_block(JsonReader& r, const JsonNode& b, std::string_view name) {
    RawBlock block;
    // note is allowed on a block but never read here.
    if (!r.object(b, name, {"id", "layout", "location", "address", "length", "live", "crc", "write", "note"})) {
        return block;
    }
    block.id = r.req_string(b, name, "id");
    block.layout = r.req_string(b, name, "layout");
    block.location = r.req_int<std::uint8_t>(b, name, "location");
    block.address = r.req_string(b, name, "address");
    block.length = r.req_int<std::uint32_t>(b, name, "length");
    block.live = r.opt_bool(b, name, "live", false);
    // crc and write are optional. Inside them every key except activate is required, and order
    // must be be or le.
    if (const auto* c = r.member(b, name, "crc", false); c && r.object(*c, "crc", {"offset", "order"})) {
        RawCrc crc;
        crc.offset = r.req_string(*c, "crc", "offset");
        crc.order = r.choice(r.member(*c, "crc", "order", true), "order", {"be", "le"});
        block.crc = crc;
    }
    if (const auto* w = r.member(b, name, "write", false);
        w && r.object(*w, "write", {"address", "length", "chunk", "activate"})) {
        RawWrite write;
        write.address = r.req_string(*w, "write", "address");
        write.length = r.req_int<std::uint32_t>(*w, "write", "length");
        write.chunk = r.req_int<std::uint32_t>(*w, "write", "chunk");
        // activate is optional inside write; when present, it needs location, address and value.
        if (const auto* a = r.member(*w, "write", "activate", false);
            a && r.object(*a, "activate", {"location", "address", "value"})) {
            RawActivate act;
            act.location = r.req_int<std::uint8_t>(*a, "activate", "location");
            act.address = r.req_string(*a, "activate", "address");
            act.value = r.req_string(*a, "activate", "value");
            write.activate = act;
        }
        block.write = write;
    }
    return block;
}

// The reader's error wins even over a fully filled value, so a struct read while the reader failed
// is never returned.
template <class T>
std::expected<T, std::string> finish(const JsonReader& r, T value) {
    if (r.failed()) return std::unexpected(r.error());
    return value;
}

}  // namespace

std::expected<RawDevice, std::string> read_raw_device(std::string_view text) {
    auto tree = parse_json(text);
    // Syntax errors from parse_json are returned as they are, before any key is looked at.
    if (!tree) return std::unexpected(tree.error());
    const JsonNode& root = *tree;
    JsonReader r;
    RawDevice d;
    const std::string_view name = "device";
    // The root key list is checked first; if it fails, its error is returned at once and nothing
    // else is read.
    if (!r.object(root, name,
                  {"$schema", "id", "protocol", "deviceNo", "serial", "maxReadLength", "locations", "identification",
                   "variants", "product", "groups", "layouts", "blocks", "sources", "note"})) {
        return std::unexpected(r.error());
    }
    // $schema must be present, but its value is dropped.
    r.req_string(root, name, "$schema");
    d.id = r.req_string(root, name, "id");
    d.protocol = r.req_string(root, name, "protocol");
    d.device_no = r.req_string(root, name, "deviceNo");
    d.serial = read_serial(r, r.member(root, name, "serial", true));
    d.max_read_length = r.req_int<std::uint16_t>(root, name, "maxReadLength");
    // locations, identification, layouts, blocks and sources are required; variants, product and
    // groups may be left out.
    if (const auto* items = r.array(r.member(root, name, "locations", true), "locations")) {
        for (std::size_t i = 0; i < items->size() && !r.failed(); ++i) {
            const auto& l = (*items)[i];
            const std::string lname = indexed("locations", i);
            if (!r.object(l, lname, {"location", "name", "start", "end", "note"})) break;
            RawLocation loc;
            loc.location = r.req_int<std::uint8_t>(l, lname, "location");
            loc.name = r.req_string(l, lname, "name");
            loc.start = r.req_string(l, lname, "start");
            loc.end = r.req_string(l, lname, "end");
            // A location's note is read and dropped, so it still goes through the reader's string
            // read.
            r.opt_string(l, lname, "note");
            d.locations.push_back(std::move(loc));
        }
    }
    if (const auto* id = r.member(root, name, "identification", true);
        id && r.object(*id, "identification", {"block", "deviceNoField", "variantField"})) {
        d.identification.block = r.req_string(*id, "identification", "block");
        d.identification.device_no_field = r.req_string(*id, "identification", "deviceNoField");
        // variantField is the only optional identification key.
        d.identification.variant_field = r.opt_string(*id, "identification", "variantField");
    }
    if (const auto* items = r.array(r.member(root, name, "variants", false), "variants")) {
        for (std::size_t i = 0; i < items->size() && !r.failed(); ++i) {
            const auto& v = (*items)[i];
            const std::string vname = indexed("variants", i);
            if (!r.object(v, vname, {"code", "value", "name"})) break;
            RawVariant variant;
            variant.code = r.req_string(v, vname, "code");
            variant.value = r.req_string(v, vname, "value");
            variant.name = r.req_string(v, vname, "name");
            d.variants.push_back(std::move(variant));
        }
    }
    d.product = r.opt_string(root, name, "product");
    d.groups = read_groups(r, root);
    // layouts is an object whose keys are layout names chosen by the file, so it has no fixed key
    // list. Each value must be an array of fields, and messages name each field by its layout name
    // and index.
    if (const auto* layouts = r.member(root, name, "layouts", true); layouts && r.object(*layouts, "layouts", {}, true)) {
        for (std::size_t i = 0; i < layouts->keys.size() && !r.failed(); ++i) {
            const std::string& lname = layouts->keys[i];
            std::vector<RawField> fields;
            if (const auto* items = r.array(&layouts->values[i], lname)) {
                for (std::size_t j = 0; j < items->size() && !r.failed(); ++j) {
                    fields.push_back(read_pr_field(r, (*items)[j], indexed(lname, j)));
                }
            }
            // The layout name is stored even when its field array is empty.
            d.layouts[lname] = std::move(fields);
        }
    }
    if (const auto* items = r.array(r.member(root, name, "blocks", true), "blocks")) {
        for (std::size_t i = 0; i < items->size() && !r.failed(); ++i) {
            // Blocks are pushed even when read_pr_block returned an empty one; the loop only stops
            // once the reader has failed.
            d.blocks.push_back(read_pr_block(r, (*items)[i], indexed("blocks", i)));
        }
    }
    d.sources = r.string_array(r.member(root, name, "sources", true), "sources");
    r.opt_string(root, name, "note");
    return finish(r, std::move(d));
}

namespace {

// Works like read_pr_field for a register field. register is required and read as std::uint16_t,
// scale takes the place of divisor, and readOnly takes the place of safetyRelated. length, storage
// and hidden are not in its key list.
RawRegField read_modbus_field(JsonReader& r, const JsonNode& f, std::string_view name) {
    RawRegField field;
    if (!r.object(f, name,
                  {"id", "register", "type", "mask", "values", "registers", "scale", "label", "secret", "range",
                   "readOnly", "group", "valueLabels", "unit", "visibleIf", "plausibleRange", "minSpan", "default",
                   "note"})) {
        return field;
    }
    field.id = r.req_string(f, name, "id");
    field.reg = r.req_int<std::uint16_t>(f, name, "register");
    field.type = r.req_string(f, name, "type");
    field.mask = r.opt_string(f, name, "mask");
    if (const auto* v = r.member(f, name, "values", false)) {
        field.values = r.string_map(v, "values");
        // This is the same order-keeping pair as in read_pr_field.
        field.value_keys = v->keys;
    }
    field.registers = r.opt_int<std::uint16_t>(f, name, "registers");
    // scale takes the same number-or-object form as divisor, and its object may also name a block.
    field.scale = read_number_or_by_field<RawScale, RawScaleByField>(r, r.member(f, name, "scale", false), "scale");
    if (const auto* l = r.member(f, name, "label", false)) field.label = read_label(r, l, "label");
    field.secret = r.opt_bool(f, name, "secret", false);
    if (const auto* g = r.member(f, name, "range", false)) field.range = read_range(r, g);
    field.read_only = r.opt_bool(f, name, "readOnly", false);
    read_common_ui(r, f, name, field.ui);
    field.default_value = read_default(r, f, name);
    return field;
}

}  // namespace

// Follows the same order as read_raw_device: syntax errors, then the root key list, then each key,
// then finish.
std::expected<RawModbusDevice, std::string> read_raw_modbus_device(std::string_view text) {
    auto tree = parse_json(text);
    if (!tree) return std::unexpected(tree.error());
    const JsonNode& root = *tree;
    JsonReader r;
    RawModbusDevice d;
    const std::string_view name = "device";
    if (!r.object(root, name,
                  {"$schema", "id", "protocol", "name", "serial", "slave", "identification", "groups", "blocks",
                   "write", "sources", "note"})) {
        return std::unexpected(r.error());
    }
    r.req_string(root, name, "$schema");
    d.id = r.req_string(root, name, "id");
    d.protocol = r.req_string(root, name, "protocol");
    d.name = r.req_string(root, name, "name");
    d.serial = read_serial(r, r.member(root, name, "serial", true));
    d.slave = r.req_int<std::uint8_t>(root, name, "slave");
    // identification is required, and block, field and equals are all required strings.
    if (const auto* id = r.member(root, name, "identification", true);
        id && r.object(*id, "identification", {"block", "field", "equals"})) {
        d.identification.block = r.req_string(*id, "identification", "block");
        d.identification.field = r.req_string(*id, "identification", "field");
        d.identification.equals = r.req_string(*id, "identification", "equals");
    }
    d.groups = read_groups(r, root);
    if (const auto* items = r.array(r.member(root, name, "blocks", true), "blocks")) {
        for (std::size_t i = 0; i < items->size() && !r.failed(); ++i) {
            const auto& b = (*items)[i];
            const std::string bname = indexed("blocks", i);
            // Register blocks are read inline. fields is required, writable and live default to
            // false, and note is read and dropped.
            if (!r.object(b, bname, {"id", "table", "start", "count", "fields", "writable", "live", "note"})) break;
            RawRegisterBlock block;
            block.id = r.req_string(b, bname, "id");
            block.table = r.req_string(b, bname, "table");
            block.start = r.req_int<std::uint16_t>(b, bname, "start");
            block.count = r.req_int<std::uint16_t>(b, bname, "count");
            if (const auto* fields = r.array(r.member(b, bname, "fields", true), "fields")) {
                for (std::size_t j = 0; j < fields->size() && !r.failed(); ++j) {
                    block.fields.push_back(read_modbus_field(r, (*fields)[j], indexed("fields", j)));
                }
            }
            block.writable = r.opt_bool(b, bname, "writable", false);
            block.live = r.opt_bool(b, bname, "live", false);
            r.opt_string(b, bname, "note");
            d.blocks.push_back(std::move(block));
        }
    }
    // write is optional; when present, both configMode and settleMs are required.
    if (const auto* w = r.member(root, name, "write", false); w && r.object(*w, "write", {"configMode", "settleMs"})) {
        RawModbusWrite write;
        write.config_mode = r.req_bool(*w, "write", "configMode");
        write.settle_ms = r.req_int<std::uint32_t>(*w, "write", "settleMs");
        d.write = write;
    }
    // sources is a required string array in both formats.
    d.sources = r.string_array(r.member(root, name, "sources", true), "sources");
    r.opt_string(root, name, "note");
    return finish(r, std::move(d));
}

}  // namespace qelva::devices::detail
