/*
 * Checks loading a device description from JSON into the PrDevice model. The unchanged fixture
 * must load with the expected values. Each parameterized case applies a JSON Patch list to the
 * fixture and must be refused with a content error whose text names the location in the file and
 * the reason. Error paths use dotted names with block, layout and field ids where the loader knows
 * them, and bracketed indices for locations and variants. The last test checks boundary values
 * that must still load.
 */
#include <gtest/gtest.h>

#include "engine/devices/device.hpp"
#include "engine/devices/tests/fixtures.hpp"

namespace qelva::devices {
namespace {

using test::LoadCase;
using test::patched;
using test::pr_fixture;

TEST(PrDevice, the_fixture_loads_into_the_model) {
    auto d = PrDevice::from_json(pr_fixture);
    ASSERT_TRUE(d) << d.error().text();
    // 0x3114 is 12564, the same number the config block's deviceNo field defaults to.
    EXPECT_EQ(d->id, "testPr");
    EXPECT_EQ(d->device_no, 0x3114);
    EXPECT_EQ(d->max_read_length, 64);
    EXPECT_EQ(d->serial, (SerialSettings{115200, true, false}));
    ASSERT_EQ(d->locations.size(), 2u);
    EXPECT_EQ(d->locations[1], (Location{"configurationFlash", 0, 0x7F, 3}));
    EXPECT_EQ(d->identification.block, "config");
    EXPECT_FALSE(d->identification.variant_field);

    const PrBlock* config = d->block("config");
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->length, 30u);
    // 0x1C is 28, so the two CRC bytes are the last two of the 30-byte block.
    EXPECT_EQ(config->crc, (BlockCrc{0x1C, ByteOrder::be}));
    ASSERT_TRUE(config->write);
    EXPECT_EQ(config->write->chunk, 32u);
    // These are the location, address and byte of the activation request checked in the codec
    // tests.
    EXPECT_EQ(config->write->activate, (Activation{1, 0x10A, 0x01}));
    EXPECT_EQ(d->block("recovery")->crc->order, ByteOrder::le);
    // Two blocks that share a layout each hold their own copy of it.
    EXPECT_EQ(d->block("recovery")->fields, config->fields);
    EXPECT_EQ(d->block("nope"), nullptr);

    const PrField* input = config->field("inputType");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->kind.type, PrFieldType::enumeration);
    // Enum names are keyed by raw value, so "volt" is found under 4.
    EXPECT_EQ(input->kind.values.at(4), "volt");
    EXPECT_EQ(input->default_text, "temp");
    EXPECT_EQ(input->label, (Label{"Eingangsart", "Input type"}));
    // Defaults are kept as text whatever their JSON type. The useCalib case below shows a number
    // default of 2 reaching the parser as the text '2'.
    EXPECT_EQ(config->field("deviceNo")->default_text, "12564");
    EXPECT_EQ(config->field("useCalib")->default_text, "false");
    EXPECT_EQ(config->field("calib")->default_text, "0.1");
    EXPECT_EQ(config->field("flagB")->kind.mask, 0x0C);
    EXPECT_TRUE(config->field("password")->secret);
    EXPECT_EQ(config->field("level")->range, (Range{0, 9}));
    // A bytes field's size is its declared length.
    EXPECT_EQ(config->field("spare")->kind.size(), 2u);
}

// Both the variant field and the variant list are added, since either alone is refused. Lookup
// uses the number parsed from each hex value string, and an unlisted value gives nullptr.
TEST(PrDevice, variants_are_looked_up_by_value) {
    auto d = PrDevice::from_json(patched(pr_fixture, R"([
        {"op": "add", "path": "/identification/variantField", "value": "level"},
        {"op": "add", "path": "/variants", "value": [
            {"code": "B1A", "value": "0x0B1A", "name": "ONE"}, {"code": "B2A", "value": "0x0B2A", "name": "TWO"}]}])"));
    ASSERT_TRUE(d) << d.error().text();
    ASSERT_NE(d->variant(0x0B2A), nullptr);
    EXPECT_EQ(d->variant(0x0B2A)->code, "B2A");
    EXPECT_EQ(d->variant(0x0B3A), nullptr);
}

