/*
 * Tests GlyphSystem. It picks a face from a FontChoice, gets its atlas through the font set file
 * in the game folder, and makes glyph and hiragana images on a headless media backend. The tests
 * check rebuild against map across repeated Prepare calls, and that a failed Prepare keeps the
 * glyphs already in use. They also check that gaiji set with SetGaiji overwrite atlas cells
 * whether set before or after Prepare, while the file keeps the font's glyphs. Each test skips
 * when no Japanese font is found.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/encoding.h"
#include "base/file_io.h"
#include "platform/headless_media.h"
#include "support/temp_dir.h"
#include "text/glyph_system.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// Install size 6 plus adjust 2 gives base size 8, so the cell is 8 + 12 = 20 pixels wide. Font
// kind 1 picks the Gothic alias.
TEST(GlyphSystem, PreparesFromTheDefaultFaceAndRebuildsAfterASizeChange) {
    HeadlessMedia media;
    GlyphSystem glyphs(media);
    TempDir temp;
    const fs::path dir = temp.path();
    fs::create_directories(dir);
    FontChoice choice;
    choice.installBaseSize = 6;
    choice.sizeAdjust = 2;
    choice.installFontKind = 1;
    choice.gameFolder = dir;
    std::string error;
    if (!glyphs.Prepare(choice, &error)) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no Japanese font: " << error;
    }
    EXPECT_TRUE(glyphs.lastPrepareRebuilt());
    EXPECT_EQ(glyphs.faceName(), *FromUtf8("ＭＳ ゴシック"));
    EXPECT_EQ(glyphs.fontSetFile(), dir / "_FONTSET.VLT");
    EXPECT_EQ(glyphs.atlas().cellSize().width, 20);
    EXPECT_GE(glyphs.hiragana().ImageFor(0x829F), 0);
    EXPECT_GE(glyphs.MakeImage(0x82A0, 0).image, 0);
    auto header = ReadWholeFile(dir / "_FONTSET.VLT");
    ASSERT_TRUE(header);
    EXPECT_EQ(std::string(header->begin() + 2, header->begin() + 2 + glyphs.faceName().size()),
              glyphs.faceName());

    ASSERT_TRUE(glyphs.Prepare(choice, &error)) << error;
    EXPECT_FALSE(glyphs.lastPrepareRebuilt());
    EXPECT_TRUE(glyphs.atlas().mapped());

    // Adjust 3 gives base 9, a 21-pixel cell. The header no longer matches, so Prepare rebuilds.
    choice.sizeAdjust = 3;
    ASSERT_TRUE(glyphs.Prepare(choice, &error)) << error;
    EXPECT_TRUE(glyphs.lastPrepareRebuilt());
    EXPECT_EQ(glyphs.atlas().cellSize().width, 21);
    EXPECT_GE(glyphs.hiragana().ImageFor(0x82F1), 0);

    // A size the font set file cannot describe fails and keeps the glyphs in use.
    choice.sizeAdjust = 300;
    // Base 306 is beyond what the header can describe, so this Prepare fails and the 21-pixel
    // atlas stays.
    EXPECT_FALSE(glyphs.Prepare(choice, &error));
    EXPECT_EQ(glyphs.atlas().cellSize().width, 21);
    fs::remove_all(dir);
}

TEST(GlyphSystem, GaijiPicturesGoIntoTheAtlas) {
    HeadlessMedia media;
    GlyphSystem glyphs(media);
    TempDir temp;
    const fs::path dir = temp.path();
    fs::create_directories(dir);
    // A 2 x 1 picture: a white left half, a dark right half (only the blue byte counts).
    const std::vector<uint8_t> pixels = {255, 0, 0, 255, 8, 255, 255, 255};
    GreyPicture picture = GreyPictureFromPixels(pixels, 2, 1);
    ASSERT_EQ(picture.grey, (std::vector<uint8_t>{255, 8}));
    EXPECT_TRUE(GreyPictureFromPixels(pixels, 2, 2).grey.empty());  // too few bytes
    glyphs.SetGaiji(0xF040, std::move(picture));
    FontChoice choice;
    choice.installBaseSize = 8;
    choice.gameFolder = dir;
    std::string error;
    if (!glyphs.Prepare(choice, &error)) {
        fs::remove_all(dir);
        GTEST_SKIP() << "no Japanese font: " << error;
    }
    // Each of the two source pixels covers 6 columns of the 12-column box. Column 6 is the first
    // dark column, holding 8 x 4 = 32.
    const CellSize cs =
        glyphs.atlas().cellSize();  // 20 x 30: the picture fills 12 x 20 from (0, 4)
    auto cell = glyphs.atlas().Cell(0xF040);
    ASSERT_EQ(cell.size(), cs.CellBytes());
    EXPECT_EQ(cell[4 * cs.width + 0], 255);
    EXPECT_EQ(cell[4 * cs.width + 6], 32);  // 8 x 4
    EXPECT_EQ(cell[3 * cs.width + 0], 0);
    fs::remove_all(dir);
}

// A first GlyphSystem writes the file with no gaiji. Each pass of the loop maps that file in a new
// system and sets white pictures for a gaiji code and for あ, either before Prepare or after it.
TEST(GlyphSystem, GaijiReplaceTheCellsOfAnAtlasReadFromTheFile) {
    TempDir temp;
    const fs::path dir = temp.path();
    fs::create_directories(dir);
    FontChoice choice;
    choice.installBaseSize = 8;
    choice.gameFolder = dir;
    const std::vector<uint8_t> white = {255, 255, 255, 255};
    constexpr uint16_t kGaiji = 0xF040, kHiragana = 0x82A0;
    // The file is made without gaiji.
    {
        HeadlessMedia media;
        GlyphSystem glyphs(media);
        std::string error;
        if (!glyphs.Prepare(choice, &error)) {
            fs::remove_all(dir);
            GTEST_SKIP() << "no Japanese font: " << error;
        }
        const CellSize cs = glyphs.atlas().cellSize();
        EXPECT_EQ(glyphs.atlas().Cell(kGaiji)[10 * cs.width + 6], 0);
    }
    const auto before = ReadWholeFile(dir / "_FONTSET.VLT");
    ASSERT_TRUE(before);
    for (const bool setFirst : {true, false}) {
        SCOPED_TRACE(setFirst ? "gaiji set before the atlas is read" : "gaiji set after");
        HeadlessMedia media;
        GlyphSystem glyphs(media);
        auto setGaiji = [&] {
            glyphs.SetGaiji(kGaiji, GreyPictureFromPixels(white, 1, 1));
            glyphs.SetGaiji(kHiragana, GreyPictureFromPixels(white, 1, 1));
        };
        if (setFirst) setGaiji();
        ASSERT_TRUE(glyphs.Prepare(choice));
        EXPECT_FALSE(glyphs.lastPrepareRebuilt());
        const int hiraganaImage = glyphs.hiragana().ImageFor(kHiragana);
        if (!setFirst) setGaiji();
        const CellSize cs = glyphs.atlas().cellSize();
        for (uint16_t code : {kGaiji, kHiragana}) {
            auto cell = glyphs.atlas().Cell(code);
            // The whole box (cell less 8 x 10, from row 4) is white.
            EXPECT_EQ(cell[4 * cs.width + 1], 255) << code;
            // This is the box's last pixel: row height - 7 and column width - 9, since the box
            // spans height - 10 rows from row 4 and width - 8 columns.
            EXPECT_EQ(cell[(cs.height - 7) * cs.width + cs.width - 9], 255) << code;
            EXPECT_EQ(cell[3 * cs.width + 1], 0) << code;
        }
        // The hiragana image shows the new cell: a new image once the cell changed.
        EXPECT_EQ(glyphs.hiragana().ImageFor(kHiragana) != hiraganaImage, !setFirst);
    }
    EXPECT_EQ(ReadWholeFile(dir / "_FONTSET.VLT"), before) << "the file keeps the font's glyphs";
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velt
