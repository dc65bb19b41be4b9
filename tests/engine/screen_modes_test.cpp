#include "engine/screen_modes.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "game/settings_registry.h"
#include "platform/headless_media.h"
#include "script/state_words.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

TEST(ScreenModes, MaximisedBackBufferTakesTheDesktopsAspect) {
    struct Case {
        int gameW, gameH, desktopW, desktopH;
        BackBufferLayout want;
    };
    const Case cases[] = {
        // Taller desktop: the buffer grows downwards, the game in the middle.
        {1280, 720, 1920, 1200, {1280, 800, 0, 40, 1.5}},
        {1280, 720, 1280, 1024, {1280, 1024, 0, 152, 1.0}},
        // Same aspect: no bars.
        {1280, 720, 1920, 1080, {1280, 720, 0, 0, 1.5}},
        // Aspects within 0.05 count as the same.
        {1280, 720, 1366, 768, {1280, 720, 0, 0, 1366.0 / 1280}},
        // Wider desktop: the buffer grows sideways.
        {800, 600, 1920, 1080, {1067, 600, 133, 0, 1920.0 / 1067}},
    };
    for (const Case& c : cases) {
        const BackBufferLayout got = MaximisedLayout(c.gameW, c.gameH, c.desktopW, c.desktopH);
        EXPECT_EQ(got.width, c.want.width) << c.gameW << " on " << c.desktopW << "x" << c.desktopH;
        EXPECT_EQ(got.height, c.want.height) << c.gameW << " on " << c.desktopW;
        EXPECT_EQ(got.originX, c.want.originX) << c.gameW << " on " << c.desktopW;
        EXPECT_EQ(got.originY, c.want.originY) << c.gameW << " on " << c.desktopW;
        EXPECT_DOUBLE_EQ(got.magnification, c.want.magnification) << c.gameW;
    }
}

