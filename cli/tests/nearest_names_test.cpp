// The names a mistyped device, variant or field was probably meant to be:
// near ones are offered, nearest first; far ones never are.
#include <gtest/gtest.h>

#include "cli/nearest_names.hpp"

namespace qelva::cli {
namespace {

TEST(NearestNames, OffersWhatWasProbablyMeant) {
    const std::vector<std::string> devices{"ve3114", "ra9202", "rozOviz"};
    const std::vector<std::string> variants{"ZUREZI-RIZ-ERI", "ZARADE-RAR-IVE-ZOD", "ZADUDI-2DOZ-2OZU-ZAZ",
                                            "DAZAVE-2VED-2AVO-VAD"};
    const std::vector<std::string> fields{"tagText", "tagNo", "inputType", "outputType", "rangeLow", "rangeHigh"};
    struct Case {
        std::string given;
        const std::vector<std::string>* known;
        std::vector<std::string> near;
    };
    const std::vector<Case> table{
        {"rozoviz", &devices, {"rozOviz"}},  // case alone
        {"ROZOVIZ", &devices, {"rozOviz"}},
        {"ve3115", &devices, {"ve3114"}},    // one replaced
        {"ve314", &devices, {"ve3114"}},     // one left out
        {"ra92022", &devices, {"ra9202"}},   // one added
        {"ar9202", &devices, {"ra9202"}},    // two swapped
        {"zz", &devices, {}},                // nothing near
        {"ve9999", &devices, {}},
        {"", &devices, {}},
        {"ZADUDI", &variants, {"ZADUDI-2DOZ-2OZU-ZAZ"}},        // the start of a long name
        {"zurezi-riz-eri", &variants, {"ZUREZI-RIZ-ERI"}},
        {"ZADUDI-2DOZ-2OZU-ZAX", &variants, {"ZADUDI-2DOZ-2OZU-ZAZ"}},
        {"tagtext", &fields, {"tagText"}},
        {"tagNr", &fields, {"tagNo"}},
        {"rangeHihg", &fields, {"rangeHigh"}},
        {"range", &fields, {"rangeLow", "rangeHigh"}},  // both start with it, shorter first
        {"inputTyp", &fields, {"inputType"}},
        {"Type", &fields, {}},
    };
    for (const auto& c : table) EXPECT_EQ(nearest_names(c.given, *c.known), c.near) << c.given;
}

TEST(NearestNames, NearestComeFirstAndTheCountIsCapped) {
    const std::vector<std::string> known{"abcd", "abce", "abcf", "abc", "abcg"};
    EXPECT_EQ(nearest_names("abc", known), (std::vector<std::string>{"abc", "abcd", "abce"}));
    EXPECT_EQ(nearest_names("abc", known, 1), (std::vector<std::string>{"abc"}));
}

TEST(NearestNames, TheQuestionNamesOneOrSeveral) {
    const std::vector<std::string> known{"rangeLow", "rangeHigh", "rozOviz"};
    EXPECT_EQ(did_you_mean("rozoviz", known), "; did you mean 'rozOviz'?");
    EXPECT_EQ(did_you_mean("range", known), "; did you mean 'rangeLow' or 'rangeHigh'?");
    EXPECT_EQ(did_you_mean("xyz", known), "");
    EXPECT_EQ(name_list(known), "rangeLow, rangeHigh, rozOviz");
}

}  // namespace
}  // namespace qelva::cli
