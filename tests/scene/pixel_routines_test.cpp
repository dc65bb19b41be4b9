/*
 * Checks the pixel routines on 4-byte B, G, R, A buffers and 1-byte rule buffers. Each routine
 * runs on pseudo-random buffers and is compared byte for byte with a reference. The reference
 * applies a per-pixel rule to every source pixel that survives clipping, working in 64 bits so
 * that placements near INT_MIN and INT_MAX can be checked. Hand-worked cases pin down the blend
 * arithmetic, where a weight out of 256 rather than 255 makes an opaque source land one step
 * darker. The last tests cover empty views and the overloads that take media-layer handles and
 * report failure as 1.
 */
#include "scene/pixel_routines.h"

#include "platform/headless_media.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <vector>

namespace velt {
namespace {

using Pixel = std::array<uint8_t, 4>;  // B, G, R, A

// Test pixel store with rows packed and no padding. At and Set assume 4 bytes per pixel; Grey
// reads a buffer made with bytesPerPixel 1.
struct Buffer {
    int width;
    int height;
    std::vector<uint8_t> bytes;

    Buffer(int w, int h, int bytesPerPixel = 4)
        : width(w), height(h), bytes(static_cast<size_t>(w) * h * bytesPerPixel) {}

    // The view shares these bytes, so routines drawing through it change this buffer.
    PixelView View() { return {bytes.data(), width, height}; }
    Pixel At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 4;
        return {bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]};
    }
    void Set(int x, int y, Pixel p) {
        std::copy(p.begin(), p.end(), bytes.begin() + (static_cast<size_t>(y) * width + x) * 4);
    }
    uint8_t Grey(int x, int y) const { return bytes[static_cast<size_t>(y) * width + x]; }
};

