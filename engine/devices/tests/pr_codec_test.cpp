/*
 * Checks the field codec and block operations of the fixture device: parsing text into raw bytes
 * for each field type, bit-mask fields, decoding bytes back into values, the block CRC, defaults,
 * set, and the write requests for a block's region. Each test builds an image, which is a plain
 * byte vector sized from a field or block. It runs put, decode_field, decode_text or a PrBlock
 * method on that image and compares the bytes, decoded values, JSON dumps or whole error texts, so
 * rewording any message breaks these tests.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "engine/devices/device.hpp"
#include "engine/devices/field_codec.hpp"
#include "engine/devices/tests/fixtures.hpp"

namespace qelva::devices {
namespace {

using Image = std::vector<std::uint8_t>;

// Applies a patch list to the shared fixture before loading. The default "[]" loads it unchanged.
// A non-fatal EXPECT is used because gtest's ASSERT macros only compile in functions returning
// void.
PrDevice fixture(const char* patch = "[]") {
    auto d = PrDevice::from_json(test::patched(test::pr_fixture, patch));
    EXPECT_TRUE(d) << d.error().text();
    return *d;
}

// Every field is named "f", so every error text below starts with "f: ". The second argument is
// the mask for bits fields and the length for ascii and bytes fields. Other types ignore it, and
// kind.size() derives their width from the type.
PrField make_field(PrFieldType type, std::uint32_t size_or_mask = 0, std::optional<Range> range = std::nullopt) {
    PrField f;
    f.id = "f";
    f.kind.type = type;
    if (type == PrFieldType::bits) f.kind.mask = static_cast<std::uint8_t>(size_or_mask);
    if (type == PrFieldType::ascii || type == PrFieldType::bytes) f.kind.length = size_or_mask;
    f.range = range;
    return f;
}

// The text is encoded into a zero field; `bytes` is what must be written, or
// `error` the message of the refusal.
struct PutCase {
    PrField field;
    std::string text;
    Image bytes;
    // An empty error means the case must succeed; the loop below picks its branch on this.
    std::string error;
};

TEST(PrCodec, put_accepts_and_refuses_texts_by_type) {
    const PrField u8 = make_field(PrFieldType::u8);
    const PrField u16_ranged = make_field(PrFieldType::u16le, 0, Range{1, 9999});
    const PrField u16 = make_field(PrFieldType::u16le);
    const PrField i32 = make_field(PrFieldType::i32le);
    const PrField f32 = make_field(PrFieldType::f32le);
    const PrField boolean = make_field(PrFieldType::boolean);
    // The names are given out of value order. The refusal message for "Volt" lists them as temp,
    // volt, b2a, which is ascending raw value 0x0000, 0x0004, 0x0B2A. Matching is case-sensitive.
    PrField enumeration = make_field(PrFieldType::enumeration);
    enumeration.kind.storage = Storage::u16le;
    enumeration.kind.values = {{0x0000, "temp"}, {0x0B2A, "b2a"}, {0x0004, "volt"}};
    const PrField ascii = make_field(PrFieldType::ascii, 6);
    const PrField bytes = make_field(PrFieldType::bytes, 3);

    // Worked values: 9999 is 0x270F, so little-endian storage gives 0F 27. -2 as i32 is FFFFFFFE,
    // stored low byte first. 1.5 is the float 0x3FC00000, stored as 00 00 C0 3F. Whole numbers
    // accept a leading '+' but no hex prefix, spaces or empty text. A number too large to parse is
    // reported as not a whole number rather than out of range. Floats refuse inf, nan, 1e39
    // (beyond float range) and comma decimals. Ascii keeps leading spaces and zero-pads to its
    // length.
    const PutCase cases[] = {
        {u8, "12", {12}, ""},
        {u8, "+12", {12}, ""},
        {u8, "0x12", {}, "f: '0x12' is not a whole number"},
        {u8, " 12", {}, "f: ' 12' is not a whole number"},
        {u8, "12 ", {}, "f: '12 ' is not a whole number"},
        {u8, "", {}, "f: '' is not a whole number"},
        {u8, "-", {}, "f: '-' is not a whole number"},
        {u8, "256", {}, "f: 256 outside 0..=255"},
        {u8, "99999999999999999999", {}, "f: '99999999999999999999' is not a whole number"},
        {u16_ranged, "0", {}, "f: 0 outside 1..=9999"},
        {u16_ranged, "9999", {0x0F, 0x27}, ""},
        {u16, "65536", {}, "f: 65536 outside 0..=65535"},
        {i32, "-2", {0xFE, 0xFF, 0xFF, 0xFF}, ""},
        {i32, "-2147483648", {0x00, 0x00, 0x00, 0x80}, ""},
        {i32, "2147483648", {}, "f: 2147483648 outside -2147483648..=2147483647"},
        {f32, "1.5", {0x00, 0x00, 0xC0, 0x3F}, ""},
        {f32, "1e3", {0x00, 0x00, 0x7A, 0x44}, ""},
        {f32, "-0.25", {0x00, 0x00, 0x80, 0xBE}, ""},
        {f32, ".5", {0x00, 0x00, 0x00, 0x3F}, ""},
        {f32, "inf", {}, "f: 'inf' is not a number"},
        {f32, "Infinity", {}, "f: 'Infinity' is not a number"},
        {f32, "nan", {}, "f: 'nan' is not a number"},
        {f32, "1e39", {}, "f: '1e39' is not a number"},
        {f32, "1,5", {}, "f: '1,5' is not a number"},
        {boolean, "true", {1}, ""},
        {boolean, "1", {1}, ""},
        {boolean, "false", {0}, ""},
        {boolean, "0", {0}, ""},
        {boolean, "TRUE", {}, "f: 'TRUE' is not true/false"},
        {enumeration, "b2a", {0x2A, 0x0B}, ""},
        {enumeration, "Volt", {}, "f: 'Volt' is not one of temp, volt, b2a"},
        {ascii, "ABCDEF", {'A', 'B', 'C', 'D', 'E', 'F'}, ""},
        {ascii, " AB", {' ', 'A', 'B', 0, 0, 0}, ""},
        {ascii, "", {0, 0, 0, 0, 0, 0}, ""},
        {ascii, "ABCDEFG", {}, "f: needs at most 6 printable ASCII characters"},
        {ascii, "A\tB", {}, "f: needs at most 6 printable ASCII characters"},
        {ascii, "\xC3\xA4", {}, "f: needs at most 6 printable ASCII characters"},
        {bytes, "BD 12 00", {0xBD, 0x12, 0x00}, ""},
        {bytes, "bd 12 00", {}, "f: needs 3 upper-case hex pairs separated by single spaces"},
        {bytes, "BD  12 00", {}, "f: needs 3 upper-case hex pairs separated by single spaces"},
        {bytes, "BD 12", {}, "f: needs 3 upper-case hex pairs separated by single spaces"},
        {bytes, "BD 12 00 ", {}, "f: needs 3 upper-case hex pairs separated by single spaces"},
    };
    for (const auto& c : cases) {
        // Every case starts from a zeroed image of exactly the field's size. That is what lets a
        // refused case compare against a fresh zero image to prove put wrote nothing.
        Image image(c.field.kind.size(), 0);
        auto ok = put(c.field, image, c.text);
        if (c.error.empty()) {
            // ASSERT stops at the first failing case, so a later case never runs against a broken
            // state.
            ASSERT_TRUE(ok) << c.text << ": " << ok.error().text();
            EXPECT_EQ(image, c.bytes) << c.text;
        } else {
            ASSERT_FALSE(ok) << c.text;
            EXPECT_EQ(ok.error().text(), c.error);
            EXPECT_EQ(image, Image(c.field.kind.size(), 0)) << "written although refused: " << c.text;
        }
    }
}

// Mask 0x0C covers bits 2 and 3. Writing 3 shifts it to 0x0C, and 0xF3 | 0x0C = 0xFF. Writing 0
// clears only those two bits, giving 0xF3 again. "true" counts as 1, giving 0xF3 | 0x04 = 0xF7.
// The allowed range 0..=3 comes from the mask's two-bit width.
TEST(PrCodec, bits_keep_the_other_bits_of_their_byte) {
    const PrField two = make_field(PrFieldType::bits, 0x0C);
    Image byte = {0xF3};
    ASSERT_TRUE(put(two, byte, "3"));
    EXPECT_EQ(byte[0], 0xFF);
    ASSERT_TRUE(put(two, byte, "0"));
    EXPECT_EQ(byte[0], 0xF3);
    ASSERT_TRUE(put(two, byte, "true"));
    EXPECT_EQ(byte[0], 0xF7);
    EXPECT_EQ(put(two, byte, "4").error().text(), "f: 4 outside 0..=3");
    EXPECT_EQ(put(two, byte, "yes").error().text(), "f: 'yes' is not a whole number");

    // Decoding masks and shifts down to the mask's lowest bit: 0x08 & 0x0C = 0x08, shifted right
    // by 2, gives 2. A one-bit mask decodes as Bool instead. 0xEF sets every bit except 0x10 and
    // still reads false, so bits outside the mask are ignored.
    EXPECT_EQ(decode_field(two, Image{0x08}), Value{Unsigned{2}});
    EXPECT_EQ(decode_field(make_field(PrFieldType::bits, 0x10), Image{0x10}), Value{Bool{true}});
    EXPECT_EQ(decode_field(make_field(PrFieldType::bits, 0x10), Image{0xEF}), Value{Bool{false}});
}

TEST(PrCodec, decode_turns_bytes_that_do_not_fit_into_invalid) {
    // A boolean byte other than 0 or 1 becomes Invalid with the raw bytes. Its JSON form is an
    // object holding those bytes as upper-case hex.
    EXPECT_EQ(decode_field(make_field(PrFieldType::boolean), Image{0x02}), Value{Invalid{{0x02}}});
    EXPECT_EQ(to_json(decode_field(make_field(PrFieldType::boolean), Image{0x02})).dump(), R"({"invalid":"02"})");
    // Signed types sign-extend: little-endian FE FF is 0xFFFE, which is -2.
    EXPECT_EQ(decode_field(make_field(PrFieldType::i16le), Image{0xFE, 0xFF}), Value{Signed{-2}});
    EXPECT_EQ(decode_field(make_field(PrFieldType::i8), Image{0x80}), Value{Signed{-128}});

    // Text ends at the first zero byte, and trailing spaces are trimmed while leading ones stay. A
    // non-printable byte before the end makes the whole image Invalid, carrying all six bytes and
    // not just the text part.
    EXPECT_EQ(decode_text(Image{'A', 'B', 'C', 0, 0, 0}), Value{Text{"ABC"}});
    EXPECT_EQ(decode_text(Image{'A', 'B', 'C', ' ', ' ', 0}), Value{Text{"ABC"}});
    EXPECT_EQ(decode_text(Image{' ', 'A', 'B', 'C', ' ', ' '}), Value{Text{" ABC"}});
    EXPECT_EQ(decode_text(Image{'A', 'B', 0x07, 0, 0, 0}), (Value{Invalid{{'A', 'B', 0x07, 0, 0, 0}}}));
    // bytes after the terminating zero do not matter
    EXPECT_EQ(decode_text(Image{'A', 'B', 'C', 0, 0x07, 0xFF}), Value{Text{"ABC"}});
    // A zero in the first byte yields empty text even though a printable byte follows it.
    EXPECT_EQ(decode_text(Image{0, 'A'}), Value{Text{""}});
}

// An 11-byte block whose two CRC bytes sit at offset 9, right after the nine ASCII digits they
// cover. Zero CRC bytes do not match, so the first decode reports wrong. update_crc stores 4B 37
// for big-endian order and 37 4B after switching to little-endian. Changing a covered byte
// afterwards makes the check fail again.
TEST(PrCodec, structure_crc_of_123456789_is_4B37) {
    PrBlock b;
    b.id = "b";
    b.length = 11;
    b.crc = BlockCrc{9, ByteOrder::be};
    Image image = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0, 0};
    // The second argument of decode chooses whether secret fields show their raw value; see the
    // password checks below.
    EXPECT_EQ(b.decode(image, false)->crc, CrcVerdict::wrong);
    ASSERT_TRUE(b.update_crc(image));
    EXPECT_EQ(image[9], 0x4B);
    EXPECT_EQ(image[10], 0x37);
    EXPECT_EQ(b.decode(image, false)->crc, CrcVerdict::ok);

    b.crc->order = ByteOrder::le;
    ASSERT_TRUE(b.update_crc(image));
    EXPECT_EQ(image[9], 0x37);
    EXPECT_EQ(image[10], 0x4B);
    image[0] = '0';
    EXPECT_EQ(b.decode(image, false)->crc, CrcVerdict::wrong);

    // With no CRC the verdict is none, not ok. update_crc still checks the image length against
    // the block length.
    b.crc.reset();
    EXPECT_EQ(b.decode(image, false)->crc, CrcVerdict::none);
    Image short_image(10);
    EXPECT_EQ(b.update_crc(short_image).error().text(), "data has 10 bytes, expected 11");
}

// The image holds only field defaults plus the computed CRC, so this checks that defaults, CRC and
// decode agree. Keys in the dump are sorted because nlohmann::json objects keep sorted keys by
// default. Enums show raw value and name, bytes show spaced hex, and the secret password shows
// "***".
TEST(PrCodec, defaults_crc_and_decode_round_trip) {
    const PrDevice d = fixture();
    const PrBlock& config = *d.block("config");
    Image image(config.length, 0);
    ASSERT_TRUE(config.apply_defaults(image));
    ASSERT_TRUE(config.update_crc(image));
    auto readout = config.decode(image, false);
    ASSERT_TRUE(readout) << readout.error().text();
    EXPECT_EQ(readout->crc, CrcVerdict::ok);
    EXPECT_EQ(readout->block, &config);
    ASSERT_EQ(readout->fields.size(), config.fields.size());

    nlohmann::json doc = nlohmann::json::object();
    for (const auto& f : readout->fields) doc[f.field->id] = to_json(f.value);
    EXPECT_EQ(doc.dump(),
              R"({"aOutLo":-5,"bias":0.0,"calib":0.1,"deviceNo":12564,"flagA":false,"flagB":0,)"
              R"("inputType":{"raw":0,"value":"temp"},"level":3,"password":"***","spare":"BD 12","tag":"TAGNO",)"
              R"("useCalib":false})");
    EXPECT_EQ(readout->get("password")->value, Value{Hidden{}});
    // Passing true reveals the secret's raw value, which is zero here.
    EXPECT_EQ(config.decode(image, true)->get("password")->value, Value{Unsigned{0}});
    EXPECT_EQ(readout->get("nope"), nullptr);

    // decode refuses an image one byte shorter than the block's 30 bytes instead of reading past
    // it.
    EXPECT_EQ(config.decode(Image(29), false).error().text(), "block data has 29 bytes, expected 30");
}

// set refuses unknown ids, secret fields and bytes fields by id before any text is parsed. Parse
// errors carry the field id as prefix, and the image must match the block length.
TEST(PrCodec, set_refuses_unknown_secret_and_bytes_fields) {
    const PrDevice d = fixture();
    const PrBlock& config = *d.block("config");
    Image image(config.length, 0);
    EXPECT_EQ(config.set(image, "nope", "1").error().text(), "unknown field 'nope'");
    EXPECT_EQ(config.set(image, "password", "1").error().text(), "field 'password' is secret and cannot be set");
    EXPECT_EQ(config.set(image, "spare", "00 00").error().text(), "setting field 'spare' is not supported yet");
    EXPECT_EQ(config.set(image, "level", "10").error().text(), "level: 10 outside 0..=9");
    Image small(3);
    EXPECT_EQ(config.set(small, "level", "1").error().text(), "data has 3 bytes, expected 30");
    ASSERT_TRUE(config.set(image, "inputType", "volt"));
    ASSERT_TRUE(config.set(image, "tag", "T1"));
    // inputType sits at offset 2, and "volt" is raw value 4. The six tag bytes at offsets 3..8 are
    // zero-padded after "T1".
    EXPECT_EQ(image[2], 4);
    const Image tag(image.begin() + 3, image.begin() + 9);
    EXPECT_EQ(tag, (Image{'T', '1', 0, 0, 0, 0}));
}

// The block length is patched to 40 so it spans two 32-byte chunks of its 64-byte write region.
// The region is filled with the ramp 0x80, 0x81, and so on, so the test can show that bytes after
// the block are written back as read. Requests come in order: one per chunk to location 3 at 0x00
// and 0x20, then a one-byte activation write to location 1 at 0x10A.
TEST(PrCodec, write_requests_rewrite_the_whole_region_then_activate) {
    // A 40-byte block at the start of a 64-byte region written in chunks of 32.
    const PrDevice d = fixture(R"([{"op": "replace", "path": "/blocks/0/length", "value": 40}])");
    const PrBlock& config = *d.block("config");
    Image region(64);
    for (std::size_t i = 0; i < region.size(); ++i) region[i] = static_cast<std::uint8_t>(0x80 + i);
    Image image(40, 0x11);

    auto requests = config.write_requests(region, image);
    ASSERT_TRUE(requests) << requests.error().text();
    ASSERT_EQ(requests->size(), 3u);
    const auto& first = (*requests)[0];
    const auto& second = (*requests)[1];
    EXPECT_EQ(first.location(), 3);
    EXPECT_EQ(first.address(), 0x00u);
    EXPECT_EQ(Image(first.data().begin(), first.data().end()), Image(32, 0x11));
    EXPECT_EQ(second.address(), 0x20u);
    // the block's last 8 bytes, then the region's last 24 bytes as read
    Image expected(region.begin() + 32, region.end());
    // Block bytes 32..39 fall into the second chunk and replace the first 8 region bytes there;
    // the other 24 keep the ramp.
    std::fill_n(expected.begin(), 8, std::uint8_t{0x11});
    EXPECT_EQ(Image(second.data().begin(), second.data().end()), expected);
    const auto& activate = (*requests)[2];
    EXPECT_EQ(activate.location(), 1);
    EXPECT_EQ(activate.address(), 0x10Au);
    EXPECT_EQ(Image(activate.data().begin(), activate.data().end()), Image{0x01});

    // Both the region read and the new block image are length-checked, and a block without write
    // settings is refused by name.
    EXPECT_EQ(config.write_requests(Image(63), image).error().text(), "data has 63 bytes, expected 64");
    EXPECT_EQ(config.write_requests(region, Image(30)).error().text(), "data has 30 bytes, expected 40");
    EXPECT_EQ(d.block("recovery")->write_requests(region, Image(30)).error().text(),
              "block 'recovery' cannot be written");
}

TEST(PrCodec, float_json_is_the_shortest_single_precision_text) {
    EXPECT_EQ(to_json(Float{0.1f}).dump(), "0.1");
    EXPECT_EQ(to_json(Float{100.0f}).dump(), "100.0");
    EXPECT_EQ(to_json(Float{-2.5e-7f}).dump(), "-2.5e-07");
    EXPECT_EQ(to_json(Float{16777216.0f}).dump(), "16777216.0");
    // Non-finite floats become JSON null.
    EXPECT_EQ(to_json(Float{NAN}).dump(), "null");
    EXPECT_EQ(to_json(Float{INFINITY}).dump(), "null");
    // An enum raw value without a name still reports the raw number, with a null name.
    EXPECT_EQ(to_json(Enum{7, std::nullopt}).dump(), R"({"raw":7,"value":null})");
    EXPECT_EQ(to_json(Bytes{{0xBD, 0x12, 0x00}}).dump(), R"("BD 12 00")");
    EXPECT_EQ(to_json(Hidden{}).dump(), R"("***")");
    EXPECT_EQ(to_json(Signed{-7}).dump(), "-7");
    EXPECT_EQ(to_json(Text{"a\"b"}).dump(), R"("a\"b")");
}

}  // namespace
}  // namespace qelva::devices
