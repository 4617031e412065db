// Loading of "pr" description files: the strict reader gives the raw form,
// then every content check runs in a fixed order and the first failure ends
// loading with its path and message.
#include "engine/devices/device.hpp"

#include <bit>
#include <set>

#include "engine/devices/detail/names.hpp"
#include "engine/devices/detail/raw_reader.hpp"
#include "engine/devices/field_codec.hpp"
#include "engine/devices/presentation.hpp"

namespace qelva::devices {

namespace {

using detail::check_ident;
using detail::hex;
using detail::hex_u16;

std::unexpected<LoadError> at(std::string_view path, std::string message) {
    return std::unexpected(LoadError::at(std::string(path), std::move(message)));
}

std::string in_quotes(std::string_view text) { return "'" + std::string(text) + "'"; }

#define QELVA_TRY(expr)                                               \
    do {                                                              \
        if (auto qelva_ok_ = (expr); !qelva_ok_) {                    \
            return std::unexpected(std::move(qelva_ok_).error());     \
        }                                                             \
    } while (false)

std::expected<PrFieldType, std::string> field_type(std::string_view type) {
    static constexpr std::pair<std::string_view, PrFieldType> types[] = {
        {"u8", PrFieldType::u8},           {"u16le", PrFieldType::u16le},       {"i8", PrFieldType::i8},
        {"i16le", PrFieldType::i16le},     {"i32le", PrFieldType::i32le},       {"f32le", PrFieldType::f32le},
        {"bool", PrFieldType::boolean},    {"enum", PrFieldType::enumeration},  {"bits", PrFieldType::bits},
        {"ascii", PrFieldType::ascii},     {"bytes", PrFieldType::bytes},
    };
    for (const auto& [name, t] : types) {
        if (name == type) return t;
    }
    return std::unexpected("unknown type " + in_quotes(type));
}

bool is_integer_type(PrFieldType t) {
    return t == PrFieldType::u8 || t == PrFieldType::u16le || t == PrFieldType::i8 || t == PrFieldType::i16le ||
           t == PrFieldType::i32le;
}

std::pair<std::int64_t, std::int64_t> integer_limits(PrFieldType t) {
    switch (t) {
    case PrFieldType::u8: return {0, 255};
    case PrFieldType::u16le: return {0, 65535};
    case PrFieldType::i8: return {-128, 127};
    case PrFieldType::i16le: return {-32768, 32767};
    default: return {INT32_MIN, INT32_MAX};
    }
}

std::expected<PrField, LoadError> convert_field(std::string_view path, const RawField& raw) {
    PrField f;
    f.id = raw.id;
    QELVA_TRY(check_ident(path, raw.id));
    auto offset = hex(std::string(path) + ".offset", raw.offset);
    if (!offset) return std::unexpected(offset.error());
    f.offset = *offset;

    auto type = field_type(raw.type);
    if (!type) return at(path, type.error());
    f.kind.type = *type;

    switch (*type) {
    case PrFieldType::enumeration: {
        if (!raw.storage) return at(path, "needs 'storage'");
        f.kind.storage = *raw.storage == "u8" ? Storage::u8 : Storage::u16le;
        if (!raw.values || raw.values->empty()) return at(path, "needs 'values'");
        for (const auto& [key, name] : *raw.values) {
            auto v = hex_u16(std::string(path) + ".values", key);
            if (!v) return std::unexpected(v.error());
            if (f.kind.storage == Storage::u8 && *v > 0xFF) return at(path, "value " + key + " does not fit into u8");
            if (!detail::is_value_name(name)) {
                return at(path, "value name " + in_quotes(name) + " must be lower case [a-z0-9_]");
            }
            f.kind.values[*v] = name;
        }
        break;
    }
    case PrFieldType::bits: {
        if (!raw.mask) return at(path, "needs 'mask'");
        auto m = hex(std::string(path) + ".mask", *raw.mask);
        if (!m) return std::unexpected(m.error());
        if (*m < 0x01 || *m > 0xFF) return at(path, "mask must be 0x01..0xFF");
        f.kind.mask = static_cast<std::uint8_t>(*m);
        break;
    }
    case PrFieldType::ascii:
    case PrFieldType::bytes:
        if (!raw.length || *raw.length < 1) return at(path, "needs 'length' > 0");
        f.kind.length = *raw.length;
        break;
    default: break;
    }

    const auto not_allowed = [&](std::string_view key) {
        return at(path, in_quotes(key) + " is not allowed for type " + in_quotes(raw.type));
    };
    const PrFieldType t = *type;
    if (raw.storage && t != PrFieldType::enumeration) return not_allowed("storage");
    if (raw.values && t != PrFieldType::enumeration) return not_allowed("values");
    if (raw.mask && t != PrFieldType::bits) return not_allowed("mask");
    if (raw.length && t != PrFieldType::ascii && t != PrFieldType::bytes) return not_allowed("length");

    if (raw.range) {
        if (!is_integer_type(t)) return at(path, "'range' is not allowed for type " + in_quotes(raw.type));
        const auto [lo, hi] = integer_limits(t);
        if (raw.range->min > raw.range->max || raw.range->min < lo || raw.range->max > hi) {
            return at(path, "range " + std::to_string(raw.range->min) + "..=" + std::to_string(raw.range->max) +
                                " invalid for type " + in_quotes(raw.type));
        }
        f.range = raw.range;
    }

    f.label = raw.label;
    f.secret = raw.secret;
    f.safety_related = raw.safety_related;
    f.ui = presentation_of(raw.ui, raw.values ? &*raw.values : nullptr, raw.value_keys);

    if (raw.default_value) {
        auto text = detail::default_text(*raw.default_value);
        if (!text) return at(path, text.error());
        // Every default must be a value the user could have entered.
        if (auto ok = check_text(f, *text); !ok) return at(path, "default: " + ok.error().text());
        f.default_text = std::move(*text);
    }
    return f;
}

bool overlap(const PrField& a, const PrField& b) {
    const std::uint64_t a0 = a.offset, a1 = a0 + a.kind.size();
    const std::uint64_t b0 = b.offset, b1 = b0 + b.kind.size();
    if (a1 <= b0 || b1 <= a0) return false;
    // Several bits fields may share a byte as long as their bits are distinct.
    return !(a.kind.type == PrFieldType::bits && b.kind.type == PrFieldType::bits && a.offset == b.offset &&
             (a.kind.mask & b.kind.mask) == 0);
}

std::expected<void, LoadError> check_overlaps(std::string_view path, const std::vector<PrField>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        for (std::size_t j = i + 1; j < fields.size(); ++j) {
            if (overlap(fields[i], fields[j])) {
                return at(path, "fields " + in_quotes(fields[i].id) + " and " + in_quotes(fields[j].id) + " overlap");
            }
        }
    }
    return {};
}

std::expected<PrDevice, LoadError> build(const RawDevice& raw) {
    PrDevice d;
    // 1.-5. the device's own keys
    QELVA_TRY(check_ident("id", raw.id));
    d.id = raw.id;
    if (raw.protocol != "pr") return at("protocol", in_quotes(raw.protocol) + " is not supported, expected 'pr'");
    auto device_no = hex_u16("deviceNo", raw.device_no);
    if (!device_no) return std::unexpected(device_no.error());
    d.device_no = *device_no;
    if (raw.max_read_length < 1) return at("maxReadLength", "must be at least 1");
    d.max_read_length = raw.max_read_length;
    if (raw.sources.empty()) return at("sources", "at least one source is required");
    d.sources = raw.sources;
    d.serial = raw.serial;

    // 6. locations
    for (std::size_t i = 0; i < raw.locations.size(); ++i) {
        const auto& l = raw.locations[i];
        const std::string path = "locations[" + std::to_string(i) + "]";
        if (l.location > 7) return at(path, "location must be 0..=7");
        if (d.location(l.location)) return at(path, "location " + std::to_string(l.location) + " listed twice");
        QELVA_TRY(check_ident(path, l.name));
        auto start = hex(path + ".start", l.start);
        if (!start) return std::unexpected(start.error());
        auto end = hex(path + ".end", l.end);
        if (!end) return std::unexpected(end.error());
        if (*end < *start || *end >= 0x200000) return at(path, "end must be >= start and fit into 21 bits");
        d.locations.push_back({l.name, *start, *end, l.location});
    }

    // 7.-9.
    if (raw.product && raw.product->empty()) return at("product", "must not be empty");
    auto groups = check_groups(raw.groups);
    if (!groups) return std::unexpected(groups.error());
    d.product = raw.product;
    for (const auto& g : raw.groups) d.groups.push_back({g.id, g.label});
    TextFields texts;
    for (const auto& b : raw.blocks) {
        auto layout = raw.layouts.find(b.layout);
        if (layout == raw.layouts.end()) continue;
        for (const auto& f : layout->second) {
            if (f.type == "ascii") texts.insert({b.id, f.id});
        }
    }

    // 10. layouts, by name
    std::map<std::string, std::vector<PrField>> layouts;
    for (const auto& [name, raw_fields] : raw.layouts) {
        const std::string path = "layouts." + name;
        QELVA_TRY(check_ident(path, name));
        QELVA_TRY(check_layout_ui(path, raw_fields, *groups, texts));
        std::vector<PrField> fields;
        std::set<std::string, std::less<>> ids;
        for (const auto& rf : raw_fields) {
            const std::string fpath = path + "." + rf.id;
            auto f = convert_field(fpath, rf);
            if (!f) return std::unexpected(f.error());
            if (!ids.insert(rf.id).second) return at(fpath, "duplicate field id");
            fields.push_back(std::move(*f));
        }
        QELVA_TRY(check_overlaps(path, fields));
        layouts[name] = std::move(fields);
    }

    // 11. blocks
    for (const auto& rb : raw.blocks) {
        const std::string path = "blocks." + rb.id;
        QELVA_TRY(check_ident(path, rb.id));
        if (d.block(rb.id)) return at(path, "duplicate block id");
        PrBlock b;
        b.id = rb.id;
        auto layout = layouts.find(rb.layout);
        if (layout == layouts.end()) return at(path, "unknown layout " + in_quotes(rb.layout));
        b.fields = layout->second;
        auto address = hex(path + ".address", rb.address);
        if (!address) return std::unexpected(address.error());
        b.address = *address;
        const Location* loc = d.location(rb.location);
        if (!loc) return at(path, "location " + std::to_string(rb.location) + " is not declared");
        b.location = rb.location;
        if (rb.length < 1) return at(path, "length must be at least 1");
        b.length = rb.length;
        if (b.address < loc->start || std::uint64_t{b.address} + b.length - 1 > loc->end) {
            return at(path, "block outside readable range of location " + std::to_string(rb.location));
        }
        if (rb.crc) {
            auto offset = hex(path + ".crc.offset", rb.crc->offset);
            if (!offset) return std::unexpected(offset.error());
            if (*offset < 1 || std::uint64_t{*offset} + 2 > b.length) {
                return at(path, "crc must lie inside the block, after at least one byte");
            }
            b.crc = BlockCrc{*offset, rb.crc->order == "le" ? ByteOrder::le : ByteOrder::be};
        }
        const std::uint64_t limit = b.crc ? b.crc->offset : b.length;
        for (const auto& f : b.fields) {
            if (std::uint64_t{f.offset} + f.kind.size() > limit) {
                return at(path, "field " + in_quotes(f.id) + " exceeds the block or overlaps its CRC");
            }
        }
        if (rb.write) {
            const std::string wpath = path + ".write";
            auto waddr = hex(wpath + ".address", rb.write->address);
            if (!waddr) return std::unexpected(waddr.error());
            const auto& w = *rb.write;
            if (w.length == 0 || w.chunk == 0 || w.length % w.chunk != 0) {
                return at(wpath, "length must be a non-zero multiple of chunk");
            }
            if (*waddr > b.address || std::uint64_t{*waddr} + w.length < std::uint64_t{b.address} + b.length ||
                std::uint64_t{*waddr} + w.length - 1 > loc->end) {
                return at(wpath, "region must cover the block and stay in the readable range");
            }
            PrWriteSettings ws{*waddr, w.length, w.chunk, std::nullopt};
            if (w.activate) {
                auto value = hex(wpath + ".activate.value", w.activate->value);
                if (!value) return std::unexpected(value.error());
                if (*value > 0xFF) return at(wpath, "activate.value must fit into a byte");
                if (!d.location(w.activate->location)) {
                    return at(wpath, "location " + std::to_string(w.activate->location) + " is not declared");
                }
                auto aaddr = hex(wpath + ".activate.address", w.activate->address);
                if (!aaddr) return std::unexpected(aaddr.error());
                ws.activate = Activation{w.activate->location, *aaddr, static_cast<std::uint8_t>(*value)};
            }
            b.write = ws;
        }
        d.blocks.push_back(std::move(b));
    }

    // 12. identification
    const auto& ident = raw.identification;
    const PrBlock* id_block = d.block(ident.block);
    if (!id_block) return at("identification.block", "unknown block " + in_quotes(ident.block));
    if (!id_block->field(ident.device_no_field)) {
        return at("identification.deviceNoField",
                  "no field " + in_quotes(ident.device_no_field) + " in block " + in_quotes(ident.block));
    }
    if (ident.variant_field && !id_block->field(*ident.variant_field)) {
        return at("identification.variantField",
                  "no field " + in_quotes(*ident.variant_field) + " in block " + in_quotes(ident.block));
    }
    d.identification = {ident.block, ident.device_no_field, ident.variant_field};

    // 13.-14. variants
    for (std::size_t i = 0; i < raw.variants.size(); ++i) {
        const auto& v = raw.variants[i];
        const std::string path = "variants[" + std::to_string(i) + "]";
        auto value = hex_u16(path + ".value", v.value);
        if (!value) return std::unexpected(value.error());
        for (const auto& earlier : d.variants) {
            if (earlier.value == *value || earlier.code == v.code) return at(path, "duplicate variant");
        }
        d.variants.push_back({v.code, v.name, *value});
    }
    if (raw.variants.empty() != !ident.variant_field) {
        return at("variants", "variants and identification.variantField must be given together");
    }
    return d;
}

}  // namespace

std::expected<PrDevice, LoadError> PrDevice::from_json(std::string_view text) {
    auto raw = detail::read_raw_device(text);
    if (!raw) return std::unexpected(LoadError::json(raw.error()));
    return build(*raw);
}

const PrBlock* PrDevice::block(std::string_view id) const {
    for (const auto& b : blocks) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

const Variant* PrDevice::variant(std::uint16_t value) const {
    for (const auto& v : variants) {
        if (v.value == value) return &v;
    }
    return nullptr;
}

const Location* PrDevice::location(std::uint8_t number) const {
    for (const auto& l : locations) {
        if (l.number == number) return &l;
    }
    return nullptr;
}

}  // namespace qelva::devices
