// The catalogue carries the description files unchanged, finds devices by
// their exact id, and refuses to exist at all when a built-in file is broken.
#include <gtest/gtest.h>

#include "engine/devices/catalogue.hpp"
#include "engine/devices/detail/catalogue_files.hpp"
#include "engine/devices/tests/description_file.hpp"
#include "engine/devices/tests/fixtures.hpp"

namespace qelva::devices {
namespace {

using test::description_file;

// builtin() holds the PR devices and builtin_modbus() the Modbus ones. An empty
// catalogue_failure() means every embedded file loaded.
TEST(Catalogue, lists_the_built_in_devices_in_file_order) {
    ASSERT_EQ(builtin().size(), 2u);
    EXPECT_EQ(builtin()[0].id, "ve3114");
    EXPECT_EQ(builtin()[1].id, "ra9202");
    ASSERT_EQ(builtin_modbus().size(), 1u);
    EXPECT_EQ(builtin_modbus()[0].id, "rozOviz");
    EXPECT_TRUE(catalogue_failure().empty());
}

// source_json gives the embedded text by device id. Comparing it with the file on disk requires
// the embedded copy to match the source tree byte for byte.
TEST(Catalogue, keeps_every_file_text_byte_for_byte) {
    const std::pair<const char*, const char*> files[] = {
        {"ve3114", "ve3114.json"}, {"ra9202", "ra9202.json"}, {"rozOviz", "rozoviz.json"}};
    for (auto [id, file] : files) {
        auto text = source_json(id);
        ASSERT_TRUE(text) << id;
        EXPECT_EQ(*text, description_file(file)) << id;
    }
}

// Ids match only exactly: case, trailing spaces, the empty id and file names all miss. Each list
// answers only for its own protocol.
TEST(Catalogue, looks_ids_up_exactly_and_in_the_right_list) {
    EXPECT_EQ(by_id("ve3114"), &builtin()[0]);
    EXPECT_EQ(modbus_by_id("rozOviz"), &builtin_modbus()[0]);
    EXPECT_EQ(by_id("rozOviz"), nullptr);
    EXPECT_EQ(modbus_by_id("ra9202"), nullptr);
    for (const char* id : {"rozoviz", "VE3114", "ve3114 ", "", "ve3114.json"}) {
        EXPECT_EQ(by_id(id), nullptr) << id;
        EXPECT_EQ(modbus_by_id(id), nullptr) << id;
        EXPECT_FALSE(source_json(id)) << id;
    }
}

// Loading stops at the first broken file, so never.json is not reached. The error is "devices/"
// plus the file name plus the parser's own text.
TEST(Catalogue, a_broken_file_stops_loading_with_its_name_and_error) {
    const std::string good = test::pr_fixture;
    const detail::EmbeddedFile pr[] = {
        {"good.json", "testPr", good}, {"broken.json", "broken", "{\"id\": 1"}, {"never.json", "never", "{"}};
    auto loaded = detail::load_pr(pr);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "devices/broken.json: " + PrDevice::from_json("{\"id\": 1").error().text());
    EXPECT_TRUE(loaded.error().starts_with("devices/broken.json: invalid device file")) << loaded.error();

    // The PR fixture fails the Modbus loader as an invalid device file, even though it is embedded
    // as rozoviz.json.
    const detail::EmbeddedFile modbus[] = {{"rozoviz.json", "testPr", good}};
    auto wrong_format = detail::load_modbus(modbus);
    ASSERT_FALSE(wrong_format);
    EXPECT_TRUE(wrong_format.error().starts_with("devices/rozoviz.json: invalid device file")) << wrong_format.error();
}

// Lookups find a file by the id it was embedded under without loading it, so
// a model whose id differs would answer for the wrong device.
TEST(Catalogue, a_file_must_declare_the_id_and_variants_it_was_embedded_with) {
    // The fixture declares id testPr, so embedding it under ve3114 is refused.
    auto loaded = detail::load_pr(detail::EmbeddedFile{"good.json", "ve3114", test::pr_fixture});
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "devices/good.json: the file's id 'testPr' is not the id 've3114' it was embedded under");
    // A listed variant set of only "TEST-1A" does not match what the fixture declares, and the
    // file is refused.
    const std::string_view listed[] = {"TEST-1A"};
    auto variants = detail::load_pr(detail::EmbeddedFile{"good.json", "testPr", test::pr_fixture, listed});
    ASSERT_FALSE(variants);
    EXPECT_EQ(variants.error(), "devices/good.json: the file's variants are not the ones it was embedded with");
    // Every embedded file passes both the id check and the variant check.
    for (const auto& file : detail::pr_files()) EXPECT_TRUE(detail::load_pr(file)) << file.name;
    for (const auto& file : detail::modbus_files()) EXPECT_TRUE(detail::load_modbus(file)) << file.name;
}

}  // namespace
}  // namespace qelva::devices