// Pseudo-random bytes, with alpha forced to 0 and 255 often enough to hit both special cases.
Buffer Noise(int w, int h, uint32_t seed) {
    Buffer b(w, h);
    for (auto& byte : b.bytes) {
        // A linear congruential step. Only the top byte is taken, since the low bits of such a
        // generator repeat on short cycles.
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    // Byte i is alpha when i % 4 == 3. i % 20 == 3 picks every fifth pixel from pixel 0 and i % 20
    // == 11 every fifth from pixel 2, so alpha 0 and alpha 255 each cover a fifth of the pixels.
    for (size_t i = 3; i < b.bytes.size(); i += 4) {
        if (i % 20 == 3) b.bytes[i] = 0;
        if (i % 20 == 11) b.bytes[i] = 255;
    }
    return b;
}

// The per-pixel rules, written straight from their definitions.
uint8_t Mix(int d, int s, int a) {
    // The weights sum to 255 but the shift divides by 256. So a = 255 gives s*255 >> 8, one below
    // s for s from 1 to 255 (100 gives 99), and a = 0 gives d - 1 for d from 1 to 255.
    return static_cast<uint8_t>(((255 - a) * d + a * s) >> 8);
}

Pixel RefBlend(Pixel d, Pixel s) {
    // Alpha 0 returns the destination untouched, since Mix would still darken it by one.
    if (s[3] == 0) return d;
    // Colour channels are mixed; the destination keeps its own alpha.
    return {Mix(d[0], s[0], s[3]), Mix(d[1], s[1], s[3]), Mix(d[2], s[2], s[3]), d[3]};
}
// Same colour as the plain blend, but the result keeps the larger of the two alphas.
Pixel RefKeepMax(Pixel d, Pixel s) {
    Pixel out = RefBlend(d, s);
    out[3] = std::max(d[3], s[3]);
    return out;
}
Pixel RefGrey(Pixel d, Pixel s) {
    // Integer average of blue, green and red, written to all three. Source alpha plays no part, so
    // even a transparent source pixel is drawn.
    const auto g = static_cast<uint8_t>((s[0] + s[1] + s[2]) / 3);
    return {g, g, g, d[3]};
}
// Overwrites all four bytes, alpha included.
Pixel RefCopy(Pixel, Pixel s) {
    return s;
}

// Expected result of drawing the source rectangle (left, top, w, h) at (x, y): every source
// pixel inside both the rectangle and the source lands at x + (column - left), y + (row - top)
// when that is inside the destination.
Buffer Expected(const Buffer& dst, int x, int y, const Buffer& src, int left, int top, int w, int h,
                const std::function<Pixel(Pixel, Pixel)>& rule) {
    // Starts from a copy of the destination so that pixels nothing lands on stay as they were.
    Buffer out = dst;
    // Rows and columns are clipped first to the rectangle and the source. The 64-bit arithmetic
    // keeps top + h and left + w from overflowing when a side is near INT_MIN or INT_MAX.
    for (int64_t row = std::max(top, 0); row < std::min<int64_t>(int64_t{top} + h, src.height);
         ++row) {
        for (int64_t col = std::max(left, 0); col < std::min<int64_t>(int64_t{left} + w, src.width);
             ++col) {
            const int64_t tx = x + (col - left);
            const int64_t ty = y + (row - top);
            // Source pixels that land outside the destination are dropped one by one.
            if (tx < 0 || ty < 0 || tx >= dst.width || ty >= dst.height) continue;
            const int ix = static_cast<int>(tx);
            const int iy = static_cast<int>(ty);
            out.Set(ix, iy,
                    rule(dst.At(ix, iy), src.At(static_cast<int>(col), static_cast<int>(row))));
        }
    }
    return out;
}

// ASSERT stops at the first differing pixel and returns from this helper; the calling test is
// still marked failed.
void ExpectSame(const Buffer& actual, const Buffer& expected) {
    for (int y = 0; y < actual.height; ++y) {
        for (int x = 0; x < actual.width; ++x) {
            ASSERT_EQ(actual.At(x, y), expected.At(x, y)) << "at " << x << "," << y;
        }
    }
}

TEST(PixelRoutines, BlendFormulaByHand) {
    struct Case {
        Pixel dst, src, blended, keepMax;
    };
    // The third case by hand: blue (127*0 + 128*255) >> 8 = 127, green 127*100 >> 8 = 49, red
    // (127*255 + 128*128) >> 8 = 190.
    const Case cases[] = {
        // Alpha 0 leaves the destination alone (the formula alone would darken it by one).
        {{10, 20, 30, 40}, {200, 200, 200, 0}, {10, 20, 30, 40}, {10, 20, 30, 40}},
        // Opaque source: one step darker than the source, destination alpha kept.
        {{1, 2, 3, 77}, {100, 150, 200, 255}, {99, 149, 199, 77}, {99, 149, 199, 255}},
        {{0, 100, 255, 9}, {255, 0, 128, 128}, {127, 49, 190, 9}, {127, 49, 190, 128}},
        // Keep-max onto a transparent destination takes the source's alpha.
        {{50, 50, 50, 0}, {0, 0, 0, 1}, {49, 49, 49, 0}, {49, 49, 49, 1}},
        {{0, 0, 0, 200}, {255, 255, 255, 100}, {99, 99, 99, 200}, {99, 99, 99, 200}},
    };
    for (const Case& c : cases) {
        // A row of 9 pixels runs both the four-at-a-time path and the tail.
        for (int at = 0; at < 9; ++at) {
            // Only pixel at is set. The rest of the source is zero, and alpha 0 leaves the zeroed
            // destination alone, so only that pixel can change.
            Buffer dst(9, 1), keep(9, 1), src(9, 1);
            dst.Set(at, 0, c.dst);
            keep.Set(at, 0, c.dst);
            src.Set(at, 0, c.src);
            BlendOver(dst.View(), 0, 0, src.View());
            BlendOverKeepMax(keep.View(), 0, 0, src.View());
            EXPECT_EQ(dst.At(at, 0), c.blended) << "pixel " << at;
            EXPECT_EQ(keep.At(at, 0), c.keepMax) << "pixel " << at;
        }
    }
}

TEST(PixelRoutines, GreyCopy) {
    Buffer dst(2, 1), src(2, 1);
    dst.Set(0, 0, {1, 2, 3, 44});
    dst.Set(1, 0, {5, 6, 7, 8});
    src.Set(0, 0, {30, 60, 90, 0});
    src.Set(1, 0, {255, 255, 254, 255});
    CopyAsGrey(dst.View(), 0, 0, 1, src.View());
    EXPECT_EQ(dst.At(0, 0), (Pixel{1, 2, 3, 44})) << "a non-zero flag draws nothing";
    CopyAsGrey(dst.View(), 0, 0, 0, src.View());
    // (30 + 60 + 90) / 3 = 60, even though the source alpha is 0; the destination alpha 44 stays.
    EXPECT_EQ(dst.At(0, 0), (Pixel{60, 60, 60, 44}));
    // (255 + 255 + 254) / 3 = 764 / 3 = 254.
    EXPECT_EQ(dst.At(1, 0), (Pixel{254, 254, 254, 8}));
}

// Every placed routine against its per-pixel rule, over placements that clip on each side.
TEST(PixelRoutines, PlacementAndClipping) {
    // Each routine is paired with the reference rule it must match at every placement.
    struct Placed {
        const char* name;
        std::function<void(PixelView, int, int, ConstPixelView)> draw;
        Pixel (*rule)(Pixel, Pixel);
    };
    const Placed routines[] = {
        {"BlendOver", [](PixelView d, int x, int y, ConstPixelView s) { BlendOver(d, x, y, s); },
         RefBlend},
        {"BlendOverAt",
         [](PixelView d, int x, int y, ConstPixelView s) { BlendOverAt(d, x, y, s); }, RefBlend},
        {"BlendOverKeepMax",
         [](PixelView d, int x, int y, ConstPixelView s) { BlendOverKeepMax(d, x, y, s); },
         RefKeepMax},
        {"CopyAsGrey",
         [](PixelView d, int x, int y, ConstPixelView s) { CopyAsGrey(d, x, y, 0, s); }, RefGrey},
        {"CopyPixels", [](PixelView d, int x, int y, ConstPixelView s) { CopyPixels(d, x, y, s); },
         RefCopy},
    };
    struct Where {
        int x, y;
    };
    // The destination is 100 by 6 and the source 23 by 4. x 90 and 95 clip the source's right
    // side; x 100 and y 6 place it just off the right and bottom; x -24 and y -4 place it just off
    // the left and top. The INT_MIN and INT_MAX placements check that offsets do not overflow.
    const Where placements[] = {
        {0, 0},
        {7, 2},
        {-10, 1},  // the source's column 10 lands at x = 0
        {-3, -2},
        {90, 3},
        {95, 5},
        {99, 5},
        {100, 0},
        {0, 6},
        {-24, 0},
        {0, -4},
        {-30, -30},
        {INT_MIN, INT_MIN},
        {INT_MAX, INT_MAX},
        {INT_MIN, 0},
        {0, INT_MAX},
    };
    const Buffer src = Noise(23, 4, 7);
    for (const Placed& r : routines) {
        for (const Where& w : placements) {
            SCOPED_TRACE(::testing::Message() << r.name << " at " << w.x << "," << w.y);
            // Same seed for every run, so each routine and placement starts from identical pixels.
            Buffer dst = Noise(100, 6, 3);
            // The reference takes the whole source as its rectangle at offset 0,0.
            const Buffer want = Expected(dst, w.x, w.y, src, 0, 0, src.width, src.height, r.rule);
            r.draw(dst.View(), w.x, w.y, ConstPixelView(src.bytes.data(), src.width, src.height));
            ExpectSame(dst, want);
        }
    }
}

TEST(PixelRoutines, SourceRectangles) {
    struct Rect {
        int x, y, left, top, w, h;
    };
    // A rectangle starting left of or above the source draws only the part inside it, still placed
    // relative to left and top. For {5,1,-4,-1,10,3}, source columns 0 to 5 of rows 0 and 1 land
    // at x 9 to 14, y 2 and 3. A zero or negative size draws nothing, as does a start at or past
    // the source edge, or a right edge of INT_MIN + INT_MAX = -1.
    const Rect rects[] = {
        {0, 0, 0, 0, 23, 4},
        {5, 1, 3, 1, 6, 2},
        {-2, -1, 3, 1, 6, 2},
        {96, 4, 3, 0, 10, 10},
        {5, 1, -4, -1, 10, 3},
        {0, 0, 20, 0, 10, 4},
        {0, 0, 23, 0, 5, 4},
        {0, 0, 0, 0, 0, 4},
        {0, 0, 2, 2, -3, 5},
        {1, 1, INT_MIN, 0, INT_MAX, 4},
        {1, 1, 0, 0, INT_MAX, INT_MAX},
    };
    const Buffer src = Noise(23, 4, 11);
    for (const Rect& r : rects) {
        SCOPED_TRACE(::testing::Message() << "rect " << r.left << "," << r.top << " " << r.w << "x"
                                          << r.h << " at " << r.x << "," << r.y);
        Buffer blended = Noise(100, 6, 5);
        const Buffer wantBlend =
            Expected(blended, r.x, r.y, src, r.left, r.top, r.w, r.h, RefBlend);
        BlendOverRect(blended.View(), r.x, r.y, {src.bytes.data(), 23, 4}, r.left, r.top, r.w, r.h);
        ExpectSame(blended, wantBlend);

        // CopyPixelRect takes the same area as two corners, in either order.
        if (r.w < 0 || r.h < 0 || r.left < -1000 || r.w > 1000 || r.h > 1000) continue;
        for (bool swapped : {false, true}) {
            Buffer copied = Noise(100, 6, 5);
            const Buffer wantCopy =
                Expected(copied, r.x, r.y, src, r.left, r.top, r.w, r.h, RefCopy);
            // The corners are computed in int, which is why huge and negative sizes are skipped.
            // left + w would overflow in the INT_MAX cases, and a negative size turns into a real
            // area once the corners are ordered.
            const int x1 = r.left, y1 = r.top, x2 = r.left + r.w, y2 = r.top + r.h;
            if (swapped) {
                CopyPixelRect(copied.View(), r.x, r.y, {src.bytes.data(), 23, 4}, x2, y2, x1, y1);
            } else {
                CopyPixelRect(copied.View(), r.x, r.y, {src.bytes.data(), 23, 4}, x1, y1, x2, y2);
            }
            ExpectSame(copied, wantCopy);
        }
    }
}

TEST(PixelRoutines, BlendThroughMask) {
    Buffer dst(5, 1), src(5, 1), mask(5, 1);
    const Pixel d{10, 100, 200, 50};
    const Pixel s{250, 0, 100, 150};
    for (int x = 0; x < 5; ++x) {
        dst.Set(x, 0, d);
        src.Set(x, 0, s);
    }
    // Only the mask's blue byte weighs.
    mask.Set(0, 0, {0, 255, 255, 255});
    mask.Set(1, 0, {255, 0, 0, 0});
    mask.Set(2, 0, {128, 9, 9, 9});
    mask.Set(3, 0, {1, 0, 0, 0});
    mask.Set(4, 0, {255, 0, 0, 0});  // in the scalar tail
    // The weight is the mask's blue byte alone and applies to all four channels, alpha included.
    // Pixel 1 by hand: blue (255*250) >> 8 = 249, alpha (255*150) >> 8 = 149. Pixel 2 at weight
    // 128: blue (127*10 + 128*250) >> 8 = 129.
    ASSERT_TRUE(BlendThroughMask(dst.View(), src.View(), mask.View()));
    EXPECT_EQ(dst.At(0, 0), d);
    EXPECT_EQ(dst.At(1, 0), (Pixel{249, 0, 99, 149}));
    EXPECT_EQ(dst.At(2, 0), (Pixel{129, 49, 149, 99}));
    // Weight 1 still mixes: green (254*100) >> 8 = 99, red (254*200 + 100) >> 8 = 198, while blue
    // (254*10 + 250) >> 8 stays 10.
    EXPECT_EQ(dst.At(3, 0), (Pixel{10, 99, 198, 50}));
    EXPECT_EQ(dst.At(4, 0), (Pixel{249, 0, 99, 149}));

    // Larger buffers against the rule, so every lane of the four-pixel path is checked.
    Buffer big = Noise(13, 3, 1);
    const Buffer bigSrc = Noise(13, 3, 2);
    const Buffer bigMask = Noise(13, 3, 3);
    Buffer want = big;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 13; ++x) {
            const int w = bigMask.At(x, y)[0];
            // Unlike RefBlend, the weight comes from the mask rather than the source alpha, and
            // alpha is mixed like the other channels.
            if (w == 0) continue;
            Pixel p = big.At(x, y);
            for (int c = 0; c < 4; ++c) p[c] = Mix(p[c], bigSrc.At(x, y)[c], w);
            want.Set(x, y, p);
        }
    }
    ASSERT_TRUE(
        BlendThroughMask(big.View(), {bigSrc.bytes.data(), 13, 3}, {bigMask.bytes.data(), 13, 3}));
    ExpectSame(big, want);

    // Buffers of different sizes are refused and nothing is drawn.
    Buffer other = Noise(13, 3, 1);
    // Copy taken before the refused calls, to show they drew nothing.
    const Buffer untouched = other;
    EXPECT_FALSE(BlendThroughMask(other.View(), {bigSrc.bytes.data(), 12, 3},
                                  {bigMask.bytes.data(), 13, 3}));
    EXPECT_FALSE(BlendThroughMask(other.View(), {bigSrc.bytes.data(), 13, 3},
                                  {bigMask.bytes.data(), 13, 2}));
    ExpectSame(other, untouched);
}

