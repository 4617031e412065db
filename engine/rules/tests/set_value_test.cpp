// Values given in the encoders' text form: checked as planning will check
// them, and read as edits in display units.
#include <gtest/gtest.h>

#include "engine/rules/set_value.hpp"
#include "engine/rules/tests/documents.hpp"

namespace qelva::rules {
namespace {

using namespace test;

TEST(SetValue, the_fields_encoder_checks_the_text_and_the_edit_is_in_display_units) {
    struct Row {
        std::string device, key, text;
        std::optional<EditValue> edit;  // none: refused
    };
    const std::vector<Row> table{
        {"ve3114", "config.aOutLo", "45", 4.5},
        {"ve3114", "config.aOutLo", "4.5", std::nullopt},  // document units: whole tenths
        {"ve3114", "config.linResHigh", "12000", std::nullopt},
        {"ve3114", "config.inputType", "curr", std::string("curr")},
        {"ve3114", "config.inputType", "steam", std::nullopt},
        {"ve3114", "config.useCalib", "1", true},
        {"ve3114", "config.tagText", "FT-1", std::string("FT-1")},
        {"ve3114", "config.tagText", "TOO-LONG", std::nullopt},
        {"rozOviz", "config.outputLow", "4.5", 4.5},
        {"rozOviz", "info.deviceTag", "PT-7", std::string("PT-7")},
        {"rozOviz", "info.unitAddress", "7", std::nullopt},  // read-only
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.device + " " + row.key + "=" + row.text);
        const Parameters p = params(factory(row.device));
        const ParamField& f = field(p, row.key);
        const auto checked = check_set_text(p, f, row.text);
        EXPECT_EQ(checked.has_value(), row.edit.has_value()) << (checked ? "" : checked.error());
        if (row.edit) {
            EXPECT_EQ(edit_from_text(f, row.text), *row.edit);
        }
    }
}

TEST(SetValue, a_scale_that_follows_another_field_is_the_one_the_configuration_picks) {
    // rozOviz keeps its input limits in steps of the sensor type's scale: 3000
    // fits in thousandths, not in millionths.
    const json doc = factory("rozOviz");
    const Parameters thousandths = params(doc);
    EXPECT_TRUE(check_set_text(thousandths, field(thousandths, "config.inputLow"), "3000"));
    const Parameters millionths = params(with_fields(doc, "config", {{"sensorType", {{"raw", 0x51}, {"value", "res_12k"}}}}));
    EXPECT_FALSE(check_set_text(millionths, field(millionths, "config.inputLow"), "3000"));
}

}  // namespace
}  // namespace qelva::rules
