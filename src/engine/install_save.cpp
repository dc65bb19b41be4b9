// The save part in the engine: SaveGame and the confirmation panels connected to the real scene,
// sound and message window, the save service (quick save and load, the global data file), and
// the start-up reading of "_sys_mes".
#include <algorithm>
#include <cstring>
#include <memory>

#include "archive/resource_loader.h"
#include "base/log.h"
#include "engine/engine.h"
#include "engine/screen_modes.h"
#include "engine/script_runner.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "scene/scene.h"
#include "screens/save_load_screen.h"
#include "script/container.h"
#include "script/state_words.h"
#include "sound/sound.h"
#include "text/glyph_system.h"
#include "text/message_window.h"

namespace velt {
namespace {

// "このセーブデータは読み込めません"
constexpr const char* kCannotLoadText =
    "\x82\xB1\x82\xCC\x83\x5A\x81\x5B\x83\x75\x83\x66\x81\x5B\x83\x5E\x82\xCD\x93\xC7\x82\xDD\x8D"
    "\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1";

// "セーブできませんでした"
constexpr const char* kCannotSaveText =
    "\x83\x5A\x81\x5B\x83\x75\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD";

// 32 object names and 8 looping-effect names go into the header; RestoreObjects walks the same 32
// object slots.
constexpr int kObjectSlots = 32;
constexpr int kLoopSlots = 8;

// These give null while the part is not installed, and every caller below checks before use.
Scene* SceneOf(Engine& e) {
    return e.parts().scene;
}
Sound* SoundOf(Engine& e) {
    return e.parts().sound;
}
TextWindow* WindowOf(Engine& e) {
    return e.parts().window;
}

// Gives nothing for a negative handle, a failed size query, a width or height of zero or less, or
// no pixel data. Otherwise it copies four bytes per pixel, counted in size_t: a 640 by 480 buffer
// gives 1,228,800 bytes. The buffer itself stays with the caller.
std::optional<Picture> CopyPicture(MediaLayer& media, PixelBufferHandle buffer) {
    Picture p;
    if (buffer < 0 || media.GetPixelBufferSize(buffer, &p.width, &p.height) != 0 || p.width <= 0 ||
        p.height <= 0)
        return std::nullopt;
    const uint8_t* data = media.GetPixelBufferData(buffer);
    if (!data) return std::nullopt;
    p.pixels.assign(data, data + static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
    return p;
}

// The save's view of the engine's subsystems. A subsystem that is not the engine's own (a test
// fake) contributes nothing.
class EngineSaveParts : public SaveParts {
  public:
    explicit EngineSaveParts(Engine& engine) : e_(engine) {}

    ScriptInterpreter* Interpreter() override {
        ScriptRunner* runner = e_.parts().runner;
        // Null when no script runner is installed.
        return runner ? &runner->core() : nullptr;
    }

    void Capture(SaveHeader& h) override {
        // The header is filled part by part; the fields of a part that is not installed stay as
        // the header had them.
        if (Scene* scene = SceneOf(e_)) {
            h.background = scene->backgroundName();
            h.overlay = scene->overlayName();
            h.mask = scene->ruleName();
            const int count = scene->spriteCount();
            // Sprite names fill the first count slots, with a negative count taken as 0 and at
            // most kSpriteSlots; a free sprite in any slot then overwrites that entry with its
            // formatted text, so the free form wins.
            for (int i = 0; i < (count > 0 ? count : 0) && i < Scene::kSpriteSlots; ++i)
                h.characters[i] = scene->spriteName(i);
            for (int i = 0; i < Scene::kSpriteSlots; ++i) {
                if (auto p = scene->freeSprite(i)) {
                    h.characters[i] = FormatFreeSprite(
                        {p->name, p->x, p->y, p->opacity, p->zoom, p->offsetX, p->offsetY});
                }
            }
            for (int i = 0; i < kObjectSlots; ++i) h.objects[i] = scene->objectName(i);
            h.face = scene->faceName();
            h.anim_background = scene->animations().backgroundName();
            // The symbol that runs on each slot, and the one recorded for it (a CONT symbol
            // keeps the one it continues); a load starts the recorded one, then the running one.
            for (int i = 0; i < MangaSymbols::kSlots; ++i) {
                h.symbol_first[i] = scene->symbols().runningName(i);
                h.symbol_second[i] = scene->symbols().savedName(i);
            }
        }
        if (Sound* sound = SoundOf(e_)) {
            h.last_voice = sound->lastVoiceName();
            h.background_voice = sound->backgroundVoiceText();
            // A looping effect that a mute stopped keeps its name, and comes back with the game.
            for (int i = 0; i < kLoopSlots; ++i) h.loop_sounds[i] = sound->loopEffectName(i);
        }
        if (TextWindow* window = WindowOf(e_)) {
            const MessageText& text = window->text();
            // The page's speaker is stored both as speaker and as name plate; RestoreText and
            // RedrawText each read one of them.
            h.message_lines = text.page().lines;
            h.speaker = text.page().speaker;
            h.name_plate = text.page().speaker;
            h.voices = text.page().voices;
            const auto& backlog = text.backlog().entries();
            // Walked from the last stored entry back, so the header holds the backlog in reverse
            // order; RestoreBacklog reverses it again.
            for (auto it = backlog.rbegin(); it != backlog.rend(); ++it)
                h.backlog.push_back({it->sprites, it->background, it->speakerAndVoices, it->text});
        }
        // The font name is stored only once the glyph system is ready.
        if (e_.glyphs().ready()) h.font = e_.glyphs().faceName();
    }

    void RefreshStateWords(VariableStore& vars) override {
        if (TextWindow* window = WindowOf(e_))
            vars.SetS(sword::kNamePlateState, window->text().namePlateState());
        if (Scene* scene = SceneOf(e_)) {
            const int count = scene->spriteCount();
            // A sprite count of zero or less is written as -1.
            vars.SetS(sword::kCharacterCount, count > 0 ? count : -1);
        }
    }

    std::optional<Picture> LoadPicture(const std::string& name) override {
        ResourceLoader* loader = e_.loader();
        if (!loader || !loader->ImageExists(name)) return std::nullopt;
        // The image goes into a temporary buffer that is deleted after the copy, whether or not
        // the copy worked.
        const PixelBufferHandle buffer = loader->LoadImage(name);
        auto picture = CopyPicture(e_.media(), buffer);
        if (buffer >= 0) e_.media().DeletePixelBuffer(buffer);
        return picture;
    }
    std::optional<Picture> CaptureScreen() override {
        Scene* scene = SceneOf(e_);
        // Nothing without a scene, or when the capture gives no usable buffer.
        if (!scene) return std::nullopt;
        return CopyPicture(e_.media(), scene->CaptureGameScreenPixels());
    }
    bool MangaInteractionActive() override { return e_.scene().MangaInteractionActive(); }
    bool SavingForbidden() override {
        SystemScreens* screens = SystemScreensOf(e_);
        return screens && screens->SavingForbidden();
    }
    // A refused slot: a one-button notice with its own text; the game goes on.
    void LoadRefused(int, const std::string&) override {
        if (SystemScreens* screens = SystemScreensOf(e_))
            screens->confirmations().Show(kCannotLoadText, confirm::kCannotSave);
    }

    // A save that could not be written: the same kind of notice; the old saves are all kept.
    void SaveFailed(int, const std::string&) override {
        if (SystemScreens* screens = SystemScreensOf(e_))
            screens->confirmations().Show(kCannotSaveText, confirm::kCannotSave);
    }

    void LeaveGallery() override {
        // Ends the viewer's game-mode screen first, then goes back to script mode.
        e_.EndGameModeScreen(mode::kViewer);
        e_.state().gameMode = mode::kScript;
    }
    void ResetScene() override { e_.ResetScene(); }
    // The voice the replay button plays is the saved game's; the page gets back its speaker and
    // the voices of its backlog entry.
    void RestoreText(const SaveHeader& h) override {
        if (Sound* sound = SoundOf(e_)) sound->SetLastVoice(h.last_voice, 0, true);
        TextWindow* window = WindowOf(e_);
        if (!window) return;
        window->text().SetSpeakerName(h.speaker);
        window->text().AddPageVoice(h.voices);
    }
    void RestoreBacklog(const std::vector<BacklogRecord>& newestFirst) override {
        TextWindow* window = WindowOf(e_);
        if (!window) return;
        // Each entry goes in front of the older ones, so the oldest ends first.
        std::vector<BacklogEntry> entries;
        // The records come newest first, as Capture wrote them; walking them backwards gives the
        // oldest first for Restore.
        for (auto it = newestFirst.rbegin(); it != newestFirst.rend(); ++it)
            entries.push_back({it->text, it->background, it->characters, it->speaker_voices});
        window->text().backlog().Restore(std::move(entries));
    }
    void StartBackgroundVoice(const std::string& name) override {
        if (Sound* sound = SoundOf(e_)) sound->PlayBackgroundVoice(name);
    }
    void ShowBackground(const std::string& animated, const std::string& name) override {
        Scene* scene = SceneOf(e_);
        if (!scene) return;
        // The animated background restarts from its first picture over the saved background.
        scene->SetBackground(name, 0, false);
        if (!animated.empty()) scene->SetBackgroundAnimation(animated, 0, true);
    }
    void ShowOverlay(const std::string& name) override {
        if (Scene* scene = SceneOf(e_)) scene->SetOverlay(name, 0);
    }
    void ClearCharacters() override {
        if (Scene* scene = SceneOf(e_)) scene->ClearSprites(0);
    }
    void ShowFreeSprites(const std::array<std::string, 40>& characters) override {
        Scene* scene = SceneOf(e_);
        if (!scene) return;
        for (int i = 0; i < Scene::kSpriteSlots; ++i) {
            // Entries that do not parse as free sprites, such as plain names or empty ones, are
            // skipped, so the same 40 strings serve both this call and ShowCharacters.
            const auto saved = ParseFreeSprite(characters[static_cast<size_t>(i)]);
            if (!saved) continue;
            scene->RestoreFreeSprite(i, {saved->name, saved->x, saved->y, saved->opacity,
                                         saved->zoom, saved->offsetX, saved->offsetY});
        }
    }
    void ShowCharacters(const std::array<std::string, 40>& names, int count) override {
        Scene* scene = SceneOf(e_);
        // Nothing without a scene or for a count of zero or less; a larger count is capped at
        // kGroupSlots. The restoring flag is set only around SetSprites and cleared right after
        // it.
        if (!scene || count <= 0) return;
        const int n = std::min(count, Scene::kGroupSlots);
        // The symbols of the saved names come from the header's symbol fields instead.
        scene->SetRestoringSave(true);
        scene->SetSprites(std::span<const std::string>(names.data(), static_cast<size_t>(n)), 0);
        scene->SetRestoringSave(false);
    }
    void ResetMangaSymbols() override {
        if (Scene* scene = SceneOf(e_)) scene->symbols().End(-1);
    }
    void ShowMangaSymbol(int slot, const std::string& name) override {
        if (Scene* scene = SceneOf(e_)) scene->symbols().Start(name, slot, true);
    }
    void RestoreObjects(const std::array<std::string, 32>& names) override {
        Scene* scene = SceneOf(e_);
        if (!scene) return;
        VariableStore& vars = e_.vars();
        for (int i = 0; i < kObjectSlots; ++i) {
            // Empty names leave the slot and its words untouched.
            if (names[i].empty()) continue;
            // Placing the picture resets its words; the saved ones are put back after it.
            const size_t base =
                sword::kObjectWords + sword::kObjectWordsPerSlot * static_cast<size_t>(i);
            std::array<int32_t, sword::kObjectWordsPerSlot> words{};
            for (size_t f = 0; f < words.size(); ++f) words[f] = vars.S(base + f);
            scene->SetObject(i, names[i], words[1], words[2]);
            for (size_t f = 0; f < words.size(); ++f) vars.SetS(base + f, words[f]);
        }
    }
    void ApplyWindowType(int type) override {
        if (TextWindow* window = WindowOf(e_)) window->SetWindowMode(type, true);
    }
    void ShowFace(const std::string& name) override {
        if (Scene* scene = SceneOf(e_)) scene->SetFacePicture(name, 0);
    }
    void ClearFace() override {
        if (Scene* scene = SceneOf(e_)) scene->SetFacePicture("", 0);
    }
    void SetNamePlateState(int state) override {
        if (TextWindow* window = WindowOf(e_)) window->text().SetNamePlateState(state);
    }
    void PlayMusic(int track) override {
        if (Sound* sound = SoundOf(e_)) sound->PlayMusic(track);
    }
    void RedrawText(const SaveHeader& h, int32_t colour) override {
        TextWindow* window = WindowOf(e_);
        if (!window) return;
        // Only the low 24 bits are used: 0x7F112233 gives 0x112233.
        const uint32_t rgb = static_cast<uint32_t>(colour) & 0xFFFFFFu;
        // Empty lines or an empty name plate leave that part of the window as it is.
        if (!h.message_lines.empty()) window->text().LayoutLinesAtOnce(rgb, h.message_lines);
        if (!h.name_plate.empty()) window->SetSpeaker(h.name_plate, rgb);
    }
    void StopLoopEffects() override {
        if (Sound* sound = SoundOf(e_)) sound->StopLoopEffect(255);
    }
    void PlayLoopEffect(int slot, const std::string& name) override {
        if (Sound* sound = SoundOf(e_)) sound->PlayLoopEffect(name, slot);
    }
    void RefreshWindowMenu() override {
        // Always refreshes with the play state.
        if (SystemScreens* screens = SystemScreensOf(e_))
            screens->RefreshWindowMenu(window_menu::kPlay);
    }
    void StartTransition(int effect) override {
        if (Scene* scene = SceneOf(e_)) scene->StartTransition(effect);
    }
    void LoadMask(const std::string& name) override {
        if (Scene* scene = SceneOf(e_)) scene->LoadRule(name);
    }

  private:
    Engine& e_;
};

ConfirmationLinks LinksFor(Engine& e) {
    // Callbacks for the confirmation panels; each captures the engine by reference and checks its
    // part when called.
    ConfirmationLinks l;
    l.playSystemSound = [&e](int n) {
        if (Sound* sound = SoundOf(e)) sound->PlaySystemSound(n);
    };
    l.refreshWindowMenu = [&e](int state) {
        if (SystemScreens* screens = SystemScreensOf(e)) screens->RefreshWindowMenu(state);
    };
    l.skipOff = [&e] {
        // Both skip fields and the skip mirror word are cleared together, so the script's word
        // agrees with the state.
        e.state().skipMode = 0;
        e.state().secondSkipFlag = 0;
        e.vars().SetS(sword::kSkipMirror, 0);
    };
    l.movieRunning = [&e] { return e.scene().MovieRunning(); };
    // True for any overlay screen other than none.
    l.systemScreenOpen = [&e] { return e.state().overlayScreen != overlay::kNone; };
    l.loadPicture = [&e](const std::string& name) -> PixelBufferHandle {
        ResourceLoader* loader = e.loader();
        if (!loader || !loader->ImageExists(name)) return -1;
        return loader->LoadImage(name);
    };
    l.drawText = [&e](PixelBufferHandle buffer, std::string_view line, int x, int y) {
        // Draws nothing before the glyphs are ready or when the buffer has no data; the font size
        // falls back to 24 when the setting is zero or less.
        if (!e.glyphs().ready()) return;
        PixelView view;
        view.data = e.media().GetPixelBufferData(buffer);
        e.media().GetPixelBufferSize(buffer, &view.width, &view.height);
        if (!view.data) return;
        const int size = e.settings().messageFontSize > 0 ? e.settings().messageFontSize : 24;
        e.glyphs().writer().DrawText(line, x, y, size, view);
    };
    l.endGame = [&e] {
        // The scene is reset and the screen modes left for exit before quitting is requested.
        e.ResetScene();
        e.screenModes().LeaveForExit();
        e.state().quitRequested = 1;
    };
    l.goToTitle = [&e] { GoToTitle(e); };
    l.endRecollection = [&e] { e.EndRecollection(); };
    l.writeSetting = [&e](const std::string& name, const std::string& value) {
        if (RegistryReader* registry = e.registry())
            registry->WriteString(e.settings().gameRegistryKey, e.settings().gameRegistrySection,
                                  name, value);
    };
    return l;
}

// The save service the dispatch, the quick buttons and the script use.
class EngineSaveService : public SaveService {
  public:
    // Every call reaches the save part through SystemScreens and, without it, does nothing or
    // returns false or 0.
    explicit EngineSaveService(Engine& engine) : e_(engine) {}

    void QuickSave() override {
        // The rewind view shows an old page in place of the game's: the game is put back first,
        // so that the save holds the game as it is.
        if (e_.state().overlayScreen == overlay::kRewind) e_.CloseOverlay();
        SystemScreens* screens = SystemScreensOf(e_);
        // The quick-save notice appears only when the save succeeded.
        if (screens && screens->save().QuickSave())
            screens->confirmations().Show("", confirm::kQuickSaved);
    }
    void QuickLoad() override {
        if (SystemScreens* screens = SystemScreensOf(e_)) screens->save().QuickLoad();
    }
    bool ReadGlobalData() override {
        SystemScreens* screens = SystemScreensOf(e_);
        // True only for a load result of kLoaded.
        return screens && screens->save().LoadGlobalData() == GlobalLoad::kLoaded;
    }
    void WriteGlobalDataAtExit() override {
        if (SystemScreens* screens = SystemScreensOf(e_)) screens->save().WriteGlobalDataAtExit();
    }
    void ClearSaveThumbnail() override {
        if (SystemScreens* screens = SystemScreensOf(e_)) screens->save().SetThumbnailName("");
    }
    void ChoiceShown() override {
        SystemScreens* screens = SystemScreensOf(e_);
        if (!screens) return;
        // The auto save is taken before the just-loaded flag is cleared.
        screens->save().AutoSave();
        screens->save().ClearJustLoaded();
    }
    bool SaveToSlot(int slot) override {
        SystemScreens* screens = SystemScreensOf(e_);
        // Slot 0 is the global data file, so it and negative slots are refused before the save
        // part is asked.
        return screens && slot > 0 && screens->save().SaveSlot(slot);
    }
    bool LoadFromSlot(int slot) override {
        SystemScreens* screens = SystemScreensOf(e_);
        return screens && slot > 0 && screens->save().LoadSlot(slot) == SlotLoad::kLoaded;
    }
    void CaptureThumbnailScreen() override {
        if (SystemScreens* screens = SystemScreensOf(e_))
            screens->save().CaptureScreenForThumbnail(true);
    }
    void ReleaseThumbnailScreen() override {
        if (SystemScreens* screens = SystemScreensOf(e_)) screens->save().ReleaseThumbnailScreen();
    }
    int LatestSave() override {
        SystemScreens* screens = SystemScreensOf(e_);
        return screens ? screens->save().latestSave() : 0;
    }
    void SetLatestSave(int slot) override {
        if (SystemScreens* screens = SystemScreensOf(e_)) screens->save().ChangeLatestSave(slot);
    }
    void SetShownPage(int page) override {
        if (SystemScreens* screens = SystemScreensOf(e_)) screens->save().SetShownPage(page);
    }

  private:
    Engine& e_;
};

}  // namespace

// parts_ is made in the initialiser list because SaveGame is built over *parts_; save_ must exist
// before confirmations_, which takes its save names.
SystemScreens::SystemScreens(Engine& engine)
    : engine_(engine), parts_(std::make_unique<EngineSaveParts>(engine)) {
    save_ = std::make_unique<SaveGame>(engine.vars(), engine.state(), engine.settings(), *parts_);
    save_->SetFolder([&engine] { return engine.saveFolder(); });
    save_->SetSettingWriter([&engine](const std::string& name, int value) {
        if (RegistryReader* registry = engine.registry())
            registry->WriteInt(engine.settings().gameRegistryKey,
                               engine.settings().gameRegistrySection, name, value);
    });
    save_->SetClock([&engine] {
        const LocalDateTime t = engine.media().GetLocalDateTime();
        return SaveTime{t.year, t.month, t.day, t.hour, t.minute, t.second};
    });
    // The latest save is taken from the registry's LATEST_SAVE value, 0 when it is missing; with
    // no registry it is not set here.
    if (RegistryReader* registry = engine.registry())
        save_->SetLatestSave(registry->ReadInt(engine.settings().gameRegistryKey,
                                               engine.settings().gameRegistrySection, "LATEST_SAVE",
                                               0));
    confirmations_ =
        std::make_unique<Confirmations>(engine.media(), engine.state(), engine.vars(),
                                        engine.settings(), save_->names(), LinksFor(engine));
    popup_ = std::make_unique<PopupMenu>(engine.media(), MenuCaptionWriter(engine));
    menuBar_ = std::make_unique<MenuBar>(engine.media(), MenuCaptionWriter(engine));
    sideMenu_ = std::make_unique<SideMenu>(engine.media(), engine.systemLayout());
}

SystemScreens::~SystemScreens() = default;

SystemScreens* SystemScreensOf(Engine& engine) {
    return engine.parts().screens;
}

void SystemScreens::LoadGameData() {
    // With no loader or when "_SYS_MES" does not load, the default texts stay and nothing is
    // logged; an unreadable container logs a warning; otherwise its strings replace the
    // confirmation texts.
    ResourceLoader* loader = engine_.loader();
    if (!loader) return;
    CompiledScriptEntry entry;
    CompiledScript table;
    if (loader->LoadCompiledScript("_SYS_MES", kSubScriptSlot, &entry) != 0) return;
    if (!ReadContainer(entry.container, table).ok) {
        LogWarning("_sys_mes cannot be read; the default confirmation texts stay");
        return;
    }
    ApplySystemMessages(table.strings, confirmations_->texts());
}

bool SystemScreens::HasSideMenu() {
    return engine_.systemLayout().HasSideMenu();
}

// No window menu: a game with a side menu has none, nor do the full-screen modes.
void SystemScreens::RemoveWindowMenu() {
    namespace c = menu_caption;
    MediaLayer& media = engine_.media();
    // All seven captions are deleted, kEnd among them, and the recollection item is forgotten.
    for (const char* caption :
         {c::kEndGame, c::kToTitle, c::kSave, c::kLoad, c::kConfig, c::kMaximise, c::kEnd})
        media.DeleteMenuItem(caption);
    recollectionItem_ = false;
    media.RebuildWindowMenu();
}

void SystemScreens::BuildWindowMenu() {
    namespace c = menu_caption;
    MediaLayer& media = engine_.media();
    // A side menu or any screen mode other than the window removes the whole menu.
    if (HasSideMenu() || screenMode() != screen_mode::kWindow) {
        RemoveWindowMenu();
        return;
    }
    for (const char* caption :
         {c::kEndGame, c::kToTitle, c::kSave, c::kLoad, c::kConfig, c::kMaximise})
        media.AddMenuItem("", caption);
    // The recollection's own item exists only while one is replayed.
    const bool recollection = engine_.PlayKind() == play_kind::kRecollection;
    // The End item with its recollection entry is added when a recollection is replayed and the
    // item is absent, and deleted when neither holds.
    if (recollection && !recollectionItem_) {
        media.AddMenuItem("", c::kEnd);
        media.AddMenuItem(c::kEnd, c::kEndRecollection);
    } else if (!recollection && recollectionItem_) {
        media.DeleteMenuItem(c::kEnd);
    }
    recollectionItem_ = recollection;
    // Reapplies the last remembered state to the rebuilt items.
    RefreshWindowMenu(menuState_);
}

void SystemScreens::RefreshWindowMenu(int state) {
    namespace c = menu_caption;
    // The state is stored even with a side menu, so a later BuildWindowMenu can reapply it.
    menuState_ = state;
    if (HasSideMenu()) return;
    const int s0 = engine_.vars().S(sword::kSaveControl);
    const int overlay = engine_.state().overlayScreen;
    namespace wm = window_menu;
    // Save needs a play state, a save control below no-saving and an ordinary game; load also
    // allows the no-saving state and needs the control below no-loading; the other items need a
    // state other than end-only and a control below end-only. Any overlay from kBacklog up turns
    // off all three.
    bool save = (state == wm::kPlay || state == wm::kAsPlay) && s0 < save_control::kNoSaving &&
                engine_.PlayKind() == play_kind::kGame;
    bool load = (state == wm::kPlay || state == wm::kNoSaving || state == wm::kAsPlay) &&
                s0 < save_control::kNoLoading;
    bool other = state != wm::kEndOnly && s0 < save_control::kEndOnly;
    const bool screenOpen = overlay >= overlay::kBacklog;
    save = save && !screenOpen;
    load = load && !screenOpen;
    const bool rest = other && !screenOpen;
    // In the end-only state with no overlay, save, load and the rest are off and the title item
    // needs the save/load overlay, so only end game can stay on, and only once saveControlSet_ is
    // set.
    bool endGame = saveControlSet_ && overlay != overlay::kConfig;
    bool toTitle = titleMode_ != title_mode::kTitle && (overlay == overlay::kSaveLoad || rest);
    // Greys every item while saveControlSet_ is unset or the configuration screen is open.
    const bool nothing = !saveControlSet_ || overlay == overlay::kConfig;
    MediaLayer& media = engine_.media();
    auto enable = [&](const char* caption, bool on) {
        media.SetMenuItemEnabled(caption, on && !nothing ? 1 : 0);
    };
    enable(c::kSave, save);
    enable(c::kLoad, load);
    for (const char* caption : {c::kEnd, c::kEndRecollection, c::kMaximise, c::kStandardSize})
        enable(caption, rest);
    // Grey while no configuration screen is installed (an engine with stand-in parts).
    enable(c::kConfig, rest && ConfigAvailable());
    enable(c::kEndGame, endGame);
    enable(c::kToTitle, toTitle);
}

void SystemScreens::DrawLayer() {
    // The confirmations advance a frame before drawing; then the popup, menu bar and side menu
    // draw at the screen offset, in this order.
    confirmations_->Frame();
    confirmations_->Draw();
    const GameState& s = engine_.state();
    popup_->Draw(s.screenOffsetX, s.screenOffsetY);
    menuBar_->Draw(s.screenOffsetX);
    sideMenu_->Draw(s.screenOffsetX, s.screenOffsetY);
}

// The save/load screen with the engine's parts.
SaveLoadLinks SaveLoadLinksFor(Engine& e) {
    SaveLoadLinks l;
    // Four callbacks are shared with the confirmation panels; the rest belong to the save/load
    // screen.
    const ConfirmationLinks panel = LinksFor(e);
    l.playSystemSound = panel.playSystemSound;
    l.refreshWindowMenu = panel.refreshWindowMenu;
    l.movieRunning = panel.movieRunning;
    l.loadPicture = panel.loadPicture;
    l.startTransition = [&e](int effect) {
        if (Scene* scene = SceneOf(e)) scene->StartTransition(effect);
    };
    l.saveFolder = [&e] { return e.saveFolder(); };
    l.readSetting = [&e](const std::string& name, int value) {
        RegistryReader* registry = e.registry();
        // The given value comes back unchanged when there is no registry.
        return registry ? registry->ReadInt(e.settings().gameRegistryKey,
                                            e.settings().gameRegistrySection, name, value)
                        : value;
    };
    l.askConfirmation = [&e](int kind) {
        // The panel is shown with an empty text, only its kind chosen.
        if (SystemScreens* screens = SystemScreensOf(e)) screens->confirmations().Show("", kind);
    };
    l.drawSmallText = [&e](PixelView view, std::string_view text, int x, int y, uint32_t colour,
                           int size, int cellWidth) {
        if (e.glyphs().ready())
            e.glyphs().writer().DrawSmallText(text, x, y, colour, size, cellWidth, view);
    };
    l.drawPlainText = [&e](PixelView view, std::string_view text, int x, int y, uint32_t colour,
                           int maxWidth) {
        e.glyphs().debugFont().DrawText(text, x, y, view, colour, maxWidth);
    };
    l.closeScreen = [&e] {
        if (e.state().overlayScreen == overlay::kSaveLoad) e.CloseOverlay();
    };
    return l;
}

void InstallSavePart(Engine& engine) {
    // SystemScreens is owned by the engine as its SystemMenu and parts().screens points at it; the
    // save service, the scene hooks, the commands and the save/load screen all reach the save part
    // through this one object.
    auto screens = std::make_unique<SystemScreens>(engine);
    SystemScreens& part = *screens;
    engine.Install(std::unique_ptr<SystemMenu>(std::move(screens)));
    engine.parts().screens = &part;
    engine.Install(std::unique_ptr<SaveService>(std::make_unique<EngineSaveService>(engine)));
    if (Scene* scene = SceneOf(engine)) {
        scene->hooks().drawSystemLayer = [&part] { part.DrawLayer(); };
        scene->AddImageRemaker([&part] {
            part.popup().RemakeImage();
            part.menuBar().RemakeImage();
            part.sideMenu().RemakeImages();
        });
    }
    RegisterSystemCommands(engine.commands(), part);

    // The save service is fetched from the engine on each call rather than held.
    auto saveLoad = std::make_unique<SaveLoadScreen>(
        engine.media(), engine.state(), engine.vars(), engine.settings(), engine.systemLayout(),
        [&engine]() -> SaveService& { return engine.saveService(); }, SaveLoadLinksFor(engine));
    SaveLoadScreen& screen = *saveLoad;
    engine.RegisterOverlayScreen(overlay::kSaveLoad, std::move(saveLoad));
    // Wired last, once the save/load screen exists: a confirmed save action goes to that screen.
    part.confirmations().links().confirmedSaveAction = [&screen](int kind) {
        screen.ConfirmedSaveAction(kind);
    };
}

}  // namespace velt
