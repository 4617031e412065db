/*
 * Checks that the Modbus fixture loads into the expected model, and that each patched variant is
 * refused with a content error. The error reads "invalid device file at ", a dotted path and a
 * message. Cases are RFC 6902 patches built by the R and F macros, grouped by device, block, field
 * and cross-block scale, and all run through one parameterised test. A last test lists edge values
 * that must still load. Patch paths address blocks and fields by index, so reordering the fixture
 * breaks these cases.
 */
#include <gtest/gtest.h>

#include "engine/devices/modbus_device.hpp"
#include "engine/devices/tests/fixtures.hpp"

namespace qelva::devices {
namespace {

using test::LoadCase;
using test::modbus_fixture;
using test::patched;

TEST(ModbusDevice, the_fixture_loads_into_the_model) {
    auto d = ModbusDevice::from_json(modbus_fixture);
    ASSERT_TRUE(d) << d.error().text();
    EXPECT_EQ(d->id, "testMb");
    EXPECT_EQ(d->name, "MB-1");
    EXPECT_EQ(d->slave, 1);
    EXPECT_EQ(d->write, (ModbusWriteSettings{true, 9000}));
    EXPECT_EQ(d->identification, (ModbusIdentification{"identity", "unitType", "MB-1"}));
    ASSERT_EQ(d->blocks.size(), 3u);
    const ModbusBlock* config = d->block("config");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->count, 9);
    EXPECT_TRUE(config->writable);
    EXPECT_EQ(d->block("process")->table, Table::input);
    EXPECT_FALSE(d->block("identity")->writable);

