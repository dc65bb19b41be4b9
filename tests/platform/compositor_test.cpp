// Drawing results at probe pixels: blending, opacity, brightness, rule edges, scaling, turning,
// clipping, and the plain copies between pixel buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "platform/compositor.h"

namespace velt {
namespace {

// Pixels are packed as 0xAARRGGBB: alpha in the top byte, red in bits 16 to 23 and blue in the
// lowest byte, as Blue and Red read them. All four colours here are fully opaque.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kBlue = 0xFF0000FFu;

// For a white or grey source over opaque black, every colour channel comes out equal, so the blue
// byte alone gives the resulting grey level.
int Blue(uint32_t p) {
    return p & 255;
}
int Red(uint32_t p) {
    return (p >> 16) & 255;
}

TEST(Compositor, OpacityAndSourceAlphaCombine) {
    struct Case {
        uint32_t src;
        bool useAlpha;
        int opacity;
        int expected;  // resulting grey level over black
    } cases[] = {
        {kWhite, true, 255, 255},     {kWhite, true, 0, 0},
        {kWhite, true, 128, 128},     {0x80FFFFFFu, true, 255, 128},
        {0x80FFFFFFu, true, 128, 64}, {0x80FFFFFFu, false, 255, 255},  // alpha ignored
        {0x00FFFFFFu, false, 51, 51},
    };
    // Each case draws one source pixel at x = 1 of a black 4x1 target, so the blue level equals
    // the effective alpha. With source alpha 0x80 (128) at opacity 128, that is 128 x 128 / 255,
    // about 64. With useAlpha false the source alpha is ignored, even when it is 0, and opacity
    // alone decides, giving 51.
    for (const auto& c : cases) {
        Surface dst(4, 1, kBlack, false);
        Surface src(1, 1, c.src);
        DrawState st;
        st.opacity = c.opacity;
        DrawSurface(dst, 1, 0, src, c.useAlpha, st);
        EXPECT_EQ(Blue(dst.At(1, 0)), c.expected) << std::hex << c.src << " op " << c.opacity;
        // The target stays fully opaque whatever the source alpha was.
        EXPECT_EQ(dst.At(1, 0) >> 24, 255u);
        EXPECT_EQ(dst.At(0, 0), kBlack);
        EXPECT_EQ(dst.At(2, 0), kBlack);
    }
}

// Rows wide enough for the four-pixel path and its tail, checked against the blending rule
// computed directly: a = alpha * opacity / 255, out = (s * a + d * (255 - a)) / 255, rounded.
TEST(Compositor, WideRowsFollowTheBlendingRuleExactly) {
    // (2x + 255) / 510 is x / 255 rounded to the nearest integer. For example 128 x 128 = 16384
    // gives 33023 / 510 = 64.
    auto round255 = [](uint32_t x) { return (2 * x + 255) / 510; };
    uint32_t seed = 99;
    // A fixed seed and a linear congruential step give the same random pixels on every run, so a
    // failure repeats.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // 37 columns are nine groups of four plus one, so each row goes through both the four-pixel
    // path and its one-pixel tail.
    Surface src(37, 3), dst0(37, 3);
    for (auto& p : src.pixels) p = next();
    for (auto& p : dst0.pixels) p = next();
    for (bool useAlpha : {true, false}) {
        for (int opacity : {255, 200, 1}) {
            Surface dst = dst0;
            DrawState st;
            st.opacity = opacity;
            DrawSurface(dst, 0, 0, src, useAlpha, st);
            for (size_t i = 0; i < dst.pixels.size(); ++i) {
                const uint32_t s = src.pixels[i], d = dst0.pixels[i];
                // Without useAlpha, the weight of the source is the opacity alone.
                const uint32_t a = useAlpha ? round255((s >> 24) * opacity) : opacity;
                uint32_t want = 0;
                for (int sh = 0; sh < 32; sh += 8) {
                    // The source's alpha byte enters the blend as 255, so the output alpha is a +
                    // da x (255 - a) / 255. Over a fully transparent pixel this leaves just a.
                    const uint32_t sc = sh == 24 ? 255 : (s >> sh) & 255;
                    want |= round255(sc * a + ((d >> sh) & 255) * (255 - a)) << sh;
                }
                ASSERT_EQ(dst.pixels[i], want)
                    << "pixel " << i << " alpha " << useAlpha << " opacity " << opacity;
            }
        }
    }
}

// Drawing a picture in clipped pieces gives the same pixels as drawing it whole.
TEST(Compositor, ClippedPiecesMatchTheWholeDraw) {
    uint32_t seed = 7;
    Surface src(23, 11);
    for (auto& p : src.pixels) p = seed = seed * 1664525u + 1013904223u;
    for (auto filter : {DrawFilter::kNearest, DrawFilter::kBilinear}) {
        DrawState st;
        st.filter = filter;
        st.opacity = 180;
        Surface whole(61, 40, kBlack, false);
        DrawSurfaceStretched(whole, 0, 0, 61, 40, src, true, st);
        Surface pieces(61, 40, kBlack, false);
        // Each piece is 14 columns wide. Starting at 0, 5, 18, 30, 44 and 47, the pieces cover all
        // 61 columns with overlaps. An overlap only rewrites a column with the value it should
        // already hold.
        for (int x0 : {0, 5, 18, 30, 44, 47}) {
            Surface part(61, 40, kBlack, false);
            // Shifting the whole destination rectangle left by x0 puts its column x0 at target x =
            // 0. The target cuts off everything to the left, so the pixels kept depend only on
            // their place within the stretched rectangle.
            DrawSurfaceStretched(part, 0 - x0, 0, 61 - x0, 40, src, true, st);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x + x0 < 61 && x < 14; ++x)
                    pieces.pixels[y * 61 + x + x0] = part.At(x, y);
        }
        // Every column is covered, so any difference means sampling changed with the clipping.
        EXPECT_EQ(pieces.pixels, whole.pixels) << "filter " << static_cast<int>(filter);
    }
}

// A damaged area is drawn again alone: every kind of draw, cut by a clip rectangle, must give the
// very pixels of the whole draw inside the clip and leave every pixel outside it alone.
TEST(Compositor, ADrawClippedToARectangleMatchesTheWholeDrawInsideIt) {
    uint32_t seed = 11;
    Surface src(37, 29);
    for (auto& p : src.pixels) p = seed = seed * 1664525u + 1013904223u;
    Surface rule(37, 29);
    // The rule pixels are opaque, with a random value in the lowest byte only.
    for (auto& p : rule.pixels) p = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 24);
    Surface base(97, 71, kBlack, false);
    for (auto& p : base.pixels) p = 0xFF000000u | ((seed = seed * 1664525u + 1013904223u) >> 8);
    using Draw = std::function<void(Surface&, const DrawState&)>;
    // The first array holds the x and the second the y of the corners, clockwise from the
    // top-left, as the exact copy test further down shows. These four corners make an uneven
    // quadrilateral.
    const QuadCorners perspective{{12.0, 80.0, 70.0, 20.0}, {8.0, 15.0, 66.0, 50.0}};
    const struct {
        const char* name;
        Draw draw;
    } draws[] = {
        {"rect",
         [&](Surface& d, const DrawState& st) {
             // The source rectangle is x, y, width, height, as the partly-outside case further
             // down shows: 30 x 25 pixels taken from (3, 2) and placed at (30, 20).
             DrawSurfaceRect(d, 30, 20, src, 3, 2, 30, 25, true, st);
         }},
        {"stretched",
         [&](Surface& d, const DrawState& st) {
             // The corners run from x = 90 down to x = 7, so this draw is also mirrored
             // horizontally.
             DrawSurfaceStretched(d, 90, 5, 7, 66, src, true, st);
         }},
        {"rotated",
         [&](Surface& d, const DrawState& st) {
             // The centre is off the pixel grid and the angle is not a quarter turn, so sampling
             // falls between pixels.
             DrawSurfaceRotated(d, 48.5, 35.0, 1.7, 0.61, src, true, st);
         }},
        {"perspective",
         [&](Surface& d, const DrawState& st) { DrawSurfaceQuad(d, perspective, src, true, st); }},
        {"rule",
         [&](Surface& d, const DrawState& st) {
             // The rule is drawn with threshold 120 and softness 40.
             DrawSurfaceWithRule(d, 40, 30, rule, 120, 40, src, true, st);
         }},
        {"outline",
         [&](Surface& d, const DrawState& st) {
             // The rectangle's end corner (70, 60) is exclusive, as the outline test further down
             // shows.
             DrawRectangle(d, 10, 12, 70, 60, 0xFF40C020u, false, st);
         }},
        {"fill",
         [&](Surface& d, const DrawState& st) {
             DrawRectangle(d, 10, 12, 70, 60, 0xFF40C020u, true, st);
         }},
    };
    // Clip ends are exclusive, as the inside test below shows. The four clips are an inner block,
    // the whole target, a one-column strip at x = 61 and a two-row strip.
    const DamageRect clips[] = {{33, 21, 58, 40}, {0, 0, 97, 71}, {61, 3, 62, 70}, {5, 50, 96, 52}};
    for (const auto& d : draws) {
        for (const auto filter : {DrawFilter::kNearest, DrawFilter::kBilinear}) {
            DrawState st;
            st.filter = filter;
            // Opacity and green brightness differ from their defaults, so the clipped blending and
            // brightness paths are compared too.
            st.opacity = 200;
            st.brightGreen = 150;
            Surface whole = base;
            d.draw(whole, st);
            for (const DamageRect& c : clips) {
                SCOPED_TRACE(::testing::Message()
                             << d.name << " filter " << static_cast<int>(filter) << " clip " << c.x0
                             << "," << c.y0 << "-" << c.x1 << "," << c.y1);
                DrawState clipped = st;
                clipped.clipX0 = c.x0, clipped.clipY0 = c.y0;
                clipped.clipX1 = c.x1, clipped.clipY1 = c.y1;
                // Each clip starts from a fresh copy of base, so a pixel outside the clip must
                // still hold its base value.
                Surface part = base;
                d.draw(part, clipped);
                for (int y = 0; y < base.height; ++y)
                    for (int x = 0; x < base.width; ++x) {
                        const bool inside = x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1;
                        ASSERT_EQ(part.At(x, y), inside ? whole.At(x, y) : base.At(x, y))
                            << x << "," << y;
                    }
            }
        }
    }
}

