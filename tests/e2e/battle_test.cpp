// The battle mini-game in a running game: a game folder whose start script calls MAP is run
// headless by velt with scripted clicks; the result is read from the variable dump and the battle
// picture from screenshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "archive/archive_writer.h"
#include "archive/image_codec.h"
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

constexpr uint32_t kGrey = 0x202020, kBlue = 0x0000F0, kGreen = 0x00F000, kRed = 0xC00000,
                   kYellow = 0xF0F000, kWindUp = 0xFF0000;

// The player has 30 HP; the opponent 60 HP, which attack 5 (60) takes at once. The gauge is full
// after ten steps (20 frames). The opponent strikes for 10 every 3 s of wind-up.
const std::vector<std::string> kTable = {
    "#RULE_ETC",    ":ORVANE",
    "HP,30",        "CHG_MAX,100",
    "CHG,10,2",     "ATK_POW,10,20,30,40,60",
    ":FOE",         "BG,BG",
    "HP,60",        "POW,10,10",
    "NAME,FOE",     "CHR_L,PL,0",
    "CHR_R,OP,0",   "CHR_OFS,-30,250,0",
    "SEQ,1",        "ATK_DELAY,3000",
    "ATK_MULTI,10", "ATK_COL,$FF0000",
};

const std::vector<std::string> kStart = {"!V1=1", "@MAP FOE", "!V2=V100+10", "@STOP"};

struct Picture {
    int width = 0, height = 0;
    std::function<uint32_t(int x, int y)> colour;  // 0xAARRGGBB
};

Picture Solid(int w, int h, uint32_t rgb) {
    return {w, h, [rgb](int, int) { return 0xFF000000u | rgb; }};
}

class BattleRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir / "game");
        ScreenSize(1024, 768);
        pictures["BG"] = Solid(1024, 768, kGrey);
        pictures["PL"] = Solid(200, 300, kBlue);
        pictures["OP"] = Solid(200, 300, kGreen);
        pictures["BT_HP_L"] = Solid(357, 20, kRed);
        pictures["BT_CHARGEGAUGE"] = Solid(32, 411, kYellow);
        // The masks split the picture at x = 512: the player's side on the left.
        pictures["BT_MASK_L"] = {1024, 768,
                                 [](int x, int) { return x < 512 ? 0xFF0000FFu : 0xFF000000u; }};
        pictures["BT_MASK_R"] = {1024, 768,
                                 [](int x, int) { return x < 512 ? 0xFF000000u : 0xFF0000FFu; }};
    }

    void ScreenSize(int w, int h) {
        std::string error;
        auto config =
            BuildConfigFromText("screen.preset = 255\nscreen.width = " + std::to_string(w) +
                                    "\nscreen.height = " + std::to_string(h) + "\n",
                                &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "_CONFIG.VLT", *config));
    }

    // Builds the game folder, runs velt headless and reads the dump and the screenshot.
    void Run(const std::vector<std::string>& table, const std::string& input, int frames,
             int shotFrame) {
        auto scr =
            testing_support::CompileScriptArchive(std::map<std::string, std::vector<std::string>>{
                {"_START", kStart}, {"MAPCTRL", table}});
        ASSERT_TRUE(scr);
        std::vector<ArchiveEntryInput> images;
        for (const auto& [name, p] : pictures) {
            auto entry = testing_support::EncodePicture(name, p.width, p.height, p.colour);
            ASSERT_TRUE(entry);
            images.push_back(std::move(*entry));
        }
        auto gra = BuildArchive(ArchiveKind::kGraphics, images);
        ASSERT_TRUE(gra);
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "vt_scr.vlt", *scr));
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "vt_gra.vlt", *gra));
        std::ofstream(dir / "input.txt") << input;
        const std::string cmd =
            std::string(VELT_PATH) + " " + (dir / "game").string() + " --headless --frames " +
            std::to_string(frames) + " --input " + (dir / "input.txt").string() + " --screenshot " +
            std::to_string(shotFrame) + ":" + (dir / "shot.png").string() + " --config-dir " +
            (dir / "cfg").string() + " --save-dir " + (dir / "save").string() + " --dump-vars " +
            (dir / "vars.txt").string() + " 2>" + (dir / "err.txt").string();
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadText(dir / "err.txt");
        shot = DecodeImageFile((dir / "shot.png").string());
        ASSERT_TRUE(shot) << "no screenshot";
    }
    uint32_t At(int x, int y) const { return shot->At(x, y) & 0xFFFFFF; }
    // Blending through a mask of full weight (x 255 / 256) loses a little of each channel.
    bool Near(int x, int y, uint32_t rgb) const {
        const uint32_t c = At(x, y);
        for (int shift : {0, 8, 16}) {
            const int d = int((c >> shift) & 0xFF) - int((rgb >> shift) & 0xFF);
            if (d < -4 || d > 4) return false;
        }
        return true;
    }
    std::string Vars() {
        std::string out;
        std::istringstream in(ReadText(dir / "vars.txt"));
        for (std::string line; std::getline(in, line);)
            if (!line.empty() && line[0] == 'V') out += line + " ";
        return out;
    }

    TempDir temp_;
    fs::path dir;
    std::map<std::string, Picture> pictures;
    std::optional<Surface> shot;
};

