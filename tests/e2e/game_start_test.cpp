// Starting a game with velt: the global data file across starts that end early, and the
// new-game reset seen in what a save writes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/file_io.h"
#include "game/config_text.h"
#include "save/save_files.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

using testing_support::ReadText;

class GameStart : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "game");
        fs::create_directories(dir / "save");
        std::string error;
        auto config = BuildConfigFromText(
            "save_load.thumbnail_width = 8\n"
            "save_load.thumbnail_height = 6\n"
            "save_load.quick_save_page = 3\n"
            "defaults.volume.0 = 255\n",
            &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "_CONFIG.VLT", *config));
    }

    void Start(const std::string& text) {
        std::ofstream(dir / "src" / "_start.S", std::ios::binary) << text;
        EXPECT_EQ(testing_support::CompileWithTool(VELT_TOOL_PATH, dir / "src",
                                                   dir / "game" / "vt_scr.vlt"),
                  "");
    }
    int Run(int frames, const std::string& input) {
        std::ofstream(dir / "input.txt") << input;
        const std::string cmd = std::string(VELT_PATH) + " " + (dir / "game").string() +
                                " --headless --frames " + std::to_string(frames) +
                                " --config-dir " + (dir / "cfg").string() + " --save-dir " +
                                (dir / "save").string() + " --input " +
                                (dir / "input.txt").string() + " 2>" + (dir / "err.txt").string();
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path GlobalFile() const { return dir / "save" / kGlobalFileName; }

    TempDir temp_;
    fs::path dir;
};

TEST_F(GameStart, AStartThatEndsEarlyLeavesTheGlobalFileAsItWas) {
    // A player's configuration and persistent values, none of them the defaults.
    VariableStore played;
    for (size_t g = 0; g < 100; ++g) played.SetG(g, static_cast<int32_t>(1000 + g));
    for (size_t b = 20000; b < 30000; b += 7) played.banks().b[b] = static_cast<uint8_t>(b);
    played.SetE(12, true);
    const std::vector<uint8_t> file = BuildGlobalFile(played, {}, false);

    struct Case {
        const char* name;
        bool archives;
        const char* input;
    } cases[] = {
        {"archives missing", false, ""},
        {"left Shift held at start", true, "0 key lshift\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.archives) Start("!G1=5\n");
        ASSERT_TRUE(WriteFileAtomically(GlobalFile(), file));
        EXPECT_EQ(Run(5, c.input), 1);
        EXPECT_FALSE(ReadText(dir / "err.txt").empty());
        EXPECT_EQ(ReadWholeFile(GlobalFile()), file);
    }

    // A start that gets through writes the file at exit, with this run's changes.
    ASSERT_EQ(Run(5, ""), 0) << ReadText(dir / "err.txt");
    VariableStore after;
    ASSERT_EQ(ReadGlobalData(dir / "save", after, {}), GlobalLoad::kLoaded);
    EXPECT_EQ(after.G(1), 5);
    EXPECT_EQ(after.G(2), 1002);
    EXPECT_EQ(after.banks().b[20006], played.banks().b[20006]);
    EXPECT_TRUE(after.TestE(12));
}

TEST_F(GameStart, ANewGameDropsTheSaveTitleOfThePreviousStory) {
    struct Case {
        const char* reset;
        const char* title;  // as the quick save's description line ends
    } cases[] = {
        {"", "CHAPTER1"},
        {"@GAMEINIT\n!S1=1\n", "(null)"},  // S1: back in a game, where saving is possible
        {"@TITLEMODE 0\n", "(null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reset);
        fs::remove_all(dir / "save");
        Start(std::string("@TITLEMODE 0\n@SAVECTRL 0\n@TITLE CHAPTER1\n") + c.reset +
              "@SLEEP 5000\n");
        ASSERT_EQ(Run(20, "10 key S\n"), 0) << ReadText(dir / "err.txt");
        const auto slot = ReadWholeFile(SlotPath(dir / "save", 21));
        ASSERT_TRUE(slot && slot->size() > 256);
        const std::string description(reinterpret_cast<const char*>(slot->data()) + 2);
        EXPECT_EQ(description.substr(description.find('\n') + 1), c.title);
    }
}

// A script loop that never waits still leaves every frame to the input: closing the window ends
// the run long before its frame limit (a million frames of ten thousand steps each, else).
TEST_F(GameStart, AScriptLoopWithoutWaitsStillClosesTheWindow) {
    Start("@LOOP V1<1\n{\n!V2=V2+1\n}\n");
    ASSERT_EQ(Run(1000000, "30 close\n"), 0) << ReadText(dir / "err.txt");
    ASSERT_TRUE(fs::exists(GlobalFile()));  // the exit path ran
}

// A run killed while it wrote left temporary files in the save folder: the next start clears
// them and keeps every save, including one an interrupted swap parked.
TEST_F(GameStart, AStartClearsWhatKilledWritesLeftInTheSaveFolder) {
    Start("!G1=5\n");
    const std::vector<std::string> saves = {"save21.sav", "save_swap.tmp"};
    const std::vector<std::string> leftovers = {"save00.sav.tmpAb12Cd", "save21.sav.tmpXy34Zw",
                                                "save22.sav.new.tmp5q6W7e", "save23.sav.copy"};
    for (const std::string& name : saves) std::ofstream(dir / "save" / name) << name;
    for (const std::string& name : leftovers) std::ofstream(dir / "save" / name) << "partial";
    ASSERT_EQ(Run(5, ""), 0) << ReadText(dir / "err.txt");
    for (const std::string& name : saves) EXPECT_EQ(ReadText(dir / "save" / name), name);
    for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(dir / "save" / name)) << name;
    EXPECT_TRUE(fs::exists(GlobalFile()));
}

// The same loop leaves the menu to the player: a right click, or Escape, opens the popup menu,
// its quick-save entry saves, and closing the window then ends the run.
TEST_F(GameStart, AScriptLoopWithoutWaitsStillOpensTheMenu) {
    Start("@TITLEMODE 0\n@SAVECTRL 0\n@LOOP V1<1\n{\n!V2=V2+1\n}\n");
    // The popup opens at the pointer; its fifth row (quick save) lies 81-101 pixels below it.
    for (const char* open : {"30 rclick 100 100\n", "25 move 100 100\n30 key esc\n"}) {
        SCOPED_TRACE(open);
        fs::remove_all(dir / "save");
        ASSERT_EQ(Run(1000000, std::string(open) + "40 click 140 190\n60 close\n"), 0)
            << ReadText(dir / "err.txt");
        EXPECT_TRUE(fs::exists(SlotPath(dir / "save", 21)));
    }
}

}  // namespace
}  // namespace velt
