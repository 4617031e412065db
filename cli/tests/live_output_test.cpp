/*
 * Tests LiveOutput, which turns each reading into output lines in one of three formats. CSV and
 * table print a header only with the first reading, and that reading's values fix the columns.
 * Each later reading gives one line, with an empty cell or a dash where a value is missing. JSON
 * prints the reading compactly and, when the device's configuration is known, adds each value
 * shown with its decimals and unit in the chosen language.
 */
#include "cli/live_output.hpp"

#include <gtest/gtest.h>

#include "engine/devices/factory.hpp"

namespace qelva::cli {
namespace {

using nlohmann::json;
using namespace std::chrono;

// A fixed instant ending in 42 ms, so the timestamps show their milliseconds as .042.
const system_clock::time_point t0 = system_clock::time_point(milliseconds(1'796'000'000'042));

// A ve3114 reading whose dispData block holds raw numbers; the fields' decimals turn 5025 into
// 50.25 and 231 into 23.1. Passing no internal temperature leaves that field out of the reading.
json reading(double percent_raw, std::optional<double> internal_temp) {
    json fields{{"percentPv", percent_raw}, {"primaryValue", 21.5}, {"inputOverrange", false}};
    if (internal_temp) fields["internalTemp"] = *internal_temp;
    return {{"device", "ve3114"}, {"retries", 0}, {"blocks", {{"dispData", {{"fields", fields}}}}}};
}

TEST(LiveOutput, CsvTakesThePagesColumnsFixedByTheFirstReading) {
    LiveOutput out(LiveOutput::Format::csv, records::Lang::en, *devices::factory_config("ve3114", std::nullopt));
    auto first = out.lines(t0, reading(5025, 231));
    ASSERT_TRUE(first) << first.error();
    ASSERT_EQ(first->size(), 2u);
    EXPECT_EQ((*first)[0], "Time (UTC),Percent value (%),Primary value,CJC temperature (°C)");
    // each value with its field's decimals: hundredths, a float's three, tenths
    EXPECT_EQ((*first)[1], "2026-11-30T00:53:20.042Z,50.25,21.500,23.1");
    // No header again; a value the reading lacks (its block replaces the last) leaves its cell empty.
    auto later = out.lines(t0 + seconds(1), reading(-150, std::nullopt));
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, std::vector<std::string>{"2026-11-30T00:53:21.042Z,-1.50,21.500,"});
}

TEST(LiveOutput, CsvOfAReadingOfNoKnownDeviceFails) {
    // With an empty configuration and a device name that is not known, CSV returns an error
    // instead of lines.
    LiveOutput out(LiveOutput::Format::csv, records::Lang::en, json::object());
    EXPECT_FALSE(out.lines(t0, json{{"device", "nope"}, {"blocks", json::object()}}));
}

TEST(LiveOutput, JsonPrintsEachReadingAsOneCompactLine) {
    LiveOutput out(LiveOutput::Format::json, records::Lang::en, json::object());
    // With an empty configuration the reading is printed as given, only compacted onto one line.
    const json r = json::parse(R"({"blocks": {"b": {"fields": {"x": 1}}}, "device": "d"})");
    EXPECT_EQ(*out.lines(t0, r), std::vector<std::string>{R"({"blocks":{"b":{"fields":{"x":1}}},"device":"d"})"});
}

TEST(LiveOutput, JsonShowsEachMeasuredValueWithItsDecimalsAndUnitInTheLanguage) {
    LiveOutput out(LiveOutput::Format::json, records::Lang::de, *devices::factory_config("ve3114", std::nullopt));
    const auto lines = out.lines(t0, reading(5025, 231));
    ASSERT_TRUE(lines) << lines.error();
    const json shown = json::parse(lines->front())["shown"];
    // The keys join block and field names, and the primary value has three decimals and no unit.
    EXPECT_EQ(shown, (json{{"dispData.percentPv", "50,25 %"}, {"dispData.primaryValue", "21,500"},
                           {"dispData.internalTemp", "23,1 °C"}}));
}

TEST(LiveOutput, TableHeadsOnceAndLinesReadingsUpUnderTheFirst) {
    LiveOutput out(LiveOutput::Format::table, records::Lang::de, *devices::factory_config("ve3114", std::nullopt));
    auto first = out.lines(t0, reading(5025, 231));
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(*first, (std::vector<std::string>{
                          "  Zeit (UTC)                Prozentwert (%)  Messwert  Vergleichsstellentemperatur (°C)",
                          "  2026-11-30T00:53:20.042Z  50,25 %          21,500    23,1 °C"}));
    auto later = out.lines(t0 + seconds(1), reading(-150, std::nullopt));
    ASSERT_TRUE(later);
    // Each later row keeps the header's column widths, and a missing value shows as a dash.
    EXPECT_EQ(*later, std::vector<std::string>{"  2026-11-30T00:53:21.042Z  -1,50 %          21,500    –"});
}

}  // namespace
}  // namespace qelva::cli
