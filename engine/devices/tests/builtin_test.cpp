// The built-in descriptions load and their defaults decode as the product
// expects.
#include <gtest/gtest.h>

#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"
#include "engine/devices/tests/description_file.hpp"

namespace qelva::devices {
namespace {

using test::description_file;

// The message after << is evaluated only when the expectation fails, so error() is read only on a
// failed load.
TEST(Builtin, all_three_descriptions_load) {
    for (const char* name : {"ve3114.json", "ra9202.json"}) {
        auto d = PrDevice::from_json(description_file(name));
        EXPECT_TRUE(d) << name << ": " << d.error().text();
    }
    auto m = ModbusDevice::from_json(description_file("rozoviz.json"));
    EXPECT_TRUE(m) << m.error().text();
}

TEST(Builtin, ve3114_factory_configuration) {
    auto d = PrDevice::from_json(description_file("ve3114.json"));
    ASSERT_TRUE(d) << d.error().text();
    const PrBlock& config = *d->block("config");
    // The image is zero-filled to the block length before the defaults are applied, so bytes
    // without a default stay zero.
    std::vector<std::uint8_t> image(config.length, 0);
    ASSERT_TRUE(config.apply_defaults(image));
    // The CRC is computed after the defaults, so the decoded verdict covers the final contents.
    ASSERT_TRUE(config.update_crc(image));
    auto readout = config.decode(image, false);
    ASSERT_TRUE(readout);
    EXPECT_EQ(readout->crc, CrcVerdict::ok);
    // to_json of an enum value gives an object whose "value" member is the value's name.
    EXPECT_EQ(to_json(readout->get("inputType")->value)["value"], "temp");
    EXPECT_EQ(to_json(readout->get("tempType")->value)["value"], "pt");
    EXPECT_EQ(to_json(readout->get("ptType")->value)["value"], "pt100");
    EXPECT_EQ(readout->get("aOutLo")->value, Value{Signed{0}});
    EXPECT_EQ(readout->get("aOutHi")->value, Value{Signed{1500}});
    // reserved4 decodes as raw Bytes, and its four default bytes are kept exactly as the
    // description gives them.
    EXPECT_EQ(readout->get("reserved4")->value, (Value{Bytes{{0xD2, 0x65, 0x07, 0x0F}}}));

    // config is written as two 64-byte pages and then activated in RAM
    auto requests = config.write_requests(image, image);
    ASSERT_TRUE(requests);
    // Three requests: two pages, then the activation. The activation comes last, at 0x5DB, the
    // address in ve3114's activation settings.
    ASSERT_EQ(requests->size(), 3u);
    EXPECT_EQ((*requests)[2].address(), 0x5DBu);
}

TEST(Builtin, ra9202_variants_and_two_chunk_region) {
    auto d = PrDevice::from_json(description_file("ra9202.json"));
    ASSERT_TRUE(d) << d.error().text();
    ASSERT_EQ(d->variants.size(), 6u);
    EXPECT_EQ(d->variant(0x0B2B)->code, "B2B");
    const PrBlock& config = *d->block("config");
    // region stands for the 64 bytes read from the device, filled with the 0xEE marker so that
    // resent bytes can be told apart from bytes taken from image.
    std::vector<std::uint8_t> region(64, 0xEE), image(config.length, 0);
    ASSERT_TRUE(config.apply_defaults(image));
    // The first argument is the region as read and the second is the new image. Page bytes that
    // the block does not cover are taken from the region.
    auto requests = config.write_requests(region, image);
    ASSERT_TRUE(requests);
    ASSERT_EQ(requests->size(), 3u);
    EXPECT_EQ((*requests)[1].data()[31], 0xEE);  // the page's tail goes back as read
}

TEST(Builtin, rozoviz_factory_configuration_and_scale_by_sensor_type) {
    auto d = ModbusDevice::from_json(description_file("rozoviz.json"));
    ASSERT_TRUE(d) << d.error().text();
    const ModbusBlock& config = *d->block("config");
    // This image is counted in 16-bit registers, unlike the PR images, which are counted in bytes.
    std::vector<std::uint16_t> image(config.count, 0);
    ASSERT_TRUE(config.apply_defaults(image));
    auto readout = config.decode(image, false);
    ASSERT_TRUE(readout);
    // The default sensor is current_25ma. The defaults decode already scaled, so inputLow and
    // inputHigh read 4.0 and 20.0.
    EXPECT_EQ(to_json(readout->get("sensorType")->value)["value"], "current_25ma");
    EXPECT_EQ(readout->get("inputLow")->value, Value{Float{4.0f}});
    EXPECT_EQ(readout->get("inputHigh")->value, Value{Float{20.0f}});
    EXPECT_EQ(to_json(readout->get("alarmType")->value)["value"], "high");

    // Switching to current_5a changes the divisor of every input and alarm field to 10000.
    ASSERT_TRUE(config.set(image, "sensorType", "current_5a"));
    for (const char* id : {"inputLow", "inputHigh", "alarmTrip", "alarmHysteresis", "alarmWindow"}) {
        EXPECT_EQ(config.divisor(*config.field(id), image), 10000u) << id;
    }

    const ModbusBlock& info = *d->block("info");
    std::vector<std::uint16_t> info_image(info.count, 0);
    ASSERT_TRUE(info.apply_defaults(info_image));
    // The info block decodes its text default as a Text value.
    EXPECT_EQ(info.decode(info_image, false)->get("deviceTag")->value, Value{Text{"TAGNO"}});
}

}  // namespace
}  // namespace qelva::devices
