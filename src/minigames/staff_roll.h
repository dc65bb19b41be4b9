// The staff roll (game mode 7): while it is on, each text line of the script becomes a picture
// that rises up the screen and fades out near the top, each background command cross-fades the
// roll's picture, and the script is read on one line per roll interval. Switching it off fades
// lines and pictures out before play goes on.
//
// Decisions where the rules leave a case open:
//  - The closing fade takes the pictures along with the lines: both picture layers are drawn at
//    the fading opacity, so the roll ends on black instead of cutting the picture away.
//  - A pause (SLEEP) holds the lines until the script hands over its next line.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/screen.h"
#include "platform/media_layer.h"
#include "script/variables.h"

namespace velt {

struct StaffRollLinks {
    // A picture by graphics name; -1 when there is none.
    std::function<PixelBufferHandle(const std::string& sjisName)> loadPicture;
    // White text in the message font at `size` into a pixel buffer.
    std::function<void(PixelBufferHandle, std::string_view sjis, int x, int y, int size)> drawText;
    std::function<int()> fontSize;  // the message font's size
    // The engine's side: the roll started (window menu), the closing fade began (music fade,
    // window menu), and the fade is over (the scene stopped, back to the script).
    std::function<void()> started;
    std::function<void()> ending;
    std::function<void()> finished;
};

class StaffRoll {
  public:
    static constexpr int kLineStartY = 600;
    static constexpr int kTimerGain = 166;
    static constexpr int kFastSteps = 30;
    static constexpr int kEndingFrames = 256;
    static constexpr int kFadeTop = 128;  // lines fade out over their last 128 pixels

    struct Line {
        PixelBufferHandle buffer = -1;
        ImageHandle image = -1;
        int x = 0, y = 0, opacity = 0;
        int width = 0;
    };
    struct Layer {
        PixelBufferHandle buffer = -1;
        ImageHandle image = -1;
        int opacity = 0;
    };

    StaffRoll(MediaLayer& media, GameState& state, VariableStore& vars, StaffRollLinks links);
    ~StaffRoll();
    StaffRoll(const StaffRoll&) = delete;
    StaffRoll& operator=(const StaffRoll&) = delete;

    // ROLLMODE with a non-zero flag: lines centred on `centreX`, the next line each time the
    // timer passes `interval` × 10, `lineHeight` pixels a line.
    void Start(int centreX, int interval, int lineHeight);
    // ROLLMODE 0: the closing fade.
    void End();
    // Everything freed at once (a scene reset); back to the script.
    void Abort();
    // A text line of the script (empty: a blank line, which only takes a slot).
    void AddLine(const std::string& sjisText);
    void ShowPicture(const std::string& sjisName);
    void Pause() { paused_ = true; }
    // A click: the roll runs fast once the game has been completed.
    void Click();
    void Frame();
    void Draw();

    bool active() const { return active_; }
    bool ending() const { return ending_; }
    bool fast() const { return fast_; }
    // The script may read on (the continue flag).
    bool wantsStep() const { return active_ && continue_; }
    // Something moves on the screen now: a line rises, a picture fades, or the closing fade runs.
    // (The roll's whole screen changes then; nothing changes while this is false.)
    bool IsAnimating() const;
    const std::vector<Line>& lines() const { return lines_; }
    const std::array<Layer, 2>& layers() const { return layers_; }
    int newerLayer() const { return newer_; }
    int endingFrames() const { return endingFrames_; }

  private:
    void Step();
    void FreeLine(Line& line, bool keepImage = false);
    void FreeLayer(Layer& layer);
    void FreeAll();

    MediaLayer& media_;
    GameState& state_;
    VariableStore& vars_;
    StaffRollLinks links_;

    bool active_ = false;
    int centreX_ = 0, interval_ = 0, lineHeight_ = 40;
    std::vector<Line> lines_;
    size_t nextSlot_ = 0;
    std::array<Layer, 2> layers_{};
    int newer_ = 0;
    int timer_ = 0;
    bool fast_ = false;
    bool paused_ = false;
    bool continue_ = false;
    bool ending_ = false;
    int endingFrames_ = 0;
};

// The roll as the game-mode screen: frame, click and drawing.
class StaffRollScreen : public Screen {
  public:
    explicit StaffRollScreen(StaffRoll& roll) : roll_(roll) {}
    void Frame() override { roll_.Frame(); }
    void Draw() override { roll_.Draw(); }
    ScreenPress Press(int /*bits*/) override {
        roll_.Click();
        return ScreenPress::kConsumed;
    }
    // Left by a scene reset.
    void Close() override { roll_.Abort(); }
    StaffRoll& roll() { return roll_; }

  private:
    StaffRoll& roll_;
};

}  // namespace velt
