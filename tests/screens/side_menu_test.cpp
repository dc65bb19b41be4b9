// The side menu defined by the system layout: which buttons it enables, the picture it builds
// from its parts, the slide, the hover and the press-and-release of its buttons.
#include "screens/side_menu.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/headless_media.h"

namespace velt {
namespace {

namespace sb = side_button;

// Collects the slot numbers from 1 to 17 whose flag is set. The array is indexed by the slot
// number itself, so index 0 is never read. For example, flags set at 1, 2 and 5 give {1, 2, 5}.
std::vector<int> EnabledSlots(const SideMenuEnabled& on) {
    std::vector<int> slots;
    for (int slot = 1; slot <= 17; ++slot)
        if (on[static_cast<size_t>(slot)]) slots.push_back(slot);
    return slots;
}

// Each case starts from a base of play kind 1, game mode 1 and configuration available, then
// changes one or two rules. The whole list of enabled slots is compared, so a slot that turns on
// unexpectedly fails the case just as a missing one does.
TEST(SideMenuButtons, EnabledByTheGamesStateWhenTheMenuOpens) {
    // The base fields are assigned before the case's lambda runs, so a lambda such as the "no
    // game" one can override a base value like playKind.
    auto rules = [](auto change) {
        SideMenuRules r;
        r.playKind = 1;
        r.gameMode = 1;
        r.configAvailable = true;
        change(r);
        return r;
    };
    struct Case {
        const char* what;
        SideMenuRules rules;
        std::vector<int> enabled;
    };
    const Case cases[] = {
        {"in play, window mode",
         rules([](SideMenuRules&) {}),
         {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16}},
        {"no saving",
         rules([](SideMenuRules& r) { r.saveControl = 1; }),
         {1, 2, 3, 7, 9, 10, 11, 12, 13, 15, 16}},
        {"no loading",
         rules([](SideMenuRules& r) { r.saveControl = 2; }),
         {1, 2, 3, 10, 11, 12, 13, 15, 16}},
        {"no configuration",
         rules([](SideMenuRules& r) { r.saveControl = 3; }),
         {1, 2, 3, 10, 11, 12, 15, 16}},
        {"title mode",
         rules([](SideMenuRules& r) { r.titleMode = 1; }),
         {1, 2, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16}},
        {"full screen, magnified",
         rules([](SideMenuRules& r) {
             r.screenMode = 1;
             r.magnified = true;
         }),
         {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17}},
        {"maximised",
         rules([](SideMenuRules& r) { r.screenMode = 2; }),
         {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"the gallery's picture view",
         rules([](SideMenuRules& r) { r.pictureView = true; }),
         {1, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16}},
        {"a recollection",
         rules([](SideMenuRules& r) { r.playKind = 2; }),
         {1, 2, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16}},
        {"no game",
         rules([](SideMenuRules& r) { r.playKind = 0; }),
         {1, 2, 3, 6, 7, 8, 9, 13, 15, 16}},
        {"the battle",
         rules([](SideMenuRules& r) { r.gameMode = 4; }),
         {1, 2, 3, 6, 7, 8, 9, 13, 15, 16}},
        {"the window hidden",
         rules([](SideMenuRules& r) { r.windowHidden = true; }),
         {1, 2, 3, 10, 11, 12, 15, 16}},
        {"no configuration screen in the game",
         rules([](SideMenuRules& r) { r.configAvailable = false; }),
         {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 15, 16}},
    };
    // SCOPED_TRACE tags a failure with the case description, because every case shares the same
    // EXPECT_EQ.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EnabledSlots(SideMenuButtonsEnabled(c.rules)), c.enabled);
    }
}

// A 100 x 200 menu at (680, 100), opened from the right edge; buttons of 100 x 20 stacked from
// the top: close, save, load. Each part picture is one plain colour.
class SideMenuTest : public ::testing::Test {
  protected:
    // There are five distinct opaque colours, one per part picture, so a pixel read from the built
    // menu picture tells which part it was copied from.
    static constexpr uint32_t kBase = 0xFF101010u, kNone = 0xFF202020u, kOff = 0xFF303030u,
                              kOn = 0xFF404040u, kClick = 0xFF505050u;

    SideMenuTest() {
        // The headless media gets a screen mode and is initialised before LoadPictures asks it for
        // pixel buffers.
        media.SetScreenMode(800, 600, 32, 60);
        media.MediaInit();
        // The opening area is the strip from x 760 to 800 over the full height. So (790, 300) is
        // inside it and (700, 300) is not.
        layout.sideMenu = {760, 0, 800, 600};
        layout.sideX = 680;
        layout.sideY = 100;
        // sideButtons is indexed by slot minus one, while the enabled array is indexed by the slot
        // itself. Each rectangle is relative to the menu's top-left corner at (680, 100).
        layout.sideButtons[sb::kClose - 1] = {0, 0, 100, 20};
        layout.sideButtons[sb::kSave - 1] = {0, 20, 100, 40};
        layout.sideButtons[sb::kLoad - 1] = {0, 40, 100, 60};
        menu = std::make_unique<SideMenu>(media, layout);
        const std::map<std::string, uint32_t> colours = {{"SIDEM_BASE", kBase},
                                                         {"SIDEM_NONE", kNone},
                                                         {"SIDEM_OFF", kOff},
                                                         {"SIDEM_ON", kOn},
                                                         {"SIDEM_CLICK", kClick}};
        // Each requested part name gets a 100 x 200 buffer filled with that name's colour.
        // colours.at throws for a name missing from the map, so a request for any other part fails
        // the fixture.
        menu->LoadPictures([&](const std::string& name) -> PixelBufferHandle {
            const PixelBufferHandle b = media.CreatePixelBuffer(100, 200);
            const uint32_t c = colours.at(name);
            // Splits 0xAARRGGBB into its red, green and blue bytes and always fills opaque. For
            // example, kOn 0xFF404040 gives 0x40, 0x40, 0x40 with alpha 255.
            media.FillPixelBuffer(b, (c >> 16) & 255, (c >> 8) & 255, c & 255, 255);
            return b;
        });
        // Every slot starts enabled; a test clears single slots before it opens the menu.
        enabled.fill(true);
    }