class PrLoadCheck : public testing::TestWithParam<LoadCase> {};

// Every refusal must be a content error. The whole text is compared, so the prefix, the path and
// the message all count.
TEST_P(PrLoadCheck, fails_with_its_path_and_message) {
    const auto& c = GetParam();
    auto d = PrDevice::from_json(patched(pr_fixture, c.patch));
    ASSERT_FALSE(d) << "loaded although " << c.message;
    EXPECT_EQ(d.error().kind, LoadError::Kind::content) << d.error().text();
    EXPECT_EQ(d.error().text(), std::string("invalid device file at ") + c.path + ": " + c.message);
}

// Builds a one-operation patch list by string-literal concatenation. value is pasted in as raw
// JSON, so string values need escaped quotes of their own. remove cases pass null, which still
// ends up as a value member.
#define R(op, path, value) R"([{"op": ")" op R"(", "path": ")" path R"(", "value": )" value "}]"

// Hex strings need the 0x prefix, at least one digit and upper-case digits. A value too wide for
// its bits gets a separate message from a malformed one. An empty id or product, a zero read
// length and an empty source list are refused.
INSTANTIATE_TEST_SUITE_P(Device, PrLoadCheck, testing::Values(
    LoadCase{R("replace", "/id", "\"Test\""), "id", "'Test' is not a lowerCamelCase identifier"},
    LoadCase{R("replace", "/id", "\"\""), "id", "'' is not a lowerCamelCase identifier"},
    LoadCase{R("replace", "/id", "\"test_pr\""), "id", "'test_pr' is not a lowerCamelCase identifier"},
    LoadCase{R("replace", "/protocol", "\"modbus\""), "protocol", "'modbus' is not supported, expected 'pr'"},
    LoadCase{R("replace", "/deviceNo", "\"0x3114A\""), "deviceNo", "'0x3114A' does not fit into 16 bits"},
    LoadCase{R("replace", "/deviceNo", "\"0x1f\""), "deviceNo", "'0x1f' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("replace", "/deviceNo", "\"0x\""), "deviceNo", "'0x' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("replace", "/deviceNo", "\"1F\""), "deviceNo", "'1F' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("replace", "/maxReadLength", "0"), "maxReadLength", "must be at least 1"},
    LoadCase{R("replace", "/sources", "[]"), "sources", "at least one source is required"},
    LoadCase{R("replace", "/product", "\"\""), "product", "must not be empty"}), [](const auto& info) {
        // Names the cases device0, device1 and so on, by position.
        return "device" + std::to_string(info.index);
    });

// Location numbers must lie in 0..=7 and be unique. The end must be at least the start and fit in
// 21 bits, so 0x200000 (2^21) is refused while 0x1FFFFF loads in the last test. A start of 0x600
// fails the same check by passing the end.
INSTANTIATE_TEST_SUITE_P(Location, PrLoadCheck, testing::Values(
    LoadCase{R("replace", "/locations/1/location", "8"), "locations[1]", "location must be 0..=7"},
    LoadCase{R("replace", "/locations/1/location", "1"), "locations[1]", "location 1 listed twice"},
    LoadCase{R("replace", "/locations/0/name", "\"Ram\""), "locations[0]", "'Ram' is not a lowerCamelCase identifier"},
    LoadCase{R("replace", "/locations/0/start", "\"0x1f\""), "locations[0].start", "'0x1f' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("replace", "/locations/0/end", "\"0x100000000\""), "locations[0].end", "'0x100000000' does not fit into 32 bits"},
    LoadCase{R("replace", "/locations/0/end", "\"0x200000\""), "locations[0]", "end must be >= start and fit into 21 bits"},
    LoadCase{R("replace", "/locations/0/start", "\"0x600\""), "locations[0]", "end must be >= start and fit into 21 bits"}));

