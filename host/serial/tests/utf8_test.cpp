/*
 * Checks that `valid_utf8` passes well-formed text through unchanged, an embedded NUL included.
 * Each byte of an ill-formed sequence becomes one U+FFFD (EF BF BD). So a two-byte overlong form
 * yields two replacements and a four-byte sequence beyond U+10FFFF yields four.
 */
#include "host/serial/detail/utf8.hpp"

#include <gtest/gtest.h>

namespace qelva::serial::detail {
namespace {

TEST(ValidUtf8, KeepsWellFormedTextAndReplacesEachBadByte) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"UPL410", "UPL410"},
        {"Stra\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x94\x8C", "Stra\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x94\x8C"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},                          // never valid
        {"\xC3", "\xEF\xBF\xBD"},                                     // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                     // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},     // surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    // Each case streams its input so a failure shows which string broke.
    for (const auto& c : cases) EXPECT_EQ(valid_utf8(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qelva::serial::detail
