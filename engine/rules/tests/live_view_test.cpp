/*
 * Tests live_view, which reads a configuration snapshot and lists the entries a person watches
 * live. Each entry has a kind (measured, state or error), a value in display units and a unit.
 * live_values gives the numeric samples keyed "block.field", and shown_text renders an entry for a
 * language. Each snapshot is a factory document with some dispData or process fields replaced
 * through with_fields.
 */
#include "engine/rules/live_view.hpp"

#include <gtest/gtest.h>

#include "engine/rules/tests/documents.hpp"

namespace qelva::rules {
namespace {

using nlohmann::json;
using test::b2b;
using test::factory;
using test::with_fields;

// id -> (kind, value, unit) of every entry, in the description's order.
std::vector<std::tuple<std::string, LiveKind, LiveValue, std::string>> entries(const json& snapshot) {
    // A failed view is reported and gives an empty list, so the comparison fails instead of the
    // test reading an error value.
    auto view = live_view(snapshot);
    EXPECT_TRUE(view) << view.error();
    std::vector<std::tuple<std::string, LiveKind, LiveValue, std::string>> out;
    if (view) {
        for (const auto& e : *view) out.emplace_back(e.field.id, e.kind, e.value, e.field.unit.value_or(""));
    }
    return out;
}

// dispData holds raw numbers: 4550 reads 45.5 % and 231 reads 23.1 °C. scanCounter and
// restartMeasure are not shown. The entries follow the description's order, not the order the
// fields were set in.
TEST(LiveView, ReadsOnlyTheBlocksMarkedLiveAndTheFieldsAPersonReads) {
    // The configuration's own values (a writable block) and the stored copies never show.
    json snapshot = with_fields(factory("ve3114"), "dispData",
                                {{"percentPv", 4550}, {"internalTemp", 231}, {"inputOverrange", true},
                                 {"scanCounter", 7}, {"restartMeasure", true}});
    using K = LiveKind;
    EXPECT_EQ(entries(snapshot),
              (std::vector<std::tuple<std::string, LiveKind, LiveValue, std::string>>{
                  {"percentPv", K::measured, 45.5, "%"},
                  {"inputOverrange", K::error, true, ""},
                  {"internalTemp", K::measured, 23.1, "°C"},
              }));
}

TEST(LiveView, TheUnitOfAMeasuredFloatFollowsTheConfiguredInputAndOutput) {
    // Sets inputType and outputType as raw/value pairs in config. It then returns the unit
    // live_view gives the named field, or "(not shown)" when that field has no entry.
    auto unit_of = [](std::string_view input, std::string_view output, std::string_view id) {
        json doc = factory("ve3114");
        // Each value name is paired with the raw number the document holds for it. A name missing
        // from the map would give null.
        const auto input_raw = json{{"temp", 0}, {"linr", 2}, {"curr", 3}, {"volt", 4}}[std::string(input)];
        const auto output_raw = json{{"ao_curr", 0}, {"ao_volt", 1}}[std::string(output)];
        doc["blocks"]["config"]["fields"]["inputType"] = {{"value", input}, {"raw", input_raw}};
        doc["blocks"]["config"]["fields"]["outputType"] = {{"value", output}, {"raw", output_raw}};
        // As the expectations below show, primaryValue's unit follows the input type and outF's
        // unit follows the output type.
        doc = with_fields(doc, "dispData", {{"primaryValue", 9.7224}, {"outF", 0.35765}});
        auto view = live_view(doc);
        EXPECT_TRUE(view);
        for (const auto& e : *view) {
            if (e.field.id == id) return e.field.unit.value_or("");
        }
        return std::string("(not shown)");
    };
    EXPECT_EQ(unit_of("curr", "ao_curr", "primaryValue"), "mA");
    EXPECT_EQ(unit_of("volt", "ao_curr", "primaryValue"), "V");
    EXPECT_EQ(unit_of("linr", "ao_curr", "primaryValue"), "Ω");
    EXPECT_EQ(unit_of("curr", "ao_curr", "outF"), "mA");
    EXPECT_EQ(unit_of("curr", "ao_volt", "outF"), "V");
}

// Boolean flags split by their id: the CRC, breakage, shortage and rail-signal flags are errors,
// while the output and frequency flags are states. The text confStatus is measured, and the
// entries keep the description's order.
TEST(LiveView, FlagsAreErrorsOrStatesByWhatTheyName) {
    json snapshot = with_fields(factory("ra9202", b2b), "dispData",
                                {{"errConfigCrc", false}, {"outputCh1", true}, {"breakageCh1", false},
                                 {"shortageCh1", true}, {"above1HzCh1", false}, {"outRailSignal", false},
                                 {"confStatus", "OPEN"}});
    std::vector<std::pair<std::string, LiveKind>> kinds;
    for (const auto& [id, kind, value, unit] : entries(snapshot)) kinds.emplace_back(id, kind);
    using K = LiveKind;
    EXPECT_EQ(kinds, (std::vector<std::pair<std::string, LiveKind>>{
                         {"confStatus", K::measured},
                         {"errConfigCrc", K::error},
                         {"outputCh1", K::state},
                         {"breakageCh1", K::error},
                         {"shortageCh1", K::error},
                         {"above1HzCh1", K::state},
                         {"outRailSignal", K::error},
                     }));
}

// inputValue is set to 12.48 and read back unchanged. Every sample key starts with "process.", so
// the values come only from that block.
TEST(LiveView, AnEnumerationShowsItsLabelOrItsRawNumberAndSamplesHoldOnlyNumbers) {
    json snapshot = with_fields(factory("rozOviz"), "process", {{"inputValue", 12.48}});
    auto view = live_view(snapshot);
    ASSERT_TRUE(view) << view.error();
    auto values = live_values(snapshot);
    ASSERT_TRUE(values);
    for (const auto& [key, n] : *values) EXPECT_TRUE(key.starts_with("process.")) << key;
    EXPECT_EQ(values->at("process.inputValue"), 12.48);

    // shown_text prefers the value's label in the requested language and falls back to the bare
    // value name. A number is written with its field's divisor in the language's notation: 21.25
    // with divisor 100 gives "21,25" in German.
    LiveEntry named{.field = {}, .kind = LiveKind::measured, .value = std::string("cels"),
                    .value_label = devices::Label{"Grad Celsius", "degrees Celsius"}, .decimals = 0};
    EXPECT_EQ(shown_text(named, Lang::de), "Grad Celsius");
    LiveEntry bare{.field = {}, .kind = LiveKind::measured, .value = std::string("fahr"), .value_label = {}, .decimals = 0};
    EXPECT_EQ(shown_text(bare, Lang::en), "fahr");
    LiveEntry number{.field = {}, .kind = LiveKind::measured, .value = 21.25, .value_label = {}, .decimals = 2};
    number.field.divisor = 100;
    EXPECT_EQ(shown_text(number, Lang::de), "21,25");

    // A document that names no device, or names an unknown one, gives no view.
    EXPECT_FALSE(live_view(json::object()));
    EXPECT_FALSE(live_view(json{{"device", "nope"}, {"blocks", json::object()}}));
}

}  // namespace
}  // namespace qelva::rules
