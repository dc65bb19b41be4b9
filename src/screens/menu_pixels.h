// Small pixel helpers shared by the popup menu and the menu bar: both are 32-bit buffers filled
// with translucent grey, framed in black, with captions in the plain system font.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "text/glyph_text.h"

namespace velt::menu_pixels {

constexpr uint32_t kBackground = 0xC0C0C0C0u;  // grey 192 at alpha 192
constexpr uint32_t kFrame = 0xFF000000u;
constexpr uint32_t kCaption = 0xFF000000u;
constexpr uint32_t kDisabledCaption = 0xFF808080u;
constexpr uint32_t kHoveredCaption = 0xFFFFFFFFu;

// Writes a caption (Shift_JIS) at (x, y), at most maxWidth pixels wide.
using CaptionWriter = std::function<void(PixelView, std::string_view sjis, int x, int y,
                                         uint32_t colour, int maxWidth)>;

// Fills x1..x2-1, y1..y2-1 (clipped to the view) with a 0xAARRGGBB colour.
void FillRect(PixelView view, int x1, int y1, int x2, int y2, uint32_t colour);
// The one-pixel outline of the whole view.
void FrameView(PixelView view, uint32_t colour);

}  // namespace velt::menu_pixels
