// Sleeping through quiet frames must not change a frame: the bundled demo played by two engines
// side by side with the same input, one running every pass and one sleeping whenever nothing is
// due, as the main loop does. Their pictures agree at every frame, and whenever the sleeper runs
// a pass, its frame counter, clock, sound output and variables are those of the engine that never
// slept. The quiet-frame reports of the parts are checked case by case on the waiting demo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/script_runner.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "platform/headless_media.h"
#include "scene/scene.h"
#include "script/run_states.h"
#include "sound/sound.h"
#include "support/engine_frames.h"
#include "support/temp_dir.h"
#include "text/message_window.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

struct Player {
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
};

class IdleSleep : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string cmd = std::string(VELT_TOOL_PATH) + " build " + VELT_SOURCE_DIR +
                                "/games/demo " + game.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    void Start(Player& p, const std::string& input, const std::string& saveName) {
        std::vector<ScriptedEvent> events;
        std::string error;
        ASSERT_TRUE(ParseInputScript(input, &events, &error)) << error;
        p.media.SetClockStepPerPresent(kGameFrameMillis);
        p.media.AddScriptedEvents(events);
        p.engine = testing_support::StartStandardEngine(p.media, game, tmp.path() / saveName);
        ASSERT_TRUE(p.engine);
        p.engine->UpdateRefreshRate();
    }

    TempDir tmp;
    fs::path game = tmp.path() / "demo";
};

bool SamePicture(const Surface& a, const Surface& b) {
    return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
           std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size() * sizeof(uint32_t)) == 0;
}

TEST_F(IdleSleep, SleepingThroughQuietFramesChangesNoFrame) {
    // 800 x 600: "New game" at (400, 232); in play a click anywhere advances the text, and
    // (250, 262) takes the first choice's upper button. The clicks come seldom, so that pages
    // wait (with the music and the animated click-wait icon) long enough to sleep; pointer moves
    // over the quick buttons, the backlog, the side menu and a wheel turn come in between.
    std::string input;
    for (int f = 60; f <= 120; f += 10) input += std::to_string(f) + " click 400 232\n";
    for (int f = 200; f < 2000; f += 97) input += std::to_string(f) + " click 250 262\n";
    for (const char* line : {"250 move 700 560", "333 move 300 200", "420 wheel 1",
                             "470 rclick 400 300", "640 rclick 400 300", "700 rclick 400 300",
                             "1111 move 720 570", "1500 tap 400 300", "1501 move 10 10"})
        input += std::string(line) + "\n";

    Player players[2];
    Start(players[0], input, "save0");
    Start(players[1], input, "save1");
    Engine& awake = *players[0].engine;
    Engine& sleeper = *players[1].engine;
    constexpr int kFrames = 2000;
    int asleep = 0, slept = 0, woken = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_TRUE(awake.RunPass());
        if (asleep > 0) {
            --asleep;
        } else {
            ASSERT_TRUE(sleeper.RunPass());
            EXPECT_EQ(sleeper.state().frameCounter, awake.state().frameCounter);
            EXPECT_EQ(players[1].media.GetMillis(), players[0].media.GetMillis());
            EXPECT_EQ(players[1].media.mixer().framesMixed(),
                      players[0].media.mixer().framesMixed());
            ASSERT_EQ(DumpNonZeroVariables(sleeper.vars()), DumpNonZeroVariables(awake.vars()));
            ASSERT_EQ(sleeper.state().waitKind, awake.state().waitKind);
            asleep = sleeper.SleepWhileQuiet(kFrames - frame - 1);
            slept += asleep;
            woken += asleep > 0 ? 1 : 0;
        }
        ASSERT_TRUE(SamePicture(players[1].media.BackBuffer(), players[0].media.BackBuffer()));
    }
    EXPECT_EQ(players[1].media.FramesPresented(), players[0].media.FramesPresented());
    // The run slept often, and through much of the game time.
    EXPECT_GT(woken, 50);
    EXPECT_GT(slept, kFrames / 4);
    for (Player& p : players) p.engine->Shutdown();
}

