// Saving and loading a game: the slot files with their header, thumbnail and banks, the global
// data file, quick and automatic saves on their ten-slot pages, and the newest-save values kept in
// the per-user settings.
//
// The scene, sound and message parts are reached through SaveParts, which the engine implements
// with its real subsystems and tests replace with a recorder. A slot file is read and checked
// completely before anything of the running game changes: a file that cannot be loaded is
// refused with a message and the game goes on as it was.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "game/installation_settings.h"
#include "save/save_files.h"
#include "script/variables.h"

namespace velt {

class ScriptInterpreter;

inline constexpr int kNameEntries = 10;
inline constexpr int kPlayerNameEntries = 4;  // entries 0-3, kept in the per-user settings
inline constexpr int kSaveTitleEntry = 9;

// The names scripts show: the player's names 0-3, script-set names 4-8 and the save title 9.
struct NameTable {
    std::array<std::string, kNameEntries> names;
    std::array<std::string, kPlayerNameEntries> defaults;
    // Any player name differs from its default (S6).
    bool PlayerNamesChanged() const;
};

// A picture in memory: B, G, R, A bytes, rows packed.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

// What a save takes from, and a load gives back to, the other parts. Every operation does
// nothing by default. The restore operations are called in the order they are declared.
class SaveParts {
  public:
    virtual ~SaveParts() = default;

    virtual ScriptInterpreter* Interpreter() { return nullptr; }

    // ---- saving ----
    // The header strings the other parts own: layer, sound and message names, the message lines
    // and the backlog (newest first).
    virtual void Capture(SaveHeader& /*header*/) {}
    // S196, S197 and S804 from the message window; S807 the characters shown (-1 none).
    virtual void RefreshStateWords(VariableStore& /*vars*/) {}
    // A graphic by name, for the thumbnail.
    virtual std::optional<Picture> LoadPicture(const std::string& /*name*/) { return std::nullopt; }
    // The composed game screen.
    virtual std::optional<Picture> CaptureScreen() { return std::nullopt; }
    // A manga-symbol interaction runs (no saving then).
    virtual bool MangaInteractionActive() { return false; }
    // The window menu forbids saving at the moment.
    virtual bool SavingForbidden() { return false; }
    // A slot was written: its description line for the save/load screen.
    virtual void SlotWritten(int /*slot*/, const std::string& /*description*/) {}
    // A slot file was refused; `reason` is for the player.
    virtual void LoadRefused(int /*slot*/, const std::string& /*reason*/) {}
    // A save could not be written (a full disk, a folder that cannot be written to); every
    // save on disk is as it was before. `reason` is for the log.
    virtual void SaveFailed(int /*slot*/, const std::string& /*reason*/) {}

    // ---- loading, in this order ----
    virtual void LeaveGallery() {}
    // Clears characters and objects, then the scene reset (layers and sound channels stopped).
    virtual void ResetScene() {}
    // Message lines, name plate, speaker, voices, font and the last voice of the header.
    virtual void RestoreText(const SaveHeader& /*header*/) {}
    virtual void RestoreBacklog(const std::vector<BacklogRecord>& /*newestFirst*/) {}
    virtual void StartBackgroundVoice(const std::string& /*name*/) {}
    virtual void ResetMangaSymbols() {}
    // The animated background when named, else the background; both without transition.
    virtual void ShowBackground(const std::string& /*animated*/, const std::string& /*name*/) {}
    virtual void ShowOverlay(const std::string& /*name*/) {}
    virtual void ClearCharacters() {}
    // With no group shown (S807 = -1): the freely placed sprites among the character strings.
    virtual void ShowFreeSprites(const std::array<std::string, 40>& /*characters*/) {}
    virtual void ShowCharacters(const std::array<std::string, 40>& /*names*/, int /*count*/) {}
    virtual void ShowMangaSymbol(int /*slot*/, const std::string& /*name*/) {}
    virtual void RestoreObjects(const std::array<std::string, 32>& /*names*/) {}
    // The message-window type, redrawn even when unchanged.
    virtual void ApplyWindowType(int /*type*/) {}
    virtual void ShowFace(const std::string& /*name*/) {}
    // No face: the face state cleared and the message lines given their full length.
    virtual void ClearFace() {}
    virtual void SetNamePlateState(int /*state*/) {}
    virtual void PlayMusic(int /*track*/) {}
    // The message lines in `colour`, and the name plate when it has text.
    virtual void RedrawText(const SaveHeader& /*header*/, int32_t /*colour*/) {}
    virtual void StopLoopEffects() {}
    virtual void PlayLoopEffect(int /*slot*/, const std::string& /*name*/) {}
    virtual void RestoreTextPosition(int32_t /*s196*/, int32_t /*s197*/) {}
    virtual void RefreshWindowMenu() {}
    virtual void StartTransition(int /*effect*/) {}
    // The saved rule picture; the empty name releases the one loaded now.
    virtual void LoadMask(const std::string& /*name*/) {}
};

enum class SlotLoad { kLoaded, kMissing, kRefused };

class SaveGame {
  public:
    SaveGame(VariableStore& vars, GameState& state, const InstallationSettings& settings,
             SaveParts& parts);

