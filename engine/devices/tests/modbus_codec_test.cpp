/*
 * Exercises the Modbus field codec on the fixture's config, identity and process blocks. It covers
 * filling defaults, decoding an image into values, setting fields from text, and turning image
 * differences into write and read requests. Before each test the fixture class loads the device,
 * takes its config block and fills a zeroed nine-register image with defaults, so every test
 * starts from the image checked first. set and put change the image in place and report failures
 * with a text that names the field.
 */
#include <gtest/gtest.h>

#include "engine/devices/modbus_device.hpp"
#include "engine/devices/tests/fixtures.hpp"

namespace qelva::devices {
namespace {

using Registers = std::vector<std::uint16_t>;

class ModbusCodec : public testing::Test {
protected:
    void SetUp() override {
        auto d = ModbusDevice::from_json(test::modbus_fixture);
        ASSERT_TRUE(d) << d.error().text();
        // config is taken after the copy into the member device, so it points into the fixture's
        // own device, not into d.
        device = *d;
        config = device.block("config");
        image = Registers(config->count, 0);
        ASSERT_TRUE(config->apply_defaults(image));
    }
    ModbusDevice device;
    const ModbusBlock* config = nullptr;
    Registers image;
};

TEST_F(ModbusCodec, defaults_fill_the_image) {
    // Register 0 holds 0x31 for current_25ma plus 0x0100 for threeWire. 0x6D41 0x2020 is "mA"
    // padded with spaces. inputLow 4 × 1000 = 4000 fills the low word, and its high word is 0.
    // alarmType high (4) sits under mask 0x00FE, whose lowest bit is bit 1, so it is stored as 8.
    EXPECT_EQ(image, (Registers{0x0131, 0x6D41, 0x2020, 0x0000, 4000, 4000, 0x0008, 1, 0}));
    auto readout = config->decode(image, false);
    ASSERT_TRUE(readout);
    nlohmann::json doc = nlohmann::json::object();
    for (const auto& f : readout->fields) doc[f.field->id] = to_json(f.value);
    // Bits fields with named values decode to both raw number and name, and scaled fields decode
    // as floats, 4000 / 1000 giving 4.0.
    EXPECT_EQ(doc.dump(),
              R"({"alarmType":{"raw":4,"value":"high"},"damping":1,"delay":0,"engineeringUnit":"mA",)"
              R"("inputLow":4.0,"lastDate":"00 00","outputLow":4.0,"sensorType":{"raw":49,"value":"current_25ma"},)"
              R"("threeWire":true})");
    EXPECT_EQ(readout->get("inputLow")->raw, 4000);
    EXPECT_EQ(readout->get("sensorType")->raw, 0x31);
    // Text fields carry no raw number.
    EXPECT_FALSE(readout->get("engineeringUnit")->raw);
}

TEST_F(ModbusCodec, scaled_values_are_whole_raw_numbers_in_range) {
    // outputLow stores the value times its scale 1000, so 4.5 becomes 4500. 4.0005 would give
    // 4000.5, which is not whole. 3 gives 3000, under the raw minimum 3500.
    ASSERT_TRUE(config->set(image, "outputLow", "4.5"));
    EXPECT_EQ(image[5], 4500);
    EXPECT_EQ(config->set(image, "outputLow", "4.0005").error().text(),
              "outputLow: '4.0005' has more decimals than 1/1000 allows");
    EXPECT_EQ(config->set(image, "outputLow", "3").error().text(), "outputLow: raw value 3000 outside 3500..=20000");
    EXPECT_EQ(config->set(image, "outputLow", "4 mA").error().text(), "outputLow: '4 mA' is not a number");
    EXPECT_EQ(config->set(image, "outputLow", "1e400").error().text(), "outputLow: '1e400' is not a number");
    // Refused sets leave the image as it was.
    EXPECT_EQ(image[5], 4500);
    // Far beyond any register: refused by range, whatever its size.
    const std::string huge = config->set(image, "inputLow", "1e300").error().text();
    EXPECT_TRUE(huge.starts_with("inputLow: raw value 1000000000000000")) << huge;
    EXPECT_TRUE(huge.ends_with(" outside -2147483648..=2147483647")) << huge;
}

TEST_F(ModbusCodec, a_by_field_scale_follows_the_reference_in_the_image) {
    // With sensorType 0x30 the divisor is 10000, so 1.5 becomes 15000, which fits the low word of
    // the i32 with a high word of 0.
    ASSERT_TRUE(config->set(image, "sensorType", "current_5a"));
    ASSERT_TRUE(config->set(image, "inputLow", "1.5"));
    EXPECT_EQ(image[3], 0);
    EXPECT_EQ(image[4], 15000);
    EXPECT_EQ(config->decode(image, false)->get("inputLow")->value, Value{Float{1.5f}});
    // An unlisted raw value of the reference falls back to the default divisor.
    ASSERT_TRUE(config->set(image, "sensorType", "current_25ma"));
    EXPECT_EQ(config->decode(image, false)->get("inputLow")->value, Value{Float{15.0f}});
    EXPECT_EQ(config->divisor(*config->field("inputLow"), image), 1000u);
    // A field without scale reports divisor 1.
    EXPECT_EQ(config->divisor(*config->field("damping"), image), 1u);
}

TEST_F(ModbusCodec, a_scale_by_another_block_takes_its_reference_from_the_caller) {
    // process becomes scaled by config's sensorType, a field outside its own image, so decode must
    // ask an OtherBlocks callback for that raw value.
    auto d = ModbusDevice::from_json(test::patched(test::modbus_fixture, R"([{"op": "add",
        "path": "/blocks/2/fields/0/scale",
        "value": {"byField": "sensorType", "block": "config", "values": {"0x30": 10000}, "default": 1000}}])"));
    ASSERT_TRUE(d) << d.error().text();
    const ModbusBlock& process = *d->block("process");
    // inputValue reads high register first: 0x0000 then 12480 is raw 12480, giving 1.248 under
    // divisor 10000 and 12.48 under 1000.
    const Registers live{0x0000, 12480, 0};
    std::vector<std::pair<std::string, std::string>> asked;
    // sensor builds a callback that returns a fixed raw reference and records each block and field
    // it is asked for.
    const auto sensor = [&](std::optional<std::int64_t> raw) {
        return [&asked, raw](std::string_view block, std::string_view field) {
            asked.emplace_back(block, field);
            return raw;
        };
    };
    const auto input = [&](const OtherBlocks& others) {
        auto readout = process.decode(live, false, others);
        return readout ? to_json(readout->get("inputValue")->value) : nlohmann::json();
    };
    EXPECT_EQ(input(sensor(0x30)), 1.248);
    EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"config", "sensorType"}}));
    // Unlisted, unknown or out of reach: the default divisor.
    EXPECT_EQ(input(sensor(0x31)), 12.48);
    EXPECT_EQ(input(sensor(std::nullopt)), 12.48);
    // A negative raw, like an unlisted one, an unknown one or an empty callback, falls back to the
    // default divisor.
    EXPECT_EQ(input(sensor(-1)), 12.48);
    EXPECT_EQ(input({}), 12.48);
    // A scale in the same block never asks.
    asked.clear();
    // config's inputLow is scaled by a field of the same block, read from the image itself.
    ASSERT_TRUE(d->block("config")->decode(image, false, sensor(0x30)));
    EXPECT_TRUE(asked.empty());
}

