// The battle mini-game's screen (game mode 4): started by the battle command with an opponent
// named in "mapctrl", played with the mouse, ended with the result in V100 (1 won, 2 lost), after
// which the script goes on.
//
// The battle's picture is laid out for 1024 x 768. On a game screen at least that large it is
// drawn 1:1, centred; on a smaller one (or one of another shape) it is drawn into a 1024 x 768
// image that is scaled down to fit, keeping its shape, and centred; the pointer is mapped back.
//
// Pictures: the opponent's background ("BG"), "bt_frame2", "bt_mask_l", "bt_mask_r", the button
// sets "bt_atbt_0".."3", "bt_Gbt_0".."3", "bt_spbt_0".."3" (off, available, hovered, pressed),
// "bt_hp_l", "bt_hp_r", "bt_chargegauge", "btl_num" (30 x 45 glyphs: the digits 0-9, then "x" and
// "."), "dam_l" and "dam_r".
//
// Decisions where the battle's rules leave a case open:
//  - A "mapctrl" that cannot start the battle (missing, without the common or the opponent's
//    section, an HP or CHG_MAX not above 0) is reported; the battle does not open, V100 becomes 0
//    and the script goes on.
//  - Once the result is known the rules stop: the loser cannot hit back during the closing
//    animation.
//  - A missing "bt_mask_l" or "bt_mask_r" (or one that is not 1024 x 768) shows its character
//    whole instead of cut by the mask.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/battle_table.h"
#include "game/game_state.h"
#include "game/screen.h"
#include "minigames/battle_game.h"
#include "platform/media_layer.h"
#include "script/variables.h"

namespace velt {

namespace battle_button {
constexpr int kNone = 0;
// 1-5 the attack buttons
constexpr int kGuard = 6;
}  // namespace battle_button

struct BattleLinks {
    // The data lines of "mapctrl"; false when the game has none.
    std::function<bool(std::vector<std::string>&)> loadTable;
    // A picture as a new pixel buffer the battle owns; -1 when missing.
    std::function<PixelBufferHandle(const std::string& name)> loadPicture;
    std::function<void(const std::string& message)> report;
    std::function<void(int slot, const std::string& symbol)> playSymbol;
    std::function<bool(int slot)> symbolRunning;
    std::function<bool()> interactionActive;
    // The symbols of a layer drawn with the battle picture's origin at (x0, y0) of the current
    // render target.
    std::function<void(int layer, int x0, int y0)> drawSymbols;
    // Ends every symbol (the battle's start and end).
    std::function<void()> endSymbols;
    std::function<void(const std::string& name)> playSound;
    // Text in the message font into a 32-bit buffer; colour 0xRRGGBB.
    std::function<void(uint8_t* pixels, int width, int height, std::string_view sjis, int x, int y,
                       uint32_t colour, int size)>
        drawText;
    // The engine's side of opening and of ending (characters cleared, save control, window
    // menu); the screen sets the game mode and V100 itself.
    std::function<void()> opened;
    std::function<void()> ended;
};

class BattleScreen : public Screen {
  public:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;
    static constexpr int kResultVariable = 100;

    BattleScreen(MediaLayer& media, GameState& state, VariableStore& vars, BattleLinks links);
    ~BattleScreen() override;
    BattleScreen(const BattleScreen&) = delete;
    BattleScreen& operator=(const BattleScreen&) = delete;

    // The battle command: true when the battle opened (game mode 4).
    bool StartBattle(std::string_view opponent);
    // After every image was deleted: the images made again from the pictures' pixels.
    void RemakeImages();
    // While a battle runs every frame changes (gauge, wind-up bar, blinking, symbols): the whole
    // picture is to be redrawn each frame.
    bool IsAnimating() const { return game_ != nullptr; }

    // ---- Screen ----
    void Frame() override;
    void Draw() override;
    void Hover() override;
    ScreenPress Press(int bits) override;
    void Release(int bits) override;
    bool Wheel(int /*delta*/) override { return true; }
    void Close() override;

    bool open() const { return game_ != nullptr; }
    const BattleGame* game() const { return game_.get(); }
    int hovered() const { return hover_; }
    // Where the battle picture lies on the game screen, and its scale in thousandths.
    struct Placement {
        int x = 0, y = 0, width = kWidth, height = kHeight;
    };
    Placement placement() const;
    // The button at a point of the battle picture (battle_button codes).
    static int ButtonAt(int x, int y);
    // The state picture (0-3) a button shows now.
    int ButtonState(int button) const;
    // The buttons as keyboard and pad targets, in game-screen pixels: attack 1-5, then the guard.
    // All six while the battle takes clicks (one not yet available shows so, as it does for the
    // mouse), so that a focused attack stays focused while the gauge fills; none once the result
    // is known.
    std::vector<FocusRect> ButtonTargets() const;

  private:
    struct Picture {
        PixelBufferHandle pixels = -1;
        ImageHandle image = -1;
        int width = 0, height = 0;
    };
    // With `image` false only the pixels are kept (the masks are never drawn).
    Picture Load(const std::string& name, bool image = true);
    void Make(Picture& p);
    void Free(Picture& p);
    void FreeAll();
    void Compose();
    void DrawBattle(int x0, int y0);
    void DrawButtons(int x0, int y0);
    void DrawCombo(int x0, int y0);
    void MakeNamePlate(Picture& plate, const std::string& name);
    void End();
    // The pointer in battle-picture pixels.
    void PointerInBattle(int& x, int& y) const;

    MediaLayer& media_;
    GameState& state_;
    VariableStore& vars_;
    BattleLinks links_;

    std::unique_ptr<BattleGame> game_;
    int hover_ = battle_button::kNone;
    int blink_ = 0;
    Picture background_, frame_, maskL_, maskR_, hpL_, hpR_, gauge_, digits_, damL_, damR_;
    std::array<Picture, 4> attackButton_, guardButton_, specialButton_;
    Picture plateL_, plateR_;
    Picture characters_;
    std::string composedPlayer_, composedOpponent_;
    bool composed_ = false;
    ImageHandle canvas_ = -1;  // the 1024 x 768 picture drawn scaled on smaller screens
};

}  // namespace velt
