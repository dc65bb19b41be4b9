// Glyphs out of the atlas: images for message text, and text written into 32-bit pixel buffers
// (name plates, choices, backlog, menus) under a colour mask.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "text/glyph_atlas.h"

namespace velt {

class MediaLayer;

// A 32-bit buffer in memory, B,G,R,A bytes, rows packed.
struct PixelView {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
};

// Whether a code has a glyph: single bytes from 32, double-byte codes 0x8140-0xFDFF with a trail
// byte 0x40-0xFE. (Codes past the atlas's last lead byte have no cell and stay blank.)
bool IsDrawableGlyphCode(uint16_t code);

// Writes a cell (value plane, alpha plane) at (x, y): R, G, B = colour AND value, A = alpha, each
// combined with the destination by OR, clipped to the buffer. Colour is 0xRRGGBB.
void DrawCellIntoBuffer(std::span<const uint8_t> cell, CellSize size, uint32_t colour, int x, int y,
                        PixelView buffer);

// Text routines share the atlas, the renderer for other sizes and a scratch cell.
class GlyphWriter {
  public:
    GlyphWriter(const GlyphAtlas& atlas, GlyphRenderer& renderer)
        : atlas_(atlas), renderer_(renderer) {}

    void DrawGlyph(uint16_t code, uint32_t colour, int x, int y, PixelView buffer) const;
    void DrawSizedGlyph(uint16_t code, uint32_t colour, int x, int y, int size, PixelView buffer);
    // White atlas glyphs, a double-byte character advancing one cell width and a single byte
    // half of it; stops before a glyph whose advance would pass the buffer's right edge.
    void DrawText(std::string_view sjis, int x, int y, int cellWidth, PixelView buffer) const;
    void DrawSizedText(std::string_view sjis, int x, int y, int cellWidth, PixelView buffer,
                       int size);
    // Centred by the visible length; "[C" + 3 hex digits + "]" switches the colour and takes no
    // room.
    void DrawCentredText(std::string_view sjis, int y, int cellWidth, PixelView buffer,
                         uint32_t colour) const;
    // Four fifths of the size; full-width blanks are skipped but still advance.
    void DrawSmallText(std::string_view sjis, int x, int y, uint32_t colour, int size,
                       int cellWidth, PixelView buffer);

  private:
    const GlyphAtlas& atlas_;
    GlyphRenderer& renderer_;
    std::vector<uint8_t> scratch_;
};

// A cell-sized ARGB pixel buffer (R = G = B = value, A = alpha) and its image for one glyph:
// the atlas cell for size 0, a freshly rendered glyph otherwise. Handles are -1 for no glyph.
struct GlyphImage {
    int buffer = -1;
    int image = -1;
};
GlyphImage MakeGlyphImage(MediaLayer& media, const GlyphAtlas& atlas, GlyphRenderer& renderer,
                          uint16_t code, int size);

// The prepared images of the hiragana 0x829F ("ぁ") to 0x82F1 ("ん"), the most frequent glyphs.
class HiraganaImages {
  public:
    static constexpr uint16_t kFirst = 0x829F;
    static constexpr int kCount = 83;

    // mode 0: first creation; 1: remake the images from the buffers; 2: delete and make again.
    void Prepare(MediaLayer& media, const GlyphAtlas& atlas, GlyphRenderer& renderer, int mode);
    void Release(MediaLayer& media);
    // The image for a hiragana code, or -1.
    int ImageFor(uint16_t code) const;

  private:
    std::array<GlyphImage, kCount> images_{};
};

}  // namespace velt
