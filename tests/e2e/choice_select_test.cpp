// Choices in a running game: a compiled script with a SELECT (or a CLICKMAP) is run headless by
// velt with scripted input; the branch taken is read from the variable dump and the trace, and
// the shown choices from a screenshot.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "base/file_io.h"
#include "game/config_text.h"
#include "platform/image_file.h"
#include "script/compiler.h"
#include "script/container.h"
#include "support/picture_archive.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kBlue = 0x0000F0, kGreen = 0x00F000, kRed = 0xF00000, kGrey = 0x404040;

using testing_support::ReadText;

class ChoiceRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir / "game");
        std::string error;
        auto config = BuildConfigFromText(
            "screen.width = 640\nscreen.height = 480\nchoice.centre_y = 240\nchoice.spacing = 20\n"
            "font.size = 16\nchoice.text_y = 8\n",
            &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "_CONFIG.VLT", *config));
        Solid("sys_sel", 200, 40, kBlue);
        Solid("sys_sel2", 200, 40, kGreen);
    }

    void Solid(const std::string& name, int w, int h, uint32_t rgb) {
        auto entry = testing_support::EncodeSolidPicture({name, w, h, rgb});
        ASSERT_TRUE(entry);
        images.push_back(std::move(*entry));
    }

    // Compiles the scripts, packs them and the pictures, and runs velt headless.
    void Run(const std::map<std::string, std::vector<std::string>>& scripts,
             const std::string& input, int frames, int shotFrame) {
        auto scr = testing_support::CompileScriptArchive(scripts);
        auto gra = BuildArchive(ArchiveKind::kGraphics, images);
        ASSERT_TRUE(scr && gra);
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "vt_scr.vlt", *scr));
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "vt_gra.vlt", *gra));
        std::ofstream(dir / "input.txt") << input;

        const std::string cmd =
            std::string(VELT_PATH) + " " + (dir / "game").string() + " --headless --frames " +
            std::to_string(frames) + " --input " + (dir / "input.txt").string() + " --screenshot " +
            std::to_string(shotFrame) + ":" + (dir / "shot.png").string() + " --config-dir " +
            (dir / "cfg").string() + " --save-dir " + (dir / "save").string() + " --trace " +
            (dir / "trace.txt").string() + " --dump-vars " + (dir / "vars.txt").string() + " 2>" +
            (dir / "err.txt").string();
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir / "err.txt");
        shot = DecodeImageFile((dir / "shot.png").string());
        ASSERT_TRUE(shot) << "no screenshot";
    }
    uint32_t At(int x, int y) const { return shot->At(x, y) & 0xFFFFFF; }
    std::string Vars() {
        std::string out;
        std::istringstream in(ReadText(dir / "vars.txt"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] == 'V') out += line + " ";
        return out;
    }
    // The frame of the first trace line of the given record kind (-1: none).
    int FirstFrameOf(const std::string& kind, int fromFrame = 0) {
        std::istringstream in(ReadText(dir / "trace.txt"));
        for (std::string line; std::getline(in, line);) {
            const int frame = std::atoi(line.c_str());
            if (frame >= fromFrame && line.size() > kind.size() &&
                line.compare(line.size() - kind.size(), kind.size(), kind) == 0)
                return frame;
        }
        return -1;
    }

    TempDir temp_;
    fs::path dir;
    std::vector<ArchiveEntryInput> images;
    std::optional<Surface> shot;
};

const std::vector<std::string> kSelectScript = {"@SELECT", "{",         "<Left",   "!V1=1",
                                                "<Right",  "!V1=2",     "<cancel", "!V1=9",
                                                "}",       "!V2=V1+10", "@STOP"};

