// The staff roll with the engine's own parts: the script's text lines rise as pictures at the
// roll's pace, background commands cross-fade the roll's two pictures, a click speeds the roll up
// only once the game was completed, and switching the roll off fades out before the script goes
// on.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "game/config_text.h"
#include "minigames/staff_roll.h"
#include "platform/headless_media.h"
#include "script/state_words.h"
#include "support/engine_frames.h"
#include "support/picture_archive.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A roll centred at x 400, a line each time the timer passes 4500 (28 steps of 166), 28 pixels a
// line; the lines "ONE", "TWO", a blank line and "THREE", a second picture, then blank lines
// until the roll is switched off.
Lines RollScript() {
    Lines s = {
        "!V1=1",      "@ROLLMODE 1,400,450,28", "@BG ROLL1,0", "ONE\\", "TWO\\", "", "THREE\\",
        "@BG ROLL2,0"};
    for (int i = 0; i < 24; ++i) s.push_back("");
    for (const char* line : {"@ROLLMODE 0", "!V1=2", "@SLEEP 30000"}) s.push_back(line);
    return s;
}

class StaffRollGame : public ::testing::Test {
  protected:
    void SetUp() override {
        const fs::path dir = temp_.path();
        std::string error;
        auto config = BuildConfigFromText(
            "screen.preset = 255\nscreen.width = 800\nscreen.height = 600\nfont.size = 22\n",
            &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
        ASSERT_TRUE(testing_support::WritePictureArchive(
            dir / "vt_gra.vlt", {{"ROLL1", 800, 600, 0x203040u}, {"ROLL2", 800, 600, 0x605040u}}));
        auto archive = testing_support::CompileScriptArchive(
            std::map<std::string, Lines>{{"_START", RollScript()}});
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
        media = std::make_unique<HeadlessMedia>();
        media->SetClockStepPerPresent(16);
        engine = testing_support::StartStandardEngine(*media, dir, dir / "save");
        ASSERT_TRUE(engine);
        auto* screen = dynamic_cast<StaffRollScreen*>(engine->GameModeScreen(mode::kRoll));
        ASSERT_TRUE(screen);
        roll = &screen->roll();
    }
    void TearDown() override {
        if (engine) engine->Shutdown();
    }
    void Frame() { testing_support::RunOneFrame(*engine, *media); }

    // Runs frames until the roll is on, then `frames` more; for each line picture, the frame
    // (counted from the roll's start) at whose end it first stood at y 599.
    std::map<int, int> RunRoll(int frames) {
        EXPECT_TRUE(testing_support::RunUntilV1(*engine, *media, 1));
        EXPECT_EQ(engine->state().gameMode, mode::kRoll);
        std::map<int, int> started;  // frame -> x of the new line
        for (int f = 1; f <= frames; ++f) {
            Frame();
            for (const StaffRoll::Line& line : roll->lines())
                if (line.image >= 0 && line.y == StaffRoll::kLineStartY - 1) started[f] = line.x;
        }
        return started;
    }
    const StaffRoll::Line* LineAt(int y) const {
        for (const StaffRoll::Line& line : roll->lines())
            if (line.image >= 0 && line.y == y) return &line;
        return nullptr;
    }

    TempDir temp_;
    std::unique_ptr<HeadlessMedia> media;
    std::unique_ptr<Engine> engine;
    StaffRoll* roll = nullptr;
};

TEST_F(StaffRollGame, LinesRiseAndFadeAtTheRollsPaceAndThePicturesCrossFade) {
    // The picture takes the first frame, "ONE" the second; the timer started with the roll passes
    // 4500 at its 28th step, so "TWO" comes in frame 29, the blank line in 57 and "THREE" in 85.
    const std::map<int, int> started = RunRoll(120);
    ASSERT_EQ(started.size(), 3u);
    auto it = started.begin();
    EXPECT_EQ(it->first, 2);
    // Centred on x 400: the picture is 3 bytes x font size / 2 + 20 wide.
    const int font = engine->glyphs().renderer().settings().baseSize;
    EXPECT_EQ(it->second, 400 - (3 * font / 2 + 20) / 2);
    EXPECT_EQ((++it)->first, 29);
    EXPECT_EQ((++it)->first, 85);
    EXPECT_TRUE(roll->wantsStep() == false);

    // "ONE" after 119 frames: 119 pixels up, its opacity 1 + 2 a frame.
    const StaffRoll::Line* one = LineAt(600 - 119);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->opacity, 239);
    // The second picture came after "THREE" (frame 113, when the script read on) into the other
    // layer: it has grown for 8 frames while the first fell from 112.
    EXPECT_EQ(roll->newerLayer(), 0);
    EXPECT_EQ(roll->layers()[0].opacity, 8);
    EXPECT_EQ(roll->layers()[1].opacity, 112 - 8);
    EXPECT_TRUE(roll->IsAnimating());

