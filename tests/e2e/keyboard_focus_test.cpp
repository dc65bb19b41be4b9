// The keyboard and pad focus on the battle screen and on the full-screen menu bar, in a running
// game: which buttons and entries take the focus in each state, in which order the keys move it,
// and what activating it does (the same as the mouse: an attack, the guard held as long as the
// key or pad button, an entry of the bar carried out).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/focus_navigation.h"
#include "engine/player_aids.h"
#include "engine/system_commands.h"
#include "game/config_text.h"
#include "minigames/battle_screen.h"
#include "platform/headless_media.h"
#include "platform/speech.h"
#include "support/engine_frames.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// The player has 30 HP, the opponent 60, which only attack 5 (60) takes at once. The gauge is
// full after ten steps (20 frames). The opponent's one attack winds up for a minute.
const std::vector<std::string> kTable = {
    "#RULE_ETC",    ":ORVANE", "HP,30",     "CHG_MAX,100", "CHG,10,2", "ATK_POW,10,20,30,40,60",
    ":FOE",         "HP,60",   "POW,10,10", "NAME,FOE",    "SEQ,1",    "ATK_DELAY,60000",
    "ATK_MULTI,10",
};

// A speech output that keeps what it was asked to say.
class RecordingSpeech : public SpeechOutput {
  public:
    explicit RecordingSpeech(std::vector<std::string>* said) : said_(said) {}
    void Say(const std::string& utf8, bool) override { said_->push_back(utf8); }
    void Stop() override {}
    std::string name() const override { return "recording"; }

  private:
    std::vector<std::string>* said_;
};

class FocusGame : public ::testing::Test {
  protected:
    void Start(int width, int height, const std::vector<std::string>& start) {
        const fs::path dir = tmp.path();
        std::string error;
        auto config =
            BuildConfigFromText("screen.preset = 255\nscreen.width = " + std::to_string(width) +
                                    "\nscreen.height = " + std::to_string(height) + "\n",
                                &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
        auto archive =
            testing_support::CompileScriptArchive(std::map<std::string, std::vector<std::string>>{
                {"_START", start}, {"MAPCTRL", kTable}});
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
        // A new engine on a new media layer for each start.
        engine.reset();
        media = std::make_unique<HeadlessMedia>();
        media->SetClockStepPerPresent(16);
        // A wide display mode for the full screen of a 640 x 480 game.
        media->SetDisplayModes({{854, 480, 32, 60}});
        engine = testing_support::StartStandardEngine(*media, dir, dir / "save");
        ASSERT_TRUE(engine);
        // The pointer away from the menu bar's strip at the top and from the battle's buttons.
        media->InjectMouseMove(width / 8, height / 2);
        // The focused entry is read aloud.
        said.clear();
        engine->aids().SetSpeech(std::make_unique<RecordingSpeech>(&said));
        engine->aids().settings().selfVoicing = true;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) testing_support::RunOneFrame(*engine, *media);
    }
    // A key pressed for one frame.
    void Key(int code) {
        media->InjectKey(code, true);
        Frames(1);
        media->InjectKey(code, false);
        Frames(2);
    }
    void Pad(int button) {
        media->InjectPadButton(button, true);
        Frames(1);
        media->InjectPadButton(button, false);
        Frames(2);
    }
    void StartBattle(int width, int height) {
        Start(width, height, {"@TITLEMODE 0", "!V1=1", "@MAP FOE", "!V2=V100+10", "@STOP"});
        for (int i = 0; i < 100 && engine->state().gameMode != mode::kBattle; ++i) Frames(1);
        ASSERT_EQ(engine->state().gameMode, mode::kBattle);
        battle = engine->parts().battle;
        ASSERT_TRUE(battle && battle->game());
    }
    FocusRect Focused() const {
        const FocusRect* f = engine->aids().focus().focused();
        return f ? *f : FocusRect{-1, -1, 0, 0};
    }

    TempDir tmp;
    std::unique_ptr<HeadlessMedia> media;
    std::unique_ptr<Engine> engine;
    std::vector<std::string> said;
    BattleScreen* battle = nullptr;
};

