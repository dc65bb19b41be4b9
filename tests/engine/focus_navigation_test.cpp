// The keyboard and pad focus: which target each direction reaches on the lists and grids the
// screens offer, how the focus follows a screen whose targets change, and targets found through a
// screen's own hit test.
#include <gtest/gtest.h>

#include <vector>

#include "engine/focus_navigation.h"

namespace velt {
namespace {

using D = FocusDirection;

// The demo title's three choices (400 x 44, 16 apart) with the message window's four quick
// buttons in a row below them, right of centre.
const std::vector<FocusRect> kChoicesAndButtons = {
    {200, 210, 400, 44}, {200, 270, 400, 44}, {200, 330, 400, 44},  // choices 0-2
    {640, 540, 30, 20},  {675, 540, 30, 20},  {710, 540, 30, 20},  {745, 540, 30, 20},
};
// The popup menu: six rows of 80 x 20 under (100, 100).
const std::vector<FocusRect> kPopup = {
    {100, 101, 80, 20}, {100, 121, 80, 20}, {100, 141, 80, 20},
    {100, 161, 80, 20}, {100, 181, 80, 20}, {100, 201, 80, 20},
};
// Save slots in two columns and three rows, with two page tabs above the left column.
const std::vector<FocusRect> kSlots = {
    {50, 20, 40, 20},   {100, 20, 40, 20},    // tabs 0-1
    {50, 100, 300, 80}, {400, 100, 300, 80},  // slots 2-3
    {50, 200, 300, 80}, {400, 200, 300, 80},  // slots 4-5
    {50, 300, 300, 80}, {400, 300, 300, 80},  // slots 6-7
};

TEST(MoveFocus, ReachesTheNearestTargetInTheDirection) {
    struct Case {
        const char* what;
        const std::vector<FocusRect>* targets;
        int from;
        D direction;
        int expected;
    } cases[] = {
        {"choice down", &kChoicesAndButtons, 0, D::kDown, 1},
        {"choice up", &kChoicesAndButtons, 2, D::kUp, 1},
        {"nothing above the first choice", &kChoicesAndButtons, 0, D::kUp, -1},
        {"nothing beside a choice", &kChoicesAndButtons, 1, D::kLeft, -1},
        {"last choice down to the nearest button", &kChoicesAndButtons, 2, D::kDown, 3},
        {"along the buttons", &kChoicesAndButtons, 4, D::kRight, 5},
        {"back up from the buttons", &kChoicesAndButtons, 5, D::kUp, 2},
        {"next wraps", &kChoicesAndButtons, 6, D::kNext, 0},
        {"previous wraps", &kChoicesAndButtons, 0, D::kPrevious, 6},
        {"from none down: the first", &kChoicesAndButtons, -1, D::kDown, 0},
        {"from none up: the last", &kChoicesAndButtons, -1, D::kUp, 6},
        {"popup down", &kPopup, 0, D::kDown, 1},
        {"popup up", &kPopup, 5, D::kUp, 4},
        {"popup past the end", &kPopup, 5, D::kDown, -1},
        {"slot right", &kSlots, 2, D::kRight, 3},
        {"slot down stays in its column", &kSlots, 3, D::kDown, 5},
        {"slot left", &kSlots, 5, D::kLeft, 4},
        {"slot up to the nearer tab", &kSlots, 2, D::kUp, 1},
        {"tab right", &kSlots, 0, D::kRight, 1},
        {"tab down to the first slot", &kSlots, 0, D::kDown, 2},
        {"bottom row down", &kSlots, 6, D::kDown, -1},
        {"no targets", nullptr, -1, D::kDown, -1},
    };
    const std::vector<FocusRect> none;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MoveFocus(c.targets ? *c.targets : none, c.from, c.direction), c.expected);
    }
}

FocusScene Scene(int context, std::vector<FocusRect> targets, int startFocus) {
    FocusScene s;
    s.context = context;
    s.targets = std::move(targets);
    s.startFocus = startFocus;
    return s;
}

