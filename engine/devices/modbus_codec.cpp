// Field codec of Modbus register blocks. Registers travel high byte first; a
// 32-bit value puts its high register first.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "engine/devices/detail/names.hpp"
#include "engine/devices/detail/number_text.hpp"
#include "engine/devices/field_codec.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::devices {

namespace {

using detail::in_quotes;

// Builds the range error that every numeric check shares: value "70000" with 0 and 65535 gives
// "raw value 70000 outside 0..=65535".
std::string outside(std::string_view value, std::int64_t lo, std::int64_t hi) {
    return "raw value " + std::string(value) + " outside " + std::to_string(lo) + "..=" + std::to_string(hi);
}

// Spreads registers into bytes, high byte first, so 0x1234 gives 0x12 then 0x34; an empty span
// gives no bytes.
std::vector<std::uint8_t> register_bytes(std::span<const std::uint16_t> regs) {
    std::vector<std::uint8_t> out;
    out.reserve(regs.size() * 2);
    for (std::uint16_t r : regs) {
        out.push_back(static_cast<std::uint8_t>(r >> 8));
        out.push_back(static_cast<std::uint8_t>(r));
    }
    return out;
}

// The field's registers, or an empty span for a field outside the image (only
// possible for a block that was not loaded from a description).
std::span<const std::uint16_t> field_regs(const ModbusBlock& b, const ModbusField& f,
                                          std::span<const std::uint16_t> image) {
    // A field below the block start is mapped to image.size(), so the next test fails instead of
    // the subtraction wrapping; the sum is taken in 64 bits so it cannot overflow. With start 100,
    // reg 103, width 2 and 4 registers: first is 3, and 5 > 4 gives an empty span.
    const std::uint64_t first = f.reg >= b.start ? f.reg - b.start : image.size();
    if (first + f.kind.width() > image.size()) return {};
    return image.subspan(first, f.kind.width());
}

// Ascii and raw fields have no raw number, and neither does a field whose registers fell outside
// the image.
std::optional<std::int64_t> raw_of(const ModbusField& f, std::span<const std::uint16_t> regs) {
    if (regs.empty()) return std::nullopt;
    switch (f.kind.type) {
    case ModbusFieldType::u16: return regs[0];
    // High register first: {0xFFFF, 0xFFFE} gives 0xFFFFFFFE, which reads as -2 once taken as
    // 32-bit signed.
    case ModbusFieldType::i32: return static_cast<std::int32_t>(std::uint32_t{regs[0]} << 16 | regs[1]);
    // Masks, then shifts down to bit 0: mask 0x0030 on register 0x0025 gives 0x0020 >> 4 = 2.
    case ModbusFieldType::bits: return (regs[0] & f.kind.mask) >> detail::trailing_zeros(f.kind.mask);
    default: return std::nullopt;
    }
}

}  // namespace

// Registers the field occupies; for ascii and raw the count comes from the description's
// "registers".
std::uint32_t ModbusFieldKind::width() const {
    switch (type) {
    case ModbusFieldType::u16:
    case ModbusFieldType::bits: return 1;
    case ModbusFieldType::i32: return 2;
    case ModbusFieldType::ascii:
    case ModbusFieldType::raw: return registers;
    }
    // Reached only for a type value outside the listed enumerators.
    return 1;
}

// The type's name as a description file spells it; an unlisted type gives an empty name.
std::string_view ModbusFieldKind::name() const {
    switch (type) {
    case ModbusFieldType::u16: return "u16";
    case ModbusFieldType::i32: return "i32";
    case ModbusFieldType::bits: return "bits";
    case ModbusFieldType::ascii: return "ascii";
    case ModbusFieldType::raw: return "raw";
    }
    return "";
}

// Linear search; the first field with the id wins, and nullptr means no such field.
const ModbusDecodedField* ModbusReadout::get(std::string_view id) const {
    for (const auto& f : fields) {
        if (f.field->id == id) return &f;
    }
    return nullptr;
}