// Two listed choices of 200 × 40 around y 240 with spacing 20: (220, 180) and (220, 240).
TEST_F(ChoiceRun, PickedChoiceRunsItsBranchAndTheListShowsTheHover) {
    struct Case {
        const char* what;
        std::string pick;
        std::string vars;
    };
    const Case cases[] = {
        {"left click on the second choice", "40 click 300 260\n", "V1=2 V2=12 "},
        {"right click takes the CANCEL choice", "40 rclick 10 10\n", "V1=9 V2=19 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Run({{"_START", kSelectScript}}, "30 move 300 200\n" + c.pick, 60, 35);
        EXPECT_EQ(Vars(), c.vars);
        // The list is up from the SELECT until the pick; the branch runs in the frame after it.
        const int select = FirstFrameOf("SELECT");
        ASSERT_GE(select, 0);
        EXPECT_LT(select, 30);
        EXPECT_EQ(FirstFrameOf("STOP"), FirstFrameOf("Expression", select + 1));
        EXPECT_GE(FirstFrameOf("STOP"), 40);
        // Frame 35: the hovered first button in its highlight picture, the second plain.
        EXPECT_EQ(At(225, 185), kGreen);
        EXPECT_EQ(At(415, 215), kGreen);
        EXPECT_EQ(At(225, 245), kBlue);
        EXPECT_EQ(At(219, 185), 0u);
        EXPECT_EQ(At(300, 230), 0u);  // the gap between the buttons
        // Choice text in the middle of each button: yellow (S33) when hovered, white (S32) not.
        int yellow = 0, white = 0;
        for (int y = 180; y < 280; ++y)
            for (int x = 290; x < 350; ++x) {
                const uint32_t c = At(x, y);
                if (y < 220 && c >= 0xE0E000 && (c & 0xFF) < 0x40) ++yellow;
                if (y >= 240 && (c & 0xE0E0E0) == 0xE0E0E0) ++white;
            }
        EXPECT_GT(yellow, 10);
        EXPECT_GT(white, 10);
    }
}

// In a game the right click opens the popup menu, except over a choice with a "CANCEL" branch,
// which it takes as before.
TEST_F(ChoiceRun, InAGameTheRightClickStillTakesTheCancelChoice) {
    std::vector<std::string> script = {"@TITLEMODE 0"};
    script.insert(script.end(), kSelectScript.begin(), kSelectScript.end());
    Run({{"_START", script}}, "40 rclick 10 10\n", 60, 35);
    EXPECT_EQ(Vars(), "V1=9 V2=19 ");
    std::vector<std::string> noCancel = {"@TITLEMODE 0", "@SELECT", "{", "<Left",     "!V1=1",
                                         "<Right",       "!V1=2",   "}", "!V2=V1+10", "@STOP"};
    Run({{"_START", noCancel}}, "40 rclick 10 10\n", 60, 50);
    EXPECT_EQ(Vars(), "");
    EXPECT_NE(At(50, 30), 0u);  // the grey popup menu at the pointer
}

TEST_F(ChoiceRun, ClickMapRegionPicksItsBranch) {
    Solid("MAPBASE", 640, 480, kGrey);
    Solid("MAPHL", 640, 480, kRed);
    const std::map<std::string, std::vector<std::string>> scripts = {
        {"_START", {"@CLICKMAP room", "{", "<a", "!V1=1", "<b", "!V1=2", "}", "@STOP"}},
        {"_MAP",
         {"#RULE_MAP_OLD", ":ROOM", "GRA:MAPBASE,MAPHL", "*,0,0,100,100", "0,100,0,200,100"}},
    };
    Run(scripts, "30 move 150 50\n40 click 150 50\n", 60, 35);
    EXPECT_EQ(Vars(), "V1=2 ");
    EXPECT_EQ(At(150, 50), kRed);  // the hovered region from the highlight picture
    // The first region, under the pointer when the map opened, is still fading out.
    EXPECT_GT((At(50, 50) >> 16) & 0xFF, 0x50u);
    EXPECT_LT((At(50, 50) >> 16) & 0xFF, 0xE0u);
    EXPECT_EQ(At(50, 50) & 0xFF, At(50, 50) >> 8 & 0xFF);  // grey below the red
    EXPECT_EQ(At(400, 300), kGrey);
}

TEST_F(ChoiceRun, MissingClickMapSkipsTheBlock) {
    const std::map<std::string, std::vector<std::string>> scripts = {
        {"_START", {"@CLICKMAP nowhere", "{", "<a", "!V1=1", "<b", "!V1=2", "}", "!V2=1", "@STOP"}},
        {"_MAP", {"#RULE_MAP_OLD", ":ROOM", "0,0,0,10,10"}},
    };
    Run(scripts, "30 click 5 5\n", 40, 35);
    EXPECT_EQ(Vars(), "V2=1 ");
    EXPECT_LT(FirstFrameOf("STOP"), 30);
}

}  // namespace
}  // namespace velt