TEST_F(BattleRun, AttackFiveOnAFullGaugeWinsAndTheScriptGoesOn) {
    // Attack 5's button (395-626, 32-211) once the gauge is full.
    Run(kTable, "50 move 500 120\n60 click 500 120\n", 120, 40);
    EXPECT_EQ(Vars(), "V1=1 V2=11 V100=1 ");
    // Frame 40: the battle picture. The characters are cut by their masks: the player (blue) on
    // the left half only, the opponent (green) on the right.
    EXPECT_TRUE(Near(450, 600, kBlue)) << std::hex << At(450, 600);
    EXPECT_EQ(At(540, 600), kGrey);  // the player's picture goes on here, but its mask ends
    EXPECT_TRUE(Near(700, 600, kGreen)) << std::hex << At(700, 600);
    EXPECT_EQ(At(300, 400), kGrey);
    // The full HP bar and the full charge gauge.
    EXPECT_EQ(At(38, 30), kRed);
    EXPECT_EQ(At(394, 30), kRed);
    EXPECT_EQ(At(410, 226), kYellow);
    EXPECT_EQ(At(410, 620), kYellow);
    EXPECT_EQ(At(410, 210), kGrey);
}

TEST_F(BattleRun, WithoutClicksTheOpponentWinsAndTheScriptGoesOn) {
    // Three strikes of 10, one every 46 steps; a shot after the first one.
    Run(kTable, "", 400, 150);
    EXPECT_EQ(Vars(), "V1=1 V2=12 V100=2 ");
    // 20 of 30 HP left: 238 of the bar's 357 pixels.
    EXPECT_EQ(At(38 + 230, 30), kRed);
    EXPECT_EQ(At(38 + 245, 30), kGrey);
    // The second attack's wind-up bar, partly run down, in its colour.
    EXPECT_EQ(At(600, 620), kWindUp);
    EXPECT_EQ(At(600, 230), kGrey);
}

TEST_F(BattleRun, OnASmallerScreenThePictureIsScaledToFitAndThePointerMappedBack) {
    ScreenSize(512, 384);  // half size
    Run(kTable, "50 move 250 60\n60 click 250 60\n", 120, 40);
    EXPECT_EQ(Vars(), "V1=1 V2=11 V100=1 ");
    EXPECT_TRUE(Near(225, 300, kBlue)) << std::hex << At(225, 300);
    EXPECT_TRUE(Near(350, 300, kGreen)) << std::hex << At(350, 300);
    EXPECT_TRUE(Near(205, 200, kYellow)) << std::hex << At(205, 200);  // the gauge at x 400-432
    EXPECT_TRUE(Near(100, 15, kRed)) << std::hex << At(100, 15);
}

TEST_F(BattleRun, ATableThatCannotStartABattleLetsTheScriptGoOnWithNoResult) {
    // The opponent's section is missing: V100 is 0, the script goes on at once.
    std::vector<std::string> table(kTable.begin(), kTable.begin() + 6);
    Run(table, "", 30, 20);
    EXPECT_EQ(Vars(), "V1=1 V2=10 ");
    EXPECT_NE(ReadText(dir / "err.txt").find("mapctrl"), std::string::npos);
}

}  // namespace
}  // namespace velt
