// Saving and loading in a running game: a fixture game compiled with velt-tool and run headless by
// velt, with the quick-save and quick-load keys and the LOAD command.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_io.h"

#include "save/save_files.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

class SaveRun : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(VELT_PATH) || !fs::exists(VELT_TOOL_PATH))
            GTEST_SKIP() << "velt and velt-tool are not built";
        dir = temp_.path();
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "game");
        std::ofstream(dir / "config.txt") << "save_load.thumbnail_width = 8\n"
                                             "save_load.thumbnail_height = 6\n"
                                             "save_load.quick_save_page = 3\n";
        const std::string cmd = std::string(VELT_TOOL_PATH) + " config build " +
                                (dir / "config.txt").string() + " " +
                                (dir / "game" / "_CONFIG.VLT").string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    void TearDown() override {
        if (!dir.empty()) fs::remove_all(dir);
    }

    void Script(const std::string& name, const std::string& text) {
        std::ofstream(dir / "src" / (name + ".S"), std::ios::binary) << text;
    }
    int Run(int frames, const std::string& input) {
        const std::string compile = std::string(VELT_TOOL_PATH) + " compile " +
                                    (dir / "src").string() + " --archive " +
                                    (dir / "game" / "vt_scr.vlt").string() + " >/dev/null";
        if (std::system(compile.c_str()) != 0) return -2;
        std::ofstream(dir / "input.txt") << input;
        const std::string cmd =
            std::string(VELT_PATH) + " " + (dir / "game").string() + " --headless --frames " +
            std::to_string(frames) + " --config-dir " + (dir / "cfg").string() + " --save-dir " +
            (dir / "save").string() + " --input " + (dir / "input.txt").string() + " --dump-vars " +
            (dir / "vars.txt").string() + " 2>" + (dir / "err.txt").string();
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string Vars() {
        std::ifstream in(dir / "vars.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempDir temp_;
    fs::path dir;
};

TEST_F(SaveRun, QuickSaveKeyThenQuickLoadKeyBringsTheSavedGameBack) {
    // V1 is 5 when S is pressed and 7 by the time L is pressed; the load puts 5 back and the
    // script waits in its first pause again.
    Script("_start", "@TITLEMODE 0\n@SAVECTRL 0\n!V1=5\n@SLEEP 300\n!V1=7\n@SLEEP 5000\n!V1=9\n");
    ASSERT_EQ(Run(80, "5 key S\n70 key L\n"), 0);
    const fs::path slot = dir / "save" / "save21.sav";
    ASSERT_TRUE(fs::exists(slot));
    EXPECT_EQ(fs::file_size(slot), SlotFileSize(8, 6));
    EXPECT_EQ(fs::file_size(dir / "save" / kGlobalFileName), kGlobalFileSize);
    EXPECT_NE(Vars().find("V1=5\n"), std::string::npos) << Vars();
}

TEST_F(SaveRun, LoadCommandOfAMissingOrDamagedSlotLetsTheGameGoOn) {
    Script("_start", "@TITLEMODE 0\n@LOAD 4\n!V1=1\n@LOAD 5\n!V2=2\n");
    fs::create_directories(dir / "save");
    std::ofstream(dir / "save" / "save05.sav", std::ios::binary) << "not a save";
    ASSERT_EQ(Run(60, ""), 0);
    EXPECT_NE(Vars().find("V1=1\n"), std::string::npos) << Vars();
    // The refusal shows a one-button notice, which holds the script while it is open.
    EXPECT_EQ(Vars().find("V2=2\n"), std::string::npos) << Vars();
    EXPECT_TRUE(fs::exists(dir / "save" / "save05.sav"));
}

TEST_F(SaveRun, ToTitleConfirmedFromTheWindowMenuStartsTheTitleScript) {
    Script("_start", "@TITLEMODE 0\n@SAVECTRL 0\n!V1=1\n@SLEEP 10000\n");
    Script("stitle", "!V2=1\n@SLEEP 10000\n");
    // On the 640 x 480 screen, without panel pictures, the panel is a 320 x 120 box and its yes
    // button a plain 64 x 24 box at (208, 260).
    ASSERT_EQ(Run(120, "5 menu 返回标题\n20 click 220 270\n"), 0);
    const std::string vars = Vars();
    EXPECT_NE(vars.find("V2=1\n"), std::string::npos) << vars;
    EXPECT_NE(vars.find("V1=1\n"), std::string::npos) << vars;  // the title clears nothing
    EXPECT_NE(vars.find("S0=2\n"), std::string::npos) << vars;  // no saving or loading
    EXPECT_EQ(vars.find("S1="), std::string::npos) << vars;     // no game in progress
}

TEST_F(SaveRun, TitleModes) {
    struct Case {
        const char* script;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"!V1=3\n@TITLEMODE 2\n", {"V1=3\n", "S0=1\n"}, {"S1="}},
        {"!V1=3\n@TITLEMODE 1\n", {"S0=1\n", "S24=1\n"}, {"V1=", "S1="}},
        {"!V1=3\n@TITLEMODE 3\n", {"S0=3\n"}, {"V1=", "S1="}},
        {"!V1=3\n@TITLEMODE 0\n", {"S1=1\n"}, {"V1=", "S0="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Script("_start", c.script);
        ASSERT_EQ(Run(5, ""), 0);
        const std::string vars = Vars();
        for (const std::string& p : c.present) EXPECT_NE(vars.find(p), std::string::npos) << vars;
        for (const std::string& a : c.absent)
            EXPECT_EQ(vars.find("\n" + a), std::string::npos) << vars;
    }
}

TEST_F(SaveRun, GameClearIsKeptInTheGlobalFileForTheNextRun) {
    Script("_start", "@TITLEMODE 0\n@GAMECLR\n@FLAGSET E,3,4,1\n");
    ASSERT_EQ(Run(5, ""), 0);
    const auto global = ReadWholeFile(dir / "save" / kGlobalFileName);
    ASSERT_TRUE(global && global->size() == kGlobalFileSize);
    EXPECT_EQ((*global)[kGlobalEOffset + 999 / 8] & 0x80, 0x80);
    EXPECT_EQ((*global)[kGlobalEOffset] & 0x18, 0x18);
    // The next run reads the flags back at start-up.
    Script("_start", "@TITLEMODE 0\n");
    ASSERT_EQ(Run(5, ""), 0);
    const std::string vars = Vars();
    EXPECT_NE(vars.find("E999=1\n"), std::string::npos) << vars;
    EXPECT_NE(vars.find("E4=1\n"), std::string::npos) << vars;
}

}  // namespace
}  // namespace velt
