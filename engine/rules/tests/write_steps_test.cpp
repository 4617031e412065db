// Write steps from edits: values in document units, one step per block in
// description order, the refusals, and the ve3114 input range values the tool
// derives itself.
#include <gtest/gtest.h>

#include "engine/rules/tests/documents.hpp"
#include "engine/rules/write_steps.hpp"

namespace qelva::rules {
namespace {

using namespace test;
using Sets = std::vector<std::pair<std::string, std::string>>;
using Ids = std::vector<std::string>;

// Runs write_steps in English and records a test failure with the refusal's detail. On a refusal
// it returns no steps, so a size assertion that follows also fails instead of reading the error as
// a value.
std::vector<WriteStep> steps_of(const Parameters& p, const Edits& edits) {
    auto steps = write_steps(p, edits, Lang::en);
    EXPECT_TRUE(steps) << (steps ? "" : steps.error().detail);
    return steps ? *steps : std::vector<WriteStep>{};
}

// All three parts are compared as exact sequences, so the order of the sets and of the derived ids
// matters.
void expect_step(const WriteStep& step, std::string_view block, const Sets& sets, const Ids& derived) {
    EXPECT_EQ(step.block, block);
    EXPECT_EQ(step.sets, sets);
    EXPECT_EQ(step.derived, derived);
}

TEST(WriteSteps, numbers_go_in_document_units_and_every_other_value_as_its_text) {
    const Parameters p = params(factory("ve3114"));
    const auto steps = steps_of(p, {{"config.aOutLo", 4.5},
                                    {"config.aOutHi", -12.34},
                                    {"config.tagText", std::string("FT-101")},
                                    {"config.outputLimit", true},
                                    {"config.outputType", std::string("ao_volt")}});
    ASSERT_EQ(steps.size(), 1u);
    // page order: channel (tag), input (temperatures), output
    expect_step(steps[0], "config",
                {{"tagText", "FT-101"}, {"aOutLo", "45"}, {"aOutHi", "-123"}, {"outputType", "ao_volt"},
                 {"outputLimit", "true"}},
                {});
}

// rozOviz's outputLow is written as "4.5" without scaling. Edits in two blocks give two steps,
// config before info, in spite of the order the edits were given in.
TEST(WriteSteps, scaled_modbus_values_stay_in_shown_units_and_steps_follow_the_block_order) {
    const Parameters p = params(factory("rozOviz"));
    const auto steps = steps_of(p, {{"info.deviceTag", std::string("PT-7")},
                                    {"config.outputLow", 4.5},
                                    {"config.threeWireSensing", false}});
    ASSERT_EQ(steps.size(), 2u);
    expect_step(steps[0], "config", {{"threeWireSensing", "false"}, {"outputLow", "4.5"}}, {});
    expect_step(steps[1], "info", {{"deviceTag", "PT-7"}}, {});
}

// An empty EditValue for a number field refuses the whole write with "valueMissing", even though
// the tagText edit beside it is valid. Both the detail and the single "field" parameter carry the
// label in the language asked for.
TEST(WriteSteps, an_emptied_number_is_refused_naming_its_label_in_the_language_asked_for) {
    const Parameters p = params(factory("ve3114"));
    const Edits edits{{"config.tagText", std::string("X")}, {"config.aOutLo", EditValue{}}};
    struct Case {
        Lang lang;
        const char* label;
        const char* detail;
    };
    for (auto [lang, label, detail] : {Case{Lang::en, "Temperature at output 0 %", "Temperature at output 0 %: no value"},
                                       Case{Lang::de, "Temperatur bei Ausgang 0 %", "Temperatur bei Ausgang 0 %: kein Wert"}}) {
        auto refused = write_steps(p, edits, lang);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, "valueMissing");
        EXPECT_EQ(refused.error().detail, detail);
        EXPECT_EQ(refused.error().params, (decltype(refused.error().params){{"field", std::string(label)}}));
    }
}

// Each row checks range_problems and write_steps against each other. An outside value must refuse
// the write with "outOfRange" and exactly the detail range_problems reports for that one field.
// Limits follow the edits given with the value: a type K thermocouple gives -270.0 … 1372.0 °C,
// and Fahrenheit gives -328.0 … 1562.0 °F.
TEST(WriteSteps, a_number_outside_its_fields_limits_in_display_units_is_refused) {
    struct Row {
        std::string device, key;
        double value;
        std::optional<std::string> detail;  // none: inside
        Edits others = {};                  // given with it: the set-up the limits follow
    };
    const std::vector<Row> table{
        {"ve3114", "config.linResHigh", 12000, "Resistance range high: 12000 Ω outside 1 … 9999 Ω"},
        {"ve3114", "config.linResHigh", 0, "Resistance range high: 0 Ω outside 1 … 9999 Ω"},
        {"ve3114", "config.linResHigh", 9999, std::nullopt},
        {"ve3114", "config.linResHigh", 1, std::nullopt},
        // the least span above the range's low end, and below its high end
        {"ve3114", "config.linResLow", 1000, "Resistance range low: 1000 Ω outside 0 … 999 Ω"},
        {"rozOviz", "config.outputLow", 3.4, "Output low: 3.4 mA outside 3.5 … 20 mA"},
        {"rozOviz", "config.outputLow", 3.5, std::nullopt},
        // the sensor's standard range: Pt100 (the factory set-up), a type K thermocouple, in °F; every
        // number with the field's decimals, as the field and its hint show them
        {"ve3114", "config.aOutLo", -99999, "Temperature at output 0 %: -99999.0 °C outside -200.0 … 850.0 °C"},
        {"ve3114", "config.aOutHi", 9999.9, "Temperature at output 100 %: 9999.9 °C outside -200.0 … 850.0 °C"},
        {"ve3114", "config.aOutHi", 850, std::nullopt},
        {"ve3114", "config.aOutHi", 1372, std::nullopt,
         {{"config.tempType", std::string("tc")}, {"config.tcType", std::string("tc_k")}}},
        {"ve3114", "config.aOutHi", 1372.1, "Temperature at output 100 %: 1372.1 °C outside -270.0 … 1372.0 °C",
         {{"config.tempType", std::string("tc")}, {"config.tcType", std::string("tc_k")}}},
        {"ve3114", "config.aOutHi", 1562, std::nullopt, {{"config.tempUnit", std::string("fahr")}}},
        {"ve3114", "config.aOutHi", 1562.1, "Temperature at output 100 %: 1562.1 °F outside -328.0 … 1562.0 °F",
         {{"config.tempUnit", std::string("fahr")}}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.key + " " + number_text(row.value));
        const Parameters p = params(factory(row.device));
        Edits edits = row.others;
        // The row's own value is set after the others are copied, so it wins over any entry of the
        // same key.
        edits[row.key] = row.value;
        const auto problems = range_problems(p, edits, Lang::en);
        auto steps = write_steps(p, edits, Lang::en);
        if (!row.detail) {
            EXPECT_TRUE(steps);
            EXPECT_TRUE(problems.empty());
            continue;
        }
        ASSERT_FALSE(steps);
        EXPECT_EQ(steps.error().code, "outOfRange");
        EXPECT_EQ(steps.error().detail, *row.detail);
        ASSERT_EQ(problems.size(), 1u);
        // Each problem pairs a pointer to the field with the problem; key() gives the field's full
        // "block.field" key, the same form the edits use.
        EXPECT_EQ(problems[0].first->key(), row.key);
        EXPECT_EQ(problems[0].second.detail, *row.detail);
    }
    // The message's numbers as the page puts them into its text: the language's separator, the field's decimals.
    const auto german = range_problems(params(factory("ve3114")), {{"config.aOutHi", 9999.9}}, Lang::de);
    ASSERT_EQ(german.size(), 1u);
    EXPECT_EQ(german[0].second.detail, "Temperatur bei Ausgang 100 %: 9999,9 °C außerhalb von -200,0 … 850,0 °C");
    // The parameters hold every number as text in German notation with the field's decimals, so a
    // caller can fill its own wording from them.
    EXPECT_EQ(german[0].second.params, (decltype(german[0].second.params){{"field", std::string("Temperatur bei Ausgang 100 %")},
                                                                          {"value", std::string("9999,9")},
                                                                          {"min", std::string("-200,0")},
                                                                          {"max", std::string("850,0")},
                                                                          {"unit", std::string("°C")}}));
    // A value the document already holds outside the limits is no edit, and no problem.
    const Parameters outside = params(with_fields(factory("ve3114"), "config", {{"linResHigh", 20000}}));
    EXPECT_TRUE(range_problems(outside, {}, Lang::en).empty());
}

TEST(WriteSteps, a_text_longer_than_its_field_is_marked_with_the_limit_and_never_cut) {
    const Parameters p = params(factory("ve3114"));
    // Both texts have seven characters, and "Kühler1" has eight bytes in UTF-8, so the expected
    // length of 7 shows that characters are counted, not bytes. The limit and the length come as
    // numbers, and the field is named by its label "TAG".
    for (const auto& [text, length] : {std::pair{std::string("TT-4711"), 7.0}, {std::string("Kühler1"), 7.0}}) {
        SCOPED_TRACE(text);
        const auto problems = range_problems(p, {{"config.tagText", text}}, Lang::de);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].second.code, "textTooLong");
        EXPECT_EQ(problems[0].second.params, (decltype(problems[0].second.params){
                                                 {"field", std::string("TAG")}, {"max", 6.0}, {"length", length}}));
    }
    // A text of exactly six characters, the limit, passes.
    EXPECT_TRUE(range_problems(p, {{"config.tagText", std::string("TT-471")}}, Lang::de).empty());
}

