// The menu bar of the full-screen modes: its cells, what it draws and which entries it enables.
#include "screens/menu_bar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/headless_media.h"

namespace velt {
namespace {

namespace be = bar_entry;

// Each test gets an 800-pixel-wide screen and a MenuBar whose caption callback records position,
// colour and width limit instead of drawing text.
class MenuBarTest : public ::testing::Test {
  protected:
    static constexpr int kW = 800;

    MenuBarTest() {
        media.SetScreenMode(kW, 600, 32, 60);
        media.MediaInit();
        bar = std::make_unique<MenuBar>(media, [this](PixelView, std::string_view, int x, int y,
                                                      uint32_t colour, int maxWidth) {
            captions.push_back({x, y, colour, maxWidth});
        });
    }

    // Reads one pixel of the bar's buffer with a row stride of kW, which holds because the bar is
    // as wide as the screen; bytes are stored B, G, R, A and packed here as 0xAARRGGBB.
    uint32_t Pixel(int x, int y) {
        const uint8_t* p = media.GetPixelBufferData(bar->buffer());
        const uint8_t* q = p + (static_cast<size_t>(y) * kW + static_cast<size_t>(x)) * 4;
        return uint32_t{q[3]} << 24 | uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0];
    }

    struct Caption {
        int x, y;
        uint32_t colour;
        int maxWidth;
    };
    HeadlessMedia media;
    std::unique_ptr<MenuBar> bar;
    std::vector<Caption> captions;
};

TEST_F(MenuBarTest, EntriesAreEnabledBySaveControlTitleModeAndAnOpenScreen) {
    struct Case {
        const char* what;
        MenuBarRules rules;
        std::vector<int> enabled;
    };
    // Rules read save control, title mode, a screen open and configuration available; save control
    // 1, 2 and 3 drop entry 3, then also 4, then also 5, title mode drops entry 2, and an open
    // screen leaves only entries 1 and 2.
    const Case cases[] = {
        {"free", {0, 0, false, true}, {1, 2, 3, 4, 5, 6, 7}},
        {"no saving", {1, 0, false, true}, {1, 2, 4, 5, 6, 7}},
        {"no saving or loading", {2, 0, false, true}, {1, 2, 5, 6, 7}},
        {"no configuration either", {3, 0, false, true}, {1, 2, 6, 7}},
        {"title mode", {0, 1, false, true}, {1, 3, 4, 5, 6, 7}},
        {"a screen open", {0, 0, true, true}, {1, 2}},
        {"a screen open in title mode", {0, 1, true, true}, {1}},
        {"no configuration screen in the game", {0, 0, false, false}, {1, 2, 3, 4, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bar->Open(kW, be::kMaxEntries, c.rules);
        for (int e = 1; e <= be::kMaxEntries; ++e) {
            const bool on = std::find(c.enabled.begin(), c.enabled.end(), e) != c.enabled.end();
            EXPECT_EQ(bar->enabled(e), on) << "entry " << e;
        }
    }
    // Six entries outside a recollection: the seventh is not there.
    bar->Open(kW, be::kWindowMode, {});
    EXPECT_FALSE(bar->enabled(be::kEndRecollection));
}

TEST_F(MenuBarTest, CellsAre120PixelsWideAndTheHoveredOneIsFilledBlue) {
    MenuBarRules rules;
    rules.saveControl = 1;
    rules.configAvailable = true;
    bar->Open(kW, be::kWindowMode, rules);
    int w = 0, h = 0;
    media.GetPixelBufferSize(bar->buffer(), &w, &h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, 24);
    struct Case {
        int x, hovered;
    };
    // 0-119 entry 1, 120-239 entry 2, 240-359 the grey save entry, 360-479 load, ..., past the
    // sixth cell nothing.
    const Case cases[] = {{0, 1}, {119, 1}, {120, 2}, {300, 0}, {360, 4}, {719, 6}, {720, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        captions.clear();
        bar->Hover(c.x);
        EXPECT_EQ(bar->hovered(), c.hovered);
    }
    captions.clear();
    bar->Hover(130);
    ASSERT_EQ(captions.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Captions start 16 pixels into each 120-pixel cell, so the third sits at 120 * 2 + 16 =
        // 256.
        EXPECT_EQ(captions[i].x, 120 * i + 16);
        EXPECT_EQ(captions[i].y, 4);
        EXPECT_EQ(captions[i].maxWidth, 90);
    }
    // Caption colour is white on the hovered cell, grey on a disabled one and black otherwise; the
    // hovered cell is filled opaque blue across all 120 pixels while the rest stays translucent
    // grey.
    EXPECT_EQ(captions[1].colour, 0xFFFFFFFFu);
    EXPECT_EQ(captions[2].colour, 0xFF808080u);
    EXPECT_EQ(captions[3].colour, 0xFF000000u);
    EXPECT_EQ(Pixel(120, 12), 0xFF3030C0u);
    EXPECT_EQ(Pixel(239, 12), 0xFF3030C0u);
    EXPECT_EQ(Pixel(240, 12), 0xC0C0C0C0u);
    EXPECT_EQ(Pixel(60, 12), 0xC0C0C0C0u);
    EXPECT_EQ(Pixel(60, 23), 0xFF000000u);  // the frame

    // A left click on an enabled entry closes the bar and answers it; others leave it open.
    EXPECT_EQ(bar->Click(kMouseLeft, 300), 0);
    EXPECT_TRUE(bar->open());
    EXPECT_EQ(bar->Click(kMouseRight, 130), 0);
    EXPECT_TRUE(bar->open());
    EXPECT_EQ(bar->Click(kMouseLeft, 130), be::kToTitle);
    EXPECT_FALSE(bar->open());
}

}  // namespace
}  // namespace velt
