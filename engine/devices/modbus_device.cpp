// Loading of "modbus" description files: strict reader first, then the
// content checks in their fixed order; the first failure ends loading.
#include "engine/devices/modbus_device.hpp"

#include <set>

#include "engine/devices/detail/names.hpp"
#include "engine/devices/detail/raw_reader.hpp"
#include "engine/devices/presentation.hpp"

namespace qelva::devices {

namespace {

using detail::check_ident;
using detail::hex_u16;

std::unexpected<LoadError> at(std::string_view path, std::string message) {
    return std::unexpected(LoadError::at(std::string(path), std::move(message)));
}

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

std::expected<ModbusField, LoadError> convert_field(const std::string& path, const RawRegField& raw) {
    ModbusField f;
    f.id = raw.id;
    f.reg = raw.reg;
    if (auto ok = check_ident(path, raw.id); !ok) return std::unexpected(ok.error());

    static constexpr std::pair<std::string_view, ModbusFieldType> types[] = {
        {"u16", ModbusFieldType::u16}, {"i32", ModbusFieldType::i32}, {"bits", ModbusFieldType::bits}, {"ascii", ModbusFieldType::ascii}, {"raw", ModbusFieldType::raw}};
    bool known = false;
    for (const auto& [name, t] : types) {
        if (name == raw.type) {
            f.kind.type = t;
            known = true;
        }
    }
    if (!known) return at(path, "unknown type " + in_quotes(raw.type));
    const ModbusFieldType t = f.kind.type;

    if (t == ModbusFieldType::bits) {
        if (!raw.mask) return at(path, "needs 'mask'");
        auto mask = hex_u16(path + ".mask", *raw.mask);
        if (!mask) return std::unexpected(mask.error());
        if (*mask == 0) return at(path, "mask must not be 0");
        f.kind.mask = *mask;
        if (raw.values) {
            if (raw.values->empty()) return at(path, "'values' must not be empty");
            const unsigned limit = f.kind.mask >> detail::trailing_zeros(f.kind.mask);
            std::map<std::uint16_t, std::string> values;
            for (const auto& [key, name] : *raw.values) {
                auto v = hex_u16(path + ".values", key);
                if (!v) return std::unexpected(v.error());
                if (*v > limit) return at(path, "value " + key + " does not fit into mask " + *raw.mask);
                if (!detail::is_value_name(name)) {
                    return at(path + ".values." + key, "value name " + in_quotes(name) + " must be lower case [a-z0-9_]");
                }
                values[*v] = name;
            }
            f.kind.values = std::move(values);
        }
    } else if (t == ModbusFieldType::ascii || t == ModbusFieldType::raw) {
        if (!raw.registers || *raw.registers < 1) return at(path, "needs 'registers' > 0");
        f.kind.registers = *raw.registers;
    }

    const auto not_allowed = [&](std::string_view key) {
        return at(path, in_quotes(key) + " is not allowed for type " + in_quotes(raw.type));
    };
    if (raw.mask && t != ModbusFieldType::bits) return not_allowed("mask");
    if (raw.values && t != ModbusFieldType::bits) return not_allowed("values");
    if (raw.registers && t != ModbusFieldType::ascii && t != ModbusFieldType::raw) return not_allowed("registers");
    if (raw.scale && t != ModbusFieldType::u16 && t != ModbusFieldType::i32) return not_allowed("scale");

    if (raw.range) {
        if (t == ModbusFieldType::ascii || t == ModbusFieldType::raw || raw.range->min > raw.range->max) {
            return at(path, "range needs a numeric or bits type and min <= max");
        }
        f.range = raw.range;
    }

    if (raw.scale) {
        if (const auto* fixed = std::get_if<std::uint32_t>(&*raw.scale)) {
            if (*fixed == 0) return at(path, "scale must not be 0");
            f.scale = Scale{*fixed};
        } else {
            const auto& by = std::get<RawScaleByField>(*raw.scale);
            bool zero = by.fallback == 0;
            for (const auto& [key, d] : by.values) zero = zero || d == 0;
            if (zero) return at(path, "scale must not be 0");
            ScaleByField scale{by.by_field, {}, by.fallback, by.block};
            for (const auto& [key, d] : by.values) {
                auto v = hex_u16(path + ".scale.values", key);
                if (!v) return std::unexpected(v.error());
                scale.values[*v] = d;
            }
            f.scale = Scale{std::move(scale)};
        }
    }

    f.label = raw.label;
    f.secret = raw.secret;
    f.read_only = raw.read_only;
    f.ui = presentation_of(raw.ui, raw.values ? &*raw.values : nullptr, raw.value_keys);
    if (raw.default_value) {
        auto text = detail::default_text(*raw.default_value);
        if (!text) return at(path, text.error());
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

std::expected<ModbusDevice, LoadError> build(const RawModbusDevice& raw) {
    ModbusDevice d;
    if (auto ok = check_ident("id", raw.id); !ok) return std::unexpected(ok.error());
    d.id = raw.id;
    if (raw.protocol != "modbus") return at("protocol", in_quotes(raw.protocol) + " is not supported, expected 'modbus'");
    if (raw.slave < 1 || raw.slave > 247) return at("slave", "must be 1..=247");
    d.slave = raw.slave;
    if (raw.sources.empty()) return at("sources", "at least one source is required");
    d.sources = raw.sources;
    d.name = raw.name;
    d.serial = raw.serial;
    if (raw.write) d.write = ModbusWriteSettings{raw.write->config_mode, raw.write->settle_ms};

    auto groups = check_groups(raw.groups);
    if (!groups) return std::unexpected(groups.error());
    for (const auto& g : raw.groups) d.groups.push_back({g.id, g.label});
    TextFields texts;
    for (const auto& b : raw.blocks) {
        for (const auto& f : b.fields) {
            if (f.type == "ascii") texts.insert({b.id, f.id});
        }
    }

    for (const auto& rb : raw.blocks) {
        const std::string path = "blocks." + rb.id;
        if (auto ok = check_ident(path, rb.id); !ok) return std::unexpected(ok.error());
        if (auto ok = check_block_ui(path, rb.fields, *groups, texts); !ok) return std::unexpected(ok.error());
        if (d.block(rb.id)) return at(path, "duplicate block id");
        ModbusBlock b;
        b.id = rb.id;
        b.start = rb.start;
        b.count = rb.count;
        b.writable = rb.writable;
        if (rb.table == "holding") b.table = Table::holding;
        else if (rb.table == "input") b.table = Table::input;
        else return at(path, "table " + in_quotes(rb.table) + " must be 'holding' or 'input'");
        // A block is read with one telegram; the device's slave is valid here.
        if (auto req = b.read_request(d.slave); !req) return at(path, req.error().message());

        std::set<std::string, std::less<>> ids;
        for (const auto& rf : rb.fields) {
            const std::string fpath = path + "." + rf.id;
            auto f = convert_field(fpath, rf);
            if (!f) return std::unexpected(f.error());
            if (!ids.insert(rf.id).second) return at(fpath, "duplicate field id");
            if (f->reg < b.start || std::uint64_t{f->reg} + f->kind.width() > std::uint64_t{b.start} + b.count) {
                return at(fpath, "field lies outside the block");
            }
            for (const auto& earlier : b.fields) {
                if (overlap(earlier, *f)) return at(fpath, "overlaps field " + in_quotes(earlier.id));
            }
            b.fields.push_back(std::move(*f));
        }
        for (const auto& f : b.fields) {
            const auto* by = by_field_scale(f);
            if (!by || (by->block && *by->block != b.id)) continue;
            const ModbusField* ref = b.field(by->field);
            if (!ref || ref->kind.width() != 1) {
                return at(path + "." + f.id + ".scale", "no one-register field " + in_quotes(by->field) + " in this block");
            }
        }
        if (b.table == Table::input && b.writable) return at(path, "only holding registers can be writable");
        std::vector<std::uint16_t> image(b.count, 0);
        if (auto ok = b.apply_defaults(image); !ok) return at(path, "default: " + ok.error().text());
        d.blocks.push_back(std::move(b));
    }

    // A scale may name a block further down the file: checked once all are built.
    for (const auto& b : d.blocks) {
        for (const auto& f : b.fields) {
            const auto* by = by_field_scale(f);
            if (!by || !by->block || *by->block == b.id) continue;
            const std::string path = "blocks." + b.id + "." + f.id + ".scale";
            const ModbusBlock* other = d.block(*by->block);
            const ModbusField* ref = other ? other->field(by->field) : nullptr;
            if (!ref || ref->kind.width() != 1) {
                return at(path, "no one-register field " + in_quotes(by->field) + " in block " + in_quotes(*by->block));
            }
            if (b.writable) return at(path, "only a block that is not writable scales by another block");
        }
    }

    const ModbusBlock* id_block = d.block(raw.identification.block);
    const ModbusField* id_field = id_block ? id_block->field(raw.identification.field) : nullptr;
    if (!id_field || id_field->kind.type != ModbusFieldType::ascii) {
        return at("identification", "no ascii field " + in_quotes(raw.identification.field) + " in block " +
                                        in_quotes(raw.identification.block));
    }
    d.identification = {raw.identification.block, raw.identification.field, raw.identification.equals};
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
