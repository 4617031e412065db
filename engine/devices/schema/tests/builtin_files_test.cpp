// What the engine's loaders make of the built-in description files, beyond the
// module's own built-in test (loading, factory images, write telegrams): the
// settings the flows rely on, every ra9202 variant, and every scale entry.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/tests/file_text.hpp"
#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"

namespace qelva::devices {
namespace {

// Reads a description file from the folder the build passes in as QELVA_DESCRIPTION_FILES_DIR. The
// name is joined with a single slash, so it must be a bare file name within that folder.
std::string file_text(const std::string& name) {
    return qelva::test::file_text(std::string(QELVA_DESCRIPTION_FILES_DIR) + "/" + name);
}

// On a parse failure it records a non-fatal failure with the file name and the loader's text, then
// returns a default-constructed device. The calling test keeps running, and its later checks
// report against that empty device.
PrDevice load_pr(const std::string& name) {
    auto device = PrDevice::from_json(file_text(name));
    if (!device) {
        ADD_FAILURE() << name << ": " << device.error().text();
        return {};
    }
    return *device;
}

// The Modbus counterpart of load_pr, with the same non-fatal failure and empty result.
ModbusDevice load_modbus(const std::string& name) {
    auto device = ModbusDevice::from_json(file_text(name));
    if (!device) {
        ADD_FAILURE() << name << ": " << device.error().text();
        return {};
    }
    return *device;
}

// Pins, for each built-in model, the settings the flows depend on: device number, read length,
// serial settings, block shape, write chunking and activation, the variant table and which Modbus
// blocks are writable.
TEST(BuiltinFiles, ModelsKeepTheDeviceSettingsFlowsRelyOn) {
    const PrDevice ve = load_pr("ve3114.json");
    EXPECT_EQ(ve.device_no, 0x3114);
    EXPECT_EQ(ve.max_read_length, 64);
    EXPECT_EQ(ve.serial, (SerialSettings{115200, true, true}));
    // block() returns null for an unknown id, and the ASSERT stops the test before the pointer is
    // dereferenced.
    const PrBlock* ve_config = ve.block("config");
    ASSERT_NE(ve_config, nullptr);
    // A field count of 43 pins the layout: adding or removing a field in ve3114.json fails here.
    EXPECT_EQ(ve_config->fields.size(), 43u);
    ASSERT_TRUE(ve_config->write.has_value());
    EXPECT_EQ(ve_config->write->chunk, 64u);
    EXPECT_EQ(ve_config->write->activate, (Activation{1, 0x5DB, 0x02}));

    const PrDevice ra = load_pr("ra9202.json");
    EXPECT_EQ(ra.device_no, 0x9202);
    EXPECT_EQ(ra.serial, (SerialSettings{115200, false, false}));
    // Checks the variants by position and by raw value: variant(0x0B2B) must find the same entry
    // that sits at index 4 with code "B2B".
    ASSERT_EQ(ra.variants.size(), 6u);
    EXPECT_EQ(ra.variants[4].code, "B2B");
    ASSERT_NE(ra.variant(0x0B2B), nullptr);
    EXPECT_EQ(ra.variant(0x0B2B)->name, "ZADUDI-2DOZ-2OZU-ZAZ");
    EXPECT_EQ(ra.identification.variant_field, "deviceType");

    const ModbusDevice rz = load_modbus("rozoviz.json");
    EXPECT_EQ(rz.slave, 1);
    EXPECT_EQ(rz.serial, (SerialSettings{9600, true, false}));
    ASSERT_TRUE(rz.write.has_value());
    EXPECT_EQ(*rz.write, (ModbusWriteSettings{true, 9000}));
    // Block ids are collected in file order, so the expectation also pins their order: config
    // before info.
    std::vector<std::string> writable;
    for (const auto& block : rz.blocks)
        if (block.writable) writable.push_back(block.id);
    EXPECT_EQ(writable, (std::vector<std::string>{"config", "info"}));
}

// For each variant, the test fills a zeroed image with defaults, sets deviceType, recomputes the
// CRC and decodes. update_crc must come after set, or the stored CRC would cover the earlier
// contents and the verdict would not be ok.
TEST(BuiltinFiles, Ra9202FactoryConfigurationTakesEveryVariant) {
    const PrDevice ra = load_pr("ra9202.json");
    const PrBlock* config = ra.block("config");
    ASSERT_NE(config, nullptr);
    for (const auto& variant : ra.variants) {
        SCOPED_TRACE(variant.code);
        const PrField* type_field = config->field("deviceType");
        ASSERT_NE(type_field, nullptr);
        // deviceType's values are keyed by raw value. A variant whose value the enumeration cannot
        // name fails here.
        auto name = type_field->kind.values.find(variant.value);
        ASSERT_NE(name, type_field->kind.values.end());
        std::vector<std::uint8_t> image(config->length, 0);
        ASSERT_TRUE(config->apply_defaults(image).has_value());
        ASSERT_TRUE(config->set(image, "deviceType", name->second).has_value());
        ASSERT_TRUE(config->update_crc(image).has_value());
        auto readout = config->decode(image, false);
        ASSERT_TRUE(readout.has_value());
        EXPECT_EQ(readout->crc, CrcVerdict::ok);
        // Only deviceType is set, so deviceNo comes from the defaults alone and must still read
        // 0x9202.
        EXPECT_EQ(readout->get("deviceNo")->value, Value(Unsigned{0x9202}));
        EXPECT_EQ(readout->get("deviceType")->value, Value(Enum{variant.value, name->second}));
    }
}

TEST(BuiltinFiles, RozOvizInputScaleFollowsTheSensorType) {
    const ModbusDevice rz = load_modbus("rozoviz.json");
    const ModbusBlock* config = rz.block("config");
    ASSERT_NE(config, nullptr);
    struct Case {
        const char* sensor;
        std::uint32_t divisor;
    };
    for (const Case c : {Case{"current_5a", 10000}, Case{"res_12k", 1000000}, Case{"ac_voltage_1vac", 10},
                         Case{"current_25ma", 1000}, Case{"rtd_pt100", 1000}}) {
        SCOPED_TRACE(c.sensor);
        // The Modbus image is sized in 16-bit registers, taken from the block's register count.
        std::vector<std::uint16_t> image(config->count, 0);
        ASSERT_TRUE(config->apply_defaults(image).has_value());
        ASSERT_TRUE(config->set(image, "sensorType", c.sensor).has_value());
        // For each sensor, the five input and alarm fields share one divisor taken from the
        // current sensorType. With current_5a the divisor is 10000.
        for (const char* id : {"inputLow", "inputHigh", "alarmTrip", "alarmHysteresis", "alarmWindow"})
            EXPECT_EQ(config->divisor(*config->field(id), image), c.divisor) << id;
        // outputLow keeps 1000 for every sensor, so the sensor-dependent scale reaches only the
        // input and alarm fields.
        EXPECT_EQ(config->divisor(*config->field("outputLow"), image), 1000u);
    }
}

}  // namespace
}  // namespace qelva::devices
