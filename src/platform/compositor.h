// The software compositor: every drawing operation of the media layer on 32-bit surfaces.
// Results depend only on the inputs, so the headless and the on-screen picture are identical.
//
// Blending: a source pixel covers the destination by a = source alpha (when the draw uses alpha)
// scaled by the opacity, out = (src * a + dst * (255 - a)) / 255 rounded, per channel; the
// destination's alpha becomes the same mix of 255 and its old alpha. Brightness multiplies the
// source colour channels by value / 255 before blending.
#pragma once

#include <climits>
#include <cstdint>

#include "platform/surface.h"

namespace velt {

enum class DrawFilter { kNearest = 0, kBilinear = 1 };

struct DrawState {
    int opacity = 255;  // 0..255
    int brightRed = 255, brightGreen = 255, brightBlue = 255;
    DrawFilter filter = DrawFilter::kNearest;
    // Only destination pixels inside this rectangle (exclusive ends) are written; every pixel
    // inside comes out exactly as without the clip, so a damaged area can be drawn again alone.
    int clipX0 = 0, clipY0 = 0, clipX1 = INT_MAX, clipY1 = INT_MAX;

    bool operator==(const DrawState&) const = default;
};

// A rectangle of changed pixels, exclusive ends; empty when x0 >= x1 or y0 >= y1.
struct DamageRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;

    bool empty() const { return x0 >= x1 || y0 >= y1; }
    int64_t area() const { return empty() ? 0 : static_cast<int64_t>(x1 - x0) * (y1 - y0); }
    // Grows to cover `r` as well.
    void Add(const DamageRect& r);
    DamageRect Intersect(const DamageRect& r) const;
    bool operator==(const DamageRect&) const = default;
};

// The rectangle (srcX, srcY, w, h) of `src` at (x, y), 1:1.
void DrawSurfaceRect(Surface& dst, int x, int y, const Surface& src, int srcX, int srcY, int w,
                     int h, bool useAlpha, const DrawState& state);
inline void DrawSurface(Surface& dst, int x, int y, const Surface& src, bool useAlpha,
                        const DrawState& state) {
    DrawSurfaceRect(dst, x, y, src, 0, 0, src.width, src.height, useAlpha, state);
}

// `src` stretched onto the rectangle from (x1, y1) to (x2, y2) exclusive; a reversed pair of
// coordinates mirrors the picture.
void DrawSurfaceStretched(Surface& dst, int x1, int y1, int x2, int y2, const Surface& src,
                          bool useAlpha, const DrawState& state);

// `src` scaled and turned by `angle` radians (clockwise on screen) about its centre, which is
// placed at (cx, cy).
void DrawSurfaceRotated(Surface& dst, double cx, double cy, double scale, double angle,
                        const Surface& src, bool useAlpha, const DrawState& state);

// `src` mapped onto the quadrilateral of the corners (top-left, top-right, bottom-right,
// bottom-left) with a perspective-correct projective mapping.
struct QuadCorners {
    double x[4];
    double y[4];
};
void DrawSurfaceQuad(Surface& dst, const QuadCorners& corners, const Surface& src, bool useAlpha,
                     const DrawState& state);

// `src` at (x, y) seen through the grey rule picture (its blue channel; rule pictures are grey,
// stretched to the size of `src` when they differ). The edge moves from below the darkest rule
// value at threshold 0 (everything shows) to above the brightest at 255 (nothing shows); rule
// values darker than the edge vanish first, and `softness` is the width of the blended band.
void DrawSurfaceWithRule(Surface& dst, int x, int y, const Surface& rule, int threshold,
                         int softness, const Surface& src, bool useAlpha, const DrawState& state);

// Fills the rectangle from (x1, y1) to (x2, y2) exclusive with `colour` (alpha ignored) at the
// state's opacity; `filled` false draws a one-pixel outline.
void DrawRectangle(Surface& dst, int x1, int y1, int x2, int y2, uint32_t colour, bool filled,
                   const DrawState& state);

// Plain copy of a rectangle between surfaces (no blending), clipped to both; the source may be
// the destination itself. An 8-bit source is converted through its palette into a 32-bit
// destination; 8-bit to 8-bit copies indices. Returns false for a 32-bit to 8-bit copy.
bool CopySurfaceRect(const Surface& src, int srcX, int srcY, int w, int h, Surface& dst, int dstX,
                     int dstY);

// A line with both end points, written without blending (8-bit surfaces take the low byte).
void DrawLine(Surface& dst, int x1, int y1, int x2, int y2, uint32_t colour);

}  // namespace velt
