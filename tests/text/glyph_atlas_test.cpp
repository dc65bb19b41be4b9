/*
 * Tests how Shift-JIS codes map to atlas cells and how GlyphRenderer fills a cell. A cell is a
 * value plane followed by an alpha plane of the same size. The alpha is an outline spread from the
 * value by a 3 x 3 filter run in passes. A picture hook can replace the font for gaiji codes and
 * for the heart. Settings choose plain hard-edged drawing, vertical placement and the heart's
 * source. Renderer tests load IPA Gothic by path and skip when it is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "text/font_face.h"
#include "text/glyph_atlas.h"
#include "text/heart_picture.h"

namespace velt {
namespace {

constexpr const char kGothicPath[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

// Renders with IPA Gothic loaded by path, so the glyphs do not depend on fontconfig's answers.
class GlyphRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::filesystem::exists(kGothicPath)) font_ = FontFace::Open(kGothicPath);
        if (!font_) GTEST_SKIP() << "IPA Gothic not installed";
    }
    static GlyphSettings Size24() {
        GlyphSettings settings;
        settings.baseSize = 24;
        return settings;
    }
    std::unique_ptr<FontFace> font_;
};

// Single bytes 32 to 223 map to the code minus 32. A double-byte code maps to 192, plus 191 for
// each lead step from 0x81, plus the trail minus 0x40, and trail 0x7F keeps its slot. Examples:
// 0x8180 is 192 + 64 = 256, 0x8240 is 192 + 191 = 383, and 0xF7FE is 192 + 118 x 191 + 190 =
// 22920. Leads outside 0x81 to 0xF7, trails outside 0x40 to 0xFE, and bytes outside 32 to 223 give
// -1.
TEST(AtlasCellIndex, SingleAndDoubleByteRanges) {
    struct Case {
        uint16_t code;
        int index;
    } cases[] = {
        {32, 0},       {'A', 33},     {0xB1, 145},   {223, 191},      {0x8140, 192}, {0x817E, 254},
        {0x8180, 256}, {0x81FE, 382}, {0x8240, 383}, {0xF7FE, 22920}, {31, -1},      {224, -1},
        {0x80, 96},    {0x813F, -1},  {0x81FF, -1},  {0x8040, -1},    {0xF840, -1},  {0x0000, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(AtlasCellIndex(c.code), c.index) << std::hex << c.code;
}

// The 95 + 63 + 119 x 190 build codes must each take a separate cell inside the atlas.
TEST(AtlasCellIndex, BuildCodesHaveDistinctCellsInsideTheAtlas) {
    std::set<int> seen;
    for (uint16_t code : AtlasBuildCodes()) {
        int index = AtlasCellIndex(code);
        ASSERT_GE(index, 0) << std::hex << code;
        ASSERT_LT(index, kAtlasCells);
        EXPECT_TRUE(seen.insert(index).second) << std::hex << code;
    }
    EXPECT_EQ(seen.size(), 95u + 63u + 119u * 190u);
}

TEST(OutlineFilter, SinglePassWeightsAndSaturation) {
    // An impulse shows the weights: centre 2, edges 1, corners half (rounded down).
    std::vector<uint8_t> src(25, 0), dst(25, 0);
    src[12] = 255;
    // The last argument is a gain. Each output pixel is the gain times the weighted 3 x 3 sum,
    // shifted right by 11.
    OutlineFilterPass(src, dst, 5, 5, 512);
    EXPECT_EQ(dst[12], 127);  // 512 * 510 >> 11
    EXPECT_EQ(dst[7], 63);    // 512 * 255 >> 11
    EXPECT_EQ(dst[6], 31);    // 512 * 127 >> 11
    EXPECT_EQ(dst[0], 0);     // the outermost ring is never written

    // On a full block the sum is 2 x 255 + 4 x 255 + 4 x 127 = 2038. Times 384 that gives 782592,
    // which clamps to 255. The border pixel keeps its earlier 7.
    std::vector<uint8_t> full(9, 255), out(9, 7);
    OutlineFilterPass(full, out, 3, 3, 384);
    EXPECT_EQ(out[4], 255);  // 384 * 2038 passes 0x80000
    EXPECT_EQ(out[0], 7);
}

TEST(OutlineFilter, FourPassesSpreadTheOutline) {
    const int w = 9, h = 9;
    std::vector<uint8_t> value(w * h, 0), alpha(w * h, 0), scratch(w * h, 0);
    value[4 * w + 4] = 255;
    // After four passes a single pixel has spread to every pixel inside the border ring. The
    // centre row falls from 124 to 13, and the ring stays zero.
    BuildOutlineAlpha(value, alpha, scratch, w, h);
    const uint8_t impulseRow[] = {0, 13, 48, 99, 124, 99, 48, 13, 0};
    const uint8_t impulseTop[] = {0, 1, 4, 10, 13, 10, 4, 1, 0};
    for (int x = 0; x < w; ++x) {
        EXPECT_EQ(alpha[4 * w + x], impulseRow[x]) << x;
        EXPECT_EQ(alpha[1 * w + x], impulseTop[x]) << x;
        EXPECT_EQ(alpha[x], 0) << x;
    }

    std::fill(value.begin(), value.end(), 0);
    for (int y = 3; y < 6; ++y)
        for (int x = 3; x < 6; ++x) value[y * w + x] = 255;
    // Just above a 3 x 3 block the alpha reaches 255 over the middle column. It drops to 74 two
    // columns outside the block.
    BuildOutlineAlpha(value, alpha, scratch, w, h);
    const uint8_t blockRow[] = {0, 74, 170, 253, 255, 253, 170, 74, 0};
    for (int x = 0; x < w; ++x) EXPECT_EQ(alpha[2 * w + x], blockRow[x]) << x;
    EXPECT_EQ(alpha[1 * w + 1], 30);
}

// Unmapped codes such as 0x8540, and code 0, give 0.
TEST(SjisCodeToUnicode, ConvertsThroughCp932) {
    struct Case {
        uint16_t code;
        char32_t cp;
    } cases[] = {{'A', U'A'},      {0xB1, 0xFF71},   {0x82A0, 0x3042}, {0x819F, 0x25C6},
                 {0x8140, 0x3000}, {0x8790, 0x2252}, {0x8540, 0},      {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(SjisCodeToUnicode(c.code), c.cp) << std::hex << c.code;
}

// Rows [first, last] holding any non-zero byte of a plane; {-1, -1} when empty.
std::pair<int, int> InkRows(std::span<const uint8_t> plane, int width) {
    int first = -1, last = -1;
    for (size_t i = 0; i < plane.size(); ++i) {
        if (!plane[i]) continue;
        int row = static_cast<int>(i) / width;
        if (first < 0) first = row;
        last = row;
    }
    return {first, last};
}

// ｱ lands in cell 145. Reading the raw atlas bytes checks both that index and that the value plane
// comes first.
TEST_F(GlyphRendererTest, OutlineGlyphIsWhiteWithASofterWiderAlpha) {
    GlyphSettings settings = Size24();
    GlyphRenderer renderer(*font_, settings);
    auto atlas = GlyphAtlas::Allocate(AtlasCellSize(24));
    renderer.Render(0xB1, 0, atlas->MutableCell(0xB1));  // ｱ
    const CellSize cs = atlas->cellSize();
    auto cell = atlas->bytes().subspan(145 * cs.CellBytes(), cs.CellBytes());
    auto value = cell.subspan(0, cs.PlaneBytes());
    auto alpha = cell.subspan(cs.PlaneBytes());
    EXPECT_EQ(*std::max_element(value.begin(), value.end()), 255);
    auto valueRows = InkRows(value, cs.width);
    auto alphaRows = InkRows(alpha, cs.width);
    ASSERT_GE(valueRows.first, 0);
    EXPECT_LT(alphaRows.first, valueRows.first);  // the outline reaches above the strokes
    EXPECT_GT(alphaRows.second, valueRows.second);
    size_t inkedValue = std::count_if(value.begin(), value.end(), [](uint8_t v) { return v; });
    size_t inkedAlpha = std::count_if(alpha.begin(), alpha.end(), [](uint8_t v) { return v; });
    EXPECT_GT(inkedAlpha, inkedValue);
    // Every value is a multiple of 4 (65 levels) or saturated.
    for (uint8_t v : value) EXPECT_TRUE(v == 255 || v % 4 == 0) << int(v);
}

// The top ink row of 。 is the measure. raiseByThird lifts it by a third of 24, which is 8 rows,
// and yAdjust lifts it by its own count of rows.
TEST_F(GlyphRendererTest, PlacementAdjustmentsMoveTheGlyphUp) {
    const CellSize cs = AtlasCellSize(24);
    auto topRow = [&](GlyphSettings settings) {
        GlyphRenderer renderer(*font_, settings);
        std::vector<uint8_t> cell(cs.CellBytes());
        renderer.Render(0x8142, 0, cell);  // 。 sits low, so no adjustment is clamped at row 0
        return InkRows(std::span<const uint8_t>(cell).subspan(0, cs.PlaneBytes()), cs.width).first;
    };
    GlyphSettings plain = Size24();
    const int base = topRow(plain);
    ASSERT_GT(base, 10);
    GlyphSettings raised = plain;
    raised.raiseByThird = true;
    EXPECT_EQ(topRow(raised), base - 8);
    GlyphSettings adjusted = plain;
    adjusted.yAdjust = 3;
    EXPECT_EQ(topRow(adjusted), base - 3);
}

// Plain mode copies the value plane into the alpha plane, so there is no outline. Every pixel is 0
// or 255.
TEST_F(GlyphRendererTest, PlainModeHasHardEdgesAndNoOutline) {
    GlyphSettings settings = Size24();
    settings.plain = true;
    GlyphRenderer renderer(*font_, settings);
    const CellSize cs = AtlasCellSize(24);
    std::vector<uint8_t> cell(cs.CellBytes());
    renderer.Render(0x82A0, 0, cell);  // あ
    auto value = std::span<const uint8_t>(cell).subspan(0, cs.PlaneBytes());
    auto alpha = std::span<const uint8_t>(cell).subspan(cs.PlaneBytes());
    EXPECT_TRUE(std::equal(value.begin(), value.end(), alpha.begin()));
    EXPECT_TRUE(
        std::all_of(value.begin(), value.end(), [](uint8_t v) { return v == 0 || v == 255; }));
    EXPECT_GE(InkRows(value, cs.width).first, 4);
}

// The 2 x 2 picture is scaled to 28 x 36, so each source pixel covers a 14 x 18 block. Pixel (13,
// 21) ends the top-left 255 block, and (14, 21) starts the 0 block beside it. Values are
// multiplied by 4 and clamp at 255.
TEST_F(GlyphRendererTest, GaijiPictureIsScaledIntoTheCellAndSaturates) {
    GlyphSettings settings = Size24();
    GlyphRenderer renderer(*font_, settings);
    GreyPicture picture{2, 2, {255, 0, 0, 10}};
    renderer.SetPictureHook([&](uint16_t code) { return code == 0xF040 ? &picture : nullptr; });
    const CellSize cs = AtlasCellSize(24);  // 36 x 46: the picture fills 28 x 36 from (0, 4)
    std::vector<uint8_t> cell(cs.CellBytes());
    renderer.Render(0xF040, 0, cell);
    auto at = [&](int x, int y) { return cell[static_cast<size_t>(y) * cs.width + x]; };
    EXPECT_EQ(at(0, 3), 0);
    EXPECT_EQ(at(0, 4), 255);
    EXPECT_EQ(at(13, 21), 255);
    EXPECT_EQ(at(14, 21), 0);
    EXPECT_EQ(at(27, 39), 40);  // 10 × 4
    EXPECT_EQ(at(28, 39), 0);
    EXPECT_EQ(at(27, 40), 0);
}

// When enabled, the heart is drawn from the hooked picture into the box of the font's U+25C6
// diamond. The box starts at row 4 and at the diamond's originX, and the test reads the diamond's
// metrics at 24 pixels. When disabled, the font draws the heart, reaching 255.
TEST_F(GlyphRendererTest, HeartIsResampledFromItsPictureOnlyWhenEnabled) {
    GreyPicture heart{64, 64, std::vector<uint8_t>(64 * 64, 40)};
    const CellSize cs = AtlasCellSize(24);
    auto render = [&](bool enabled) {
        GlyphSettings settings = Size24();
        settings.heartFromPicture = enabled;
        GlyphRenderer renderer(*font_, settings);
        renderer.SetPictureHook(
            [&](uint16_t code) { return code == kHeartCode ? &heart : nullptr; });
        std::vector<uint8_t> cell(cs.CellBytes());
        renderer.Render(kHeartCode, 0, cell);
        cell.resize(cs.PlaneBytes());
        return cell;
    };
    font_->SetPixelSize(24);
    GreyGlyph diamond = font_->RenderGrey(0x25C6);
    ASSERT_GT(diamond.width, 2);
    auto drawn = render(true);
    // Inside the picture every sample is 40, four times brighter in the value plane.
    EXPECT_EQ(drawn[4 * cs.width + diamond.originX], 160);
    EXPECT_EQ(drawn[3 * cs.width + diamond.originX], 0);
    EXPECT_EQ(drawn[(4 + diamond.height) * cs.width + diamond.originX], 0);
    auto font_drawn = render(false);
    EXPECT_NE(font_drawn, drawn);
    EXPECT_EQ(*std::max_element(font_drawn.begin(), font_drawn.end()), 255);
}

// The library's 64 x 64 heart must keep its shape after resampling. Pixels at 128 or above count
// as lit. Two lit runs just below the top, one run in the middle row, and a bottom row under half
// the middle width.
TEST_F(GlyphRendererTest, OwnHeartPictureGivesAHeartShapedGlyph) {
    const GreyPicture heart = MakeHeartPicture();
    ASSERT_EQ(heart.width, 64);
    GlyphSettings settings = Size24();
    settings.heartFromPicture = true;
    GlyphRenderer renderer(*font_, settings);
    renderer.SetPictureHook([&](uint16_t code) { return code == kHeartCode ? &heart : nullptr; });
    const CellSize cs = AtlasCellSize(24);
    std::vector<uint8_t> cell(cs.CellBytes());
    renderer.Render(kHeartCode, 0, cell);
    // Runs of bright pixels and the bright width of a row of the value plane.
    auto row = [&](int y) {
        int runs = 0, width = 0;
        bool in = false;
        for (int x = 0; x < cs.width; ++x) {
            const bool lit = cell[static_cast<size_t>(y) * cs.width + x] >= 128;
            runs += lit && !in;
            width += lit;
            in = lit;
        }
        return std::make_pair(runs, width);
    };
    int top = -1, bottom = -1;
    for (int y = 0; y < cs.height; ++y) {
        if (row(y).second == 0) continue;
        if (top < 0) top = y;
        bottom = y;
    }
    ASSERT_GT(bottom - top, 10);
    EXPECT_EQ(row(top + 1).first, 2);  // two lobes with the notch between them
    const int middle = row((top + bottom) / 2).second;
    EXPECT_EQ(row((top + bottom) / 2).first, 1);
    EXPECT_LT(row(bottom - 2).second, middle / 2);  // narrowing to the tip
}

// A non-zero size draws at that size into a SizedCellSize cell, so あ spans more than 24 rows. A
// code with no character clears the whole cell, including the 9s. A buffer smaller than the cell
// is left untouched.
TEST_F(GlyphRendererTest, SizedGlyphUsesItsOwnCellAndUnknownCodesStayEmpty) {
    GlyphSettings settings = Size24();
    GlyphRenderer renderer(*font_, settings);
    const CellSize sized = SizedCellSize(40);
    std::vector<uint8_t> cell(sized.CellBytes(), 9);
    renderer.Render(0x82A0, 40, cell);
    auto rows = InkRows(std::span<const uint8_t>(cell).subspan(0, sized.PlaneBytes()), sized.width);
    EXPECT_GT(rows.second - rows.first, 24);  // drawn at 40 pixels, not the atlas size

    renderer.Render(0x8540, 40, cell);  // no character at this code
    EXPECT_TRUE(std::all_of(cell.begin(), cell.end(), [](uint8_t v) { return v == 0; }));
    std::vector<uint8_t> tooSmall(10, 9);
    renderer.Render(0x82A0, 40, tooSmall);
    EXPECT_EQ(tooSmall[0], 9);
}

}  // namespace
}  // namespace velt
