/*
 * Carries out the player's quick actions by index: skip, hiding the window, the backlog, auto
 * mode, quick save and load, the save and load screens, the config screen, voice replay, the end
 * confirmations, the extra screens and the cover picture. The free RunPlayerAction gates each
 * request on the overlay, the game mode and the targets' blocking check. It then plays the button
 * sound and acts on the game state, the message window and a PlayerActionTargets.
 * Engine::RunPlayerAction builds a fresh EngineActionTargets over the engine's parts for each call
 * and passes in its own state and variables.
 */
#include "engine/player_actions.h"

#include "base/paths.h"
#include "engine/engine.h"
#include "game/confirmation_kinds.h"
#include "game/game_state.h"
#include "screens/save_load_screen.h"
#include "script/state_words.h"
#include "script/variables.h"
#include "sound/sound.h"
#include "text/message_window.h"

namespace velt {
namespace {

constexpr int kSoundButton = 9;

// Fast-forward by the skip setting and whether the current message was read before.
void ToggleSkip(GameState& state, VariableStore& vars, PlayerActionTargets& targets) {
    state.autoMode = 0;
    const bool readBefore = vars.S(sword::kReadBefore) != 0;
    int& skip = state.skipMode;
    int& second = state.secondSkipFlag;
    // Setting 0 toggles skip only over read text and forces it off otherwise. Setting 1 toggles
    // skip over read text with the second flag following it, and over unread text toggles only the
    // second flag. Any other value toggles skip regardless. E.g. setting 0 on unread text with
    // skip on turns it off.
    switch (vars.G(gword::kSkipSetting)) {
        case 0:
            skip = readBefore ? !skip : 0;
            second = 0;
            vars.SetS(sword::kSkipMirror, skip);
            break;
        case 1:
            if (readBefore) {
                skip = !skip;
                second = skip;
            } else {
                second = !second;
                skip = 0;
                vars.SetS(sword::kSkipMirror, 0);
            }
            break;
        default:
            skip = !skip;
            vars.SetS(sword::kSkipMirror, skip);
            second = 0;
            break;
    }
    // Whenever skip ends up on, the current voice stops.
    if (skip) targets.StopVoice();
}

void ToggleAuto(TextWindow& window, GameState& state) {
    // Auto and skip exclude each other, so skip is cleared first; turning auto on takes the
    // window's auto speed as the mode value and starts the auto wait only while waiting for a
    // click.
    state.skipMode = 0;
    if (state.autoMode) {
        state.autoMode = 0;
        state.autoCountdown = 0;
        if (state.textTyping == 1) state.textTyping = 2;
    } else {
        state.autoMode = window.AutoSpeed();
        if (state.waitKind == wait::kPageClick || state.waitKind == wait::kClick)
            window.AutoWait(10);
    }
}

// The engine's parts as the actions' targets.
class EngineActionTargets : public PlayerActionTargets {
  public:
    explicit EngineActionTargets(Engine& engine) : engine_(engine) {}

    void PlaySystemSound(int n) override {
        if (Sound* sound = engine_.parts().sound) sound->PlaySystemSound(n);
    }
    void StopVoice() override { engine_.sound().StopVoice(); }
    void ReplayVoice() override { engine_.sound().ReplayLastVoice(); }
    void StopAllSounds() override { engine_.sound().StopAll(); }
    void OpenBacklog() override { engine_.OpenOverlay(overlay::kBacklog); }
    void QuickSave() override { engine_.saveService().QuickSave(); }
    void QuickLoad() override { engine_.saveService().QuickLoad(); }
    void OpenSaveLoad(bool load) override {
        engine_.OpenOverlay(overlay::kSaveLoad, load ? save_screen::kOpenLoad : 0);
    }
    void OpenConfig() override { engine_.OpenOverlay(overlay::kConfig); }
    void AskConfirmation(int kind) override { engine_.systemMenu().AskConfirmation(kind); }
    // Actions are blocked during a manga interaction, a movie, a frame sequence or an open
    // confirmation.
    bool ActionsBlocked() override {
        SceneSystem& scene = engine_.scene();
        return scene.MangaInteractionActive() || scene.MovieRunning() ||
               scene.FrameSequenceRunning() || engine_.systemMenu().ConfirmationOpen();
    }
    ImageHandle LoadCoverPicture() override {
        // -1 when PANIC.BMP cannot be resolved in the game folder.
        auto path = ResolveGamePath(engine_.settings().gameFolder, "PANIC.BMP");
        return path ? engine_.media().LoadImageFile(path->string()) : -1;
    }

  private:
    Engine& engine_;
};

}  // namespace

bool RunPlayerAction(int index, TextWindow& window, GameState& state, VariableStore& vars,
                     PlayerActionTargets& targets) {
    const int gm = state.gameMode;
    // A rejected request returns false without any sound; true means accepted even when the case
    // does nothing.
    if (state.overlayScreen != overlay::kNone || gm < mode::kScript || gm > mode::kViewer ||
        targets.ActionsBlocked())
        return false;
    targets.PlaySystemSound(kSoundButton);
    const int saveControl = vars.S(sword::kSaveControl), playKind = vars.S(sword::kPlayKind);
    switch (index) {
        case 1:
            ToggleSkip(state, vars, targets);
            break;
        case 2:
            if (!vars.S(sword::kWindowShown)) break;
            state.overlayScreen = overlay::kWindowHidden;
            window.OnHidden();
            break;
        case 3:
            window.CompleteTyping();
            targets.OpenBacklog();
            break;
        case 4:
            ToggleAuto(window, state);
            break;
        case 5:
            // Quick save needs free saving during normal play; quick load and the load screen need
            // save control at or below kNoSaving, the save screen only kFree, the config screen at
            // or below kNoLoading.
            if (saveControl != save_control::kFree || playKind != play_kind::kGame) break;
            window.CompleteTyping();
            targets.QuickSave();
            break;
        case 6:
            if (saveControl > save_control::kNoSaving) break;
            window.CompleteTyping();
            targets.QuickLoad();
            break;
        case 7:
            if (saveControl == save_control::kFree) targets.OpenSaveLoad(false);
            break;
        case 8:
            if (saveControl > save_control::kNoSaving) break;
            window.CompleteTyping();
            targets.OpenSaveLoad(true);
            break;
        case 9:
            if (saveControl <= save_control::kNoLoading) targets.OpenConfig();
            break;
        case 10:
            targets.ReplayVoice();
            break;
        case 11:
        case 14:
        case 15:
            // In a recollection the confirmation ends the recollection, otherwise the game.
            targets.AskConfirmation(playKind == play_kind::kRecollection ? confirm::kEndRecollection
                                                                         : confirm::kEndGame);
            break;
        case 12:
        case 13:
            window.CompleteTyping();
            targets.RunExtraScreen(index);
            break;
        case 16: {
            window.CompleteTyping();
            const ImageHandle cover = targets.LoadCoverPicture();
            if (cover < 0) break;  // no cover picture: nothing happens
            window.ShowCoverPicture(cover);
            state.overlayScreen = overlay::kCoverPicture;
            targets.StopAllSounds();
            break;
        }
        default:
            break;
    }
    // Hover is forgotten after every accepted action, unknown indexes included.
    window.ForgetHover();
    return true;
}

bool Engine::RunPlayerAction(int index) {
    TextWindow* window = parts_.window;
    // False when no message window is installed.
    if (!window) return false;
    EngineActionTargets targets(*this);
    return velt::RunPlayerAction(index, *window, state_, vars_, targets);
}

}  // namespace velt
