// The gallery in the engine: the viewer screen of game mode 5 wired to the scene, the sound, the
// glyphs and the interpreter; the seen-picture records of the scene and the script; the gallery
// commands (VIEWER, GRA_ENTRY, SEENFLAG, FULLOPEN, EXIT_KAISO) and the gallery's recollections.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/fields.h"
#include "base/log.h"
#include "base/paths.h"
#include "base/sjis.h"
#include "engine/engine.h"
#include "engine/script_runner.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "scene/scene.h"
#include "screens/viewer_pixels.h"
#include "screens/viewer_screen.h"
#include "script/run_states.h"
#include "script/state_words.h"
#include "sound/sound.h"
#include "text/glyph_system.h"

namespace velt {
namespace {

// Transition started on the scene when the viewer opens.
constexpr int kOpenTransition = 2;
// Effect used when the empty background is set on leaving.
constexpr int kLeaveEffect = 1;
// Cell size drawText uses when the caller passes no positive size.
constexpr int kSmallFontSize = 16;
constexpr int kMaxSetLines = 7;  // lines of a background set after its name line

// Where the viewer was opened from: the script continues there when it is left, and a
// recollection started in it comes back there.
struct ViewerOrigin {
    // Script name and position at which the script goes on.
    std::string script;
    uint32_t position = 0;
};

// Gives -1 when there is no loader, the name is empty or the picture is missing; otherwise the
// loader's handle.
PixelBufferHandle LoadPicture(Engine& e, const std::string& name) {
    ResourceLoader* loader = e.loader();
    if (!loader || name.empty() || !loader->ImageExists(name)) return -1;
    return loader->LoadImage(name);
}

// A set of the background-set table ("#" and its name): the first line is the base picture, each
// later one (picture, x, y) is blended onto it.
PixelBufferHandle LoadComposed(Engine& e, const std::string& name) {
    // A name not starting with "#" is loaded as a single picture.
    if (name.empty() || name[0] != '#') return LoadPicture(e, name);
    const std::vector<std::string>& table = e.definitions().setTable(DefinitionMode::kBackgrounds);
    // Table lines and the wanted name are compared upper-cased, so a name matches whatever its
    // case.
    const std::string wanted = SjisUpper(name);
    for (size_t i = 0; i < table.size(); ++i) {
        if (SjisUpper(table[i]) != wanted) continue;
        PixelBufferHandle base = -1;
        // Reads at most kMaxSetLines lines after the name line and stops early at the next "#"
        // line; blank lines are skipped but still count toward the limit.
        for (size_t j = i + 1; j < table.size() && j <= i + kMaxSetLines; ++j) {
            const std::string& line = table[j];
            if (line.empty()) continue;
            if (line[0] == '#') break;
            if (base < 0) {
                base = LoadPicture(e, Field(line, 0));
                // A missing base picture fails the whole set.
                if (base < 0) return -1;
                continue;
            }
            const PixelBufferHandle part = LoadPicture(e, Field(line, 0));
            // A missing overlay is skipped while the rest still blend; each overlay is deleted
            // after blending and only the base is returned.
            if (part < 0) continue;
            viewer_pixels::Blend(e.media(), base, IntField(line, 1), IntField(line, 2), part);
            e.media().DeletePixelBuffer(part);
        }
        // A name followed by no picture lines gives -1, since no base was loaded.
        return base;
    }
    return -1;
}

// The character viewer's message file: "メッセージ.txt" in the game folder, its first 4 KiB.
constexpr const char kMessageFileName[] = "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57.txt";
constexpr std::streamsize kMessageFileLimit = 4096;

// Gives nothing when the path cannot be resolved, is not a regular file, its write time cannot be
// read or it fails to open; the write time's raw count is stored with the bytes.
std::optional<MessageFile> ReadMessageFile(Engine& e) {
    const std::optional<std::filesystem::path> path =
        ResolveGamePath(e.archives().gameDir(), kMessageFileName);
    if (!path) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
    const auto stamp = std::filesystem::last_write_time(*path, ec);
    if (ec) return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return std::nullopt;
    MessageFile file;
    file.stamp = static_cast<int64_t>(stamp.time_since_epoch().count());
    file.bytes.resize(static_cast<size_t>(kMessageFileLimit));
    in.read(file.bytes.data(), kMessageFileLimit);
    // A shorter file keeps only the bytes read; e.g. a 1000-byte file gives 1000 bytes, a
    // 10000-byte file its first 4096.
    file.bytes.resize(static_cast<size_t>(std::max<std::streamsize>(0, in.gcount())));
    return file;
}

CharacterViewerLinks CharacterLinks(Engine& e) {
    CharacterViewerLinks l;
    l.graphicExists = [&e](const std::string& name) {
        ResourceLoader* loader = e.loader();
        return loader && loader->ImageExists(name);
    };
    // Each sprite-set line is upper-cased and compared with the name as given.
    l.inSpriteSets = [&e](const std::string& name) {
        for (const std::string& line : e.definitions().setTable(DefinitionMode::kSprites))
            if (SjisUpper(line) == name) return true;
        return false;
    };
    l.showCharacters = [&e](const std::vector<std::string>& names) {
        Scene* scene = e.parts().scene;
        if (!scene) return;
        // An empty list, or one of only empty names, clears the sprites instead of setting blank
        // names.
        if (std::all_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); }))
            scene->ClearSprites(0);
        else
            scene->SetSprites(names, 0);
    };
    l.showBackground = [&e](const std::string& name) {
        if (Scene* scene = e.parts().scene) scene->SetBackground(name, 0, true);
    };
    l.currentBackground = [&e] {
        Scene* scene = e.parts().scene;
        return scene ? scene->backgroundName() : std::string();
    };
    // The box as {x, y, width, height}; nothing without a scene or when the slot has no box.
    l.characterBox = [&e](int slot) -> std::optional<std::array<int, 4>> {
        Scene* scene = e.parts().scene;
        if (!scene) return std::nullopt;
        const auto box = scene->GroupSpriteBoxOf(slot);
        if (!box) return std::nullopt;
        return std::array<int, 4>{box->x, box->y, box->width, box->height};
    };
    l.drawBackground = [&e] {
        if (Scene* scene = e.parts().scene) scene->DrawBackgroundLayer();
    };
    l.drawCharacter = [&e](int slot, int x, int y, int opacity) {
        if (Scene* scene = e.parts().scene) scene->DrawGroupSpriteAt(slot, x, y, opacity);
    };
    l.fontSize = [&e] {
        // Falls back to 24 while the glyphs are not ready.
        return e.glyphs().ready() ? e.glyphs().renderer().settings().baseSize : 24;
    };
    l.readMessageFile = [&e] { return ReadMessageFile(e); };
    return l;
}