TEST(WriteSteps, edits_equal_to_the_values_and_edits_of_hidden_fields_behave_like_the_page) {
    const Parameters p = params(factory("ra9202"));
    // With no edits, or an edit equal to the value the document holds, no step is produced at all,
    // not even an empty one.
    EXPECT_TRUE(steps_of(p, {}).empty());
    EXPECT_TRUE(steps_of(p, {{"config.tagCh1", field(p, "config.tagCh1").value}}).empty());
    // An edit of a field that its condition hides now is still written.
    const Parameters ve = params(factory("ve3114"));
    const auto steps = steps_of(ve, {{"config.iRange", std::string("cr0_20")}});
    ASSERT_EQ(steps.size(), 1u);
    // The hidden field goes alone in its step and derives nothing.
    expect_step(steps[0], "config", {{"iRange", "cr0_20"}}, {});
}

// Starts from ve3114 with a current input on range "cr0_20", then lays the given fields over it,
// so a test's fields replace those two entries where they name them.
json current_input(const json& fields) {
    json doc = with_fields(factory("ve3114"), "config",
                           {{"inputType", {{"raw", 3}, {"value", "curr"}}}, {"iRange", {{"raw", 0}, {"value", "cr0_20"}}}});
    return with_fields(doc, "config", fields);
}

