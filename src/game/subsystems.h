// The entry points through which the frame loop and the input dispatch reach the other
// subsystems. Each is a small interface whose default does nothing, so the engine runs before a
// subsystem exists; a subsystem implements its interface and is installed into the Engine. The
// system screens and the game modes with a screen of their own implement Screen (game/screen.h);
// the save operations are the SaveService (game/save_service.h).
// Presses, releases and wheel calls answer true when they consumed the input.
#pragma once

#include <limits>
#include <string>
#include <string_view>

#include "script/interpreter.h"

namespace velt {

// Quiet frames: how many of the coming frames a part would pass without changing anything that
// shows or that the game can read, if no input arrives. 0: the next frame may act (a part that
// cannot tell says 0); kQuietForever: nothing happens until input comes. The main loop sleeps
// through the fewest frames any part reports and lets them tick.
constexpr int kQuietForever = std::numeric_limits<int>::max();

// Music, voices, effects and system sounds.
class SoundSystem {
  public:
    virtual ~SoundSystem() = default;
    virtual void Update() {}
    virtual void StopVoice() {}
    virtual bool IsVoicePlaying() { return false; }
    virtual bool IsEffectPlaying() { return false; }
    virtual void ReplayLastVoice() {}
    // Voice, effect, background voices, music, looping effects and multi sounds.
    virtual void StopAll() {}
    // The configuration keeps a voice playing across clicks.
    virtual bool KeepVoiceAcrossClicks() { return false; }
    // Once a frame: the voice events (SYNC) whose time has come.
    virtual void RunDueVoiceEvents() {}
    // Stops and releases the two background voices (scene memory refresh).
    virtual void ReleaseBackgroundVoices() {}
    virtual int QuietFrames() { return 0; }
};

// The script interpreter.
class Interpreter {
  public:
    virtual ~Interpreter() = default;
    // One record: kStepGoOn, kStepBlocked, or another value to step again at once.
    virtual int Step() { return 1; }
    virtual void RunDueVoiceEvents() {}
    // Empties the script-file and call stacks.
    virtual void ClearStacks() {}
    // Starts (or jumps to) a script by name; false when it cannot be loaded.
    virtual bool StartScript(const std::string& /*sjisName*/) { return true; }
    // The frames RunDueVoiceEvents would pass without acting.
    virtual int QuietFrames() { return 0; }
};

// Layers, composition, transitions, animations and manga symbols.
class SceneSystem {
  public:
    virtual ~SceneSystem() = default;
    virtual void Compose() {}
    virtual void UpdateMangaSymbols() {}
    // Layers, work images, sprites, image objects, manga symbols and the face picture.
    virtual void ResetScene() {}
    virtual void ShowBackground(const std::string& /*sjisName*/) {}
    // A press during a full-screen animation or movie: stop it and delete its extracted file.
    virtual void StopAnimation() {}
    virtual void EndTransition() {}
    virtual bool MangaInteractionActive() { return false; }
    virtual void MangaInteractionPress() {}
    virtual bool MovieRunning() { return false; }
    virtual bool FrameSequenceRunning() { return false; }
    virtual int GraphicsCountdown() { return 0; }
    virtual void RestoreAllImages() {}
    // The scene memory refresh of JMP, MEMCLR and GAMECLR: a graphics load with the empty name
    // (which flushes the cache when the colour filters changed), then every image re-created.
    virtual void RefreshSceneMemory() {}
    // After JMP, CHAIN and CALL.
    virtual void ResetSpriteLayout() {}
    // Starts a manga symbol on a group slot (MANPU, OBJECT and the voice events of kind M).
    virtual void StartMangaSymbol(const std::string& /*name*/, int /*slot*/) {}
    // The frames Compose and UpdateMangaSymbols would only draw the last picture again.
    virtual int QuietFrames() { return 0; }
};

// The message window and its quick buttons.
class MessageWindow {
  public:
    virtual ~MessageWindow() = default;
    virtual void EndTextPage() {}
    virtual void CompleteTyping() {}
    virtual void RefreshQuickButtons() {}
    virtual void UpdateButtonHover() {}
    virtual bool ButtonPress(int /*bits*/) { return false; }
    virtual void ButtonRelease(int /*bits*/) {}
    virtual void OnHidden() {}
    virtual void OnRestored() {}
    // Releases a pending in-text click wait.
    virtual void ReleaseClickWait() {}
    // Closes the window state and clears the message texts.
    virtual void Reset() {}
    // Page and click waits prime the automatic-mode countdown.
    virtual void PageWaitReached() {}
    virtual void ClickWaitReached(bool /*lineWait*/) {}
    // Entering a choice block hides a name plate left from the last text.
    virtual void HideLeftoverNamePlate() {}
    // A picture command (BG, GRA, BGKEEP, SPR): name-plate state 0 and no speaker name.
    virtual void ClearNamePlate() {}
    // True while the window fades in or out; the script waits for it.
    virtual bool HoldsScript() { return false; }
    // The frames the window would draw as it drew the last one (see kQuietForever), and the
    // counters of `frames` such frames moved on as drawing them would have.
    virtual int QuietFrames() { return 0; }
    virtual void SkipQuietFrames(int /*frames*/) {}
};

// Choices and click maps.
class Choices {
  public:
    virtual ~Choices() = default;
    virtual void ChoiceHover() {}
    // Answers whether the click map lets the quick buttons take the pointer too.
    virtual bool ClickMapHover() { return false; }
    virtual bool Press(int /*bits*/) { return false; }
    virtual void Close() {}
    // SELECT and CLICKMAP: show the listed choices of the open block (or the click map). The
    // presenter later places slot 0 with TakeChoice / TakeCancel and returns to game mode 1.
    virtual void Open(const ChoiceBlockState& /*block*/) {}
    virtual void OpenClickMap(std::string_view /*name*/, const ChoiceBlockState& /*block*/) {}
};

// The title modes: the last TITLEMODE value.
namespace title_mode {
constexpr int kGame = 0;
constexpr int kTitle = 1;     // the title screen: no saving, no way back to the title
constexpr int kSpecial = 2;   // a title state that keeps the variables
constexpr int kNoClicks = 3;  // a title state in which a click in play is not taken
}  // namespace title_mode

// The window menu's states: which of its items the caller allows (the save control narrows them
// further).
namespace window_menu {
constexpr int kPlay = 0;  // everything
constexpr int kNoSaving = 1;
constexpr int kNoSavingOrLoading = 2;
constexpr int kEndOnly = 3;  // nothing but ending, as while a confirmation is open
constexpr int kAsPlay = 4;   // as kPlay
}  // namespace window_menu

// The screen modes: how the game picture is presented.
namespace screen_mode {
constexpr int kWindow = 0;      // a framed window with the window menu
constexpr int kFullScreen = 1;  // the display's full-screen mode, with the menu bar
constexpr int kMaximised = 2;   // a borderless window over the desktop, with the menu bar
}  // namespace screen_mode

// The side menu, confirmations, the window menu, screen modes and the title.
class SystemMenu {
  public:
    // The menu's state in which it is open and owns input.
    static constexpr int kOpenOwningInput = 3;

