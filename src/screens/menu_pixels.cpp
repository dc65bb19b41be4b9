/*
 * Paints clipped rectangles into 32-bit pixel views for the menus' pictures; FrameView builds the
 * one-pixel outline from four FillRect calls.
 */
#include "screens/menu_pixels.h"

#include <algorithm>

namespace velt::menu_pixels {

void FillRect(PixelView view, int x1, int y1, int x2, int y2, uint32_t colour) {
    if (!view.data) return;
    // Clipping keeps every write inside the view. An empty or inverted rectangle draws nothing
    // because its loops never run.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, view.width);
    y2 = std::min(y2, view.height);
    // Bytes are stored lowest first, so 0xFF3030C0 lands in memory as C0 30 30 FF.
    const uint8_t bgra[4] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                             static_cast<uint8_t>(colour >> 16),
                             static_cast<uint8_t>(colour >> 24)};
    for (int y = y1; y < y2; ++y) {
        // Rows are packed at width × 4 bytes with no padding.
        uint8_t* row = view.data + (static_cast<size_t>(y) * static_cast<size_t>(view.width)) * 4;
        for (int x = x1; x < x2; ++x) std::copy(bgra, bgra + 4, row + static_cast<size_t>(x) * 4);
    }
}

void FrameView(PixelView view, uint32_t colour) {
    FillRect(view, 0, 0, view.width, 1, colour);
    FillRect(view, 0, view.height - 1, view.width, view.height, colour);
    FillRect(view, 0, 0, 1, view.height, colour);
    FillRect(view, view.width - 1, 0, view.width, view.height, colour);
}

}  // namespace velt::menu_pixels