const ModbusField* ModbusBlock::field(std::string_view id) const {
    for (const auto& f : fields) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

// The field's integer as it stands in `image`, or nullopt for ascii, raw or a field outside the
// image.
std::optional<std::int64_t> ModbusBlock::raw_number(const ModbusField& f, std::span<const std::uint16_t> image) const {
    return raw_of(f, field_regs(*this, f, image));
}

// With a scale by field, the referenced field's raw value picks the divisor from `values`, else
// `fallback` applies. With values {1: 10, 2: 100} and fallback 1, a reference reading 2 gives 100
// and one reading 5 gives 1.
std::uint32_t ModbusBlock::divisor(const ModbusField& f, std::span<const std::uint16_t> image,
                                     const OtherBlocks& others) const {
    if (!f.scale) return 1;
    if (const auto* fixed = std::get_if<std::uint32_t>(&*f.scale)) return *fixed;
    const auto& by = std::get<ScaleByField>(*f.scale);
    // Decoding and encoding read the reference the same way, so a value is
    // always shown with the divisor it was stored with.
    std::optional<std::int64_t> raw;
    // Another block is asked only through `others`; with no callback raw stays empty and the
    // fallback is used. A block naming its own id reads this image.
    if (by.block && *by.block != id) {
        if (others) raw = others(*by.block, by.field);
    } else if (const ModbusField* ref = field(by.field)) {
        raw = raw_number(*ref, image);
    }
    // Negative values or values above 16 bits cannot be keys, so they take the fallback rather
    // than being narrowed.
    if (raw && *raw >= 0 && *raw < 65536) {
        if (auto it = by.values.find(static_cast<std::uint16_t>(*raw)); it != by.values.end()) return it->second;
    }
    return by.fallback;
}

std::expected<ModbusReadout, DecodeError> ModbusBlock::decode(std::span<const std::uint16_t> image,
                                                                  bool reveal_secrets, const OtherBlocks& others) const {
    // The image must hold exactly the block's registers. Each readout entry points into this
    // block, so the block must outlive the readout.
    if (image.size() != count) return std::unexpected(DecodeError{image.size(), count, true});
    ModbusReadout out;
    out.block = this;
    out.fields.reserve(fields.size());
    for (const auto& f : fields) {
        // A hidden secret carries no raw number either, so nothing about it leaks.
        if (f.secret && !reveal_secrets) {
            out.fields.push_back({&f, Hidden{}, std::nullopt});
            continue;
        }
        const auto regs = field_regs(*this, f, image);
        const auto raw = raw_of(f, regs);
        // Stays Invalid with the field's bytes when a numeric type got no raw number.
        Value value = Invalid{register_bytes(regs)};
        switch (f.kind.type) {
        case ModbusFieldType::u16:
            if (raw) value = Unsigned{static_cast<std::uint32_t>(*raw)};
            break;
        case ModbusFieldType::i32:
            if (raw) value = Signed{static_cast<std::int32_t>(*raw)};
            break;
        case ModbusFieldType::bits:
            if (!raw) break;
            // Bits with value names become an Enum whose name is empty for an unlisted value; a
            // single-bit mask gives a Bool; a wider mask gives the plain number.
            if (f.kind.values) {
                auto it = f.kind.values->find(static_cast<std::uint16_t>(*raw));
                value = Enum{static_cast<std::uint16_t>(*raw),
                             it == f.kind.values->end() ? std::nullopt : std::optional(it->second)};
            } else if (std::popcount(f.kind.mask) == 1) {
                value = Bool{*raw != 0};
            } else {
                value = Unsigned{static_cast<std::uint32_t>(*raw)};
            }
            break;
        case ModbusFieldType::ascii: value = decode_text(register_bytes(regs)); break;
        case ModbusFieldType::raw: value = Bytes{register_bytes(regs)}; break;
        }
        // A scale replaces the decoded value: raw 235 with divisor 10 shows as 23.5.
        if (f.scale && raw) {
            value = Float{static_cast<float>(static_cast<double>(*raw) / divisor(f, image, others))};
        }
        out.fields.push_back({&f, std::move(value), raw});
    }
    return out;
}

// Does not check writable, secret or read-only; set() does that, while apply_defaults relies on
// this for every field.
std::expected<void, EncodeError> ModbusBlock::put(std::span<std::uint16_t> image, const ModbusField& f,
                                                    std::string_view text) const {
    const auto invalid = [&](std::string message) { return std::unexpected(EncodeError::invalid(f.id, std::move(message))); };
    if (image.size() != count) return std::unexpected(EncodeError::length(image.size(), count, true));
    const std::uint64_t first = f.reg >= start ? f.reg - start : image.size();
    if (first + f.kind.width() > image.size()) return invalid("field lies outside the block");
    auto regs = image.subspan(first, f.kind.width());

    switch (f.kind.type) {
    case ModbusFieldType::u16:
    case ModbusFieldType::i32: {
        std::int64_t raw = 0;
        // Unscaled fields take whole numbers. Scaled fields take a decimal that, times the
        // divisor, lies within 1e-6 of an integer: with divisor 10, "2.3" stores 23 and "2.35" is
        // refused.
        if (!f.scale) {
            auto v = detail::parse_whole(text);
            if (!v) return invalid(in_quotes(text) + " is not a whole number");
            raw = *v;
        } else {
            auto number = detail::parse_decimal(text);
            if (!number) return invalid(in_quotes(text) + " is not a number");
            // The divisor is read from this same image, so a same-block reference must already
            // hold its new value when this field is put.
            const std::uint32_t d = divisor(f, image);
            const double scaled = *number * d;
            const double nearest = std::round(scaled);
            if (std::fabs(scaled - nearest) > 0.000001) {
                return invalid(in_quotes(text) + " has more decimals than 1/" + std::to_string(d) + " allows");
            }
            // Magnitudes this large are refused here, ahead of the int64 cast below, whose result
            // is undefined outside int64's range. The number is shown without decimals, or as
            // typed if formatting fails.
            if (std::fabs(nearest) >= 9.0e18) {
                char buf[400];
                auto [end, ec] = std::to_chars(buf, buf + sizeof buf, nearest, std::chars_format::fixed, 0);
                const std::string shown = ec == std::errc{} ? std::string(buf, end) : std::string(text);
                const auto lo = f.range ? f.range->min : f.kind.type == ModbusFieldType::u16 ? 0 : INT32_MIN;
                const auto hi = f.range ? f.range->max : f.kind.type == ModbusFieldType::u16 ? 65535 : INT32_MAX;
                return invalid(outside(shown, lo, hi));
            }
            raw = static_cast<std::int64_t>(nearest);
        }
        // The description's range applies first. The type's own range is checked as well, so u16
        // with range 0..100000 still refuses 70000 with 0..=65535.
        const std::int64_t lo = f.range ? f.range->min : f.kind.type == ModbusFieldType::u16 ? 0 : INT32_MIN;
        const std::int64_t hi = f.range ? f.range->max : f.kind.type == ModbusFieldType::u16 ? 65535 : INT32_MAX;
        // A range wider than the type cannot let a value through that the
        // registers would not hold.
        const std::int64_t type_lo = f.kind.type == ModbusFieldType::u16 ? 0 : INT32_MIN;
        const std::int64_t type_hi = f.kind.type == ModbusFieldType::u16 ? 65535 : INT32_MAX;
        if (raw < lo || raw > hi) return invalid(outside(std::to_string(raw), lo, hi));
        if (raw < type_lo || raw > type_hi) return invalid(outside(std::to_string(raw), type_lo, type_hi));
        if (f.kind.type == ModbusFieldType::u16) {
            regs[0] = static_cast<std::uint16_t>(raw);
        } else {
            // Two's complement split, high register first: -2 becomes 0xFFFF, 0xFFFE.
            const auto v = static_cast<std::uint32_t>(static_cast<std::int32_t>(raw));
            regs[0] = static_cast<std::uint16_t>(v >> 16);
            regs[1] = static_cast<std::uint16_t>(v);
        }
        return {};
    }
    case ModbusFieldType::bits: {
        // With value names the text must equal a name exactly; the error lists the names in map
        // order.
        const unsigned tz = detail::trailing_zeros(f.kind.mask);
        std::int64_t v = 0;
        if (f.kind.values) {
            bool found = false;
            for (const auto& [raw, name] : *f.kind.values) {
                if (name == text) {
                    v = raw;
                    found = true;
                    break;
                }
            }
            if (!found) {
                std::string names;
                for (const auto& [raw, name] : *f.kind.values) names += (names.empty() ? "" : ", ") + name;
                return invalid(in_quotes(text) + " is not one of " + names);
            }
        } else {
            // "true" and "false" stand for 1 and 0; any other text must be a whole number.
            if (text == "true") v = 1;
            else if (text == "false") v = 0;
            else if (auto n = detail::parse_whole(text)) v = *n;
            else return invalid(in_quotes(text) + " is not a number");
            const std::int64_t lo = f.range ? f.range->min : 0;
            const std::int64_t hi = f.range ? f.range->max : (f.kind.mask >> tz);
            if (v < lo || v > hi) return invalid(outside(std::to_string(v), lo, hi));
            // The bits hold no more than the mask, whatever the range says.
            if (v < 0 || v > (f.kind.mask >> tz)) return invalid(outside(std::to_string(v), 0, f.kind.mask >> tz));
        }
        // Only the bits under the mask change: mask 0x0030, value 2 and register 0x0005 give
        // (0x0005 & ~0x0030) | 0x0020 = 0x0025.
        const auto shifted = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) << tz);
        regs[0] = static_cast<std::uint16_t>((regs[0] & ~f.kind.mask) | (shifted & f.kind.mask));
        return {};
    }
    case ModbusFieldType::ascii: {
        // Two characters per register, printable 0x20..0x7E only. Short text is padded with
        // spaces, which decoding trims: "AB C" in 3 registers is written as 0x4142, 0x2043,
        // 0x2020.
        const std::size_t capacity = 2u * f.kind.registers;
        const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
        if (text.size() > capacity || !printable) {
            return invalid("needs at most " + std::to_string(capacity) + " printable ASCII characters");
        }
        std::string padded(text);
        padded.resize(capacity, ' ');
        for (std::size_t i = 0; i < regs.size(); ++i) {
            regs[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(padded[2 * i]) << 8 |
                                                 static_cast<std::uint8_t>(padded[2 * i + 1]));
        }
        return {};
    }
    case ModbusFieldType::raw: {
        // Expects one hex pair per byte, two bytes per register, taken high byte first.
        const std::size_t pairs = 2u * f.kind.registers;
        auto bytes = detail::parse_hex_pairs(text, pairs);
        if (!bytes) return invalid("needs " + std::to_string(pairs) + " upper-case hex pairs separated by single spaces");
        for (std::size_t i = 0; i < regs.size(); ++i) {
            regs[i] = static_cast<std::uint16_t>((*bytes)[2 * i] << 8 | (*bytes)[2 * i + 1]);
        }
        return {};
    }
    }
    return invalid("unknown field type");
}

