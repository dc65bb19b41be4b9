/*
 * Turns glyph cells into pixels. DrawCellIntoBuffer ORs a cell into a BGRA buffer. GlyphWriter
 * walks Shift_JIS strings with NextCode, advancing a full cell width for double-byte codes and
 * half a width for single bytes. MakeGlyphImage copies a cell into a new media pixel buffer and
 * image, and HiraganaImages keeps one such image per hiragana code at the atlas size.
 */
#include "text/glyph_text.h"

#include <algorithm>
#include <cstring>

#include "base/sjis.h"
#include "platform/media_layer.h"

namespace velt {

namespace {

constexpr uint16_t kFullWidthBlank = 0x8140;

// Reads the character at `i` and moves past it; a lead byte at the very end is taken alone.
uint16_t NextCode(std::string_view text, size_t& i) {
    // A lead byte that is the last byte comes back alone as a code below 0x100, so callers advance
    // past it by half a cell.
    uint8_t b = static_cast<uint8_t>(text[i++]);
    if (IsSjisLeadByte(b) && i < text.size()) {
        return static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(text[i++]));
    }
    return b;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A colour tag "[Cxyz]" at `i`: its colour (each digit scaled to 0-255), or -1.
long ColourTagAt(std::string_view text, size_t i) {
    if (i + 6 > text.size() || text[i] != '[' || (text[i + 1] != 'C' && text[i + 1] != 'c') ||
        text[i + 5] != ']')
        return -1;
    long colour = 0;
    for (size_t k = 2; k < 5; ++k) {
        int d = HexDigit(text[i + k]);
        if (d < 0) return -1;
        // Each digit d becomes d × 17, mapping 0..F onto 0..255; for example, "[C8F0]" gives
        // 0x88FF00.
        colour = colour << 8 | d * 17;
    }
    return colour;
}

}  // namespace

bool IsDrawableGlyphCode(uint16_t code) {
    if (code < 32) return false;
    // Single bytes 32..223 are drawable; codes 224..0x813F never are.
    if (code < 224) return true;
    int trail = code & 0xFF;
    return code >= 0x8140 && code <= 0xFDFF && trail >= 0x40 && trail <= 0xFE;
}

void DrawCellIntoBuffer(std::span<const uint8_t> cell, CellSize size, uint32_t colour, int x, int y,
                        PixelView buffer) {
    // A cell shorter than CellBytes, such as the empty span for a code without a cell, draws
    // nothing.
    if (!buffer.data || cell.size() < size.CellBytes()) return;
    const uint8_t r = colour >> 16 & 0xFF, g = colour >> 8 & 0xFF, b = colour & 0xFF;
    const size_t plane = size.PlaneBytes();
    for (int row = 0; row < size.height; ++row) {
        int dy = y + row;
        if (dy < 0 || dy >= buffer.height) continue;
        for (int col = 0; col < size.width; ++col) {
            int dx = x + col;
            if (dx < 0 || dx >= buffer.width) continue;
            size_t src = static_cast<size_t>(row) * size.width + col;
            uint8_t v = cell[src], a = cell[plane + src];
            uint8_t* p = buffer.data + (static_cast<size_t>(dy) * buffer.width + dx) * 4;
            // The colour is ANDed with the value and then ORed into the pixel, with no blending.
            // For example, colour 0xFF8000 with value 0xFF adds R 255, G 128 and B 0, so the
            // buffer must start cleared for the glyph to come out as drawn.
            p[0] |= b & v;
            p[1] |= g & v;
            p[2] |= r & v;
            p[3] |= a;
        }
    }
}

void GlyphWriter::DrawGlyph(uint16_t code, uint32_t colour, int x, int y, PixelView buffer) const {
    if (!IsDrawableGlyphCode(code)) return;
    DrawCellIntoBuffer(atlas_.Cell(code), atlas_.cellSize(), colour, x, y, buffer);
}

void GlyphWriter::DrawSizedGlyph(uint16_t code, uint32_t colour, int x, int y, int size,
                                 PixelView buffer) {
    if (!IsDrawableGlyphCode(code) || size <= 0) return;
    const CellSize cs = SizedCellSize(size);
    // scratch_ is reused between calls, and Render zeroes and fills it at this size.
    scratch_.resize(cs.CellBytes());
    renderer_.Render(code, size, scratch_);
    DrawCellIntoBuffer(scratch_, cs, colour, x, y, buffer);
}

// Calls draw(code, x) for each character of a line that fits the buffer's width.
template <typename Draw>
void ForEachFittingGlyph(std::string_view sjis, int x, int cellWidth, int bufferWidth, Draw draw) {
    for (size_t i = 0; i < sjis.size();) {
        uint16_t code = NextCode(sjis, i);
        int advance = code > 0xFF ? cellWidth : cellWidth / 2;
        // The first glyph that does not fit ends the line. Example: cellWidth 24 and width 100
        // place full-width glyphs at 0, 24, 48 and 72, then stop because 96 + 24 > 100.
        if (x + advance > bufferWidth) break;
        draw(code, x);
        x += advance;
    }
}

void GlyphWriter::DrawText(std::string_view sjis, int x, int y, int cellWidth,
                           PixelView buffer) const {
    ForEachFittingGlyph(sjis, x, cellWidth, buffer.width,
                        [&](uint16_t code, int at) { DrawGlyph(code, 0xFFFFFF, at, y, buffer); });
}

void GlyphWriter::DrawSizedText(std::string_view sjis, int x, int y, int cellWidth,
                                PixelView buffer, int size) {
    ForEachFittingGlyph(sjis, x, cellWidth, buffer.width, [&](uint16_t code, int at) {
        DrawSizedGlyph(code, 0xFFFFFF, at, y, size, buffer);
    });
}

void GlyphWriter::DrawCentredText(std::string_view sjis, int y, int cellWidth, PixelView buffer,
                                  uint32_t colour) const {
    // Counting bytes measures width in half cells, since a double-byte character is two bytes and
    // takes one full cell. Example: three double-byte and two single-byte characters make 8 bytes,
    // a width of 96 at cellWidth 24, so a 320-wide buffer starts them at x = 112.
    int visibleBytes = 0;
    for (size_t i = 0; i < sjis.size();) {
        if (ColourTagAt(sjis, i) >= 0) {
            i += 6;
            continue;
        }
        size_t before = i;
        NextCode(sjis, i);
        visibleBytes += static_cast<int>(i - before);
    }
    // Text wider than the buffer gives a negative x, and DrawCellIntoBuffer clips it.
    int x = (buffer.width - visibleBytes * cellWidth / 2) / 2;
    for (size_t i = 0; i < sjis.size();) {
        if (long tag = ColourTagAt(sjis, i); tag >= 0) {
            // A tag's colour holds for the rest of the string.
            colour = static_cast<uint32_t>(tag);
            i += 6;
            continue;
        }
        uint16_t code = NextCode(sjis, i);
        DrawGlyph(code, colour, x, y, buffer);
        x += code > 0xFF ? cellWidth : cellWidth / 2;
    }
}

void GlyphWriter::DrawSmallText(std::string_view sjis, int x, int y, uint32_t colour, int size,
                                int cellWidth, PixelView buffer) {
    // Example: size 24 draws at 19, but the advance still uses cellWidth.
    const int small = size * 4 / 5;
    for (size_t i = 0; i < sjis.size();) {
        uint16_t code = NextCode(sjis, i);
        if (code != kFullWidthBlank) DrawSizedGlyph(code, colour, x, y, small, buffer);
        x += code > 0xFF ? cellWidth : cellWidth / 2;
    }
}

GlyphImage MakeGlyphImage(MediaLayer& media, const GlyphAtlas& atlas, GlyphRenderer& renderer,
                          uint16_t code, int size) {
    GlyphImage out;
    if (!IsDrawableGlyphCode(code)) return out;
    CellSize cs = atlas.cellSize();
    std::vector<uint8_t> rendered;
    std::span<const uint8_t> cell;
    // For size 0 the atlas cell is used; it is empty for a code outside the atlas and then fails
    // the length check below.
    if (size == 0) {
        cell = atlas.Cell(code);
    } else {
        cs = SizedCellSize(size);
        rendered.resize(cs.CellBytes());
        renderer.Render(code, size, rendered);
        cell = rendered;
    }
    if (cell.size() < cs.CellBytes()) return out;
    out.buffer = media.CreatePixelBufferARGB(cs.width, cs.height);
    uint8_t* data = out.buffer >= 0 ? media.GetPixelBufferData(out.buffer) : nullptr;
    if (!data) return GlyphImage{};
    // The buffer is cleared because DrawCellIntoBuffer ORs into it, and white makes R = G = B =
    // value.
    std::memset(data, 0, cs.PlaneBytes() * 4);
    DrawCellIntoBuffer(cell, cs, 0xFFFFFF, 0, 0, PixelView{data, cs.width, cs.height});
    out.image = media.CreateImageFromPixels(out.buffer);
    return out;
}

void HiraganaImages::Prepare(MediaLayer& media, const GlyphAtlas& atlas, GlyphRenderer& renderer,
                             int mode) {
    // Mode 2 frees everything first, while mode 0 makes new images over the slots without freeing
    // anything.
    if (mode == 2) Release(media);
    for (int i = 0; i < kCount; ++i) {
        GlyphImage& g = images_[i];
        // Mode 1 keeps an existing buffer and only makes a new image from it; a slot without a
        // buffer is made afresh.
        if (mode == 1 && g.buffer >= 0) {
            if (g.image >= 0) media.DeleteImage(g.image);
            g.image = media.CreateImageFromPixels(g.buffer);
        } else {
            g = MakeGlyphImage(media, atlas, renderer, static_cast<uint16_t>(kFirst + i), 0);
        }
    }
}

void HiraganaImages::Release(MediaLayer& media) {
    for (GlyphImage& g : images_) {
        if (g.image >= 0) media.DeleteImage(g.image);
        if (g.buffer >= 0) media.DeletePixelBuffer(g.buffer);
        // Resetting the handles to -1 makes a second Release free nothing and makes ImageFor
        // return -1.
        g = GlyphImage{};
    }
}

int HiraganaImages::ImageFor(uint16_t code) const {
    // Returns -1 outside kFirst..kFirst + 82 and for a slot whose image was not made.
    if (code < kFirst || code >= kFirst + kCount) return -1;
    return images_[code - kFirst].image;
}

}  // namespace velt
