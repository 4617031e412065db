/*
 * Tests the live CSV export. They cover which readings of a snapshot become columns and under what
 * headers, how sample values are scaled to display units, the CSV's shape and quoting, and the UTC
 * timestamps. A document of no known device is refused. Columns come from live_columns and each
 * sample's values from live_values. live_csv joins them in column order, matching cells by the
 * "block.field" key.
 */
#include "engine/records/live_csv.hpp"

#include <gtest/gtest.h>

#include "engine/records/tests/documents.hpp"

namespace qelva::records {
namespace {

using nlohmann::json;
using test::factory;
using test::with_fields;

// A ve3114 snapshot: the loaded configuration with one live reading merged in.
json ve3114_snapshot(double percent_raw, double primary) {
    // The values are raw numbers as the device sends them; the expectations below show the scaling
    // applied to them.
    return with_fields(factory("ve3114"), "dispData",
                       {{"percentPv", percent_raw},
                        {"primaryValue", primary},
                        {"internalTemp", 231},
                        {"inputOverrange", true},
                        {"scanCounter", 7}});
}

TEST(LiveCsv, ColumnsAreTheMeasuredNumbersWithLabelAndUnit) {
    auto columns = live_columns(ve3114_snapshot(5025, 21.5), Lang::en);
    ASSERT_TRUE(columns) << columns.error();
    std::vector<std::string> headers;
    for (const auto& c : *columns) headers.push_back(c.header);
    // Flags and unlabelled counters are no columns; units in brackets.
    EXPECT_NE(std::ranges::find(headers, "Percent value (%)"), headers.end());
    EXPECT_NE(std::ranges::find(headers, "CJC temperature (°C)"), headers.end());
    EXPECT_NE(std::ranges::find(headers, "Primary value"), headers.end());
    EXPECT_EQ(std::ranges::find(headers, "Input overrange"), headers.end());
    // Keys are "block.field"; live_values uses the same keys, which is how live_csv matches a
    // sample's values to columns.
    for (const auto& c : *columns) EXPECT_TRUE(c.key.starts_with("dispData.")) << c.key;
}

TEST(LiveCsv, OneHeaderThenOneRowPerSampleInDisplayUnits) {
    const json snapshot = ve3114_snapshot(5025, 21.5);
    auto columns = live_columns(snapshot, Lang::de);
    ASSERT_TRUE(columns);
    auto first = live_values(snapshot);
    auto second = live_values(ve3114_snapshot(-150, 22.25));
    ASSERT_TRUE(first && second);
    // Raw 5025 reads 50.25 and raw 231 reads 23.1, so live_values already returns display units.
    EXPECT_EQ(first->at("dispData.percentPv"), 50.25);
    EXPECT_EQ(first->at("dispData.internalTemp"), 23.1);

    // Millisecond timestamps one second apart; the third sample carries only percentPv.
    LiveSample partial{1'796'000'002'042, {{"dispData.percentPv", 1.5}}};
    const std::string csv = live_csv(*columns, {{1'796'000'000'042, *first}, {1'796'000'001'042, *second}, partial},
                                     Lang::de);
    std::vector<std::string> lines;
    // Splits on '\n' and keeps only terminated lines, so four lines means the header plus three
    // rows, each ending in a newline.
    for (std::size_t at = 0, end; (end = csv.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(csv.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 4u) << csv;
    // Header texts follow the language, here German, while number formatting does not.
    EXPECT_TRUE(lines[0].starts_with("Zeit (UTC),")) << lines[0];
    EXPECT_NE(lines[0].find("Prozentwert (%)"), std::string::npos) << lines[0];
    // Numbers with a point in every language, so any program reads them back.
    EXPECT_TRUE(lines[1].starts_with("2026-11-30T00:53:20.042Z,")) << lines[1];
    EXPECT_NE(lines[1].find(",50.25"), std::string::npos);
    // Raw -150 reads -1.5 in the second row.
    EXPECT_NE(lines[2].find(",-1.5"), std::string::npos);
    // A value a sample lacks leaves its cell empty; every row has every column.
    for (const auto& line : lines) EXPECT_EQ(std::ranges::count(line, ','), std::ranges::count(lines[0], ','));
    // In the partial row, the columns it lacks leave adjacent commas.
    EXPECT_NE(lines[3].find(",,"), std::string::npos);
}

TEST(LiveCsv, ModbusUnitsComeFromTheConfigurationBlock) {
    // "bar  " with trailing spaces must give the header "(bar)", so the unit text from the config
    // block is trimmed.
    json snapshot = with_fields(factory("rozOviz"), "config", {{"engineeringUnit", "bar  "}});
    snapshot = with_fields(snapshot, "process", {{"inputValue", 2.5}, {"outputValue", 12.0}, {"alarmStatus", 0}});
    auto columns = live_columns(snapshot, Lang::en);
    ASSERT_TRUE(columns) << columns.error();
    std::vector<std::string> headers;
    for (const auto& c : *columns) headers.push_back(c.header);
    // Exact order and count: the three process fields, the unitless alarm status without brackets.
    EXPECT_EQ(headers, (std::vector<std::string>{"Input value (bar)", "Output value (mA)", "Alarm status"}));
}

TEST(LiveCsv, HeaderCellsAreQuotedWhereTheyMustBe) {
    // A cell holding a comma or quote is wrapped in quotes with inner quotes doubled.
    EXPECT_EQ(csv_header({{"a.b", "Value, \"raw\""}}, Lang::en), "Time (UTC),\"Value, \"\"raw\"\"\"");
}

TEST(LiveCsv, TimesAreUtcWithMilliseconds) {
    // iso_utc takes milliseconds since the epoch. The cases cover the epoch, a leap day in a
    // century year, a negative value that floors to the previous millisecond, and the last
    // millisecond of a year.
    EXPECT_EQ(iso_utc(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(iso_utc(951'782'400'123), "2000-02-29T00:00:00.123Z");
    EXPECT_EQ(iso_utc(-1), "1969-12-31T23:59:59.999Z");
    EXPECT_EQ(iso_utc(4'102'444'799'999), "2099-12-31T23:59:59.999Z");
}

TEST(LiveCsv, RefusesADocumentOfNoKnownDevice) {
    // An unknown device id and an object without any device both fail.
    EXPECT_FALSE(live_columns(json{{"device", "x"}}, Lang::en));
    EXPECT_FALSE(live_values(json::object()));
}

}  // namespace
}  // namespace qelva::records