// The checked write path: length, writable block, known field, not secret, not read-only, raw not
// supported; then put(). The first failing check is the error.
std::expected<void, EncodeError> ModbusBlock::set(std::span<std::uint16_t> image, std::string_view field_id,
                                                    std::string_view text) const {
    if (image.size() != count) return std::unexpected(EncodeError::length(image.size(), count, true));
    if (!writable) return std::unexpected(EncodeError::not_writable(id));
    const ModbusField* f = field(field_id);
    if (!f) return std::unexpected(EncodeError::unknown_field(std::string(field_id)));
    if (f->secret) return std::unexpected(EncodeError::secret(f->id));
    if (f->read_only) {
        return std::unexpected(EncodeError::invalid(f->id, "is filled by the device or not offered for writing"));
    }
    if (f->kind.type == ModbusFieldType::raw) return std::unexpected(EncodeError::unsupported(f->id));
    return put(image, *f, text);
}

// Unscaled fields are put before scaled ones, so a scale by a field in the same block sees that
// field's default. On failure the image keeps the fields already written.
std::expected<void, EncodeError> ModbusBlock::apply_defaults(std::span<std::uint16_t> image) const {
    if (image.size() != count) return std::unexpected(EncodeError::length(image.size(), count, true));
    for (const bool scaled : {false, true}) {
        for (const auto& f : fields) {
            if (!f.default_text || f.scale.has_value() != scaled) continue;
            if (auto ok = put(image, f, *f.default_text); !ok) return ok;
        }
    }
    return {};
}