    const ModbusField* low = config->field("inputLow");
    ASSERT_NE(low, nullptr);
    ASSERT_TRUE(low->scale);
    // A byField scale loads as ScaleByField, and its hex keys come out as numbers: "0x30" is the
    // key 0x30.
    const auto& by = std::get<ScaleByField>(*low->scale);
    EXPECT_EQ(by.field, "sensorType");
    EXPECT_EQ(by.values.at(0x30), 10000u);
    EXPECT_EQ(by.fallback, 1000u);
    // Defaults are kept as text and encoded later, so the number 4 becomes "4".
    EXPECT_EQ(low->default_text, "4");
    EXPECT_EQ(config->field("sensorType")->kind.values->at(0x31), "current_25ma");
    EXPECT_TRUE(config->field("lastDate")->read_only);
    EXPECT_TRUE(d->block("identity")->field("password")->secret);
}

class ModbusLoadCheck : public testing::TestWithParam<LoadCase> {};

// Content errors come from checks after parsing and carry the path of the element at fault.
TEST_P(ModbusLoadCheck, fails_with_its_path_and_message) {
    const auto& c = GetParam();
    auto d = ModbusDevice::from_json(patched(modbus_fixture, c.patch));
    ASSERT_FALSE(d) << "loaded although " << c.message;
    EXPECT_EQ(d.error().kind, LoadError::Kind::content) << d.error().text();
    EXPECT_EQ(d.error().text(), std::string("invalid device file at ") + c.path + ": " + c.message);
}

// R joins string literals into a one-operation patch, so all three arguments must be literals.
// value is raw JSON, so strings come escaped, and remove cases pass a null that remove does not
// use.
#define R(op, path, value) R"([{"op": ")" op R"(", "path": ")" path R"(", "value": )" value "}]"
// F(i) is field i of block 0, the config block: 0 sensorType, 2 engineeringUnit, 3 inputLow, 4
// outputLow, 5 alarmType, 6 delay, 7 damping, 8 lastDate.
#define F(i) "/blocks/0/fields/" #i

// The identification field must exist as an ascii field in the named block; retyping it to raw
// fails the same way as naming a missing field.
INSTANTIATE_TEST_SUITE_P(Device, ModbusLoadCheck, testing::Values(
    LoadCase{R("replace", "/id", "\"Mb\""), "id", "'Mb' is not a lowerCamelCase identifier"},
    LoadCase{R("replace", "/protocol", "\"pr\""), "protocol", "'pr' is not supported, expected 'modbus'"},
    LoadCase{R("replace", "/slave", "0"), "slave", "must be 1..=247"},
    LoadCase{R("replace", "/slave", "248"), "slave", "must be 1..=247"},
    LoadCase{R("replace", "/sources", "[]"), "sources", "at least one source is required"},
    LoadCase{R("replace", "/identification/field", "\"serialNo\""), "identification", "no ascii field 'serialNo' in block 'identity'"},
    LoadCase{R("replace", "/identification/block", "\"config\""), "identification", "no ascii field 'unitType' in block 'config'"},
    LoadCase{R("replace", "/blocks/1/fields/0/type", "\"raw\""), "identification", "no ascii field 'unitType' in block 'identity'"}));

// start 65535 with 2 registers would reach 0x10000. Defaults are encoded at load, so outputLow's
// default 3 (raw 3000 under scale 1000) fails its 3500 minimum. Such default errors name the
// block, not the field, and carry the codec's message after "default: ".
INSTANTIATE_TEST_SUITE_P(Block, ModbusLoadCheck, testing::Values(
    LoadCase{R("replace", "/blocks/2/id", "\"Process\""), "blocks.Process", "'Process' is not a lowerCamelCase identifier"},
    LoadCase{R("replace", "/blocks/2/id", "\"identity\""), "blocks.identity", "duplicate block id"},
    LoadCase{R("replace", "/blocks/2/table", "\"coils\""), "blocks.process", "table 'coils' must be 'holding' or 'input'"},
    LoadCase{R("replace", "/blocks/2/count", "126"), "blocks.process", "register count 126 out of range 1..=125"},
    LoadCase{R("replace", "/blocks/2/count", "0"), "blocks.process", "register count 0 out of range 1..=125"},
    LoadCase{R"([{"op": "replace", "path": "/blocks/2/start", "value": 65535}, {"op": "replace", "path": "/blocks/2/count", "value": 2}])",
             "blocks.process", "register range exceeds address 0xFFFF"},
    LoadCase{R("add", "/blocks/2/writable", "true"), "blocks.process", "only holding registers can be writable"},
    LoadCase{R("replace", F(4) "/default", "3"), "blocks.config", "default: outputLow: raw value 3000 outside 3500..=20000"},
    LoadCase{R("replace", F(0) "/default", "\"current_1a\""), "blocks.config", "default: sensorType: 'current_1a' is not one of current_5a, current_25ma"},
    LoadCase{R("replace", F(2) "/default", "\"mAmA!\""), "blocks.config", "default: engineeringUnit: needs at most 4 printable ASCII characters"}));

// A named value is shifted to the mask's lowest bit. Under 0x00FE, whose lowest bit is bit 1, 0x80
// becomes 0x100 and leaves the mask, while 0x7F becomes 0xFE and fits. lastDate at register 9 lies
// past the block's last register 8. A delay mask of 0x0080 overlaps alarmType's 0x00FE in register
// 6, and outputLow moved to register 4 overlaps inputLow's registers 3–4. A scale reference must
// be a one-register field, so the two-register inputLow is refused.
INSTANTIATE_TEST_SUITE_P(Field, ModbusLoadCheck, testing::Values(
    LoadCase{R("replace", F(7) "/id", "\"Damping\""), "blocks.config.Damping", "'Damping' is not a lowerCamelCase identifier"},
    LoadCase{R("replace", F(7) "/type", "\"u32\""), "blocks.config.damping", "unknown type 'u32'"},
    LoadCase{R("remove", F(6) "/mask", "null"), "blocks.config.delay", "needs 'mask'"},
    LoadCase{R("replace", F(6) "/mask", "\"0x0000\""), "blocks.config.delay", "mask must not be 0"},
    LoadCase{R("replace", F(6) "/mask", "\"0x10000\""), "blocks.config.delay.mask", "'0x10000' does not fit into 16 bits"},
    LoadCase{R("add", F(6) "/values", "{}"), "blocks.config.delay", "'values' must not be empty"},
    LoadCase{R("add", F(5) "/values/0x80", "\"big\""), "blocks.config.alarmType", "value 0x80 does not fit into mask 0x00FE"},
    LoadCase{R("add", F(5) "/values/0x7G", "\"odd\""), "blocks.config.alarmType.values", "'0x7G' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("add", F(5) "/values/0x7F", "\"Odd\""), "blocks.config.alarmType.values.0x7F", "value name 'Odd' must be lower case [a-z0-9_]"},
    LoadCase{R("remove", F(2) "/registers", "null"), "blocks.config.engineeringUnit", "needs 'registers' > 0"},
    LoadCase{R("replace", F(8) "/registers", "0"), "blocks.config.lastDate", "needs 'registers' > 0"},
    LoadCase{R("add", F(7) "/mask", "\"0x0001\""), "blocks.config.damping", "'mask' is not allowed for type 'u16'"},
    LoadCase{R("add", F(7) "/values", "{\"0x1\": \"one\"}"), "blocks.config.damping", "'values' is not allowed for type 'u16'"},
    LoadCase{R("add", F(7) "/registers", "1"), "blocks.config.damping", "'registers' is not allowed for type 'u16'"},
    LoadCase{R("add", F(6) "/scale", "10"), "blocks.config.delay", "'scale' is not allowed for type 'bits'"},
    LoadCase{R("add", F(2) "/range", "{\"min\": 0, \"max\": 1}"), "blocks.config.engineeringUnit", "range needs a numeric or bits type and min <= max"},
    LoadCase{R("replace", F(7) "/range", "{\"min\": 2, \"max\": 1}"), "blocks.config.damping", "range needs a numeric or bits type and min <= max"},
    LoadCase{R("replace", F(4) "/scale", "0"), "blocks.config.outputLow", "scale must not be 0"},
    LoadCase{R("replace", F(3) "/scale/default", "0"), "blocks.config.inputLow", "scale must not be 0"},
    LoadCase{R("add", F(3) "/scale/values/0x31", "0"), "blocks.config.inputLow", "scale must not be 0"},
    LoadCase{R("add", F(3) "/scale/values/0x3g", "1"), "blocks.config.inputLow.scale.values", "'0x3g' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("replace", F(7) "/default", "null"), "blocks.config.damping", "default must be a string, number or boolean"},
    LoadCase{R("replace", F(7) "/id", "\"outputLow\""), "blocks.config.outputLow", "duplicate field id"},
    LoadCase{R("replace", F(8) "/register", "9"), "blocks.config.lastDate", "field lies outside the block"},
    LoadCase{R("replace", "/blocks/1/fields/0/register", "99"), "blocks.identity.unitType", "field lies outside the block"},
    LoadCase{R("replace", F(6) "/mask", "\"0x0080\""), "blocks.config.delay", "overlaps field 'alarmType'"},
    LoadCase{R("replace", F(4) "/register", "4"), "blocks.config.outputLow", "overlaps field 'inputLow'"},
    LoadCase{R("replace", F(3) "/scale/byField", "\"inputLow\""), "blocks.config.inputLow.scale", "no one-register field 'inputLow' in this block"},
    LoadCase{R("replace", F(3) "/scale/byField", "\"missing\""), "blocks.config.inputLow.scale", "no one-register field 'missing' in this block"} ));

// A live value scaled by a field of the configuration block names that block.
#define BY_CONFIG(field, block) \
    R("add", "/blocks/2/fields/0/scale", \
      "{\"byField\": \"" field "\", \"block\": \"" block "\", \"values\": {\"0x30\": 10000}, \"default\": 1000}")

// A reference in another block must exist there and span one register, so config's two-register
// inputLow is refused. config is writable, so it may not scale by process even once the named
// field exists there.
INSTANTIATE_TEST_SUITE_P(ScaleByAnotherBlock, ModbusLoadCheck, testing::Values(
    LoadCase{BY_CONFIG("sensorType", "setup"), "blocks.process.inputValue.scale", "no one-register field 'sensorType' in block 'setup'"},
    LoadCase{BY_CONFIG("sensorKind", "config"), "blocks.process.inputValue.scale", "no one-register field 'sensorKind' in block 'config'"},
    LoadCase{BY_CONFIG("inputLow", "config"), "blocks.process.inputValue.scale", "no one-register field 'inputLow' in block 'config'"},
    // The encoder sees one block's image: an entry could not be scaled by another block.
    LoadCase{R("add", F(3) "/scale/block", "\"process\""), "blocks.config.inputLow.scale", "no one-register field 'sensorType' in block 'process'"},
    LoadCase{R"([{"op": "replace", "path": "/blocks/0/fields/3/scale/byField", "value": "outputValue"},
                {"op": "add", "path": "/blocks/0/fields/3/scale/block", "value": "process"}])",
             "blocks.config.inputLow.scale", "only a block that is not writable scales by another block"}));

