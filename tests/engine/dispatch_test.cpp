// Per-frame dispatch: system input, the step loop, waits, keys and ResetScene.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/test_subsystems.h"
#include "platform/headless_media.h"

namespace velt {
namespace {

class Dispatch : public ::testing::Test {
  protected:
    void SetUp() override { Make(InstallationSettings{}); }

    void Make(InstallationSettings settings) {
        engine = std::make_unique<Engine>(media, std::move(settings));
        auto sc = std::make_unique<CountingScene>(media);
        auto in = std::make_unique<ScriptedInterpreter>(media);
        auto wi = std::make_unique<RecordingWindow>();
        auto sv = std::make_unique<RecordingSaveService>();
        auto me = std::make_unique<FakeSystemMenu>();
        auto so = std::make_unique<FakeSound>();
        scene = sc.get(), interp = in.get(), window = wi.get(), save = sv.get();
        menu = me.get(), sound = so.get();
        engine->Install(std::move(sc));
        engine->Install(std::move(in));
        engine->Install(std::move(wi));
        engine->Install(std::move(sv));
        engine->Install(std::move(me));
        engine->Install(std::move(so));
        engine->SetUpWindow();
        ASSERT_EQ(media.MediaInit(), 0);
        engine->UpdateRefreshRate();  // 60 Hz: one game frame per pass
        interp->stepMillis = 3;
        state().gameMode = mode::kScript;
        engine->SetPlayKind(1);
        engine->vars().SetS(14, 1);  // message window shown
        media.InjectMouseMove(100, 100);
        Pass();  // settle the pointer
        interp->steps = 0;
        window->hovers = 0;
    }

