// The plain system font: a fixed 16 × 16 coverage cell for every single-byte code 32-223 and
// every double-byte Shift_JIS code of lead bytes 0x81-0x9F and 0xE0-0xEF, drawn straight into
// 32-bit pixel buffers without the message font's sizes, outlines or effects. The save/load
// screen, the menus, the configuration screen and the watch display write their small texts
// with it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "text/glyph_text.h"

namespace velt {

class FontFace;

class DebugFont {
  public:
    static constexpr int kCell = 16;
    static constexpr int kCellBytes = kCell * kCell;
    static constexpr int kSingleByteSlots = 192;
    static constexpr int kSlots = kSingleByteSlots + 9072;

    // Opens the face the cells are rendered from; it may answer nullptr (no font installed), and
    // the font then draws nothing. The atlas is built on first use, not at start-up: most runs
    // never show plain system text, and building it renders over nine thousand glyphs.
    using FaceOpener = std::function<std::unique_ptr<FontFace>()>;
    explicit DebugFont(FaceOpener openFace);
    DebugFont(const DebugFont&) = delete;
    DebugFont& operator=(const DebugFont&) = delete;

    // The atlas slot of a code; -1 for a code without one.
    static int SlotOf(uint16_t code);

    // Draws the Shift_JIS text from (x, y): at most maxWidth / 8 - 2 bytes, a double-byte code
    // advancing 16 pixels and a single byte 8.
    void DrawText(std::string_view sjis, int x, int y, PixelView buffer, uint32_t colour,
                  int maxWidth);
    // One code with its cell's top left at (x, y). Every covered pixel inside the buffer becomes
    // the colour (0xAARRGGBB) with each of its bytes masked by the coverage; nothing is blended.
    void DrawGlyph(uint16_t code, uint32_t colour, int x, int y, PixelView buffer);

    // The cell of a slot, building the atlas first when needed; empty for a slot out of range.
    std::span<const uint8_t> Cell(int slot);
    // Replaces the atlas (tests draw with hand-made cells); `cells` must hold kSlots cells.
    void SetAtlas(std::vector<uint8_t> cells);

  private:
    void EnsureBuilt();

    FaceOpener openFace_;
    bool built_ = false;
    std::vector<uint8_t> cells_;
};

}  // namespace velt