// The six buttons, in game-screen pixels, as the battle places its picture on three screen sizes:
// 1:1, scaled to half, and 1:1 centred on a larger screen. Up climbs from attack 1 to attack 5,
// Down goes back and on to the guard below attack 1; Tab goes through them in their order.
TEST_F(FocusGame, TheBattleButtonsTakeTheFocusOnEveryScreenSize) {
    enum { kA1, kA2, kA3, kA4, kA5, kGuard };
    struct Case {
        int width, height;
        std::vector<FocusRect> buttons;  // attack 1-5, guard
    } cases[] = {
        {1024,
         768,
         {{462, 527, 99, 99},
          {462, 423, 99, 99},
          {462, 318, 99, 99},
          {462, 214, 99, 99},
          {395, 32, 231, 179},
          {389, 649, 245, 115}}},
        {512,
         384,
         {{231, 263, 49, 50},
          {231, 211, 49, 50},
          {231, 159, 49, 49},
          {231, 107, 49, 49},
          {197, 16, 116, 89},
          {194, 324, 123, 58}}},
        {1280,
         960,
         {{590, 623, 99, 99},
          {590, 519, 99, 99},
          {590, 414, 99, 99},
          {590, 310, 99, 99},
          {523, 128, 231, 179},
          {517, 745, 245, 115}}},
    };
    // Keys pressed one after another, and the button focused after each.
    const std::vector<std::pair<int, int>> moves = {
        {key::kUp, kA1},  // the first key shows the focus where the battle starts it
        {key::kUp, kA2},      {key::kUp, kA3},   {key::kUp, kA4},   {key::kUp, kA5},
        {key::kDown, kA4},    {key::kDown, kA3}, {key::kDown, kA2}, {key::kDown, kA1},
        {key::kDown, kGuard}, {key::kTab, kA1},  {key::kTab, kA2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        StartBattle(c.width, c.height);
        const FocusScene scene = CollectFocusTargets(*engine);
        EXPECT_EQ(scene.targets, c.buttons);
        EXPECT_EQ(scene.startFocus, 0);
        for (size_t i = 0; i < moves.size(); ++i) {
            SCOPED_TRACE("move " + std::to_string(i));
            Key(moves[i].first);
            EXPECT_EQ(Focused(), c.buttons[static_cast<size_t>(moves[i].second)]);
            // The pointer stands on the focused button, and the battle sees it there.
            EXPECT_EQ(battle->hovered(), moves[i].second + 1);
        }
    }
}

// Enter held on the guard holds it as the mouse button does, and so does the pad's A; A on
// attack 5 with a full gauge wins, and the focus then leaves the battle with it.
TEST_F(FocusGame, TheBattleIsPlayedWithTheKeysAndThePad) {
    StartBattle(1024, 768);
    Key(key::kDown);  // the focus shows on attack 1
    Key(key::kDown);  // the guard
    ASSERT_EQ(battle->hovered(), battle_button::kGuard);
    EXPECT_EQ(said, (std::vector<std::string>{"攻撃1", "ガード"}));
    media->InjectKey(key::kEnter, true);
    Frames(20);
    EXPECT_TRUE(battle->game()->guarding());
    media->InjectKey(key::kEnter, false);
    Frames(3);
    EXPECT_FALSE(battle->game()->guarding());

    media->InjectPadButton(pad::kA, true);
    Frames(20);
    EXPECT_TRUE(battle->game()->guarding());
    media->InjectPadButton(pad::kA, false);
    Frames(3);
    EXPECT_FALSE(battle->game()->guarding());
    EXPECT_EQ(engine->state().mouseButtons, 0);

    // Attack 5: the gauge fills while the guard is let go.
    for (int i = 0; i < 5; ++i) Pad(pad::kUp);
    ASSERT_EQ(battle->hovered(), 5);
    Frames(40);
    ASSERT_EQ(battle->game()->levels(), 5);
    Pad(pad::kA);
    Frames(10);
    EXPECT_NE(engine->state().gameMode, mode::kBattle);
    EXPECT_EQ(engine->vars().banks().v[100], 1);
    EXPECT_EQ(engine->vars().banks().v[2], 11);
    EXPECT_EQ(engine->state().mouseButtons, 0);  // no click is left held after the battle
    for (const FocusRect& t : CollectFocusTargets(*engine).targets)
        EXPECT_NE(t, (FocusRect{395, 32, 231, 179}));
}

// The menu bar of the full-screen modes: F10 opens it with the focus on its first enabled entry,
// Tab (and Right) go along its enabled entries and wrap around, Escape closes it. The entries
// reached in each state:
TEST_F(FocusGame, TheMenuBarEntriesTakeTheFocusInEachState) {
    struct Case {
        const char* what;
        std::function<void(Engine&)> setUp;
        std::vector<int> entries;
    } cases[] = {
        {"playing", [](Engine&) {}, {1, 2, 3, 4, 5, 6}},
        {"saving switched off", [](Engine& e) { e.vars().SetS(0, 1); }, {1, 2, 4, 5, 6}},
        {"the title screen",
         [](Engine& e) { SystemScreensOf(e)->SetTitleMode(1); },
         {1, 3, 4, 5, 6}},
        {"the save/load screen open", [](Engine& e) { e.OpenOverlay(overlay::kSaveLoad); }, {1, 2}},
        {"a recollection", [](Engine& e) { e.SetPlayKind(2); }, {1, 2, 3, 4, 5, 6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start(640, 480, {"@TITLEMODE 0", "!V1=1", "@SLEEP 30000"});
        SystemScreens* screens = SystemScreensOf(*engine);
        ASSERT_TRUE(screens);
        ASSERT_EQ(screens->SwitchScreenMode(1), 0);
        Frames(5);
        c.setUp(*engine);
        Frames(2);
        Key(aid_key::kMenuBar);
        ASSERT_TRUE(screens->menuBar().open());
        for (size_t i = 0; i <= c.entries.size(); ++i) {
            // Once round, and back to the first.
            const int entry = c.entries[i % c.entries.size()];
            SCOPED_TRACE(entry);
            // The highlight stays inside the bar's cell at the top of the window.
            EXPECT_EQ(Focused(), (FocusRect{(entry - 1) * 120 + 5, 5, 110, 14}));
            EXPECT_EQ(screens->menuBar().hovered(), entry);
            Key(i % 2 ? key::kTab : key::kRight);
            EXPECT_TRUE(screens->menuBar().open());
        }
        Key(key::kEscape);
        EXPECT_FALSE(screens->menuBar().open());
        EXPECT_EQ(screens->OpenMenu(), 0);
    }
}

// What an entry does, reached by the keys or the pad: Enter on "save" opens the save/load screen,
// the pad's Back opens the bar and B closes it, Left from the first entry wraps to "window", and
// A there goes back to window mode, where F10 opens nothing.
TEST_F(FocusGame, TheMenuBarEntriesAreCarriedOutWithTheKeysAndThePad) {
    Start(640, 480, {"@TITLEMODE 0", "!V1=1", "@SLEEP 30000"});
    SystemScreens* screens = SystemScreensOf(*engine);
    ASSERT_TRUE(screens);
    ASSERT_EQ(screens->SwitchScreenMode(1), 0);
    Frames(5);
    Key(aid_key::kMenuBar);
    Key(key::kRight);
    Key(key::kRight);
    ASSERT_EQ(screens->menuBar().hovered(), bar_entry::kSave);
    EXPECT_EQ(said, (std::vector<std::string>{"終了", "タイトルへ", "保存"}));
    Key(key::kEnter);
    Frames(5);
    EXPECT_FALSE(screens->menuBar().open());
    EXPECT_EQ(engine->state().overlayScreen, overlay::kSaveLoad);
    engine->CloseOverlay();
    Frames(5);

    Pad(pad::kBack);
    ASSERT_TRUE(screens->menuBar().open());
    Pad(pad::kB);
    EXPECT_FALSE(screens->menuBar().open());
    Frames(10);
    EXPECT_FALSE(screens->menuBar().open());  // the pointer left the bar with the focus
    Pad(pad::kBack);
    Pad(pad::kLeft);
    ASSERT_EQ(screens->menuBar().hovered(), bar_entry::kWindowMode);
    Pad(pad::kA);
    Frames(5);
    EXPECT_EQ(screens->screenMode(), 0);
    EXPECT_FALSE(screens->menuBar().open());
    Key(aid_key::kMenuBar);
    EXPECT_FALSE(screens->menuBar().open());
}

}  // namespace
}  // namespace velt