    // Where the files live (read at each use: the start-up may move the folder).
    void SetFolder(std::function<std::filesystem::path()> folder) { folder_ = std::move(folder); }
    // Writes an integer value into the game's section of the per-user settings.
    void SetSettingWriter(std::function<void(const std::string&, int)> write) {
        writeSetting_ = std::move(write);
    }
    // The local time for the description line.
    void SetClock(std::function<SaveTime()> clock) { clock_ = std::move(clock); }

    NameTable& names() { return names_; }
    // The picture name set by SAVE_THMB; empty clears it.
    void SetThumbnailName(std::string name) { thumbnailName_ = std::move(name); }
    const std::string& thumbnailName() const { return thumbnailName_; }
    // The screen for the next thumbnail (taken when the save/load screen opens and before quick
    // and automatic saves); dropped again after a save. A kept capture (the save/load screen's,
    // taken before it covers the game) serves every save until it is released, and no other
    // capture replaces it meanwhile.
    void CaptureScreenForThumbnail(bool keep = false);
    void ReleaseThumbnailScreen();

    // Slot 0 writes the global file only; slot n also writes slot n while a game is in progress.
    // False when nothing was written.
    bool SaveSlot(int slot);
    bool WriteGlobalData(bool merge);
    // The global file at start-up; the configuration defaults are the G values now in the store,
    // and a missing or damaged file leaves them all in place.
    GlobalLoad LoadGlobalData();
    // The exit path's write. The file is written only when it is one this run has read, found
    // missing (a first run) or written since: a start that ended before the read, or a file that
    // could not be used, leaves what is on disk as it is.
    bool WriteGlobalDataAtExit();
    // Slot 0 reads the global file.
    SlotLoad LoadSlot(int slot);

    // True when a save was written (the notice follows), false when saving is not possible.
    bool QuickSave();
    void QuickLoad();
    bool AutoSave();
    void UpdateNoSaveFlag();

    // Slot arithmetic from the installation settings.
    int SlotsPerPage() const;
    int QuickBase() const;
    int AutoBase() const;

    int latestSave() const { return latestSave_; }
    void SetLatestSave(int slot) { latestSave_ = slot; }
    // Moves the newest-save mark (0: none) and writes "LATEST_SAVE" and "LATEST_SAVE_PAGE".
    void ChangeLatestSave(int slot);
    // The page the save/load screen shows ("LATEST_SAVE_PAGE").
    void SetShownPage(int page) { shownPage_ = page; }
    // Set at the end of a load; cleared by the choice command once its choices are up.
    bool justLoaded() const { return justLoaded_; }
    void ClearJustLoaded() { justLoaded_ = false; }
    const std::string& lastError() const { return lastError_; }

    // The header and thumbnail a save would write now (also refreshes the S words it stores).
    SaveFile BuildSaveFile();

  private:
    std::filesystem::path Folder() const;
    bool OnRotationPage(int slot) const;
    std::vector<uint8_t> Thumbnail(const std::string& background);
    void RefreshSaveWords();
    // False when the saved script cannot be loaded.
    bool RestoreInterpreter(const SaveHeader& header);
    void Fail(std::string message);
    bool RotateAndSave(int base);
    // A save into `slot`; with `rotate` the saves of its rotation page move up to make room.
    bool SaveInto(int slot, bool rotate);

    VariableStore& vars_;
    GameState& state_;
    const InstallationSettings& settings_;
    SaveParts& parts_;
    std::function<std::filesystem::path()> folder_;
    std::function<void(const std::string&, int)> writeSetting_;
    std::function<SaveTime()> clock_;

    NameTable names_;
    std::string thumbnailName_;
    std::optional<Picture> screen_;
    bool keepScreen_ = false;
    int latestSave_ = 0;
    int shownPage_ = 0;
    bool justLoaded_ = false;
    bool loading_ = false;
    bool globalFileKnown_ = false;  // see WriteGlobalDataAtExit
    std::string lastError_;
};

}  // namespace velt
