/*
 * Tests the debug font: how single- and double-byte codes map to atlas slots, how a glyph's
 * coverage masks a colour into a 32-bit buffer, how text advances by half and full width up to a
 * byte limit, and how the atlas is built lazily from an installed face. Most tests give the font a
 * null loader and a hand-made atlas through SetAtlas, so no font file is needed.
 */
#include "text/debug_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "base/encoding.h"
#include "text/font_face.h"

namespace velt {
namespace {

// A 32-bit buffer filled with one pixel value.
struct Buffer {
    // Pixels are stored row by row, so pixel (x, y) sits at index y × width + x.
    Buffer(int w, int h, uint32_t fill) : width(w), height(h), pixels(size_t(w) * h, fill) {}
    PixelView view() { return {reinterpret_cast<uint8_t*>(pixels.data()), width, height}; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
    int width, height;
    std::vector<uint32_t> pixels;
};

// Every cell of a rendered code has its top-left pixel covered (and nothing else), so each drawn
// glyph leaves one marked pixel at its origin. Codes 127-160 are never rendered.
void MarkCells(DebugFont& font) {
    std::vector<uint8_t> cells(size_t(DebugFont::kSlots) * DebugFont::kCellBytes, 0);
    for (int slot = 0; slot < DebugFont::kSlots; ++slot) {
        // Single-byte codes use slot code − 32, so slots 95 to 128 are codes 127 to 160 and stay
        // empty. Double-byte slots beyond 191 are marked as well.
        if (slot < 127 - 32 || slot > 160 - 32) cells[size_t(slot) * DebugFont::kCellBytes] = 0xFF;
    }
    font.SetAtlas(std::move(cells));
}

TEST(DebugFont, SlotsOfSingleAndDoubleByteCodes) {
    struct Case {
        uint16_t code;
        int slot;
    };
    // Single bytes run from 32 to 223 as slots 0 to 191. Each lead byte then takes 189 slots for
    // trail bytes 0x40 to 0xFC: 0x817E is 192 + 62 = 254, and leads 0x81 to 0x9F end at 192 + 31 ×
    // 189 − 1 = 6050, with 0xE0 following directly.
    const Case cases[] = {
        {31, -1},       {32, 0},        {'A', 33},      {223, 191},   {0x8140, 192},
        {0x817E, 254},  {0x9FFC, 6050}, {0xE040, 6051},  // rows run on
        {0xEFFC, 9074}, {0x813F, -1},   {0x81FD, -1},   {0xA040, -1}, {0xF040, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(DebugFont::SlotOf(c.code), c.slot) << std::hex << c.code;
    EXPECT_LT(DebugFont::SlotOf(0xEFFC), DebugFont::kSlots);
}

TEST(DebugFont, GlyphMasksTheColourByCoverageWithoutBlending) {
    DebugFont font(nullptr);
    std::vector<uint8_t> cells(size_t(DebugFont::kSlots) * DebugFont::kCellBytes, 0);
    uint8_t* a = cells.data() + size_t(DebugFont::SlotOf('A')) * DebugFont::kCellBytes;
    // Coverage is 0x80 on the cell's first pixel and 0xFF on its second and on its bottom-right
    // pixel, which lands at (17, 18) when the glyph is drawn at (2, 3).
    a[0] = 0x80;
    a[1] = 0xFF;
    a[15 * DebugFont::kCell + 15] = 0xFF;
    font.SetAtlas(std::move(cells));

    Buffer white(20, 20, 0x11223344);
    font.DrawGlyph('A', 0xFFFFFFFF, 2, 3, white.view());
    EXPECT_EQ(white.at(2, 3), 0x80808080u);
    EXPECT_EQ(white.at(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(white.at(17, 18), 0xFFFFFFFFu);
    EXPECT_EQ(white.at(4, 3), 0x11223344u) << "uncovered pixels keep what was there";

    Buffer green(20, 20, 0);
    font.DrawGlyph('A', 0xFF00C000, 0, 0, green.view());
    // With coverage 0x80, white gives 0x80 in every channel and the 0xC0 green also gives 0x80, so
    // the colour is masked rather than blended with the old pixel.
    EXPECT_EQ(green.at(0, 0), 0x80008000u);
    EXPECT_EQ(green.at(1, 0), 0xFF00C000u);

    // Partly or wholly outside the buffer: only the inside is written.
    Buffer edge(4, 4, 0);
    // At (−15, −15) only the cell's bottom-right pixel falls on the buffer, at (0, 0). At (3, 3)
    // only the top-left pixel, with coverage 0x80, fits.
    font.DrawGlyph('A', 0xFFFFFFFF, -15, -15, edge.view());
    EXPECT_EQ(edge.at(0, 0), 0xFFFFFFFFu);
    font.DrawGlyph('A', 0xFFFFFFFF, 100, -100, edge.view());
    font.DrawGlyph('A', 0xFFFFFFFF, 3, 3, edge.view());
    EXPECT_EQ(edge.at(3, 3), 0x80808080u);
}

TEST(DebugFont, CodesWithoutGlyphsDrawNothing) {
    DebugFont font(nullptr);
    MarkCells(font);
    // These are codes below 32, single bytes above 223, trail bytes outside 0x40–0xFC, and lead
    // bytes in 0xA0–0xDF or from 0xF0, none of which has a slot.
    for (uint16_t code : {uint16_t(0), uint16_t(31), uint16_t(224), uint16_t(0x8100),
                          uint16_t(0x813F), uint16_t(0xA000), uint16_t(0xDFFF), uint16_t(0xF040),
                          uint16_t(0x8130), uint16_t(0x81FD)}) {
        Buffer b(16, 16, 0);
        font.DrawGlyph(code, 0xFFFFFFFF, 0, 0, b.view());
        EXPECT_EQ(b.at(0, 0), 0u) << std::hex << code;
    }
}

TEST(DebugFont, TextAdvancesByHalfAndFullWidthAndStopsAtTheByteLimit) {
    DebugFont font(nullptr);
    MarkCells(font);
    auto marks = [](const Buffer& b) {
        std::vector<int> xs;
        for (int x = 0; x < b.width; ++x)
            if (b.at(x, 0) != 0) xs.push_back(x);
        return xs;
    };

    Buffer mixed(200, 16, 0);
    const std::string text = "A" + *FromUtf8("あ") + "B";
    font.DrawText(text, 4, 0, mixed.view(), 0xFFFFFFFF, 200);
    // A half-width character advances 8 pixels and a full-width one 16: A at 4, あ at 12, B at 28.
    EXPECT_EQ(marks(mixed), (std::vector<int>{4, 12, 28}));

    Buffer limited(400, 16, 0);
    font.DrawText(std::string(20, 'x'), 0, 0, limited.view(), 0xFFFFFFFF, 100);
    EXPECT_EQ(marks(limited).size(), 10u) << "100 / 8 - 2 bytes";

    // The limit falls between the two bytes of a double-byte character: its lead byte alone
    // has no glyph, and nothing is read past the limit.
    Buffer cut(400, 16, 0);
    font.DrawText(std::string(9, 'x') + *FromUtf8("あ"), 0, 0, cut.view(), 0xFFFFFFFF, 100);
    EXPECT_EQ(marks(cut).size(), 9u);
}

TEST(DebugFont, BuildsCellsFromTheInstalledGothicFace) {
    FontResolver resolver;
    const std::optional<std::string> path = resolver.Resolve(*FromUtf8("ＭＳ ゴシック"));
    if (!path) GTEST_SKIP() << "no Japanese font installed";
    int opened = 0;
    DebugFont font([&] {
        ++opened;
        return FontFace::Open(*path);
    });
    EXPECT_EQ(opened, 0) << "the atlas is built on first use";
    auto inked = [&](uint16_t code) {
        int n = 0;
        // Counts the non-zero coverage bytes in a code's cell.
        for (uint8_t c : font.Cell(DebugFont::SlotOf(code))) n += c != 0;
        return n;
    };
    EXPECT_GT(inked('A'), 10);
    EXPECT_GT(inked(0x82A0), 10);  // あ
    EXPECT_GT(inked(0xB1), 5);     // half-width ｱ
    EXPECT_EQ(inked(' '), 0);
    EXPECT_EQ(inked(0x8140), 0);  // full-width space
    EXPECT_EQ(inked(0x817F), 0);  // no character
    // The face is opened once, however many cells are read.
    EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace velt