// Links the viewer screen to the engine and remembers where the viewer was opened from; it is
// shared through the callbacks that capture its shared pointer.
class EngineViewer {
  public:
    explicit EngineViewer(Engine& engine) : e_(engine) {}

    // The screen's links hold the glue, so it lives as long as the screen.
    static ViewerLinks Links(const std::shared_ptr<EngineViewer>& self) {
        // Callbacks that need the glue's state capture the shared pointer and so keep it alive as
        // long as the links; the others capture only the engine.
        ViewerLinks l;
        Engine& e = self->e_;
        l.loadPicture = [&e](const std::string& name) { return LoadPicture(e, name); };
        l.loadComposedPicture = [&e](const std::string& name) { return LoadComposed(e, name); };
        l.playSystemSound = [&e](int n) {
            if (Sound* sound = e.parts().sound) sound->PlaySystemSound(n);
        };
        l.playMusic = [&e](int track) {
            if (Sound* sound = e.parts().sound) sound->PlayMusic(track);
        };
        l.fadeOutMusic = [&e](int speed) {
            if (Sound* sound = e.parts().sound) sound->FadeOutMusic(speed);
        };
        l.musicPlaying = [&e] {
            Sound* sound = e.parts().sound;
            return sound && sound->MusicPlaying();
        };
        // Walks Shift JIS text, drawing a lead byte with its follower as one full-cell glyph and
        // any other byte as a half cell, and stops at the first glyph that would pass the view's
        // right edge. E.g. cell 16 at x 300 in a 320-wide view: a wide glyph ends at 316, then a
        // half glyph would reach 324 and ends the text.
        l.drawText = [&e](PixelView view, std::string_view text, int x, int y, uint32_t colour,
                          int size) {
            if (!e.glyphs().ready()) return;
            const int cell = size > 0 ? size : kSmallFontSize;
            GlyphWriter& writer = e.glyphs().writer();
            for (size_t i = 0; i < text.size();) {
                const uint8_t lead = static_cast<uint8_t>(text[i]);
                // A lead byte in last place is drawn alone as a half-width glyph.
                const bool wide = IsSjisLeadByte(lead) && i + 1 < text.size();
                const int advance = wide ? cell : cell / 2;
                if (x + advance > view.width) break;
                const uint16_t code =
                    wide ? static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(text[i + 1]))
                         : lead;
                // The alpha byte is forced to full.
                writer.DrawSizedGlyph(code, 0xFF000000u | colour, x, y, cell, view);
                x += advance;
                i += wide ? 2 : 1;
            }
        };
        l.opened = [self](int music) { self->Opened(music); };
        l.left = [self] { self->Left(); };
        l.startRecollection = [self](const std::string& target, int page) {
            return self->StartRecollection(target, page);
        };
        l.report = [&e](const std::string& problem) {
            LogWarning(SjisToUtf8Lossy(problem));
            e.logs().LogLine(LogChannels::kErrorChannel, problem);
        };
        l.characters = CharacterLinks(e);
        return l;
    }

    // Until a screen is set, OpenViewer refuses every page.
    void SetScreen(ViewerScreen* screen) { screen_ = screen; }
    ViewerScreen* screen() { return screen_; }

    // VIEWER: the viewer opens on `page` and the script goes on after `position` when it is left.
    bool OpenViewer(int page, const std::string& script, uint32_t position) {
        // False when no screen is set or the page cannot be opened; the origin is recorded before
        // opening, and the result is whether the screen reports itself open.
        if (!screen_ || !screen_->CanOpen(page)) return false;
        origin_ = {script, position};
        screen_->Open(page);
        return screen_->open();
    }

  private:
    // Clears the sprites, starts the transition, plays music only for a non-negative track, blocks
    // loading and switches to viewer mode.
    void Opened(int music) {
        Engine& e = e_;
        if (Scene* scene = e.parts().scene) {
            scene->ClearSprites(0);
            scene->StartTransition(kOpenTransition);
        }
        if (music >= 0)
            if (Sound* sound = e.parts().sound) sound->PlayMusic(music);
        e.vars().SetS(sword::kSaveControl, save_control::kNoLoading);
        if (SystemScreens* screens = SystemScreensOf(e))
            screens->RefreshWindowMenu(window_menu::kNoSavingOrLoading);
        e.state().gameMode = mode::kViewer;
    }

    // Leaving: back to the script after its VIEWER command.
    void Left() {
        Engine& e = e_;
        // Loading stays blocked and the play kind is reset; the mode goes back to script only if
        // it is still viewer, so a mode set meanwhile is kept.
        e.vars().SetS(sword::kSaveControl, save_control::kNoLoading);
        e.SetPlayKind(play_kind::kNone);
        e.systemMenu().BuildWindowMenu();
        if (SystemScreens* screens = SystemScreensOf(e))
            screens->RefreshWindowMenu(window_menu::kNoSavingOrLoading);
        if (Scene* scene = e.parts().scene) scene->SetBackground("S000", kLeaveEffect, false);
        if (e.state().gameMode == mode::kViewer) e.state().gameMode = mode::kScript;
    }

    // Fades the music, closes the screen and builds a return record at the viewer's origin with
    // the runner's current block depth. Its reopen callback copies the origin, so a later change
    // to origin_ does not change where it returns; it captures `this`, so the glue must still
    // exist then.
    bool StartRecollection(const std::string& target, int page) {
        Engine& e = e_;
        ScriptRunner* runner = e.parts().runner;
        if (!runner || !screen_) return false;
        if (Sound* sound = e.parts().sound) sound->FadeOutMusic(500);
        screen_->Close();
        RecollectionReturn back;
        back.origin = RecollectionOrigin::kViewer;
        back.script = origin_.script;
        back.position = origin_.position;
        back.blockDepth = runner->core().blockDepth();
        const ViewerOrigin origin = origin_;
        back.reopen = [this, page, origin] { OpenViewer(page, origin.script, origin.position); };
        // When the recollection cannot start, the same page is opened again and false is returned.
        if (e.StartRecollection(target, std::move(back))) return true;
        // The scene's script is missing: the gallery stays.
        OpenViewer(page, origin.script, origin.position);
        return false;
    }

    Engine& e_;
    ViewerScreen* screen_ = nullptr;
    ViewerOrigin origin_;
};

