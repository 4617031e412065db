// Field codec of PR blocks: byte images in, values out, and user texts back
// into bytes. Memory is little-endian throughout.
#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/core/crc16.hpp"
#include "engine/devices/detail/names.hpp"
#include "engine/devices/detail/number_text.hpp"
#include "engine/devices/field_codec.hpp"

namespace qelva::devices {

namespace {

using detail::in_quotes;

// What a valid text becomes before it is written.
struct Encoded {
    // Kind decides how write() stores the result: word spreads a number little-endian over the
    // field's bytes, bits merges into the first byte under the mask, ascii copies text and
    // zero-pads, bytes copies the parsed bytes.
    enum class Kind { word, bits, ascii, bytes } kind = Kind::word;
    // For signed types this is the two's complement pattern: i8 "-5" gives 0xFFFFFFFB, and a
    // one-byte field keeps only the low byte 0xFB.
    std::uint32_t word = 0;  // little-endian over the field's size (word), or the bits value
    // Refers to the caller's text without copying it, so an Encoded is only usable while that text
    // lives; put writes it before returning.
    std::string_view text;   // ascii
    std::vector<std::uint8_t> bytes;
};

// Parses with detail::parse_whole, then checks the inclusive range. Example: "300" against {0,
// 255} fails with "300 outside 0..=255". Callers wrap the message into an EncodeError carrying the
// field id.
std::expected<std::int64_t, std::string> whole_in(std::string_view text, IntegerLimits limits) {
    auto v = detail::parse_whole(text);
    if (!v) return std::unexpected(in_quotes(text) + " is not a whole number");
    if (*v < limits.min || *v > limits.max) {
        return std::unexpected(std::to_string(*v) + " outside " + std::to_string(limits.min) + "..=" +
                               std::to_string(limits.max));
    }
    return *v;
}

// Validates the text against the field's kind without touching any image. check_text and put both
// use it, which is why put writes nothing when the text is invalid.
std::expected<Encoded, std::string> encode(const PrField& field, std::string_view text) {
    const PrFieldKind& k = field.kind;
    Encoded out;
    switch (k.type) {
    case PrFieldType::u8:
    case PrFieldType::u16le:
    case PrFieldType::i8:
    case PrFieldType::i16le:
    case PrFieldType::i32le: {
        // A range from the description takes the place of the type's own limits rather than being
        // combined with them.
        const IntegerLimits limits =
            field.range ? IntegerLimits{field.range->min, field.range->max} : integer_limits(k.type);
        auto v = whole_in(text, limits);
        if (!v) return std::unexpected(v.error());
        // The cast through int32 keeps two's complement: "-1" becomes 0xFFFFFFFF, and an i16le
        // field then receives the bytes FF FF.
        out.word = static_cast<std::uint32_t>(static_cast<std::int32_t>(*v));
        return out;
    }
    case PrFieldType::f32le: {
        // Floats get no range check; the float's bit pattern is stored as the word.
        auto v = detail::parse_decimal_f32(text);
        if (!v) return std::unexpected(in_quotes(text) + " is not a number");
        out.word = std::bit_cast<std::uint32_t>(*v);
        return out;
    }
    case PrFieldType::boolean:
        // Only these four spellings are accepted; decode_field reads 0 and 1 back as Bool.
        if (text == "true" || text == "1") out.word = 1;
        else if (text == "false" || text == "0") out.word = 0;
        else return std::unexpected(in_quotes(text) + " is not true/false");
        return out;
    case PrFieldType::enumeration: {
        // Matches the value name exactly. The error message lists every name in key order.
        for (const auto& [raw, name] : k.values) {
            if (name == text) {
                out.word = raw;
                return out;
            }
        }
        std::string names;
        for (const auto& [raw, name] : k.values) names += (names.empty() ? "" : ", ") + name;
        return std::unexpected(in_quotes(text) + " is not one of " + names);
    }
    case PrFieldType::bits: {
        out.kind = Encoded::Kind::bits;
        // "true" and "false" are accepted for any mask. A number is limited to the mask shifted
        // down: mask 0x30 has four trailing zeros, so the allowed range is 0..=3.
        if (text == "true") out.word = 1;
        else if (text == "false") out.word = 0;
        else {
            auto v = whole_in(text, {0, k.mask >> detail::trailing_zeros(k.mask)});
            if (!v) return std::unexpected(v.error());
            out.word = static_cast<std::uint32_t>(*v);
        }
        return out;
    }
    case PrFieldType::ascii: {
        // The length is a maximum; write() pads shorter texts with zero bytes.
        const bool printable = std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
        if (text.size() > k.length || !printable) {
            return std::unexpected("needs at most " + std::to_string(k.length) + " printable ASCII characters");
        }
        out.kind = Encoded::Kind::ascii;
        out.text = text;
        return out;
    }
    case PrFieldType::bytes: {
        auto bytes = detail::parse_hex_pairs(text, k.length);
        if (!bytes) return std::unexpected("needs " + std::to_string(k.length) + " upper-case hex pairs separated by single spaces");
        out.kind = Encoded::Kind::bytes;
        out.bytes = std::move(*bytes);
        return out;
    }
    }
    // Reached only when the type holds a value outside the listed enumerators.
    return std::unexpected("unknown field type");
}

// Expects bytes to be exactly the field's size; put checks that before calling.
void write(const PrField& field, std::span<std::uint8_t> bytes, const Encoded& e) {
    switch (e.kind) {
    case Encoded::Kind::word:
        // Lowest byte first: 0x1234 in a u16le field becomes 34 12. Word kinds are at most four
        // bytes wide.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(e.word >> (8 * i));
        break;
    case Encoded::Kind::bits: {
        // Bits fields occupy a single byte, so the mask fits in eight bits. Example: mask 0x30,
        // value 2, old byte 0xFF gives (0xFF & 0xCF) | 0x20 = 0xEF. Bits outside the mask keep
        // their old state.
        const std::uint8_t mask = field.kind.mask;
        const auto shifted = static_cast<std::uint8_t>(e.word << detail::trailing_zeros(mask));
        bytes[0] = static_cast<std::uint8_t>((bytes[0] & ~mask) | (shifted & mask));
        break;
    }
    case Encoded::Kind::ascii:
        // Zeroing first keeps no tail of a longer old text. A text that fills the whole length
        // ends without a zero byte.
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{0});
        std::copy(e.text.begin(), e.text.end(), bytes.begin());
        break;
    case Encoded::Kind::bytes:
        std::copy(e.bytes.begin(), e.bytes.end(), bytes.begin());
        break;
    }
}

// Reads at most the first four bytes. For ascii and bytes fields the result is computed but those
// cases do not use it.
std::uint32_t little_endian(std::span<const std::uint8_t> bytes) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < bytes.size() && i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return v;
}

}  // namespace

