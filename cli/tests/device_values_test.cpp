// Values for one device: which field a name means, what cannot be set, and
// which row of a sheet a device gets.
#include <gtest/gtest.h>

#include "cli/device_values.hpp"
#include "engine/devices/factory.hpp"

namespace qelva::cli {
namespace {

using nlohmann::json;

rules::Parameters template_of(std::string_view device) {
    auto doc = devices::factory_config(device, std::nullopt);
    return *rules::parameters(*doc);
}

TEST(DeviceValues, names_resolve_to_parameters_and_everything_else_is_refused_with_a_reason) {
    const rules::Parameters ve = template_of("ve3114");
    const rules::Parameters roz = template_of("rozOviz");
    EXPECT_EQ((*settable_field(ve, "tagText", ""))->key(), "config.tagText");  // recovery holds it too, unwritable
    EXPECT_EQ((*settable_field(ve, "tagText", "config"))->key(), "config.tagText");
    const std::vector<std::tuple<const rules::Parameters*, std::string, std::string, std::string>> refused{
        {&ve, "tagTxt", "", "ve3114 has no field 'tagTxt'"},
        {&ve, "tagText", "factory", "ve3114 has no field 'tagText' in block 'factory'"},
        {&ve, "tagText", "nowhere", "ve3114 has no block 'nowhere'"},
        {&ve, "password", "", "field 'password' is secret and cannot be set"},
        {&ve, "deviceNo", "", "field 'deviceNo' is not a parameter of ve3114 that can be set"},
        {&ve, "serialNumber", "", "field 'serialNumber' is not a parameter of ve3114 that can be set"},
        {&roz, "unitAddress", "", "field 'unitAddress' is read-only"},
    };
    for (const auto& [params, name, block, message] : refused) {
        auto field = settable_field(*params, name, block);
        ASSERT_FALSE(field) << name;
        EXPECT_EQ(field.error(), message);
    }
}

TEST(DeviceValues, each_value_is_checked_by_its_encoder_and_given_once) {
    const rules::Parameters ve = template_of("ve3114");
    auto values = device_values(ve, {{"tagText", "FT-1"}, {"aOutHi", "1200"}}, "");
    ASSERT_TRUE(values) << values.error();
    EXPECT_EQ(values->values, (std::vector<std::pair<std::string, std::string>>{{"config.tagText", "FT-1"},
                                                                                {"config.aOutHi", "1200"}}));
    EXPECT_FALSE(device_values(ve, {{"tagText", "TOO-LONG"}}, ""));
    EXPECT_EQ(device_values(ve, {{"tagText", "A"}, {"tagText", "B"}}, "").error(), "a value for 'tagText' is given twice");
}

TEST(DeviceValues, a_sheet_gives_rows_by_number_or_by_serial) {
    auto sheet = read_value_sheet("serial,tagText\n1001,FT-1\n 1002 ,FT-2\n");
    ASSERT_TRUE(sheet) << sheet.error();
    EXPECT_EQ(sheet->columns, (std::vector<std::string>{"serial", "tagText"}));
    EXPECT_EQ(sheet->serial_column, 0u);
    EXPECT_EQ((**sheet->row(2))[1], "FT-2");
    EXPECT_EQ(sheet->row(3).error(), "no row 3 (the sheet has 2 rows below its header)");
    EXPECT_EQ(sheet->row_of_serial("1002")->first, 2u);
    EXPECT_EQ(sheet->row_of_serial("1003").error(), "no row with serial 1003");

    const std::vector<std::pair<std::string, std::string>> bad{
        {"", "no header row"},
        {"tagText,tagText\nA,B\n", "column 'tagText' twice"},
        {"tagText,\nA,B\n", "a column without a name"},
        {"serial,tagText\n1001\n", "row 1 has 1 cells, the header 2"},
        {"serial,tagText\n1,A\n1,B\n", ""},
    };
    for (const auto& [text, message] : bad) {
        auto read = read_value_sheet(text);
        if (message.empty()) {
            ASSERT_TRUE(read);
            EXPECT_EQ(read->row_of_serial("1").error(), "serial 1 is in more than one row");
            continue;
        }
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error(), message);
    }
    EXPECT_EQ(read_value_sheet("tagText\nA\n")->row_of_serial("1").error(), "the sheet has no column \"serial\"");
}

}  // namespace
}  // namespace qelva::cli
