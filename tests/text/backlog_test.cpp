/*
 * Tests the backlog's size cap and its clear and restore operations. Entries are built from a
 * number so that equality checks show which entries survived.
 */
#include "text/backlog.h"

#include <gtest/gtest.h>

#include <string>

namespace velt {
namespace {

BacklogEntry Numbered(int n) {
    // The number goes into two fields, so entries built from different numbers never compare
    // equal.
    return {std::to_string(n), "bg", "", "," + std::to_string(n)};
}

TEST(Backlog, KeepsAtMostItsSizeByDroppingTheOldestFifty) {
    struct Case {
        int added, size, oldest;
    } cases[] = {
        {1, 1, 0},      {300, 300, 0},   {301, 251, 50},  // the 301st entry removes the 50 oldest
        {350, 300, 50}, {351, 251, 100},                  // and again once it is over
    };
    // With 351 entries, the 301st drops entries 0–49 and leaves 251. Adding up to 350 brings it
    // back to 300, and the 351st drops 50 more, so 251 remain and the oldest is 100.
    for (const Case& c : cases) {
        Backlog backlog;
        for (int i = 0; i < c.added; ++i) backlog.Add(Numbered(i));
        ASSERT_EQ(backlog.size(), c.size) << c.added;
        EXPECT_EQ(backlog.entries().front(), Numbered(c.oldest)) << c.added;
        EXPECT_EQ(backlog.entries().back(), Numbered(c.added - 1)) << c.added;
    }
}

TEST(Backlog, ClearAndRestoreReplaceTheEntries) {
    Backlog backlog;
    backlog.Add(Numbered(1));
    // Restore replaces the entry added before it and does not append.
    backlog.Restore({Numbered(7), Numbered(8)});
    ASSERT_EQ(backlog.size(), 2);
    EXPECT_EQ(backlog.entries()[0], Numbered(7));
    backlog.Add(Numbered(9));
    EXPECT_EQ(backlog.entries().back(), Numbered(9));
    backlog.Clear();
    EXPECT_TRUE(backlog.empty());
}

}  // namespace
}  // namespace velt