// Each part's report on the demo's first page waiting for a click: quiet (a few frames at least,
// up to the hover test and the icon's next picture) until something starts to move.
TEST_F(IdleSleep, PartsReportWhatWouldMove) {
    std::string input;
    for (int f = 60; f <= 120; f += 10) input += std::to_string(f) + " click 400 232\n";
    // The frame of the first quiet page wait (one after a hover test, so that it is not next).
    int pageFrame = -1, idle = 0;
    {
        Player p;
        Start(p, input, "save");
        Engine& e = *p.engine;
        for (int i = 0; i < 900 && pageFrame < 0; ++i) {
            ASSERT_TRUE(e.RunPass());
            if (e.state().waitKind == wait::kPageClick && e.state().frameCounter % 8 == 1 &&
                e.QuietFrames() > 0) {
                pageFrame = i;
                idle = e.QuietFrames();
            }
        }
        ASSERT_GE(pageFrame, 0) << "no quiet page wait";
        ASSERT_EQ(e.state().gameMode, mode::kScript);
        // The hover test runs on the eighth pass; the icon may change its picture sooner.
        ASSERT_LE(idle, 7);
        // Slept through, the frames are counted; then something is due.
        const int counter = e.state().frameCounter;
        e.SkipQuietFrames(idle);
        EXPECT_EQ(e.state().frameCounter, counter + idle);
        EXPECT_EQ(e.QuietFrames(), 0) << "something is due now";
        e.Shutdown();
    }

    struct Case {
        const char* name;
        std::function<void(Engine&)> start;
        bool quiet;  // the engine still reports quiet frames
    } cases[] = {
        {"nothing", [](Engine&) {}, true},
        {"a transition", [](Engine& e) { e.parts().scene->StartTransition(11); }, false},
        {"a shake", [](Engine& e) { e.parts().scene->Shake(1, 8, 500); }, false},
        {"a symbol tremble", [](Engine& e) { e.parts().scene->SetSymbolTremble(true); }, false},
        {"the window fading", [](Engine& e) { e.parts().window->CloseWindow(500); }, false},
        {"a voice", [](Engine& e) { e.parts().sound->PlayVoice("KEN01"); }, false},
        {"a multi sound", [](Engine& e) { e.parts().sound->PlayMultiSound("KNOCK"); }, false},
        {"a loop effect fading in",
         [](Engine& e) { e.parts().sound->FadeInLoopEffect("RAIN", 1, 500); }, false},
        {"a loop effect playing on", [](Engine& e) { e.parts().sound->PlayLoopEffect("RAIN", 1); },
         true},
        {"an effect playing on", [](Engine& e) { e.parts().sound->PlayEffect("CHIME"); }, true},
        {"the music fading out", [](Engine& e) { e.parts().sound->FadeOutMusic(10); }, false},
        {"a confirmation",
         [](Engine& e) { e.parts().screens->confirmations().Show("", confirm::kEndGame); }, false},
        {"auto mode counting down",
         [](Engine& e) {
             e.state().autoMode = 1;
             e.state().autoCountdown = 40;
         },
         false},
        {"auto mode with the count run out", [](Engine& e) { e.state().autoMode = 1; }, true},
        {"skip mode", [](Engine& e) { e.state().skipMode = 1; }, false},
        {"a held button", [](Engine& e) { e.state().mouseButtons = 1; }, false},
        {"a held key", [](Engine& e) { e.state().keysSeen[30] = 1; }, false},
        {"a script pause", [](Engine& e) { e.state().scriptPauseMillis = 100; }, false},
        {"text typing", [](Engine& e) { e.state().textTyping = 1; }, false},
        {"a frame hook", [](Engine& e) { e.SetFrameHook([] {}); }, false},
        {"an overlay screen", [](Engine& e) { e.state().overlayScreen = overlay::kBacklog; },
         false},
        {"a choice", [](Engine& e) { e.state().gameMode = mode::kChoice; }, false},
        {"a timed wait", [](Engine& e) { e.state().waitKind = wait::kCountdown; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh engine at the same page for each case.
        Player p;
        Start(p, input, std::string("save-") + std::to_string(&c - cases));
        Engine& e = *p.engine;
        for (int i = 0; i <= pageFrame; ++i) ASSERT_TRUE(e.RunPass());
        ASSERT_EQ(e.QuietFrames(), idle);
        c.start(e);
        if (c.quiet) {
            EXPECT_EQ(e.QuietFrames(), idle);
        } else {
            EXPECT_EQ(e.QuietFrames(), 0);
        }
        e.Shutdown();
    }
}

}  // namespace
}  // namespace velt
