// The confirmation panels over the game screen: yes/no questions, one-button notices, the
// quick-save notice that fades in and out, and the player-name entry. One panel is open at a
// time; while it is open it takes every click and key.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/confirmation_kinds.h"
#include "game/game_state.h"
#include "game/installation_settings.h"
#include "platform/media_layer.h"
#include "save/save_game.h"
#include "screens/screen_part.h"
#include "script/variables.h"

namespace velt {

// The texts of the kinds (Shift_JIS bytes, as drawn). A text starting
// with ">" names a picture shown in its place at the picture offset.
struct ConfirmationTexts {
    std::array<std::string, confirm::kKinds + 1> text;  // by kind; [0] unused
    int pictureX = 0, pictureY = 0;
    bool pictureCentred = false;  // moved left by half the picture's width
};
ConfirmationTexts DefaultConfirmationTexts();
// The lines of "_sys_mes" (letter case kept): field 0 a key, field 1 the text; "CONFIRM_GRA"
// gives the picture offset x, y and the centring flag. Other keys are ignored.
void ApplySystemMessages(const std::vector<std::string>& lines, ConfirmationTexts& texts);

// The player-entered name must be double-byte characters only.
bool ValidPlayerName(std::string_view sjis);
// S6 from the table; writes "NAME1"-"NAME4" from `edited` on (all four for entry 0).
void StoreNames(const NameTable& names, int edited, VariableStore& vars,
                const std::function<void(const std::string&, const std::string&)>& write);

struct ConfirmationLinks {
    std::function<void(int)> playSystemSound;
    std::function<void(int state)> refreshWindowMenu;
    std::function<void()> skipOff;
    std::function<bool()> movieRunning;
    std::function<bool()> systemScreenOpen;
    // A picture from the game's archives as a pixel buffer; -1 when missing.
    PictureLoader loadPicture;
    // One line of panel text at (x, y) in the message font.
    std::function<void(PixelBufferHandle, std::string_view, int x, int y)> drawText;
    // The yes answers.
    std::function<void()> endGame;
    std::function<void()> goToTitle;
    std::function<void(int kind)> confirmedSaveAction;
    std::function<void()> endRecollection;
    // A per-user string value of the game's section ("NAME1"...).
    std::function<void(const std::string&, const std::string&)> writeSetting;
};

class Confirmations {
  public:
    static constexpr int kOpeningFrames = 7;
    static constexpr int kBlinkFrames = 20;
    static constexpr int kNameBytes = 12;
    static constexpr int kPlainButtonWidth = 64, kPlainButtonHeight = 24;

    Confirmations(MediaLayer& media, GameState& state, VariableStore& vars,
                  const InstallationSettings& settings, NameTable& names, ConfirmationLinks links);
    ~Confirmations();
    Confirmations(const Confirmations&) = delete;
    Confirmations& operator=(const Confirmations&) = delete;

    ConfirmationTexts& texts() { return texts_; }
    ConfirmationLinks& links() { return links_; }

    // Opens a panel; an empty text takes the kind's text. Nothing while a movie plays.
    void Show(std::string_view text, int kind);
    // The name entry for player name `entry` (0-3) with its prompt (empty: the kind's text).
    void AskName(int entry, std::string_view prompt);
    void Hover();
    void Click(int bits);
    // Once a frame: the opening, the notice fade, the yes blink and the name input.
    void Frame();
    void Draw();
    void Close();

    bool open() const { return kind_ != 0; }
    int kind() const { return kind_; }
    // 0 none, 1 yes, 2 no or the single button.
    int hovered() const { return hovered_; }
    bool YesVisible() const;
    int NoticeOpacity() const;
    // Button rectangles (x, y of the top-left corner) for tests and the pointer.
    int panelX() const { return panelX_; }
    int panelY() const { return panelY_; }
    int yesX() const { return yesX_; }
    int yesY() const { return yesY_; }
    int noX() const { return noX_; }
    int noY() const { return noY_; }
    int buttonWidth() const { return buttonW_; }
    int buttonHeight() const { return buttonH_; }
    bool HasYesButton() const;

  private:
    using Part = ScreenPart;
    Part LoadPart(const std::string& name) {
        return LoadScreenPart(media_, links_.loadPicture, name);
    }
    void FreePart(Part& p) { FreeScreenPart(media_, p); }
    void Place();
    void RenderText(const std::string& text);
    int ButtonAt(int x, int y) const;
    void Answer(bool yes);
    void ConfirmName();
    void DrawPlainButton(int x, int y, bool hover);
    void ResetNameInput();
    void Sound(int n) {
        if (links_.playSystemSound) links_.playSystemSound(n);
    }

    MediaLayer& media_;
    GameState& state_;
    VariableStore& vars_;
    const InstallationSettings& settings_;
    NameTable& names_;
    ConfirmationLinks links_;
    ConfirmationTexts texts_;

    int kind_ = 0;
    int nameEntry_ = 0;
    int hovered_ = 0;
    // The opening's step drawn this frame, 1..kOpeningFrames; 0 before the first frame.
    static constexpr int kNoOpening = -1;
    int openingFrame_ = kNoOpening;
    int counter_ = 0;    // notice fade
    int blinkLeft_ = 0;  // frames until the panel closes after yes
    TextInputHandle input_ = -1;
    Part back_, panel_, single1_, single2_, yes1_, yes2_, no1_, no2_, picture_;
    Part text_;
    int panelX_ = 0, panelY_ = 0, yesX_ = 0, yesY_ = 0, noX_ = 0, noY_ = 0;
    int buttonW_ = 0, buttonH_ = 0;
};

}  // namespace velt
