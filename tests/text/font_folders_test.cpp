// Font lookup by folders (the build without fontconfig): aliases, files named after faces, the
// fallback, and names that must not leave the folders.
#include "text/font_folders.h"

#include <gtest/gtest.h>
#include <fstream>

#include "support/temp_dir.h"

namespace velt {
namespace {

void Touch(const std::string& path) {
    std::ofstream(path) << "font";
}

TEST(FontFolders, ResolvesAliasesFilesAndTheFallbackInFolderOrder) {
    TempDir page;
    TempDir game;
    std::filesystem::create_directories(page.path() / "sub");
    Touch(page / "ipag.ttf");
    Touch(page / "ipam.ttf");
    Touch(game / "ipam.ttf");  // the page's folder comes first
    Touch(game / "Maker Face.otf");
    Touch(page / "sub/ipagp.ttf");  // not searched: only the folders themselves
    FontFolders fonts({page.path().string(), game.path().string()});

    struct Case {
        std::string face;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"ＭＳ ゴシック", page / "ipag.ttf"},
        {"MS Mincho", page / "ipam.ttf"},
        {"ＭＳ 明朝", page / "ipam.ttf"},
        {"IPAMincho", page / "ipam.ttf"},
        {"Maker Face", game / "Maker Face.otf"},
        {"メイリオ", page / "ipag.ttf"},      // its family is missing: the fallback
        {"Unknown Face", page / "ipag.ttf"},  // likewise
        {"../ipam", page / "ipag.ttf"},       // never a path
        {"sub/ipagp", page / "ipag.ttf"},
    };
    for (const Case& c : cases) EXPECT_EQ(fonts.Resolve(c.face), c.file) << c.face;

    EXPECT_TRUE(fonts.HasFamily("IPAGothic"));
    EXPECT_TRUE(fonts.HasFamily("Maker Face"));
    EXPECT_FALSE(fonts.HasFamily("ＭＳ ゴシック"));  // an alias is not an installed family
    EXPECT_FALSE(fonts.HasFamily("IPAPGothic"));
    EXPECT_EQ(fonts.Families(), (std::vector<std::string>{"IPAGothic", "IPAMincho", "Maker Face"}));
}

TEST(FontFolders, NothingResolvesWithoutFonts) {
    TempDir empty;
    FontFolders fonts({empty.path().string(), (empty / "missing")});
    EXPECT_EQ(fonts.Resolve("ＭＳ ゴシック"), std::nullopt);
    EXPECT_TRUE(fonts.Families().empty());
}

}  // namespace
}  // namespace velt
