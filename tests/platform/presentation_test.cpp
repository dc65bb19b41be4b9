#include "platform/presentation.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

TEST(Presentation, ScaleModeWords) {
    EXPECT_EQ(ParseScaleMode("sharp"), ScaleMode::kSharp);
    EXPECT_EQ(ParseScaleMode("smooth"), ScaleMode::kSmooth);
    EXPECT_EQ(ParseScaleMode("integer"), ScaleMode::kInteger);
    EXPECT_EQ(ParseScaleMode("Sharp"), std::nullopt);
    EXPECT_EQ(ParseScaleMode(""), std::nullopt);
    for (ScaleMode m : {ScaleMode::kSharp, ScaleMode::kSmooth, ScaleMode::kInteger})
        EXPECT_EQ(ParseScaleMode(ScaleModeName(m)), m);
}

// A 1280 x 720 picture in drawable areas of many sizes (the second ones are high-DPI windows of
// 1280 x 720 points at twice the pixels).
TEST(Presentation, LayoutForEveryScalingAndOutputSize) {
    struct Case {
        ScaleMode mode;
        int outW, outH;
        PresentLayout want;
    };
    using M = ScaleMode;
    const Case cases[] = {
        {M::kSharp, 1280, 720, {{0, 0, 1280, 720}, 1, false}},
        {M::kSharp, 2560, 1440, {{0, 0, 2560, 1440}, 2, false}},
        {M::kSharp, 1920, 1080, {{0, 0, 1920, 1080}, 1, true}},
        {M::kSharp, 3000, 1440, {{220, 0, 2560, 1440}, 2, false}},
        {M::kSharp, 2000, 1200, {{0, 37, 2000, 1125}, 1, true}},
        {M::kSharp, 2700, 1600, {{0, 40, 2700, 1519}, 2, true}},
        {M::kSharp, 640, 360, {{0, 0, 640, 360}, 1, true}},
        {M::kSmooth, 2560, 1440, {{0, 0, 2560, 1440}, 1, true}},
        {M::kSmooth, 1280, 720, {{0, 0, 1280, 720}, 1, false}},
        {M::kSmooth, 1920, 1200, {{0, 60, 1920, 1080}, 1, true}},
        {M::kInteger, 1920, 1080, {{320, 180, 1280, 720}, 1, false}},
        {M::kInteger, 2560, 1600, {{0, 80, 2560, 1440}, 2, false}},
        {M::kInteger, 3840, 2160, {{0, 0, 3840, 2160}, 3, false}},
        // Too small for a whole factor: shrunk to fit.
        {M::kInteger, 1000, 600, {{0, 18, 1000, 563}, 1, true}},
    };
    for (const Case& c : cases) {
        const PresentLayout got = LayoutPresentation(c.mode, 1280, 720, c.outW, c.outH);
        EXPECT_EQ(got.dest, c.want.dest) << ScaleModeName(c.mode) << " " << c.outW << "x" << c.outH;
        EXPECT_EQ(got.prescale, c.want.prescale) << ScaleModeName(c.mode) << " " << c.outW;
        EXPECT_EQ(got.linear, c.want.linear) << ScaleModeName(c.mode) << " " << c.outW;
    }
    // Degenerate sizes (a minimised window) give no division by zero.
    EXPECT_EQ(LayoutPresentation(ScaleMode::kSharp, 1280, 720, 0, 0).prescale, 1);
}

TEST(Presentation, PointerPositionsMapThroughTheSameLayout) {
    struct Case {
        ScaleMode mode;
        WindowGeometry window;
        int wx, wy;  // window coordinates
        int bx, by;  // back-buffer pixel
    };
    using M = ScaleMode;
    const WindowGeometry hiDpi{1280, 720, 2560, 1440};
    const WindowGeometry full{1920, 1080, 1920, 1080};
    const WindowGeometry hiDpiFull{1920, 1080, 3840, 2160};
    const Case cases[] = {
        {M::kSharp, hiDpi, 0, 0, 0, 0},
        {M::kSharp, hiDpi, 640, 360, 640, 360},
        {M::kSharp, hiDpi, 1279, 719, 1279, 719},
        {M::kSharp, full, 1919, 1079, 1279, 719},
        {M::kSharp, full, 3, 3, 2, 2},
        // The integer picture in the middle of a full screen: the bars map outside the buffer.
        {M::kInteger, full, 320, 180, 0, 0},
        {M::kInteger, full, 319, 179, -1, -1},
        {M::kInteger, full, 1599, 899, 1279, 719},
        {M::kInteger, full, 1600, 900, 1280, 720},
        // Three drawable pixels per game pixel on a display that reports 1920 x 1080 points.
        {M::kInteger, hiDpiFull, 960, 540, 640, 360},
        {M::kInteger, hiDpiFull, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const PresentLayout layout =
            LayoutPresentation(c.mode, 1280, 720, c.window.outputW, c.window.outputH);
        int bx = 0, by = 0;
        WindowToBuffer(layout, 1280, 720, c.window, c.wx, c.wy, &bx, &by);
        EXPECT_EQ(bx, c.bx) << ScaleModeName(c.mode) << " " << c.wx << "," << c.wy;
        EXPECT_EQ(by, c.by) << ScaleModeName(c.mode) << " " << c.wx << "," << c.wy;
    }
}

// Moving the pointer to a pixel and reading it back gives the same pixel, in every layout.
TEST(Presentation, PointerWarpsLandOnTheirPixel) {
    const WindowGeometry windows[] = {{1280, 720, 1280, 720},
                                      {1280, 720, 2560, 1440},
                                      {1920, 1080, 1920, 1080},
                                      {1000, 600, 1000, 600},
                                      {2700, 1600, 2700, 1600}};
    const int points[][2] = {{0, 0}, {1, 1}, {639, 359}, {1000, 77}, {1279, 719}};
    for (ScaleMode mode : {ScaleMode::kSharp, ScaleMode::kSmooth, ScaleMode::kInteger}) {
        for (const WindowGeometry& g : windows) {
            const PresentLayout layout = LayoutPresentation(mode, 1280, 720, g.outputW, g.outputH);
            // A window smaller than the picture cannot reach every pixel.
            if (layout.dest.width < 1280) continue;
            for (const auto& p : points) {
                int wx = 0, wy = 0, bx = 0, by = 0;
                BufferToWindow(layout, 1280, 720, g, p[0], p[1], &wx, &wy);
                WindowToBuffer(layout, 1280, 720, g, wx, wy, &bx, &by);
                EXPECT_EQ(bx, p[0]) << ScaleModeName(mode) << " " << g.outputW << " " << p[0];
                EXPECT_EQ(by, p[1]) << ScaleModeName(mode) << " " << g.outputW << " " << p[1];
            }
        }
    }
}

}  // namespace
}  // namespace velt
