// The player actions behind the quick buttons, run with a real message window (no glyphs) and
// a record of what they open, play and ask for: fast-forward by the skip setting, automatic
// mode, hiding the window, and the actions that wait for the save control and the play kind.
#include "engine/player_actions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/installation_settings.h"
#include "platform/headless_media.h"
#include "script/variables.h"
#include "text/glyph_system.h"
#include "text/message_window.h"

namespace velt {
namespace {

// Solid pictures for the window and its quick buttons.
class PictureHost : public TextWindowHost {
  public:
    explicit PictureHost(MediaLayer& media) : media_(media) {}
    std::map<std::string, std::pair<int, int>> pictures;  // name -> width, height

    PixelBufferHandle LoadPicture(std::string_view name) override {
        auto it = pictures.find(std::string(name));
        if (it == pictures.end()) return -1;
        PixelBufferHandle b = media_.CreatePixelBuffer(it->second.first, it->second.second);
        media_.FillPixelBuffer(b, 255, 255, 255, 255);
        return b;
    }

  private:
    MediaLayer& media_;
};

// A record of what the actions asked for.
class FakeTargets : public PlayerActionTargets {
  public:
    std::vector<std::string> calls;
    std::vector<int> sounds;

    void PlaySystemSound(int n) override { sounds.push_back(n); }
    void StopVoice() override { calls.push_back("stop voice"); }
    void OpenBacklog() override { calls.push_back("backlog"); }
    void QuickSave() override { calls.push_back("quick save"); }
    void QuickLoad() override { calls.push_back("quick load"); }
    void OpenSaveLoad(bool load) override { calls.push_back(load ? "load" : "save"); }
    void OpenConfig() override { calls.push_back("config"); }
    void AskConfirmation(int kind) override { calls.push_back("confirm " + std::to_string(kind)); }
};

class PlayerActions : public ::testing::Test {
  protected:
    PlayerActions() {
        settings.windowNormal = {24, 30, 20, 3, 600, 120, 20, 340, 560, 100, 16, 12};
        settings.windowFull = {32, 40, 30, 12, 0, 0, 0, 0, 1000, 600, 40, 50};
        host.pictures["sys_tw"] = {600, 120};
    }
    // The window; with buttons 1 and 4-8 present, shown, in a game in game mode 1.
    void Make(bool withButtons) {
        if (withButtons) {
            for (int i : {1, 4, 5, 6, 7, 8}) {
                char name[16];
                std::snprintf(name, sizeof name, "SYS_QB%02dA", i);
                host.pictures[name] = {20, 10};
                settings.quickButtons[static_cast<size_t>(i - 1)] = {30 * i, 100};
            }
        }
        window = std::make_unique<TextWindow>(media, vars, state, glyphs, settings, host);
        window->LoadWindowParts();
        if (withButtons) {
            window->OpenWindow(0);
            state.gameMode = mode::kScript;
            vars.SetS(1, 1);  // in a game
        }
    }
    bool Run(int index) { return RunPlayerAction(index, *window, state, vars, targets); }
    int S(size_t n) const { return vars.S(n); }

    HeadlessMedia media;
    VariableStore vars;
    GameState state;
    GlyphSystem glyphs{media};
    InstallationSettings settings;
    PictureHost host{media};
    FakeTargets targets;
    std::unique_ptr<TextWindow> window;
};

TEST_F(PlayerActions, AutoButtonPrimesTheCountdownOnlyWhileAClickIsAwaited) {
    Make(false);
    state.gameMode = mode::kScript;
    vars.SetG(69, 255);  // speed 1
    state.waitKind = wait::kNone;
    ASSERT_TRUE(Run(4));
    EXPECT_EQ(state.autoMode, 1);
    EXPECT_EQ(state.autoCountdown, 0);
    // A 30-byte line ends (31 with its end); a page wait then starts the countdown.
    window->text().hooks().lineLaidOut(31);
    EXPECT_EQ(state.autoCountdown, 14);
    window->ClickWaitReached(false);
    EXPECT_EQ(state.autoCountdown, AutoWaitFrames(20, 1));

    state.textTyping = 1;
    ASSERT_TRUE(Run(4));  // off: the page keeps typing by itself
    EXPECT_EQ(state.autoMode, 0);
    EXPECT_EQ(state.autoCountdown, 0);
    EXPECT_EQ(state.textTyping, 2);

    state.textTyping = 0;
    state.waitKind = wait::kPageClick;
    ASSERT_TRUE(Run(4));
    EXPECT_EQ(state.autoCountdown, AutoWaitFrames(10, 1));
    EXPECT_EQ(targets.sounds, (std::vector<int>{9, 9, 9}));
}

TEST_F(PlayerActions, SkipButtonBySkipSettingAndReadText) {
    Make(true);
    struct Case {
        int g65, read, skip, second;  // before
        int skipAfter, secondAfter, s8After;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 1, 0, 1}, {0, 1, 1, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0}, {1, 1, 0, 0, 1, 1, 7},
        {1, 0, 1, 0, 0, 1, 0}, {1, 0, 0, 1, 0, 0, 0}, {2, 0, 0, 1, 1, 0, 1}, {2, 1, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        vars.SetG(65, c.g65);
        vars.SetS(809, c.read);
        vars.SetS(8, 7);  // unchanged where the setting leaves it alone
        state.skipMode = c.skip;
        state.secondSkipFlag = c.second;
        state.autoMode = 3;
        targets.calls.clear();
        ASSERT_TRUE(Run(1));
        const std::string what = std::to_string(c.g65) + "/" + std::to_string(c.read) + "/" +
                                 std::to_string(c.skip) + std::to_string(c.second);
        EXPECT_EQ(state.skipMode, c.skipAfter) << what;
        EXPECT_EQ(state.secondSkipFlag, c.secondAfter) << what;
        EXPECT_EQ(vars.S(8), c.s8After) << what;
        EXPECT_EQ(state.autoMode, 0) << what;
        EXPECT_EQ(targets.calls.size(), c.skipAfter ? 1u : 0u) << what;  // the voice stops
    }
}

TEST_F(PlayerActions, ActionsWaitForTheirScreenAndState) {
    Make(true);
    struct Case {
        int index, s0, s1;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {5, 0, 1, {"quick save"}},
        {5, 1, 1, {}},
        {6, 1, 1, {"quick load"}},
        {6, 2, 1, {}},
        {8, 1, 1, {"load"}},
        {9, 2, 1, {"config"}},
        {9, 3, 1, {}},
        {3, 0, 1, {"backlog"}},
        {11, 0, 1, {"confirm 2"}},
        {15, 0, 2, {"confirm 8"}},
    };
    for (const Case& c : cases) {
        vars.SetS(0, c.s0);
        vars.SetS(1, c.s1);
        targets.calls.clear();
        Run(c.index);
        EXPECT_EQ(targets.calls, c.calls) << c.index << " with S0 " << c.s0;
    }
    state.overlayScreen = overlay::kConfig;  // nothing while a screen is open
    EXPECT_FALSE(Run(9));
}

TEST_F(PlayerActions, HideButtonHidesTheShownWindowByThePlayer) {
    Make(true);
    ASSERT_TRUE(Run(2));
    EXPECT_EQ(state.overlayScreen, overlay::kWindowHidden);
    EXPECT_EQ(S(14), 0);
    EXPECT_TRUE(window->fading());
    state.overlayScreen = overlay::kNone;
    window->OnRestored();  // the next click opens it again over half a second
    while (window->fading()) window->DrawMessageWindow();
    EXPECT_EQ(S(14), 1);
}

}  // namespace
}  // namespace velt