TEST_F(ModbusCodec, i32_puts_its_high_register_first) {
    const ModbusBlock& process = *device.block("process");
    Registers regs(process.count, 0);
    // -2 as 32-bit two's complement is 0xFFFFFFFE, split high word first into 0xFFFF and 0xFFFE.
    ASSERT_TRUE(process.put(regs, *process.field("inputValue"), "-2"));
    EXPECT_EQ(regs, (Registers{0xFFFF, 0xFFFE, 0}));
    auto readout = process.decode(regs, false);
    EXPECT_EQ(readout->get("inputValue")->value, Value{Signed{-2}});
    EXPECT_EQ(readout->get("inputValue")->raw, -2);
    // 2147483648 is one past the i32 maximum.
    EXPECT_EQ(process.put(regs, *process.field("inputValue"), "2147483648").error().text(),
              "inputValue: raw value 2147483648 outside -2147483648..=2147483647");
    EXPECT_EQ(process.put(regs, *process.field("inputValue"), "1.0").error().text(),
              "inputValue: '1.0' is not a whole number");
    // decode compares the image length with the block count before reading any field.
    EXPECT_EQ(process.decode(Registers(2), false).error().text(), "block data has 2 registers, expected 3");
}

TEST_F(ModbusCodec, ascii_is_padded_with_spaces_and_trimmed_again) {
    const ModbusBlock& identity = *device.block("identity");
    Registers regs(identity.count, 0);
    // unitType spans 4 registers, 8 characters, two per register with the first in the high byte:
    // 'm' and 'A' make 0x6D41, and spaces (0x20) fill the rest.
    ASSERT_TRUE(identity.put(regs, *identity.field("unitType"), "mA"));
    EXPECT_EQ(regs, (Registers{0x6D41, 0x2020, 0x2020, 0x2020, 0, 0}));
    auto readout = identity.decode(regs, false);
    EXPECT_EQ(readout->get("unitType")->value, Value{Text{"mA"}});
    // The secret decodes to Hidden, shown as "***", unless decode's second argument is true; then
    // it yields its trimmed text, empty for zero registers.
    EXPECT_EQ(readout->get("password")->value, Value{Hidden{}});
    EXPECT_EQ(to_json(readout->get("password")->value).dump(), R"("***")");
    EXPECT_EQ(identity.decode(regs, true)->get("password")->value, Value{Text{""}});
    // Nine characters exceed the 8 that 4 registers hold.
    EXPECT_EQ(identity.put(regs, *identity.field("unitType"), "123456789").error().text(),
              "unitType: needs at most 8 printable ASCII characters");
}

