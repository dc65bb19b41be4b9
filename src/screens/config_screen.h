// The configuration screen: one picture with its controls painted on it. Every control is a
// rectangle of the control table (most from the installation settings, the volume rows, test
// buttons, speed buttons and voice filters from the system layout); a control that is on copies
// its rectangle from the "on" picture, sliders draw a bar or a knob. The settings it edits are
// the configuration values of bank G; a copy is kept when the screen opens, so that cancelling
// puts them back. Every change takes effect at once: volumes and mutes through the sound part,
// speeds, opacity and skip rules because their readers look at bank G.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "game/installation_settings.h"
#include "game/screen.h"
#include "game/system_layout.h"
#include "platform/media_layer.h"
#include "screens/screen_part.h"
#include "script/variables.h"
#include "text/glyph_text.h"

namespace velt {

namespace config_screen {
// Bits of the argument Open takes.
constexpr int kOpenFromWindowMenu = 1;  // no opening transition

constexpr int kControls = 300;
constexpr int kBusyFrames = 10;  // presses ignored after a screen-mode change
constexpr int kPlusMinusStep = 16;

// Control kinds.
constexpr int kAbsent = 0;
constexpr int kPlain = 1;
constexpr int kSliderButtonsFromSettings = 2;  // minus and plus placed by the installation words
constexpr int kSliderButtonsFromLayout = 3;    // placed by the system layout

// Hovered sub-button of a slider.
constexpr int kNoSub = 0;
constexpr int kMinus = 1;
constexpr int kPlus = 2;

// Controls with a meaning of their own.
constexpr int kVoiceTest = 28;
constexpr int kFontPanel = 30;
constexpr int kCloseKeep = 64;
constexpr int kCloseRestore = 65;
constexpr int kDefaults = 66;
constexpr int kToTitle = 67;
constexpr int kEndGame = 68;
constexpr int kToSave = 69;
constexpr int kToLoad = 70;
constexpr int kWindowSample = 82;
constexpr int kFilterPage = 89;
constexpr int kFirstFilterControl = 100;
constexpr int kLastFilterControl = 227;
}  // namespace config_screen

// The font panel's arrangement for `count` fonts: columns of 200 pixels, rows of 20 under a
// 32-pixel title strip, 48 fonts a page.
struct FontPanelLayout {
    static constexpr int kColumnWidth = 200;
    static constexpr int kRowHeight = 20;
    static constexpr int kTitleHeight = 32;
    static constexpr int kPerPage = 48;
    int columns = 2, rows = 0, pages = 1;
    int width() const { return columns * kColumnWidth; }
    int height() const { return kTitleHeight + rows * kRowHeight; }
};
FontPanelLayout FontPanelFor(int count);

// The value a slider takes from the pointer's x over x1..x2 with a knob of width `knob` (0 in
// bar style): 0 left of x1 + knob / 2, 255 from x2 - knob / 2 on, linear between.
int SliderValueAt(int x, int x1, int x2, int knob);
// The width of the lit part of a bar of `width` pixels at value v with step s: whole steps,
// at least 1 pixel when v > 0.
int SliderBarWidth(int value, int width, int step);
// The knob's left edge at value v over x1..x2.
int SliderKnobX(int value, int x1, int x2, int knob);

struct ConfigControl {
    Rect16 rect;
    int kind = config_screen::kAbsent;
    bool disabled = false;
    Rect16 minus, plus;  // kinds 2 and 3
};

struct ConfigLinks {
    std::function<void(int)> playSystemSound;
    std::function<void(int state)> refreshWindowMenu;
    std::function<bool()> movieRunning;
    std::function<void(int effect)> startTransition;
    PictureLoader loadPicture;
    // The message window hidden by the player is shown again.
    std::function<void()> showMessageWindow;
    std::function<void()> applyVolumes;
    std::function<void()> applyMutes;
    std::function<int()> screenMode;
    std::function<void(int mode)> switchScreenMode;
    // Test sounds: the voice, effect, looping effect (slot 0), system and background voice.
    std::function<void(TestSound, const std::string& name)> playTest;
    // The looping effect of slot 0 and the background voice now playing, and their restart.
    std::function<std::string()> loopEffectName;
    std::function<std::string()> backgroundVoice;
    std::function<void(const std::string& loop, const std::string& backgroundVoice)> restartSounds;
    std::function<void()> stopVoiceAndEffect;
    // The music and looping effects after the defaults, as after a mute change.
    std::function<void()> restartMusic;
    // Writes the global data file.
    std::function<void()> writeGlobalData;
    // Integer values of the game's section of the per-user settings.
    std::function<void(const std::string& name, int value)> writeSetting;
    std::function<void(int kind)> askConfirmation;
    std::function<void(bool load)> openSaveLoad;
    // Closes the screen from inside; the engine's CloseOverlay.
    std::function<void()> closeScreen;
    // The message window's picture for the sample (-1 none).
    std::function<ImageHandle()> windowPicture;
    // The font panel: the installed Japanese fonts (Shift_JIS names), the message font now and
    // whether it is bold, and the change of the message font (the glyphs are made again).
    std::function<std::vector<std::string>()> fontNames;
    std::function<std::string()> messageFont;
    std::function<bool()> messageFontBold;
    std::function<void(const std::string& name, bool bold)> applyFont;
    // The plain system font into a pixel buffer: at most maxWidth / 8 - 2 bytes from (x, y).
    std::function<void(PixelView, std::string_view, int x, int y, uint32_t colour, int maxWidth)>
        drawPlainText;
};

namespace font_panel {
// Hover codes of the panel besides the fonts (a font is its index + 1).
constexpr int kBold = 1001;
constexpr int kApply = 1002;
constexpr int kPreviousPage = 1003;
constexpr int kNextPage = 1004;
}  // namespace font_panel

class ConfigScreen : public Screen {
  public:
    ConfigScreen(MediaLayer& media, GameState& state, VariableStore& vars,
                 const InstallationSettings& settings, const SystemLayout& layout,
                 ConfigLinks links);
    ~ConfigScreen() override;
    ConfigScreen(const ConfigScreen&) = delete;
    ConfigScreen& operator=(const ConfigScreen&) = delete;

