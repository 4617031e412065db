// Taking a configuration file over as edits: only values that differ, in
// display units, read-only ones listed instead, another device type refused.
#include <gtest/gtest.h>

#include "engine/rules/file_edits.hpp"
#include "engine/rules/tests/documents.hpp"

namespace qelva::rules {
namespace {

using namespace test;

// For each built-in device, a file equal to its factory document gives no edits and nothing
// skipped. Reading back an unchanged saved file therefore changes nothing.
TEST(FileEdits, an_unchanged_file_gives_no_edits) {
    for (const char* device : {"ve3114", "ra9202", "rozOviz"}) {
        const json doc = factory(device);
        // dump(2) and parse send the document through its text form, as a file read from disk
        // would be.
        auto taken = edits_from_file(params(doc), json::parse(doc.dump(2)));
        ASSERT_TRUE(taken) << device;
        EXPECT_TRUE(taken->edits.empty()) << device;
        EXPECT_TRUE(taken->skipped.empty()) << device;
    }
}

// The file changes four rozOviz fields. The writable ones come back as edits keyed "block.field",
// with an option given as its value name. The read-only unitAddress is listed in skipped, and a
// null dampingFactor produces nothing.
TEST(FileEdits, changed_values_become_edits_in_display_units_and_read_only_ones_are_listed) {
    const json doc = factory("rozOviz");
    json file = with_fields(doc, "info", {{"unitAddress", 7}, {"deviceTag", "TT-1"}});
    file = with_fields(file, "config", {{"outputLow", 5}, {"alarmType", {{"raw", 1}, {"value", "window"}}},
                                        // a value the file cannot show is no edit
                                        {"dampingFactor", nullptr}});
    auto taken = edits_from_file(params(doc), file);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->edits, (Edits{{"config.outputLow", 5.0},
                                   {"config.alarmType", std::string("window")},
                                   {"info.deviceTag", std::string("TT-1")}}));
    EXPECT_EQ(taken->skipped, (std::vector<std::string>{"info.unitAddress"}));
}

// aOutLo's 45 with divisor 10 becomes the edit 4.5. aOutHi's 1500 reads 150, its factory value, so
// it is no edit.
TEST(FileEdits, pr_numbers_are_divided_by_their_divisor) {
    const json doc = factory("ve3114");
    auto taken = edits_from_file(params(doc), with_fields(doc, "config", {{"aOutLo", 45}, {"aOutHi", 1500}}));
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->edits, (Edits{{"config.aOutLo", 4.5}}));
}

// Another ra9202 variant is refused with FileRefusal::variant, even though the two variants share
// channels. A file of the same variant is taken.
TEST(FileEdits, a_file_of_another_variant_gives_nothing_not_even_the_channels_both_have) {
    const Parameters two = params(factory("ra9202", "DAZEZE-2RUZ-2EVO"));
    EXPECT_EQ(edits_from_file(two, factory("ra9202", "ZUREZI-RIZ-ERI")).error(), FileRefusal::variant);
    EXPECT_TRUE(edits_from_file(two, factory("ra9202", "DAZEZE-2RUZ-2EVO")));
}

// A different device type gives FileRefusal::other. FileRefusal::invalid comes from a non-object,
// from a file with no device or no blocks, and from blocks that are not an object.
TEST(FileEdits, a_file_of_another_device_type_or_no_configuration_gives_nothing) {
    const Parameters ve = params(factory("ve3114"));
    EXPECT_EQ(edits_from_file(ve, factory("rozOviz")).error(), FileRefusal::other);
    for (const json& none : {json::array(), json{{"blocks", factory("ve3114")["blocks"]}}, json{{"device", "ve3114"}},
                             json{{"device", "ve3114"}, {"blocks", json::array()}}}) {
        EXPECT_EQ(edits_from_file(ve, none).error(), FileRefusal::invalid) << none.dump().substr(0, 60);
    }
    // Blocks without the parameters change nothing.
    auto empty = edits_from_file(ve, json{{"device", "ve3114"}, {"blocks", json::object()}});
    // An empty blocks object is still a valid file, and it yields no edits.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->edits.empty());
}

}  // namespace
}  // namespace qelva::rules
