// Loading of "modbus" description files: strict reader first, then the
// content checks below, one function per rule, in the order `build` lists
// them; the first failure ends loading with its path and message.
#include "engine/devices/modbus_device.hpp"

#include <set>

#include "engine/devices/detail/load_check.hpp"
#include "engine/devices/detail/names.hpp"
#include "engine/devices/detail/raw_reader.hpp"
#include "engine/devices/presentation.hpp"

namespace qelva::devices {

namespace {

using detail::check_ident;
using detail::fail_at;
using detail::hex_u16;
using detail::in_quotes;

std::expected<ModbusFieldType, LoadError> check_type(const std::string& path, const RawRegField& raw) {
    static constexpr std::pair<std::string_view, ModbusFieldType> types[] = {
        {"u16", ModbusFieldType::u16},     {"i32", ModbusFieldType::i32}, {"bits", ModbusFieldType::bits},
        {"ascii", ModbusFieldType::ascii}, {"raw", ModbusFieldType::raw},
    };
    for (const auto& [name, t] : types) {
        if (name == raw.type) return t;
    }
    return fail_at(path, "unknown type " + in_quotes(raw.type));
}

// A bits field has a non-zero mask; its value names, where given, are
// lower case and fit the mask.
std::expected<void, LoadError> check_bits(const std::string& path, const RawRegField& raw, ModbusFieldKind& kind) {
    if (!raw.mask) return fail_at(path, "needs 'mask'");
    QELVA_CHECKED(mask, hex_u16(path + ".mask", *raw.mask));
    if (*mask == 0) return fail_at(path, "mask must not be 0");
    kind.mask = *mask;
    if (!raw.values) return {};
    if (raw.values->empty()) return fail_at(path, "'values' must not be empty");
    const unsigned limit = kind.mask >> detail::trailing_zeros(kind.mask);
    std::map<std::uint16_t, std::string> values;
    for (const auto& [key, name] : *raw.values) {
        QELVA_CHECKED(v, hex_u16(path + ".values", key));
        if (*v > limit) return fail_at(path, "value " + key + " does not fit into mask " + *raw.mask);
        if (!detail::is_value_name(name)) {
            return fail_at(path + ".values." + key, "value name " + in_quotes(name) + " must be lower case [a-z0-9_]");
        }
        values[*v] = name;
    }
    kind.values = std::move(values);
    return {};
}

// Ascii and raw fields span at least one register.
std::expected<void, LoadError> check_registers(const std::string& path, const RawRegField& raw, ModbusFieldKind& kind) {
    if (!raw.registers || *raw.registers < 1) return fail_at(path, "needs 'registers' > 0");
    kind.registers = *raw.registers;
    return {};
}

// A key that belongs to another type is refused rather than ignored.
std::expected<void, LoadError> check_keys_of_type(const std::string& path, const RawRegField& raw, ModbusFieldType t) {
    const auto not_allowed = [&](std::string_view key) {
        return fail_at(path, in_quotes(key) + " is not allowed for type " + in_quotes(raw.type));
    };
    if (raw.mask && t != ModbusFieldType::bits) return not_allowed("mask");
    if (raw.values && t != ModbusFieldType::bits) return not_allowed("values");
    if (raw.registers && t != ModbusFieldType::ascii && t != ModbusFieldType::raw) return not_allowed("registers");
    if (raw.scale && t != ModbusFieldType::u16 && t != ModbusFieldType::i32) return not_allowed("scale");
    return {};
}

// A known type with exactly the keys it needs.
std::expected<ModbusFieldKind, LoadError> check_kind(const std::string& path, const RawRegField& raw) {
    ModbusFieldKind kind;
    QELVA_CHECKED(type, check_type(path, raw));
    kind.type = *type;
    if (kind.type == ModbusFieldType::bits) {
        QELVA_CHECK(check_bits(path, raw, kind));
    } else if (kind.type == ModbusFieldType::ascii || kind.type == ModbusFieldType::raw) {
        QELVA_CHECK(check_registers(path, raw, kind));
    }
    QELVA_CHECK(check_keys_of_type(path, raw, kind.type));
    return kind;
}

// A range only for numbers and bits, with min <= max.
std::expected<std::optional<Range>, LoadError> check_range(const std::string& path, const RawRegField& raw,
                                                           ModbusFieldType t) {
    if (!raw.range) return std::nullopt;
    if (t == ModbusFieldType::ascii || t == ModbusFieldType::raw || raw.range->min > raw.range->max) {
        return fail_at(path, "range needs a numeric or bits type and min <= max");
    }
    return raw.range;
}

// No divisor is 0, whether fixed or picked by another field's value.
std::expected<std::optional<Scale>, LoadError> check_scale(const std::string& path, const RawRegField& raw) {
    if (!raw.scale) return std::nullopt;
    if (const auto* fixed = std::get_if<std::uint32_t>(&*raw.scale)) {
        if (*fixed == 0) return fail_at(path, "scale must not be 0");
        return Scale{*fixed};
    }
    const auto& by = std::get<RawScaleByField>(*raw.scale);
    bool zero = by.fallback == 0;
    for (const auto& [key, d] : by.values) zero = zero || d == 0;
    if (zero) return fail_at(path, "scale must not be 0");
    ScaleByField scale{by.by_field, {}, by.fallback, by.block};
    for (const auto& [key, d] : by.values) {
        QELVA_CHECKED(v, hex_u16(path + ".scale.values", key));
        scale.values[*v] = d;
    }
    return Scale{std::move(scale)};
}

std::expected<ModbusField, LoadError> check_block_field(const std::string& path, const RawRegField& raw) {
    ModbusField f;
    f.id = raw.id;
    f.reg = raw.reg;
    QELVA_CHECK(check_ident(path, raw.id));
    QELVA_CHECKED(kind, check_kind(path, raw));
    f.kind = std::move(*kind);
    QELVA_CHECKED(range, check_range(path, raw, f.kind.type));
    f.range = *range;
    QELVA_CHECKED(scale, check_scale(path, raw));
    f.scale = std::move(*scale);
    f.label = raw.label;
    f.secret = raw.secret;
    f.read_only = raw.read_only;
    f.ui = presentation_of(raw.ui, raw.values ? &*raw.values : nullptr, raw.value_keys);
    if (raw.default_value) {
        auto text = detail::default_text(*raw.default_value);
        if (!text) return fail_at(path, text.error());
        f.default_text = std::move(*text);
    }
    return f;
}

const ScaleByField* by_field_scale(const ModbusField& f) {
    return f.scale ? std::get_if<ScaleByField>(&*f.scale) : nullptr;
}

bool overlap(const ModbusField& a, const ModbusField& b) {
    const std::uint64_t a0 = a.reg, a1 = a0 + a.kind.width();
    const std::uint64_t b0 = b.reg, b1 = b0 + b.kind.width();
    if (a1 <= b0 || b1 <= a0) return false;
    return !(a.kind.type == ModbusFieldType::bits && b.kind.type == ModbusFieldType::bits && a.reg == b.reg &&
             (a.kind.mask & b.kind.mask) == 0);
}

// The device's own keys: its id, the "modbus" protocol, a slave address and
// at least one source.
std::expected<void, LoadError> check_device_keys(const RawModbusDevice& raw, ModbusDevice& d) {
    QELVA_CHECK(check_ident("id", raw.id));
    d.id = raw.id;
    if (raw.protocol != "modbus") {
        return fail_at("protocol", in_quotes(raw.protocol) + " is not supported, expected 'modbus'");
    }
    if (raw.slave < 1 || raw.slave > 247) return fail_at("slave", "must be 1..=247");
    d.slave = raw.slave;
    if (raw.sources.empty()) return fail_at("sources", "at least one source is required");
    d.sources = raw.sources;
    d.name = raw.name;
    d.serial = raw.serial;
    if (raw.write) d.write = ModbusWriteSettings{raw.write->config_mode, raw.write->settle_ms};
    return {};
}

std::expected<GroupIds, LoadError> check_page_groups(const RawModbusDevice& raw, ModbusDevice& d) {
    QELVA_CHECKED(groups, check_groups(raw.groups));
    for (const auto& g : raw.groups) d.groups.push_back({g.id, g.label});
    return groups;
}

// Every field of every block, which a unit may follow.
BlockFields block_fields(const RawModbusDevice& raw) {
    BlockFields out;
    for (const auto& b : raw.blocks) {
        for (auto& [id, sibling] : siblings_of(b.fields)) out[{b.id, id}] = std::move(sibling);
    }
    return out;
}

// A block is in the holding or the input registers and is read with one
// telegram of the device's slave address.
std::expected<void, LoadError> check_table_and_span(const std::string& path, const RawRegisterBlock& rb,
                                                    std::uint8_t slave, ModbusBlock& b) {
    if (rb.table == "holding") b.table = Table::holding;
    else if (rb.table == "input") b.table = Table::input;
    else return fail_at(path, "table " + in_quotes(rb.table) + " must be 'holding' or 'input'");
    if (auto req = b.read_request(slave); !req) return fail_at(path, req.error().message());
    return {};
}

// Fields with distinct ids, inside the block and not overlapping an earlier one.
std::expected<void, LoadError> check_block_fields(const std::string& path, const RawRegisterBlock& rb, ModbusBlock& b) {
    std::set<std::string, std::less<>> ids;
    for (const auto& rf : rb.fields) {
        const std::string field_path = path + "." + rf.id;
        QELVA_CHECKED(f, check_block_field(field_path, rf));
        if (!ids.insert(rf.id).second) return fail_at(field_path, "duplicate field id");
        if (f->reg < b.start || std::uint64_t{f->reg} + f->kind.width() > std::uint64_t{b.start} + b.count) {
            return fail_at(field_path, "field lies outside the block");
        }
        for (const auto& earlier : b.fields) {
            if (overlap(earlier, *f)) return fail_at(field_path, "overlaps field " + in_quotes(earlier.id));
        }
        b.fields.push_back(std::move(*f));
    }
    return {};
}

// A scale by a field of the same block names a one-register field of it.
std::expected<void, LoadError> check_scales_in_block(const std::string& path, const ModbusBlock& b) {
    for (const auto& f : b.fields) {
        const auto* by = by_field_scale(f);
        if (!by || (by->block && *by->block != b.id)) continue;
        const ModbusField* ref = b.field(by->field);
        if (!ref || ref->kind.width() != 1) {
            return fail_at(path + "." + f.id + ".scale", "no one-register field " + in_quotes(by->field) +
                                                             " in this block");
        }
    }
    return {};
}

// Every default is a value the block's encoder accepts.
std::expected<void, LoadError> check_defaults(const std::string& path, const ModbusBlock& b) {
    std::vector<std::uint16_t> image(b.count, 0);
    if (auto ok = b.apply_defaults(image); !ok) return fail_at(path, "default: " + ok.error().text());
    return {};
}

// A block: a new id, sound presentation keys, its table and span, its fields,
// its same-block scales, writable only in the holding registers, and defaults
// that encode.
std::expected<ModbusBlock, LoadError> check_block(const RawRegisterBlock& rb, const GroupIds& groups,
                                                  const BlockFields& others, const ModbusDevice& d) {
    const std::string path = "blocks." + rb.id;
    QELVA_CHECK(check_ident(path, rb.id));
    QELVA_CHECK(check_block_ui(path, rb.fields, groups, others));
    if (d.block(rb.id)) return fail_at(path, "duplicate block id");
    ModbusBlock b;
    b.id = rb.id;
    b.start = rb.start;
    b.count = rb.count;
    b.writable = rb.writable;
    b.live = rb.live;
    QELVA_CHECK(check_table_and_span(path, rb, d.slave, b));
    QELVA_CHECK(check_block_fields(path, rb, b));
    QELVA_CHECK(check_scales_in_block(path, b));
    if (b.table == Table::input && b.writable) return fail_at(path, "only holding registers can be writable");
    if (b.live && b.writable) return fail_at(path, "a live block is never writable");
    QELVA_CHECK(check_defaults(path, b));
    return b;
}

std::expected<void, LoadError> check_blocks(const RawModbusDevice& raw, const GroupIds& groups, ModbusDevice& d) {
    const BlockFields others = block_fields(raw);
    for (const auto& rb : raw.blocks) {
        QELVA_CHECKED(block, check_block(rb, groups, others, d));
        d.blocks.push_back(std::move(*block));
    }
    return {};
}

// A scale by a field of another block names a one-register field there, and
// only a block that is not writable has one. A scale may name a block further
// down the file, so this runs once all blocks are built.
std::expected<void, LoadError> check_scales_across_blocks(const ModbusDevice& d) {
    for (const auto& b : d.blocks) {
        for (const auto& f : b.fields) {
            const auto* by = by_field_scale(f);
            if (!by || !by->block || *by->block == b.id) continue;
            const std::string path = "blocks." + b.id + "." + f.id + ".scale";
            const ModbusBlock* other = d.block(*by->block);
            const ModbusField* ref = other ? other->field(by->field) : nullptr;
            if (!ref || ref->kind.width() != 1) {
                return fail_at(path, "no one-register field " + in_quotes(by->field) + " in block " +
                                         in_quotes(*by->block));
            }
            if (b.writable) return fail_at(path, "only a block that is not writable scales by another block");
        }
    }
    return {};
}

// Identification compares an ascii field of a block.
std::expected<void, LoadError> check_identification(const RawIdent& ident, ModbusDevice& d) {
    const ModbusBlock* id_block = d.block(ident.block);
    const ModbusField* id_field = id_block ? id_block->field(ident.field) : nullptr;
    if (!id_field || id_field->kind.type != ModbusFieldType::ascii) {
        return fail_at("identification",
                       "no ascii field " + in_quotes(ident.field) + " in block " + in_quotes(ident.block));
    }
    if (id_block->live) return fail_at("identification", "a live block identifies no device");
    d.identification = {ident.block, ident.field, ident.equals};
    return {};
}

// The checks in the order they run; the first failure ends loading.
std::expected<ModbusDevice, LoadError> build(const RawModbusDevice& raw) {
    ModbusDevice d;
    QELVA_CHECK(check_device_keys(raw, d));
    QELVA_CHECKED(groups, check_page_groups(raw, d));
    QELVA_CHECK(check_blocks(raw, *groups, d));
    QELVA_CHECK(check_scales_across_blocks(d));
    QELVA_CHECK(check_identification(raw.identification, d));
    return d;
}

}  // namespace

std::expected<ModbusDevice, LoadError> ModbusDevice::from_json(std::string_view text) {
    auto raw = detail::read_raw_modbus_device(text);
    if (!raw) return std::unexpected(LoadError::json(raw.error()));
    return build(*raw);
}

const ModbusBlock* ModbusDevice::block(std::string_view id) const {
    for (const auto& b : blocks) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

namespace {

std::optional<ModbusFieldAt> field_at(const ModbusDevice& device, std::string_view block, std::string_view field) {
    const ModbusBlock* b = device.block(block);
    const ModbusField* f = b ? b->field(field) : nullptr;
    if (!f) return std::nullopt;
    return ModbusFieldAt{b, f};
}

}  // namespace

std::optional<ModbusFieldAt> ModbusDevice::config_password() const {
    return field_at(*this, identification.block, "configurationPassword");
}

std::optional<ModbusFieldAt> ModbusDevice::config_initials() const { return field_at(*this, "info", "initials"); }

}  // namespace qelva::devices
