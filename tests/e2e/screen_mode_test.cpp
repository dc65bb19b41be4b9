// Screen modes in a running game, headless on the default 1920 x 1080 desktop: Alt+Enter puts a
// 1280 x 720 game into full screen, where the back buffer takes the display's size and the game
// sits in its middle between black bars. The message window, its quick buttons and the choices
// are drawn there and answer clicks there; the mode is remembered for the next start, and Shift
// held at start goes back to a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "base/encoding.h"
#include "base/file_io.h"
#include "game/config_text.h"
#include "platform/image_file.h"
#include "support/picture_archive.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;

constexpr uint32_t kWindowGrey = 0x606060, kButtonRed = 0xC00000, kBlue = 0x0000F0,
                   kGreen = 0x00F000;

// Window 300 x 80 at (10, 500); quick button 2 (hide the window) 40 x 20 at (200, 10) inside
// it, so at (210, 510) on the game screen; two choices of 200 x 40 at (540, 300) and (540, 360).
constexpr const char* kConfig =
    "screen.width = 1280\n"
    "screen.height = 720\n"
    "screen.preset = 255\n"
    "font.size = 16\n"
    "message_window.char_width = 20\n"
    "message_window.line_height = 24\n"
    "message_window.columns = 13\n"
    "message_window.rows = 3\n"
    "message_window.window_x = 10\n"
    "message_window.window_y = 500\n"
    "message_window.text_area_width = 280\n"
    "message_window.text_area_height = 70\n"
    "message_window.text_x = 10\n"
    "message_window.text_y = 8\n"
    "quick_button.2.x = 200\n"
    "quick_button.2.y = 10\n"
    "choice.centre_y = 360\n"
    "choice.spacing = 20\n"
    "choice.text_y = 8\n"
    "defaults.window_opacity = 255\n"
    "defaults.message_speed = 255\n";

// The game's place in the full-screen back buffer.
constexpr int kX0 = 320, kY0 = 180;

class ScreenModeRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir / "game");
        std::string error;
        auto config = BuildConfigFromText(kConfig, &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "_CONFIG.VLT", *config));
        const std::map<std::string, std::vector<std::string>> scripts = {
            {"_START",
             {"@TITLEMODE 0", "!S1=1", FromUtf8("こんにちは").value_or(""), "@SELECT", "{", "<Left",
              "!V1=1", "<Right", "!V1=2", "}", "!V2=V1+10", "@STOP"}}};
        auto scr = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(scr);
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "vt_scr.vlt", *scr));
        ASSERT_TRUE(testing_support::WritePictureArchive(dir / "game" / "vt_gra.vlt",
                                                         {{"SYS_TW", 300, 80, kWindowGrey},
                                                          {"SYS_QB02A", 40, 20, kButtonRed},
                                                          {"sys_sel", 200, 40, kBlue},
                                                          {"sys_sel2", 200, 40, kGreen}}));
    }

    // The exit status of a headless run.
    int Run(const std::string& input, int frames, const std::vector<int>& shots) {
        std::ofstream(dir / "input.txt") << input;
        std::string cmd = std::string(VELT_PATH) + " " + (dir / "game").string() +
                          " --headless --frames " + std::to_string(frames) + " --input " +
                          (dir / "input.txt").string() + " --config-dir " + (dir / "cfg").string() +
                          " --save-dir " + (dir / "save").string() + " --dump-vars " +
                          (dir / "vars.txt").string();
        for (int frame : shots)
            cmd += " --screenshot " + std::to_string(frame) + ":" + Shot(frame).string();
        cmd += " 2>" + (dir / "err.txt").string();
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path Shot(int frame) const { return dir / ("shot" + std::to_string(frame) + ".png"); }
    std::optional<Surface> Picture(int frame) const {
        return DecodeImageFile(Shot(frame).string());
    }
    // The per-user values the runs wrote, all files together.
    std::string StoredValues() const {
        std::string all;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir / "cfg", ec))
            if (entry.is_regular_file()) all += ReadText(entry.path());
        return all;
    }

    TempDir temp_;
    fs::path dir;
};

uint32_t Rgb(const Surface& s, int x, int y) {
    return s.At(x, y) & 0xFFFFFF;
}

