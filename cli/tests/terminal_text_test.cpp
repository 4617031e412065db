// Text from files and devices reaches the terminal as text: control
// characters and broken UTF-8 escaped, every real character kept.
#include <gtest/gtest.h>

#include "cli/config_table.hpp"
#include "cli/terminal_text.hpp"

namespace qelva::cli {
namespace {

TEST(TerminalText, escapes_what_a_terminal_would_act_on_and_keeps_characters) {
    const std::vector<std::pair<std::string, std::string>> table{
        {"TT-4711", "TT-4711"},
        {"Dämpfung 20 °C, 5 kΩ", "Dämpfung 20 °C, 5 kΩ"},
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},
        {"a\r\nb\tc\x7f", "a\\x0d\\x0ab\\x09c\\x7f"},
        {"\xc2\x9b" "2J", "\\xc2\\x9b2J"},              // CSI as a UTF-8 character
        {"\x9b" "2J", "\\x9b2J"},                       // CSI as a lone byte
        {"\xc3", "\\xc3"},                              // a sequence cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                     // an overlong "/"
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},            // a surrogate
        {"\xf0\x9f\x94\xa7", "\xf0\x9f\x94\xa7"},       // a character past the BMP
        {std::string("a\0b", 3), "a\\x00b"},
    };
    for (const auto& [text, shown] : table) EXPECT_EQ(terminal_text(text), shown) << shown;
}

TEST(TerminalText, a_table_cell_cannot_rewrite_the_terminal) {
    EXPECT_EQ(table_text({{"TAG", "VALUE"}, {"tagText", "\x1b[2J\x1b[HOK"}}),
              "  TAG      VALUE\n"
              "  tagText  \\x1b[2J\\x1b[HOK\n");
}

}  // namespace
}  // namespace qelva::cli
