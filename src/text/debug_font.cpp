/*
 * Draws Shift_JIS text from a lazily built atlas of 16 × 16 coverage cells. SlotOf maps a code to
 * a cell index. The first Cell call, reached through DrawGlyph, runs EnsureBuilt. That opens the
 * face and renders each covered code into its cell with PlaceGlyph, leaving the atlas all zeros
 * when no face opens; SetAtlas replaces the atlas instead. DrawText splits the bytes into codes
 * and advances the pen, and DrawGlyph masks the colour with each cell byte into the 32-bit buffer.
 */
#include "text/debug_font.h"

#include <algorithm>
#include <cstring>

#include "text/font_face.h"

namespace velt {

namespace {

// Pen advance of a single-byte code in pixels; a double-byte code takes two steps.
constexpr int kHalfStep = 8;

bool IsLeadByte(uint8_t b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF);
}

// Copies a rendered glyph into a cell whose top left is the pen's line top, the way a text
// call writing at (0, 0) places it: the baseline sits at the face's ascent.
void PlaceGlyph(const GreyGlyph& glyph, int ascent, uint8_t* cell) {
    const int left = glyph.originX;
    // The glyph's top row lies originY above the baseline: with ascent 14 and originY 12 it lands
    // on cell row 2. Parts falling outside the 16 × 16 cell are dropped.
    const int top = ascent - glyph.originY;
    for (int gy = 0; gy < glyph.height; ++gy) {
        const int y = top + gy;
        if (y < 0 || y >= DebugFont::kCell) continue;
        for (int gx = 0; gx < glyph.width; ++gx) {
            const int x = left + gx;
            if (x < 0 || x >= DebugFont::kCell) continue;
            const int level = glyph.levels[static_cast<size_t>(gy) * glyph.width + gx];
            // Scales levels 0..64 to 0..255, so 32 becomes 127. A level of 255, which Render gives
            // for 1-bit bitmaps, would compute 1016 and is clamped.
            cell[y * DebugFont::kCell + x] = static_cast<uint8_t>(std::min(255, level * 255 / 64));
        }
    }
}

}  // namespace

DebugFont::DebugFont(FaceOpener openFace) : openFace_(std::move(openFace)) {}

int DebugFont::SlotOf(uint16_t code) {
    if (code < 32) return -1;
    // Single bytes 32-223 take slots 0-191.
    if (code < 32 + kSingleByteSlots) return code - 32;
    const int lead = code >> 8, trail = code & 0xFF;
    if (!IsLeadByte(static_cast<uint8_t>(lead)) || trail < 0x40 || trail > 0xFC) return -1;
    // Each lead byte spans 189 slots, one per trail 0x40-0xFC. For 0x8140: 129 × 189 + 64 - 36541
    // = -12096, plus 12096 gives 0, slot 192. For 0xE040 the sum is 5859, slot 6051, right after
    // the 31 rows of leads 0x81-0x9F.
    int k = lead * 189 + trail - 36541;
    if (code < 0xA000) k += 12096;
    return kSingleByteSlots + k;
}

void DebugFont::SetAtlas(std::vector<uint8_t> cells) {
    // Pads with zero cells or truncates to exactly kSlots cells, so Cell's subspan stays in range.
    cells.resize(static_cast<size_t>(kSlots) * kCellBytes);
    cells_ = std::move(cells);
    built_ = true;
}

void DebugFont::EnsureBuilt() {
    if (built_) return;
    // Set before building so a missing face is not retried on every draw; the atlas then stays all
    // zeros and draws nothing.
    built_ = true;
    cells_.assign(static_cast<size_t>(kSlots) * kCellBytes, 0);
    std::unique_ptr<FontFace> face = openFace_ ? openFace_() : nullptr;
    // Twelve points at the usual 96 pixels an inch: a 16-pixel em, one glyph a cell.
    if (!face || !face->SetPixelSize(kCell)) return;
    const int ascent = face->Ascent();
    auto render = [&](uint16_t code) {
        const char32_t cp = SjisCodeToUnicode(code);
        if (cp == 0) return;
        PlaceGlyph(face->RenderGrey(cp), ascent,
                   cells_.data() + static_cast<size_t>(SlotOf(code)) * kCellBytes);
    };
    // Codes 127-160 and trail byte 0x7F are never rendered and keep blank cells.
    for (uint16_t code = 32; code <= 126; ++code) render(code);
    for (uint16_t code = 161; code <= 223; ++code) render(code);
    for (int lead = 0x81; lead <= 0xEF; ++lead) {
        if (!IsLeadByte(static_cast<uint8_t>(lead))) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail != 0x7F) render(static_cast<uint16_t>(lead << 8 | trail));
        }
    }
}

std::span<const uint8_t> DebugFont::Cell(int slot) {
    // Checked before EnsureBuilt, so an out-of-range slot never triggers the build.
    if (slot < 0 || slot >= kSlots) return {};
    EnsureBuilt();
    return std::span<const uint8_t>(cells_).subspan(static_cast<size_t>(slot) * kCellBytes,
                                                    kCellBytes);
}

void DebugFont::DrawGlyph(uint16_t code, uint32_t colour, int x, int y, PixelView buffer) {
    // Codes past the single bytes and before the first double-byte row, the lead bytes
    // 0xA0-0xDF and everything past 0xEFFF have no glyph.
    if (code < 32 || (code >= 224 && code <= 0x813F) || (code >= 0xA000 && code < 0xE040) ||
        code > 0xEFFF)
        return;
    const int slot = SlotOf(code);
    if (slot < 0 || buffer.data == nullptr) return;
    const std::span<const uint8_t> cell = Cell(slot);
    if (cell.empty()) return;
    for (int cy = 0; cy < kCell; ++cy) {
        const int py = y + cy;
        if (py < 0 || py >= buffer.height) continue;
        for (int cx = 0; cx < kCell; ++cx) {
            const int px = x + cx;
            if (px < 0 || px >= buffer.width) continue;
            const uint32_t c = cell[cy * kCell + cx];
            if (c == 0) continue;
            // The coverage byte masks each colour byte bitwise rather than scaling it. Colour
            // 0xFFFFFFFF at coverage 0x80 gives 0x80808080, and coverage 255 keeps the colour
            // unchanged.
            const uint32_t pixel = colour & (c | c << 8 | c << 16 | c << 24);
            uint8_t* out = buffer.data + (static_cast<size_t>(py) * buffer.width + px) * 4;
            std::memcpy(out, &pixel, 4);  // B, G, R, A in memory on the little-endian hosts
        }
    }
}

void DebugFont::DrawText(std::string_view sjis, int x, int y, PixelView buffer, uint32_t colour,
                         int maxWidth) {
    // A maxWidth of 160 allows 18 bytes. A lead byte in the last allowed position is drawn on its
    // own as a single-byte code.
    const int limit = std::min<int>(static_cast<int>(sjis.size()), maxWidth / kHalfStep - 2);
    int steps = 0;
    for (int i = 0; i < limit; ++i) {
        const auto b = static_cast<uint8_t>(sjis[static_cast<size_t>(i)]);
        uint16_t code = b;
        if (IsLeadByte(b) && i + 1 < limit) {
            code = static_cast<uint16_t>(b << 8 | static_cast<uint8_t>(sjis[++i]));
        }
        DrawGlyph(code, colour, x + kHalfStep * steps, y, buffer);
        // Blank or rejected codes still advance the pen.
        steps += code > 0x813F ? 2 : 1;
    }
}

}  // namespace velt
