/*
 * Ties the save files to the running game: it builds a SaveFile from the variable store, the
 * interpreter and the scene parts, writes it to a numbered slot or into a quick or automatic
 * rotation, and restores the scene from it on load. Each slot save writes the global file before
 * the slot file. LoadSlot reads and checks the whole slot file before touching the game, then
 * applies the banks, the scene, the interpreter, the music and the loop sounds in that order. The
 * interpreter's position travels in S words: RefreshSaveWords writes them before the banks are
 * copied, and RestoreInterpreter reads them back after ApplySlotBanks. Shared state covers the
 * held screen capture, the thumbnail name, the name table, the loading flags and whether the
 * global file may be written at exit.
 */
#include "save/save_game.h"

#include <utility>

#include "base/log.h"
#include "script/interpreter.h"
#include "script/records.h"
#include "script/state_words.h"

namespace velt {
namespace {

constexpr int kLoadTransition = 15;
constexpr int kMangaSlots = 5;
constexpr int kLoopChannels = 8;
// Same ten-slot window that RotateSlots shifts saves through.
constexpr int kRotationSlots = 10;

}  // namespace

// True as soon as one of the first kPlayerNameEntries names differs from its default.
bool NameTable::PlayerNamesChanged() const {
    for (int i = 0; i < kPlayerNameEntries; ++i)
        if (names[i] != defaults[i]) return true;
    return false;
}

SaveGame::SaveGame(VariableStore& vars, GameState& state, const InstallationSettings& settings,
                   SaveParts& parts)
    : vars_(vars), state_(state), settings_(settings), parts_(parts) {
    // An empty name stored in the registry falls back to the installation default, so every entry
    // starts non-empty if the defaults are.
    for (int i = 0; i < kPlayerNameEntries; ++i) {
        names_.defaults[i] = settings.defaultPlayerNames[i];
        const std::string& stored = settings.gameRegistry.playerNames[i];
        names_.names[i] = stored.empty() ? settings.defaultPlayerNames[i] : stored;
    }
}

std::filesystem::path SaveGame::Folder() const {
    // The folder_ hook wins when set; otherwise the relative folder "save".
    return folder_ ? folder_() : std::filesystem::path("save");
}

int SaveGame::SlotsPerPage() const {
    return velt::SlotsPerPage(settings_.saveLoad.columns, settings_.saveLoad.rows);
}
int SaveGame::QuickBase() const {
    return RotationBase(settings_.saveLoad.quickSavePage, SlotsPerPage());
}
int SaveGame::AutoBase() const {
    return RotationBase(settings_.saveLoad.autoSavePage, SlotsPerPage());
}

// Slots of the quick and automatic pages (and the ten-slot windows they rotate through, which
// may run past a short page) are not "the newest save".
bool SaveGame::OnRotationPage(int slot) const {
    const int perPage = SlotsPerPage();
    for (int base : {QuickBase(), AutoBase()}) {
        if (base == 0) continue;
        // A slot counts from base up to base plus the larger of the page size and ten. With 2x5
        // pages (10) and base 11 that is 11-20; with 4 per page and base 5 it is 5-14, past the
        // page's end.
        if (slot >= base && (slot < base + perPage || slot < base + kRotationSlots)) return true;
    }
    return false;
}

void SaveGame::Fail(std::string message) {
    lastError_ = std::move(message);
    LogWarning(lastError_);
}

void SaveGame::CaptureScreenForThumbnail(bool keep) {
    // A capture held with keep is not replaced by a later call without keep; a call with keep
    // always captures again.
    if (keepScreen_ && !keep) return;
    screen_ = parts_.CaptureScreen();
    keepScreen_ = keep;
}

void SaveGame::ReleaseThumbnailScreen() {
    keepScreen_ = false;
    screen_.reset();
}

bool SaveGame::WriteGlobalData(bool merge) {
    std::string error;
    if (!velt::WriteGlobalData(Folder(), vars_, merge, &error)) {
        Fail("global data not written: " + error);
        return false;
    }
    // After a successful write the file is usable again, so the exit write is allowed even if it
    // was damaged at start-up.
    globalFileKnown_ = true;
    return true;
}

bool SaveGame::WriteGlobalDataAtExit() {
    // A file found damaged at start-up stays as it is on disk unless some save has rewritten it
    // during the run.
    return globalFileKnown_ && WriteGlobalData(true);
}

GlobalLoad SaveGame::LoadGlobalData() {
    // At start-up bank G holds exactly the configuration defaults of the installation.
    const std::array<int32_t, kBankGSize> defaults = vars_.banks().g;
    const GlobalLoad result = ReadGlobalData(Folder(), vars_, defaults);
    // Without a usable file the configuration starts from those defaults: zero volumes and
    // speeds would leave a damaged file's player with a silent, frozen game.
    if (result != GlobalLoad::kLoaded) vars_.banks().g = defaults;
    // A missing file counts as known, so the exit write creates it.
    globalFileKnown_ = result != GlobalLoad::kDamaged;
    if (result == GlobalLoad::kDamaged)
        LogWarning(std::string(kGlobalFileName) +
                   " cannot be used; this run starts from the defaults and leaves the file as it "
                   "is until the game saves");
    return result;
}

void SaveGame::UpdateNoSaveFlag() {
    velt::UpdateNoSaveFlag(Folder(), vars_);
}

void SaveGame::RefreshSaveWords() {
    // Must run before the banks are copied into a save: the words set here are how the
    // interpreter's state reaches the slot file.
    parts_.RefreshStateWords(vars_);
    vars_.SetS(sword::kGameMode, state_.gameMode);
    vars_.SetS(sword::kWaitKind, state_.waitKind);
    ScriptInterpreter* interp = parts_.Interpreter();
    if (!interp) return;
    vars_.SetS(sword::kCallDepth, interp->callDepth());
    int blockDepth = interp->blockDepth();
    // A shown choice list or click map has entered its block; a load enters it again.
    if (state_.gameMode == mode::kChoice || state_.gameMode == mode::kClickMap) --blockDepth;
    vars_.SetS(sword::kBlockDepth, blockDepth);
    for (int i = 0; i < kMaxCallDepth; ++i) {
        const CallLevel& level = interp->callLevel(i);
        vars_.SetS(sword::kLevelExtra + i, level.extra);
        // The unsigned position is stored in a signed word; RestoreInterpreter casts it back.
        vars_.SetS(sword::kReturnPositions + i, static_cast<int32_t>(level.returnPosition));
        vars_.SetS(sword::kCallBlockDepths + i, level.blockDepth);
        vars_.SetS(sword::kBlockEnds + i, static_cast<int32_t>(interp->choiceBlock(i).blockEnd));
    }
    vars_.SetS(sword::kLine, interp->slot(kScenarioSlot).line);
}

std::vector<uint8_t> SaveGame::Thumbnail(const std::string& background) {
    const int w = settings_.saveLoad.thumbnailWidth, h = settings_.saveLoad.thumbnailHeight;
    auto scaled = [&](const Picture& p, int bits) {
        return ScaleThumbnail(p.pixels, p.width, p.height, w, h, bits);
    };
    // Order of sources: the background's "thm1_" picture, then the named thumbnail picture, both
    // with 8 fraction bits, then a screen capture with 4.
    if (!background.empty()) {
        if (auto p = parts_.LoadPicture("thm1_" + background)) return scaled(*p, 8);
    }
    if (!thumbnailName_.empty()) {
        if (auto p = parts_.LoadPicture(thumbnailName_)) return scaled(*p, 8);
    }
    // A capture made here is dropped by SaveInto afterwards unless one with keep is held.
    if (!screen_) screen_ = parts_.CaptureScreen();
    if (screen_) return scaled(*screen_, 4);
    // No source at all gives a black image, for example 160x120 gives 76800 zero bytes.
    return std::vector<uint8_t>(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
}

SaveFile SaveGame::BuildSaveFile() {
    SaveFile save;
    SaveHeader& h = save.header;
    // Without a clock hook the description carries an all-zero time.
    const SaveTime now = clock_ ? clock_() : SaveTime{};
    h.description = FormatDescription(now, names_.names[kSaveTitleEntry]);
    if (ScriptInterpreter* interp = parts_.Interpreter()) {
        h.script = interp->slot(kScenarioSlot).name;
        for (int i = 0; i < kMaxCallDepth; ++i) h.call_scripts[i] = interp->callLevel(i).script;
    }
    parts_.Capture(h);
    h.thumbnail_name = thumbnailName_;
    // Name-table entries 4-9 go to header names 0-5.
    for (int i = 0; i < 6; ++i) h.names[i] = names_.names[4 + i];
    RefreshSaveWords();
    save.width = settings_.saveLoad.thumbnailWidth;
    save.height = settings_.saveLoad.thumbnailHeight;
    save.thumbnail = Thumbnail(h.background);
    save.banks = vars_.banks();
    return save;
}

void SaveGame::ChangeLatestSave(int slot) {
    latestSave_ = slot;
    if (writeSetting_) {
        writeSetting_("LATEST_SAVE", slot);
        writeSetting_("LATEST_SAVE_PAGE", shownPage_);
    }
}

bool SaveGame::SaveSlot(int slot) {
    return SaveInto(slot, false);
}

bool SaveGame::SaveInto(int slot, bool rotate) {
    if (parts_.MangaInteractionActive()) return false;
    if (slot < 0 || slot > kMaxSlot) return false;
    // Slots on the quick or automatic pages never become the newest save; slot 0 is never
    // recorded.
    if (slot > 0 && !OnRotationPage(slot)) ChangeLatestSave(slot);
    // The global file is written even when no slot file follows, and even when the slot write
    // later fails.
    bool ok = WriteGlobalData(true);
    // Slot 0, or any play kind other than a game, writes only the global data.
    if (slot == 0 || vars_.S(sword::kPlayKind) != play_kind::kGame) {
        if (!ok) parts_.SaveFailed(slot, lastError_);
        return ok;
    }

    SaveFile save = BuildSaveFile();
    // An unkept capture is released so the next save captures a fresh screen.
    if (!keepScreen_) screen_.reset();
    std::string error;
    const bool written = rotate ? WriteRotatedSaveFile(Folder(), slot, save, &error)
                                : WriteSaveFile(Folder(), slot, save, &error);
    if (!written) {
        Fail("slot " + std::to_string(slot) + " not saved: " + error);
        parts_.SaveFailed(slot, lastError_);
        return false;
    }
    parts_.SlotWritten(slot, save.header.description);
    // The slot is safe, but the read flags and settings were not: the player hears of it too.
    if (!ok) parts_.SaveFailed(slot, lastError_);
    return ok;
}

SlotLoad SaveGame::LoadSlot(int slot) {
    // Slot 0 or below reloads only the global data and always reports success.
    if (slot <= 0) {
        LoadGlobalData();
        return SlotLoad::kLoaded;
    }
    // Everything is read and checked before the running game is touched.
    SaveFile save;
    std::string error;
    const SlotRead read = ReadSaveFile(Folder(), slot, settings_.saveLoad.thumbnailWidth,
                                       settings_.saveLoad.thumbnailHeight, save, &error);
    if (read == SlotRead::kMissing) return SlotLoad::kMissing;
    // A file that decodes but has no script name cannot be resumed and is refused like a damaged
    // one.
    if (read == SlotRead::kRefused || save.header.script.empty()) {
        if (error.empty()) error = "no script position";
        Fail("slot " + std::to_string(slot) + " cannot be loaded: " + error);
        parts_.LoadRefused(slot, lastError_);
        return SlotLoad::kRefused;
    }

    // While set, AutoSave refuses to run.
    loading_ = true;
    const SaveHeader& h = save.header;
    if (state_.gameMode == mode::kViewer) parts_.LeaveGallery();
    parts_.ResetScene();
    // From here on every S word read comes from the save.
    ApplySlotBanks(save, vars_);

    for (int i = 0; i < 6; ++i) names_.names[4 + i] = h.names[i];
    thumbnailName_ = h.thumbnail_name;
    parts_.RestoreText(h);
    parts_.RestoreBacklog(h.backlog);

    if (!h.background_voice.empty()) parts_.StartBackgroundVoice(h.background_voice);
    parts_.ResetMangaSymbols();
    parts_.ShowBackground(h.anim_background, h.background);
    parts_.ShowOverlay(h.overlay);

    // Showing the characters must not change the character words the save carried.
    std::array<int32_t, sword::kCharacterWordCount> characterWords{};
    for (size_t i = 0; i < characterWords.size(); ++i)
        characterWords[i] = vars_.S(sword::kCharacterWords + i);
    const int count = vars_.S(sword::kCharacterCount);
    // A count of -1 marks free sprites, stored with their positions; any other count shows the
    // character slots in group form.
    if (count == -1) {
        parts_.ClearCharacters();
        parts_.ShowFreeSprites(h.characters);
    } else {
        parts_.ShowCharacters(h.characters, count);
    }
    for (size_t i = 0; i < characterWords.size(); ++i)
        vars_.SetS(sword::kCharacterWords + i, characterWords[i]);

    for (int i = 0; i < kMangaSlots; ++i) {
        if (h.symbol_first[i].empty()) continue;
        // When the two differ the second symbol is shown first, so the first one is the one left
        // showing.
        if (h.symbol_second[i] != h.symbol_first[i]) parts_.ShowMangaSymbol(i, h.symbol_second[i]);
        parts_.ShowMangaSymbol(i, h.symbol_first[i]);
    }
    parts_.RestoreObjects(h.objects);
    parts_.ApplyWindowType(vars_.S(sword::kWindowLayoutMode));
    if (!h.face.empty())
        parts_.ShowFace(h.face);
    else
        parts_.ClearFace();

    // Needs the S words restored by ApplySlotBanks above; false leaves the scene shown but the
    // game stopped.
    const bool runs = RestoreInterpreter(h);

    parts_.SetNamePlateState(vars_.S(sword::kNamePlateState));
    state_.waitKind = wait::kNone;
    state_.scriptPauseMillis = 0;  // a pause of the game left behind does not hold the loaded one
    state_.gameMode = runs ? mode::kScript : mode::kStopped;

    // Stopping the music clears the remembered track (S808), so the saved one is read first.
    const int32_t track = vars_.S(sword::kMusicTrack);
    parts_.PlayMusic(0);
    // Track 0 stops the music; the saved track then starts again from its beginning.
    parts_.PlayMusic(track);

    parts_.RedrawText(h, vars_.G(gword::kMarkReadText) ? vars_.S(sword::kReadTextColour)
                                                       : vars_.S(sword::kTextColour));

    parts_.StopLoopEffects();
    for (int i = 0; i < kLoopChannels; ++i)
        if (!h.loop_sounds[i].empty()) parts_.PlayLoopEffect(i, h.loop_sounds[i]);

    parts_.RestoreTextPosition(vars_.S(sword::kTextPositionA), vars_.S(sword::kTextPositionB));
    // Keeps AutoSave refused while set.
    justLoaded_ = true;
    parts_.RefreshWindowMenu();
    parts_.StartTransition(kLoadTransition);
    parts_.LoadMask(h.mask);
    loading_ = false;
    return SlotLoad::kLoaded;
}

bool SaveGame::RestoreInterpreter(const SaveHeader& h) {
    ScriptInterpreter* interp = parts_.Interpreter();
    // Without an interpreter the load counts as runnable.
    if (!interp) return true;
    interp->SetCallDepth(vars_.S(sword::kCallDepth));
    for (int i = 0; i < kMaxCallDepth; ++i) {
        CallLevel& level = interp->callLevel(i);
        level.script = h.call_scripts[i];
        level.extra = vars_.S(sword::kLevelExtra + i);
        level.returnPosition = static_cast<uint32_t>(vars_.S(sword::kReturnPositions + i));
        level.blockDepth = vars_.S(sword::kCallBlockDepths + i);
        interp->choiceBlock(i).blockEnd = static_cast<uint32_t>(vars_.S(sword::kBlockEnds + i));
    }
    if (!interp->LoadScriptIntoSlot(h.script, kScenarioSlot)) {
        // The script is gone: the scene is restored but nothing can run.
        Fail("the saved script " + h.script + " cannot be loaded");
        return false;
    }
    interp->SetBlockDepth(vars_.S(sword::kBlockDepth));

    ScriptSlot& s = interp->slot(kScenarioSlot);
    const int32_t position = vars_.S(sword::kWorkingPosition);
    // A negative saved position starts the script at its beginning.
    s.position = position < 0 ? 0 : static_cast<uint32_t>(position);
    const int32_t line = vars_.S(sword::kLine);
    if (line != 0) {
        // The script may have changed since the save: resume after the saved line. Record lines
        // are 16-bit; the word of a damaged save may hold any value.
        const auto savedLine = static_cast<uint16_t>(line);
        Record r;
        const bool same = s.position < s.script.code.size() &&
                          ReadRecord(s.script.code, s.position, r) == RecordStatus::kOk &&
                          r.line == savedLine;
        if (!same) interp->FindRecordByLine(static_cast<uint16_t>(savedLine + 1));
    }
    return true;
}

bool SaveGame::RotateAndSave(int base) {
    return SaveInto(base, true);
}

bool SaveGame::QuickSave() {
    const int base = QuickBase();
    // Quick saves need the save control to be exactly kFree, while AutoSave also accepts values
    // below it.
    if (vars_.S(sword::kSaveControl) != save_control::kFree || parts_.SavingForbidden() ||
        base == 0)
        return false;
    CaptureScreenForThumbnail();
    return RotateAndSave(base);
}

void SaveGame::QuickLoad() {
    const int base = QuickBase();
    // The load's result is not passed on; a missing or refused slot is reported only through
    // LoadSlot's own handling.
    if (base != 0) LoadSlot(base);
}

bool SaveGame::AutoSave() {
    const int base = AutoBase();
    // Refused with no play kind, with saving held back, without an automatic page, or during or
    // just after a load.
    if (vars_.S(sword::kPlayKind) == play_kind::kNone ||
        vars_.S(sword::kSaveControl) > save_control::kFree || base == 0 || loading_ || justLoaded_)
        return false;
    CaptureScreenForThumbnail();
    return RotateAndSave(base);
}

}  // namespace velt
