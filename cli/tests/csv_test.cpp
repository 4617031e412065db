// Per-device value sheets as spreadsheets save them, and the mistakes that
// must stop a run rather than put a wrong value onto a device.
#include <gtest/gtest.h>

#include "cli/csv.hpp"

namespace qelva::cli {
namespace {

using Records = std::vector<CsvRecord>;

TEST(Csv, fields_records_and_quoting_as_spreadsheets_write_them) {
    const std::vector<std::pair<std::string, Records>> table{
        {"serial,tagText\n1001,FT-1\n1002,FT-2\n", {{"serial", "tagText"}, {"1001", "FT-1"}, {"1002", "FT-2"}}},
        {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}},
        {"a,b\n1,2", {{"a", "b"}, {"1", "2"}}},  // no line break at the end
        {"\xEF\xBB\xBF" "a\nx\n", {{"a"}, {"x"}}},  // a byte-order mark
        {"a,b\n\"x, y\",\"say \"\"hi\"\"\"\n", {{"a", "b"}, {"x, y", "say \"hi\""}}},
        {"a\n\"two\nlines\"\n", {{"a"}, {"two\nlines"}}},
        {"a,b\n,\n", {{"a", "b"}, {"", ""}}},  // empty cells are values
        {"a\n\nx\n\n", {{"a"}, {"x"}}},        // empty lines say nothing
        {"a,b\n\"\",x\n", {{"a", "b"}, {"", "x"}}},
    };
    for (const auto& [text, records] : table) {
        auto parsed = parse_csv(text);
        ASSERT_TRUE(parsed) << text << ": " << parsed.error();
        EXPECT_EQ(*parsed, records) << text;
    }
}

TEST(Csv, a_quote_out_of_place_is_an_error_naming_its_line) {
    const std::vector<std::pair<std::string, std::string>> table{
        {"a\nx\"y\n", "line 2: a quote inside a field that is not quoted"},
        {"a\n\"x\"y\n", "line 2: text after a quoted field"},
        {"a\nb\n\"open\n", "line 3: a quoted field is not closed"},
        {"a\rb\n", "line 1: a line break of CR alone"},
    };
    for (const auto& [text, message] : table) {
        auto parsed = parse_csv(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error(), message);
    }
}

}  // namespace
}  // namespace qelva::cli
