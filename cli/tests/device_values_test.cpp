// Values for one device: which field a name means, what cannot be set, and
// which row of a sheet a device gets.
#include <gtest/gtest.h>

#include "cli/device_values.hpp"
#include "engine/devices/factory.hpp"

namespace qelva::cli {
namespace {

using nlohmann::json;

// Builds the named device's factory configuration, passing std::nullopt, and takes its parameter
// template. Both results are dereferenced, so the device must be known to the factory.
rules::Parameters template_of(std::string_view device) {
    auto doc = devices::factory_config(device, std::nullopt);
    return *rules::parameters(*doc);
}

// An empty block lets a name be found in any block, while a named block narrows the search. Each
// refusal is checked word for word, including the nearest-name suggestion when a name or block is
// close to a known one, and the separate reasons for secret, non-parameter and read-only fields.
TEST(DeviceValues, names_resolve_to_parameters_and_everything_else_is_refused_with_a_reason) {
    const rules::Parameters ve = template_of("ve3114");
    const rules::Parameters roz = template_of("rozOviz");
    EXPECT_EQ((*settable_field(ve, "tagText", ""))->key(), "config.tagText");  // recovery holds it too, unwritable
    EXPECT_EQ((*settable_field(ve, "tagText", "config"))->key(), "config.tagText");
    const std::vector<std::tuple<const rules::Parameters*, std::string, std::string, std::string>> refused{
        {&ve, "tagTxt", "", "ve3114 has no field 'tagTxt'; did you mean 'tagText'?"},
        {&ve, "tagTxt", "config", "ve3114 has no field 'tagTxt' in block 'config'; did you mean 'tagText'?"},
        {&ve, "qqq", "", "ve3114 has no field 'qqq'"},
        {&ve, "tagText", "factory", "ve3114 has no field 'tagText' in block 'factory'"},
        {&ve, "tagText", "nowhere", "ve3114 has no block 'nowhere'"},
        {&ve, "tagText", "confg", "ve3114 has no block 'confg'; did you mean 'config'?"},
        {&ve, "password", "", "field 'password' is secret and cannot be set"},
        {&ve, "deviceNo", "", "field 'deviceNo' is not a parameter of ve3114 that can be set"},
        {&ve, "serialNumber", "", "field 'serialNumber' is not a parameter of ve3114 that can be set"},
        {&roz, "unitAddress", "", "field 'unitAddress' is read-only"},
    };
    for (const auto& [params, name, block, message] : refused) {
        auto field = settable_field(*params, name, block);
        // ASSERT stops the case before error() is read if a field was wrongly found.
        ASSERT_FALSE(field) << name;
        EXPECT_EQ(field.error(), message);
    }
}

TEST(DeviceValues, values_are_read_as_the_tables_show_them_checked_and_given_once) {
    const rules::Parameters ve = template_of("ve3114");
    // Calls device_values for the ve3114 template with an empty block, and the shown form and
    // English unless a case says otherwise.
    const auto given = [&](std::vector<GivenValue> values, ValueForm form = ValueForm::shown,
                           rules::Lang lang = rules::Lang::en) { return device_values(ve, values, "", form, lang); };
    // Each GivenValue carries a name, its text and a source label, here "--set", which heads any
    // error. Values come back keyed by their full block.field name, in the order given.
    auto values = given({{"tagText", "FT-1", "--set"}, {"aOutHi", "120.5", "--set"}});
    ASSERT_TRUE(values) << values.error();
    EXPECT_EQ(values->values, (std::vector<std::pair<std::string, std::string>>{{"config.tagText", "FT-1"},
                                                                                {"config.aOutHi", "120.5"}}));
    // The edits hold parsed numbers, so the text "120.5" becomes the number 120.5.
    EXPECT_EQ(values->edits.at("config.aOutHi"), rules::EditValue{120.5});
    // The German form accepts a decimal comma and a trailing unit, so "120,5 °C" gives 120.5.
    EXPECT_EQ(given({{"aOutHi", "120,5 °C", "v.csv row 1"}}, ValueForm::shown, rules::Lang::de)->edits.at("config.aOutHi"),
              rules::EditValue{120.5});
    // raw: the document's tenths
    EXPECT_EQ(given({{"aOutHi", "1205", "--set"}}, ValueForm::raw)->edits.at("config.aOutHi"), rules::EditValue{120.5});

    // Each refusal gives its source, the field with its label, and the reason: a tag longer than 6
    // characters, a temperature outside -200.0 … 850.0 °C, a decimal comma in English, and a name
    // given twice.
    const std::vector<std::pair<std::vector<GivenValue>, std::string>> refused{
        {{{"tagText", "TT-4711", "--set"}}, "--set: tagText (Tag: 'TT-4711' is longer than 6 characters)"},
        {{{"aOutHi", "99999", "v.csv row 2"}},
         "v.csv row 2: aOutHi (Temperature at output 100 %: 99999.0 °C outside -200.0 … 850.0 °C)"},
        {{{"aOutHi", "120,0", "--set"}}, "--set: aOutHi (Temperature at output 100 %: '120,0' is not a number such as "
                                          "12.5, optionally followed by °C)"},
        {{{"tagText", "A", "--set"}, {"tagText", "B", "--set"}}, "--set: a value for 'tagText' is given twice"},
    };
    for (const auto& [values, message] : refused) {
        auto read = given(values);
        ASSERT_FALSE(read) << message;
        EXPECT_EQ(read.error(), message);
    }
    // the limits follow the set-up given beside the value: a type K thermocouple reaches 1372 °C
    EXPECT_TRUE(given({{"tempType", "tc", "--set"}, {"tcType", "tc_k", "--set"}, {"aOutHi", "1372", "--set"}}));
}

// Rows count from 1 below the header, and the serial cell is trimmed, so " 1002 " is found as
// 1002.
TEST(DeviceValues, a_sheet_gives_rows_by_number_or_by_serial) {
    auto sheet = read_value_sheet("serial,tagText\n1001,FT-1\n 1002 ,FT-2\n");
    ASSERT_TRUE(sheet) << sheet.error();
    EXPECT_EQ(sheet->columns, (std::vector<std::string>{"serial", "tagText"}));
    EXPECT_EQ(sheet->serial_column, 0u);
    // row(2) is the second data row, and [1] is its tagText cell.
    EXPECT_EQ((**sheet->row(2))[1], "FT-2");
    EXPECT_EQ(sheet->row(3).error(), "no row 3 (the sheet has 2 rows below its header)");
    // row_of_serial gives a pair whose first member is the row number.
    EXPECT_EQ(sheet->row_of_serial("1002")->first, 2u);
    EXPECT_EQ(sheet->row_of_serial("1003").error(), "no row with serial 1003");

    // An empty message marks text that reads without error but has serial 1 in two rows; the
    // duplicate shows only when that serial is looked up.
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
    // A sheet without a serial column still reads; only a lookup by serial fails.
    EXPECT_EQ(read_value_sheet("tagText\nA\n")->row_of_serial("1").error(), "the sheet has no column \"serial\"");

    // a German spreadsheet's semicolons, found from the header line; commas in cells are then decimal commas
    auto german = read_value_sheet("serial;tagText;aOutHi\r\n1001;FT-1;120,5\r\n");
    ASSERT_TRUE(german) << german.error();
    EXPECT_EQ(german->columns, (std::vector<std::string>{"serial", "tagText", "aOutHi"}));
    // The cell keeps its text "120,5" as written; the sheet neither splits it at the comma nor
    // turns it into a number.
    EXPECT_EQ((**german->row(1))[2], "120,5");
}

}  // namespace
}  // namespace qelva::cli
