#pragma once
// The model of a "pr" device description: memory locations, blocks and the
// field layout of each block, identification and variants. Built once from
// the description file by PrDevice::from_json, strictly validated, and immutable
// afterwards. The field codec (decode, set, defaults, CRC, write telegrams)
// works on a block's byte image.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/pr.hpp"
#include "engine/devices/codec_error.hpp"
#include "engine/devices/description.hpp"
#include "engine/devices/load_error.hpp"
#include "engine/devices/value.hpp"

namespace qelva::devices {

enum class PrFieldType { u8, u16le, i8, i16le, i32le, f32le, boolean, enumeration, bits, ascii, bytes };
enum class Storage { u8, u16le };

struct PrFieldKind {
    PrFieldType type = PrFieldType::u8;
    Storage storage = Storage::u8;                  // enum only
    std::map<std::uint16_t, std::string> values;    // enum only: raw value -> value name
    std::uint8_t mask = 0;                          // bits only
    std::uint32_t length = 0;                       // ascii and bytes only

    // Bytes the field occupies.
    std::uint32_t size() const;
    // The type as written in description files: "u8", "enum", ...
    std::string_view name() const;
    bool operator==(const PrFieldKind&) const = default;
};

struct PrField {
    std::string id;
    std::uint32_t offset = 0;
    PrFieldKind kind;
    std::optional<Label> label;
    std::optional<Range> range;
    std::optional<std::string> default_text;  // factory value in the encoder's text form
    bool secret = false;
    bool safety_related = false;
    FieldPresentation ui;
    bool operator==(const PrField&) const = default;
};

enum class ByteOrder { be, le };

struct BlockCrc {
    std::uint32_t offset = 0;
    ByteOrder order = ByteOrder::be;
    bool operator==(const BlockCrc&) const = default;
};

struct Activation {
    std::uint8_t location = 0;
    std::uint32_t address = 0;
    std::uint8_t value = 0;
    bool operator==(const Activation&) const = default;
};

// The region rewritten whole on every write, in telegrams of `chunk` bytes.
struct PrWriteSettings {
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::uint32_t chunk = 0;
    std::optional<Activation> activate;
    bool operator==(const PrWriteSettings&) const = default;
};

enum class CrcVerdict { ok, wrong, none };

struct PrBlock;

struct PrDecodedField {
    const PrField* field = nullptr;  // points into the block that decoded it
    Value value;
};

struct PrReadout {
    const PrBlock* block = nullptr;
    std::vector<PrDecodedField> fields;  // layout order
    CrcVerdict crc = CrcVerdict::none;

    // The decoded field with this id, or nullptr.
    const PrDecodedField* get(std::string_view id) const;
};

struct PrBlock {
    std::string id;
    std::uint8_t location = 0;
    std::uint32_t address = 0;
    std::uint32_t length = 0;
    std::optional<BlockCrc> crc;
    std::optional<PrWriteSettings> write;
    bool live = false;            // measured values the live view reads
    std::vector<PrField> fields;  // the block's own copy of its layout

    const PrField* field(std::string_view id) const;

    // All operations take an image of exactly `length` bytes.
    std::expected<PrReadout, DecodeError> decode(std::span<const std::uint8_t> image, bool reveal_secrets) const;
    std::expected<void, EncodeError> set(std::span<std::uint8_t> image, std::string_view field_id,
                                         std::string_view text) const;
    // Every default in layout order; stops at the first failure (earlier
    // fields stay written).
    std::expected<void, EncodeError> apply_defaults(std::span<std::uint8_t> image) const;
    // Stores the structure CRC (nothing to do for a block without one).
    std::expected<void, EncodeError> update_crc(std::span<std::uint8_t> image) const;
    // The CRC over the image up to the CRC offset (nullopt without a CRC or
    // for a wrong image length).
    std::optional<std::uint16_t> compute_crc(std::span<const std::uint8_t> image) const;
    // The whole write region with the new block image placed into it, cut
    // into `chunk`-byte telegrams, then the activation telegram if any.
    std::expected<std::vector<pr::WriteRequest>, EncodeError> write_requests(
        std::span<const std::uint8_t> region, std::span<const std::uint8_t> image) const;

    bool operator==(const PrBlock&) const = default;
};

struct Location {
    std::string name;
    std::uint32_t start = 0;
    std::uint32_t end = 0;  // inclusive
    std::uint8_t number = 0;
    bool operator==(const Location&) const = default;
};

struct PrIdentification {
    std::string block;
    std::string device_no_field;
    std::optional<std::string> variant_field;
    bool operator==(const PrIdentification&) const = default;
};

struct Variant {
    std::string code;
    std::string name;
    std::uint16_t value = 0;
    bool operator==(const Variant&) const = default;
};

struct PrDevice {
    std::string id;
    std::vector<Location> locations;
    PrIdentification identification;
    std::vector<Variant> variants;
    std::vector<PrBlock> blocks;
    std::vector<std::string> sources;
    std::optional<std::string> product;
    std::vector<Group> groups;  // page order
    SerialSettings serial;
    std::uint16_t device_no = 0;
    std::uint16_t max_read_length = 0;

    // Parses and validates a description file; the first failing check wins.
    static std::expected<PrDevice, LoadError> from_json(std::string_view text);

    const PrBlock* block(std::string_view id) const;
    const Variant* variant(std::uint16_t value) const;
    const Location* location(std::uint8_t number) const;

    bool operator==(const PrDevice&) const = default;
};

}  // namespace qelva::devices