// Each type accepts only its own keys. An enum needs storage and a non-empty values map, bits
// needs a mask of 0x01..0xFF, and ascii needs length > 0. Range is refused for f32le and must fit
// the storage type with min <= max. Value names are refused when upper case and also when they
// start with a digit, as '4_20' shows. Defaults go through the same parser as put, so their
// messages repeat the put error after "default: ".
INSTANTIATE_TEST_SUITE_P(Field, PrLoadCheck, testing::Values(
    LoadCase{R("replace", "/layouts/config/0/id", "\"device_no\""), "layouts.config.device_no", "'device_no' is not a lowerCamelCase identifier"},
    LoadCase{R("replace", "/layouts/config/0/offset", "\"0x0g\""), "layouts.config.deviceNo.offset", "'0x0g' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("replace", "/layouts/config/0/type", "\"u32le\""), "layouts.config.deviceNo", "unknown type 'u32le'"},
    LoadCase{R("remove", "/layouts/config/1/storage", "null"), "layouts.config.inputType", "needs 'storage'"},
    LoadCase{R"([{"op": "replace", "path": "/layouts/live/0/type", "value": "enum"}, {"op": "add", "path": "/layouts/live/0/storage", "value": "u8"}])", "layouts.live.value", "needs 'values'"},
    LoadCase{R"([{"op": "replace", "path": "/layouts/live/0/type", "value": "enum"}, {"op": "add", "path": "/layouts/live/0/storage", "value": "u8"}, {"op": "add", "path": "/layouts/live/0/values", "value": {}}])", "layouts.live.value", "needs 'values'"},
    LoadCase{R("add", "/layouts/config/1/values/0x100", "\"big\""), "layouts.config.inputType", "value 0x100 does not fit into u8"},
    LoadCase{R("add", "/layouts/config/1/values/0x0a", "\"ten\""), "layouts.config.inputType.values", "'0x0a' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("add", "/layouts/config/1/values/0x01", "\"Volt\""), "layouts.config.inputType", "value name 'Volt' must be lower case [a-z0-9_]"},
    LoadCase{R("add", "/layouts/config/1/values/0x01", "\"4_20\""), "layouts.config.inputType", "value name '4_20' must be lower case [a-z0-9_]"},
    LoadCase{R("remove", "/layouts/config/3/mask", "null"), "layouts.config.flagA", "needs 'mask'"},
    LoadCase{R("replace", "/layouts/config/3/mask", "\"0x100\""), "layouts.config.flagA", "mask must be 0x01..0xFF"},
    LoadCase{R("replace", "/layouts/config/3/mask", "\"0x00\""), "layouts.config.flagA", "mask must be 0x01..0xFF"},
    LoadCase{R("replace", "/layouts/config/3/mask", "\"1\""), "layouts.config.flagA.mask", "'1' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("remove", "/layouts/config/2/length", "null"), "layouts.config.tag", "needs 'length' > 0"},
    LoadCase{R("replace", "/layouts/config/2/length", "0"), "layouts.config.tag", "needs 'length' > 0"},
    LoadCase{R("add", "/layouts/config/0/storage", "\"u8\""), "layouts.config.deviceNo", "'storage' is not allowed for type 'u16le'"},
    LoadCase{R("add", "/layouts/config/0/values", "{\"0x00\": \"a\"}"), "layouts.config.deviceNo", "'values' is not allowed for type 'u16le'"},
    LoadCase{R("add", "/layouts/config/0/mask", "\"0x01\""), "layouts.config.deviceNo", "'mask' is not allowed for type 'u16le'"},
    LoadCase{R("add", "/layouts/config/0/length", "2"), "layouts.config.deviceNo", "'length' is not allowed for type 'u16le'"},
    LoadCase{R("add", "/layouts/config/9/range", "{\"min\": 0, \"max\": 1}"), "layouts.config.calib", "'range' is not allowed for type 'f32le'"},
    LoadCase{R("replace", "/layouts/config/6/range", "{\"min\": 0, \"max\": 300}"), "layouts.config.level", "range 0..=300 invalid for type 'u8'"},
    LoadCase{R("replace", "/layouts/config/6/range", "{\"min\": 5, \"max\": 4}"), "layouts.config.level", "range 5..=4 invalid for type 'u8'"},
    LoadCase{R("replace", "/layouts/config/6/default", "null"), "layouts.config.level", "default must be a string, number or boolean"},
    LoadCase{R("replace", "/layouts/config/6/default", "[3]"), "layouts.config.level", "default must be a string, number or boolean"},
    LoadCase{R("replace", "/layouts/config/6/default", "10"), "layouts.config.level", "default: level: 10 outside 0..=9"},
    LoadCase{R("replace", "/layouts/config/2/default", "\"TAGNO12\""), "layouts.config.tag", "default: tag: needs at most 6 printable ASCII characters"},
    LoadCase{R("replace", "/layouts/config/7/default", "\"x\""), "layouts.config.password", "default: password: 'x' is not a whole number"},
    LoadCase{R("replace", "/layouts/config/5/default", "2"), "layouts.config.useCalib", "default: useCalib: '2' is not true/false"},
    LoadCase{R("replace", "/layouts/config/11/default", "\"bd 12\""), "layouts.config.spare", "default: spare: needs 2 upper-case hex pairs separated by single spaces"},
    LoadCase{R("replace", "/layouts/config/6/id", "\"tag\""), "layouts.config.tag", "duplicate field id"},
    LoadCase{R("replace", "/layouts/config/3/mask", "\"0x0C\""), "layouts.config", "fields 'flagA' and 'flagB' overlap"},
    LoadCase{R("replace", "/layouts/config/6/offset", "\"0x0A\""), "layouts.config", "fields 'useCalib' and 'level' overlap"},
    LoadCase{R("replace", "/layouts/config/2/offset", "\"0x04\""), "layouts.config", "fields 'tag' and 'flagA' overlap"}));