TEST_F(ModbusCodec, bits_keep_the_other_bits_of_their_register) {
    // delay owns the high byte (mask 0xFF00), so 99 lands as 99 << 8 while alarmType's 0x0008
    // stays.
    ASSERT_TRUE(config->set(image, "delay", "99"));
    EXPECT_EQ(image[6], 99 << 8 | 0x0008);
    // disabled is 0 and clears only alarmType's bits.
    ASSERT_TRUE(config->set(image, "alarmType", "disabled"));
    EXPECT_EQ(image[6], 99 << 8);
    EXPECT_EQ(config->set(image, "alarmType", "low").error().text(), "alarmType: 'low' is not one of disabled, high");
    EXPECT_EQ(config->set(image, "delay", "100").error().text(), "delay: raw value 100 outside 0..=99");
    EXPECT_EQ(config->set(image, "delay", "x").error().text(), "delay: 'x' is not a number");
    // Clearing bit 8 turns 0x0131 into 0x0031, keeping sensorType.
    ASSERT_TRUE(config->set(image, "threeWire", "false"));
    EXPECT_EQ(image[0], 0x0031);
    // A one-bit mask allows raw values 0..1 only.
    EXPECT_EQ(config->set(image, "threeWire", "2").error().text(), "threeWire: raw value 2 outside 0..=1");
}

