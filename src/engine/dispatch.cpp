// One game frame: system input first (menus and confirmations take it before anything else),
// then the open overlay screen or the current game mode, then composition.
#include <filesystem>

#include "base/encoding.h"
#include "engine/engine.h"
#include "engine/player_aids.h"
#include "engine/screen_modes.h"
#include "screens/config_screen.h"
#include "screens/save_load_screen.h"
#include "script/state_words.h"

namespace velt {
namespace {

// State words a scene reset clears.
constexpr size_t kSClearedOnReset[] = {sword::kWindowShown, sword::kColourTint,
                                       sword::kForcedAutoRead, sword::kColourNegative};

// A wheel turn for a screen; one without a screen takes it.
bool ScreenWheel(Screen* screen, int delta) {
    return screen ? screen->Wheel(delta) : true;
}

constexpr bool IsOneOf(int value, std::initializer_list<int> set) {
    for (int v : set)
        if (v == value) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The screen tables

void Engine::RegisterOverlayScreen(int overlay, std::unique_ptr<Screen> screen) {
    overlayScreens_[overlay] = std::move(screen);
}

void Engine::RegisterGameModeScreen(int gameMode, std::unique_ptr<Screen> screen) {
    gameModeScreens_[gameMode] = std::move(screen);
}

Screen* Engine::OverlayScreen(int overlay) {
    const auto it = overlayScreens_.find(overlay);
    return it == overlayScreens_.end() ? nullptr : it->second.get();
}

Screen* Engine::GameModeScreen(int gameMode) {
    const auto it = gameModeScreens_.find(gameMode);
    return it == gameModeScreens_.end() ? nullptr : it->second.get();
}

void Engine::OpenOverlay(int overlay, int argument) {
    Screen* screen = OverlayScreen(overlay);
    if (!screen || !screen->CanOpen(argument)) return;
    state_.overlayScreen = overlay;
    screen->Open(argument);
}

void Engine::CloseOverlay() {
    if (Screen* screen = OverlayScreen(state_.overlayScreen)) screen->Close();
    state_.overlayScreen = overlay::kNone;
}

void Engine::EndGameModeScreen(int gameMode) {
    if (Screen* screen = GameModeScreen(gameMode)) screen->Close();
}

bool Engine::OverlayPress(Screen& screen, int bits) {
    const ScreenPress answer = screen.Press(bits);
    if (answer == ScreenPress::kBack) CloseOverlay();
    return answer != ScreenPress::kPassed;
}

bool Engine::GameModePress(Screen& screen, int bits) {
    const ScreenPress answer = screen.Press(bits);
    if (answer == ScreenPress::kBack) {
        screen.Close();
        state_.gameMode = mode::kScript;
    }
    return answer != ScreenPress::kPassed;
}

// ---------------------------------------------------------------------------------------------

bool Engine::PointerInPicture() const {
    return state_.mouseX >= 0 && state_.mouseY >= 0 && state_.mouseX < state_.screenWidth &&
           state_.mouseY < state_.screenHeight;
}

// ---------------------------------------------------------------------------------------------
// RunGameFrame

void Engine::RunGameFrame() {
    GameState& s = state_;
    if (frameHook_) frameHook_();
    sound_->Update();
    const bool consumed = HandleSystemInput();
    vars_.SetS(sword::kMouseButtons, s.mouseButtons);

    if (consumed) {
    } else if (s.scriptPauseMillis > 0) {
        s.scriptPauseMillis -= kGameFrameMillis + kGameFrameMillis * s.framesLate;
        if (s.scriptPauseMillis < 0) s.scriptPauseMillis = 0;
    } else if (s.blockingPresentation != 0 || systemMenu_->ConfirmationOpen() ||
               systemMenu_->SideMenuOpen()) {
    } else {
        if (s.overlayScreen == overlay::kNone && s.previousOverlayScreen != overlay::kNone)
            messageWindow_->RefreshQuickButtons();
        s.previousOverlayScreen = s.overlayScreen;
        // The rewind view and the save/load screen have no frame of their own.
        if (s.overlayScreen == overlay::kBacklog || s.overlayScreen == overlay::kConfig) {
            if (Screen* screen = OverlayScreen(s.overlayScreen)) screen->Frame();
        } else if (s.overlayScreen == overlay::kNone) {
            Screen* screen = GameModeScreen(s.gameMode);
            switch (s.gameMode) {
                case mode::kScript:
                    RunScriptMode();
                    break;
                case mode::kChoice:
                    scene_->UpdateMangaSymbols();
                    break;
                case mode::kBattle:
                    scene_->UpdateMangaSymbols();
                    if (screen) screen->Frame();
                    break;
                case mode::kViewer:
                    if (screen) screen->Frame();
                    break;
                case mode::kRoll:
                    if (rollMode_->RollWantsStep()) interpreter_->Step();
                    if (screen) screen->Frame();
                    break;
                default:
                    break;  // 0 stopped, 3 click map, 9 selection tree: nothing per frame
            }
        }
    }
    scene_->Compose();
    aids_->AfterCompose();
}

void Engine::EndWait(bool pageStep) {
    if (pageStep) messageWindow_->EndTextPage();
    state_.waitKind = wait::kNone;
}

void Engine::RunScriptMode() {
    GameState& s = state_;
    if (s.skipMode) {
        if (s.waitKind == wait::kPageClick) EndWait(true);
        if (s.waitKind == wait::kClick) EndWait(false);
    }
    if (s.waitKind == wait::kNone) {
        RunStepLoop();
    } else if (s.waitKind == wait::kPageClick || s.waitKind == wait::kClick) {
        if (!s.textTyping && s.autoMode && s.autoCountdown > 0) {
            s.autoCountdown -= 1;
            // The automatic advance waits for the voice to finish.
            if (s.autoCountdown == 0 && sound_->IsVoicePlaying()) s.autoCountdown = 1;
            if (s.autoCountdown == 0) EndWait(s.waitKind == wait::kPageClick);
        }
    } else {
        bool done = false;
        switch (s.waitKind) {
            case wait::kVoice:
                done = !sound_->IsVoicePlaying();
                break;
            case wait::kEffect:
                done = !sound_->IsEffectPlaying();
                break;
            case wait::kVoiceAndEffect:
                done = !sound_->IsVoicePlaying() && !sound_->IsEffectPlaying();
                break;
            case wait::kCountdown:
                done = scene_->GraphicsCountdown() == 0;
                break;
            default:
                break;
        }
        if (done) EndWait(false);
    }
    interpreter_->RunDueVoiceEvents();
    scene_->UpdateMangaSymbols();
}

// Steps the interpreter until it blocks, a command breaks the loop, or 12 ms of the frame are
// used. Credits granted by commands buy steps beyond the budget.
void Engine::RunStepLoop() {
    GameState& s = state_;
    int steps = 0;
    for (;;) {
        const int answer = interpreter_->Step();
        if (answer == kStepHeld) break;
        // On the headless virtual clock no time passes between steps, so a script that never
        // waits (or a huge step credit) is also cut off after a fixed number of steps; on a real
        // clock the 12 ms budget ends the loop long before.
        if (++steps >= kMaxStepsPerFrame) break;
        if (s.stepCredit > 0) {
            s.stepCredit -= 1;
            s.stepBreak = 0;
            continue;
        }
        if (vars_.S(sword::kSecondStepCredit) > 0) {
            vars_.SetS(sword::kSecondStepCredit, vars_.S(sword::kSecondStepCredit) - 1);
            s.stepBreak = 0;
            continue;
        }
        if (s.stepBreak) {
            s.stepBreak = 0;
            s.stepCredit = 0;
            break;
        }
        if (s.blockingPresentation != 0 || answer == kStepBlocked) break;
        // A command that left the script mode (the end of the script, a choice, a viewer) has
        // handed the frame over.
        if (s.gameMode != mode::kScript) break;
        if (answer != kStepGoOn) continue;
        if (media_.GetMillis() > s.frameStartMillis + kStepBudgetMillis) break;
    }
}

// ---------------------------------------------------------------------------------------------
// HandleSystemInput

bool Engine::HandleDroppedFiles() {
    if (media_.GetDroppedFileCount() <= 0) return false;
    std::string last;
    while (media_.GetDroppedFileCount() > 0) last = media_.PopDroppedFile();
    // The script's name is the file name without folder and extension; it is looked up among the
    // game's scripts like any other name, never opened as a path.
    std::string stem = std::filesystem::path(last).stem().string();
    ResetScene();
    state_.gameMode = mode::kScript;
    interpreter_->ClearStacks();
    if (auto sjis = FromUtf8(stem); sjis && !sjis->empty()) interpreter_->StartScript(*sjis);
    ResetCharacterPositions();
    media_.ClearDroppedFiles();
    return true;
}

bool Engine::HandleWindowMenu() {
    if (screenModes_->mode() != screen_mode::kWindow) return false;
    namespace c = menu_caption;
    static constexpr const char* kCaptions[] = {c::kSave, c::kLoad,         c::kConfig,
                                                c::kEnd,  c::kStandardSize, c::kMaximise};
    if (scene_->MangaInteractionActive() || scene_->MovieRunning() ||
        scene_->FrameSequenceRunning()) {
        for (const char* caption : kCaptions) media_.IsMenuItemChosen(caption);
        return false;
    }
    if (!systemMenu_->HasSideMenu()) {
        // The window menu opens the screen without the opening transition.
        if (media_.IsMenuItemChosen(c::kSave)) {
            OpenOverlay(overlay::kSaveLoad, save_screen::kOpenQuiet);
            return true;
        }
        if (media_.IsMenuItemChosen(c::kLoad)) {
            OpenOverlay(overlay::kSaveLoad, save_screen::kOpenLoad | save_screen::kOpenQuiet);
            state_.mouseButtons = 0;
            return true;
        }
        if (media_.IsMenuItemChosen(c::kConfig)) {
            OpenOverlay(overlay::kConfig, config_screen::kOpenFromWindowMenu);
            return true;
        }
        if (media_.IsMenuItemChosen(c::kEnd) || media_.IsMenuItemChosen(c::kEndGame)) {
            systemMenu_->AskConfirmation(confirm::kEndGame);
            return true;
        }
        if (media_.IsMenuItemChosen(c::kEndRecollection)) {
            systemMenu_->AskConfirmation(confirm::kEndRecollection);
            return true;
        }
        if (media_.IsMenuItemChosen(c::kToTitle)) {
            if (state_.gameMode == mode::kRoll) {
                ResetScene();
                SetPlayKind(play_kind::kNone);
                scene_->ShowBackground("S000");
                interpreter_->StartScript("stitle");
            } else {
                systemMenu_->AskConfirmation(confirm::kToTitle);
            }
            return true;
        }
    }
    if (media_.IsMenuItemChosen(c::kStandardSize)) {
        media_.DeleteMenuItem(c::kStandardSize);
        standardSizeItemShown_ = false;
        state_.windowScale = 1.0;
        media_.SetWindowScale(1.0, -1.0);
    }
    if (media_.IsMenuItemChosen(c::kMaximise)) {
        screenModes_->Switch(screen_mode::kMaximised);
        return true;
    }
    return false;
}

void Engine::HandleWindowScale() {
    double scale = 1.0, unusedY = 0.0;
    media_.GetWindowScale(&scale, &unusedY);
    if (scale == state_.windowScale) return;
    if (screenModes_->mode() == screen_mode::kMaximised) screenModes_->Switch(screen_mode::kWindow);
    const int sizeMode = state_.windowSizeMode;
    const bool accept = sizeMode == 0 || (sizeMode == 2 && scale >= 1.0);
    if (accept) {
        state_.windowScale = scale;
        if (scale != 1.0 && !standardSizeItemShown_) {
            media_.AddMenuItem("", menu_caption::kStandardSize);
            standardSizeItemShown_ = true;
        }
    } else if (sizeMode == 1 || sizeMode == 2) {
        media_.SetWindowScale(state_.windowScale, -1.0);
    }
}

bool Engine::HandleSystemInput() {
    GameState& s = state_;
    if (HandleDroppedFiles()) {
        inputTaken_ = true;
        return true;
    }

    s.windowActive = media_.IsWindowActive() ? 1 : 0;
    if (!s.windowActive) {
        // Input is ignored: the presses and releases of this time are dropped. A button or key
        // still held when the focus returns is found from the states then.
        media_.TakeInputEdges();
        pendingInput_.clear();
        queuedInput_.clear();
        return false;
    }

    if (HandleWindowMenu()) {
        inputTaken_ = true;
        return true;
    }
    HandleWindowScale();

    int x = 0, y = 0;
    media_.GetMousePosition(&x, &y);
    // While the keyboard or a pad moves the focus, the pointer stands at the focus.
    aids_->AdjustPointer(&x, &y);
    s.windowMouseX = x;
    s.windowMouseY = y;
    const int gx = x - s.screenOffsetX, gy = y - s.screenOffsetY;
    // The hover also runs on every eighth pass, so that pictures that change under a still
    // pointer get their highlight.
    if (gx != s.mouseX || gy != s.mouseY || s.frameCounter % 8 == 0) {
        s.mouseX = gx;
        s.mouseY = gy;
        HandlePointerMove();
        hoverRan_ = true;
    }

    TakeInputEdges();
    if (HandleButtonInput()) return true;

    s.wheelDelta = media_.GetWheelDelta();
    if (s.wheelDelta != 0) inputTaken_ = true;
    if (s.wheelDelta != 0 && HandleWheel()) return true;

    return HandleKeyInput();
}

void Engine::QueueClick(int bits) {
    queuedInput_.push_back({InputEdge::Device::kMouse, bits, true});
    queuedInput_.push_back({InputEdge::Device::kMouse, bits, false});
}

void Engine::QueueButtonEdge(int bits, bool down) {
    queuedInput_.push_back({InputEdge::Device::kMouse, bits, down});
}

void Engine::TakeInputEdges() {
    for (const InputEdge& e : queuedInput_) pendingInput_.push_back(e);
    queuedInput_.clear();
    for (const InputEdge& e : media_.TakeInputEdges()) pendingInput_.push_back(e);
    if (!pendingInput_.empty()) inputTaken_ = true;
    // Only a flood of input that the handlers consume one by one could pile up here.
    constexpr size_t kMaxPending = 512;
    while (pendingInput_.size() > kMaxPending) pendingInput_.pop_front();
}

// Presses and releases go to the handlers one by one in the order they happened, so that a
// click that began and ended between two frames is a press and then a release. When a handler
// consumes one, the frame ends there and the rest wait for the next frame.
bool Engine::HandleButtonInput() {
    GameState& s = state_;
    for (auto it = pendingInput_.begin(); it != pendingInput_.end();) {
        if (it->device != InputEdge::Device::kMouse) {
            ++it;
            continue;
        }
        const InputEdge e = *it;
        it = pendingInput_.erase(it);
        if (((s.mouseButtons & e.code) != 0) == e.down) continue;
        s.mouseButtons ^= e.code;
        if (e.down ? HandleMousePress(e.code) : HandleMouseRelease(e.code)) return true;
    }
    // Then whatever the state says beyond the edges: a button state cleared by a screen, or
    // edges dropped while no frame took them. Newly pressed bits first, then released ones.
    // A click the focus holds counts as held.
    const int buttons = media_.GetMouseButtons() | aids_->HeldButtons();
    const int pressed = buttons & ~s.mouseButtons;
    const int released = s.mouseButtons & ~buttons;
    s.mouseButtons = buttons;
    if (pressed || released) inputTaken_ = true;
    if (pressed && HandleMousePress(pressed)) return true;
    if (released && HandleMouseRelease(released)) return true;
    return false;
}

// Keys as the buttons: the edges in order, then any difference to the held keys in scan-code
// order.
bool Engine::HandleKeyInput() {
    GameState& s = state_;
    std::array<uint8_t, 256> held{};
    media_.GetAllKeyStates(held.data());
    s.shiftHeld = (held[key::kLeftShift] || held[key::kRightShift]) ? 1 : 0;
    s.ctrlHeld = (held[key::kLeftCtrl] || held[key::kRightCtrl]) ? 1 : 0;
    auto& seen = s.keysSeen;
    while (!pendingInput_.empty()) {
        const InputEdge e = pendingInput_.front();
        pendingInput_.pop_front();
        if (e.device == InputEdge::Device::kPad) {
            if (e.down && aids_->PadPress(e.code)) return true;
            if (!e.down) aids_->PadRelease(e.code);
            continue;
        }
        if (e.device != InputEdge::Device::kKey || e.code < 0 || e.code >= 256 ||
            (seen[e.code] != 0) == e.down)
            continue;
        seen[e.code] = e.down ? 1 : 0;
        if (e.down ? HandleKeyPress(e.code) : HandleKeyRelease(e.code)) return true;
    }
    for (int code = 0; code < 256; ++code) {
        if ((seen[code] != 0) == (held[code] != 0)) continue;
        seen[code] = held[code] ? 1 : 0;
        inputTaken_ = true;
        if (seen[code] ? HandleKeyPress(code) : HandleKeyRelease(code)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Pointer, buttons and wheel

void Engine::HandlePointerMove() {
    const int gm = state_.gameMode;
    if (systemMenu_->ConfirmationOpen()) {
        systemMenu_->ConfirmationHover();
        return;
    }
    if (systemMenu_->SideMenuOpen()) {
        systemMenu_->Hover();
        return;
    }
    Screen* screen = OverlayScreen(state_.overlayScreen);
    switch (state_.overlayScreen) {
        case overlay::kBacklog:
            if (screen) screen->Hover();
            return;
        case overlay::kConfig:
        case overlay::kSaveLoad:
            systemMenu_->Hover();
            if (screen) screen->Hover();
            return;
        default:
            break;  // the others leave the pointer to the game mode
    }
    if (gm >= mode::kScript && gm <= mode::kViewer) systemMenu_->Hover();
    switch (gm) {
        case mode::kScript:
            messageWindow_->UpdateButtonHover();
            break;
        case mode::kChoice:
            messageWindow_->UpdateButtonHover();
            choices_->ChoiceHover();
            break;
        case mode::kClickMap:
            if (choices_->ClickMapHover()) messageWindow_->UpdateButtonHover();
            break;
        case mode::kBattle:
        case mode::kViewer:
        case mode::kSelectionTree:
            if (Screen* modeScreen = GameModeScreen(gm)) modeScreen->Hover();
            break;
        default:
            break;
    }
}

bool Engine::HandleMousePress(int bits) {
    GameState& s = state_;
    const int gm = s.gameMode;
    const bool left = bits & kMouseLeft;
    if (gm >= mode::kScript && gm <= mode::kViewer && !systemMenu_->LockedByScript() &&
        systemMenu_->PressFirst(bits))
        return true;
    if (s.mouseY < 0) return false;
    if (systemMenu_->ConfirmationOpen()) {
        systemMenu_->ConfirmationPress(bits);
        return true;
    }
    if (systemMenu_->SideMenuOpen()) {
        systemMenu_->OpenMenuPress(bits);
        return true;
    }

    if (!vars_.S(sword::kEffectsInFastForward)) s.scriptPauseMillis = 0;
    if (left && !sound_->KeepVoiceAcrossClicks()) sound_->StopVoice();
    messageWindow_->ReleaseClickWait();

    switch (s.overlayScreen) {
        case overlay::kNone:
            break;
        case overlay::kWindowHidden:
            RestoreMessageWindow();
            return true;
        case overlay::kCoverPicture:
            s.overlayScreen = overlay::kNone;
            return true;
        default: {
            // An overlay without a screen still owns the press.
            Screen* screen = OverlayScreen(s.overlayScreen);
            return screen ? OverlayPress(*screen, bits) : true;
        }
    }

    if (vars_.S(sword::kForcedAutoRead) || systemMenu_->TitleMode() == title_mode::kNoClicks)
        return false;
    if (s.blockingPresentation == presentation::kMovie) {
        if (vars_.S(sword::kMovieUnskippable) != 1) scene_->StopAnimation();
        return false;
    }
    if (s.blockingPresentation == presentation::kEffect) {
        scene_->EndTransition();
        vars_.SetS(sword::kTransitionCutShort, 1);
        vars_.SetS(sword::kTransitionSpeed, 0);
        return true;
    }
    if (left && scene_->MangaInteractionActive()) {
        scene_->MangaInteractionPress();
        return true;
    }

    switch (gm) {
        case mode::kScript:
            if (!PointerInPicture()) return false;
            if (s.skipMode) {
                s.skipMode = 0;
                s.secondSkipFlag = 0;
                vars_.SetS(sword::kSkipMirror, 0);
                messageWindow_->RefreshQuickButtons();
                return true;
            }
            if (s.autoMode) {
                s.autoMode = 0;
                messageWindow_->RefreshQuickButtons();
                return true;
            }
            if (messageWindow_->ButtonPress(bits)) return true;
            break;
        case mode::kChoice:
        case mode::kClickMap:
            if (messageWindow_->ButtonPress(bits)) return true;
            return choices_->Press(bits);
        case mode::kBattle:
        case mode::kViewer:
        case mode::kRoll:
        case mode::kSelectionTree: {
            Screen* screen = GameModeScreen(gm);
            return screen && GameModePress(*screen, bits);
        }
        case mode::kUnused8:
            return true;
        default:
            break;
    }

    if (!left || !IsOneOf(gm, {mode::kStopped, mode::kScript, mode::kUnused6})) return false;
    switch (s.waitKind) {
        case wait::kNone:
            messageWindow_->CompleteTyping();
            return true;
        case wait::kPageClick:
            // A press first completes text still being typed out.
            if (s.textTyping)
                messageWindow_->CompleteTyping();
            else
                EndWait(true);
            return true;
        case wait::kClick:
        case wait::kVoice:
        case wait::kEffect:
        case wait::kVoiceAndEffect:
            EndWait(false);
            return true;
        case wait::kCountdown:
            return true;
        default:
            return false;
    }
}

bool Engine::HandleMouseRelease(int bits) {
    systemMenu_->Release(bits);
    const int ov = state_.overlayScreen;
    if (ov == overlay::kBacklog || ov == overlay::kConfig) {
        if (Screen* screen = OverlayScreen(ov)) screen->Release(bits);
        return true;
    }
    const int gm = state_.gameMode;
    Screen* screen = GameModeScreen(gm);
    switch (gm) {
        case mode::kScript:
            messageWindow_->ButtonRelease(bits);
            return false;
        case mode::kBattle:
        case mode::kViewer:
            if (screen) screen->Release(bits);
            return false;
        case mode::kSelectionTree:
            if (screen) screen->Release(bits);
            return true;
        default:
            return false;
    }
}

bool Engine::HandleWheel() {
    GameState& s = state_;
    if (systemMenu_->SideMenuOpen() || scene_->FrameSequenceRunning()) return false;
    if (systemMenu_->ConfirmationOpen()) return true;
    if (s.gameMode == mode::kViewer)
        return ScreenWheel(GameModeScreen(mode::kViewer), s.wheelDelta);
    if (PlayKind() == play_kind::kNone ||
        (PlayKind() == play_kind::kRecollection && s.blockingPresentation != 0))
        return false;
    switch (s.overlayScreen) {
        case overlay::kNone:
        case overlay::kCoverPicture:
            break;
        case overlay::kBacklog:
        case overlay::kRewind:
            return ScreenWheel(OverlayScreen(s.overlayScreen), s.wheelDelta);
        default:
            return false;  // 1, 4, 5 do not take the wheel
    }
    if (s.gameMode >= mode::kScript && s.gameMode <= mode::kClickMap && PointerInPicture()) {
        if (s.wheelDelta < 0) {
            if (!sound_->KeepVoiceAcrossClicks()) sound_->StopVoice();
            if (s.waitKind == wait::kPageClick || s.waitKind == wait::kClick) {
                if (s.textTyping)
                    messageWindow_->CompleteTyping();
                else
                    EndWait(s.waitKind == wait::kPageClick);
            }
            return true;
        }
        if (!s.textTyping) {
            // G56 chooses the backlog list over the rewind view.
            const bool list = vars_.G(gword::kBacklogList) != 0;
            OpenOverlay(list ? overlay::kBacklog : overlay::kRewind);
        }
        return true;
    }
    if (s.gameMode == mode::kBattle)
        return ScreenWheel(GameModeScreen(mode::kBattle), s.wheelDelta);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Keys

bool Engine::KeyDisabled(int code) const {
    const DisabledKeys& d = settings_.disabledKeys;
    switch (code) {
        case key::kW:
            return d.w;
        case key::kS:
        case key::kL:
            return d.saveLoad;
        case key::kA:
            return d.autoMode;
        case key::kR:
            return d.replayVoice;
        case key::kUp:
        case key::kDown:
            return d.upDown;
        case key::kPageUp:
        case key::kPageDown:
            return d.pageKeys;
        default:
            return false;
    }
}

void Engine::SetSkipFromCtrl(bool on) {
    state_.skipMode = on ? 1 : 0;
    state_.ctrlSkip = on ? 1 : 0;
    vars_.SetS(sword::kSkipMirror, on ? 1 : 0);
}

void Engine::HideMessageWindow() {
    if (state_.overlayScreen != overlay::kNone || !vars_.S(sword::kWindowShown)) return;
    state_.overlayScreen = overlay::kWindowHidden;
    messageWindow_->OnHidden();
}

void Engine::RestoreMessageWindow() {
    if (state_.overlayScreen != overlay::kWindowHidden) return;
    state_.overlayScreen = overlay::kNone;
    messageWindow_->OnRestored();
}

bool Engine::HandleKeyPress(int code) {
    GameState& s = state_;
    // Alt+Enter switches between the window and full screen, as in most programs; it belongs to
    // the window rather than the game, so nothing the game shows holds it back.
    if ((code == key::kEnter || code == key::kNumpadEnter) &&
        (media_.IsKeyDown(key::kLeftAlt) || media_.IsKeyDown(key::kRightAlt))) {
        screenModes_->ToggleFullScreen();
        return true;
    }
    if (keyHook_ && keyHook_(code)) return true;
    // A confirmation and the side menu take every key; only the focus keys work their buttons.
    // So does the menu bar while the focus is on it.
    if (systemMenu_->ConfirmationOpen() || systemMenu_->SideMenuOpen() ||
        (aids_->MenuBarOpen() && aids_->FocusInUse())) {
        aids_->KeyPress(code);
        return true;
    }
    // The keys the game leaves alone, or has switched off, may move the focus; and once the
    // focus is in use, Enter clicks it.
    if (KeyDisabled(code)) return aids_->KeyPress(code);
    if ((code == key::kEnter || code == key::kNumpadEnter) && aids_->FocusInUse())
        return aids_->KeyPress(code);
    const bool inGame = InGame();
    switch (code) {
        case key::kEscape:
            return HandleMousePress(kMouseRight);
        case key::kEnter:
        case key::kNumpadEnter:
            return HandleMousePress(kMouseLeft);
        case key::kLeftCtrl:
        case key::kRightCtrl:
            // Not consumed: a page wait ends in this same frame.
            sound_->StopVoice();
            SetSkipFromCtrl(true);
            return false;
        case key::kSpace:
            if (!inGame) return false;
            if (s.overlayScreen == overlay::kWindowHidden)
                RestoreMessageWindow();
            else
                HideMessageWindow();
            return true;
        case key::kBackspace:
            if (!inGame || s.overlayScreen != overlay::kNone) return false;
            OpenOverlay(overlay::kBacklog);
            return true;
        case key::kW:
            screenModes_->Switch(screenModes_->mode() == screen_mode::kMaximised
                                     ? screen_mode::kWindow
                                     : screen_mode::kMaximised);
            return true;
        case key::kR:
            if (!inGame) return false;
            sound_->ReplayLastVoice();
            return true;
        case key::kA:
            if (!inGame) return false;
            // The window's auto button; without a window a plain toggle.
            if (!RunPlayerAction(4)) {
                s.autoMode = s.autoMode ? 0 : 1;
                messageWindow_->RefreshQuickButtons();
            }
            return true;
        case key::kS:
            if (PlayKind() != play_kind::kGame) return false;
            saveService_->QuickSave();
            return true;
        case key::kL:
            saveService_->QuickLoad();
            return true;
        case key::kUp:
        case key::kDown: {
            if (!inGame) return aids_->KeyPress(code);
            s.wheelDelta = code == key::kUp ? 2 : -2;
            const bool took = HandleWheel();
            // Over a choice list or a click map, Down ends no wait: it moves the focus as well;
            // the battle takes the wheel without effect, and both move the focus there.
            const bool overList = s.overlayScreen == overlay::kNone &&
                                  ((code == key::kDown && (s.gameMode == mode::kChoice ||
                                                           s.gameMode == mode::kClickMap)) ||
                                   s.gameMode == mode::kBattle);
            return (!took || overList) ? aids_->KeyPress(code) || took : took;
        }
        case key::kPageUp:
        case key::kPageDown:
            if (!inGame) return false;
            if (s.overlayScreen == overlay::kRewind) {
                s.wheelDelta = code == key::kPageUp ? 2 : -2;
                return HandleWheel();
            }
            if (code == key::kPageUp && s.overlayScreen == overlay::kNone &&
                s.gameMode >= mode::kScript && s.gameMode <= mode::kClickMap) {
                OpenOverlay(overlay::kRewind);
                return true;
            }
            return false;
        default:
            return aids_->KeyPress(code);
    }
}

bool Engine::HandleKeyRelease(int code) {
    aids_->KeyRelease(code);
    if (code == key::kLeftCtrl || code == key::kRightCtrl) {
        SetSkipFromCtrl(false);
        return false;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// ResetScene

void Engine::ResetScene() {
    GameState& s = state_;
    systemMenu_->Close();
    messageWindow_->Reset();
    CloseOverlay();
    scene_->ResetScene();
    sound_->StopAll();
    systemMenu_->Unlock();
    for (size_t n : kSClearedOnReset) vars_.SetS(n, 0);
    if (PlayKind() == play_kind::kRecollection) {
        SetPlayKind(play_kind::kNone);  // leaves a recollection; its viewer ends below
        recollection_.reset();
    }
    switch (s.gameMode) {
        case mode::kChoice:
        case mode::kClickMap:
            choices_->Close();
            s.gameMode = mode::kScript;
            break;
        case mode::kBattle:
        case mode::kViewer:
            EndGameModeScreen(s.gameMode);
            s.gameMode = mode::kScript;
            break;
        case mode::kUnused6:
            s.gameMode = mode::kScript;
            break;
        case mode::kRoll:
            EndGameModeScreen(mode::kRoll);
            break;
        case mode::kUnused8:
        case mode::kSelectionTree:
            EndGameModeScreen(mode::kSelectionTree);
            break;
        default:
            break;
    }
    s.waitKind = wait::kNone;
    messageWindow_->EndTextPage();
}

}  // namespace velt
