// A system screen or a game mode with a screen of its own (save/load, backlog, configuration,
// gallery, selection tree, battle, staff roll). The engine keeps one table of overlay screens by
// overlay number and one of game-mode screens by game mode; the frame dispatch hands the open
// overlay, or else the current game mode, its frame, pointer, buttons and wheel, and composition
// asks it to draw. Every call has a do-nothing default.
#pragma once

namespace velt {

// A place the keyboard or a pad can move the focus to: a button, a slot, a choice, in game-screen
// pixels (right and bottom exclusive). Activating it clicks its centre.
struct FocusRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
    bool operator==(const FocusRect&) const = default;
};

// What a screen did with a press.
enum class ScreenPress {
    kPassed,    // not taken: the dispatch goes on with it
    kConsumed,  // taken
    kBack,      // taken, and the screen is left (the right button as "back"): the engine closes it
};

class Screen {
  public:
    virtual ~Screen() = default;
    // Asked before Open: false refuses to open, and the open overlay stays as it is.
    virtual bool CanOpen(int /*argument*/) { return true; }
    // Shown. `argument` says how it was opened (the save/load screen: bits for loading and for
    // opening without the transition, see screens/save_load_screen.h).
    virtual void Open(int /*argument*/) {}
    // Once per game frame while it is open.
    virtual void Frame() {}
    // During composition, at the screen's place in the draw order.
    virtual void Draw() {}
    // The pointer moved (or the periodic hover pass).
    virtual void Hover() {}
    virtual ScreenPress Press(int /*bits*/) { return ScreenPress::kConsumed; }
    virtual void Release(int /*bits*/) {}
    // Answers whether it consumed the wheel turn.
    virtual bool Wheel(int /*delta*/) { return true; }
    // Left: by the screen's own "back", by the engine's scene reset or when the mode ends.
    virtual void Close() {}
};

}  // namespace velt