TEST(PixelRoutines, FillRectAndFrame) {
    struct Case {
        int x1, y1, x2, y2;
        int left, top, right,
            bottom;  // the area after ordering and clipping; right/bottom excluded
    };
    // Corners may come in either order. They are sorted and clipped to the 10 by 8 buffer, and the
    // larger x and y are excluded. Equal x corners give an empty area. A frame follows the clipped
    // area, so {-5,-5,3,3} gets its edges on row 0 and column 0.
    const Case cases[] = {
        {2, 1, 7, 5, 2, 1, 7, 5},   {7, 5, 2, 1, 2, 1, 7, 5},
        {7, 1, 2, 5, 2, 1, 7, 5},   {10, 10, 0, 0, 0, 0, 10, 8},
        {-5, -5, 3, 3, 0, 0, 3, 3}, {8, 6, 20, 20, 8, 6, 10, 8},
        {3, 2, 4, 6, 3, 2, 4, 6},   {1, 4, 9, 5, 1, 4, 9, 5},
        {4, 4, 4, 7, 0, 0, 0, 0},   {20, 0, 30, 5, 0, 0, 0, 0},
        {0, -9, 5, -1, 0, 0, 0, 0}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 10, 8},
    };
    // Colour runs A, R, G, B from the high byte down and is stored in memory as B, G, R, A. The
    // fill writes it as is, alpha 0x80 included, with no blending.
    const uint32_t colour = 0x80FF4010;  // A 80, R FF, G 40, B 10
    const Pixel set{0x10, 0x40, 0xFF, 0x80};
    const Pixel clear{0, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "corners " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2);
        // New buffers are all zero, which is what 'clear' expects outside the painted area.
        Buffer filled(10, 8), framed(10, 8);
        FillRect(filled.View(), c.x1, c.y1, c.x2, c.y2, colour);
        DrawFrame(framed.View(), c.x1, c.y1, c.x2, c.y2, colour);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                // A one-pixel border of the area. When the area is one column or one row wide,
                // every pixel of it is an edge.
                const bool edge =
                    inside && (y == c.top || y == c.bottom - 1 || x == c.left || x == c.right - 1);
                ASSERT_EQ(filled.At(x, y), inside ? set : clear) << "fill at " << x << "," << y;
                ASSERT_EQ(framed.At(x, y), edge ? set : clear) << "frame at " << x << "," << y;
            }
        }
    }
}

