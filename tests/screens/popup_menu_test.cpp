// The right-click popup menu: where it opens, which entries it enables, what it draws and which
// entry a click chooses.
#include "screens/popup_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless_media.h"

namespace velt {
namespace {

namespace pe = popup_entry;

// Same fixture pattern as the menu bar, on a 640 x 480 screen; the caption log also keeps the
// text.
class PopupMenuTest : public ::testing::Test {
  protected:
    static constexpr int kW = 640, kH = 480;

    PopupMenuTest() {
        media.SetScreenMode(kW, kH, 32, 60);
        media.MediaInit();
        menu = std::make_unique<PopupMenu>(media, [this](PixelView, std::string_view text, int x,
                                                         int y, uint32_t colour, int maxWidth) {
            captions.push_back({std::string(text), x, y, colour, maxWidth});
        });
    }

    // The popup is narrower than the screen, so the row stride comes from the buffer's own width
    // rather than kW.
    uint32_t Pixel(int x, int y) {
        const uint8_t* p = media.GetPixelBufferData(menu->buffer());
        int w = 0, h = 0;
        media.GetPixelBufferSize(menu->buffer(), &w, &h);
        const uint8_t* q = p + (static_cast<size_t>(y) * static_cast<size_t>(w) + x) * 4;
        return uint32_t{q[3]} << 24 | uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0];
    }

    struct Caption {
        std::string text;
        int x, y;
        uint32_t colour;
        int maxWidth;
    };
    HeadlessMedia media;
    std::unique_ptr<PopupMenu> menu;
    std::vector<Caption> captions;
};

TEST_F(PopupMenuTest, OpensAtThePointerAndStaysOnTheScreen) {
    struct Case {
        int x, y, entries;
        int left, top, height;
    };
    // Height is 20 per entry plus 2, so 6 * 20 + 2 = 122 and 4 * 20 + 2 = 82, and width is 80. A
    // box that would cross the right or bottom edge is pushed back: x 630 becomes 640 - 80 = 560,
    // y 475 becomes 480 - 122 = 358, and negative positions clamp to 0.
    const Case cases[] = {
        {100, 50, 6, 100, 50, 122},
        {100, 50, 4, 100, 50, 82},  // without a quick-save page
        {kW - 10, 10, 6, kW - 80, 10, 122},
        {300, kH - 5, 6, 300, kH - 122, 122},
        {300, kH - 5, 4, 300, kH - 82, 82},
        {-20, -7, 4, 0, 0, 82},  // a press over the letterbox above or left of the picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        menu->Open(c.x, c.y, kW, kH, c.entries, {});
        ASSERT_TRUE(menu->open());
        EXPECT_EQ(menu->x(), c.left);
        EXPECT_EQ(menu->y(), c.top);
        EXPECT_EQ(menu->height(), c.height);
        int w = 0, h = 0;
        media.GetPixelBufferSize(menu->buffer(), &w, &h);
        EXPECT_EQ(w, 80);
        EXPECT_EQ(h, c.height);
    }
}

TEST_F(PopupMenuTest, EntriesAreEnabledBySaveControlTitleModeAndUnreadText) {
    struct Case {
        const char* what;
        PopupRules rules;
        std::vector<int> disabled;
    };
    // Rules read save control, title mode, whether the current text was read, and the skip
    // setting. Skip is off in title mode even with setting 2, and on unread text unless the
    // setting is 2; save control 2 and 3 both disable quick save and quick load.
    const Case cases[] = {
        {"read text, free saving", {0, 0, true, 0}, {}},
        {"no saving", {1, 0, true, 0}, {pe::kQuickSave}},
        {"no saving or loading", {2, 0, true, 0}, {pe::kQuickSave, pe::kQuickLoad}},
        {"no configuration either", {3, 0, true, 0}, {pe::kQuickSave, pe::kQuickLoad}},
        {"title mode", {0, 1, true, 2}, {pe::kSkip}},
        {"unread text, skip read text only", {0, 0, false, 0}, {pe::kSkip}},
        {"unread text, skip setting 1", {0, 0, false, 1}, {pe::kSkip}},
        {"unread text, skip everything", {0, 0, false, 2}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        menu->Open(10, 10, kW, kH, pe::kMaxEntries, c.rules);
        for (int e = 1; e <= pe::kMaxEntries; ++e) {
            const bool off = std::find(c.disabled.begin(), c.disabled.end(), e) != c.disabled.end();
            EXPECT_EQ(menu->enabled(e), !off) << "entry " << e;
            // The free PopupEntryEnabled must agree, entry by entry, with what an open menu
            // reports.
            EXPECT_EQ(PopupEntryEnabled(e, c.rules), !off) << "entry " << e;
        }
    }
}

TEST_F(PopupMenuTest, DrawsGreyBoxBlackFrameAndTheHoveredEntryOnTheBlueBar) {
    PopupRules rules;
    rules.saveControl = 2;
    rules.messageRead = true;
    menu->Open(100, 100, kW, kH, pe::kMaxEntries, rules);
    // Row 2 (auto) under the pointer: y 100 + 1 + 2 * 20.
    captions.clear();
    // Row = (146 - 100 - 1) / 20 = 2, the auto entry; buffer coordinates are local, so that row
    // covers y 41 to 60 inside the one-pixel frame.
    menu->Hover(150, 100 + 1 + 40 + 5);
    EXPECT_EQ(menu->hovered(), pe::kAuto);
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(79, 121), 0xFF000000u);
    EXPECT_EQ(Pixel(40, 30), 0xC0C0C0C0u);  // entry 2's row, not hovered
    EXPECT_EQ(Pixel(1, 41), 0xFF3030FFu);   // the bar from (1, 41)
    EXPECT_EQ(Pixel(78, 60), 0xFF3030FFu);  // to (79, 61), exclusive
    EXPECT_EQ(Pixel(79, 50), 0xFF000000u);  // the frame stays
    EXPECT_EQ(Pixel(40, 61), 0xC0C0C0C0u);
    ASSERT_EQ(captions.size(), 6u);
    // Captions of rows 0 to 5 in order: the hovered row 2 is white, the quick save and quick load
    // rows are greyed by save control 2, and the rest are black.
    const uint32_t expected[] = {0xFF000000u, 0xFF000000u, 0xFFFFFFFFu,
                                 0xFF000000u, 0xFF808080u, 0xFF808080u};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(captions[i].x, 8);
        EXPECT_EQ(captions[i].y, 20 * i + 4);
        EXPECT_EQ(captions[i].colour, expected[i]);
        EXPECT_EQ(captions[i].maxWidth, 118);
    }
    EXPECT_EQ(captions[1].text, "\x83\x58\x83\x4C\x83\x62\x83\x76");  // スキップ
    // A disabled entry is never hovered.
    menu->Hover(150, 100 + 1 + 80 + 5);
    EXPECT_EQ(menu->hovered(), 0);
}

