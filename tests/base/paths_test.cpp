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
