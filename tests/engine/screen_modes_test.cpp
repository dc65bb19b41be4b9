#include "engine/screen_modes.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace velt