TEST(Compositor, BlendingIntoTransparentTargetBuildsAlpha) {
    Surface dst(1, 1, 0);  // transparent
    DrawState st;
    st.opacity = 128;
    // The target is transparent black. At opacity 128, 255 x 128 / 255 + 0 gives an alpha of 128.
    DrawSurface(dst, 0, 0, Surface(1, 1, kRed), true, st);
    EXPECT_EQ(dst.At(0, 0) >> 24, 128u);
}

TEST(Compositor, BrightnessScalesSourceChannels) {
    Surface dst(1, 1, kBlack, false);
    DrawState st;
    st.brightRed = 255, st.brightGreen = 128, st.brightBlue = 0;
    // PackColour takes alpha, red, green, blue, which the expected value bears out. Red 200 at
    // brightness 255 stays 200. Green 100 at brightness 128 gives 100 x 128 / 255, about 50. Blue
    // at brightness 0 becomes 0.
    DrawSurface(dst, 0, 0, Surface(1, 1, PackColour(255, 200, 100, 50)), true, st);
    EXPECT_EQ(dst.At(0, 0), PackColour(255, 200, 50, 0));
}

TEST(Compositor, DrawsAreClippedToTargetAndSource) {
    Surface src(4, 4, kRed);
    src.pixels[0] = kBlue;  // top-left corner
    DrawState st;
    Surface dst(3, 3, kBlack, false);
    // Placed at (-3, -3), only source pixel (3, 3) reaches target pixel (0, 0). The blue corner
    // falls outside the target.
    DrawSurface(dst, -3, -3, src, false, st);  // only the bottom-right pixel of src lands
    EXPECT_EQ(dst.At(0, 0), kRed);
    EXPECT_EQ(dst.At(1, 0), kBlack);
    Surface dst2(3, 3, kBlack, false);
    DrawSurface(dst2, 2, 2, src, false, st);  // only the top-left pixel lands
    EXPECT_EQ(dst2.At(2, 2), kBlue);
    EXPECT_EQ(dst2.At(1, 1), kBlack);
    // A source rectangle partly outside the picture draws only the part inside, in place.
    Surface dst3(6, 6, kBlack, false);
    // The source rectangle starts at (-1, -1) and is 3 x 3. Target (1, 1) would map to source (-1,
    // -1), which is outside the picture, so it stays black. Source (0, 0) lands at (2, 2) and
    // source (1, 1) at (3, 3). Target (4, 4) lies beyond the rectangle.
    DrawSurfaceRect(dst3, 1, 1, src, -1, -1, 3, 3, false, st);
    EXPECT_EQ(dst3.At(1, 1), kBlack);
    EXPECT_EQ(dst3.At(2, 2), kBlue);
    EXPECT_EQ(dst3.At(3, 3), kRed);
    EXPECT_EQ(dst3.At(4, 4), kBlack);
    // Far-away and huge coordinates do nothing.
    DrawSurface(dst3, INT32_MAX - 1, INT32_MIN + 1, src, false, st);
    DrawSurfaceStretched(dst3, INT32_MIN, 0, INT32_MAX, 5, src, false, st);
}