    virtual ~SystemMenu() = default;
    virtual int State() { return 0; }
    bool SideMenuOpen() { return State() == kOpenOwningInput; }
    virtual bool LockedByScript() { return false; }
    virtual void Unlock() {}
    virtual bool PressFirst(int /*bits*/) { return false; }  // sees presses in game modes 1..5
    virtual bool OpenMenuPress(int /*bits*/) { return true; }
    virtual void Hover() {}
    virtual void Release(int /*bits*/) {}
    virtual bool ConfirmationOpen() { return false; }
    virtual void ConfirmationPress(int /*bits*/) {}
    virtual void ConfirmationHover() {}
    virtual void AskConfirmation(int /*kind*/) {}
    virtual void Close() {}
    virtual bool HasSideMenu() { return false; }
    virtual void BuildWindowMenu() {}
    virtual bool WindowScreenMode() { return true; }  // screen mode 0 (a window)
    virtual int TitleMode() { return 0; }
    // The new-game reset: the save title (entry 9 of the name table) is cleared.
    virtual void ClearSaveTitle() {}
    // The frames the menus, panels and notices would pass without a change.
    virtual int QuietFrames() { return 0; }
};

// The staff roll's part in the script: in game mode 7 the roll decides when the interpreter
// steps, and a picture command shows its picture in the roll instead of the scene. (The roll's
// frame, input and drawing go through its screen in the game-mode table.)
class RollMode {
  public:
    virtual ~RollMode() = default;
    virtual bool RollWantsStep() { return false; }
    virtual void RollPicture(const std::string& /*sjisName*/) {}
    // A text line of the script (empty: a blank line); the script then waits for the roll.
    virtual void RollLine(const std::string& /*sjisText*/) {}
    // SLEEP in roll mode: the lines stand still.
    virtual void RollPause() {}
    // Something of the roll moves on the screen now.
    virtual bool IsAnimating() { return false; }
};

// Error and sequence logs.
class DebugLogs {
  public:
    virtual ~DebugLogs() = default;
    virtual void Write() {}
};

}  // namespace velt
