// Values given in the encoders' text form: checked as planning will check
// them, and read as edits in display units.
#include <gtest/gtest.h>

#include "engine/rules/set_value.hpp"
#include "engine/rules/tests/documents.hpp"

namespace qelva::rules {
namespace {

using namespace test;

// Each row goes through check_set_text, the check planning applies to encoder text, and an
// accepted row is then read by edit_from_text. The two ve3114 "aOutLo" rows show that its encoder
// text is in whole tenths: "45" passes and becomes the display edit 4.5, while "4.5" is refused.
// rozOviz's "outputLow" takes "4.5" as it stands.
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
        // Every row builds its parameters anew from the device's factory document, so no row sees
        // another row's set-up.
        const Parameters p = params(factory(row.device));
        const ParamField& f = field(p, row.key);
        const auto checked = check_set_text(p, f, row.text);
        // Only acceptance is compared here; when the check refused, its error text is streamed
        // into the failure message to show why.
        EXPECT_EQ(checked.has_value(), row.edit.has_value()) << (checked ? "" : checked.error());
        if (row.edit) {
            // Only accepted rows are converted. The comparison uses EditValue equality, so 4.5
            // must come back exactly as the double 4.5 and a name as the same string.
            EXPECT_EQ(edit_from_text(f, row.text), *row.edit);
        }
    }
}

// The same text "3000" passes or fails depending only on the sensorType field, so check_set_text
// has to take the divisor from the current configuration rather than from one fixed for the field.
TEST(SetValue, a_scale_that_follows_another_field_is_the_one_the_configuration_picks) {
    // rozOviz keeps its input limits in steps of the sensor type's scale: 3000
    // fits in thousandths, not in millionths.
    const json doc = factory("rozOviz");
    const Parameters thousandths = params(doc);
    EXPECT_TRUE(check_set_text(thousandths, field(thousandths, "config.inputLow"), "3000"));
    // with_fields replaces the sensorType entry, giving both its raw code and its value name, and
    // leaves the rest of the factory document as it was.
    const Parameters millionths = params(with_fields(doc, "config", {{"sensorType", {{"raw", 0x51}, {"value", "res_12k"}}}}));
    EXPECT_FALSE(check_set_text(millionths, field(millionths, "config.inputLow"), "3000"));
}

// edit_from_display reads what a person typed. A number may carry the field's own unit, with or
// without a space, and blanks around it. The separator must be the language's, with "." also taken
// in German, and grouping marks are refused. State and option names are read in the chosen
// language, such as German "ja" and "Strom".
TEST(SetValue, a_persons_text_is_read_in_display_units_and_the_languages_notation) {
    struct Row {
        std::string key, text;
        Lang lang;
        std::variant<EditValue, std::string> expected;  // the edit, or the refusal's code
    };
    const std::vector<Row> table{
        {"config.aOutHi", "120.0", Lang::en, 120.0},
        {"config.aOutHi", "120", Lang::en, 120.0},
        {"config.aOutHi", "120,5", Lang::de, 120.5},
        {"config.aOutHi", "120.5", Lang::de, 120.5},
        {"config.aOutHi", "120 °C", Lang::en, 120.0},
        {"config.aOutHi", " 120°C ", Lang::en, 120.0},
        {"config.aOutHi", "120,5", Lang::en, std::string("notANumber")},  // no grouping guessed
        {"config.aOutHi", "1.200,5", Lang::de, std::string("notANumber")},
        {"config.aOutHi", "120 °F", Lang::en, std::string("notANumber")},  // not the field's unit
        {"config.aOutHi", "", Lang::en, std::string("notANumber")},
        {"config.aOutHi", "120.05", Lang::en, std::string("tooManyDecimals")},
        {"config.useCalib", "ja", Lang::de, true},
        {"config.useCalib", "no", Lang::en, false},
        {"config.useCalib", "maybe", Lang::en, std::string("notAState")},
        {"config.inputType", "curr", Lang::en, EditValue{std::string("curr")}},
        {"config.inputType", "Strom", Lang::de, EditValue{std::string("curr")}},
        {"config.inputType", "steam", Lang::en, std::string("notAnOption")},
        {"config.tagText", "TT-471", Lang::en, EditValue{std::string("TT-471")}},
        {"config.tagText", "TT-4711", Lang::en, std::string("tooLong")},  // never cut
    };
    const Parameters p = params(factory("ve3114"));
    for (const auto& row : table) {
        SCOPED_TRACE(row.key + "=" + row.text);
        const auto read = edit_from_display(field(p, row.key), row.text, row.lang);
        if (const auto* edit = std::get_if<EditValue>(&row.expected)) {
            ASSERT_TRUE(read) << read.error().detail;
            // same_value is used instead of == so numbers are compared after rounding to 15
            // significant digits, not bit for bit.
            EXPECT_TRUE(same_value(*read, *edit));
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().code, std::get<std::string>(row.expected));
            // The refusal's detail must quote the entry as typed; an empty entry is looked for as
            // the two quotes "''".
            EXPECT_NE(read.error().detail.find(row.text.empty() ? "''" : row.text), std::string::npos) << read.error().detail;
        }
    }
}