// Both images must be full blocks. Registers that differ are widened to whole fields, then sent as
// runs of consecutive registers.
std::expected<std::vector<modbus::WriteRegistersRequest>, EncodeError> ModbusBlock::write_requests(
    std::uint8_t slave, std::span<const std::uint16_t> old_image, std::span<const std::uint16_t> new_image) const {
    if (old_image.size() != count) return std::unexpected(EncodeError::length(old_image.size(), count, true));
    if (new_image.size() != count) return std::unexpected(EncodeError::length(new_image.size(), count, true));
    if (!writable) return std::unexpected(EncodeError::not_writable(id));

    std::vector<bool> changed(count);
    for (std::size_t i = 0; i < count; ++i) changed[i] = old_image[i] != new_image[i];
    // A field is written whole: a device takes a 32-bit value or a text only
    // from one telegram.
    for (const auto& f : fields) {
        // A field below the block start is skipped, and a field's end is clipped to the block.
        if (f.reg < start) continue;
        const std::size_t first = f.reg - start;
        const std::size_t last = std::min<std::size_t>(first + f.kind.width(), count);
        bool any = false;
        for (std::size_t i = first; i < last; ++i) any = any || changed[i];
        // With count 4 and an i32 at offsets 1..2 where only offset 2 changed, changed becomes
        // {0,1,1,0}: one request of 2 registers at start + 1.
        if (any) std::fill(changed.begin() + static_cast<std::ptrdiff_t>(first), changed.begin() + static_cast<std::ptrdiff_t>(last), true);
    }

    std::vector<modbus::WriteRegistersRequest> out;
    // 123 is the most registers one Modbus write-multiple-registers request carries; a run of 200
    // changed registers becomes requests of 123 and 77.
    constexpr std::size_t max_run = 123;
    for (std::size_t i = 0; i < count;) {
        if (!changed[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < count && changed[end] && end - i < max_run) ++end;
        auto req = modbus::WriteRegistersRequest::make(slave, static_cast<std::uint16_t>(start + i),
                                                       new_image.subspan(i, end - i));
        // A request that cannot be built is reported under the block's id.
        if (!req) return std::unexpected(EncodeError::invalid(id, req.error().message()));
        out.push_back(std::move(*req));
        i = end;
    }
    return out;
}

// The whole block in one read, from the holding or input table; loading uses this to refuse a span
// no single request can read.
std::expected<modbus::ReadRequest, modbus::RequestError> ModbusBlock::read_request(std::uint8_t slave) const {
    return modbus::ReadRequest::make(slave,
                                     table == Table::holding ? modbus::ReadFunction::HoldingRegisters
                                                             : modbus::ReadFunction::InputRegisters,
                                     start, count);
}

}  // namespace qelva::devices