TEST(Compositor, RuleThresholdEndsAndSoftBand) {
    // A rule ramp 0..255 across 256 pixels.
    Surface rule(256, 1, 0);
    // Column x holds the grey level x, so the rule value rises by one per pixel.
    for (int x = 0; x < 256; ++x) rule.pixels[x] = PackColour(255, x, x, x);
    Surface src(256, 1, kWhite);
    DrawState st;
    auto draw = [&](int threshold, int softness) {
        Surface dst(256, 1, kBlack, false);
        DrawSurfaceWithRule(dst, 0, 0, rule, threshold, softness, src, true, st);
        return dst;
    };
    for (int soft : {1, 64}) {
        // At threshold 0 everything shows and at 255 nothing does, for a hard edge and for a soft
        // one alike.
        Surface all = draw(0, soft);
        Surface none = draw(255, soft);
        for (int x = 0; x < 256; ++x) {
            ASSERT_EQ(Blue(all.At(x, 0)), 255) << "threshold 0, rule " << x;
            ASSERT_EQ(Blue(none.At(x, 0)), 0) << "threshold 255, rule " << x;
        }
    }
    // Half way: dark rule values have vanished, bright ones still show, with a band between.
    Surface hard = draw(128, 1);
    EXPECT_EQ(Blue(hard.At(0, 0)), 0);
    EXPECT_EQ(Blue(hard.At(255, 0)), 255);
    Surface soft = draw(128, 64);
    int partial = 0;
    // The result never decreases as the rule value rises. With softness 64, the partly shown band
    // is between 60 and 64 pixels wide.
    for (int x = 1; x < 256; ++x) {
        EXPECT_GE(Blue(soft.At(x, 0)), Blue(soft.At(x - 1, 0)));
        if (Blue(soft.At(x, 0)) > 0 && Blue(soft.At(x, 0)) < 255) ++partial;
    }
    EXPECT_GE(partial, 60);
    EXPECT_LE(partial, 64);
}

