// Drawing only what changed must not change a pixel: the bundled demo played by two engines side
// by side, one drawing every frame whole and one drawing only where the frame's draws differ from
// the frame before, with the same input; their pictures must agree at every frame. The run passes
// the title, transitions, the typed-out text and the click-wait icon, sprites and their manga
// symbols, a shake, the face picture, a choice, the backlog, the configuration screen, the side
// menu and the switch to the maximised screen mode and back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "platform/headless_media.h"
#include "script/run_states.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;

struct Player {
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
};

// The first differing pixel of two pictures, or an empty string.
std::string FirstDifference(const Surface& a, const Surface& b) {
    if (a.width != b.width || a.height != b.height)
        return "sizes " + std::to_string(a.width) + "x" + std::to_string(a.height) + " and " +
               std::to_string(b.width) + "x" + std::to_string(b.height);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y))
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
    return {};
}

TEST(DamageTracking, TheDemoLooksTheSameAtEveryFrameAsWhenDrawnWhole) {
    TempDir tmp;
    const fs::path game = tmp.path() / "demo";
    const std::string cmd = std::string(VELT_TOOL_PATH) + " build " + VELT_SOURCE_DIR +
                            "/games/demo " + game.string() + " >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    // 800 x 600: "New game" at (400, 232); in play a click anywhere advances the text, and
    // (250, 262) takes the first choice's upper button.
    std::vector<std::string> lines;
    for (int f = 60; f <= 120; f += 10) lines.push_back(std::to_string(f) + " click 400 232");
    for (int f = 160; f < 1500; f += 45) lines.push_back(std::to_string(f) + " click 250 262");
    for (const char* line :
         {"300 wheel 1", "330 wheel 1", "360 rclick 400 300",  // backlog
          "520 rclick 400 300", "560 rclick 400 300",          // side menu
          "700 menu 设定", "760 move 300 200", "800 rclick 400 300", "900 key w", "960 key w"})
        lines.push_back(line);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    std::vector<ScriptedEvent> events;
    std::string error;
    ASSERT_TRUE(ParseInputScript(text, &events, &error)) << error;

    Player players[2];
    for (int i = 0; i < 2; ++i) {
        Player& p = players[i];
        p.media.SetClockStepPerPresent(kGameFrameMillis);
        p.media.SetDamageTracking(i == 1);
        p.media.AddScriptedEvents(events);
        auto settings = ReadInstallationSettings(game);
        ASSERT_TRUE(settings);
        p.engine = std::make_unique<Engine>(p.media, std::move(*settings));
        p.engine->SetSaveFolder(tmp.path() / ("save" + std::to_string(i)));
        InstallStandardSubsystems(*p.engine);
        p.engine->SetUpWindow();
        ASSERT_EQ(p.engine->RunStartup(), StartupResult::kStarted);
        p.engine->UpdateRefreshRate();
    }
    // What the run went through, so that a changed demo cannot quietly thin the test out.
    std::set<int> overlays, gameModes, widths;
    int frame = 0;
    for (; frame < 1500; ++frame) {
        bool running = true;
        for (Player& p : players) running = p.engine->RunPass() && running;
        overlays.insert(players[0].engine->state().overlayScreen);
        gameModes.insert(players[0].engine->state().gameMode);
        widths.insert(players[0].media.BackBuffer().width);
        const std::string diff =
            FirstDifference(players[0].media.BackBuffer(), players[1].media.BackBuffer());
        ASSERT_EQ(diff, "") << "frame " << frame;
        if (!running || players[0].engine->state().quitRequested) break;
    }
    EXPECT_EQ(frame, 1500) << "the demo ended early";
    EXPECT_TRUE(overlays.count(overlay::kBacklog) && overlays.count(overlay::kConfig));
    EXPECT_TRUE(gameModes.count(mode::kChoice));
    EXPECT_EQ(widths.size(), 2u) << "the window and the maximised screen";
    EXPECT_EQ(players[0].engine->vars().banks().v, players[1].engine->vars().banks().v);
    // The tracked run drew far less than the whole screen on average.
    const auto& whole = players[0].media.frameStats();
    const auto& tracked = players[1].media.frameStats();
    EXPECT_LT(tracked.pixelsComposed * 2, whole.pixelsComposed);
    EXPECT_GT(tracked.unchanged, 0u);
    for (Player& p : players) p.engine->Shutdown();

    // The program: --full-compose draws the same picture, and --stats reports the counters every
    // 5 s of game time (400 frames: one report) and for the whole run.
    std::string shots[2];
    for (int i = 0; i < 2; ++i) {
        const fs::path out = tmp.path() / ("run" + std::to_string(i));
        fs::create_directories(out);
        std::string run = std::string(VELT_PATH) + " " + game.string() +
                          " --headless --frames 400 --stats --config-dir " +
                          (out / "cfg").string() + " --save-dir " + (out / "save").string() +
                          " --screenshot 399:" + (out / "shot.png").string() + " 2>" +
                          (out / "stderr.txt").string();
        if (i == 1) run += " --full-compose";
        ASSERT_EQ(std::system(run.c_str()), 0) << run;
        shots[i] = ReadText(out / "shot.png");
        const std::string err = ReadText(out / "stderr.txt");
        EXPECT_NE(err.find("velt stats: 5.0 s: composed "), std::string::npos) << err;
        EXPECT_NE(err.find("velt stats (whole run): 6.4 s: composed "), std::string::npos) << err;
    }
    EXPECT_FALSE(shots[0].empty());
    EXPECT_EQ(shots[0], shots[1]);
}

}  // namespace
}  // namespace velt
