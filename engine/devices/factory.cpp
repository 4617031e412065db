/*
 * Builds factory-setting configurations as JSON from the device catalogue. For a "pr" device, each
 * writable block whose fields all have defaults gets a zeroed image, its defaults, the chosen
 * variant's value, and a fresh CRC, in that order. The image is then decoded back into field
 * values, so the output shows what the device would read. Modbus devices take the same path with
 * 16-bit registers and no variant or CRC step. factory_config looks a device up by id, checks the
 * variant argument against it and returns any failure as text; factory_devices lists the offers
 * from embedded file metadata without parsing a description.
 */
#include "engine/devices/factory.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/hex.hpp"
#include "engine/devices/catalogue.hpp"
#include "engine/devices/detail/catalogue_files.hpp"
#include "engine/devices/detail/names.hpp"

namespace qelva::devices {
namespace {

using nlohmann::json;

// Also true for a block with no fields, because all_of over an empty range holds.
template <class Fields>
bool all_defaulted(const Fields& fields) {
    return std::ranges::all_of(fields, [](const auto& f) { return f.default_text.has_value(); });
}

// A block without a CRC gives JSON null rather than true or false.
json crc_json(CrcVerdict verdict) {
    switch (verdict) {
        case CrcVerdict::ok: return true;
        case CrcVerdict::wrong: return false;
        case CrcVerdict::none: break;
    }
    return nullptr;
}

using detail::in_quotes;

// Lays the chosen variant into the block's copy of the variant field, when
// the block has that field as an enumeration.
std::expected<void, std::string> set_variant(const PrDevice& device, const PrBlock& block,
                                             std::span<std::uint8_t> image, const Variant& variant) {
    // The variant is laid in only when identification names a variant field. A block without that
    // field, or with it as a non-enum type, is left as it is.
    if (!device.identification.variant_field) return {};
    const PrField* field = block.field(*device.identification.variant_field);
    if (!field || field->kind.type != PrFieldType::enumeration) return {};
    auto name = field->kind.values.find(variant.value);
    // The enum must have a value name for the variant's value. If not, the error names the field
    // and the variant.
    if (name == field->kind.values.end())
        return std::unexpected(field->id + ": no value for variant " + variant.name);
    // The value name goes through block.set as text, the same path a user's input takes.
    if (auto set = block.set(image, field->id, name->second); !set) return std::unexpected(set.error().text());
    return {};
}

std::expected<json, std::string> pr_config(const PrDevice& device, const Variant* variant) {
    json blocks = json::object();
    for (const PrBlock& block : device.blocks) {
        // Blocks that are not writable, or that have any field without a default, are left out
        // silently rather than failing.
        if (!block.write || !all_defaulted(block.fields)) continue;
        std::vector<std::uint8_t> image(block.length, 0);
        if (auto r = block.apply_defaults(image); !r) return std::unexpected(r.error().text());
        // The variant is set after the defaults so it overrides the field's default, and before
        // update_crc so the CRC covers it.
        if (variant)
            if (auto r = set_variant(device, block, image, *variant); !r) return std::unexpected(r.error());
        if (auto r = block.update_crc(image); !r) return std::unexpected(r.error().text());
        // Decoded with reveal_secrets false, so secret fields appear as decode shows them when not
        // revealed.
        auto readout = block.decode(image, false);
        if (!readout) return std::unexpected(readout.error().text());
        json fields = json::object();
        for (const auto& decoded : readout->fields) fields[decoded.field->id] = to_json(decoded.value);
        blocks[block.id] = {
            {"location", block.location},
            {"address", "0x" + core::hex_digits(block.address)},
            {"crcOk", crc_json(readout->crc)},
            {"fields", std::move(fields)},
        };
    }
    // An error only when no block qualified at all.
    if (blocks.empty()) return std::unexpected("no factory settings for " + device.id);
    return json{
        {"device", device.id},
        {"deviceNo", "0x" + core::hex_digits(device.device_no, 4)},
        {"variant", variant ? json(variant->name) : json(nullptr)},
        {"blocks", std::move(blocks)},
    };
}

std::expected<json, std::string> modbus_config(const ModbusDevice& device) {
    json blocks = json::object();
    for (const ModbusBlock& block : device.blocks) {
        if (!block.writable || !all_defaulted(block.fields)) continue;
        // A zeroed image of block.count 16-bit registers. There is no variant or CRC step for
        // Modbus.
        std::vector<std::uint16_t> image(block.count, 0);
        if (auto r = block.apply_defaults(image); !r) return std::unexpected(r.error().text());
        auto readout = block.decode(image, false);
        if (!readout) return std::unexpected(readout.error().text());
        json fields = json::object();
        for (const auto& decoded : readout->fields) fields[decoded.field->id] = to_json(decoded.value);
        // Holding registers map to their read function, and every other table maps to input
        // registers.
        const auto table = block.table == Table::holding ? modbus::ReadFunction::HoldingRegisters
                                                         : modbus::ReadFunction::InputRegisters;
        blocks[block.id] = {
            {"table", std::string(modbus::name(table))},
            {"start", block.start},
            {"fields", std::move(fields)},
        };
    }
    if (blocks.empty()) return std::unexpected("no factory settings for " + device.id);
    return json{
        {"device", device.id},
        {"name", device.name},
        {"blocks", std::move(blocks)},
    };
}

}  // namespace

std::expected<json, std::string> factory_config(const PrDevice& device, std::optional<std::string_view> variant) {
    // A device without variants must not be given one. A device with variants requires one,
    // matched by name rather than by code or value.
    if (device.variants.empty()) {
        if (variant) return std::unexpected(device.id + " has no variants, got " + in_quotes(*variant));
        return pr_config(device, nullptr);
    }
    if (!variant) return std::unexpected(device.id + " needs a variant");
    auto chosen = std::ranges::find(device.variants, *variant, &Variant::name);
    if (chosen == device.variants.end()) return std::unexpected(device.id + " has no variant " + in_quotes(*variant));
    return pr_config(device, &*chosen);
}

std::expected<json, std::string> factory_config(const ModbusDevice& device, std::optional<std::string_view> variant) {
    // Modbus devices never take a variant, so any given one is an error.
    if (variant) return std::unexpected(device.id + " has no variants, got " + in_quotes(*variant));
    return modbus_config(device);
}

std::expected<json, std::string> factory_config(std::string_view id, std::optional<std::string_view> variant) {
    // The pr catalogue is searched first, so an id present in both resolves to the pr device.
    if (const PrDevice* device = by_id(id)) return factory_config(*device, variant);
    if (const ModbusDevice* device = modbus_by_id(id)) return factory_config(*device, variant);
    return std::unexpected("unknown device " + in_quotes(id));
}

// The start screen lists these, so they come from the files as embedded (ids
// and variant names) and no description is parsed for it. Every entry's
// factory configuration can be made: that is the built-in files' duty, and a
// test holds them to it.
json factory_devices() {
    json list = json::array();
    const auto offer = [&](std::string_view id, std::optional<std::string_view> variant) {
        list.push_back({{"device", id}, {"variant", variant ? json(*variant) : json(nullptr)}});
    };
    // A pr file without variants is offered once with a null variant. One with variants is offered
    // once per variant name and never without one, matching what factory_config requires.
    for (const detail::EmbeddedFile& file : detail::pr_files()) {
        if (file.variants.empty()) offer(file.id, std::nullopt);
        for (std::string_view name : file.variants) offer(file.id, name);
    }
    for (const detail::EmbeddedFile& file : detail::modbus_files()) offer(file.id, std::nullopt);
    return list;
}

}  // namespace qelva::devices
