/*
 * Checks that loading a PR or Modbus device description rejects faulty presentation data with a
 * message that names the JSON location and the reason, and that it accepts the valid variants.
 * Each case starts from a shared fixture and applies a small JSON Patch with test::patched. It
 * then loads the result and compares the full error text "invalid device file at {path}:
 * {message}". One parameterised test serves three case lists. The remaining tests check what lands
 * in the model, the rules for live blocks, that these checks run before a block's format checks,
 * and how raw_number reads 0x-hex.
 */
#include <gtest/gtest.h>

#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"
#include "engine/devices/presentation.hpp"
#include "engine/devices/tests/fixtures.hpp"

namespace qelva::devices {
namespace {

using test::LoadCase;
using test::patched;

// Parameterised over LoadCase, which carries a patch, the expected error path and the expected
// message.
class PrPresentationCheck : public testing::TestWithParam<LoadCase> {};

TEST_P(PrPresentationCheck, fails_with_its_path_and_message) {
    const auto& c = GetParam();
    auto d = PrDevice::from_json(patched(test::pr_fixture, c.patch));
    // ASSERT rather than EXPECT, so that d.error() is never read when the load succeeds.
    ASSERT_FALSE(d) << "loaded although " << c.message;
    // The expected path uses ids, not patch indices. For example, "/layouts/config/10/note" is
    // reported at "layouts.config.bias", so the test also checks that the loader names the field
    // it blames.
    EXPECT_EQ(d.error().text(), std::string("invalid device file at ") + c.path + ": " + c.message);
}

// Builds a one-operation JSON Patch by literal concatenation. op and path are put inside quotes,
// but value is pasted as raw JSON, so a string value needs its own escaped quotes. For example,
// R("add", "/groups/-", "{}") gives [{"op": "add", "path": "/groups/-", "value": {}}].
#define R(op, path, value) R"([{"op": ")" op R"(", "path": ")" path R"(", "value": )" value "}]"
// Prefix for fields of the config layout: C "9/unit" becomes "/layouts/config/9/unit".
#define C "/layouts/config/"

// The fixture has a single group, 'input'. Appending a second group makes it groups[1], so a
// duplicate id is blamed on the later entry. An empty label in either language gives the one
// message naming both.
INSTANTIATE_TEST_SUITE_P(Groups, PrPresentationCheck, testing::Values(
    LoadCase{R("add", "/groups/-", "{\"id\": \"input\", \"label\": {\"de\": \"E\", \"en\": \"I\"}}"), "groups[1]", "group 'input' listed twice"},
    LoadCase{R("add", "/groups/-", "{\"id\": \"Output\", \"label\": {\"de\": \"A\", \"en\": \"O\"}}"), "groups[1]", "'Output' is not a lowerCamelCase identifier"},
    LoadCase{R("replace", "/groups/0/label/en", "\"\""), "groups[0]", "label.de and label.en must not be empty"}));

// Field rules. Field 10 ('bias') is hidden and needs a note but takes no group or visibleIf.
// valueLabels must cover exactly the field's value names: a missing 'volt' and an extra 'ohm' are
// both errors. Unit and divisor maps are keyed by the 0x-hex raw values of an enum field, which
// may sit in another block. Every divisor branch, default included, must be at least 1. The values
// in a condition must suit the field it names: the string "true" is rejected for the boolean
// useCalib, and values appear in the message in their JSON form ("Volt" quoted, 3 and true bare).
INSTANTIATE_TEST_SUITE_P(Fields, PrPresentationCheck, testing::Values(
    LoadCase{R("remove", C "10/note", "null"), "layouts.config.bias", "hidden needs a note saying why"},
    LoadCase{R("add", C "10/group", "\"input\""), "layouts.config.bias", "hidden fields take no group or visibleIf"},
    LoadCase{R("add", C "10/visibleIf", "[{\"field\": \"useCalib\", \"in\": [true]}]"), "layouts.config.bias", "hidden fields take no group or visibleIf"},
    LoadCase{R("add", C "6/group", "\"output\""), "layouts.config.level", "group 'output' is not in 'groups'"},
    LoadCase{R("add", C "6/valueLabels", "{}"), "layouts.config.level", "valueLabels on a field without values"},
    LoadCase{R("add", C "1/valueLabels", R"({"temp": {"de": "T", "en": "T"}, "curr": {"de": "S", "en": "C"}})"), "layouts.config.inputType", "valueLabels: no label for 'volt'"},
    LoadCase{R("add", C "1/valueLabels", R"({"temp": {"de": "T", "en": "T"}, "curr": {"de": "S", "en": "C"}, "volt": {"de": "V", "en": "V"}, "ohm": {"de": "O", "en": "O"}})"), "layouts.config.inputType", "valueLabels: 'ohm' is not a value name"},
    LoadCase{R("add", C "6/unit", "\"\""), "layouts.config.level", "unit is empty"},
    LoadCase{R("add", C "9/unit/default", "\"\""), "layouts.config.calib", "unit is empty"},
    LoadCase{R("replace", C "9/unit/values/0x03", "\"\""), "layouts.config.calib", "unit is empty"},
    LoadCase{R("add", C "9/unit/values/0x02", "\"Ohm\""), "layouts.config.calib", "0x02 is not a value of 'inputType'"},
    LoadCase{R("add", C "9/unit/values/2", "\"Ohm\""), "layouts.config.calib", "'2' is not 0x-hex"},
    LoadCase{R("replace", C "9/unit/byField", "\"level\""), "layouts.config.calib", "'level' is not an enum field of this block"},
    LoadCase{R("add", C "6/unit", "{\"fromField\": \"level\"}"), "layouts.config.level", "unit.fromField: 'level' is not a text field of this block"},
    LoadCase{R("add", C "6/unit", "{\"fromField\": \"tag\", \"block\": \"live\"}"), "layouts.config.level", "unit.fromField: 'tag' is not a text field of block 'live'"},
    LoadCase{R("add", "/layouts/live/0/unit", R"({"byField": "level", "block": "config", "values": {"0x00": "mA"}})"), "layouts.live.value", "unit.byField: 'level' is not an enum field of block 'config'"},
    LoadCase{R("add", "/layouts/live/0/unit", R"({"byField": "inputType", "block": "config", "values": {"0x07": "mA"}})"), "layouts.live.value", "0x07 is not a value of 'inputType'"},
    LoadCase{R("replace", C "8/divisor", "0"), "layouts.config.aOutLo", "divisor must be at least 1"},
    LoadCase{R("replace", C "8/divisor", R"({"byField": "inputType", "values": {"0x00": 10}, "default": 0})"), "layouts.config.aOutLo", "divisor must be at least 1"},
    LoadCase{R("replace", C "8/divisor", R"({"byField": "inputType", "values": {"0x00": 0}, "default": 1})"), "layouts.config.aOutLo", "divisor must be at least 1"},
    LoadCase{R("replace", C "8/divisor", R"({"byField": "inputType", "values": {"0x07": 10}, "default": 1})"), "layouts.config.aOutLo", "0x07 is not a value of 'inputType'"},
    LoadCase{R("replace", C "8/divisor", R"({"byField": "inputType", "values": {"x7": 10}, "default": 1})"), "layouts.config.aOutLo", "'x7' is not 0x-hex"},
    LoadCase{R("replace", C "8/divisor", R"({"byField": "useCalib", "values": {"0x01": 10}, "default": 1})"), "layouts.config.aOutLo", "'useCalib' is not an enum field of this block"},
    LoadCase{R("add", C "9/visibleIf/-", R"({"field": "calib", "in": ["x"]})"), "layouts.config.calib.visibleIf[2]", "a field cannot depend on itself"},
    LoadCase{R("add", C "9/visibleIf/-", R"({"field": "value", "in": [1]})"), "layouts.config.calib.visibleIf[2]", "'value' is not a field of this block"},
    LoadCase{R("add", C "9/visibleIf/-", R"({"field": "level", "in": []})"), "layouts.config.calib.visibleIf[2]", "'in' is empty"},
    LoadCase{R("replace", C "9/visibleIf/0/in/1", "\"Volt\""), "layouts.config.calib.visibleIf[0]", "\"Volt\" is not a value of 'inputType'"},
    LoadCase{R("replace", C "9/visibleIf/0/in/1", "3"), "layouts.config.calib.visibleIf[0]", "3 is not a value of 'inputType'"},
    LoadCase{R("replace", C "9/visibleIf/0/in/1", "true"), "layouts.config.calib.visibleIf[0]", "true is not a value of 'inputType'"},
    LoadCase{R("replace", C "9/visibleIf/1/in/0", "\"true\""), "layouts.config.calib.visibleIf[1]", "\"true\" is not a value of 'useCalib'"},
    LoadCase{R("replace", C "9/visibleIf/1/field", "\"flagB\""), "layouts.config.calib.visibleIf[1]", "true is not a value of 'flagB'"},
    LoadCase{R("replace", C "9/visibleIf/1/field", "\"level\""), "layouts.config.calib.visibleIf[1]", "true is not a value of 'level'"}));

// Plausible ranges and least spans: ordered, on conditions and fields the block has.
INSTANTIATE_TEST_SUITE_P(Ranges, PrPresentationCheck, testing::Values(
    LoadCase{R("add", C "8/plausibleRange", R"([{"if": [{"field": "inputType", "in": ["temp"]}], "min": 5, "max": -5}])"), "layouts.config.aOutLo.plausibleRange[0]", "min above max"},
    LoadCase{R("add", C "8/plausibleRange", R"([{"if": [{"field": "inputType", "in": ["steam"]}], "min": -5, "max": 5}])"), "layouts.config.aOutLo.plausibleRange[0].if[0]", "\"steam\" is not a value of 'inputType'"},
    LoadCase{R("add", C "8/plausibleRange", R"([{"if": [{"field": "sensor", "in": ["pt"]}], "min": -5, "max": 5}])"), "layouts.config.aOutLo.plausibleRange[0].if[0]", "'sensor' is not a field of this block"},
    LoadCase{R("add", C "8/minSpan", R"({"from": "aOutLo", "span": 1})"), "layouts.config.aOutLo.minSpan", "a field cannot depend on itself"},
    LoadCase{R("add", C "8/minSpan", R"({"from": "tag", "span": 1})"), "layouts.config.aOutLo.minSpan", "'tag' is not a number field of this block"},
    LoadCase{R("add", C "8/minSpan", R"({"from": "level", "span": -1})"), "layouts.config.aOutLo.minSpan", "span must not be negative"}));

// A plausible range with two conditions, and a least span, come through into the field's ui model.
// The note is accepted but not stored anywhere this test reads.
TEST(Presentation, plausible_ranges_and_spans_load_into_the_model) {
    // Two operations in one patch: both go on field 8 of the config layout, which the model knows
    // as aOutLo.
    auto d = PrDevice::from_json(patched(test::pr_fixture, R"([
        {"op": "add", "path": "/layouts/config/8/plausibleRange", "value": [
            {"if": [{"field": "inputType", "in": ["temp"]}, {"field": "useCalib", "in": [true]}], "min": -2000, "max": 8500, "note": "IEC 60751"}]},
        {"op": "add", "path": "/layouts/config/8/minSpan", "value": {"from": "level", "span": 10}}])"));
    ASSERT_TRUE(d) << d.error().text();
    const PrField* f = d->block("config")->field("aOutLo");
    ASSERT_EQ(f->ui.plausible_range.size(), 1u);
    EXPECT_EQ(f->ui.plausible_range[0].min, -2000);
    EXPECT_EQ(f->ui.plausible_range[0].max, 8500);
    // Conditions keep their order and their JSON kind: "temp" stays a string and true stays a
    // bool.
    EXPECT_EQ(f->ui.plausible_range[0].when,
              (std::vector<Condition>{{"inputType", {std::string("temp")}}, {"useCalib", {true}}}));
    // from names another number field of the same block, and span 10 is non-negative, which the
    // Ranges cases require.
    EXPECT_EQ(f->ui.min_span, (MinSpan{"level", 10}));
}

// Variants close to the rejected cases that must still load, each checked on its own so that one
// failure does not hide the others.
TEST(Presentation, conditions_and_units_that_load) {
    // a condition on a single-bit bits field without values
    auto ok = PrDevice::from_json(patched(test::pr_fixture, R("replace", C "9/visibleIf/1/field", "\"flagA\"")));
    EXPECT_TRUE(ok) << ok.error().text();
    // "0x0a" is read like "0x0A": both name the same raw value
    auto lower = PrDevice::from_json(patched(test::pr_fixture, R"([
        {"op": "add", "path": "/layouts/config/1/values/0x0A", "value": "ten"},
        {"op": "add", "path": "/layouts/config/9/unit/values/0x0a", "value": "x"}])"));
    EXPECT_TRUE(lower) << lower.error().text();
    // A hidden field may carry a label; only group and visibleIf are refused for it.
    auto hidden = PrDevice::from_json(patched(test::pr_fixture, R"([{"op": "add", "path": "/layouts/config/10/label", "value": {"de": "a", "en": "b"}}])"));
    EXPECT_TRUE(hidden) << hidden.error().text();
    // 'tag' is not a text field of block 'live' but is one of block 'recovery', so naming the
    // block decides the outcome.
    auto from_block = PrDevice::from_json(patched(test::pr_fixture, R"([{"op": "add", "path": "/layouts/live/0/unit", "value": {"fromField": "tag", "block": "recovery"}}])"));
    EXPECT_TRUE(from_block) << from_block.error().text();
    // 0x03 is a value of config's inputType, while 0x07 is not, as the Fields cases show.
    auto by_block = PrDevice::from_json(patched(test::pr_fixture, R"([{"op": "add", "path": "/layouts/live/0/unit", "value": {"byField": "inputType", "block": "config", "values": {"0x03": "mA"}}}])"));
    EXPECT_TRUE(by_block) << by_block.error().text();
    // Labels for exactly temp, curr and volt, the three value names the rejected cases imply.
    auto labels = PrDevice::from_json(patched(test::pr_fixture, R"([{"op": "add", "path": "/layouts/config/1/valueLabels", "value":
        {"temp": {"de": "T", "en": "T"}, "curr": {"de": "S", "en": "C"}, "volt": {"de": "V", "en": "V"}}}])"));
    EXPECT_TRUE(labels) << labels.error().text();
}

// What the live view reads is the description's word: a block marked live,
// which is never written and never the one that identifies the device.
TEST(Presentation, live_blocks_are_never_written_nor_identify_the_device) {
    // PR cases: marking the config block live, and pointing identification at the live block.
    const LoadCase pr_cases[] = {
        {R("add", "/blocks/0/live", "true"), "blocks.config", "a live block is never written"},
        {R("replace", "/identification/block", "\"live\""), "identification.block", "a live block identifies no device"},
    };
    for (const auto& c : pr_cases) {
        auto d = PrDevice::from_json(patched(test::pr_fixture, c.patch));
        ASSERT_FALSE(d) << "loaded although " << c.message;
        EXPECT_EQ(d.error().text(), std::string("invalid device file at ") + c.path + ": " + c.message);
    }
    // The Modbus loader words the first message differently ("writable"). It blames the
    // identification as a whole, and it does so when block 1 itself is marked live.
    const LoadCase modbus_cases[] = {
        {R("add", "/blocks/0/live", "true"), "blocks.config", "a live block is never writable"},
        {R("add", "/blocks/1/live", "true"), "identification", "a live block identifies no device"},
    };
    for (const auto& c : modbus_cases) {
        auto d = ModbusDevice::from_json(patched(test::modbus_fixture, c.patch));
        ASSERT_FALSE(d) << "loaded although " << c.message;
        EXPECT_EQ(d.error().text(), std::string("invalid device file at ") + c.path + ": " + c.message);
    }
    // The unpatched fixture already has one live block and one block that is not, so the flag is
    // read from the file rather than defaulted.
    auto pr = PrDevice::from_json(test::pr_fixture);
    ASSERT_TRUE(pr) << pr.error().text();
    EXPECT_TRUE(pr->block("live")->live);
    EXPECT_FALSE(pr->block("recovery")->live);
}

// The patch introduces two faults: a presentation fault in field 7 ('damping') and the unknown
// type u99 in field 8. Only the presentation message is returned, which shows that those checks
// come first.
TEST(Presentation, runs_before_the_format_checks_of_a_block_and_covers_modbus_fields) {
    // A presentation problem of a Modbus block is found before its fields are converted.
    auto d = ModbusDevice::from_json(patched(test::modbus_fixture, R"([
        {"op": "replace", "path": "/blocks/0/fields/7/visibleIf/0/field", "value": "sensorType"},
        {"op": "replace", "path": "/blocks/0/fields/8/type", "value": "u99"}])"));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().text(), "invalid device file at blocks.config.damping.visibleIf[0]: true is not a value of 'sensorType'");

    // The same presentation rules apply to Modbus blocks, with paths under "blocks." instead of
    // "layouts.".
    const LoadCase cases[] = {
        {R("add", "/blocks/0/fields/0/group", "\"output\""), "blocks.config.sensorType", "group 'output' is not in 'groups'"},
        {R("add", "/blocks/0/fields/0/valueLabels", R"({"current_5a": {"de": "5 A", "en": "5 A"}})"), "blocks.config.sensorType", "valueLabels: no label for 'current_25ma'"},
        {R("replace", "/blocks/2/fields/0/unit/block", "\"identity\""), "blocks.process.inputValue", "unit.fromField: 'engineeringUnit' is not a text field of block 'identity'"},
        {R("replace", "/blocks/0/fields/3/unit/fromField", "\"inputLow\""), "blocks.config.inputLow", "unit.fromField: 'inputLow' is not a text field of this block"},
        {R("add", "/blocks/0/fields/3/unit", R"({"byField": "sensorType", "values": {"0x30": "A", "0x32": "B"}})"), "blocks.config.inputLow", "0x32 is not a value of 'sensorType'"},
    };
    for (const auto& c : cases) {
        auto m = ModbusDevice::from_json(patched(test::modbus_fixture, c.patch));
        // Prints the patch, so a case that loads by mistake shows which one it was.
        ASSERT_FALSE(m) << c.patch;
        EXPECT_EQ(m.error().text(), std::string("invalid device file at ") + c.path + ": " + c.message);
    }
}

// raw_number returns the number, or an error text quoting the input.
TEST(Presentation, raw_number_reads_either_case) {
    // The hex digits are read regardless of case, matching the unit key 0x0a that the earlier test
    // accepts against value 0x0A.
    EXPECT_EQ(raw_number("0x0a"), 10u);
    EXPECT_EQ(raw_number("0x0A"), 10u);
    // 0xFFFFFFFF is the largest accepted value and 0x100000000 is rejected, so results are limited
    // to 32 bits.
    EXPECT_EQ(raw_number("0xFFFFFFFF"), 0xFFFFFFFFu);
    EXPECT_EQ(raw_number("0x100000000").error(), "'0x100000000' is not 0x-hex");
    // A prefix with no digits, and plain decimal without the prefix, are both rejected.
    EXPECT_EQ(raw_number("0x").error(), "'0x' is not 0x-hex");
    EXPECT_EQ(raw_number("10").error(), "'10' is not 0x-hex");
}

#undef C
#undef R

}  // namespace
}  // namespace qelva::devices