TEST_F(PopupMenuTest, AnyClickClosesAndOnlyALeftClickOnAnEnabledEntryChoosesIt) {
    PopupRules rules;
    rules.saveControl = 2;
    rules.messageRead = true;
    struct Case {
        const char* what;
        int bits, row;
        int chosen;
    };
    const Case cases[] = {
        {"left on backlog", kMouseLeft, 3, pe::kBacklog},
        {"left on the first entry", kMouseLeft, 0, pe::kHideWindow},
        {"left on a grey quick save", kMouseLeft, 4, 0},
        {"left on a grey quick load", kMouseLeft, 5, 0},
        {"right on backlog", kMouseRight, 3, 0},
        {"left outside the box", kMouseLeft, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        menu->Open(200, 100, kW, kH, pe::kMaxEntries, rules);
        // The y value is the middle of the given row, 100 + 1 + 20 * row + 10; row 9 lies past the
        // six rows of a 122-pixel box.
        EXPECT_EQ(menu->Click(c.bits, 240, 100 + 1 + 20 * c.row + 10), c.chosen);
        EXPECT_FALSE(menu->open());
        // Every click, whether it chooses an entry or not, closes the menu and releases its
        // buffer, leaving the handle at -1.
        EXPECT_EQ(menu->buffer(), -1);
    }
}

}  // namespace
}  // namespace velt
