// Per-user settings files and the single-instance lock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/instance_lock.h"
#include "platform/settings_store.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
  protected:
    TempDir tmp_;
    const fs::path dir_ = tmp_.path() / "config";  // made by the first save
};

TEST_F(SettingsTest, ValuesSurviveAReload) {
    const std::string key = "Software\\Maker\\\x83Q\x81[\x83\x80";  // Shift_JIS key name
    {
        SettingsStore s(dir_, key);
        EXPECT_EQ(s.ReadInteger("CFG", "LATEST_SAVE", -1), -1);
        EXPECT_EQ(s.ReadString("CFG", "NAME", "dflt"), "dflt");
        ASSERT_TRUE(s.WriteInteger("CFG", "LATEST_SAVE", 12));
        ASSERT_TRUE(s.WriteInteger("CFG", "LATEST_SAVE", -7));
        ASSERT_TRUE(s.WriteString("CFG", "NAME", " a=b [c] 100%\n\x82\xA0 "));
        ASSERT_TRUE(s.WriteString("other [x]", "k=", ""));
    }
    SettingsStore s(dir_, key);
    EXPECT_EQ(s.ReadInteger("CFG", "LATEST_SAVE", 0), -7);
    EXPECT_EQ(s.ReadString("CFG", "NAME", ""), " a=b [c] 100%\n\x82\xA0 ");
    EXPECT_EQ(s.ReadString("other [x]", "k=", "none"), "");
    EXPECT_EQ(s.ReadInteger("CFG", "NAME", 5), 5);  // not a number
    // The key's file stays inside the folder whatever the key says.
    EXPECT_EQ(s.FilePath().parent_path(), dir_);
    EXPECT_EQ(SettingsStore(dir_, "../../etc/passwd").FilePath().parent_path(), dir_);
}

TEST_F(SettingsTest, GarbageLinesKeepTheDefaults) {
    SettingsStore first(dir_, "K");
    ASSERT_TRUE(first.WriteInteger("S", "seed", 1));
    {
        std::ofstream f(first.FilePath(), std::ios::binary);
        f << "orphan=1\n[S]\nA=10\n\xFF\xFE garbage\n=5\nB=12x\nC = 30 \n[broken\nD=4\n"
             "[T]\nA=99\n";
    }
    SettingsStore s(dir_, "K");
    EXPECT_EQ(s.ReadInteger("S", "A", 0), 10);
    EXPECT_EQ(s.ReadInteger("S", "B", -1), -1);
    EXPECT_EQ(s.ReadInteger("S", "C", -1), 30);
    EXPECT_EQ(s.ReadInteger("S", "D", -1), 4);  // an unreadable header does not start a section
    EXPECT_EQ(s.ReadInteger("", "orphan", -1), -1);
    EXPECT_EQ(s.ReadInteger("T", "A", 0), 99);
}

// A write of the settings that a kill cut off leaves its temporary file; the next start removes
// it, and only its own: another game's settings in the same folder may be written right now.
TEST_F(SettingsTest, AStartRemovesTheTemporaryFileOfAKilledWrite) {
    fs::path own, others;
    {
        SettingsStore s(dir_, "K");
        ASSERT_TRUE(s.WriteInteger("S", "A", 3));
        own = s.FilePath();
        others = SettingsStore(dir_, "Other").FilePath();
    }
    const std::string name = own.filename().string();
    for (const std::string& leftover :
         {name + ".tmpAb12Cd", others.filename().string() + ".tmpAb12Cd"})
        std::ofstream(dir_ / leftover) << "[S]\nA=";
    SettingsStore s(dir_, "K");
    EXPECT_EQ(s.ReadInteger("S", "A", 0), 3);
    EXPECT_FALSE(fs::exists(dir_ / (name + ".tmpAb12Cd")));
    EXPECT_TRUE(fs::exists(dir_ / (others.filename().string() + ".tmpAb12Cd")));
}

TEST_F(SettingsTest, SecondLockHolderFails) {
    fs::create_directories(dir_);
    auto first = InstanceLock::Acquire("VELT_EXEC", dir_);
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::Acquire("VELT_EXEC", dir_));
    EXPECT_TRUE(InstanceLock::Acquire("OTHER", dir_));
    first.reset();
    EXPECT_TRUE(InstanceLock::Acquire("VELT_EXEC", dir_));
    EXPECT_EQ(InstanceLock::Acquire("../x", dir_)->FilePath().parent_path(), dir_);
}

}  // namespace
}  // namespace velt