TEST(Compositor, StretchNearestAndBilinear) {
    Surface src(2, 1, kBlack);
    src.pixels[1] = kWhite;
    DrawState st;
    Surface dst(4, 1, kBlack, false);
    // With the default filter, each of the two source pixels covers two target pixels.
    DrawSurfaceStretched(dst, 0, 0, 4, 1, src, false, st);
    EXPECT_EQ(dst.pixels, (std::vector<uint32_t>{kBlack, kBlack, kWhite, kWhite}));
    // Mirrored by reversed coordinates.
    DrawSurfaceStretched(dst, 4, 0, 0, 1, src, false, st);
    EXPECT_EQ(dst.pixels, (std::vector<uint32_t>{kWhite, kWhite, kBlack, kBlack}));
    st.filter = DrawFilter::kBilinear;
    DrawSurfaceStretched(dst, 0, 0, 4, 1, src, false, st);
    EXPECT_EQ(Blue(dst.At(0, 0)), 0);
    // In bilinear mode the outer pixels keep the end colours, and the inner ones lie a quarter
    // (63) and three quarters (191) of the way from black to white.
    EXPECT_EQ(Blue(dst.At(1, 0)), 63);   // a quarter of the way
    EXPECT_EQ(Blue(dst.At(2, 0)), 191);  // three quarters
    EXPECT_EQ(Blue(dst.At(3, 0)), 255);
}