TEST(ScreenModes, FullScreenDisplayModeChoice) {
    const DisplayInfo fullHd{60, 1920, 1080, 1920, 1040};
    const DisplayInfo other{60, 1600, 900, 1600, 860};
    auto m = [](int w, int h, int bits = 32) { return DisplayMode{w, h, bits, 60}; };
    struct Case {
        const char* what;
        int gameW, gameH, preferredW, preferredH;
        DisplayInfo desktop;
        std::vector<DisplayMode> modes;
        std::optional<std::pair<int, int>> want;
    };
    const Case cases[] = {
        {"preferred size", 1280, 720, 1600, 900, fullHd, {m(1920, 1080)}, {{1600, 900}}},
        {"800 x 600 game", 800, 600, 0, 0, fullHd, {}, {{800, 600}}},
        {"4:3 game on full HD: the last wide mode of its height",
         1024,
         768,
         0,
         0,
         fullHd,
         {m(1920, 1080), m(1366, 768), m(1360, 768), m(1280, 768), m(1024, 768)},
         {{1280, 768}}},
        {"4:3 game elsewhere: widened to 16:9, the next larger mode",
         1024,
         768,
         0,
         0,
         other,
         {m(1600, 900), m(1366, 768), m(1024, 768)},
         {{1366, 768}}},
        {"exact size at 32 bits",
         1280,
         720,
         0,
         0,
         fullHd,
         {m(1920, 1080), m(1280, 720)},
         {{1280, 720}}},
        {"exact size at 16 bits",
         1280,
         720,
         0,
         0,
         fullHd,
         {m(1920, 1080), m(1280, 720, 16)},
         {{1280, 720}}},
        {"smallest larger mode under twice the size",
         1280,
         720,
         0,
         0,
         fullHd,
         {m(2560, 1440), m(1920, 1080), m(1600, 900), m(1366, 768)},
         {{1366, 768}}},
        {"nothing fits", 1280, 720, 0, 0, fullHd, {m(2560, 1440), m(800, 600)}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got =
            ChooseFullScreenMode(c.gameW, c.gameH, c.preferredW, c.preferredH, c.desktop, c.modes);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (!got) continue;
        EXPECT_EQ(got->width, c.want->first) << c.what;
        EXPECT_EQ(got->height, c.want->second) << c.what;
        // A mode found by its exact size keeps its depth; the others are taken at 32 bits.
        EXPECT_EQ(got->bitsPerPixel,
                  std::string(c.what).find("16 bits") == std::string::npos ? 32 : 16)
            << c.what;
    }
}

TEST(ScreenModes, LetterboxFlagsAndFittingScale) {
    EXPECT_EQ(LetterboxFlagsFor(0, 0), 0);
    EXPECT_EQ(LetterboxFlagsFor(320, 0), 1);
    EXPECT_EQ(LetterboxFlagsFor(0, 40), 2);
    EXPECT_EQ(LetterboxFlagsFor(320, 180), 3);
    EXPECT_DOUBLE_EQ(FittingWindowScale(0, 720, 700), 700.0 / 784);
    EXPECT_DOUBLE_EQ(FittingWindowScale(0, 720, 784), 1.0);
    EXPECT_DOUBLE_EQ(FittingWindowScale(1, 720, 700), 1.0);  // fixed size
}

// A 1280 x 720 game on a headless desktop of 1920 x 1200 at 30 Hz, with its per-user values in
// a temporary folder.
class ScreenModeSwitch : public ::testing::Test {
  protected:
    void SetUp() override {
        media.SetDisplayInfo({30, 1920, 1200, 1920, 1160});
        engine = MakeEngine(media);
    }
    std::unique_ptr<Engine> MakeEngine(HeadlessMedia& m) {
        InstallationSettings settings;
        settings.screenWidth = 1280;
        settings.screenHeight = 720;
        settings.gameRegistryKey = "Software\\Test";
        settings.gameRegistrySection = "Game";
        auto e = std::make_unique<Engine>(m, std::move(settings));
        e->SetRegistry(&registry);
        InstallStandardSubsystems(*e);
        e->SetUpWindow();
        EXPECT_EQ(m.MediaInit(), 0);
        return e;
    }
    int Stored(const char* name) { return registry.ReadInt("Software\\Test", "Game", name, -1); }
    bool HasWindowMenu() { return media.SetMenuItemEnabled(menu_caption::kSave, 0) == 0; }
    void ExpectBuffer(int w, int h, int x0, int y0) {
        EXPECT_EQ(media.BackBuffer().width, w);
        EXPECT_EQ(media.BackBuffer().height, h);
        EXPECT_EQ(engine->state().screenOffsetX, x0);
        EXPECT_EQ(engine->state().screenOffsetY, y0);
    }

    TempDir dir;
    SettingsRegistry registry{dir.path()};
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
};

TEST_F(ScreenModeSwitch, MaximisedFullScreenAndBackKeepEverythingInStep) {
    ScreenModes& modes = engine->screenModes();
    GameState& s = engine->state();
    ASSERT_TRUE(HasWindowMenu());

    // W: maximised. The buffer grows to the desktop's aspect, the game in its middle.
    EXPECT_TRUE(engine->HandleKeyPress(key::kW));
    EXPECT_EQ(modes.mode(), screen_mode::kMaximised);
    ExpectBuffer(1280, 800, 0, 40);
    EXPECT_DOUBLE_EQ(s.windowScale, 1.5);
    EXPECT_EQ(media.WindowStyle(), 2);
    EXPECT_FALSE(media.Windowed());
    EXPECT_FALSE(HasWindowMenu());
    EXPECT_EQ(s.frameWaitMode, 3);  // 30 Hz: two game frames per present
    EXPECT_EQ(engine->vars().S(sword::kRefreshRate), 30);
    EXPECT_EQ(Stored("CFG_SCR"), 2);
    // The magnification it set is not taken for a resize by the player.
    engine->HandleSystemInput();
    EXPECT_EQ(modes.mode(), screen_mode::kMaximised);

    // Alt+Enter from there: the window (it is not a press of Enter for the game).
    media.InjectKey(key::kLeftAlt, true);
    const int waitKind = s.waitKind = wait::kPageClick;
    EXPECT_TRUE(engine->HandleKeyPress(key::kEnter));
    EXPECT_EQ(s.waitKind, waitKind);
    EXPECT_EQ(modes.mode(), screen_mode::kWindow);
    ExpectBuffer(1280, 720, 0, 0);
    EXPECT_DOUBLE_EQ(s.windowScale, 1.0);
    EXPECT_TRUE(media.Windowed());
    EXPECT_EQ(media.WindowStyle(), 0);
    EXPECT_TRUE(HasWindowMenu());
    EXPECT_EQ(Stored("CFG_SCR"), 0);

    // Alt+Enter again: full screen on the display's 1920 x 1080 mode.
    media.SetDisplayInfo({60, 1920, 1080, 1920, 1040});
    EXPECT_TRUE(engine->HandleKeyPress(key::kNumpadEnter));
    EXPECT_EQ(modes.mode(), screen_mode::kFullScreen);
    ExpectBuffer(1920, 1080, 320, 180);
    EXPECT_FALSE(HasWindowMenu());
    EXPECT_EQ(s.frameWaitMode, 2);
    EXPECT_EQ(Stored("CFG_SCR"), 1);
    // The pointer over the picture's corner is at the game's origin.
    media.InjectMouseMove(320, 180);
    engine->HandleSystemInput();
    EXPECT_EQ(s.mouseX, 0);
    EXPECT_EQ(s.mouseY, 0);
    media.InjectKey(key::kLeftAlt, false);

    // From full screen straight to maximised, then the window menu's way back is W.
    EXPECT_EQ(modes.Switch(screen_mode::kMaximised), 0);
    ExpectBuffer(1280, 720, 0, 0);  // the same aspect: no bars
    EXPECT_TRUE(engine->HandleKeyPress(key::kW));
    EXPECT_EQ(modes.mode(), screen_mode::kWindow);

    // A display with no fitting mode: full screen is refused and nothing changes.
    media.SetDisplayModes({{800, 600, 32, 60}});
    EXPECT_EQ(modes.Switch(screen_mode::kFullScreen), 1);
    EXPECT_EQ(modes.mode(), screen_mode::kWindow);
    ExpectBuffer(1280, 720, 0, 0);
    EXPECT_EQ(Stored("CFG_SCR"), 0);
}

TEST_F(ScreenModeSwitch, TheWindowKeepsItsSizeAndPlaceForTheNextStart) {
    media.SetWindowScale(1.5, -1.0);
    media.SetWindowPosition(100, 50);
    engine->screenModes().RememberWindowPlacement();
    EXPECT_EQ(Stored("VELT_WINDOW_W"), 1920);
    EXPECT_EQ(Stored("VELT_WINDOW_H"), 1080);

    HeadlessMedia next;
    next.SetDisplayInfo({60, 1920, 1200, 1920, 1160});
    auto again = MakeEngine(next);
    double sx = 0, sy = 0;
    next.GetWindowScale(&sx, &sy);
    EXPECT_DOUBLE_EQ(sx, 1.5);
    EXPECT_EQ(next.WindowX(), 100);
    EXPECT_EQ(next.WindowY(), 50);
    // The player's size: the window menu offers the standard size again.
    again->HandleSystemInput();
    EXPECT_DOUBLE_EQ(again->state().windowScale, 1.5);
    EXPECT_EQ(next.SetMenuItemEnabled(menu_caption::kStandardSize, 1), 0);

    // Too large for a smaller desktop, and placed off it: left to the system.
    HeadlessMedia small;
    small.SetDisplayInfo({60, 1280, 800, 1280, 760});
    registry.WriteInt("Software\\Test", "Game", "VELT_WINDOW_X", 1500);
    auto third = MakeEngine(small);
    small.GetWindowScale(&sx, &sy);
    EXPECT_DOUBLE_EQ(sx, 760.0 / 784);  // only the fit to the low work area
    EXPECT_EQ(small.WindowX(), -1);
}

}  // namespace
}  // namespace velt
