/*
 * Builds and reads Surface values: 32-bit fills, blank 8-bit indexed pictures, palette lookup and
 * conversion to 32 bits.
 */
#include "platform/surface.h"

namespace velt {

// Opaque surfaces get alpha 255 forced into the fill, so 0x00123456 becomes 0xFF123456.
Surface::Surface(int w, int h, uint32_t fill, bool alpha)
    : width(w),
      height(h),
      bitsPerPixel(32),
      hasAlpha(alpha),
      pixels(static_cast<size_t>(w) * h, alpha ? fill : (fill | 0xFF000000u)) {}

Surface Surface::Indexed(int w, int h) {
    Surface s;
    s.width = w;
    s.height = h;
    s.bitsPerPixel = 8;
    s.hasAlpha = false;
    s.indices.assign(static_cast<size_t>(w) * h, 0);
    // All 256 entries start as opaque black, so the all-zero indices show black.
    s.palette.fill(0xFF000000u);
    return s;
}

uint32_t Surface::ColourAt(int x, int y) const {
    if (bitsPerPixel == 8) return palette[indices[static_cast<size_t>(y) * width + x]];
    return At(x, y);
}

Surface Surface::To32() const {
    if (bitsPerPixel == 32) return *this;
    Surface out(width, height, 0xFF000000u, false);
    for (size_t i = 0; i < indices.size(); ++i) out.pixels[i] = palette[indices[i]];
    return out;
}

bool IsValidSurfaceSize(int w, int h) {
    return w > 0 && h > 0 && w <= kMaxSurfaceSide && h <= kMaxSurfaceSide;
}

}  // namespace velt