    // Near the top a line fades with its height (2 x y), and at 0 it is gone.
    for (int f = 121; f <= 601; ++f) {
        Frame();
        const int y = 600 - (f - 1);  // "ONE" came in frame 2
        if (y == 128 || y == 127 || y == 50) {
            SCOPED_TRACE(y);
            const StaffRoll::Line* line = LineAt(y);
            ASSERT_TRUE(line);
            EXPECT_EQ(line->opacity, y == 128 ? 255 : 2 * y);
        }
    }
    EXPECT_EQ(LineAt(0), nullptr);
    int shown = 0;
    for (const StaffRoll::Line& line : roll->lines()) shown += line.image >= 0 ? 1 : 0;
    EXPECT_EQ(shown, 2);  // "TWO" and "THREE"
}

TEST_F(StaffRollGame, SwitchingTheRollOffFadesOutBeforeTheScriptGoesOn) {
    // After the second picture (frame 113) the blank lines come every 28 frames from frame 114:
    // "ROLLMODE 0" is read in frame 785.
    RunRoll(784);
    EXPECT_FALSE(roll->ending());
    Frame();
    ASSERT_TRUE(roll->ending());
    EXPECT_EQ(roll->endingFrames(), 1);
    EXPECT_EQ(engine->vars().S(sword::kMusicPlayOnce), 1);
    for (int f = 2; f < StaffRoll::kEndingFrames; ++f) Frame();
    EXPECT_EQ(engine->state().gameMode, mode::kRoll);
    EXPECT_EQ(engine->vars().banks().v[1], 1);
    Frame();
    EXPECT_EQ(engine->state().gameMode, mode::kScript);
    EXPECT_FALSE(roll->active());
    EXPECT_EQ(engine->vars().S(sword::kMusicPlayOnce), 0);
    Frame();
    EXPECT_EQ(engine->vars().banks().v[1], 2);
}

TEST_F(StaffRollGame, AClickSpeedsTheRollUpOnlyOnceTheGameWasCompleted) {
    for (bool completed : {false, true}) {
        SCOPED_TRACE(completed);
        if (completed) {
            TearDown();
            engine.reset();
            media.reset();
            SetUp();
        }
        engine->vars().SetE(eword::kGameCleared, completed);
        ASSERT_TRUE(testing_support::RunUntilV1(*engine, *media, 1));
        engine->state().mouseX = 400;
        engine->state().mouseY = 300;
        engine->HandleMousePress(kMouseLeft);
        engine->HandleMouseRelease(kMouseLeft);
        EXPECT_EQ(roll->fast(), completed);
        // Fast, the timer passes 4500 within every frame's 30 steps: a record a frame, and lines
        // rise 30 pixels a frame.
        std::vector<int> ys;
        for (int f = 0; f < 4; ++f) {
            Frame();
            for (const StaffRoll::Line& line : roll->lines())
                if (line.image >= 0) ys.push_back(line.y);
        }
        if (completed)
            EXPECT_EQ(ys, (std::vector<int>{570, 540, 570, 510, 540}));
        else
            EXPECT_EQ(ys, (std::vector<int>{599, 598, 597}));
    }
}

}  // namespace
}  // namespace velt
