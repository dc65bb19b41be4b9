// The player's actions: what the message window's quick buttons 1-16 do, and the keys that share
// them. Fast-forward, automatic mode, hiding the window, the backlog, quick save and load, the
// save, load and configuration screens, voice replay, ending the game or the recollection, the
// game's extra screens and the cover picture. The window only reports which button was clicked;
// what the click does is decided here, on the engine's input side.
#pragma once

#include "platform/media_layer.h"

namespace velt {

struct GameState;
class TextWindow;
class VariableStore;

// What the actions open, play and ask for outside the window. Every default does nothing or
// answers "no".
class PlayerActionTargets {
  public:
    virtual ~PlayerActionTargets() = default;
    virtual void PlaySystemSound(int /*n*/) {}
    virtual void StopVoice() {}
    virtual void ReplayVoice() {}
    virtual void StopAllSounds() {}
    virtual void OpenBacklog() {}
    virtual void QuickSave() {}
    virtual void QuickLoad() {}
    virtual void OpenSaveLoad(bool /*load*/) {}
    virtual void OpenConfig() {}
    virtual void AskConfirmation(int /*kind*/) {}
    // The game's own extra screens of buttons 12 and 13.
    virtual void RunExtraScreen(int /*button*/) {}
    // A manga-symbol wait, a full-screen animation or movie, or an open confirmation: the
    // actions do nothing meanwhile.
    virtual bool ActionsBlocked() { return false; }
    // The cover picture "PANIC.BMP" of the game folder as an image; -1 when missing.
    virtual ImageHandle LoadCoverPicture() { return -1; }
};

// Runs action `index` (1-16) with the message window `window`. False, and nothing done, while an
// overlay screen is open, outside game modes 1-5 or while the targets block actions; otherwise
// the button sound plays, the action runs (as far as the save control and the play kind allow)
// and the window tests its hover again.
bool RunPlayerAction(int index, TextWindow& window, GameState& state, VariableStore& vars,
                     PlayerActionTargets& targets);

}  // namespace velt
