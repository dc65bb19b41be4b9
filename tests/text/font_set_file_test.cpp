/*
 * Tests the font set file, which caches a rendered glyph atlas as a 128-byte header followed by
 * the cells. The header holds the cell width, the cell height and the Shift-JIS face name.
 * PrepareFontSetAtlas renders and writes the file on the first call, maps it on later calls whose
 * header still matches, and rebuilds it when the cell changes. If the game folder can't be written
 * it uses the fallback folder, and if neither can be written it keeps the atlas in memory. Tests
 * that need real glyphs skip unless IPA Gothic sits at its fixed system path.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/encoding.h"
#include "base/file_io.h"
#include "support/temp_dir.h"
#include "text/font_face.h"
#include "text/font_set_file.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
constexpr const char kGothicPath[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

class FontSetFileTest : public ::testing::Test {
  protected:
    // Each test gets its own temporary tree. The face name is converted from UTF-8 to the
    // Shift-JIS bytes that the header stores.
    void SetUp() override {
        dir_ = temp_.path();
        fs::create_directories(dir_ / "game");
        fs::create_directories(dir_ / "saves");
        face_ = *FromUtf8("ＭＳ ゴシック");
    }

    FontSetRequest Request(int size) const {
        FontSetRequest r;
        r.gameFolder = dir_ / "game";
        r.fallbackFolder = dir_ / "saves";
        r.sjisFaceName = face_;
        r.settings.baseSize = size;
        return r;
    }

    TempDir temp_;
    fs::path dir_;
    std::string face_;
};

TEST_F(FontSetFileTest, HeaderLayout) {
    // Base size 24 gives a 36 x 46 cell, so bytes 0 and 1 hold 36 and 46. The name starts at byte
    // 2, and the rest of the 128 bytes are zero.
    auto header = EncodeFontSetHeader(AtlasCellSize(24), face_);
    ASSERT_EQ(header.size(), 128u);
    EXPECT_EQ(header[0], 36);
    EXPECT_EQ(header[1], 46);
    EXPECT_EQ(std::string(header.begin() + 2, header.begin() + 2 + face_.size()), face_);
    EXPECT_TRUE(std::all_of(header.begin() + 2 + face_.size(), header.end(),
                            [](uint8_t b) { return b == 0; }));

    // Each case changes one byte that must be compared: a dimension, the first name byte, the
    // first padding byte, or byte 121. So the name field runs from byte 2 through byte 121.
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    } mismatches[] = {{"width", 0, 37},
                      {"height", 1, 47},
                      {"name", 2, 'X'},
                      {"name padding", 2 + face_.size(), 'X'},
                      {"last name byte", 121, 1}};
    for (const auto& m : mismatches) {
        auto bad = header;
        bad[m.offset] = m.value;
        EXPECT_FALSE(FontSetHeaderMatches(bad, AtlasCellSize(24), face_)) << m.what;
    }
    auto reserved = header;
    reserved[125] = 1;  // the reserved bytes are not part of the check
    EXPECT_TRUE(FontSetHeaderMatches(reserved, AtlasCellSize(24), face_));
    // A span shorter than the 128-byte header never matches.
    EXPECT_FALSE(FontSetHeaderMatches(std::span(header).first(100), AtlasCellSize(24), face_));
}

TEST_F(FontSetFileTest, BuiltOnceThenMappedAndRebuiltWhenTheSizeChanges) {
    if (!fs::exists(kGothicPath)) GTEST_SKIP() << "IPA Gothic not installed";
    auto font = FontFace::Open(kGothicPath);
    ASSERT_TRUE(font);
    FontSetRequest request = Request(8);
    GlyphRenderer renderer(*font, request.settings);

    // No file exists yet, so the atlas is rendered and written into the game folder. The file size
    // is the header plus 24768 cells of CellBytes each.
    auto first = PrepareFontSetAtlas(request, renderer);
    ASSERT_TRUE(first.atlas);
    EXPECT_TRUE(first.rebuilt);
    const fs::path file = dir_ / "game" / "_FONTSET.VLT";
    EXPECT_EQ(first.file, file);
    const CellSize cs = AtlasCellSize(8);
    EXPECT_EQ(fs::file_size(file), 128 + 24768 * cs.CellBytes());

    // The header matches, so the file is mapped rather than rendered again. The mapped cell for あ
    // must equal the rendered one and must not be blank.
    auto second = PrepareFontSetAtlas(request, renderer);
    ASSERT_TRUE(second.atlas);
    EXPECT_FALSE(second.rebuilt);
    EXPECT_TRUE(second.atlas->mapped());
    auto a = first.atlas->Cell(0x82A0), b = second.atlas->Cell(0x82A0);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    EXPECT_TRUE(std::any_of(b.begin(), b.end(), [](uint8_t v) { return v; }));

    // One more pixel of size adjustment changes the cell, so the file no longer fits.
    FontSetRequest bigger = Request(9);
    GlyphRenderer biggerRenderer(*font, bigger.settings);
    // Base size 9 gives a 21 x 31 cell (size plus 12, size plus 22), so the stored 20 x 30 header
    // fails and the file is rewritten.
    auto third = PrepareFontSetAtlas(bigger, biggerRenderer);
    EXPECT_TRUE(third.rebuilt);
    auto header = ReadWholeFile(file);
    ASSERT_TRUE(header);
    EXPECT_EQ((*header)[0], 21);
    EXPECT_EQ((*header)[1], 31);
}

// A file one byte short of header plus cells is refused with an error that mentions "shorter".
// Adding one byte makes the length exact, and it opens. A face name with an extra byte no longer
// matches.
TEST_F(FontSetFileTest, TruncatedFileIsRejected) {
    const CellSize cs = AtlasCellSize(8);
    auto data = EncodeFontSetHeader(cs, face_);
    data.resize(128 + 24768 * cs.CellBytes() - 1);
    const fs::path file = dir_ / "game" / "_FONTSET.VLT";
    ASSERT_TRUE(WriteFileAtomically(file, data));
    std::string error;
    EXPECT_FALSE(OpenFontSetFile(file, cs, face_, &error));
    EXPECT_NE(error.find("shorter"), std::string::npos) << error;
    data.push_back(0);
    ASSERT_TRUE(WriteFileAtomically(file, data));
    EXPECT_TRUE(OpenFontSetFile(file, cs, face_));
    EXPECT_FALSE(OpenFontSetFile(file, cs, face_ + "x"));
}

TEST_F(FontSetFileTest, UnwritableGameFolderFallsBackAndLeavesNoFile) {
    if (!fs::exists(kGothicPath)) GTEST_SKIP() << "IPA Gothic not installed";
    auto font = FontFace::Open(kGothicPath);
    ASSERT_TRUE(font);
    FontSetRequest request = Request(8);
    request.gameFolder = dir_ / "missing";  // writes there fail whoever runs the test
    GlyphRenderer renderer(*font, request.settings);
    // The game folder doesn't exist, so the file lands in the saves folder and the missing folder
    // is not created. A second call then finds that file and doesn't rebuild.
    auto result = PrepareFontSetAtlas(request, renderer);
    ASSERT_TRUE(result.atlas);
    EXPECT_EQ(result.file, dir_ / "saves" / "_FONTSET.VLT");
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    auto again = PrepareFontSetAtlas(request, renderer);
    EXPECT_FALSE(again.rebuilt);

    // With both folders missing, the atlas comes back with an empty file path. The loop checks
    // that nothing else was left in the tree.
    request.fallbackFolder = dir_ / "missing too";
    request.settings.baseSize = 9;
    GlyphRenderer other(*font, request.settings);
    auto unsaved = PrepareFontSetAtlas(request, other);
    ASSERT_TRUE(unsaved.atlas);  // still usable from memory
    EXPECT_TRUE(unsaved.file.empty());
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_TRUE(entry.path().filename() == "game" || entry.path().filename() == "saves")
            << entry.path();
    }
}

TEST_F(FontSetFileTest, SizeOutOfHeaderRangeIsAnError) {
    auto font = FontFace::Open(kGothicPath);
    if (!font) GTEST_SKIP() << "IPA Gothic not installed";
    // Base size 234 would make the cell 256 rows high, which one header byte cannot hold. No atlas
    // is returned, and there is an error message.
    FontSetRequest request = Request(234);
    GlyphRenderer renderer(*font, request.settings);
    auto result = PrepareFontSetAtlas(request, renderer);
    EXPECT_FALSE(result.atlas);
    EXPECT_FALSE(result.error.empty());
}

// Each Windows face, under its Japanese or its Latin name, must reach the matching IPA file.
// fs::canonical follows links, so only the real file counts.
TEST(FontResolver, WindowsFacesResolveToJapaneseFonts) {
    FontResolver resolver;
    if (!resolver.HasFamily("IPAGothic") || !resolver.HasFamily("IPAMincho") ||
        !resolver.HasFamily("IPAPGothic")) {
        GTEST_SKIP() << "IPA fonts not installed";
    }
    struct Case {
        const char* utf8Name;
        const char* file;
    } cases[] = {{"ＭＳ ゴシック", "ipag.ttf"}, {"MS Gothic", "ipag.ttf"},
                 {"ＭＳ 明朝", "ipam.ttf"},     {"MS Mincho", "ipam.ttf"},
                 {"メイリオ", "ipagp.ttf"},     {"Meiryo", "ipagp.ttf"}};
    for (const auto& c : cases) {
        auto path = resolver.Resolve(*FromUtf8(c.utf8Name));
        ASSERT_TRUE(path) << c.utf8Name;
        // Debian may answer with its alternatives link; what counts is the file behind it.
        EXPECT_EQ(fs::canonical(*path).filename(), c.file) << c.utf8Name;
    }
    // An unknown face still gives a font with kana rather than one without.
    auto fallback = resolver.Resolve("No Such Face");
    ASSERT_TRUE(fallback);
    auto font = FontFace::Open(*fallback);
    ASSERT_TRUE(font);
    ASSERT_TRUE(font->SetPixelSize(16));
    EXPECT_GT(font->RenderGrey(0x3042).width, 0);
    EXPECT_FALSE(resolver.HasFamily(*FromUtf8("メイリオ")));
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

// A non-empty setting always wins. An empty one gives the Mincho alias for kind 0 and the Gothic
// alias for kind 1.
TEST(ChooseFaceName, SettingThenInstallationDefaults) {
    FontResolver resolver;
    const std::string mincho = *FromUtf8("ＭＳ 明朝"), gothic = *FromUtf8("ＭＳ ゴシック");
    const std::string meiryo = *FromUtf8("メイリオ");
    EXPECT_EQ(ChooseFaceName("Custom", 1, true, resolver), "Custom");
    EXPECT_EQ(ChooseFaceName("", 0, false, resolver), mincho);
    EXPECT_EQ(ChooseFaceName("", 1, false, resolver), gothic);
    // The alias for the Windows face does not count as having it installed.
    if (!resolver.HasFamily(meiryo)) {
        EXPECT_EQ(ChooseFaceName("", 1, true, resolver), gothic);
    }
    EXPECT_TRUE(FaceSitsHigher(meiryo));
    EXPECT_FALSE(FaceSitsHigher(gothic));
}

}  // namespace
}  // namespace velt