// i32le and every non-integer type fall to the int32 range.
IntegerLimits integer_limits(PrFieldType type) {
    switch (type) {
    case PrFieldType::u8: return {0, 255};
    case PrFieldType::u16le: return {0, 65535};
    case PrFieldType::i8: return {-128, 127};
    case PrFieldType::i16le: return {-32768, 32767};
    default: return {INT32_MIN, INT32_MAX};
    }
}

// Byte width of a field. An enum takes one or two bytes depending on its storage.
std::uint32_t PrFieldKind::size() const {
    switch (type) {
    case PrFieldType::u8:
    case PrFieldType::i8:
    case PrFieldType::boolean:
    case PrFieldType::bits: return 1;
    case PrFieldType::u16le:
    case PrFieldType::i16le: return 2;
    case PrFieldType::i32le:
    case PrFieldType::f32le: return 4;
    case PrFieldType::enumeration: return storage == Storage::u8 ? 1 : 2;
    case PrFieldType::ascii:
    case PrFieldType::bytes: return length;
    }
    return 0;
}

std::string_view PrFieldKind::name() const {
    switch (type) {
    case PrFieldType::u8: return "u8";
    case PrFieldType::u16le: return "u16le";
    case PrFieldType::i8: return "i8";
    case PrFieldType::i16le: return "i16le";
    case PrFieldType::i32le: return "i32le";
    case PrFieldType::f32le: return "f32le";
    case PrFieldType::boolean: return "bool";
    case PrFieldType::enumeration: return "enum";
    case PrFieldType::bits: return "bits";
    case PrFieldType::ascii: return "ascii";
    case PrFieldType::bytes: return "bytes";
    }
    return "";
}

// Applies the same rules as put, without needing an image.
std::expected<void, EncodeError> check_text(const PrField& field, std::string_view text) {
    auto e = encode(field, text);
    if (!e) return std::unexpected(EncodeError::invalid(field.id, e.error()));
    return {};
}

// The text is validated before the span size is checked, so invalid text is reported even when the
// span is wrong. Neither failure writes anything.
std::expected<void, EncodeError> put(const PrField& field, std::span<std::uint8_t> bytes, std::string_view text) {
    auto e = encode(field, text);
    if (!e) return std::unexpected(EncodeError::invalid(field.id, e.error()));
    if (bytes.size() != field.kind.size()) return std::unexpected(EncodeError::length(bytes.size(), field.kind.size()));
    write(field, bytes, *e);
    return {};
}