void WriteGlobalWithoutMerge(Engine& e) {
    // Writes the global data without merging; does nothing without system screens.
    if (SystemScreens* screens = SystemScreensOf(e)) screens->save().WriteGlobalData(false);
}

}  // namespace

void InstallViewerPart(Engine& engine) {
    // The screen's links keep the glue alive and the engine owns the screen under the viewer mode;
    // parts().viewer and the captured references all point at that screen.
    auto glue = std::make_shared<EngineViewer>(engine);
    auto screen = std::make_unique<ViewerScreen>(engine.media(), engine.state(), engine.vars(),
                                                 EngineViewer::Links(glue));
    ViewerScreen& viewer = *screen;
    glue->SetScreen(&viewer);
    engine.parts().viewer = &viewer;
    engine.RegisterGameModeScreen(mode::kViewer, std::move(screen));

    // Pictures the scene shows are marked seen only if a scene exists when this part is installed.
    if (Scene* scene = engine.parts().scene)
        scene->hooks().markGraphicSeen = [&viewer](std::string_view name) {
            viewer.MarkGraphicSeen(name);
        };

    CommandRegistry& r = engine.commands();
    r.Set(cmd::kViewer, [&glue = *glue](CommandCall& call) {
        // Reads the page byte, records the script name and the next record's position, and stops
        // the script.
        const int page = call.U8();
        glue.OpenViewer(page, call.script().name, call.record.next);
        return call.Stop();
    });
    r.Set(cmd::kGraEntry, [&viewer](CommandCall& call) {
        viewer.MarkGraphicSeen(call.String());
        return call.GoOn();
    });
    r.Set(cmd::kSeenFlag, [&viewer](CommandCall& call) {
        const bool on = call.U8() != 0;
        const std::string first = call.String();
        const std::string last = call.String();
        // Global data is written only when SetSeenRange reports true.
        if (viewer.SetSeenRange(first, last, on)) WriteGlobalWithoutMerge(call.engine);
        return call.GoOn();
    });
    r.Set(cmd::kFullOpen, [&viewer](CommandCall& call) {
        viewer.OpenAll();
        WriteGlobalWithoutMerge(call.engine);
        return call.GoOn();
    });
    r.Set(cmd::kExitKaiso, [](CommandCall& call) {
        // Outside a recollection the command is passed over; inside it ends the recollection and
        // reports kPositioned instead of going on.
        if (call.engine.PlayKind() != play_kind::kRecollection) return call.GoOn();
        call.engine.EndRecollection();
        return CommandOutcome::kPositioned;
    });
}

void ViewerOnStartup(Engine& engine) {
    ViewerScreen* viewer = engine.parts().viewer;
    ScriptRunner* runner = engine.parts().runner;
    // Needs both the viewer and the runner.
    if (!viewer || !runner) return;
    ScriptInterpreter& interp = runner->core();
    // A game without "_view" has no gallery and no seen-picture records.
    if (!interp.LoadScriptIntoSlot("_view", kSubScriptSlot)) return;
    viewer->LoadViewFile(interp.slot(kSubScriptSlot).script.strings);
}

}  // namespace velt
