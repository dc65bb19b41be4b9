// A CPU picture: 32-bit pixels stored as bytes B, G, R, A (a little-endian uint32 0xAARRGGBB),
// rows packed, or 8-bit palette indices. Images, pixel buffers, render targets and the back
// buffer are all surfaces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velt {

struct Surface {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;                // 32 or 8
    bool hasAlpha = true;                 // false: the alpha channel is always 255
    std::vector<uint32_t> pixels;         // 32-bit surfaces
    std::vector<uint8_t> indices;         // 8-bit surfaces
    std::array<uint32_t, 256> palette{};  // 8-bit surfaces: 0xAARRGGBB, alpha 255

    Surface() = default;
    // A 32-bit surface filled with `fill`.
    Surface(int w, int h, uint32_t fill = 0, bool alpha = true);
    static Surface Indexed(int w, int h);

    bool empty() const { return width <= 0 || height <= 0; }
    uint32_t* Row(int y) { return pixels.data() + static_cast<size_t>(y) * width; }
    const uint32_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width; }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // The colour at (x, y) whatever the depth (palette looked up).
    uint32_t ColourAt(int x, int y) const;
    // A 32-bit copy (8-bit surfaces converted through the palette).
    Surface To32() const;
};

// Largest side accepted for any surface, so sizes from files cannot ask for absurd allocations.
constexpr int kMaxSurfaceSide = 16384;
bool IsValidSurfaceSize(int w, int h);

constexpr uint32_t PackColour(int a, int r, int g, int b) {
    return (static_cast<uint32_t>(a & 255) << 24) | (static_cast<uint32_t>(r & 255) << 16) |
           (static_cast<uint32_t>(g & 255) << 8) | static_cast<uint32_t>(b & 255);
}

}  // namespace velt