// Reading stops at the first zero byte. If anything before it is not printable, the whole field,
// including the bytes after the zero, is returned as Invalid. Trailing spaces are trimmed: "AB  "
// becomes "AB", and an all-space field becomes an empty text because npos + 1 wraps to 0.
Value decode_text(std::span<const std::uint8_t> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    const bool printable = std::all_of(bytes.begin(), end, [](std::uint8_t c) { return c >= 0x20 && c <= 0x7E; });
    if (!printable) return Invalid{{bytes.begin(), bytes.end()}};
    std::string text(bytes.begin(), end);
    text.erase(text.find_last_not_of(' ') + 1);
    return Text{std::move(text)};
}

Value decode_field(const PrField& field, std::span<const std::uint8_t> bytes) {
    const PrFieldKind& k = field.kind;
    const std::uint32_t raw = little_endian(bytes);
    switch (k.type) {
    case PrFieldType::u8:
    case PrFieldType::u16le: return Unsigned{raw};
    // The narrowing cast supplies the sign: byte 0xFB reads as -5.
    case PrFieldType::i8: return Signed{static_cast<std::int8_t>(raw)};
    case PrFieldType::i16le: return Signed{static_cast<std::int16_t>(raw)};
    case PrFieldType::i32le: return Signed{static_cast<std::int32_t>(raw)};
    case PrFieldType::f32le: return Float{std::bit_cast<float>(raw)};
    case PrFieldType::boolean:
        // Any value other than 0 or 1 is returned as Invalid, carrying the raw bytes.
        if (raw <= 1) return Bool{raw == 1};
        return Invalid{{bytes.begin(), bytes.end()}};
    case PrFieldType::enumeration: {
        // An unknown raw value is not an error; it yields an Enum without a name. The key is the
        // raw value cut to 16 bits.
        auto it = k.values.find(static_cast<std::uint16_t>(raw));
        return Enum{static_cast<std::uint16_t>(raw), it == k.values.end() ? std::nullopt : std::optional(it->second)};
    }
    case PrFieldType::bits: {
        const std::uint32_t v = (raw & k.mask) >> detail::trailing_zeros(k.mask);
        // A one-bit mask reads as Bool, a wider one as a number: mask 0x30 over byte 0xEF gives
        // (0xEF & 0x30) >> 4 = 2.
        if (std::popcount(k.mask) == 1) return Bool{v != 0};
        return Unsigned{v};
    }
    case PrFieldType::ascii: return decode_text(bytes);
    case PrFieldType::bytes: return Bytes{{bytes.begin(), bytes.end()}};
    }
    return Invalid{{bytes.begin(), bytes.end()}};
}

// Linear search returning the first match, or null when absent.
const PrDecodedField* PrReadout::get(std::string_view id) const {
    for (const auto& f : fields) {
        if (f.field->id == id) return &f;
    }
    return nullptr;
}

const PrField* PrBlock::field(std::string_view id) const {
    for (const auto& f : fields) {
        if (f.id == id) return &f;
    }
    return nullptr;
}

// The CRC covers the bytes before its own offset. Returns none without a crc or when the image has
// the wrong size.
std::optional<std::uint16_t> PrBlock::compute_crc(std::span<const std::uint8_t> image) const {
    if (!crc || image.size() != length) return std::nullopt;
    return core::crc16(image.first(crc->offset));
}

std::expected<PrReadout, DecodeError> PrBlock::decode(std::span<const std::uint8_t> image, bool reveal_secrets) const {
    if (image.size() != length) return std::unexpected(DecodeError{image.size(), length, false});
    PrReadout out;
    out.block = this;
    if (crc) {
        // The size was checked on entry and crc exists, so compute_crc yields a value here.
        const std::uint16_t computed = *compute_crc(image);
        const std::uint8_t a = image[crc->offset], b = image[crc->offset + 1];
        const std::uint16_t stored = crc->order == ByteOrder::be ? static_cast<std::uint16_t>(a << 8 | b)
                                                                 : static_cast<std::uint16_t>(b << 8 | a);
        // A wrong CRC does not stop decoding: the fields are still decoded, and only the verdict
        // is recorded.
        out.crc = computed == stored ? CrcVerdict::ok : CrcVerdict::wrong;
    }
    out.fields.reserve(fields.size());
    for (const auto& f : fields) {
        // A hidden secret still takes its slot, so the readout keeps one entry per field in file
        // order.
        if (f.secret && !reveal_secrets) {
            out.fields.push_back({&f, Hidden{}});
        } else {
            out.fields.push_back({&f, decode_field(f, image.subspan(f.offset, f.kind.size()))});
        }
    }
    return out;
}

