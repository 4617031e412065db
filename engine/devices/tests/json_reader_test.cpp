/*
 * Checks that loading reports JSON-level problems with the key and its one-based line and column:
 * wrong types, unknown, duplicate and missing keys, and syntax. It also tests the position
 * bookkeeping and limits of detail::parse_json directly. The last test shows which object-valued
 * keys tolerate extra keys.
 */
#include <gtest/gtest.h>

#include "engine/devices/detail/json_tree.hpp"
#include "engine/devices/device.hpp"
#include "engine/devices/modbus_device.hpp"
#include "engine/devices/tests/fixtures.hpp"

namespace qelva::devices {
namespace {

using test::patched;
using test::pr_fixture;

// The fixture's text with one line replaced, so that positions are known.
std::string with_line(const char* fixture, std::string_view from, std::string_view to) {
    // Unlike patched, this keeps the fixture's layout, so expected positions stay valid.
    std::string text = fixture;
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // Only the first match is replaced, so from must be unique in the fixture for the edit to land
    // on the line the expected message names.
    text.replace(at, from.size(), to);
    return text;
}

struct ReaderCase {
    std::string text;
    std::string message;  // the whole text of the load error
};

// maxReadLength column 20: two spaces of indent, the 15-character quoted key, a colon and a space
// put the value at column 20.
TEST(JsonReader, names_the_key_and_its_line_and_column) {
    const ReaderCase cases[] = {
        // wrong type
        {with_line(pr_fixture, R"("maxReadLength": 64,)", R"("maxReadLength": "64",)"),
         "invalid device file: 'maxReadLength' at line 7, column 20 must be an integer 0..65535, not a string"},
        {with_line(pr_fixture, R"("maxReadLength": 64,)", R"("maxReadLength": 65536,)"),
         "invalid device file: 'maxReadLength' at line 7, column 20 must be an integer 0..65535, not 65536"},
        {with_line(pr_fixture, R"("rts": true)", R"("rts": 1)"),
         "invalid device file: 'rts' at line 6, column 41 must be true or false, not 1"},
        // unknown key, also inside objects that define few keys
        {with_line(pr_fixture, R"("product": "TEST-1",)", R"("prodcut": "TEST-1",)"),
         "invalid device file: unknown key 'prodcut' in 'device' at line 13, column 3"},
        {with_line(pr_fixture, R"("order": "be"},)", R"("order": "be", "note": "x"},)"),
         "invalid device file: unknown key 'note' in 'crc' at line 40, column 47"},
        // duplicate key, which a plain parse would silently merge
        {with_line(pr_fixture, R"("protocol": "pr",)", R"("protocol": "pr", "protocol": "pr",)"),
         "invalid device file: duplicate key 'protocol' at line 4, column 21"},
        // missing key
        {with_line(pr_fixture, R"("deviceNo": "0x3114",)", ""),
         "invalid device file: missing key 'deviceNo' in 'device' at line 1, column 1"},
        // syntax
        {with_line(pr_fixture, R"("maxReadLength": 64,)", R"("maxReadLength": 64,,)"),
         "invalid device file: parse error at line 7, column 23: syntax error while parsing object key - "
         "unexpected ','; expected string literal"},
    };
    // Every case must fail as a json-kind error, apart from the content errors that later checks
    // give.
    for (const auto& c : cases) {
        auto d = PrDevice::from_json(c.text);
        ASSERT_FALSE(d) << c.message;
        EXPECT_EQ(d.error().kind, LoadError::Kind::json);
        EXPECT_EQ(d.error().text(), c.message);
    }
}

// Columns count characters, not UTF-8 bytes, which the positions after the two-byte ö show.
TEST(JsonReader, counts_columns_in_characters_and_rejects_deep_nesting) {
    auto tree = detail::parse_json("{\"ä\": 1,\n  \"ö\": [true, {\"x\": null}]}");
    ASSERT_TRUE(tree) << tree.error();
    EXPECT_EQ(tree->key_pos[1].line, 2u);
    EXPECT_EQ(tree->key_pos[1].column, 3u);
    const auto& array = tree->values[1];
    EXPECT_EQ(array.pos.column, 8u);
    EXPECT_EQ(array.items[1].pos.column, 15u);
    EXPECT_EQ(array.items[1].key_pos[0].column, 16u);

    // 100 opening brackets pass the 64-level limit; the error points at column 65, the 65th
    // bracket, the first one too deep.
    std::string deep(100, '[');
    deep += std::string(100, ']');
    auto refused = detail::parse_json(deep);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "values nested deeper than 64 levels at line 1, column 65");

    // An empty text, text after the value, and a number beyond double range are all refused.
    EXPECT_FALSE(detail::parse_json(""));
    EXPECT_FALSE(detail::parse_json("{} x"));
    EXPECT_FALSE(detail::parse_json("[1e999]"));
}

// Patch paths go by index: in the PR layout 8 is aOutLo and 9 is calib, and Modbus field 3 of
// block 0 is inputLow.
TEST(JsonReader, object_forms_of_unit_divisor_and_scale_ignore_unknown_keys) {
    auto pr = PrDevice::from_json(patched(pr_fixture, R"([
        {"op": "add", "path": "/layouts/config/9/unit/comment", "value": "x"},
        {"op": "replace", "path": "/layouts/config/8/divisor",
         "value": {"byField": "inputType", "values": {"0x00": 10}, "default": 1, "comment": "x"}}])"));
    EXPECT_TRUE(pr) << pr.error().text();
    auto mb = ModbusDevice::from_json(patched(test::modbus_fixture, R"([
        {"op": "add", "path": "/blocks/0/fields/3/scale/comment", "value": "x"}])"));
    EXPECT_TRUE(mb) << mb.error().text();
    // ... but a label does not
    auto label = PrDevice::from_json(patched(pr_fixture, R"([
        {"op": "add", "path": "/groups/0/label/note", "value": "x"}])"));
    // A label object refuses the extra key, and as a json-kind error rather than a content one.
    ASSERT_FALSE(label);
    EXPECT_EQ(label.error().kind, LoadError::Kind::json);
}

}  // namespace
}  // namespace qelva::devices