// Each patch sits on the loading side of a refused case. Slave 247 is the top of the range, and
// the block 65533 + 3 ends exactly at 0xFFFF. 0x7F fits mask 0x00FE, and default 3.5 gives raw
// 3500, the range minimum. A block key may name the field's own block.
TEST(ModbusDevice, edge_values_that_load) {
    const char* patches[] = {
        R("replace", "/slave", "247"),
        R"([{"op": "replace", "path": "/blocks/2/start", "value": 65533}, {"op": "replace", "path": "/blocks/2/count", "value": 3},
            {"op": "replace", "path": "/blocks/2/fields/0/register", "value": 65533}, {"op": "replace", "path": "/blocks/2/fields/1/register", "value": 65535}])",
        R("add", F(5) "/values/0x7F", "\"odd\""),
        // a default in shown units that the scale turns into a whole raw value
        R("replace", F(4) "/default", "3.5"),
        // a scale by a field of another block, and one that names its own block
        BY_CONFIG("sensorType", "config"),
        R("add", F(3) "/scale/block", "\"config\""),
    };
    for (const char* p : patches) {
        auto d = ModbusDevice::from_json(patched(modbus_fixture, p));
        // EXPECT rather than ASSERT, so every refused patch is reported.
        EXPECT_TRUE(d) << p << ": " << d.error().text();
    }
}

#undef BY_CONFIG
#undef F
#undef R

}  // namespace
}  // namespace qelva::devices