std::expected<void, EncodeError> PrBlock::set(std::span<std::uint8_t> image, std::string_view field_id,
                                            std::string_view text) const {
    if (image.size() != length) return std::unexpected(EncodeError::length(image.size(), length));
    const PrField* f = field(field_id);
    if (!f) return std::unexpected(EncodeError::unknown_field(std::string(field_id)));
    if (f->secret) return std::unexpected(EncodeError::secret(f->id));
    // Bytes fields are only ever written with their defaults or as read.
    if (f->kind.type == PrFieldType::bytes) return std::unexpected(EncodeError::unsupported(f->id));
    // put checks the text and the span size again.
    return put(*f, image.subspan(f->offset, f->kind.size()), text);
}

// Defaults are written in file order. The first failing default stops the run and leaves earlier
// ones written. The CRC is not touched here; update_crc does that.
std::expected<void, EncodeError> PrBlock::apply_defaults(std::span<std::uint8_t> image) const {
    if (image.size() != length) return std::unexpected(EncodeError::length(image.size(), length));
    for (const auto& f : fields) {
        if (!f.default_text) continue;
        if (auto ok = put(f, image.subspan(f.offset, f.kind.size()), *f.default_text); !ok) return ok;
    }
    return {};
}

// Must run after the last field change, because the CRC covers the bytes before its offset.
// Example: value 0xBEEF in be order puts BE at the offset and EF after it.
std::expected<void, EncodeError> PrBlock::update_crc(std::span<std::uint8_t> image) const {
    if (image.size() != length) return std::unexpected(EncodeError::length(image.size(), length));
    if (!crc) return {};
    const std::uint16_t value = *compute_crc(image);
    const auto hi = static_cast<std::uint8_t>(value >> 8), lo = static_cast<std::uint8_t>(value);
    image[crc->offset] = crc->order == ByteOrder::be ? hi : lo;
    image[crc->offset + 1] = crc->order == ByteOrder::be ? lo : hi;
    return {};
}

// region is the whole write region as read from the device, write->length bytes starting at
// write->address. image is the block's own bytes, which start at address.
std::expected<std::vector<pr::WriteRequest>, EncodeError> PrBlock::write_requests(
    std::span<const std::uint8_t> region, std::span<const std::uint8_t> image) const {
    if (!write) return std::unexpected(EncodeError::not_writable(id));
    if (region.size() != write->length) return std::unexpected(EncodeError::length(region.size(), write->length));
    if (image.size() != length) return std::unexpected(EncodeError::length(image.size(), length));
    // Loaded blocks always satisfy this; a hand-made one must not loop or
    // write outside the region.
    if (write->chunk == 0 || write->length % write->chunk != 0 || address < write->address ||
        std::uint64_t{address} - write->address + length > write->length) {
        return std::unexpected(EncodeError::invalid(id, "write region does not fit the block"));
    }
    // Bytes of the region outside the block go back as they were read: a
    // page-organised memory erases the whole page on every write.
    std::vector<std::uint8_t> content(region.begin(), region.end());
    // Example: write region at 0x100 and block at 0x110 puts the image at offset 0x10 of content.
    std::copy(image.begin(), image.end(), content.begin() + (address - write->address));
    std::vector<pr::WriteRequest> out;
    const auto failed = [&](const pr::RequestError& e) { return std::unexpected(EncodeError::invalid(id, e.message())); };
    // Every chunk is sent, changed or not. Example: length 64 with chunk 16 gives four requests at
    // write->address + 0, 16, 32 and 48.
    for (std::uint32_t at = 0; at < write->length; at += write->chunk) {
        auto req = pr::WriteRequest::make(location, write->address + at,
                                          std::span<const std::uint8_t>(content).subspan(at, write->chunk));
        if (!req) return failed(req.error());
        out.push_back(std::move(*req));
    }
    // The one-byte activation request goes last, after all chunks, at its own location and
    // address.
    if (write->activate) {
        const std::uint8_t value[] = {write->activate->value};
        auto req = pr::WriteRequest::make(write->activate->location, write->activate->address, value);
        if (!req) return failed(req.error());
        out.push_back(std::move(*req));
    }
    return out;
}

}  // namespace qelva::devices
