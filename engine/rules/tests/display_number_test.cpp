// Numbers in the language a person reads and types them in: written with the
// field's decimals, taken back exactly or refused, never cut or guessed at.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/rules/display_number.hpp"

namespace qelva::rules {
namespace {

TEST(DisplayNumber, writes_the_languages_separator_and_the_decimals_the_divisor_resolves) {
    struct Row {
        double n, divisor;
        std::string de, en;
    };
    const std::vector<Row> table{
        {150.5, 10, "150,5", "150.5"},
        {150, 10, "150,0", "150.0"},
        {-200, 10, "-200,0", "-200.0"},
        {21.53, 100, "21,53", "21.53"},
        {4, 1000, "4,000", "4.000"},
        {12.48, 1000, "12,480", "12.480"},
        {1500, 1, "1500", "1500"},  // no grouping: device numbers are read digit by digit
        {9.72243, 1, "9,722", "9.722"},
        {0.35765, 1, "0,358", "0.358"},
        {-0.0001, 1, "0", "0"},
        {-0.01, 10, "0,0", "0.0"},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(std::to_string(row.n) + " / " + std::to_string(row.divisor));
        EXPECT_EQ(display_number(Lang::de, row.n, row.divisor), row.de);
        EXPECT_EQ(display_number(Lang::en, row.n, row.divisor), row.en);
    }
    EXPECT_EQ(divisor_decimals(1), 0);
    EXPECT_EQ(divisor_decimals(10), 1);
    EXPECT_EQ(divisor_decimals(1000), 3);
    EXPECT_EQ(divisor_decimals(1000000), 6);
}

TEST(ParseEntry, takes_what_the_language_writes_and_refuses_everything_else) {
    struct Row {
        Lang lang;
        std::string text;
        double divisor;
        std::optional<double> value;  // none: not a number
        bool too_precise = false;
    };
    const std::vector<Row> table{
        {Lang::de, "150,5", 10, 150.5},
        {Lang::de, "150.5", 10, 150.5},
        {Lang::de, " -12,25 ", 100, -12.25},
        {Lang::de, "150,50", 10, 150.5},  // a trailing zero resolves nothing finer
        {Lang::de, ",5", 10, 0.5},
        {Lang::de, "150,", 10, 150},
        {Lang::en, "150.5", 10, 150.5},
        {Lang::en, "+7", 1, 7},
        {Lang::en, "150,5", 10, std::nullopt},  // a thousands comma in English: refused, not 1505
        {Lang::de, "1.505,5", 10, std::nullopt},
        {Lang::de, "150,5,1", 10, std::nullopt},
        {Lang::de, "1e3", 1, std::nullopt},
        {Lang::de, "150 °C", 10, std::nullopt},
        {Lang::de, "", 10, std::nullopt},
        {Lang::de, "-", 10, std::nullopt},
        {Lang::de, ",", 10, std::nullopt},
        {Lang::de, "150,55", 10, std::nullopt, true},
        {Lang::en, "4.0005", 1000, std::nullopt, true},
        {Lang::en, "9.72243", 1, 9.72243},  // no divisor: the encoder says what the field holds
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.text);
        const auto parsed = parse_entry(row.lang, row.text, row.divisor);
        if (row.value) {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_DOUBLE_EQ(*parsed, *row.value);
        } else {
            ASSERT_FALSE(parsed.has_value());
            EXPECT_EQ(parsed.error(), row.too_precise ? EntryFault::too_precise : EntryFault::not_number);
        }
    }
}

}  // namespace
}  // namespace qelva::rules