    // ---- Screen ----
    bool CanOpen(int argument) override;
    void Open(int argument) override;
    void Frame() override;
    void Hover() override;
    ScreenPress Press(int bits) override;
    void Release(int bits) override;
    bool Wheel(int /*delta*/) override { return false; }
    void Draw() override;
    // Closing by the engine (a scene reset) keeps the values.
    void Close() override;

    // Closes, putting the values back (`restore`) or keeping them.
    void CloseScreen(bool restore);
    void ResetDefaults();
    // The images again after the display device was lost.
    void RemakeImages();

    bool open() const { return open_; }
    bool filterPage() const { return filterPage_; }
    int hovered() const { return hover_; }  // 0 none, else control + 1
    int hoveredSub() const { return hoverSub_; }
    bool dragging() const { return drag_; }
    int busy() const { return busy_; }
    const ConfigControl& control(int n) const { return controls_[static_cast<size_t>(n)]; }
    // The control under a point and its sub-button, as the hover pass finds it (-1: none).
    int ControlAt(int x, int y, int* sub = nullptr) const;
    // Whether a control shows its "on" rectangle.
    bool Lit(int n) const;
    // The font panel: open, its hover code at a point (0 none), the font chosen in it (-1 none),
    // bold as shown in it, and the page shown.
    bool fontPanelOpen() const { return fontPanel_; }
    int FontPanelCodeAt(int x, int y) const;
    int chosenFont() const { return chosenFont_; }
    bool panelBold() const { return panelBold_; }
    int fontPage() const { return fontPage_; }
    // The slider value a control edits, or -1 when it is no slider.
    int SliderValue(int n) const;
    bool IsSlider(int n) const;

  private:
    void BuildControls();
    bool Exists(int n) const;
    bool Shown(int n) const;  // on the current page
    void Act(int n, int sub);
    void SetSlider(int n, int value);
    void AfterSlider(int n);
    void VoiceTest();
    void SetFilter(int row, bool off);
    void OpenFontPanel();
    void CloseFontPanel();
    void FontPanelPress(int bits);
    void RenderFontPanel();
    void LoadParts();
    void FreeParts();
    void CopyRect(const ScreenPart& from, const Rect16& r);
    void DrawSlider(int n);
    int Knob() const { return layout_.volumeKnob > 0 ? 0 : knob_.width; }
    void Sound(int n) {
        if (links_.playSystemSound) links_.playSystemSound(n);
    }

    MediaLayer& media_;
    GameState& state_;
    VariableStore& vars_;
    const InstallationSettings& settings_;
    const SystemLayout& layout_;
    ConfigLinks links_;

    std::array<ConfigControl, config_screen::kControls> controls_{};
    bool open_ = false;
    bool filterPage_ = false;
    int hover_ = 0, hoverSub_ = 0;
    bool drag_ = false;
    int busy_ = 0;
    bool fromWindowMenu_ = false;
    bool windowWasHidden_ = false;
    std::array<int32_t, 100> kept_{};
    int keptAllOff_ = 0;
    int keptScreenMode_ = 0;
    bool restoreOnClose_ = false;
    std::string keptLoop_, keptBackgroundVoice_;
    size_t voiceTestTurn_ = 0;

    bool fontPanel_ = false;
    std::vector<std::string> fonts_;
    FontPanelLayout fontLayout_;
    int fontPage_ = 0, fontHover_ = 0, chosenFont_ = -1;
    bool panelBold_ = false;
    ScreenPart panel_;  // the panel's pixels and image, drawn centred

    ScreenPart base_, on_, knob_, hoverPicture_;
    ScreenPart filterBase_, filterOn_, filterHover_;
    std::array<ScreenPart, 10> itemHover_{};  // CFG_OM1..10
};

}  // namespace velt
