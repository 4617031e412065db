// Loading of "pr" description files: the strict reader gives the raw form,
// then the content checks below, one function per rule, run in the order
// `build` lists them; the first failure ends loading with its path and
// message.
#include "engine/devices/device.hpp"

#include <bit>
#include <set>

#include "engine/devices/detail/load_check.hpp"
#include "engine/devices/detail/names.hpp"
#include "engine/devices/detail/raw_reader.hpp"
#include "engine/devices/field_codec.hpp"
#include "engine/devices/presentation.hpp"

namespace qelva::devices {

namespace {

using detail::check_ident;
using detail::fail_at;
using detail::hex;
using detail::hex_u16;
using detail::in_quotes;

using Layouts = std::map<std::string, std::vector<PrField>>;

// Exact, case-sensitive match against the spelled type names by linear scan, so "U8" or "u16" is
// refused. check_kind puts the field path in front of the error text.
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

// Only the five fixed-width integer types count. bool, enum, bits and f32le are excluded, which is
// why check_range refuses a range on them.
bool is_integer_type(PrFieldType t) {
    return t == PrFieldType::u8 || t == PrFieldType::u16le || t == PrFieldType::i8 || t == PrFieldType::i16le ||
           t == PrFieldType::i32le;
}

// An enum field names its storage and at least one value; every value fits
// the storage and has a lower-case name.
std::expected<void, LoadError> check_enum(std::string_view path, const RawField& raw, PrFieldKind& kind) {
    // The enum checks run before check_keys_of_type, so a missing 'storage' is reported ahead of
    // any foreign key.
    if (!raw.storage) return fail_at(path, "needs 'storage'");
    // Only the exact text u8 selects one-byte storage; any other text gives u16le.
    kind.storage = *raw.storage == "u8" ? Storage::u8 : Storage::u16le;
    if (!raw.values || raw.values->empty()) return fail_at(path, "needs 'values'");
    for (const auto& [key, name] : *raw.values) {
        // Each key is a hex text read as a 16-bit number. A key that will not parse fails under
        // the path ending in ".values".
        QELVA_CHECKED(v, hex_u16(std::string(path) + ".values", key));
        // Under u8 storage, key 0xFF passes and 0x100 fails. Under u16le, every value that hex_u16
        // accepts passes.
        if (kind.storage == Storage::u8 && *v > 0xFF) return fail_at(path, "value " + key + " does not fit into u8");
        if (!detail::is_value_name(name)) {
            return fail_at(path, "value name " + in_quotes(name) + " must be lower case [a-z0-9_]");
        }
        // Keyed by the raw stored number, so decoding finds the value name directly from the bytes
        // in the image.
        kind.values[*v] = name;
    }
    return {};
}

// A bits field has a mask within its one byte.
std::expected<void, LoadError> check_bits(std::string_view path, const RawField& raw, PrFieldKind& kind) {
    if (!raw.mask) return fail_at(path, "needs 'mask'");
    // The mask is parsed with the general hex reader and bounded below, rather than read straight
    // into a byte.
    QELVA_CHECKED(mask, hex(std::string(path) + ".mask", *raw.mask));
    // A zero mask would select no bit, and anything above 0xFF leaves the field's single byte.
    // This range also makes the cast below lossless.
    if (*mask < 0x01 || *mask > 0xFF) return fail_at(path, "mask must be 0x01..0xFF");
    kind.mask = static_cast<std::uint8_t>(*mask);
    return {};
}

// Ascii and bytes fields have a length of at least one byte.
std::expected<void, LoadError> check_length(std::string_view path, const RawField& raw, PrFieldKind& kind) {
    // An absent length and a length of 0 give the same error.
    if (!raw.length || *raw.length < 1) return fail_at(path, "needs 'length' > 0");
    kind.length = *raw.length;
    return {};
}

// A key that belongs to another type is refused rather than ignored.
std::expected<void, LoadError> check_keys_of_type(std::string_view path, const RawField& raw, PrFieldType t) {
    // The error names both the offending key and the type as the file spells it.
    const auto not_allowed = [&](std::string_view key) {
        return fail_at(path, in_quotes(key) + " is not allowed for type " + in_quotes(raw.type));
    };
    if (raw.storage && t != PrFieldType::enumeration) return not_allowed("storage");
    if (raw.values && t != PrFieldType::enumeration) return not_allowed("values");
    if (raw.mask && t != PrFieldType::bits) return not_allowed("mask");
    if (raw.length && t != PrFieldType::ascii && t != PrFieldType::bytes) return not_allowed("length");
    return {};
}

// A known type with exactly the keys it needs.
std::expected<PrFieldKind, LoadError> check_kind(std::string_view path, const RawField& raw) {
    // The type-specific checks run first, then foreign keys are refused. For a bits field that has
    // 'length' but no 'mask', the error is "needs 'mask'". For a u8 field with 'mask', the switch
    // does nothing and check_keys_of_type reports the mask.
    PrFieldKind kind;
    auto type = field_type(raw.type);
    if (!type) return fail_at(path, type.error());
    kind.type = *type;
    switch (kind.type) {
    case PrFieldType::enumeration: QELVA_CHECK(check_enum(path, raw, kind)); break;
    case PrFieldType::bits: QELVA_CHECK(check_bits(path, raw, kind)); break;
    case PrFieldType::ascii:
    case PrFieldType::bytes: QELVA_CHECK(check_length(path, raw, kind)); break;
    default: break;
    }
    QELVA_CHECK(check_keys_of_type(path, raw, kind.type));
    return kind;
}

// A range only for integer types, ordered and within what the type holds.
std::expected<std::optional<Range>, LoadError> check_range(std::string_view path, const RawField& raw, PrFieldType t) {
    // Having no range is valid, and then the field has no range.
    if (!raw.range) return std::nullopt;
    if (!is_integer_type(t)) return fail_at(path, "'range' is not allowed for type " + in_quotes(raw.type));
    const auto [lo, hi] = integer_limits(t);
    // Three failures share one message. For example, min 10 and max 5 is refused for every integer
    // type, as is any bound outside integer_limits of the type.
    if (raw.range->min > raw.range->max || raw.range->min < lo || raw.range->max > hi) {
        return fail_at(path, "range " + std::to_string(raw.range->min) + "..=" + std::to_string(raw.range->max) +
                                 " invalid for type " + in_quotes(raw.type));
    }
    return raw.range;
}

// Every default must be a value the user could have entered.
std::expected<std::optional<std::string>, LoadError> check_default(std::string_view path, const RawField& raw,
                                                                   const PrField& field) {
    // It must run after kind, range and presentation are stored in the field, because check_text
    // is given the whole PrField to judge the default.
    if (!raw.default_value) return std::nullopt;
    // default_text turns the raw JSON default into the encoder's text form. Its own error is
    // reported at the field path.
    auto text = detail::default_text(*raw.default_value);
    if (!text) return fail_at(path, text.error());
    if (auto ok = check_text(field, *text); !ok) return fail_at(path, "default: " + ok.error().text());
    return std::move(*text);
}

// The steps run in order (id, offset, kind, range, presentation, default), and the first failure
// returns. The default comes last because it is checked against everything before it.
std::expected<PrField, LoadError> check_layout_field(std::string_view path, const RawField& raw) {
    PrField f;
    f.id = raw.id;
    QELVA_CHECK(check_ident(path, raw.id));
    QELVA_CHECKED(offset, hex(std::string(path) + ".offset", raw.offset));
    f.offset = *offset;
    QELVA_CHECKED(kind, check_kind(path, raw));
    f.kind = std::move(*kind);
    QELVA_CHECKED(range, check_range(path, raw, f.kind.type));
    f.range = *range;
    f.label = raw.label;
    f.secret = raw.secret;
    f.safety_related = raw.safety_related;
    // presentation_of gets a pointer to the enum value names only when the field has a 'values'
    // key, and null otherwise.
    f.ui = presentation_of(raw.ui, raw.values ? &*raw.values : nullptr, raw.value_keys);
    QELVA_CHECKED(default_text, check_default(path, raw, f));
    f.default_text = std::move(*default_text);
    return f;
}

// Each field covers the half-open byte interval [offset, offset+size). Sums are taken in 64 bits
// so offsets near the 32-bit limit cannot wrap. For example, a u16le at 4 ends at 6, and a field
// at 6 does not touch it.
bool overlap(const PrField& a, const PrField& b) {
    const std::uint64_t a0 = a.offset, a1 = a0 + a.kind.size();
    const std::uint64_t b0 = b.offset, b1 = b0 + b.kind.size();
    // Disjoint intervals never overlap. Two bits fields at the same offset with masks 0x01 and
    // 0x06 pass the return below; masks 0x03 and 0x02 share bit 0x02 and do overlap. A bits field
    // and a u8 at the same offset always overlap.
    if (a1 <= b0 || b1 <= a0) return false;
    // Several bits fields may share a byte as long as their bits are distinct.
    return !(a.kind.type == PrFieldType::bits && b.kind.type == PrFieldType::bits && a.offset == b.offset &&
             (a.kind.mask & b.kind.mask) == 0);
}

// Compares every pair, O(n²), in layout order. The first pair found is reported, and the error
// path is the layout's rather than a field's.
std::expected<void, LoadError> check_no_overlaps(std::string_view path, const std::vector<PrField>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        for (std::size_t j = i + 1; j < fields.size(); ++j) {
            if (overlap(fields[i], fields[j])) {
                return fail_at(path, "fields " + in_quotes(fields[i].id) + " and " + in_quotes(fields[j].id) +
                                         " overlap");
            }
        }
    }
    return {};
}

// The device's own keys: its id, the "pr" protocol, its device number, a
// read length and at least one source.
std::expected<void, LoadError> check_device_keys(const RawDevice& raw, PrDevice& d) {
    // The id is checked before it is stored, and the protocol must be exactly "pr". Apart from the
    // non-empty rule, sources and serial settings are copied as given.
    QELVA_CHECK(check_ident("id", raw.id));
    d.id = raw.id;
    if (raw.protocol != "pr") return fail_at("protocol", in_quotes(raw.protocol) + " is not supported, expected 'pr'");
    QELVA_CHECKED(device_no, hex_u16("deviceNo", raw.device_no));
    d.device_no = *device_no;
    if (raw.max_read_length < 1) return fail_at("maxReadLength", "must be at least 1");
    d.max_read_length = raw.max_read_length;
    if (raw.sources.empty()) return fail_at("sources", "at least one source is required");
    d.sources = raw.sources;
    d.serial = raw.serial;
    return {};
}

// A memory location: a number 0..=7 listed once, a name, and an address
// range that fits the 21 bits of a telegram.
std::expected<void, LoadError> check_locations(const std::vector<RawLocation>& locations, PrDevice& d) {
    // Each location is appended only after all its checks pass. The d.location lookup therefore
    // sees only earlier entries and finds duplicates by number.
    for (std::size_t i = 0; i < locations.size(); ++i) {
        const auto& l = locations[i];
        const std::string path = "locations[" + std::to_string(i) + "]";
        // The location number must fit into 3 bits.
        if (l.location > 7) return fail_at(path, "location must be 0..=7");
        if (d.location(l.location)) return fail_at(path, "location " + std::to_string(l.location) + " listed twice");
        QELVA_CHECK(check_ident(path, l.name));
        QELVA_CHECKED(start, hex(path + ".start", l.start));
        QELVA_CHECKED(end, hex(path + ".end", l.end));
        // 0x200000 is 2^21, so the highest allowed end is 0x1FFFFF. Because start must not exceed
        // end, start is bounded too. A one-byte location, where start equals end, is allowed.
        if (*end < *start || *end >= 0x200000) return fail_at(path, "end must be >= start and fit into 21 bits");
        d.locations.push_back({l.name, *start, *end, l.location});
    }
    return {};
}

// A product name, where given, is not empty; then the page's groups.
std::expected<GroupIds, LoadError> check_product_and_groups(const RawDevice& raw, PrDevice& d) {
    // An absent product is fine; a present one must not be the empty string. Groups go into the
    // device only after check_groups accepts them, in file order, which is page order.
    if (raw.product && raw.product->empty()) return fail_at("product", "must not be empty");
    QELVA_CHECKED(groups, check_groups(raw.groups));
    d.product = raw.product;
    for (const auto& g : raw.groups) d.groups.push_back({g.id, g.label});
    return groups;
}

// Every field of every block, which a unit may follow.
BlockFields block_fields(const RawDevice& raw) {
    // Built from the raw form before any layout is checked, so check_layout_ui can consult fields
    // of every block. Blocks whose layout does not exist are skipped here and rejected later by
    // check_block. Entries are keyed by (block id, field id).
    BlockFields out;
    for (const auto& b : raw.blocks) {
        auto layout = raw.layouts.find(b.layout);
        if (layout == raw.layouts.end()) continue;
        for (auto& [id, sibling] : siblings_of(layout->second)) out[{b.id, id}] = std::move(sibling);
    }
    return out;
}

// A layout: a valid name, sound presentation keys, and valid fields with
// distinct ids that do not overlap.
std::expected<std::vector<PrField>, LoadError> check_layout(const std::string& name,
                                                            const std::vector<RawField>& raw_fields,
                                                            const GroupIds& groups, const BlockFields& others) {
    const std::string path = "layouts." + name;
    // The layout name is checked first. Presentation keys are then checked across all raw fields
    // before any field is validated, so within one layout a presentation error is reported ahead
    // of a field error.
    QELVA_CHECK(check_ident(path, name));
    QELVA_CHECK(check_layout_ui(path, raw_fields, groups, others));
    std::vector<PrField> fields;
    std::set<std::string, std::less<>> ids;
    for (const auto& rf : raw_fields) {
        const std::string field_path = path + "." + rf.id;
        QELVA_CHECKED(f, check_layout_field(field_path, rf));
        // The duplicate test comes after the field itself has passed its checks, so a broken
        // second copy reports its own fault first.
        if (!ids.insert(rf.id).second) return fail_at(field_path, "duplicate field id");
        fields.push_back(std::move(*f));
    }
    // Overlaps are checked last, once all fields are known to be valid on their own.
    QELVA_CHECK(check_no_overlaps(path, fields));
    return fields;
}

std::expected<Layouts, LoadError> check_layouts(const RawDevice& raw, const GroupIds& groups) {
    // Computed once and shared by every layout check.
    const BlockFields others = block_fields(raw);
    Layouts layouts;
    // Layouts are checked in the iteration order of raw.layouts, which decides which failure is
    // reported first.
    for (const auto& [name, raw_fields] : raw.layouts) {
        QELVA_CHECKED(fields, check_layout(name, raw_fields, groups, others));
        layouts[name] = std::move(*fields);
    }
    return layouts;
}

// A structure CRC lies inside the block, after at least one byte.
std::expected<std::optional<BlockCrc>, LoadError> check_crc(const std::string& path, const RawBlock& rb,
                                                            std::uint32_t length) {
    if (!rb.crc) return std::nullopt;
    // The CRC is 2 bytes: offset must be at least 1 and offset+2 must not exceed the block length.
    // With length 16, offsets 1 to 14 pass. The sum is taken in 64 bits so it cannot wrap.
    QELVA_CHECKED(offset, hex(path + ".crc.offset", rb.crc->offset));
    if (*offset < 1 || std::uint64_t{*offset} + 2 > length) {
        return fail_at(path, "crc must lie inside the block, after at least one byte");
    }
    // Only "le" selects little-endian; any other order text gives big-endian.
    return BlockCrc{*offset, rb.crc->order == "le" ? ByteOrder::le : ByteOrder::be};
}

// Every field lies inside the block, before its CRC.
std::expected<void, LoadError> check_fields_fit(const std::string& path, const PrBlock& b) {
    // With a CRC, fields must end at or before its offset. With a CRC at 14, a u16le at 12 passes
    // and one at 13 fails. Without a CRC, the limit is the block length.
    const std::uint64_t limit = b.crc ? b.crc->offset : b.length;
    for (const auto& f : b.fields) {
        if (std::uint64_t{f.offset} + f.kind.size() > limit) {
            return fail_at(path, "field " + in_quotes(f.id) + " exceeds the block or overlaps its CRC");
        }
    }
    return {};
}

// The activation telegram writes one byte to a declared location.
std::expected<Activation, LoadError> check_activation(const std::string& write_path, const RawActivate& a,
                                                      const PrDevice& d) {
    // The value is parsed in full width and then bounded, so 0x100 is refused rather than cut to a
    // byte.
    QELVA_CHECKED(value, hex(write_path + ".activate.value", a.value));
    if (*value > 0xFF) return fail_at(write_path, "activate.value must fit into a byte");
    // The location is looked up among those already in d, which is why check_locations runs before
    // blocks in build.
    if (!d.location(a.location)) {
        return fail_at(write_path, "location " + std::to_string(a.location) + " is not declared");
    }
    QELVA_CHECKED(address, hex(write_path + ".activate.address", a.address));
    return Activation{a.location, *address, static_cast<std::uint8_t>(*value)};
}

// The write region is whole chunks, covers the block and stays in the
// location's readable range.
std::expected<PrWriteSettings, LoadError> check_write_region(const std::string& path, const RawWrite& w,
                                                             const PrBlock& b, const Location& loc,
                                                             const PrDevice& d) {
    const std::string write_path = path + ".write";
    // Here the address is parsed as hex; the checks below relate it to the block and the location.
    QELVA_CHECKED(address, hex(write_path + ".address", w.address));
    // Length 64 with chunk 16 passes, and so do 64 with 64. Length 60 with chunk 16 fails, and a
    // zero length or zero chunk fails before the modulo is taken.
    if (w.length == 0 || w.chunk == 0 || w.length % w.chunk != 0) {
        return fail_at(write_path, "length must be a non-zero multiple of chunk");
    }
    // The region must start at or before the block, end at or after the block's end, and have its
    // last byte within the location. For example, block 0x100 with length 0x20 and region 0x100
    // with length 0x40 covers 0x100..0x13F, which needs loc.end of at least 0x13F. All sums are in
    // 64 bits.
    if (*address > b.address || std::uint64_t{*address} + w.length < std::uint64_t{b.address} + b.length ||
        std::uint64_t{*address} + w.length - 1 > loc.end) {
        return fail_at(write_path, "region must cover the block and stay in the readable range");
    }
    PrWriteSettings settings{*address, w.length, w.chunk, std::nullopt};
    // The activation is checked only after the region is accepted.
    if (w.activate) {
        QELVA_CHECKED(activate, check_activation(write_path, *w.activate, d));
        settings.activate = *activate;
    }
    return settings;
}

// A block: a new id, a known layout, inside the readable range of a declared
// location, its CRC and fields inside it, and a sound write region.
std::expected<PrBlock, LoadError> check_block(const RawBlock& rb, const Layouts& layouts, const PrDevice& d) {
    const std::string path = "blocks." + rb.id;
    QELVA_CHECK(check_ident(path, rb.id));
    // check_blocks appends each accepted block before checking the next, so this lookup finds an
    // earlier block with the same id.
    if (d.block(rb.id)) return fail_at(path, "duplicate block id");
    PrBlock b;
    b.id = rb.id;
    auto layout = layouts.find(rb.layout);
    if (layout == layouts.end()) return fail_at(path, "unknown layout " + in_quotes(rb.layout));
    // A copy, so each block owns its fields and PrDecodedField pointers refer into that block.
    b.fields = layout->second;
    QELVA_CHECKED(address, hex(path + ".address", rb.address));
    b.address = *address;
    const Location* loc = d.location(rb.location);
    if (!loc) return fail_at(path, "location " + std::to_string(rb.location) + " is not declared");
    b.location = rb.location;
    // Length is checked before the range test below so that length-1 cannot underflow.
    if (rb.length < 1) return fail_at(path, "length must be at least 1");
    b.length = rb.length;
    // The block must lie within [start, end] of its location. For example, with start 0x100 and
    // end 0x1FF, a block at 0x1F0 with length 0x10 ends at 0x1FF and passes, while length 0x11
    // fails.
    if (b.address < loc->start || std::uint64_t{b.address} + b.length - 1 > loc->end) {
        return fail_at(path, "block outside readable range of location " + std::to_string(rb.location));
    }
    QELVA_CHECKED(crc, check_crc(path, rb, b.length));
    b.crc = *crc;
    // Runs after b.crc is set, since the CRC offset sets the limit for the fields.
    QELVA_CHECK(check_fields_fit(path, b));
    if (rb.write) {
        QELVA_CHECKED(write, check_write_region(path, *rb.write, b, *loc, d));
        b.write = *write;
    }
    // This is tested after the write region is validated, so a broken region on a live block
    // reports the region error.
    if (rb.live && rb.write) return fail_at(path, "a live block is never written");
    b.live = rb.live;
    return b;
}

std::expected<void, LoadError> check_blocks(const std::vector<RawBlock>& blocks, const Layouts& layouts,
                                            PrDevice& d) {
    // Blocks are checked and appended one at a time, in file order; the first failure stops the
    // loop.
    for (const auto& rb : blocks) {
        QELVA_CHECKED(block, check_block(rb, layouts, d));
        d.blocks.push_back(std::move(*block));
    }
    return {};
}

// Identification reads a block that has the device number field and, where
// named, the variant field.
std::expected<void, LoadError> check_identification(const RawIdentification& ident, PrDevice& d) {
    // It looks the block up in d, so it must run after check_blocks. Fields are looked up in that
    // block's own copy of its layout.
    const PrBlock* id_block = d.block(ident.block);
    if (!id_block) return fail_at("identification.block", "unknown block " + in_quotes(ident.block));
    if (id_block->live) return fail_at("identification.block", "a live block identifies no device");
    if (!id_block->field(ident.device_no_field)) {
        return fail_at("identification.deviceNoField",
                       "no field " + in_quotes(ident.device_no_field) + " in block " + in_quotes(ident.block));
    }
    if (ident.variant_field && !id_block->field(*ident.variant_field)) {
        return fail_at("identification.variantField",
                       "no field " + in_quotes(*ident.variant_field) + " in block " + in_quotes(ident.block));
    }
    d.identification = {ident.block, ident.device_no_field, ident.variant_field};
    return {};
}

// Variants have distinct values and codes, and come exactly when
// identification names a variant field.
std::expected<void, LoadError> check_variants(const RawDevice& raw, PrDevice& d) {
    // Each variant is compared only with those already accepted, by value or by code. Names are
    // not compared.
    for (std::size_t i = 0; i < raw.variants.size(); ++i) {
        const auto& v = raw.variants[i];
        const std::string path = "variants[" + std::to_string(i) + "]";
        QELVA_CHECKED(value, hex_u16(path + ".value", v.value));
        for (const auto& earlier : d.variants) {
            if (earlier.value == *value || earlier.code == v.code) return fail_at(path, "duplicate variant");
        }
        d.variants.push_back({v.code, v.name, *value});
    }
    // The variant list and the variant field must come as a pair. A list without variantField
    // fails, and so does variantField with no list. This pairing is checked after the per-variant
    // checks.
    if (raw.variants.empty() != !raw.identification.variant_field) {
        return fail_at("variants", "variants and identification.variantField must be given together");
    }
    return {};
}

// The checks in the order they run; the first failure ends loading.
std::expected<PrDevice, LoadError> build(const RawDevice& raw) {
    // The order follows the data each check needs. Locations come before blocks and activations,
    // groups before layouts, layouts before blocks, and blocks before identification.
    PrDevice d;
    QELVA_CHECK(check_device_keys(raw, d));
    QELVA_CHECK(check_locations(raw.locations, d));
    QELVA_CHECKED(groups, check_product_and_groups(raw, d));
    QELVA_CHECKED(layouts, check_layouts(raw, *groups));
    QELVA_CHECK(check_blocks(raw.blocks, *layouts, d));
    QELVA_CHECK(check_identification(raw.identification, d));
    QELVA_CHECK(check_variants(raw, d));
    return d;
}

}  // namespace

std::expected<PrDevice, LoadError> PrDevice::from_json(std::string_view text) {
    auto raw = detail::read_raw_device(text);
    // Errors from the strict reader are wrapped as JSON errors. Content checks in build return
    // their own path errors.
    if (!raw) return std::unexpected(LoadError::json(raw.error()));
    return build(*raw);
}

// Linear scan that returns the first match. check_block refuses duplicate ids, so there is only
// one. The pointer refers into blocks and is valid only while that vector is not resized.
const PrBlock* PrDevice::block(std::string_view id) const {
    for (const auto& b : blocks) {
        if (b.id == id) return &b;
    }
    return nullptr;
}

// Linear scan that returns the first match. check_variants refuses repeated values, so the match
// is unique. Returns nullptr for an unknown value.
const Variant* PrDevice::variant(std::uint16_t value) const {
    for (const auto& v : variants) {
        if (v.value == value) return &v;
    }
    return nullptr;
}

// Linear scan by number. check_locations keeps numbers unique and within 0..=7. While build runs,
// this only sees the locations appended so far.
const Location* PrDevice::location(std::uint8_t number) const {
    for (const auto& l : locations) {
        if (l.number == number) return &l;
    }
    return nullptr;
}

}  // namespace qelva::devices