TEST(PixelRoutines, RulePainters) {
    enum Kind { kRect, kHLine, kVLine };
    struct Case {
        Kind kind;
        int x, y, w, h;                // h is unused for lines, w is the line's length
        int left, top, right, bottom;  // painted area, right/bottom excluded
    };
    // Rectangles take a width and a height; lines take a start and a length. A zero or negative
    // size paints nothing, and a length running past the edge is cut, so a vertical line of 100
    // from row 4 paints rows 4 and 5.
    const Case cases[] = {
        {kRect, 2, 1, 3, 2, 2, 1, 5, 3},    {kRect, -2, -1, 4, 3, 0, 0, 2, 2},
        {kRect, 8, 4, 10, 10, 8, 4, 10, 6}, {kRect, 3, 3, 0, 2, 0, 0, 0, 0},
        {kRect, 3, 3, 2, -2, 0, 0, 0, 0},   {kRect, INT_MAX, 0, INT_MAX, 2, 0, 0, 0, 0},
        {kHLine, 7, 2, 10, 0, 7, 2, 10, 3}, {kHLine, -3, 0, 5, 0, 0, 0, 2, 1},
        {kHLine, 0, -1, 5, 0, 0, 0, 0, 0},  {kHLine, 0, 6, 5, 0, 0, 0, 0, 0},
        {kHLine, 2, 1, -4, 0, 0, 0, 0, 0},  {kVLine, 3, 4, 100, 0, 3, 4, 4, 6},
        {kVLine, 9, -2, 3, 0, 9, 0, 10, 1}, {kVLine, 10, 0, 3, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " at " << c.x << "," << c.y);
        // 10 by 6 with one byte per pixel, read back through Grey.
        Buffer rule(10, 6, 1);
        const PixelView view{rule.bytes.data(), 10, 6};
        if (c.kind == kRect) FillRuleRect(view, c.x, c.y, c.w, c.h, 200);
        if (c.kind == kHLine) DrawRuleHLine(view, c.x, c.y, c.w, 200);
        if (c.kind == kVLine) DrawRuleVLine(view, c.x, c.y, c.w, 200);
        for (int y = 0; y < 6; ++y) {
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                ASSERT_EQ(rule.Grey(x, y), inside ? 200 : 0) << "at " << x << "," << y;
            }
        }
    }
}