// A block needs a declared location and must stay in its readable range. 0x63 is refused while
// 0x62 loads in the last test, so a block may end exactly at the location's end. The two CRC bytes
// need at least one byte before them, and 0x1C is the highest offset accepted. A CRC at 0x1A
// overlaps the spare field.
INSTANTIATE_TEST_SUITE_P(Block, PrLoadCheck, testing::Values(
    LoadCase{R("replace", "/blocks/2/id", "\"Live\""), "blocks.Live", "'Live' is not a lowerCamelCase identifier"},
    LoadCase{R("replace", "/blocks/2/id", "\"config\""), "blocks.config", "duplicate block id"},
    LoadCase{R("replace", "/blocks/2/layout", "\"dispData\""), "blocks.live", "unknown layout 'dispData'"},
    LoadCase{R("replace", "/blocks/2/address", "\"100\""), "blocks.live.address", "'100' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("replace", "/blocks/2/location", "2"), "blocks.live", "location 2 is not declared"},
    LoadCase{R("replace", "/blocks/2/length", "0"), "blocks.live", "length must be at least 1"},
    LoadCase{R("replace", "/blocks/1/address", "\"0x63\""), "blocks.recovery", "block outside readable range of location 3"},
    LoadCase{R("replace", "/blocks/1/crc/offset", "\"0x00\""), "blocks.recovery", "crc must lie inside the block, after at least one byte"},
    LoadCase{R("replace", "/blocks/1/crc/offset", "\"0x1D\""), "blocks.recovery", "crc must lie inside the block, after at least one byte"},
    LoadCase{R("replace", "/blocks/1/crc/offset", "\"1C\""), "blocks.recovery.crc.offset", "'1C' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("replace", "/blocks/1/crc/offset", "\"0x1A\""), "blocks.recovery", "field 'spare' exceeds the block or overlaps its CRC"},
    LoadCase{R("replace", "/blocks/2/length", "1"), "blocks.live", "field 'value' exceeds the block or overlaps its CRC"},
    LoadCase{R("replace", "/blocks/0/write/address", "\"0x0G\""), "blocks.config.write.address", "'0x0G' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("replace", "/blocks/0/write/length", "40"), "blocks.config.write", "length must be a non-zero multiple of chunk"},
    LoadCase{R("replace", "/blocks/0/write/chunk", "0"), "blocks.config.write", "length must be a non-zero multiple of chunk"},
    LoadCase{R"([{"op": "replace", "path": "/blocks/0/write/length", "value": 16}, {"op": "replace", "path": "/blocks/0/write/chunk", "value": 16}])", "blocks.config.write", "region must cover the block and stay in the readable range"},
    LoadCase{R("replace", "/blocks/0/write/length", "160"), "blocks.config.write", "region must cover the block and stay in the readable range"},
    LoadCase{R("replace", "/blocks/0/write/address", "\"0x02\""), "blocks.config.write", "region must cover the block and stay in the readable range"},
    LoadCase{R("replace", "/blocks/0/write/activate/value", "\"0x100\""), "blocks.config.write", "activate.value must fit into a byte"},
    LoadCase{R("replace", "/blocks/0/write/activate/value", "\"1\""), "blocks.config.write.activate.value", "'1' is not a hex string like 0x1F (upper case)"},
    LoadCase{R("replace", "/blocks/0/write/activate/location", "5"), "blocks.config.write", "location 5 is not declared"},
    LoadCase{R("replace", "/blocks/0/write/activate/address", "\"0x10a\""), "blocks.config.write.activate.address", "'0x10a' is not a hex string like 0x1F (upper case)"}));

// The identification block and fields must exist in that block. Variants and variantField come as
// a pair. A variant value must fit 16 bits, and repeating either a code or a value counts as a
// duplicate variant.
INSTANTIATE_TEST_SUITE_P(Identification, PrLoadCheck, testing::Values(
    LoadCase{R("replace", "/identification/block", "\"factory\""), "identification.block", "unknown block 'factory'"},
    LoadCase{R("replace", "/identification/deviceNoField", "\"devNo\""), "identification.deviceNoField", "no field 'devNo' in block 'config'"},
    LoadCase{R("add", "/identification/variantField", "\"kind\""), "identification.variantField", "no field 'kind' in block 'config'"},
    LoadCase{R("add", "/identification/variantField", "\"level\""), "variants", "variants and identification.variantField must be given together"},
    LoadCase{R("add", "/variants", "[{\"code\": \"A\", \"value\": \"0x01\", \"name\": \"A\"}]"), "variants", "variants and identification.variantField must be given together"},
    LoadCase{R("add", "/variants", "[{\"code\": \"A\", \"value\": \"0x10000\", \"name\": \"A\"}]"), "variants[0].value", "'0x10000' does not fit into 16 bits"},
    LoadCase{R("add", "/variants", "[{\"code\": \"A\", \"value\": \"0x01\", \"name\": \"A\"}, {\"code\": \"B\", \"value\": \"0x01\", \"name\": \"B\"}]"), "variants[1]", "duplicate variant"},
    LoadCase{R("add", "/variants", "[{\"code\": \"A\", \"value\": \"0x01\", \"name\": \"A\"}, {\"code\": \"A\", \"value\": \"0x02\", \"name\": \"B\"}]"), "variants[1]", "duplicate variant"}));

// Each patch is applied alone to the fresh fixture. EXPECT keeps the loop going, so every edge
// that fails to load is reported.
TEST(PrDevice, edge_values_that_load) {
    const char* patches[] = {
        R("replace", "/locations/0/end", "\"0x1FFFFF\""),
        R("replace", "/deviceNo", "\"0x0\""),
        // the block's last byte is the location's end
        R("replace", "/blocks/1/address", "\"0x62\""),
        // the CRC's second byte is the block's last byte: already so in the fixture; a 64-byte region with chunk 32
        R("replace", "/blocks/0/write/chunk", "64"),
        // two bits fields with distinct masks share a byte
        R("replace", "/layouts/config/4/mask", "\"0x02\""),
        R("replace", "/layouts/config/2/default", "\"ABCDEF\""),
    };
    for (const char* p : patches) {
        auto d = PrDevice::from_json(patched(pr_fixture, p));
        EXPECT_TRUE(d) << p << ": " << d.error().text();
    }
}

#undef R

}  // namespace
}  // namespace qelva::devices
