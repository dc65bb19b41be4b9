/*
 * Checks how WebTarget resolves link text against a game folder: http and https addresses, in any
 * letter case, come back as written. A relative backslash path comes back as the full path of an
 * existing file inside the folder. Escapes, outside paths, missing files, folders, other schemes
 * and empty text give nothing.
 */
#include "commands/web_target.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

TEST(WebTarget, AddressesAsWrittenFilesOnlyInsideTheGameFolder) {
    TempDir temp;
    const fs::path root = temp.path();
    fs::create_directories(root / "game" / "doc");
    // The file is spelled with a capital M on disk but lowercase in the link, and the expected
    // result keeps the disk spelling.
    std::ofstream(root / "game" / "doc" / "Manual.html") << "x";
    std::ofstream(root / "secret.txt") << "x";
    const fs::path game = root / "game";
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    } cases[] = {
        {"https://example.org/a?b=c", "https://example.org/a?b=c"},
        {"HTTP://example.org", "HTTP://example.org"},
        {"doc\\manual.html", (game / "doc" / "Manual.html").string()},
        {"..\\secret.txt", std::nullopt},
        {(root / "secret.txt").string(), std::nullopt},
        {"doc\\missing.html", std::nullopt},
        {"doc", std::nullopt},  // a folder is not opened
        {"ftp://example.org", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(WebTarget(game, c.text), c.expected);
    }
    fs::remove_all(root);
}

}  // namespace
}  // namespace velt