// Moving iRange to "cr4_20" derives six config fields from 4 … 20 mA, written in thousandths as
// "4000" and "20000": the calibration points, the display limits and the reduced range. They
// follow the edit in the sets and are listed in derived in the same order.
TEST(WriteSteps, a_new_current_range_brings_its_calibration_display_and_reduced_range_values) {
    const Parameters p = params(current_input(json::object()));
    const auto steps = steps_of(p, {{"config.iRange", std::string("cr4_20")}});
    ASSERT_EQ(steps.size(), 1u);
    expect_step(steps[0], "config",
                {{"iRange", "cr4_20"}, {"calibPoint0", "4000"}, {"calibPoint100", "20000"}, {"displayLo", "4000"},
                 {"displayHi", "20000"}, {"calibRange0", "4000"}, {"calibRange100", "20000"}},
                {"calibPoint0", "calibPoint100", "displayLo", "displayHi", "calibRange0", "calibRange100"});
}

// With a volt input and a reduced range of 2 … 8 V inside the 0 … 10 V input range, only the
// points and the display limits are derived from the input range ("0", "10000"). The edited range
// goes as given, 2.0 as "2000".
TEST(WriteSteps, a_reduced_range_inside_the_input_range_derives_only_the_points_and_a_users_value_wins) {
    const Parameters volt = params(current_input({{"inputType", {{"raw", 4}, {"value", "volt"}}}}));
    auto steps = steps_of(volt, {{"config.useCalib", true}, {"config.calibRange0", 2.0}, {"config.calibRange100", 8.0}});
    ASSERT_EQ(steps.size(), 1u);
    expect_step(steps[0], "config",
                {{"useCalib", "true"}, {"calibRange0", "2000"}, {"calibRange100", "8000"}, {"calibPoint0", "0"},
                 {"calibPoint100", "10000"}, {"displayLo", "0"}, {"displayHi", "10000"}},
                {"calibPoint0", "calibPoint100", "displayLo", "displayHi"});

    const Parameters curr = params(current_input(json::object()));
    steps = steps_of(curr, {{"config.iRange", std::string("cr4_20")}, {"config.calibRange0", 5.0}});
    ASSERT_EQ(steps.size(), 1u);
    // A user's calibRange0 of 5.0 is written as "5000" right after iRange and is not among the
    // derived fields, while calibRange100 still is.
    EXPECT_EQ(steps[0].sets[1], (std::pair<std::string, std::string>{"calibRange0", "5000"}));
    EXPECT_EQ(steps[0].derived, (Ids{"calibPoint0", "calibPoint100", "displayLo", "displayHi", "calibRange100"}));
}