TEST(PixelRoutines, EmptyViewsDrawNothing) {
    Buffer dst = Noise(4, 4, 9);
    const Buffer before = dst;
    const Buffer src = Noise(4, 4, 8);
    // A null data pointer and a zero width both count as empty views.
    const ConstPixelView none{nullptr, 4, 4};
    const ConstPixelView flat{src.bytes.data(), 0, 4};
    BlendOver(dst.View(), 0, 0, none);
    BlendOverKeepMax(dst.View(), 0, 0, flat);
    CopyPixels(dst.View(), 0, 0, none);
    // The mask blend also reports an empty view by returning false.
    EXPECT_FALSE(BlendThroughMask(dst.View(), none, none));
    FillRect(PixelView{nullptr, 4, 4}, 0, 0, 4, 4, 0xFFFFFFFF);
    ExpectSame(dst, before);
}

// The handle overloads find the buffers through the media layer and refuse unknown handles.
TEST(PixelRoutines, MediaLayerHandles) {
    HeadlessMedia media;
    const PixelBufferHandle dst = media.CreatePixelBuffer(4, 2);
    const PixelBufferHandle src = media.CreatePixelBuffer(2, 2);
    // A rule buffer whose bytes are read below as row * 4 + column, one byte per pixel.
    const PixelBufferHandle rule = media.CreatePixelBufferVariant(4, 2, 8);
    ASSERT_GE(dst, 0);
    ASSERT_GE(src, 0);
    ASSERT_GE(rule, 0);
    // Handle overloads return 0 on success, and 1 when a handle is unknown or the buffers do not
    // match.
    EXPECT_EQ(FillRect(media, src, 0, 0, 2, 2, 0xFF102030), 0);
    EXPECT_EQ(BlendOver(media, dst, 1, 0, src), 0);
    const uint8_t* d = media.GetPixelBufferData(dst);
    // Blending the opaque 0x30, 0x20, 0x10 onto zero gives each value times 255, shifted right by
    // 8: 48 becomes 47 (0x2F), 32 becomes 31 and 16 becomes 15. Destination alpha stays 0, and
    // column 0, left of the placement at x 1, stays clear.
    EXPECT_EQ((Pixel{d[4], d[5], d[6], d[7]}), (Pixel{0x2F, 0x1F, 0x0F, 0}));
    EXPECT_EQ((Pixel{d[0], d[1], d[2], d[3]}), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(DrawRuleVLine(media, rule, 2, 0, 2, 99), 0);
    // The two-pixel line from row 0 at column 2 reaches row 1, at byte 1 * 4 + 2 = 6.
    EXPECT_EQ(media.GetPixelBufferData(rule)[6], 99);

    const PixelBufferHandle unknown = 12345;
    EXPECT_EQ(BlendOver(media, dst, 0, 0, unknown), 1);
    EXPECT_EQ(BlendOverRect(media, -1, 0, 0, src, 0, 0, 1, 1), 1);
    EXPECT_EQ(BlendThroughMask(media, dst, dst, unknown), 1);
    // dst is 4 by 2 and src is 2 by 2, so the size check refuses them.
    EXPECT_EQ(BlendThroughMask(media, dst, src, src), 1) << "buffers of different sizes";
    EXPECT_EQ(CopyPixelRect(media, unknown, 0, 0, src, 0, 0, 1, 1), 1);
    EXPECT_EQ(DrawFrame(media, unknown, 0, 0, 1, 1, 0), 1);
}

}  // namespace
}  // namespace velt