// The window's grey (faded in or not) and the button's red.
bool IsWindowGrey(uint32_t c) {
    const uint32_t r = c >> 16, g = (c >> 8) & 0xFF, b = c & 0xFF;
    return r == g && g == b && r >= 0x30 && r <= 0x60;
}
bool IsButtonRed(uint32_t c) {
    return (c >> 16) >= 0x60 && (c & 0xFFFF) == 0;
}

TEST_F(ScreenModeRun, FullScreenDrawsAndHitsEveryLayerAtTheGamesPlace) {
    auto at = [](int x, int y) { return std::to_string(kX0 + x) + " " + std::to_string(kY0 + y); };
    const std::string input =
        "3 key alt\n3 key enter\n"  // full screen
        "70 click " +
        at(215, 515) +
        "\n"                  // quick button 2: the window hides
        "80 click 900 900\n"  // any click brings it back
        "150 click " +
        at(640, 380) + "\n";  // the second choice
    ASSERT_EQ(Run(input, 170, {2, 60, 75, 140}), 0) << ReadText(dir / "err.txt");

    auto before = Picture(2);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->width, 1280);  // still the window

    auto shown = Picture(60);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->width, 1920);
    ASSERT_EQ(shown->height, 1080);
    // The window, its text and its button, and the choices, at the game's place; black bars
    // around it.
    EXPECT_TRUE(IsWindowGrey(Rgb(*shown, kX0 + 15, kY0 + 505)));
    EXPECT_TRUE(IsWindowGrey(Rgb(*shown, kX0 + 305, kY0 + 575)));
    EXPECT_TRUE(IsButtonRed(Rgb(*shown, kX0 + 215, kY0 + 515)));
    EXPECT_EQ(Rgb(*shown, 15, 505), 0u);
    EXPECT_EQ(Rgb(*shown, kX0 - 1, kY0 + 505), 0u);
    EXPECT_EQ(Rgb(*shown, kX0 + 545, kY0 + 305), kBlue);
    EXPECT_EQ(Rgb(*shown, kX0 + 545, kY0 + 365), kBlue);
    EXPECT_EQ(Rgb(*shown, 545, 305), 0u);
    int text = 0;
    for (int y = kY0 + 508; y < kY0 + 540; ++y)
        for (int x = kX0 + 20; x < kX0 + 120; ++x)
            if ((Rgb(*shown, x, y) & 0xE0E0E0) == 0xE0E0E0) ++text;
    EXPECT_GT(text, 10) << "no text in the window";

    auto hidden = Picture(75);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(IsWindowGrey(Rgb(*hidden, kX0 + 15, kY0 + 505)));
    auto back = Picture(140);
    ASSERT_TRUE(back);
    EXPECT_TRUE(IsWindowGrey(Rgb(*back, kX0 + 15, kY0 + 505)));

    const std::string vars = ReadText(dir / "vars.txt");
    EXPECT_NE(vars.find("V1=2\n"), std::string::npos) << vars;
    EXPECT_NE(vars.find("V2=12\n"), std::string::npos) << vars;
    EXPECT_NE(vars.find("S16=60\n"), std::string::npos) << vars;  // the display's refresh rate
    EXPECT_NE(StoredValues().find("CFG_SCR=1"), std::string::npos) << StoredValues();

    // The next start is in full screen at once; Shift held at the start after it goes back to
    // the window for good and ends that run.
    ASSERT_EQ(Run("", 40, {30}), 0) << ReadText(dir / "err.txt");
    auto again = Picture(30);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->width, 1920);
    EXPECT_EQ(Rgb(*again, kX0 + 545, kY0 + 305), kBlue);
    EXPECT_EQ(Run("0 key shift\n", 5, {}), 1);
    EXPECT_NE(ReadText(dir / "err.txt").find("全画面モードを解除しました"), std::string::npos);
    EXPECT_NE(StoredValues().find("CFG_SCR=0"), std::string::npos) << StoredValues();
    ASSERT_EQ(Run("", 40, {30}), 0) << ReadText(dir / "err.txt");
    auto windowed = Picture(30);
    ASSERT_TRUE(windowed);
    EXPECT_EQ(windowed->width, 1280);
    EXPECT_EQ(Rgb(*windowed, 545, 305), kBlue);
}

}  // namespace
}  // namespace velt
