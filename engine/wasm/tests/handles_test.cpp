// The page holds engine objects as numbers; a number that no longer names a
// live object of the kind asked for must find nothing.
#include "engine/wasm/handles.hpp"

#include <gtest/gtest.h>

namespace qelva::wasm {
namespace {

TEST(Handles, a_freed_reused_or_foreign_handle_finds_nothing) {
    Handles<int, 1> ints;
    Handles<int, 2> others;
    const std::uint32_t first = ints.add(std::make_unique<int>(7));
    ASSERT_NE(first, 0u);
    EXPECT_EQ(*ints.get(first), 7);
    EXPECT_EQ(others.get(first), nullptr);  // same slot number, other kind
    EXPECT_EQ(ints.get(0), nullptr);
    EXPECT_EQ(ints.get(first + 1), nullptr);

    ints.remove(first);
    EXPECT_EQ(ints.get(first), nullptr);
    ints.remove(first);  // a second free is harmless

    const std::uint32_t second = ints.add(std::make_unique<int>(8));
    EXPECT_NE(second, first);                 // the slot is reused under a new generation
    EXPECT_EQ(second & 0xFFFF, first & 0xFFFF);
    EXPECT_EQ(ints.get(first), nullptr);
    EXPECT_EQ(*ints.get(second), 8);
    ints.remove(first);  // the stale handle does not free the new object
    EXPECT_EQ(*ints.get(second), 8);
}

TEST(Handles, a_full_table_refuses_and_recovers_after_a_free) {
    Handles<int, 3> table;
    std::uint32_t last = 0;
    for (int i = 0; i < 0xFFFF; ++i) {
        last = table.add(std::make_unique<int>(i));
        ASSERT_NE(last, 0u) << i;
    }
    EXPECT_EQ(table.add(std::make_unique<int>(-1)), 0u);
    table.remove(last);
    EXPECT_NE(table.add(std::make_unique<int>(-1)), 0u);
}

}  // namespace
}  // namespace qelva::wasm