    GameState& state() { return engine->state(); }
    void Pass(int n = 1) {
        for (int i = 0; i < n; ++i) ASSERT_TRUE(engine->RunPass());
    }
    // A key held for one pass, then released for one pass.
    void Tap(int code) {
        media.InjectKey(code, true);
        Pass();
        media.InjectKey(code, false);
        Pass();
    }

    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    CountingScene* scene = nullptr;
    ScriptedInterpreter* interp = nullptr;
    RecordingWindow* window = nullptr;
    RecordingSaveService* save = nullptr;
    FakeSystemMenu* menu = nullptr;
    FakeSound* sound = nullptr;
};

TEST_F(Dispatch, StepLoopBudgetAndCredits) {
    struct Case {
        const char* name;
        int stepMillis;
        std::deque<int> answers;
        int credit, secondCredit;
        int wantSteps;
    } cases[] = {
        {"3 ms steps fill the 12 ms budget", 3, {}, 0, 0, 5},
        {"a blocked step ends the loop at once", 0, {0, 0, 1}, 0, 0, 3},
        {"other answers step again regardless of the budget", 13, {2, 2, 0}, 0, 0, 3},
        {"credits buy steps past a block", 0, {1, 1, 1, 1}, 2, 0, 3},
        {"then the second credit", 0, {1, 1, 1, 1, 1}, 1, 2, 4},
    };
    for (const auto& c : cases) {
        interp->stepMillis = c.stepMillis;
        interp->answers = c.answers;
        interp->steps = 0;
        state().stepCredit = c.credit;
        engine->vars().SetS(29, c.secondCredit);
        Pass();
        EXPECT_EQ(interp->steps, c.wantSteps) << c.name;
        EXPECT_EQ(state().stepCredit, 0) << c.name;
    }

    // With no time passing (the virtual clock) a script that never waits still ends the frame.
    interp->stepMillis = 0;
    interp->steps = 0;
    state().stepCredit = 1 << 30;
    Pass();
    EXPECT_EQ(interp->steps, kMaxStepsPerFrame);
    state().stepCredit = 0;

    // A command that breaks the loop also drops the remaining credit once none is left to use.
    struct BreakingInterpreter : ScriptedInterpreter {
        using ScriptedInterpreter::ScriptedInterpreter;
        GameState* s = nullptr;
        int Step() override {
            s->stepBreak = 1;
            return ScriptedInterpreter::Step();
        }
    };
    // A step that leaves the script mode hands the frame over.
    struct EndingInterpreter : ScriptedInterpreter {
        using ScriptedInterpreter::ScriptedInterpreter;
        GameState* s = nullptr;
        int Step() override {
            s->gameMode = mode::kStopped;
            return ScriptedInterpreter::Step();
        }
    };
    auto e = std::make_unique<EndingInterpreter>(media);
    e->s = &state();
    auto* ending = e.get();
    engine->Install(std::move(e));
    Pass();
    EXPECT_EQ(ending->steps, 1);
    state().gameMode = mode::kScript;

    auto b = std::make_unique<BreakingInterpreter>(media);
    b->s = &state();
    auto* breaking = b.get();
    engine->Install(std::move(b));
    state().stepCredit = 2;
    Pass();
    EXPECT_EQ(breaking->steps, 3);
    EXPECT_EQ(state().stepBreak, 0);
}

TEST_F(Dispatch, ScriptPauseLastsSevenFramesForOneHundredMillis) {
    state().scriptPauseMillis = 100;
    int pausedFrames = 0;
    while (interp->steps == 0 && pausedFrames < 20) {
        Pass();
        if (interp->steps == 0) ++pausedFrames;
    }
    EXPECT_EQ(pausedFrames, 7);
}

TEST_F(Dispatch, InactiveWindowIgnoresInputWhileTheGameRunsOn) {
    media.InjectWindowActive(false);
    media.InjectKey(key::kA, true);
    media.InjectKey(key::kSpace, true);
    media.InjectMouseButton(kMouseLeft, true);
    state().waitKind = wait::kClick;
    Pass(3);
    EXPECT_EQ(state().autoMode, 0);
    EXPECT_EQ(state().overlayScreen, overlay::kNone);
    EXPECT_EQ(state().waitKind, wait::kClick);
    EXPECT_EQ(scene->composed, 4);
    EXPECT_GT(sound->updates, 3);
    state().waitKind = wait::kNone;
    Pass();
    EXPECT_GT(interp->steps, 0);  // the script runs on
}

TEST_F(Dispatch, OpenConfirmationOrMenuSwallowsKeys) {
    for (int which = 0; which < 2; ++which) {
        menu->confirmation = which == 0;
        menu->state = which == 1 ? 3 : 0;
        Tap(key::kA);
        Tap(key::kSpace);
        EXPECT_EQ(state().autoMode, 0) << which;
        EXPECT_EQ(state().overlayScreen, overlay::kNone) << which;
        EXPECT_EQ(interp->steps, 0) << which;  // and the game mode gets no frame
    }
    menu->confirmation = false;
    menu->state = 0;
    Tap(key::kA);
    EXPECT_EQ(state().autoMode, 1);
}

TEST_F(Dispatch, HoldingCtrlSkipsAPageWaitInTheSameFrame) {
    state().waitKind = wait::kPageClick;
    sound->voicePlaying = true;
    media.InjectKey(key::kLeftCtrl, true);
    Pass();
    EXPECT_EQ(state().skipMode, 1);
    EXPECT_EQ(state().ctrlSkip, 1);
    EXPECT_EQ(engine->vars().S(8), 1);
    EXPECT_FALSE(sound->voicePlaying);
    EXPECT_EQ(window->pageEnds, 1);
    EXPECT_EQ(state().waitKind, wait::kNone);
    EXPECT_GT(interp->steps, 0);
    media.InjectKey(key::kLeftCtrl, false);
    Pass();
    EXPECT_EQ(state().skipMode, 0);
    EXPECT_EQ(state().ctrlSkip, 0);
    EXPECT_EQ(engine->vars().S(8), 0);
}

TEST_F(Dispatch, SpaceHidesAndRestoresWithoutAdvancing) {
    state().waitKind = wait::kPageClick;
    Tap(key::kSpace);
    EXPECT_EQ(state().overlayScreen, overlay::kWindowHidden);
    EXPECT_EQ(window->hidden, 1);
    Tap(key::kSpace);
    EXPECT_EQ(state().overlayScreen, overlay::kNone);
    EXPECT_EQ(window->restored, 1);
    // A click on the hidden window restores it too, and neither advances the text.
    Tap(key::kSpace);
    media.InjectMouseButton(kMouseLeft, true);
    Pass();
    media.InjectMouseButton(kMouseLeft, false);
    Pass();
    EXPECT_EQ(state().overlayScreen, overlay::kNone);
    EXPECT_EQ(window->restored, 2);
    EXPECT_EQ(state().waitKind, wait::kPageClick);
    EXPECT_EQ(window->pageEnds, 0);
    EXPECT_EQ(window->refreshes, 2);  // the quick buttons after each overlay closed
}

// A click or a key stroke that began and ended between two frames reaches the handlers as a
// press and then a release; when the press is consumed, the release follows in the next frame.
TEST_F(Dispatch, PressAndReleaseBetweenTwoFramesBothReachTheHandlers) {
    using Log = std::vector<std::string>;
    auto click = [&] {
        media.InjectMouseButton(kMouseLeft, true);
        media.InjectMouseButton(kMouseLeft, false);
    };
    state().waitKind = wait::kPageClick;
    click();
    Pass();
    EXPECT_EQ(state().waitKind, wait::kNone);
    EXPECT_EQ(window->pageEnds, 1);
    EXPECT_EQ(menu->buttons, (Log{"press 1"}));
    Pass();
    EXPECT_EQ(menu->buttons, (Log{"press 1", "release 1"}));
    EXPECT_EQ(state().mouseButtons, 0);

    // Two clicks in one frame: the first completes the typing, the second ends the wait.
    menu->buttons.clear();
    state().waitKind = wait::kPageClick;
    state().textTyping = 1;
    click();
    click();
    Pass();
    EXPECT_EQ(window->typingCompleted, 1);
    EXPECT_EQ(state().waitKind, wait::kPageClick);
    state().textTyping = 0;
    Pass(2);
    EXPECT_EQ(state().waitKind, wait::kNone);
    EXPECT_EQ(window->pageEnds, 2);
    EXPECT_EQ(menu->buttons, (Log{"press 1", "release 1", "press 1", "release 1"}));

    // Key strokes: A toggles the automatic mode; Ctrl stops the voice and its release ends the
    // skip in the same frame (neither is consumed); Enter acts as a left press.
    media.InjectKey(key::kA, true);
    media.InjectKey(key::kA, false);
    Pass();
    EXPECT_EQ(state().autoMode, 1);
    state().autoMode = 0;
    sound->voicePlaying = true;
    const int stops = sound->voiceStops;
    media.InjectKey(key::kLeftCtrl, true);
    media.InjectKey(key::kLeftCtrl, false);
    Pass();
    EXPECT_EQ(sound->voiceStops, stops + 1);
    EXPECT_EQ(state().skipMode, 0);
    EXPECT_EQ(state().ctrlHeld, 0);
    state().waitKind = wait::kClick;
    media.InjectKey(key::kEnter, true);
    media.InjectKey(key::kEnter, false);
    Pass();
    EXPECT_EQ(state().waitKind, wait::kNone);

    // While the window is inactive they are dropped, and stay dropped when it is active again.
    menu->buttons.clear();
    media.InjectWindowActive(false);
    state().waitKind = wait::kClick;
    click();
    media.InjectKey(key::kA, true);
    media.InjectKey(key::kA, false);
    Pass();
    media.InjectWindowActive(true);
    Pass(2);
    EXPECT_EQ(state().waitKind, wait::kClick);
    EXPECT_EQ(state().autoMode, 0);
    EXPECT_TRUE(menu->buttons.empty());
}

TEST_F(Dispatch, StillPointerGetsAHoverEveryEighthPass) {
    int start = state().frameCounter;  // 1 after the settling pass
    Pass(16);
    int multiples = 0;
    for (int c = start; c < start + 16; ++c) multiples += c % 8 == 0;
    EXPECT_EQ(window->hovers, multiples);
    media.InjectMouseMove(101, 100);
    Pass();
    EXPECT_EQ(window->hovers, multiples + 1);
    EXPECT_EQ(state().mouseX, 101);
}

TEST_F(Dispatch, LeftPressByWaitKind) {
    struct Case {
        int waitKind, typing;
        int wantWait, wantPageEnds, wantTypingCompleted;
    } cases[] = {
        {wait::kNone, 0, wait::kNone, 0, 1},
        {wait::kPageClick, 1, wait::kPageClick, 0, 1},  // finishes the typing first
        {wait::kPageClick, 0, wait::kNone, 1, 0},
        {wait::kClick, 0, wait::kNone, 0, 0},
        {wait::kVoice, 0, wait::kNone, 0, 0},
        {wait::kVoiceAndEffect, 0, wait::kNone, 0, 0},
        {wait::kCountdown, 0, wait::kCountdown, 0, 0},  // a press does not end a countdown
    };
    for (const auto& c : cases) {
        window->pageEnds = window->typingCompleted = 0;
        state().waitKind = c.waitKind;
        state().textTyping = c.typing;
        EXPECT_TRUE(engine->HandleMousePress(kMouseLeft));
        EXPECT_EQ(state().waitKind, c.wantWait) << c.waitKind;
        EXPECT_EQ(window->pageEnds, c.wantPageEnds) << c.waitKind;
        EXPECT_EQ(window->typingCompleted, c.wantTypingCompleted) << c.waitKind;
    }
    state().waitKind = wait::kClick;
    EXPECT_FALSE(engine->HandleMousePress(kMouseRight));
    state().skipMode = 1;
    EXPECT_TRUE(engine->HandleMousePress(kMouseLeft));  // only ends the skip
    EXPECT_EQ(state().skipMode, 0);
    EXPECT_EQ(state().waitKind, wait::kClick);
    state().mouseY = -1;  // above the picture
    EXPECT_FALSE(engine->HandleMousePress(kMouseLeft));
}

TEST_F(Dispatch, WaitsEndByTheirConditions) {
    state().waitKind = wait::kVoice;
    sound->voicePlaying = true;
    Pass();
    EXPECT_EQ(state().waitKind, wait::kVoice);
    sound->voicePlaying = false;
    Pass();
    EXPECT_EQ(state().waitKind, wait::kNone);

    state().waitKind = wait::kCountdown;
    scene->countdown = 2;
    Pass();
    EXPECT_EQ(state().waitKind, wait::kCountdown);
    scene->countdown = 0;
    Pass();
    EXPECT_EQ(state().waitKind, wait::kNone);

    // The automatic advance holds at 1 while the voice plays, then ends the page.
    state().waitKind = wait::kPageClick;
    state().autoMode = 1;
    state().autoCountdown = 2;
    sound->voicePlaying = true;
    Pass(3);
    EXPECT_EQ(state().autoCountdown, 1);
    EXPECT_EQ(state().waitKind, wait::kPageClick);
    sound->voicePlaying = false;
    Pass();
    EXPECT_EQ(state().waitKind, wait::kNone);
    EXPECT_EQ(window->pageEnds, 1);
}

TEST_F(Dispatch, DisabledKeysDoNothing) {
    InstallationSettings settings;
    settings.disabledKeys.autoMode = true;
    settings.disabledKeys.saveLoad = true;
    Make(settings);
    Tap(key::kA);
    Tap(key::kS);
    EXPECT_EQ(state().autoMode, 0);
    EXPECT_EQ(save->quickSaves, 0);
    Make(InstallationSettings{});
    Tap(key::kS);
    EXPECT_EQ(save->quickSaves, 1);
}

TEST_F(Dispatch, WindowScaleFollowsTheSizeMode) {
    struct Case {
        int sizeMode;
        double userScale, want;
    } cases[] = {{0, 1.5, 1.5}, {0, 0.5, 0.5}, {1, 1.5, 1.0}, {2, 1.5, 1.5}, {2, 0.5, 1.0}};
    for (const auto& c : cases) {
        InstallationSettings settings;
        settings.windowSizeMode = c.sizeMode;
        media.SetWindowScale(1.0, -1.0);
        Make(settings);
        media.SetWindowScale(c.userScale, -1.0);
        Pass();
        double x = 0, y = 0;
        media.GetWindowScale(&x, &y);
        EXPECT_DOUBLE_EQ(state().windowScale, c.want) << c.sizeMode << " " << c.userScale;
        EXPECT_DOUBLE_EQ(x, c.want) << c.sizeMode << " " << c.userScale;
    }
}

TEST_F(Dispatch, DroppedScriptFileStartsThatScript) {
    state().gameMode = mode::kChoice;
    state().waitKind = wait::kVoice;
    media.InjectDroppedFile("/elsewhere/first.S");
    media.InjectDroppedFile("/elsewhere/dir/Scene01.S");
    Pass();
    ASSERT_EQ(interp->started.size(), 1u);
    EXPECT_EQ(interp->started[0], "Scene01");
    EXPECT_EQ(state().gameMode, mode::kScript);
    EXPECT_EQ(state().waitKind, wait::kNone);
    EXPECT_EQ(scene->resets, 1);
    EXPECT_EQ(engine->vars().S(70), 320);  // character positions for a 640-wide screen
    EXPECT_EQ(media.GetDroppedFileCount(), 0);
}

TEST_F(Dispatch, ResetSceneReturnsToThePlainScript) {
    state().gameMode = mode::kClickMap;
    state().overlayScreen = overlay::kConfig;
    state().waitKind = wait::kEffect;
    engine->SetPlayKind(2);
    for (int n : {14, 15, 20, 26}) engine->vars().SetS(n, 5);
    engine->ResetScene();
    EXPECT_EQ(state().gameMode, mode::kScript);
    EXPECT_EQ(state().overlayScreen, overlay::kNone);
    EXPECT_EQ(state().waitKind, wait::kNone);
    EXPECT_EQ(engine->PlayKind(), 0);
    for (int n : {14, 15, 20, 26}) EXPECT_EQ(engine->vars().S(n), 0) << n;

    state().gameMode = mode::kRoll;  // the roll ends but the mode stays for its own exit
    engine->ResetScene();
    EXPECT_EQ(state().gameMode, mode::kRoll);
}

// The open overlay's screen and the current game mode's screen get the frame, the pointer, the
// buttons and the wheel as the dispatch routes them; a press the screen answers with "back"
// closes it.
TEST_F(Dispatch, RegisteredScreensGetTheirFrameAndInput) {
    using Log = std::vector<std::string>;
    // The pointer's periodic hover comes on its own; each step looks at the rest.
    auto take = [](Log& log, bool keepHovers = false) {
        Log rest;
        for (const auto& entry : log)
            if (keepHovers || entry != "hover") rest.push_back(entry);
        log.clear();
        return rest;
    };
    auto click = [&](int bit) {
        media.InjectMouseButton(bit, true);
        Pass();
        media.InjectMouseButton(bit, false);
        Pass();
    };

    // Without a screen the backlog is not opened and the script runs on.
    Tap(key::kBackspace);
    EXPECT_EQ(state().overlayScreen, overlay::kNone);

    Log backlogLog;
    auto backlog = std::make_unique<RecordingScreen>(backlogLog);
    RecordingScreen* backlogScreen = backlog.get();
    engine->RegisterOverlayScreen(overlay::kBacklog, std::move(backlog));
    media.InjectKey(key::kBackspace, true);
    Pass();
    media.InjectKey(key::kBackspace, false);
    EXPECT_EQ(state().overlayScreen, overlay::kBacklog);
    EXPECT_EQ(take(backlogLog), (Log{"open 0"}));
    interp->steps = 0;
    Pass();
    EXPECT_EQ(take(backlogLog), (Log{"frame"}));
    EXPECT_EQ(interp->steps, 0);  // the overlay has the frame, not the script
    media.InjectMouseMove(120, 100);
    Pass();
    EXPECT_EQ(take(backlogLog, true), (Log{"hover", "frame"}));
    click(kMouseLeft);
    EXPECT_EQ(take(backlogLog), (Log{"press 1", "release 1"}));  // both consumed
    media.InjectWheel(1);
    Pass();
    EXPECT_EQ(take(backlogLog), (Log{"wheel 1"}));
    // Right button as "back": the screen closes and the quick buttons come back.
    backlogScreen->pressAnswer = ScreenPress::kBack;
    const int refreshes = window->refreshes;
    media.InjectMouseButton(kMouseRight, true);
    Pass();
    EXPECT_EQ(take(backlogLog), (Log{"press 2", "close"}));
    EXPECT_EQ(state().overlayScreen, overlay::kNone);
    media.InjectMouseButton(kMouseRight, false);
    Pass();
    EXPECT_EQ(window->refreshes, refreshes + 1);
    EXPECT_TRUE(take(backlogLog).empty());  // the release goes to the game mode

    Log battleLog;
    auto battle = std::make_unique<RecordingScreen>(battleLog);
    RecordingScreen* battleScreen = battle.get();
    engine->RegisterGameModeScreen(mode::kBattle, std::move(battle));
    state().gameMode = mode::kBattle;
    Pass();
    EXPECT_EQ(take(battleLog), (Log{"frame"}));
    media.InjectMouseMove(130, 100);
    Pass();
    EXPECT_EQ(take(battleLog, true), (Log{"hover", "frame"}));
    click(kMouseLeft);
    // The release is not consumed: the mode's frame follows.
    EXPECT_EQ(take(battleLog), (Log{"press 1", "release 1", "frame"}));
    media.InjectWheel(-1);
    Pass();
    EXPECT_EQ(take(battleLog), (Log{"wheel -1"}));
    battleScreen->pressAnswer = ScreenPress::kBack;
    media.InjectMouseButton(kMouseRight, true);
    Pass();
    EXPECT_EQ(take(battleLog), (Log{"press 2", "close"}));
    EXPECT_EQ(state().gameMode, mode::kScript);
    media.InjectMouseButton(kMouseRight, false);
    Pass();

    // A scene reset closes both.
    engine->OpenOverlay(overlay::kBacklog);
    state().gameMode = mode::kBattle;
    engine->ResetScene();
    EXPECT_EQ(take(backlogLog), (Log{"open 0", "close"}));
    EXPECT_EQ(take(battleLog), (Log{"close"}));
    EXPECT_EQ(state().overlayScreen, overlay::kNone);
    EXPECT_EQ(state().gameMode, mode::kScript);
}

}  // namespace
}  // namespace velt
