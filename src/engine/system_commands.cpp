// The system and game-state commands of scripts: new game and title states, save control, the
// save title and thumbnail, loading, clearing the game, names, read and flag banks, the web
// command and the game-specific hooks.
#include "engine/system_commands.h"

#include <algorithm>
#include <vector>

#include "base/encoding.h"
#include "base/paths.h"
#include "commands/flag_banks.h"
#include "commands/web_target.h"
#include "engine/engine.h"
#include "engine/screen_modes.h"
#include "scene/scene.h"
#include "screens/save_load_screen.h"
#include "script/state_words.h"
#include "sound/sound.h"

namespace velt {
namespace {

// Both return null when that part is not installed, so the handlers below check the result before
// using it.
Scene* SceneOf(Engine& e) {
    return e.parts().scene;
}
Sound* SoundOf(Engine& e) {
    return e.parts().sound;
}

// Ends both skip states and clears the skip mirror and window-shown words.
void SkipOff(Engine& e) {
    e.state().skipMode = 0;
    e.state().secondSkipFlag = 0;
    e.vars().SetS(sword::kSkipMirror, 0);
    e.vars().SetS(sword::kWindowShown, 0);
}

// A new game's variables, keeping S6 in step with the names entered during this run.
void ClearForNewGame(Engine& e, SystemScreens& screens) {
    // ResetGameState writes S6 from the registry first; the second write replaces it with whether
    // names were changed during this run, so the order matters.
    e.ResetGameState();
    e.vars().SetS(sword::kNamesChanged, screens.save().names().PlayerNamesChanged() ? 1 : 0);
}

void StopLoopsAndEffect(Engine& e) {
    if (Sound* sound = SoundOf(e)) {
        sound->StopLoopEffect(255);
        sound->StopEffect();
    }
}

void OverlayOff(Engine& e) {
    if (Scene* scene = SceneOf(e)) scene->SetOverlay("", 0);
}

void WriteGlobalWithoutMerge(SystemScreens& screens) {
    screens.save().WriteGlobalData(false);
}

CommandOutcome GameInit(CommandCall& call, SystemScreens& screens) {
    ClearForNewGame(call.engine, screens);
    // The no-save flag is updated after the reset, so it reflects the cleared variables.
    screens.save().UpdateNoSaveFlag();
    return call.GoOn();
}

CommandOutcome TitleMode(CommandCall& call, SystemScreens& screens) {
    Engine& e = call.engine;
    const int value = call.U8();
    screens.SetTitleMode(value);
    // Values above kNoClicks only record the title mode. The rest choose a row of the two tables:
    // row 0 plays as a game with free saving, rows 1 and 2 have no play kind and forbid saving,
    // and row 3 allows only ending.
    if (value > title_mode::kNoClicks) return call.GoOn();  // no title state of its own
    // The special state keeps the game's variables; every other state clears them for a new game.
    if (value != title_mode::kSpecial) ClearForNewGame(e, screens);
    static constexpr int kPlayKind[] = {play_kind::kGame, play_kind::kNone, play_kind::kNone,
                                        play_kind::kNone};
    static constexpr int kSaveControlValue[] = {save_control::kFree, save_control::kNoSaving,
                                                save_control::kNoSaving, save_control::kEndOnly};
    const int row = value;
    e.SetPlayKind(kPlayKind[row]);
    e.vars().SetS(sword::kSaveControl, kSaveControlValue[row]);
    SkipOff(e);
    if (value == title_mode::kTitle) {
        screens.save().UpdateNoSaveFlag();
        e.vars().SetS(sword::kWindowLayoutMode, 0);
        StopLoopsAndEffect(e);
        OverlayOff(e);
    } else if (value == title_mode::kNoClicks) {
        if (Sound* sound = SoundOf(e)) sound->PlayMusic(0);
        StopLoopsAndEffect(e);
        OverlayOff(e);
    }
    if (value != title_mode::kSpecial) screens.RefreshWindowMenu(window_menu::kPlay);
    return call.GoOn();
}

CommandOutcome SaveControl(CommandCall& call, SystemScreens& screens) {
    call.engine.vars().SetS(sword::kSaveControl, call.U8());
    // Marking SAVECTRL as run lets the window menu offer its save items. The refresh then applies
    // the new S0 at once.
    screens.MarkSaveControlSet();
    screens.RefreshWindowMenu(window_menu::kPlay);
    return call.GoOn();
}

CommandOutcome Title(CommandCall& call, SystemScreens& screens) {
    const std::string title = call.String();
    screens.save().names().names[kSaveTitleEntry] = title;
    // The first half of the scene memory refresh: a graphics load with no name (which empties
    // the cache when the colour filters changed) and the background voices released.
    if (Scene* scene = SceneOf(call.engine)) scene->cache().LoadGraphic("");
    call.engine.sound().ReleaseBackgroundVoices();
    return call.GoOn();
}

CommandOutcome SaveThumbnail(CommandCall& call, SystemScreens& screens) {
    const std::string name = call.String();
    screens.save().SetThumbnailName(name);
    return call.GoOn();
}

CommandOutcome Load(CommandCall& call, SystemScreens& screens) {
    const int slot = call.U8();
    // Slot 0 opens the save/load screen in its load state and stops the script there.
    if (slot == 0) {
        call.engine.OpenOverlay(overlay::kSaveLoad, save_screen::kOpenLoad);
        return call.Stop();
    }
    // Only a completed load answers kPositioned; a failed load stops like slot 0.
    if (screens.save().LoadSlot(slot) == SlotLoad::kLoaded) return CommandOutcome::kPositioned;
    return call.Stop();
}

CommandOutcome GameClear(CommandCall& call, SystemScreens& screens) {
    Engine& e = call.engine;
    // The cleared flag is set before the global data is written with merging, so it is stored with
    // that data.
    e.vars().SetE(eword::kGameCleared, true);
    screens.save().WriteGlobalData(true);
    e.ResetScene();
    e.scene().RefreshSceneMemory();
    e.sound().ReleaseBackgroundVoices();
    return call.Stop();
}

CommandOutcome ExitGame(CommandCall& call, SystemScreens& screens) {
    // The global data is written before the end confirmation opens, so it is stored whichever
    // answer the player gives.
    screens.save().WriteGlobalData(true);
    call.engine.systemMenu().AskConfirmation(confirm::kEndGame);
    return call.Stop();
}

CommandOutcome SetName(CommandCall& call, SystemScreens& screens) {
    const std::string prompt = call.String();
    const int entry = call.U8();
    screens.confirmations().AskName(entry, prompt);
    return call.Stop();
}

CommandOutcome ReadFlag(CommandCall& call, SystemScreens& screens) {
    const bool set = call.U8() != 0;
    // The range ends are read as 32-bit values and passed on as int64_t; ReadFlagRange handles
    // their order and bounds.
    const int64_t first = call.I32();
    const int64_t last = call.I32();
    ReadFlagRange(call.engine.vars(), set, first, last);
    WriteGlobalWithoutMerge(screens);
    return call.GoOn();
}

CommandOutcome FlagSet(CommandCall& call, SystemScreens& screens) {
    const uint8_t bank = call.U8();
    const int first = call.I16();
    const int last = call.I16();
    const int value = call.I16();
    FlagSetRange(call.engine.vars(), bank, first, last, value);
    // Only a change in bank E writes the global data at once, without merging.
    if (bank == static_cast<uint8_t>(FlagBank::kE)) WriteGlobalWithoutMerge(screens);
    return call.GoOn();
}

CommandOutcome FlagSet2(CommandCall& call, SystemScreens& screens) {
    const uint8_t bank = call.U8();
    // The count is a byte, so the list holds at most 255 values.
    const int count = call.U8();
    const int first = call.I16();
    std::vector<int16_t> values;
    for (int i = 0; i < count; ++i) {
        const int16_t v = call.I16();
        if (!call.ops.ok()) break;  // a damaged record: only the values it holds
        values.push_back(v);
    }
    FlagSetList(call.engine.vars(), bank, first, values);
    if (bank == static_cast<uint8_t>(FlagBank::kE)) WriteGlobalWithoutMerge(screens);
    return call.GoOn();
}

CommandOutcome Web(CommandCall& call) {
    Engine& e = call.engine;
    const std::string target = call.String();
    // The display returns to window mode even when the target is empty, and the script stops in
    // both cases.
    if (e.screenModes().mode() != screen_mode::kWindow)
        e.screenModes().Switch(screen_mode::kWindow);
    if (target.empty()) return call.Stop();
    // Web addresses as written; files only from inside the game folder.
    if (auto url = WebTarget(e.settings().gameFolder, target)) e.media().OpenUrl(*url);
    return call.Stop();
}

CommandOutcome Dictionary(CommandCall& call, SystemScreens& screens) {
    const int value = call.I16();
    screens.gameHooks().Dictionary(value);
    return call.GoOn();
}

CommandOutcome Special(CommandCall& call, SystemScreens& screens) {
    const int value = call.U8();
    screens.gameHooks().Special(value);
    return call.Stop();
}

}  // namespace

// Leaves title mode at title, closes an open confirmation, forbids loading from the menus and
// resets the scene. It then draws the background fade to its end inline before starting stitle.
void GoToTitle(Engine& e) {
    if (SystemScreens* screens = SystemScreensOf(e)) {
        screens->SetTitleMode(title_mode::kTitle);
        if (screens->confirmations().open()) screens->confirmations().Close();
    }
    e.vars().SetS(sword::kSaveControl, save_control::kNoLoading);
    e.ResetScene();
    // A pause left by the abandoned game does not hold the title script.
    e.state().scriptPauseMillis = 0;
    e.SetPlayKind(play_kind::kNone);
    if (Scene* scene = SceneOf(e)) {
        scene->SetBackground("S000", 133, false);
        // The fade is drawn to its end before the title script starts (bounded, should a
        // transition never finish).
        for (int frame = 0; frame < 2000 && scene->transitionKind() != 0; ++frame) {
            if (e.state().quitRequested) break;
            e.RunInlineFrame();
        }
    } else {
        // Without the Scene part there is no fade; the background is shown directly through the
        // engine's scene interface.
        e.scene().ShowBackground("S000");
    }
    e.interpreter().StartScript("stitle");
}

void RegisterSystemCommands(CommandRegistry& commands, SystemScreens& screens) {
    // Binds the SystemScreens to each handler that takes it. GAME and the maintenance command only
    // stop the script.
    PartCommands<SystemScreens> r(commands, screens);
    r.Set(cmd::kGameInit, GameInit);
    r.Set(cmd::kTitleMode, TitleMode);
    r.Set(cmd::kSaveCtrl, SaveControl);
    r.Set(cmd::kTitle, Title);
    r.Set(cmd::kSaveThmb, SaveThumbnail);
    r.Set(cmd::kLoad, Load);
    r.Set(cmd::kGameClr, GameClear);
    r.Set(cmd::kExitGame, ExitGame);
    r.Set(cmd::kSetName, SetName);
    r.Set(cmd::kReadFlag, ReadFlag);
    r.Set(cmd::kFlagSet, FlagSet);
    r.Set(cmd::kFlagSet2, FlagSet2);
    r.Set(cmd::kWeb, Web);
    r.Set(cmd::kDict, Dictionary);
    r.Set(cmd::kSpecial, Special);
    r.Set(cmd::kGame, [](CommandCall& call) { return call.Stop(); });
    r.Set(cmd::kMaintenance, [](CommandCall& call) { return call.Stop(); });
}

}  // namespace velt
