#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/file_io.h"
#include "base/paths.h"
#include "support/temp_dir.h"

namespace velt {
namespace fs = std::filesystem;
namespace {

class GameFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = temp_.path();
        fs::create_directories(root_ / "Vt_Pg" / "Sub");
        std::ofstream(root_ / "Vt_Pg" / "Title.PNG") << "x";
        std::ofstream(root_ / "Vt_Pg" / "Sub" / "a.png") << "y";
        std::ofstream(root_ / "絵.png") << "z";
        std::ofstream(root_.parent_path() / "secret.txt") << "s";
    }
    TempDir temp_;
    fs::path root_;
};

TEST_F(GameFolder, ResolvesComponentsIgnoringCase) {
    struct Case {
        const char* data;
        const char* found;  // relative to root, or nullptr when refused / missing
    };
    const Case cases[] = {
        {"vt_pg\\title.png", "Vt_Pg/Title.PNG"},
        {"VT_PG\\SUB\\A.PNG", "Vt_Pg/Sub/a.png"},
        {"vt_pg/sub/a.png", "Vt_Pg/Sub/a.png"},
        {"vt_pg\\\\.\\title.png", "Vt_Pg/Title.PNG"},
        {"\x8a\x47.png", "絵.png"},  // Shift_JIS name
        {"vt_pg\\missing.png", nullptr},
        {"..\\secret.txt", nullptr},
        {"vt_pg\\..\\..\\secret.txt", nullptr},
        {"\\etc\\passwd", nullptr},
        {"/etc/passwd", nullptr},
        {"C:\\secret.txt", nullptr},
    };
    for (const auto& c : cases) {
        auto p = ResolveGamePath(root_, c.data);
        if (c.found) {
            ASSERT_TRUE(p.has_value()) << c.data;
            EXPECT_EQ(*p, root_ / c.found) << c.data;
        } else {
            EXPECT_FALSE(p.has_value()) << c.data;
        }
    }
}

// Names from game data that would reach outside the game folder, through symbolic links made by
// the game's files or through a lead byte before a separator, are refused for reading and for
// writing; links that stay inside work.
TEST_F(GameFolder, RefusesEveryWayOutOfTheFolder) {
    const fs::path outside = root_.parent_path();
    fs::create_directory_symlink(outside, root_ / "out_dir");
    fs::create_symlink(outside / "secret.txt", root_ / "Vt_Pg" / "out.png");
    fs::create_symlink(outside / "no_such_file", root_ / "Vt_Pg" / "dangling.png");
    fs::create_symlink("../絵.png", root_ / "Vt_Pg" / "in.png");
    fs::create_directory_symlink("Sub", root_ / "Vt_Pg" / "SubLink");
    fs::create_directory(root_ / "\x82");
    struct Case {
        const char* data;
        const char* found;  // relative to root, or nullptr when refused
    };
    const Case cases[] = {
        {"out_dir\\secret.txt", nullptr},
        {"OUT_DIR", nullptr},
        {"vt_pg\\out.png", nullptr},
        {"vt_pg\\dangling.png", nullptr},
        {"\x82/../..\\secret.txt", nullptr},  // a lead byte must not hide the "/"
        {"\x82\\..\\..\\secret.txt", nullptr},
        {"vt_pg\\in.png", "Vt_Pg/in.png"},
        {"vt_pg\\sublink\\a.png", "Vt_Pg/SubLink/a.png"},
        {"D:secret.txt", nullptr},
        {"//server/share/x", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        const auto read = ResolveGamePath(root_, c.data);
        const auto write = GamePathForWriting(root_, c.data);
        if (c.found) {
            EXPECT_EQ(read, root_ / c.found);
            EXPECT_EQ(write, root_ / c.found);
        } else {
            EXPECT_FALSE(read.has_value()) << *read;
            EXPECT_FALSE(write.has_value()) << *write;
        }
    }
    EXPECT_FALSE(GamePathForWriting(root_, "out_dir\\new.txt").has_value());
}

// Bytes that are no valid Shift_JIS in a name: a lead byte at the end or before a separator or a
// control byte, lone trail bytes. Each is a name inside the folder or refused, never more.
TEST_F(GameFolder, InvalidShiftJisNamesStayInside) {
    const char* names[] = {"\x82",        "vt_pg\\\x82", "\x82\\title.png", "\xFD\xFE\xFF.png",
                           "\x81\x0a\\x", "vt_pg\\\x9F", "\xE0/\xE0\\..",   "\x82\x5C\x82\x5C"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        for (const auto& p : {ResolveGamePath(root_, name), GamePathForWriting(root_, name)}) {
            if (!p) continue;
            const std::string inside = p->lexically_relative(root_).string();
            EXPECT_FALSE(inside.empty() || inside.starts_with("..")) << *p;
        }
    }
}

TEST_F(GameFolder, PathForWritingNeedsTheFolderAndRefusesEscapes) {
    EXPECT_EQ(GamePathForWriting(root_, "VT_PG\\new.txt"), root_ / "Vt_Pg" / "new.txt");
    EXPECT_EQ(GamePathForWriting(root_, "vt_pg\\TITLE.png"), root_ / "Vt_Pg" / "Title.PNG");
    EXPECT_FALSE(GamePathForWriting(root_, "nofolder\\x.txt").has_value());
    EXPECT_FALSE(GamePathForWriting(root_, "..\\x.txt").has_value());
}

TEST_F(GameFolder, ExpandLongPathGivesTheSpellingOnDisk) {
    std::string asked = (root_ / "vt_pg" / "title.png").string();
    EXPECT_EQ(ExpandLongPath(asked), (root_ / "Vt_Pg" / "Title.PNG").string());
    EXPECT_EQ(ExpandLongPath((root_ / "VT_PG").string() + "/"), (root_ / "Vt_Pg").string() + "/");
    EXPECT_EQ(ExpandLongPath("/no/such/place"), "/no/such/place");
    EXPECT_EQ(ExpandLongPath(""), "");
}

TEST_F(GameFolder, AtomicWriteReplacesWholeOrNothing) {
    fs::path file = root_ / "save.bin";
    std::vector<uint8_t> first(1000, 1), second(10, 2);
    ASSERT_TRUE(WriteFileAtomically(file, first));
    ASSERT_TRUE(WriteFileAtomically(file, second));
    EXPECT_EQ(ReadWholeFile(file), second);
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(root_ / "missing" / "x.bin", second, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadWholeFile(file), second);
    for (const auto& e : fs::directory_iterator(root_)) {
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos);
    }
}

}  // namespace
}  // namespace velt
