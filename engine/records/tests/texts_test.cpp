/*
 * Tests the records' text lookups, which pass straight through to the rules' table. It covers
 * translations in both languages and the presence of every key the records use. It also covers a
 * missing key falling back to itself, number formatting and the language parser.
 */
#include "engine/records/texts.hpp"

#include <gtest/gtest.h>

namespace qelva::records {
namespace {

TEST(Texts, TheEngineReadsThePagesTableInBothLanguages) {
    EXPECT_EQ(text(Lang::de, "appTitle"), "QELVA Konfiguration");
    EXPECT_EQ(text(Lang::en, "appTitle"), "QELVA Configuration");
    EXPECT_EQ(text(Lang::de, "saveRecord"), "Protokoll speichern");
}

TEST(Texts, EveryKeyTheRecordsUseIsInTheTable) {
    for (const char* key :
         {"reportTitle", "recordTitle", "deviceType", "variant", "serial", "tag", "program", "appTitle", "version",
          "created", "field", "value", "auto", "autoHint", "outcome", "written", "backupFile",
          "asFound", "asLeft", "readOnly", "safety", "yes", "no", "silOpen", "silLocked", "csvTime",
          "writtenChanges", "stateUnchanged", "stateWritten", "stateMixed", "stateUnknown", "crcWrong", "source",
          "cliDevice", "cliFile", "signOff", "performedBy", "signDate", "signature"}) {
        EXPECT_TRUE(has_text(key)) << key;
    }
    // A key the table lacks comes back as the key itself, so a gap shows up in the output instead
    // of as an empty text.
    EXPECT_EQ(text(Lang::en, "noSuchKey"), "noSuchKey");
}

TEST(Texts, NumbersUseTheLanguagesDecimalMarkAndNoGrouping) {
    struct Case {
        double n;
        const char* de;
        const char* en;
    };
    // German swaps the point for a comma, 20000 gets no grouping in either language, and negative
    // zero prints as plain "0".
    for (const Case& c : {Case{4.5, "4,5", "4.5"}, Case{-0.25, "-0,25", "-0.25"}, Case{20000, "20000", "20000"},
                          Case{-0.0, "0", "0"}}) {
        EXPECT_EQ(number_text(Lang::de, c.n), c.de);
        EXPECT_EQ(number_text(Lang::en, c.n), c.en);
    }
}

TEST(Texts, OnlyDeAndEnAreLanguages) {
    EXPECT_EQ(parse_lang("de"), Lang::de);
    EXPECT_EQ(parse_lang("en"), Lang::en);
    // `parse_lang` knows exactly two codes and is case-sensitive, so "DE" is refused like any
    // unknown code.
    EXPECT_EQ(parse_lang("fr"), std::nullopt);
    EXPECT_EQ(parse_lang("DE"), std::nullopt);
}

}  // namespace
}  // namespace qelva::records