TEST(FocusNavigation, FollowsTheScreenAsItsTargetsChange) {
    FocusNavigation f;
    // Text waiting for the click: no target is focused, and the pointer stands off the buttons.
    f.Update(Scene(1, {{0, 0, 800, 600}}, -1));
    EXPECT_EQ(f.focused(), nullptr);
    // A choice list appears: its first entry takes the focus.
    f.Update(Scene(2, kChoicesAndButtons, 0));
    ASSERT_NE(f.focused(), nullptr);
    EXPECT_EQ(*f.focused(), kChoicesAndButtons[0]);
    EXPECT_TRUE(f.TakeFocusChanged());
    EXPECT_TRUE(f.Move(D::kDown));
    EXPECT_TRUE(f.Move(D::kUp));
    EXPECT_FALSE(f.Move(D::kUp));  // stops at the top
    EXPECT_EQ(f.focusIndex(), 0);
    f.Move(D::kDown);
    EXPECT_TRUE(f.TakeFocusChanged());
    // The same list again: the focus stays where it was, and nothing new is announced.
    f.Update(Scene(2, kChoicesAndButtons, 0));
    EXPECT_EQ(f.focusIndex(), 1);
    EXPECT_FALSE(f.TakeFocusChanged());
    // The same screen with fewer targets (another page of slots): the nearest place left.
    f.Update(Scene(2, {kChoicesAndButtons[0]}, 0));
    EXPECT_EQ(f.focusIndex(), 0);
    // Back to text: nothing focused.
    f.Update(Scene(1, {}, -1));
    EXPECT_EQ(f.focused(), nullptr);
    // A question starts on its "no".
    f.Update(Scene(3, {{300, 300, 64, 24}, {400, 300, 64, 24}}, 1));
    EXPECT_EQ(f.focusIndex(), 1);
}

TEST(FocusNavigation, ThePointerStandsAtTheFocusOrOffEveryTarget) {
    FocusNavigation f;
    int x = 0, y = 0;
    f.Update(Scene(2, kPopup, 0));
    f.Move(D::kDown);
    f.PointerPoint(800, 600, &x, &y);
    EXPECT_EQ(x, 140);
    EXPECT_EQ(y, 131);
    // Without a focus, a point inside the picture that no target covers, even when the usual
    // one is taken.
    f.Update(Scene(1, {{300, 100, 200, 100}}, -1));
    f.PointerPoint(800, 600, &x, &y);
    EXPECT_TRUE(x >= 0 && y >= 0 && x < 800 && y < 600);
    EXPECT_FALSE(f.scene().targets[0].Contains(x, y));
}

TEST(TargetsFromHitTest, MakesOneTargetPerCodeInCodeOrder) {
    // Two buttons and a slider whose knob half reports another code, as a screen's hit test.
    auto codeAt = [](int x, int y) {
        if (x >= 100 && x < 180 && y >= 50 && y < 74) return 7;
        if (x >= 20 && x < 60 && y >= 200 && y < 230) return 2;
        return 0;
    };
    const std::vector<FocusRect> targets = TargetsFromHitTest(320, 240, 4, codeAt);
    ASSERT_EQ(targets.size(), 2u);
    // Code 2 first; each box within a probe step of the real rectangle, its centre inside it.
    const FocusRect& a = targets[0];
    EXPECT_NEAR(a.x, 20, 4);
    EXPECT_NEAR(a.width, 40, 4);
    EXPECT_EQ(codeAt(a.centreX(), a.centreY()), 2);
    const FocusRect& b = targets[1];
    EXPECT_NEAR(b.y, 50, 4);
    EXPECT_NEAR(b.height, 24, 4);
    EXPECT_EQ(codeAt(b.centreX(), b.centreY()), 7);
}

}  // namespace
}  // namespace velt
