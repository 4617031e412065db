/*
 * Builds simulated devices for the flow tests and edits single fields in them. A device comes
 * either from a recorded capture text or from a catalogue description. pr_sim and modbus_sim store
 * every block at its defaults and then set the identification fields; pr_sim recomputes every
 * structure CRC last, so each of its blocks starts intact. pr_put and modbus_put read a block's
 * whole image from the simulator, encode one field's text into it and store the image back, so a
 * test changes a field exactly where a read of the block will find it.
 */
#include "engine/flows/tests/sim_images.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/tests/file_text.hpp"
#include "engine/devices/catalogue.hpp"
#include "engine/devices/field_codec.hpp"

namespace qelva::flows::faults {

// The capture is read from docs/captures under the source tree. If it does not parse, the failure
// is recorded and an empty simulator is returned, so the test can go on and report more.
sim::Sim capture_file(const std::string& file) {
    auto sim =
        sim::Sim::from_capture(qelva::test::file_text(std::string(QELVA_SOURCE_DIR) + "/docs/captures/" + file));
    EXPECT_TRUE(sim) << file;
    return sim ? std::move(*sim) : sim::Sim(sim::PrSim{}, sim::ModbusSim{});
}

// An unknown id aborts the test binary rather than hand back a reference to nothing.
const devices::PrDevice& pr_device(std::string_view id) {
    const devices::PrDevice* device = devices::by_id(id);
    if (!device) std::abort();
    return *device;
}

const devices::ModbusDevice& modbus_device(std::string_view id) {
    const devices::ModbusDevice* device = devices::modbus_by_id(id);
    if (!device) std::abort();
    return *device;
}

namespace {

// When nothing is stored at the block's address, the result is zeros of the block's length rather
// than an error.
std::vector<std::uint8_t> pr_image(const sim::Sim& sim, const devices::PrBlock& block) {
    auto bytes = sim.pr().load(block.location, block.address, block.length);
    return bytes ? *bytes : std::vector<std::uint8_t>(block.length, 0);
}

}  // namespace

sim::Sim pr_sim(const devices::PrDevice& device) {
    sim::Sim sim(sim::PrSim{}, sim::ModbusSim{});
    for (const devices::PrBlock& block : device.blocks) {
        // The write region is filled first with the repeating pattern 0xA0 + i % 16, so byte 17
        // gets 0xA1. The block image stored over it afterwards leaves the pattern in the region
        // bytes outside the block, which write_test expects written back unchanged.
        if (block.write) {
            // Bytes of the write region outside the block hold something of their own.
            std::vector<std::uint8_t> region(block.write->length);
            for (std::size_t i = 0; i < region.size(); ++i) region[i] = static_cast<std::uint8_t>(0xA0 + i % 16);
            sim.pr().store(block.location, block.write->address, region);
        }
        std::vector<std::uint8_t> image(block.length, 0);
        EXPECT_TRUE(block.apply_defaults(image)) << block.id;
        sim.pr().store(block.location, block.address, image);
    }
    const devices::PrBlock* ident = device.block(device.identification.block);
    // The device number and confStatus OPEN are set with fix_crc false. The final pass below
    // computes each block's CRC once, over all these edits.
    pr_put(sim, device, ident->id, device.identification.device_no_field, std::to_string(device.device_no), false);
    for (const devices::PrBlock& block : device.blocks) {
        if (block.field("confStatus")) pr_put(sim, device, block.id, "confStatus", "OPEN", false);
    }
    for (const devices::PrBlock& block : device.blocks) {
        auto image = pr_image(sim, block);
        EXPECT_TRUE(block.update_crc(image)) << block.id;
        sim.pr().store(block.location, block.address, image);
    }
    return sim;
}

void pr_put(sim::Sim& sim, const devices::PrDevice& device, std::string_view block_id, std::string_view field_id,
            std::string_view text, bool fix_crc) {
    const devices::PrBlock* block = device.block(block_id);
    ASSERT_NE(block, nullptr) << block_id;
    const devices::PrField* field = block->field(field_id);
    ASSERT_NE(field, nullptr) << field_id;
    auto image = pr_image(sim, *block);
    ASSERT_TRUE(devices::put(*field, std::span(image).subspan(field->offset, field->kind.size()), text)) << field_id;
    // With fix_crc false the stored CRC stays as it was, which is how tests make a damaged block.
    if (fix_crc) {
        ASSERT_TRUE(block->update_crc(image));
    }
    sim.pr().store(block->location, block->address, image);
}

// Each block is stored in its own table, holding or input. Only then are the identification field
// set to the value the device is recognised by and the configuration password put into the same
// block.
sim::Sim modbus_sim(const devices::ModbusDevice& device, std::string_view password) {
    sim::Sim sim(sim::PrSim{}, sim::ModbusSim{});
    sim.modbus().set_slave(device.slave);
    for (const devices::ModbusBlock& block : device.blocks) {
        std::vector<std::uint16_t> image(block.count, 0);
        EXPECT_TRUE(block.apply_defaults(image)) << block.id;
        const std::uint8_t table =
            block.table == devices::Table::holding ? sim::ModbusSim::holding : sim::ModbusSim::input;
        sim.modbus().store(table, block.start, image);
    }
    modbus_put(sim, device, device.identification.block, device.identification.field, device.identification.equals);
    modbus_put(sim, device, device.identification.block, "configurationPassword", password);
    return sim;
}

void modbus_put(sim::Sim& sim, const devices::ModbusDevice& device, std::string_view block_id,
                std::string_view field_id, std::string_view text) {
    const devices::ModbusBlock* block = device.block(block_id);
    ASSERT_NE(block, nullptr) << block_id;
    const devices::ModbusField* field = block->field(field_id);
    ASSERT_NE(field, nullptr) << field_id;
    const std::uint8_t table = block->table == devices::Table::holding ? sim::ModbusSim::holding : sim::ModbusSim::input;
    // Dereferenced unchecked: the block must already be stored, as modbus_sim does for every
    // block.
    auto image = *sim.modbus().load(table, block->start, block->count);
    ASSERT_TRUE(block->put(image, *field, text)) << field_id;
    sim.modbus().store(table, block->start, image);
}

}  // namespace qelva::flows::faults
