// Write steps put into a copy of a document, each value in the form the
// document holds for its field.
#include <gtest/gtest.h>

#include "engine/rules/apply_steps.hpp"
#include "engine/rules/tests/documents.hpp"

namespace qelva::rules {
namespace {

using namespace test;

// Four edits of different kinds go through write_steps and are applied to a copy. Each field keeps
// the form its document already uses: a number is scaled back up by its divisor (4.5 × 10 = 45),
// an option becomes a raw/value pair, a state stays a boolean and a text a string.
TEST(ApplySteps, each_value_takes_the_form_its_field_already_has_and_the_original_stays) {
    const json doc = factory("ve3114");
    const Parameters p = params(doc);
    auto steps = write_steps(p,
                             {{"config.aOutLo", 4.5},
                              {"config.inputType", std::string("curr")},
                              {"config.outputLimit", true},
                              {"config.tagText", std::string("AB")}},
                             Lang::en);
    ASSERT_TRUE(steps);
    // apply_steps works from the description, the source document and the steps. The untouched doc
    // is checked afterwards to show that only the copy changed.
    auto copy = apply_steps(p.description(), doc, *steps);
    ASSERT_TRUE(copy) << copy.error();
    const json& fields = (*copy)["blocks"]["config"]["fields"];
    EXPECT_EQ(fields["aOutLo"], 45);
    EXPECT_EQ(fields["inputType"], (json{{"raw", 3}, {"value", "curr"}}));
    EXPECT_EQ(fields["outputLimit"], true);
    EXPECT_EQ(fields["tagText"], "AB");
    EXPECT_EQ(fields["calibPoint0"], 4000);  // derived, since the input became a current
    // The source still holds 0 for aOutLo, so the steps went into a copy and not into doc itself.
    EXPECT_EQ(doc["blocks"]["config"]["fields"]["aOutLo"], 0);
    // The copy reads back as the values the user set.
    EXPECT_EQ(field(params(*copy), "config.aOutLo").value, EditValue{4.5});
}

TEST(ApplySteps, a_value_that_cannot_take_its_fields_form_fails_the_whole_copy) {
    const json doc = factory("ve3114");
    const Description d = *Description::of("ve3114");
    // Each row pairs a step that cannot be put into the document with its exact message. At this
    // level a value is the encoders' raw text, so a comma number or a blank is not a number, and a
    // block the document lacks refuses the step.
    const std::vector<std::pair<WriteStep, std::string>> table{
        {{"config", {{"inputType", "steam"}}, {}}, "config.inputType: 'steam' is not a value name"},
        {{"config", {{"aOutLo", "4,5"}}, {}}, "config.aOutLo: '4,5' is not a number"},
        {{"config", {{"aOutLo", " "}}, {}}, "config.aOutLo: ' ' is not a number"},
        {{"recovery", {{"aOutLo", "1"}}, {}}, "block recovery is not in the configuration"},
    };
    for (const auto& [step, message] : table) {
        // Each step is applied on its own, so each row shows that one bad value refuses the whole
        // copy and only the message comes back.
        auto copy = apply_steps(d, doc, {step});
        ASSERT_FALSE(copy) << message;
        EXPECT_EQ(copy.error(), message);
    }
}

}  // namespace
}  // namespace qelva::rules
