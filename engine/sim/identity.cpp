/*
 * Writes a new serial number and tag into a simulator's stored device image. give_identity finds
 * the built-in device by its PR device number, otherwise by Modbus identification, and hands it to
 * give_pr or give_modbus. These work on a copy: each block's stored image is loaded, the chosen
 * fields are set with the block's encoders, and the image is stored back. The copy replaces the
 * simulator only if every set succeeds. The count of fields set tells whether there was anything
 * to write.
 */
#include "engine/sim/identity.hpp"

#include <algorithm>
#include <cctype>

#include "engine/devices/catalogue.hpp"

namespace qelva::sim {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // Characters go through unsigned char because std::tolower needs values representable as
    // unsigned char.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool is_serial(std::string_view id) {
    const std::string name = lower(id);
    // Matched without regard to case, so "SerNr" and "serialNumber" both count.
    return name == "mainsernr" || name == "serialnumber" || name == "sernr";
}

bool is_tag(std::string_view id) {
    const std::string name = lower(id);
    // A prefix match: "tag2" and "DeviceTag" both qualify.
    return name.starts_with("tag") || name.starts_with("devicetag");
}

// The fields to set in one block: the serial number wherever it is kept, a
// tag where the device's configuration is.
template <class Block>
std::vector<std::pair<std::string, std::string>> sets_of(const Block& block, bool writable, const Identity& identity) {
    // The serial goes into every serial field of any block. The tag goes into only the first tag
    // field, and only in a writable block.
    std::vector<std::pair<std::string, std::string>> sets;
    bool tagged = false;
    for (const auto& field : block.fields) {
        if (identity.serial && is_serial(field.id)) sets.emplace_back(field.id, *identity.serial);
        if (identity.tag && writable && !tagged && is_tag(field.id)) {
            sets.emplace_back(field.id, *identity.tag);
            tagged = true;
        }
    }
    return sets;
}

const devices::PrDevice* pr_device_of(const PrSim& pr) {
    for (const auto& device : devices::builtin()) {
        const devices::PrBlock* block = device.block(device.identification.block);
        const devices::PrField* field = block ? block->field(device.identification.device_no_field) : nullptr;
        if (!field) continue;
        // The device number is read as two bytes, low byte first: 0x34 then 0x12 reads 0x1234.
        const auto bytes = pr.load(block->location, block->address + field->offset, 2);
        if (bytes && ((*bytes)[0] | (*bytes)[1] << 8) == device.device_no) return &device;
    }
    return nullptr;
}

std::expected<std::size_t, std::string> give_pr(PrSim& pr, const devices::PrDevice& device, const Identity& identity) {
    PrSim changed = pr;
    std::size_t count = 0;
    for (const auto& block : device.blocks) {
        const auto sets = sets_of(block, block.write.has_value(), identity);
        if (sets.empty()) continue;
        auto image = changed.load(block.location, block.address, block.length);
        if (!image) continue;  // a block the capture never read
        for (const auto& [id, text] : sets) {
            // The first refused value ends the call with "block.field: reason". `pr` is unchanged,
            // since only the copy was written.
            if (auto put = block.set(*image, id, text); !put) {
                return std::unexpected(block.id + "." + id + ": " + put.error().text());
            }
            ++count;
        }
        // The CRC is remade after all sets, so it covers the final image.
        if (auto crc = block.update_crc(*image); !crc) return std::unexpected(block.id + ": " + crc.error().text());
        changed.store(block.location, block.address, *image);
    }
    pr = std::move(changed);
    return count;
}

std::expected<std::size_t, std::string> give_modbus(ModbusSim& modbus, const devices::ModbusDevice& device,
                                                    const Identity& identity) {
    ModbusSim changed = modbus;
    std::size_t count = 0;
    for (const auto& block : device.blocks) {
        const auto sets = sets_of(block, block.writable, identity);
        if (sets.empty()) continue;
        // The block's table becomes the function code that keys the simulator's registers.
        const std::uint8_t table = block.table == devices::Table::holding ? ModbusSim::holding : ModbusSim::input;
        auto image = changed.load(table, block.start, block.count);
        if (!image) continue;
        for (const auto& [id, text] : sets) {
            if (auto put = block.put(*image, *block.field(id), text); !put) {
                return std::unexpected(block.id + "." + id + ": " + put.error().text());
            }
            ++count;
        }
        // Modbus blocks are stored back without any CRC update.
        changed.store(table, block.start, *image);
    }
    modbus = std::move(changed);
    return count;
}

}  // namespace

std::expected<void, std::string> give_identity(Sim& sim, const Identity& identity) {
    // With nothing to give, this succeeds without looking for a device.
    if (!identity.serial && !identity.tag) return {};
    // This error stays when neither a PR nor a Modbus device is recognised.
    std::expected<std::size_t, std::string> given = std::unexpected(std::string("the capture is of no built-in device"));
    if (const devices::PrDevice* device = pr_device_of(sim.pr())) {
        given = give_pr(sim.pr(), *device, identity);
    } else if (const devices::ModbusDevice* device = sim.modbus().recognised(devices::builtin_modbus())) {
        given = give_modbus(sim.modbus(), *device, identity);
    }
    if (!given) return std::unexpected(given.error());
    // A recognised device where no field was set still fails, so a request that changed nothing is
    // reported.
    if (*given == 0) return std::unexpected(std::string("the capture holds no serial number or tag field to set"));
    return {};
}

}  // namespace qelva::sim
