/*
 * Tests drawing glyph cells into 32-bit buffers stored in blue, green, red, alpha order. The value
 * plane masks the colour, and the alpha plane supplies the alpha. Both are ORed over the buffer
 * and clipped at its edges. It also tests GlyphWriter's layout of Shift-JIS text and the images
 * made from cells.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/headless_media.h"
#include "text/glyph_text.h"

namespace velt {
namespace {

constexpr const char kGothicPath[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

struct Pixel {
    uint8_t b, g, r, a;
    bool operator==(const Pixel&) const = default;
};
Pixel At(const std::vector<uint8_t>& buf, int width, int x, int y) {
    const uint8_t* p = buf.data() + (static_cast<size_t>(y) * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// Value 0x80 keeps green's 0x80 bit and drops blue's 0x0F. Pixel (1, 1) has cell alpha 0 yet keeps
// its earlier 0x01, because the bytes are ORed in.
TEST(GlyphText, CellIsMaskedByColourOredAndClipped) {
    const CellSize size{2, 2};
    const std::vector<uint8_t> cell = {255, 0x80, 0,    255,  // value plane
                                       255, 0x40, 0x10, 0};   // alpha plane
    std::vector<uint8_t> buf(3 * 3 * 4, 0);
    buf[(1 * 3 + 1) * 4 + 3] = 0x01;  // something already in (1, 1)
    PixelView view{buf.data(), 3, 3};
    DrawCellIntoBuffer(cell, size, 0x00FF0F, 0, 0, view);
    EXPECT_EQ(At(buf, 3, 0, 0), (Pixel{0x0F, 0xFF, 0, 255}));
    EXPECT_EQ(At(buf, 3, 1, 0), (Pixel{0, 0x80, 0, 0x40}));
    EXPECT_EQ(At(buf, 3, 0, 1), (Pixel{0, 0, 0, 0x10}));
    EXPECT_EQ(At(buf, 3, 1, 1), (Pixel{0x0F, 0xFF, 0, 0x01}));

    std::vector<uint8_t> clipped(3 * 3 * 4, 0);
    // At (2, -1) only cell row 1, column 0 falls inside the buffer. Its value is 0, so only alpha
    // 0x10 is set.
    DrawCellIntoBuffer(cell, size, 0xFFFFFF, 2, -1, PixelView{clipped.data(), 3, 3});
    EXPECT_EQ(At(clipped, 3, 2, 0), (Pixel{0, 0, 0, 0x10}));  // cell row 1, column 0
    int inked = 0;
    for (uint8_t byte : clipped) inked += byte != 0;
    EXPECT_EQ(inked, 1);

    // Five bytes is less than the 8 that a 2 x 2 cell needs, so nothing is drawn.
    std::vector<uint8_t> shortCell(5, 255);
    DrawCellIntoBuffer(shortCell, size, 0xFFFFFF, 0, 0, PixelView{clipped.data(), 3, 3});
    EXPECT_EQ(At(clipped, 3, 0, 0), (Pixel{0, 0, 0, 0}));
}

TEST(GlyphText, DrawableCodes) {
    struct Case {
        uint16_t code;
        bool drawable;
    } cases[] = {{31, false},     {32, true},      {223, true},    {224, false},   {0x8140, true},
                 {0x813F, false}, {0x82FF, false}, {0xFDFE, true}, {0xFE40, false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsDrawableGlyphCode(c.code), c.drawable) << std::hex << c.code;
}

// An atlas whose marked cells have one lit pixel at their top-left corner.
class MarkedAtlasTest : public ::testing::Test {
  protected:
    // Base size 1 gives a 13 x 23 cell. Each drawn glyph therefore shows as one lit pixel at its
    // pen position.
    void SetUp() override {
        font_ = FontFace::Open(kGothicPath);
        if (!font_) GTEST_SKIP() << "IPA Gothic not installed";
        GlyphSettings settings;
        settings.baseSize = 1;
        renderer_ = std::make_unique<GlyphRenderer>(*font_, settings);
        atlas_ = GlyphAtlas::Allocate(AtlasCellSize(1));
        for (uint16_t code : {uint16_t{'A'}, uint16_t{0x82A0}}) {
            auto cell = atlas_->MutableCell(code);
            cell[0] = 255;
            cell[atlas_->cellSize().PlaneBytes()] = 255;
        }
    }
    std::unique_ptr<FontFace> font_;
    std::unique_ptr<GlyphRenderer> renderer_;
    std::unique_ptr<GlyphAtlas> atlas_;
};

TEST_F(MarkedAtlasTest, CentredTextSkipsColourTagsWhenMeasuring) {
    GlyphWriter writer(*atlas_, *renderer_);
    std::vector<uint8_t> buf(100 * 30 * 4, 0);
    // "A", a red tag, "あ": three visible bytes of 5 pixels each, so the text starts at 42.
    writer.DrawCentredText("A[CF00]\x82\xA0", 2, 10, PixelView{buf.data(), 100, 30}, 0xFFFFFF);
    // The 15 pixels are centred in 100, starting at (100 - 15) / 2 = 42 rounded down. あ follows 5
    // pixels later, drawn red. The tag draws nothing, so exactly two pixels are lit.
    EXPECT_EQ(At(buf, 100, 42, 2), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(At(buf, 100, 47, 2), (Pixel{0, 0, 255, 255}));
    int lit = 0;
    for (size_t i = 3; i < buf.size(); i += 4) lit += buf[i] != 0;
    EXPECT_EQ(lit, 2);
}

TEST_F(MarkedAtlasTest, TextStopsAtTheRightEdge) {
    GlyphWriter writer(*atlas_, *renderer_);
    std::vector<uint8_t> buf(25 * 2 * 4, 0);
    writer.DrawText(
        "\x82\xA0\x82\xA0\x82\xA0"
        "A",
        0, 0, 10, PixelView{buf.data(), 25, 2});
    // Each あ advances 10 pixels, so glyphs land at 0 and 10. The third, at 20, is not drawn.
    EXPECT_EQ(At(buf, 25, 0, 0).a, 255);
    EXPECT_EQ(At(buf, 25, 10, 0).a, 255);
    EXPECT_EQ(At(buf, 25, 20, 0).a, 0);  // the third glyph would end past 25
    // A lead byte at the very end is taken alone and has no glyph.
    std::vector<uint8_t> tail(25 * 2 * 4, 0);
    writer.DrawText("A\x82", 0, 0, 10, PixelView{tail.data(), 25, 2});
    EXPECT_EQ(At(tail, 25, 0, 0).a, 255);
    EXPECT_EQ(At(tail, 25, 5, 0).a, 0);
}

TEST(GlyphImages, GlyphImageCopiesTheCellAndHiraganaAreReady) {
    auto font = FontFace::Open(kGothicPath);
    if (!font) GTEST_SKIP() << "IPA Gothic not installed";
    GlyphSettings settings;
    settings.baseSize = 16;
    GlyphRenderer renderer(*font, settings);
    auto atlas = GlyphAtlas::Allocate(AtlasCellSize(16));
    for (uint16_t code = 0x829F; code <= 0x82F1; ++code)
        renderer.Render(code, 0, atlas->MutableCell(code));
    HeadlessMedia media;

    // Size 16 gives a 28 x 38 image. Each value byte fills blue, green and red, and the alpha byte
    // fills alpha.
    GlyphImage glyph = MakeGlyphImage(media, *atlas, renderer, 0x82A0, 0);
    ASSERT_GE(glyph.buffer, 0);
    EXPECT_GE(glyph.image, 0);
    int w = 0, h = 0;
    media.GetPixelBufferSize(glyph.buffer, &w, &h);
    EXPECT_EQ(w, 28);
    EXPECT_EQ(h, 38);
    const uint8_t* px = media.GetPixelBufferData(glyph.buffer);
    auto cell = atlas->Cell(0x82A0);
    bool same = true;
    for (size_t i = 0; i < cell.size() / 2; ++i) {
        same = same && px[i * 4] == cell[i] && px[i * 4 + 1] == cell[i] &&
               px[i * 4 + 2] == cell[i] && px[i * 4 + 3] == cell[cell.size() / 2 + i];
    }
    EXPECT_TRUE(same);
    EXPECT_EQ(MakeGlyphImage(media, *atlas, renderer, 0x1F, 0).buffer, -1);

    // Hiragana images cover 0x829F through 0x82F1 only. Prepare can be called again with other
    // last arguments. Release makes every lookup return -1.
    HiraganaImages hiragana;
    hiragana.Prepare(media, *atlas, renderer, 0);
    EXPECT_GE(hiragana.ImageFor(0x829F), 0);
    EXPECT_GE(hiragana.ImageFor(0x82F1), 0);
    EXPECT_EQ(hiragana.ImageFor(0x82F2), -1);
    hiragana.Prepare(media, *atlas, renderer, 1);
    EXPECT_GE(hiragana.ImageFor(0x82A0), 0);
    hiragana.Prepare(media, *atlas, renderer, 2);
    EXPECT_GE(hiragana.ImageFor(0x82A0), 0);
    hiragana.Release(media);
    EXPECT_EQ(hiragana.ImageFor(0x82A0), -1);
}

}  // namespace
}  // namespace velt
