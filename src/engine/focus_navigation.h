// The keyboard and pad focus: a highlight that moves between what a click can do something with on
// the screen now (choices, click-map regions, quick buttons, the popup menu's and the menu bar's
// entries, the confirmation buttons, the side menu, the system screens' buttons and slots and the
// battle's buttons). The open screen, menu or list answers with its targets; the focus moves to
// the nearest target in the direction asked; and while the focus is in use the pointer stands at
// the focused target's centre, so that each screen's own hover and click handling serve the focus
// unchanged. Activating the focus is a click there, given to the dispatch like any other; where a
// screen acts on a held button (the battle's guard), the click is held as long as the key or pad
// button that made it.
//
// The focus is in use from the first navigation key or pad button until the mouse moves; the
// pointer is hidden meanwhile.
#pragma once

#include <functional>
#include <vector>

#include "game/screen.h"

namespace velt {

class Engine;
class MediaLayer;

enum class FocusDirection { kUp, kDown, kLeft, kRight, kNext, kPrevious };

// The target the focus moves to from `from` (an index into `targets`, -1 for none): the nearest
// one whose centre lies in the direction, weighing the distance across the direction double;
// -1 when there is none. Next and previous go through the targets in their order, wrapping
// around. From no target, the forward directions (down, right, next) take the first target and
// the others the last.
int MoveFocus(const std::vector<FocusRect>& targets, int from, FocusDirection direction);

// What the screen offers the focus now.
struct FocusScene {
    // Identifies the screen, list or menu; the focus starts again when it changes.
    int context = 0;
    std::vector<FocusRect> targets;
    // The target focused when the screen appears: the first entry of a choice list or a menu,
    // the "no" of a question; -1 leaves the focus on none until the player moves it (the quick
    // buttons while text is read).
    int startFocus = -1;
};

// The targets of a screen found through its own hit test `codeAt` (a code above 0 for something a
// click reaches): the picture of `width` x `height` is probed on a grid of `step` pixels, and
// each code's probes make one target, ordered by code.
std::vector<FocusRect> TargetsFromHitTest(int width, int height, int step,
                                          const std::function<int(int x, int y)>& codeAt);

// The targets of what is open in `engine` now, the first match in the order the dispatch gives
// input: a confirmation, the side menu, the popup menu, the menu bar, the open overlay screen,
// then the game mode (choices or click map with the quick buttons, the quick buttons alone, or
// the mode's screen).
FocusScene CollectFocusTargets(Engine& engine);

class FocusNavigation {
  public:
    // In use: the pointer stands at the focus and is hidden.
    bool engaged() const { return engaged_; }
    // The focused target (null: none; the pointer then stands where no target is).
    const FocusRect* focused() const {
        return focus_ >= 0 && focus_ < static_cast<int>(scene_.targets.size())
                   ? &scene_.targets[static_cast<size_t>(focus_)]
                   : nullptr;
    }
    const FocusScene& scene() const { return scene_; }
    int focusIndex() const { return focus_; }

    // Takes the screen's targets: a new context starts the focus again, a changed list keeps the
    // focused place when it still exists.
    void Update(FocusScene scene);
    // Moves the focus; answers whether it moved. Puts the focus in use.
    bool Move(FocusDirection direction);
    // Puts the focus in use without moving it; `pointerX`, `pointerY` is where the real pointer
    // is (in back-buffer pixels), so that moving it away later ends the focus.
    void Engage(MediaLayer& media, int pointerX, int pointerY);
    void Disengage(MediaLayer& media);

    // Where the pointer stands in game-screen pixels while the focus is in use: the focused
    // target's centre, or a point inside the picture of `width` x `height` on no target.
    void PointerPoint(int width, int height, int* x, int* y) const;
    // Called with the real pointer (back-buffer pixels) each frame: true while the focus stays
    // in use, false (and the focus ends) once the real pointer moved.
    bool KeepsPointer(MediaLayer& media, int pointerX, int pointerY);

    // The highlight around the focused target, through the media layer's drawing calls onto the
    // back buffer, whose game picture starts at (originX, originY).
    void Draw(MediaLayer& media, int originX, int originY) const;

    // The focus moved to another target since the last call (for reading it aloud).
    bool TakeFocusChanged() {
        const bool changed = changed_;
        changed_ = false;
        return changed;
    }

  private:
    FocusScene scene_;
    bool sceneKnown_ = false;
    int focus_ = -1;
    bool engaged_ = false;
    bool changed_ = false;
    int realX_ = 0, realY_ = 0;
};

}  // namespace velt