TEST(WriteSteps, a_reduced_range_outside_the_input_range_is_refused_with_the_limits) {
    struct Row {
        std::string name;
        json fields;
        Edits edits;
        std::string detail;
    };
    // These are document values, already in thousandths: 4000.0 is 4 mA.
    const json reduced = {{"useCalib", true}, {"calibRange0", 4000.0}, {"calibRange100", 20000.0},
                          {"iRange", {{"raw", 1}, {"value", "cr4_20"}}}};
    json volt = {{"inputType", {{"raw", 4}, {"value", "volt"}}}, {"useCalib", true}, {"calibRange0", 2000.0},
                 {"calibRange100", 8000.0}};
    // A reduced range must start strictly below its end and lie inside the input range. The
    // details give the numbers with three decimals and the input range's unit, e.g. 3 mA below the
    // 4.000 mA start of "cr4_20".
    const std::vector<Row> table{
        {"start below", reduced, {{"config.calibRange0", 3.0}}, "reduced range 3.000 … 20.000 mA must lie within 4.000 … 20.000 mA"},
        {"start equal to end", volt, {{"config.calibRange0", 8.0}, {"config.calibRange100", 8.0}},
         "reduced range 8.000 … 8.000 V must lie within 0.000 … 10.000 V"},
        {"end beyond", volt, {{"config.calibRange100", 10.5}}, "reduced range 2.000 … 10.500 V must lie within 0.000 … 10.000 V"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        auto refused = write_steps(params(current_input(row.fields)), row.edits, Lang::en);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, "reducedRange");
        EXPECT_EQ(refused.error().detail, row.detail);
    }
    // The same refusal in German gives the reduced range as a and b and the input range as lo and
    // hi, each in comma notation, plus the unit.
    auto refused = write_steps(params(current_input(reduced)), {{"config.calibRange0", 3.0}}, Lang::de);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().params, (decltype(refused.error().params){
                                          {"a", std::string("3,000")}, {"b", std::string("20,000")},
                                          {"lo", std::string("4,000")}, {"hi", std::string("20,000")},
                                          {"unit", std::string("mA")}}));
}

// derived stays empty for a temperature input even when useCalib changes, for a current input when
// no range field is edited, and on rozOviz.
TEST(WriteSteps, nothing_is_derived_for_a_temperature_input_or_without_a_range_edit) {
    auto steps = steps_of(params(factory("ve3114")), {{"config.useCalib", true}});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps[0].derived.empty());
    steps = steps_of(params(current_input(json::object())), {{"config.tagText", std::string("X")}});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_TRUE(steps[0].derived.empty());
    // Another device with fields of the same names derives nothing either.
    EXPECT_TRUE(steps_of(params(factory("rozOviz")), {{"config.outputLow", 4.5}})[0].derived.empty());
}

TEST(WriteSteps, an_input_range_the_tool_does_not_know_is_refused) {
    // An iRange entry without a value name is refused with "reducedRange", the detail "unknown
    // input range" and no parameters, even though only useCalib is edited.
    auto refused = write_steps(params(current_input({{"iRange", {{"raw", 7}, {"value", nullptr}}}})),
                               {{"config.useCalib", true}}, Lang::en);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "reducedRange");
    EXPECT_EQ(refused.error().detail, "unknown input range");
    EXPECT_TRUE(refused.error().params.empty());
}

// Numbers are multiplied by the second argument and written as whole numbers when it is 10, with
// halves going up: -0.25 × 10 = -2.5 gives "-2". With 1 the full shortest text is kept,
// "0.30000000000000004", and there is never an exponent or a negative zero.
TEST(WriteSteps, step_texts_are_what_the_encoders_read) {
    EXPECT_EQ(step_text(4.5, 10), "45");
    EXPECT_EQ(step_text(-0.25, 10), "-2");  // halves go up, as the page always rounded
    EXPECT_EQ(step_text(100000.0, 1), "100000");
    EXPECT_EQ(step_text(0.1 + 0.2, 1), "0.30000000000000004");
    EXPECT_EQ(step_text(-0.0, 1), "0");
    EXPECT_EQ(step_text(false, 1), "false");
    EXPECT_EQ(step_text(std::string("cr4_20"), 1), "cr4_20");
}

}  // namespace
}  // namespace qelva::rules