    // Opens in place (no slide) with the pointer over the menu.
    void OpenInPlace() {
        // Passing false opens without a slide, so Hover can take the pointer at once. ASSERT ends
        // the test if (700, 300) is not reported as over the menu.
        menu->Open(enabled, false);
        ASSERT_TRUE(menu->Hover(700, 300));
    }
    // Gives a screen row inside a button: the menu top of 100, plus the button's top, plus 5. For
    // save, whose top is 20, this gives 125.
    int SlotRow(int slot) { return 100 + layout.sideButtons[slot - 1].y1 + 5; }

    // Reads one pixel of the 100-pixel-wide menu picture at 4 bytes each. It assembles the bytes,
    // which sit blue, green, red, alpha in memory, into 0xAARRGGBB so the result compares directly
    // with the k colours.
    uint32_t MenuPixel(int x, int y) {
        const uint8_t* p = media.GetPixelBufferData(menu->picture());
        const uint8_t* q = p + (static_cast<size_t>(y) * 100 + static_cast<size_t>(x)) * 4;
        return uint32_t{q[3]} << 24 | uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0];
    }

    HeadlessMedia media;
    SystemLayout layout;
    std::unique_ptr<SideMenu> menu;
    SideMenuEnabled enabled{};
};

// With load disabled, the enabled but unhovered buttons show the off colour, load shows the none
// colour, and the rows below the buttons show the base.
TEST_F(SideMenuTest, ItsPictureShowsEachButtonEnabledOrDisabled) {
    enabled[sb::kLoad] = false;
    menu->Open(enabled, false);
    EXPECT_EQ(MenuPixel(50, 10), kOff);    // close
    EXPECT_EQ(MenuPixel(50, 30), kOff);    // save
    EXPECT_EQ(MenuPixel(50, 50), kNone);   // load, disabled
    EXPECT_EQ(MenuPixel(50, 150), kBase);  // no button
    EXPECT_TRUE(menu->InOpeningArea(790, 300));
    EXPECT_FALSE(menu->InOpeningArea(700, 300));
}

// A sliding open starts slideLeft at 8, and each Draw removes one frame. Until the count reaches
// 0, Hover over save leaves hovered at 0.
TEST_F(SideMenuTest, SlidesInOverEightFramesBeforeItTakesThePointer) {
    menu->Open(enabled, true);
    // slideLeft is checked before each Draw, reading 8, 7, …, 1; after the eighth Draw it reads 0.
    for (int k = 8; k >= 1; --k) {
        EXPECT_EQ(menu->slideLeft(), k);
        menu->Hover(750, SlotRow(sb::kSave));
        EXPECT_EQ(menu->hovered(), 0);
        menu->Draw(0, 0);
    }
    EXPECT_EQ(menu->slideLeft(), 0);
    menu->Hover(750, SlotRow(sb::kSave));
    EXPECT_EQ(menu->hovered(), sb::kSave);
}

// In every left-button case the menu closes. The answer is the enabled slot under the press; a
// press on a disabled button or on no button answers 0.
TEST_F(SideMenuTest, PressAndReleaseRunTheButtonPressed) {
    struct Case {
        const char* what;
        int pressSlot;    // 0: over no button
        int releaseSlot;  // where the pointer is at the release
        int pressBits;
        int answer;
        bool stillOpen;
    };
    const Case cases[] = {
        {"press and release on save", sb::kSave, sb::kSave, kMouseLeft, sb::kSave, false},
        {"pressed on save, released over load", sb::kSave, sb::kLoad, kMouseLeft, sb::kSave, false},
        {"pressed on the disabled load", sb::kLoad, sb::kLoad, kMouseLeft, 0, false},
        {"pressed over no button", 0, sb::kSave, kMouseLeft, 0, false},
    };
    // Load stays disabled for all the cases, so the third case presses a disabled button.
    enabled[sb::kLoad] = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OpenInPlace();
        // Row 250 lies inside the menu, which spans rows 100 to 300, but below the three buttons,
        // so the press lands on no button.
        menu->Hover(700, c.pressSlot ? SlotRow(c.pressSlot) : 250);
        menu->Press(c.pressBits);
        menu->Hover(700, SlotRow(c.releaseSlot));
        // The answer follows the press, not the release: the second case releases over load and
        // still gets save.
        EXPECT_EQ(menu->Release(kMouseLeft), c.answer);
        EXPECT_EQ(menu->open(), c.stillOpen);
    }
    // A right press marks nothing, and its release leaves the menu open.
    OpenInPlace();
    menu->Hover(700, SlotRow(sb::kSave));
    menu->Press(kMouseRight);
    EXPECT_EQ(menu->marked(), 0);
    EXPECT_EQ(menu->Release(kMouseRight), 0);
    EXPECT_TRUE(menu->open());
}

// Hover only lets go left of x 680 or above y 100. The point (780, 590) lies right of and below
// the 100 x 200 picture, yet it still counts as inside.
TEST_F(SideMenuTest, MovingLeftOfOrAboveTheMenuLeavesIt) {
    OpenInPlace();
    EXPECT_TRUE(menu->Hover(780, 590));  // right of and below its picture: still in it
    EXPECT_FALSE(menu->Hover(679, 300));
    EXPECT_FALSE(menu->Hover(700, 99));
}

}  // namespace
}  // namespace velt
