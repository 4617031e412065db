/*
 * Checks the text shown before a write: the `sets` object sent to the engine, the aligned change
 * table in English and German, and the line a plan without changes gets.
 */
#include "cli/write_output.hpp"

#include <gtest/gtest.h>

namespace qelva::cli {
namespace {

TEST(WriteOutput, setsBecomeAnObjectOfTexts) {
    // Keys come out sorted, so "contrast" precedes "tagCh1" whatever the input order, and the
    // inner quotes are escaped.
    EXPECT_EQ(sets_json({{"tagCh1", "A=B \"x\""}, {"contrast", "5"}}), R"({"contrast":"5","tagCh1":"A=B \"x\""})");
}

TEST(WriteOutput, theChangesTableAlignsItsColumnsAndNamesEnumerations) {
    const auto plan = nlohmann::json::parse(R"({"backupName":"b.bin","block":"config","device":"rozOviz",
        "changes":[{"field":"sensorType","new":{"raw":64,"value":"rtd_pt100"},"old":{"raw":49,"value":"current_25ma"}},
                   {"field":"dampingFactor","new":7,"old":1},
                   {"field":"odd","new":{"raw":7,"value":null},"old":"A"}],
        "telegrams":["FC16 HR 0 x1","FC16 HR 9 x1"]})");
    // The first column is as wide as "dampingFactor" plus two spaces; the enumeration shows its
    // name with the raw number, and "odd", whose new name is null, shows only its raw 7.
    EXPECT_EQ(changes_table(plan, rules::Lang::en),
              "device rozOviz, block config\n"
              "  Id             Current            New\n"
              "  sensorType     current_25ma (49)  rtd_pt100 (64)\n"
              "  dampingFactor  1                  7\n"
              "  odd            A                  7\n"
              "telegrams:\n  FC16 HR 0 x1\n  FC16 HR 9 x1\n");
    // These 69 bytes are the German heading (29, with ä taking two) and the column line (40).
    EXPECT_EQ(changes_table(plan, rules::Lang::de).substr(0, 69),
              "Gerät rozOviz, Block config\n"
              "  Kennung        Bisher             Neu\n");
}

TEST(WriteOutput, aPlanWithoutChangesSaysSo) {
    const auto plan = nlohmann::json::parse(
        R"({"block":"config","device":"ve3114","changes":[],"telegrams":["Loc 3 @0x0: 64 B"]})");
    // An empty changes list leaves only the header row, so the no-changes text replaces the table.
    EXPECT_NE(changes_table(plan, rules::Lang::en).find("no changes"), std::string::npos);
}

}  // namespace
}  // namespace qelva::cli
