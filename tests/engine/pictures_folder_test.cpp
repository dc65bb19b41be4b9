// Where the screenshot key's pictures go: the desktop's pictures folder.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/player_aids.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

// The fallback is always home / "Pictures", which covers a missing file, a relative value and a
// value whose quote is never closed; a "$HOME" prefix becomes the given home.
TEST(PicturesFolder, FollowsUserDirsElseTheHomePictures) {
    TempDir tmp;
    const std::filesystem::path home = "/home/player";
    struct Case {
        const char* userDirs;  // null: no file
        std::filesystem::path expected;
    } cases[] = {
        {nullptr, home / "Pictures"},
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         home / "Bilder"},
        {"XDG_PICTURES_DIR=\"/data/shots\"\n", "/data/shots"},
        {"XDG_PICTURES_DIR=\"relative\"\n", home / "Pictures"},
        {"XDG_PICTURES_DIR=\"$HOME/unclosed\n", home / "Pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userDirs ? c.userDirs : "none");
        // Each case starts without the file, so a null case is not served the file an earlier case
        // wrote.
        std::filesystem::remove(tmp.path() / "user-dirs.dirs");
        if (c.userDirs) std::ofstream(tmp.path() / "user-dirs.dirs") << c.userDirs;
        // The second argument is the folder searched for user-dirs.dirs.
        EXPECT_EQ(PicturesFolder(home, tmp.path()), c.expected);
    }
}

}  // namespace
}  // namespace velt