TEST(Compositor, RotationTurnsClockwiseAboutTheCentre) {
    // Left half red, right half blue; a quarter turn clockwise puts blue at the bottom.
    Surface src(20, 20, kRed);
    for (int y = 0; y < 20; ++y)
        for (int x = 10; x < 20; ++x) src.pixels[y * 20 + x] = kBlue;
    DrawState st;
    Surface dst(40, 40, kBlack, false);
    DrawSurfaceRotated(dst, 20, 20, 1.0, std::numbers::pi / 2, src, false, st);
    // The picture is 20 pixels wide, centred at (20, 20). After the turn, the blue half lies below
    // the centre (y = 25) and the red half above it (y = 14).
    EXPECT_EQ(dst.At(20, 25), kBlue);
    EXPECT_EQ(dst.At(20, 14), kRed);
    EXPECT_EQ(dst.At(5, 5), kBlack);  // outside the turned picture
    // Scale 2 covers twice the size.
    Surface big(60, 60, kBlack, false);
    // At scale 2 and no turn, the picture spans 40 pixels, from x = 10 to 49. Columns 11 and 48
    // are inside it, and columns 9 and 50 are just outside.
    DrawSurfaceRotated(big, 30, 30, 2.0, 0.0, src, false, st);
    EXPECT_EQ(big.At(11, 30), kRed);
    EXPECT_EQ(big.At(48, 30), kBlue);
    EXPECT_EQ(big.At(9, 30), kBlack);
    EXPECT_EQ(big.At(50, 30), kBlack);
}

