// `velt GAME_DIR` as a program: settings file, single instance, headless frames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/file_io.h"
#include "game/config_text.h"
#include "platform/instance_lock.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

class VeltProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir / "game");
    }

    // Runs velt on the game folder with a private settings folder; stderr goes to a file.
    int Run(const std::string& extra) {
        std::string cmd = std::string(VELT_PATH) + " " + (dir / "game").string() +
                          " --headless --config-dir " + (dir / "cfg").string() + " " + extra +
                          " 2>" + (dir / "err.txt").string();
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Stderr() {
        auto bytes = ReadWholeFile(dir / "err.txt");
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    void WriteConfig(const std::string& text) {
        std::string error;
        auto bytes = BuildConfigFromText(text, &error);
        ASSERT_TRUE(bytes) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "_CONFIG.VLT", *bytes));
    }

    TempDir temp_;
    fs::path dir;
};

TEST_F(VeltProgram, MissingSettingsFileIsExplained) {
    EXPECT_EQ(Run("--frames 2"), 1);
    EXPECT_NE(Stderr().find("_CONFIG.VLT"), std::string::npos) << Stderr();
}

TEST_F(VeltProgram, HeadlessRunPresentsTheGameScreen) {
    WriteConfig("screen.preset = 3\n");
    // The smallest game: a start script that ends at once.
    fs::create_directories(dir / "src");
    std::ofstream(dir / "src" / "_start.S") << "\r\n";
    ASSERT_EQ(
        testing_support::CompileWithTool(VELT_TOOL_PATH, dir / "src", dir / "game" / "vt_scr.vlt"),
        "");
    const fs::path shot = dir / "shot.png";
    EXPECT_EQ(Run("--frames 4 --screenshot 2:" + shot.string()), 0) << Stderr();
    auto png = ReadWholeFile(shot);
    ASSERT_TRUE(png && png->size() > 24);
    auto be32 = [&](size_t at) {
        return ((*png)[at] << 24) | ((*png)[at + 1] << 16) | ((*png)[at + 2] << 8) | (*png)[at + 3];
    };
    EXPECT_EQ(be32(16), 1280);  // IHDR width and height: the preset's game screen
    EXPECT_EQ(be32(20), 720);
}

TEST_F(VeltProgram, SecondCopyExitsSilently) {
    WriteConfig("");
    fs::create_directories(dir / "cfg");
    auto held = InstanceLock::Acquire("VELT_EXEC", dir / "cfg");
    ASSERT_TRUE(held);
    const fs::path shot = dir / "shot.png";
    EXPECT_EQ(Run("--frames 2 --screenshot 0:" + shot.string()), 0);
    EXPECT_EQ(Stderr(), "");
    EXPECT_FALSE(fs::exists(shot));  // it never got as far as a frame
}

}  // namespace
}  // namespace velt