// check_edit returns a problem, or nothing when the edit passes. The first case is refused by the
// display range, and the last by the encoder's own check: linResHigh takes only whole ohms, so
// 1000.5 gets the code "encoding". The second argument is given empty each time.
TEST(SetValue, every_check_a_write_runs_refuses_before_the_device_is_asked) {
    const Parameters p = params(factory("ve3114"));
    const ParamField& hi = field(p, "config.aOutHi");
    // a Pt100 input's standard range, in display units and the language's notation
    const auto outside = check_edit(p, {}, hi, EditValue{9999.9}, Lang::de);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->code, "outOfRange");
    // In German every number carries a comma and the field's one decimal, and the range is joined
    // by "…".
    EXPECT_EQ(outside->detail, "Temperatur bei Ausgang 100 %: 9999,9 °C außerhalb von -200,0 … 850,0 °C");
    EXPECT_FALSE(check_edit(p, {}, hi, EditValue{120.0}, Lang::en));
    // whole ohms: the encoder's own check
    const auto ohms = check_edit(p, {}, field(p, "config.linResHigh"), EditValue{1000.5}, Lang::en);
    ASSERT_TRUE(ohms);
    EXPECT_EQ(ohms->code, "encoding");
}

// Each full detail is compared in both languages. The "{unitHint}" row depends on filled_text
// replacing placeholders in a single pass.
TEST(SetValue, a_refused_entry_is_told_in_the_language_asked_for_and_quoted_as_typed) {
    const Parameters p = params(factory("ve3114"));
    struct Row {
        const char* key;
        const char* text;
        Lang lang;
        const char* detail;
    };
    for (const Row& row : {
             Row{"config.aOutHi", "abc", Lang::en,
                 "Temperature at output 100 %: 'abc' is not a number such as 12.5, optionally followed by °C"},
             Row{"config.aOutHi", "abc", Lang::de,
                 "Temperatur bei Ausgang 100 %: 'abc' ist keine Zahl wie 12,5, wahlweise gefolgt von °C"},
             Row{"config.aOutHi", "1,25", Lang::de, "Temperatur bei Ausgang 100 %: '1,25' hat mehr als eine Nachkommastelle"},
             // braces in an entry are the entry's own, never a placeholder filled again
             Row{"config.aOutHi", "{unitHint}", Lang::en,
                 "Temperature at output 100 %: '{unitHint}' is not a number such as 12.5, optionally followed by °C"},
             Row{"config.useCalib", "vielleicht", Lang::de,
                 "Bereich einschränken: 'vielleicht' ist kein Zustand (ja oder nein)"},
         }) {
        SCOPED_TRACE(row.text);
        const auto read = edit_from_display(field(p, row.key), row.text, row.lang);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().detail, row.detail);
    }
}

}  // namespace
}  // namespace qelva::rules
