// A game whose system layout defines a side menu, run headless by velt: the pointer at the right
// edge slides the menu in, its buttons show their hover look, and a click on a button runs it
// (a quick save, the question before going back to the title).
#include <gtest/gtest.h>

#include <unistd.h>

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
#include "support/script_archive.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;

constexpr uint32_t kBase = 0x102030, kNone = 0x202020, kOff = 0x3050F0, kOn = 0xF05030,
                   kClick = 0x30F050;

class SideMenuRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("velt_side_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "game");
        std::string error;
        auto config = BuildConfigFromText(
            "screen.width = 640\nscreen.height = 480\nsave_load.quick_save_page = 10\n", &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "_CONFIG.VLT", *config));
        for (const auto& [name, rgb] : std::map<std::string, uint32_t>{{"SIDEM_BASE", kBase},
                                                                       {"SIDEM_NONE", kNone},
                                                                       {"SIDEM_OFF", kOff},
                                                                       {"SIDEM_ON", kOn},
                                                                       {"SIDEM_CLICK", kClick}})
            Solid(name, 100, 200, rgb);
    }
    void TearDown() override { fs::remove_all(dir); }

    void Solid(const std::string& name, int w, int h, uint32_t rgb) {
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = rgb & 0xFF;
            pixels[i + 1] = (rgb >> 8) & 0xFF;
            pixels[i + 2] = (rgb >> 16) & 0xFF;
            pixels[i + 3] = 0xFF;
        }
        auto encoded = EncodeEngineImage(w, h, pixels);
        ASSERT_TRUE(encoded);
        images.push_back({name, std::move(*encoded)});
    }

    void Run(const std::string& input, int frames, const std::vector<int>& shots) {
        // The menu opens over the right edge and is drawn at (540, 100); buttons of 100 x 20.
        const std::map<std::string, std::vector<std::string>> scripts = {
            {"_START", {"@TITLEMODE 0", "@SAVECTRL 0", ":L", "@CLICK", "!V1=V1+1", "@GO L"}},
            {"STITLE", {"@TITLEMODE 1", "!V2=1", "@STOP"}},
            {"_SYSTEM",
             {"#RULE_ETC", "SIDE_MENU:600,0,640,480", "SIDE_POS:540,100", "SDB_CLOSE:0,0,100,20",
              "SDB_QSV:0,20,100,40", "SDB_LOAD:0,40,100,60", "SDB_TITLE:0,60,100,80"}}};
        auto scr = testing_support::CompileScriptArchive(scripts);
        auto gra = BuildArchive(ArchiveKind::kGraphics, images);
        ASSERT_TRUE(scr && gra);
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "vt_scr.vlt", *scr));
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "vt_gra.vlt", *gra));
        std::ofstream(dir / "input.txt") << input;
        std::string cmd =
            std::string(VELT_PATH) + " " + (dir / "game").string() + " --headless --frames " +
            std::to_string(frames) + " --input " + (dir / "input.txt").string() + " --config-dir " +
            (dir / "cfg").string() + " --save-dir " + (dir / "save").string() + " --trace " +
            (dir / "trace.txt").string() + " --dump-vars " + (dir / "vars.txt").string();
        for (int frame : shots)
            cmd += " --screenshot " + std::to_string(frame) + ":" +
                   (dir / (std::to_string(frame) + ".png")).string();
        cmd += " 2>" + (dir / "err.txt").string();
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir / "err.txt");
    }

    uint32_t At(int frame, int x, int y) {
        auto shot = DecodeImageFile((dir / (std::to_string(frame) + ".png")).string());
        return shot ? shot->At(x, y) & 0xFFFFFF : 0xDEADu;
    }
    bool HasVar(const std::string& assignment) {
        return ReadText(dir / "vars.txt").find(assignment + "\n") != std::string::npos;
    }

    fs::path dir;
    std::vector<ArchiveEntryInput> images;
};

TEST_F(SideMenuRun, SlidesInShowsItsButtonsAndRunsTheClickedOne) {
    const std::string input =
        "10 move 620 300\n"     // into the opening area: the menu slides in
        "30 move 560 125\n"     // over the quick-save button
        "40 click 560 125\n"    // pressed, released at 41: a quick save
        "100 move 620 300\n"    // again
        "120 move 560 165\n"    // over the title button
        "130 click 560 165\n"   // its question
        "150 click 240 272\n";  // yes (the plain panel: 320 x 120 in the middle)
    Run(input, 260, {5, 13, 35, 40, 60});
    EXPECT_EQ(At(5, 560, 250), 0u);  // not open yet
    // Sliding: drawn to the right of its place, fainter.
    EXPECT_NE(At(13, 560, 250), kBase);
    // In place: the base picture, the buttons in their enabled look (load: no save yet is still
    // enabled), the hovered one in its hover look, and the pressed one in its pressed look.
    EXPECT_EQ(At(35, 560, 250), kBase);
    EXPECT_EQ(At(35, 560, 105), kOff);
    EXPECT_EQ(At(35, 560, 125), kOn);
    EXPECT_EQ(At(35, 560, 145), kOff);
    EXPECT_EQ(At(40, 560, 125), kClick);
    EXPECT_EQ(At(60, 560, 250), 0u);  // closed after the click

    EXPECT_TRUE(fs::exists(dir / "save" / "save91.sav"));  // the first quick-save slot
    EXPECT_TRUE(HasVar("V2=1"));                           // the title script ran
    EXPECT_FALSE(HasVar("S1=1"));                          // out of the game
    EXPECT_EQ(ReadText(dir / "err.txt").find("SaveLoad"), std::string::npos);
}

}  // namespace
}  // namespace velt
