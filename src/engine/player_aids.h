// What the engine offers players beyond the game's own controls: play with a pad or the keyboard
// alone (a focus that moves between what can be clicked), the text hook for dictionary and
// translation tools, self-voicing through the desktop's speech program, silence while the window
// is in the background, and a screenshot key.
//
// Per-user settings, in the "VELT" section of the engine's settings file:
//   VT_HOOK_CLIPBOARD   1: each page's text goes to the clipboard (default 0)
//   VT_HOOK_RUBY        1: ruby as "base(reading)" in the hooked text (default), 0: dropped
//   VT_SELF_VOICING     1: pages and the focused entry are read aloud (default 0; key V)
//   VT_MUTE_UNFOCUSED   1: silent while the window is in the background (default), 0: the sound
//                       plays on (effects the script starts meanwhile still follow the game's
//                       own setting)
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "engine/focus_navigation.h"
#include "engine/text_hook.h"

namespace velt {

class Engine;
class RegistryReader;
class SpeechOutput;

struct PlayerAidSettings {
    bool hookToClipboard = false;
    RubyStyle hookRuby = RubyStyle::kParentheses;
    bool selfVoicing = false;
    bool muteWhenUnfocused = true;
};
PlayerAidSettings ReadPlayerAidSettings(RegistryReader* registry);

// The keys of the player aids (scan codes no other key of the engine uses).
namespace aid_key {
constexpr int kSelfVoicing = 47;  // V
constexpr int kScreenshot = 88;   // F12
constexpr int kMenuBar = 68;      // F10: the full-screen modes' menu bar opens or closes
}  // namespace aid_key

// Where the screenshot key's pictures go: the desktop's pictures folder from
// `configHome`/user-dirs.dirs (XDG_PICTURES_DIR), else `home`/Pictures.
std::filesystem::path PicturesFolder(const std::filesystem::path& home,
                                     const std::filesystem::path& configHome);

class PlayerAids {
  public:
    explicit PlayerAids(Engine& engine);
    ~PlayerAids();
    PlayerAids(const PlayerAids&) = delete;
    PlayerAids& operator=(const PlayerAids&) = delete;

    // Start: the per-user settings, the text hook's file (empty: none) and the speech program.
    // False with the reason when the hook's file cannot be opened.
    bool Start(const std::filesystem::path& textHookPath, std::string* error);
    PlayerAidSettings& settings() { return settings_; }
    FocusNavigation& focus() { return focus_; }
    // Another speech output (tests bring a fake); null: none.
    void SetSpeech(std::unique_ptr<SpeechOutput> speech);

    // ---- input (from the dispatch) ----
    // The pointer as the media layer gives it, in back-buffer pixels; moved to the focus while
    // the focus is in use.
    void AdjustPointer(int* x, int* y);
    // A key the game itself does not use in the situation: arrows, Tab, Enter and Escape for the
    // focus, V and F12. Answers whether it was taken.
    bool KeyPress(int code);
    // A pad button press; answers whether it was taken.
    bool PadPress(int button);
    // The release of a key or pad button: a click it holds is let go.
    void KeyRelease(int code);
    void PadRelease(int button);
    // The mouse buttons a held click keeps down (the battle's guard while Enter or A is held);
    // the hold ends by itself when the screen that takes it is gone.
    int HeldButtons();
    // The menu bar is open (the keys then serve it while the focus is in use).
    bool MenuBarOpen();
    // Whether a focus key should reach the focus in a confirmation or the side menu (which take
    // every key): only once the focus is in use.
    bool FocusInUse() const { return focus_.engaged(); }

    // ---- once a frame, after composition ----
    // The focus highlight, and the focused entry read aloud when it changed.
    void AfterCompose();
    // A page waits for the click: its text goes to the hook and is read aloud.
    void PageShown();

    // Switches self-voicing on or off for this run and keeps the choice.
    void ToggleSelfVoicing();
    // Writes the picture on screen to the pictures folder; the file or empty.
    std::filesystem::path TakeScreenshot();

  private:
    void Say(const std::string& utf8);
    // The focus in use (the pointer hidden), with the targets of now.
    void EngageFocus();
    void MoveFocus(FocusDirection direction);
    // A click where the focus (or the pointer) is, given to the dispatch as a quick click; where
    // a screen acts on a held button, only the press, held until `key` (or pad button `padButton`)
    // is let go.
    void Click(int button, int key = -1, int padButton = -1);
    bool ClicksAreHeld();
    void ReleaseHeldClick();
    // F10 or the pad's Back: the menu bar opens with the focus on its first entry, or closes
    // (one the pointer opened takes the focus first).
    bool ToggleMenuBar();
    std::string FocusedText();

    Engine& engine_;
    PlayerAidSettings settings_;
    FocusNavigation focus_;
    TextHookFile hookFile_;
    std::unique_ptr<SpeechOutput> speech_;
    bool speechMissingLogged_ = false;
    std::filesystem::path picturesFolder_;
    int heldButton_ = 0;  // mouse button bits held by the focus's click
    int heldKey_ = -1, heldPad_ = -1;
};

}  // namespace velt