TEST(Compositor, QuadOnTheImageRectangleIsAnExactCopy) {
    Surface src(8, 6);
    for (size_t i = 0; i < src.pixels.size(); ++i)
        src.pixels[i] = 0xFF000000u | (i * 2654435761u >> 8);
    DrawState st;
    Surface dst(12, 10, kBlack, false);
    // The corners are (2, 3), (10, 3), (10, 9) and (2, 9): an 8 x 6 rectangle, the size of the
    // source, so each pixel must be copied unchanged.
    DrawSurfaceQuad(dst, QuadCorners{{2, 10, 10, 2}, {3, 3, 9, 9}}, src, false, st);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(dst.At(x + 2, y + 3), src.At(x, y)) << x << "," << y;
    EXPECT_EQ(dst.At(1, 3), kBlack);
    EXPECT_EQ(dst.At(10, 9), kBlack);
    // Corners listed right-to-left mirror the picture.
    Surface mirrored(12, 10, kBlack, false);
    // The x values are reversed, so the top-left target corner (2, 3) takes source pixel (7, 0).
    DrawSurfaceQuad(mirrored, QuadCorners{{10, 2, 2, 10}, {3, 3, 9, 9}}, src, false, st);
    EXPECT_EQ(mirrored.At(2, 3), src.At(7, 0));
    // A trapezoid (perspective) still covers its inside and nothing outside.
    Surface trap(12, 10, kBlack, false);
    // Clockwise from the top-left, the trapezoid's corners are (4, 1), (8, 1), (11, 9) and (1, 9).
    // Points (1, 2) and (10, 2) lie outside its slanted sides.
    DrawSurfaceQuad(trap, QuadCorners{{4, 8, 11, 1}, {1, 1, 9, 9}}, Surface(2, 2, kWhite), false,
                    st);
    EXPECT_EQ(trap.At(6, 2), kWhite);
    EXPECT_EQ(trap.At(2, 8), kWhite);
    EXPECT_EQ(trap.At(1, 2), kBlack);
    EXPECT_EQ(trap.At(10, 2), kBlack);
    // Degenerate quadrilaterals (a point, a line, a sliver) draw nothing and do not fault.
    const QuadCorners degenerate[] = {{{5, 5, 5, 5}, {5, 5, 5, 5}},
                                      {{1, 5, 9, 5}, {1, 5, 9, 5}},
                                      {{1, 9, 9, 1}, {4, 4, 4.000001, 4.000001}},
                                      {{1, 9, 1e7, 1}, {1, 1, -1e7, 9}}};
    for (const auto& q : degenerate) {
        Surface d(12, 10, kBlack, false);
        DrawSurfaceQuad(d, q, src, false, st);
    }
}

TEST(Compositor, RectangleFillAndOutline) {
    DrawState st;
    Surface dst(6, 6, kBlack, false);
    // The outline's end corner is exclusive: it covers x and y from 1 to 4, and its inside at (2,
    // 2) is untouched.
    DrawRectangle(dst, 1, 1, 5, 5, 0x00FF0000u, false, st);  // colour's alpha is ignored
    EXPECT_EQ(dst.At(1, 1), kRed);
    EXPECT_EQ(dst.At(4, 4), kRed);
    EXPECT_EQ(dst.At(2, 2), kBlack);
    EXPECT_EQ(dst.At(5, 5), kBlack);
    st.opacity = 128;
    // The half-opaque white fill turns black into 128. Red outline pixels keep a red value of 255,
    // since (255 x 128 + 255 x 127) / 255 = 255.
    DrawRectangle(dst, 0, 0, 6, 6, 0xFFFFFFFFu, true, st);
    EXPECT_EQ(Blue(dst.At(2, 2)), 128);
    EXPECT_EQ(Red(dst.At(1, 1)), 255);
}

TEST(Compositor, CopiesBetweenBuffers) {
    Surface a(4, 4, 0);
    for (int i = 0; i < 16; ++i) a.pixels[i] = static_cast<uint32_t>(i);
    // Overlapping copy inside one buffer, downwards and to the right.
    ASSERT_TRUE(CopySurfaceRect(a, 0, 0, 3, 3, a, 1, 1));
    EXPECT_EQ(a.At(1, 1), 0u);
    EXPECT_EQ(a.At(3, 3), 10u);
    EXPECT_EQ(a.At(2, 3), 9u);
    // An 8-bit source goes through its palette; 32-bit into 8-bit is refused.
    Surface idx = Surface::Indexed(2, 1);
    idx.indices = {0, 7};
    idx.palette[7] = kBlue;
    Surface out(2, 1, 0);
    ASSERT_TRUE(CopySurfaceRect(idx, 0, 0, 2, 1, out, 0, 0));
    EXPECT_EQ(out.At(1, 0), kBlue);
    EXPECT_FALSE(CopySurfaceRect(out, 0, 0, 2, 1, idx, 0, 0));
    // Out-of-range rectangles copy nothing and do not fault.
    EXPECT_TRUE(CopySurfaceRect(a, -10, -10, 100, 100, out, 5, 5));
}

}  // namespace
}  // namespace velt
