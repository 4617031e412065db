#pragma once
// The model of a "modbus" device description: a Modbus RTU slave whose
// configuration lives in holding registers and whose measured values live in
// input registers. Built once by ModbusDevice::from_json and immutable
// afterwards; the field codec works on a block's register image.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/modbus_rtu.hpp"
#include "engine/devices/codec_error.hpp"
#include "engine/devices/description.hpp"
#include "engine/devices/load_error.hpp"
#include "engine/devices/value.hpp"

namespace qelva::devices {

enum class ModbusFieldType { u16, i32, bits, ascii, raw };

struct ModbusFieldKind {
    ModbusFieldType type = ModbusFieldType::u16;
    std::uint16_t mask = 0;                                        // bits only
    std::optional<std::map<std::uint16_t, std::string>> values;    // bits only: turns them into an enum
    std::uint16_t registers = 0;                                   // ascii and raw only

    // Registers the field occupies.
    std::uint32_t width() const;
    // The type as written in description files.
    std::string_view name() const;
    bool operator==(const ModbusFieldKind&) const = default;
};

// The divisor is picked by the raw value of another one-register field.
struct ScaleByField {
    std::string field;
    std::map<std::uint16_t, std::uint32_t> values;
    std::uint32_t fallback = 1;  // `default`
    // The block holding `field`; none: the scaled field's own block. Only a
    // block that is not writable scales by another block: the encoder sees
    // one block's image and could not scale an entry right.
    std::optional<std::string> block;
    bool operator==(const ScaleByField&) const = default;
};
// Shown value = raw value / divisor.
using Scale = std::variant<std::uint32_t, ScaleByField>;

// For scales that name a field of another block: the raw number that field
// holds now (by block id and field id), or none when the caller does not know
// it, and the scale's default divisor applies. Live values, for example, are
// read without the configuration they are scaled by; the caller knows it from
// its configuration document.
using OtherBlocks = std::function<std::optional<std::int64_t>(std::string_view block, std::string_view field)>;

struct ModbusField {
    std::string id;
    std::uint16_t reg = 0;  // `register`
    ModbusFieldKind kind;
    std::optional<Label> label;
    std::optional<Range> range;  // raw units
    std::optional<std::string> default_text;
    std::optional<Scale> scale;
    bool secret = false;
    bool read_only = false;
    FieldPresentation ui;
    bool operator==(const ModbusField&) const = default;
};

enum class Table { holding, input };

struct ModbusDecodedField {
    const ModbusField* field = nullptr;  // points into the block that decoded it
    Value value;
    // The register value (u16), the 32-bit value (i32), the masked and
    // shifted bits; none for ascii, raw and hidden fields.
    std::optional<std::int64_t> raw;
};

struct ModbusBlock;

struct ModbusReadout {
    const ModbusBlock* block = nullptr;
    std::vector<ModbusDecodedField> fields;  // file order

    const ModbusDecodedField* get(std::string_view id) const;
};

struct ModbusBlock {
    std::string id;
    std::vector<ModbusField> fields;
    std::uint16_t start = 0;
    std::uint16_t count = 0;
    Table table = Table::holding;
    bool writable = false;
    bool live = false;  // measured values the live view reads

    const ModbusField* field(std::string_view id) const;

    // All operations take an image of exactly `count` registers.
    std::expected<ModbusReadout, DecodeError> decode(std::span<const std::uint16_t> image, bool reveal_secrets,
                                                       const OtherBlocks& others = {}) const;
    // User input: refuses read-only, secret and raw fields and blocks that
    // cannot be written.
    std::expected<void, EncodeError> set(std::span<std::uint16_t> image, std::string_view field_id,
                                         std::string_view text) const;
    // The encoder itself; nothing is written unless the text is valid.
    std::expected<void, EncodeError> put(std::span<std::uint16_t> image, const ModbusField& field,
                                         std::string_view text) const;
    // Unscaled fields first, then scaled ones, so that a scale's reference
    // field already holds its default.
    std::expected<void, EncodeError> apply_defaults(std::span<std::uint16_t> image) const;
    // FC16 telegrams for the changed registers; a multi-register field is
    // always written whole; runs of at most 123 registers.
    std::expected<std::vector<modbus::WriteRegistersRequest>, EncodeError> write_requests(
        std::uint8_t slave, std::span<const std::uint16_t> old_image, std::span<const std::uint16_t> new_image) const;
    // The telegram that reads the whole block (cannot fail for a loaded block
    // and the device's slave address).
    std::expected<modbus::ReadRequest, modbus::RequestError> read_request(std::uint8_t slave) const;

    // The divisor of a scaled field for the given image (1 without scale).
    std::uint32_t divisor(const ModbusField& field, std::span<const std::uint16_t> image,
                          const OtherBlocks& others = {}) const;
    // The raw number a field holds in the image: the register (u16), the
    // 32-bit value (i32), the masked and shifted bits; none for ascii and raw.
    std::optional<std::int64_t> raw_number(const ModbusField& field, std::span<const std::uint16_t> image) const;

    bool operator==(const ModbusBlock&) const = default;
};

struct ModbusIdentification {
    std::string block;
    std::string field;
    std::string equals;
    bool operator==(const ModbusIdentification&) const = default;
};

struct ModbusWriteSettings {
    bool config_mode = false;
    std::uint32_t settle_ms = 0;
    bool operator==(const ModbusWriteSettings&) const = default;
};

// A field together with the block it belongs to.
struct ModbusFieldAt {
    const ModbusBlock* block = nullptr;
    const ModbusField* field = nullptr;
};

struct ModbusDevice {
    std::string id;
    std::string name;
    ModbusIdentification identification;
    std::vector<ModbusBlock> blocks;
    std::vector<std::string> sources;
    std::vector<Group> groups;  // page order
    SerialSettings serial;
    std::optional<ModbusWriteSettings> write;  // none: the device cannot be written
    std::uint8_t slave = 1;

    static std::expected<ModbusDevice, LoadError> from_json(std::string_view text);

    const ModbusBlock* block(std::string_view id) const;

    // What a configuration-mode request carries from the device itself: the
    // configuration password (the field configurationPassword of the
    // identification block) and the initials kept from the last write (the
    // field initials of block info). None where the description has no such
    // field.
    std::optional<ModbusFieldAt> config_password() const;
    std::optional<ModbusFieldAt> config_initials() const;

    bool operator==(const ModbusDevice&) const = default;
};

}  // namespace qelva::devices