TEST_F(ModbusCodec, set_refuses_what_the_user_may_not_change) {
    // read_only is checked first; with it cleared the raw type still has no setter.
    EXPECT_EQ(config->set(image, "lastDate", "00 01").error().text(),
              "lastDate: is filled by the device or not offered for writing");
    ModbusBlock editable = *config;
    editable.fields[8].read_only = false;
    EXPECT_EQ(editable.set(image, "lastDate", "00 01").error().text(), "setting field 'lastDate' is not supported yet");
    EXPECT_EQ(config->set(image, "nope", "1").error().text(), "unknown field 'nope'");
    // identity is not writable, so set fails on the block before looking at the field; once
    // writable, the secret field is refused next.
    Registers identity(6, 0);
    EXPECT_EQ(device.block("identity")->set(identity, "unitType", "x").error().text(),
              "block 'identity' cannot be written");
    ModbusBlock writable_identity = *device.block("identity");
    writable_identity.writable = true;
    EXPECT_EQ(writable_identity.set(identity, "password", "x").error().text(),
              "field 'password' is secret and cannot be set");
    Registers short_image(8, 0);
    // An image shorter than the block's count is refused.
    EXPECT_EQ(config->set(short_image, "damping", "2").error().text(), "data has 8 registers, expected 9");
}

TEST_F(ModbusCodec, write_requests_write_changed_fields_whole) {
    // Only the low word of inputLow changes, yet the request writes both of its registers from
    // register 3, because fields are written whole.
    Registers changed = image;
    changed[4] = 4001;  // only the low register of inputLow
    auto requests = config->write_requests(device.slave, image, changed);
    ASSERT_TRUE(requests) << requests.error().text();
    ASSERT_EQ(requests->size(), 1u);
    EXPECT_EQ((*requests)[0].start(), 3);
    EXPECT_EQ(Registers((*requests)[0].values().begin(), (*requests)[0].values().end()), (Registers{0, 4001}));

    // damping at register 7 is not adjacent to inputLow's 3–4 through changed registers, so it
    // gets its own request.
    changed[7] = 2;
    requests = config->write_requests(device.slave, image, changed);
    ASSERT_EQ(requests->size(), 2u);
    EXPECT_EQ((*requests)[1].start(), 7);

    // Equal images give no requests.
    EXPECT_TRUE(config->write_requests(device.slave, image, image)->empty());
    EXPECT_EQ(config->write_requests(device.slave, Registers(8), image).error().text(),
              "data has 8 registers, expected 9");
    EXPECT_EQ(device.block("identity")->write_requests(1, Registers(6), Registers(6)).error().text(),
              "block 'identity' cannot be written");
    // The slave address is checked here too, against 1..247.
    EXPECT_EQ(config->write_requests(0, image, changed).error().text(),
              "config: slave address 0 out of range 1..=247");

    // A block without fields compares single registers: 125 changed registers split into 123 from
    // register 10 and 2 from 133. 123 is the Modbus limit for one write-multiple-registers
    // request.
    ModbusBlock big;
    big.id = "big";
    big.start = 10;
    big.count = 125;
    big.writable = true;
    Registers before(125, 0), after(125, 1);
    auto runs = big.write_requests(1, before, after);
    ASSERT_TRUE(runs);
    ASSERT_EQ(runs->size(), 2u);
    EXPECT_EQ((*runs)[0].start(), 10);
    EXPECT_EQ((*runs)[0].values().size(), 123u);
    EXPECT_EQ((*runs)[1].start(), 133);
    EXPECT_EQ((*runs)[1].values().size(), 2u);
}

// Holding blocks use the holding-register read. The input-table block encodes as an RTU frame:
// slave 1, function 0x04, start 0, count 3, then the two CRC bytes.
TEST_F(ModbusCodec, read_request_reads_the_whole_block_from_its_table) {
    auto holding = device.block("identity")->read_request(device.slave);
    ASSERT_TRUE(holding);
    EXPECT_EQ(holding->function(), modbus::ReadFunction::HoldingRegisters);
    EXPECT_EQ(holding->start(), 100);
    EXPECT_EQ(holding->count(), 6);
    auto input = device.block("process")->read_request(device.slave);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->encode(), (std::vector<std::uint8_t>{0x01, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB0, 0x0B}));
}

}  // namespace
}  // namespace qelva::devices
