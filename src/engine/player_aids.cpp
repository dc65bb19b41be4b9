/*
 * Carries out the player aids: it reads the per-user aid settings, turns key and pad presses into
 * focus moves and clicks that go to the engine's dispatch, and after each composed frame draws the
 * focus and speaks a changed entry. Start must run first, because it loads the settings and looks
 * for the speech program that Say and PageShown use. A left click from Enter or the pad's A in
 * battle is queued as a press only. The held button, key and pad fields keep it down until the
 * matching release, or until HeldButtons finds the battle screen gone. Shown pages go to the hook
 * file, the clipboard and speech as the settings choose.
 */
#include "engine/player_aids.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "base/encoding.h"
#include "base/log.h"
#include "engine/engine.h"
#include "engine/system_commands.h"
#include "game/installation_settings.h"
#include "platform/speech.h"
#include "text/choices.h"
#include "text/message_window.h"

namespace velt {
namespace {

// The quick-button actions the pad's shoulders share.
constexpr int kActionSkip = 1;
// The left shoulder asks for action 1 and the right shoulder for action 4. When action 4 is
// refused, PadPress flips the auto mode itself.
constexpr int kActionAuto = 4;

// The popup menu's entries as read aloud, by entry from 1.
constexpr const char* kPopupEntryNames[] = {"窓消", "スキップ", "オート",
                                            "ログ", "Ｑセーブ", "Ｑロード"};
// The menu bar's entries, by entry from 1.
constexpr const char* kMenuBarEntryNames[] = {"終了", "タイトルへ", "保存",      "読込",
                                              "設定", "ウィンドウ", "回想を終了"};
// The battle's buttons in their focus order: attacks 1-5, then the guard.
constexpr const char* kBattleButtonNames[] = {"攻撃1", "攻撃2", "攻撃3",
                                              "攻撃4", "攻撃5", "ガード"};

// With a null registry, every read answers the default it was given.
int ReadAidSetting(RegistryReader* registry, const char* name, int defaultValue) {
    return registry
               ? registry->ReadInt(kEngineRegistryKey, kEngineRegistrySection, name, defaultValue)
               : defaultValue;
}

}  // namespace

// Any nonzero stored value counts as on. For VT_HOOK_RUBY, 0 drops the ruby, and any other value,
// the default 1 included, keeps the ruby in parentheses.
PlayerAidSettings ReadPlayerAidSettings(RegistryReader* registry) {
    PlayerAidSettings s;
    s.hookToClipboard = ReadAidSetting(registry, "VT_HOOK_CLIPBOARD", 0) != 0;
    s.hookRuby = ReadAidSetting(registry, "VT_HOOK_RUBY", 1) != 0 ? RubyStyle::kParentheses
                                                                  : RubyStyle::kDropped;
    s.selfVoicing = ReadAidSetting(registry, "VT_SELF_VOICING", 0) != 0;
    s.muteWhenUnfocused = ReadAidSetting(registry, "VT_MUTE_UNFOCUSED", 1) != 0;
    return s;
}

// Only the first XDG_PICTURES_DIR line is used. A value that neither starts with $HOME/ nor is
// absolute, a missing closing quote, or a file that is missing or unreadable all fall back to
// home/Pictures.
std::filesystem::path PicturesFolder(const std::filesystem::path& home,
                                     const std::filesystem::path& configHome) {
    // The line XDG_PICTURES_DIR="$HOME/Pictures" of user-dirs.dirs: an absolute path or one
    // relative to $HOME, in double quotes.
    std::ifstream in(configHome / "user-dirs.dirs");
    for (std::string line; std::getline(in, line);) {
        constexpr std::string_view kKey = "XDG_PICTURES_DIR=\"";
        if (!line.starts_with(kKey)) continue;
        // The closing quote is searched for after the key's own opening quote, so the opening
        // quote is never taken as the end.
        const size_t end = line.find('"', kKey.size());
        if (end == std::string::npos) break;
        std::string value = line.substr(kKey.size(), end - kKey.size());
        // For "$HOME/Bilder", substr(6) drops the six characters of $HOME/ and the result is
        // home/Bilder.
        if (value.starts_with("$HOME/")) return home / value.substr(6);
        if (value.starts_with("/")) return value;
        break;
    }
    return home / "Pictures";
}

PlayerAids::PlayerAids(Engine& engine) : engine_(engine) {}

PlayerAids::~PlayerAids() = default;

// The settings are read again on every call. The missing-speech warning logged here sets
// speechMissingLogged_, so Say does not log it a second time.
bool PlayerAids::Start(const std::filesystem::path& textHookPath, std::string* error) {
    settings_ = ReadPlayerAidSettings(engine_.registry());
    // An unset PATH is searched as the empty string.
    const char* path = std::getenv("PATH");
    speech_ = FindSpeechProgram(path ? path : "");
    if (settings_.selfVoicing && !speech_) {
        LogWarning("self-voicing: neither spd-say nor espeak-ng is installed; nothing is read");
        speechMissingLogged_ = true;
    }
    // Settings and speech are already set up by this point, so a run without a hook file still
    // gets self-voicing and the clipboard.
    if (textHookPath.empty()) return true;
    return hookFile_.Open(textHookPath.string(), error);
}

// Replaces whatever Start found. A null output makes Say log the missing-speech warning instead of
// speaking.
void PlayerAids::SetSpeech(std::unique_ptr<SpeechOutput> speech) {
    speech_ = std::move(speech);
}

// ---------------------------------------------------------------------------------------------
// Focus

void PlayerAids::AdjustPointer(int* x, int* y) {
    // The pointer is left as given unless the focus keeps it. In that case the targets are
    // collected again for this frame, and the focus point, which is in screen-area pixels, is
    // shifted by the screen offset into back-buffer pixels.
    MediaLayer& media = engine_.media();
    if (!focus_.KeepsPointer(media, *x, *y)) return;
    focus_.Update(CollectFocusTargets(engine_));
    const GameState& s = engine_.state();
    int gx = 0, gy = 0;
    focus_.PointerPoint(s.screenWidth, s.screenHeight, &gx, &gy);
    *x = gx + s.screenOffsetX;
    *y = gy + s.screenOffsetY;
}

void PlayerAids::EngageFocus() {
    MediaLayer& media = engine_.media();
    int x = 0, y = 0;
    media.GetMousePosition(&x, &y);
    // Targets are gathered here only when the focus is not yet engaged; while it is engaged,
    // AdjustPointer refreshes them each time.
    if (!focus_.engaged()) focus_.Update(CollectFocusTargets(engine_));
    focus_.Engage(media, x, y);
}

// The first press while the focus is unused only engages it and shows the target the screen
// already chose. Otherwise the direction moves the focus. When nothing lies that way, Left and Up
// fall back to the previous target and Right and Down to the next.
void PlayerAids::MoveFocus(FocusDirection direction) {
    // The first press shows where the focus is, when the screen has put it somewhere.
    const bool wasInUse = focus_.engaged();
    EngageFocus();
    if (!wasInUse && focus_.focused()) return;
    if (focus_.Move(direction)) return;
    // A list that runs the other way (the choices one under another, and Left or Right): the
    // next or previous target in the list's order.
    if (direction == FocusDirection::kLeft || direction == FocusDirection::kUp)
        focus_.Move(FocusDirection::kPrevious);
    else if (direction == FocusDirection::kRight || direction == FocusDirection::kDown)
        focus_.Move(FocusDirection::kNext);
}

// Only a left click, with nothing held yet, on a screen where ClicksAreHeld is true, becomes a
// press without a release. The key or pad button behind it is stored so that KeyRelease or
// PadRelease can end it. Every other click is queued as a whole click at the engaged focus.
void PlayerAids::Click(int button, int key, int padButton) {
    EngageFocus();
    if (button == kMouseLeft && heldButton_ == 0 && ClicksAreHeld()) {
        engine_.QueueButtonEdge(button, true);
        heldButton_ = button;
        heldKey_ = key;
        heldPad_ = padButton;
        return;
    }
    engine_.QueueClick(button);
}

// The battle acts on the held button (its guard); every other screen on the click alone.
bool PlayerAids::ClicksAreHeld() {
    // True only in battle mode with no overlay, the system menu at state 0 and no confirmation
    // open. A menu or confirmation over the battle therefore gets ordinary clicks.
    const GameState& s = engine_.state();
    return s.gameMode == mode::kBattle && s.overlayScreen == overlay::kNone &&
           engine_.systemMenu().State() == 0 && !engine_.systemMenu().ConfirmationOpen();
}

// The release edge is queued only when something is held. All three held fields are then cleared,
// so a second release does nothing.
void PlayerAids::ReleaseHeldClick() {
    if (heldButton_ != 0) engine_.QueueButtonEdge(heldButton_, false);
    heldButton_ = 0;
    heldKey_ = heldPad_ = -1;
}

void PlayerAids::KeyRelease(int code) {
    // A hold started from the pad has heldKey_ -1, and the >= 0 test keeps it from matching any
    // key code. PadRelease guards heldPad_ the same way.
    if (heldButton_ != 0 && heldKey_ >= 0 && code == heldKey_) ReleaseHeldClick();
}

void PlayerAids::PadRelease(int button) {
    if (heldButton_ != 0 && heldPad_ >= 0 && button == heldPad_) ReleaseHeldClick();
}

int PlayerAids::HeldButtons() {
    // Unlike ReleaseHeldClick, this drops the hold without queueing a release edge, and 0 is
    // answered.
    if (heldButton_ != 0 && !ClicksAreHeld()) {
        // The battle ended or a menu came over it: the state of the real buttons takes over.
        heldButton_ = 0;
        heldKey_ = heldPad_ = -1;
    }
    return heldButton_;
}

bool PlayerAids::MenuBarOpen() {
    SystemScreens* screens = engine_.parts().screens;
    return screens && screens->menuBar().open();
}

// Answers false when there are no screens or the menu bar cannot open for keys. Otherwise it
// answers true, whether the bar opened, closed or only took the focus.
bool PlayerAids::ToggleMenuBar() {
    SystemScreens* screens = engine_.parts().screens;
    if (!screens) return false;
    if (screens->menuBar().open()) {
        // Open under the pointer: the focus takes it over; with the focus on it: it closes.
        if (focus_.engaged())
            screens->Close();
        else
            EngageFocus();
        return true;
    }
    if (!screens->OpenMenuBarForKeys()) return false;
    EngageFocus();
    return true;
}

// True only for keys handled here; false leaves the key to the game.
bool PlayerAids::KeyPress(int code) {
    // The player-name entry's field has the keyboard to itself.
    if (SystemScreens* screens = engine_.parts().screens;
        screens && screens->confirmations().open() &&
        screens->confirmations().kind() == confirm::kName)
        return false;
    // Escape becomes a right click only while a confirmation or the side menu is open and the
    // focus is in use.
    const bool menuOwnsKeys =
        engine_.systemMenu().ConfirmationOpen() || engine_.systemMenu().SideMenuOpen();
    switch (code) {
        case key::kLeft:
            MoveFocus(FocusDirection::kLeft);
            return true;
        case key::kRight:
            MoveFocus(FocusDirection::kRight);
            return true;
        case key::kUp:
            MoveFocus(FocusDirection::kUp);
            return true;
        case key::kDown:
            MoveFocus(FocusDirection::kDown);
            return true;
        case key::kTab:
            MoveFocus(engine_.state().shiftHeld ? FocusDirection::kPrevious
                                                : FocusDirection::kNext);
            return true;
        case key::kEnter:
        case key::kNumpadEnter:
            // Enter clicks only while the focus is in use. Its key code is passed along, so a held
            // battle click ends when Enter is let go.
            if (!focus_.engaged()) return false;
            Click(kMouseLeft, code);
            return true;
        case key::kEscape:
            // The menu bar closes; the mouse closes it by leaving it.
            if (MenuBarOpen() && focus_.engaged()) return ToggleMenuBar();
            if (!menuOwnsKeys || !focus_.engaged()) return false;
            Click(kMouseRight);
            return true;
        case aid_key::kMenuBar:
            return ToggleMenuBar();
        case aid_key::kSelfVoicing:
            ToggleSelfVoicing();
            return true;
        case aid_key::kScreenshot:
            TakeScreenshot();
            return true;
        default:
            return false;
    }
}

bool PlayerAids::PadPress(int button) {
    switch (button) {
        case pad::kA:
            // A passes its own button and key -1, so only PadRelease of A can end a held battle
            // click.
            Click(kMouseLeft, -1, button);
            return true;
        case pad::kB:
        case pad::kStart:
            // B and Start close an open menu bar first; otherwise they act as a right click.
            if (MenuBarOpen()) return ToggleMenuBar();
            Click(kMouseRight);
            return true;
        case pad::kBack:
            ToggleMenuBar();
            return true;
        case pad::kX:
            // X and Y go through the engine's own key handling as Space and Backspace, after the
            // focus is engaged.
            EngageFocus();
            return engine_.HandleKeyPress(key::kSpace);
        case pad::kY:
            EngageFocus();
            return engine_.HandleKeyPress(key::kBackspace);
        case pad::kLeftShoulder:
        case pad::kRightShoulder: {
            EngageFocus();
            // The shoulders are taken but do nothing while a confirmation or the side menu is
            // open, or with no play kind.
            if (engine_.systemMenu().ConfirmationOpen() || engine_.systemMenu().SideMenuOpen() ||
                engine_.PlayKind() == play_kind::kNone)
                return true;
            const int action = button == pad::kLeftShoulder ? kActionSkip : kActionAuto;
            // When the engine refuses action 4, the auto mode is flipped here directly: any
            // nonzero value becomes 0 and 0 becomes 1. The quick buttons are then refreshed to
            // match. A refused action 1 is simply dropped.
            if (!engine_.RunPlayerAction(action) && action == kActionAuto) {
                GameState& s = engine_.state();
                s.autoMode = s.autoMode ? 0 : 1;
                engine_.messageWindow().RefreshQuickButtons();
            }
            return true;
        }
        case pad::kUp:
            MoveFocus(FocusDirection::kUp);
            return true;
        case pad::kDown:
            MoveFocus(FocusDirection::kDown);
            return true;
        case pad::kLeft:
            MoveFocus(FocusDirection::kLeft);
            return true;
        case pad::kRight:
            MoveFocus(FocusDirection::kRight);
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Drawing, the text hook and speech

void PlayerAids::AfterCompose() {
    const GameState& s = engine_.state();
    focus_.Draw(engine_.media(), s.screenOffsetX, s.screenOffsetY);
    const bool changed = focus_.TakeFocusChanged();
    // The focused entry is spoken only when the focus changed this frame, is in use and
    // self-voicing is on.
    if (changed && focus_.engaged() && settings_.selfVoicing) Say(FocusedText());
}

// The screens are tried in order: popup, menu bar, battle, choice. The first one that applies
// decides, and an empty string means nothing to say.
std::string PlayerAids::FocusedText() {
    const int index = focus_.focusIndex();
    if (index < 0) return {};
    if (SystemScreens* screens = engine_.parts().screens; screens && screens->popup().open()) {
        // The focus index counts enabled entries only. With entry 2 disabled, index 1 reaches
        // entry 3, whose name is kPopupEntryNames[2].
        int n = 0;
        for (int entry = 1; entry <= screens->popup().entries(); ++entry) {
            if (!screens->popup().enabled(entry)) continue;
            if (n++ == index) return kPopupEntryNames[entry - 1];
        }
        return {};
    }
    if (SystemScreens* screens = engine_.parts().screens; screens && screens->menuBar().open()) {
        int n = 0;
        for (int entry = 1; entry <= screens->menuBar().entries(); ++entry) {
            if (!screens->menuBar().enabled(entry)) continue;
            if (n++ == index) return kMenuBarEntryNames[entry - 1];
        }
        return {};
    }
    const GameState& s = engine_.state();
    // Battle indexes 0-5 map to the five attacks and the guard in focus order. A higher index
    // matches neither test and answers empty.
    if (s.overlayScreen == overlay::kNone && s.gameMode == mode::kBattle &&
        !engine_.systemMenu().ConfirmationOpen() && index < 6)
        return kBattleButtonNames[index];
    if (s.overlayScreen == overlay::kNone && s.gameMode == mode::kChoice &&
        !engine_.systemMenu().ConfirmationOpen()) {
        if (ChoicePresenter* choices = engine_.parts().choices) {
            const auto& buttons = choices->buttons();
            if (index < static_cast<int>(buttons.size()))
                return SjisToUtf8Lossy(buttons[static_cast<size_t>(index)].text);
        }
    }
    return {};
}

void PlayerAids::PageShown() {
    TextWindow* window = engine_.parts().window;
    if (!window) return;
    const MessagePage& page = window->text().page();
    const std::string text = HookedPageText(page.lines, settings_.hookRuby);
    if (text.empty()) return;
    const std::string speaker = SjisToUtf8Lossy(page.speaker);
    if (hookFile_.open()) hookFile_.Write(HookLine(speaker, text));
    if (settings_.hookToClipboard) engine_.media().SetClipboardText(text);
    // A page the game voices itself is left to its voice, and pages skipped through are not read.
    if (settings_.selfVoicing && !engine_.sound().IsVoicePlaying() && !engine_.state().skipMode) {
        const std::string spoken = HookedPageText(page.lines, RubyStyle::kDropped);
        // A named speaker is read first, separated from the text by one space.
        Say(speaker.empty() ? spoken : speaker + " " + spoken);
    }
}

// Empty text is ignored. With no speech output, the warning is logged at most once for this
// object, sharing the flag with Start, and nothing is said. LooksJapanese picks the language
// handed to the output.
void PlayerAids::Say(const std::string& utf8) {
    if (utf8.empty()) return;
    if (!speech_) {
        if (!speechMissingLogged_)
            LogWarning("self-voicing: neither spd-say nor espeak-ng is installed; nothing is read");
        speechMissingLogged_ = true;
        return;
    }
    speech_->Say(utf8, LooksJapanese(utf8));
}

void PlayerAids::ToggleSelfVoicing() {
    // The new value is written back to the registry when there is one, so the choice lasts beyond
    // this run.
    settings_.selfVoicing = !settings_.selfVoicing;
    if (RegistryReader* registry = engine_.registry())
        registry->WriteInt(kEngineRegistryKey, kEngineRegistrySection, "VT_SELF_VOICING",
                           settings_.selfVoicing ? 1 : 0);
    if (!settings_.selfVoicing) {
        // Switching off stops speech in progress. Switching on announces itself with the Japanese
        // phrase when the game's name looks Japanese, and in English otherwise.
        if (speech_) speech_->Stop();
        return;
    }
    Say(LooksJapanese(SjisToUtf8Lossy(engine_.settings().gameName)) ? "読み上げ オン"
                                                                    : "self-voicing on");
}

std::filesystem::path PlayerAids::TakeScreenshot() {
    namespace fs = std::filesystem;
    // The folder is worked out once and cached. An unset or empty HOME is taken as the current
    // folder, and an unset or empty XDG_CONFIG_HOME as home/.config.
    if (picturesFolder_.empty()) {
        const char* home = std::getenv("HOME");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        const fs::path homePath = home && *home ? fs::path(home) : fs::path(".");
        picturesFolder_ =
            PicturesFolder(homePath, config && *config ? fs::path(config) : homePath / ".config");
    }
    std::error_code ec;
    fs::create_directories(picturesFolder_, ec);
    const LocalDateTime t = engine_.media().GetLocalDateTime();
    // The stamp is zero-padded as YYYYMMDD-HHMMSS, giving names such as velt-YYYYMMDD-HHMMSS.png.
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    fs::path file;
    // The first name not yet on disk is taken: the plain stamp, then -1, -2 and so on up to -99.
    // Shots within the same second therefore get distinct names.
    for (int n = 0; n < 100; ++n) {
        const std::string suffix = n == 0 ? "" : "-" + std::to_string(n);
        file = picturesFolder_ / ("velt-" + std::string(stamp) + suffix + ".png");
        if (!fs::exists(file, ec)) break;
    }
    MediaLayer& media = engine_.media();
    const GameState& s = engine_.state();
    // Only the game's screen area, offset within the back buffer, is captured. The buffer is freed
    // whether or not the save worked. A failure at any step logs a warning and answers an empty
    // path.
    const PixelBufferHandle buffer = media.CreatePixelBuffer(s.screenWidth, s.screenHeight);
    bool ok = buffer >= 0 &&
              media.CaptureScreenToPixelBuffer(s.screenOffsetX, s.screenOffsetY,
                                               s.screenOffsetX + s.screenWidth,
                                               s.screenOffsetY + s.screenHeight, buffer) == 0 &&
              media.SavePixelBufferPng(buffer, file.string()) == 0;
    if (buffer >= 0) media.DeletePixelBuffer(buffer);
    if (!ok) {
        LogWarning("cannot write the screenshot " + file.string());
        return {};
    }
    return file;
}

}  // namespace velt
