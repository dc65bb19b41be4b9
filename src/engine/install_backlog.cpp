// The backlog's screens in the engine: the list view and the rewind view, reading the message
// text's backlog, drawing with the message font and playing voices through the sound part.
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/resource_loader.h"
#include "base/sjis.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "scene/scene.h"
#include "screens/backlog_list.h"
#include "screens/backlog_rewind.h"
#include "script/state_words.h"
#include "sound/sound.h"
#include "text/glyph_system.h"
#include "text/message_window.h"

namespace velt {

namespace {

// Scene words the rewind view changes: the background's zoom state and the group's opacities and
// motion offsets.
constexpr size_t kSZoomFirst = sword::kBgMode, kSZoomLast = sword::kBgDeltaZoom;
constexpr size_t kSGroupFirst = sword::kSpriteOpacity;
// The range takes in every word from the first opacity slot to the last Y offset slot, including
// any arrays that lie between them.
constexpr size_t kSGroupLast = sword::kSpriteOffsetY + sword::kSpriteSlotCount - 1;
constexpr int kShowEffect = 4;  // shown with the next frame, without a transition

// Both skip flags and the scene word kSkipMirror are cleared, so scripts that read the word see
// skip as ended too.
void SkipOff(Engine& e) {
    e.state().skipMode = 0;
    e.state().secondSkipFlag = 0;
    e.vars().SetS(sword::kSkipMirror, 0);
}

// The rewind view on the engine's scene, message window and sound.
class EngineRewindStage : public RewindStage {
  public:
    // The stage keeps a reference to the engine, so the engine must outlive the screen that owns
    // this stage.
    explicit EngineRewindStage(Engine& engine) : e_(engine) {}

    void KeepScreen() override {
        VariableStore& vars = e_.vars();
        // kept_ is reset first so that a second KeepScreen does not append to the previous words.
        // RestoreScreen writes the words back by index from the first word of each range.
        kept_ = Kept{};
        for (size_t n = kSZoomFirst; n <= kSZoomLast; ++n) kept_.zoomWords.push_back(vars.S(n));
        for (size_t n = kSGroupFirst; n <= kSGroupLast; ++n) kept_.groupWords.push_back(vars.S(n));
        kept_.overlayDepth = vars.S(sword::kOverlayDepth);
        kept_.windowShown = vars.S(sword::kWindowShown);
        kept_.textTyping = e_.state().textTyping;
        kept_.autoCountdown = e_.state().autoCountdown;
        if (Scene* scene = e_.parts().scene) {
            kept_.background = scene->backgroundName();
            kept_.overlay = scene->overlayName();
            kept_.face = scene->faceName();
            kept_.spriteCount = scene->spriteCount();
            kept_.spriteLine = scene->spriteCommandLine();
            // At most kGroupSlots sprite names are kept, and a zero or negative count keeps none.
            for (int i = 0; i < Scene::kGroupSlots && i < kept_.spriteCount; ++i)
                kept_.sprites.push_back(scene->spriteName(i));
            // A negative sprite count marks sprites that are placed one by one. The placement of
            // each of those slots is kept so that it can be put back.
            if (kept_.spriteCount < 0)
                for (int i = 0; i < Scene::kSpriteSlots; ++i)
                    kept_.freeSprites[static_cast<size_t>(i)] = scene->freeSprite(i);
            // The overlay and the face are removed while the rewind view is shown. RestoreScreen
            // puts back the names kept above.
            scene->SetOverlay("", -1);
            scene->SetFacePicture("", -1);
        }
        if (TextWindow* window = e_.parts().window) {
            // The page set aside here comes back through BringPageBack in RestoreScreen.
            window->PutPageAside();
            // A hidden window is shown for the rewind, and RestoreScreen hides it again only in
            // that case.
            if (!kept_.windowShown) window->SetShown(true);
        }
        vars.SetS(sword::kWindowShown, 1);
    }

    void RestoreScreen() override {
        VariableStore& vars = e_.vars();
        if (Scene* scene = e_.parts().scene) {
            auto putWords = [&] {
                for (size_t i = 0; i < kept_.zoomWords.size(); ++i)
                    vars.SetS(kSZoomFirst + i, kept_.zoomWords[i]);
            };
            // An empty name means there was no background, so the zoom words are then written only
            // once, after its removal.
            if (kept_.background.empty()) {
                scene->RemoveBackground();
            } else {
                putWords();
                scene->SetBackground(kept_.background, -1, true);
            }
            putWords();  // setting the picture up may have moved the zoom on
            // A positive count puts the group back. A zero or negative count clears the sprites,
            // and a negative count then restores each kept free sprite.
            if (kept_.spriteCount > 0) {
                scene->SetSprites(kept_.sprites, -1);
            } else {
                scene->ClearSprites(-1);
                if (kept_.spriteCount < 0)
                    for (int i = 0; i < Scene::kSpriteSlots; ++i)
                        if (const auto& placed = kept_.freeSprites[static_cast<size_t>(i)])
                            scene->RestoreFreeSprite(i, *placed);
            }
            // The group words are written after the sprites are placed, so they are the last
            // values set.
            for (size_t i = 0; i < kept_.groupWords.size(); ++i)
                vars.SetS(kSGroupFirst + i, kept_.groupWords[i]);
            scene->SetSpriteCommandLine(kept_.spriteLine);
            scene->SetFacePicture(kept_.face, -1);
            scene->SetOverlay(kept_.overlay, -1);
            vars.SetS(sword::kOverlayDepth, kept_.overlayDepth);
        }
        if (TextWindow* window = e_.parts().window) {
            window->BringPageBack();
            if (!kept_.windowShown) window->SetShown(false);
        }
        vars.SetS(sword::kWindowShown, kept_.windowShown);
        e_.state().textTyping = kept_.textTyping;
        e_.state().autoCountdown = kept_.autoCountdown;
    }

    void ShowBackground(const RewindBackground& b) override {
        Scene* scene = e_.parts().scene;
        if (!scene) return;
        VariableStore& vars = e_.vars();
        // A zoomed step writes the zoom and centre and turns mode 0 into 1. An unzoomed step sets
        // any non-zero mode to 3 and leaves mode 0 alone.
        if (b.zoomed) {
            vars.SetS(sword::kBgZoom, b.zoom);
            vars.SetS(sword::kBgCentreX, b.x);
            vars.SetS(sword::kBgCentreY, b.y);
            if (vars.S(sword::kBgMode) == 0) vars.SetS(sword::kBgMode, 1);
        } else if (vars.S(sword::kBgMode) != 0) {
            vars.SetS(sword::kBgMode, 3);
        }
        scene->SetBackground(b.name, kShowEffect, true);
    }

    void ShowCharacters(const RewindCharacters& c) override {
        Scene* scene = e_.parts().scene;
        if (!scene) return;
        // A step with no names clears the characters instead of setting an empty group.
        if (c.names.empty())
            scene->ClearSprites(kShowEffect);
        else
            scene->SetSprites(c.names, kShowEffect);
        // The sprite command line changes only when the step carries one.
        if (c.line) scene->SetSpriteCommandLine(*c.line);
    }

    void ShowMessage(const std::vector<std::string>& lines, const std::string& speaker,
                     uint32_t colour) override {
        if (TextWindow* window = e_.parts().window) window->ShowInstead(lines, speaker, colour);
    }

    void PlayVoice(const std::string& name) override {
        if (Sound* sound = e_.parts().sound) sound->PlayVoice(name);
    }

  private:
    struct Kept {
        std::vector<int32_t> zoomWords, groupWords;
        int32_t overlayDepth = 0, windowShown = 0, textTyping = 0, autoCountdown = 0;
        std::string background, overlay, face;
        int spriteCount = 0, spriteLine = 0;
        std::vector<std::string> sprites;
        std::array<std::optional<FreeSpritePlacement>, Scene::kSpriteSlots> freeSprites{};
    };

    Engine& e_;
    Kept kept_;
};

// Every link captures the engine by reference, so the engine must outlive the list screen.
BacklogListLinks ListLinksFor(Engine& e) {
    BacklogListLinks l;
    l.playSystemSound = [&e](int n) {
        if (Sound* sound = e.parts().sound) sound->PlaySystemSound(n);
    };
    l.refreshWindowMenu = [&e](int state) {
        if (SystemScreens* screens = SystemScreensOf(e)) screens->RefreshWindowMenu(state);
    };
    l.skipOff = [&e] { SkipOff(e); };
    l.loadPicture = [&e](const std::string& name) -> PixelBufferHandle {
        ResourceLoader* loader = e.loader();
        // -1 stands for no picture, both when there is no loader and when the image does not
        // exist.
        if (!loader || !loader->ImageExists(name)) return -1;
        return loader->LoadImage(name);
    };
    l.backlog = [&e]() -> const Backlog* {
        TextWindow* window = e.parts().window;
        return window ? &window->text().backlog() : nullptr;
    };
    l.playVoice = [&e](const std::string& name) {
        if (Sound* sound = e.parts().sound) sound->PlayVoice(name);
    };
    l.fontSize = [&e] {
        if (e.glyphs().ready()) return e.glyphs().renderer().settings().baseSize;
        // The size falls back to the settings' message font size before the glyphs are ready, and
        // to 24 when that size is 0 or less.
        return e.settings().messageFontSize > 0 ? e.settings().messageFontSize : 24;
    };
    l.drawText = [&e](PixelView view, std::string_view text, int x, int y, uint32_t colour) {
        if (!e.glyphs().ready()) return;
        const int size = e.glyphs().renderer().settings().baseSize;
        GlyphWriter& writer = e.glyphs().writer();
        for (size_t i = 0; i < text.size();) {
            const uint8_t lead = static_cast<uint8_t>(text[i]);
            // A Shift-JIS lead byte followed by another byte makes one full-width glyph. A lead
            // byte at the very end is drawn as a single narrow byte. With size 24 the advances are
            // 24 and 12.
            const bool wide = IsSjisLeadByte(lead) && i + 1 < text.size();
            const int advance = wide ? size : size / 2;
            // Drawing stops at the first glyph that would cross the right edge, and the text does
            // not wrap.
            if (x + advance > view.width) break;
            const uint16_t code =
                wide ? static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(text[i + 1])) : lead;
            writer.DrawGlyph(code, colour, x, y, view);
            x += advance;
            i += wide ? 2 : 1;
        }
    };
    return l;
}

BacklogRewindLinks RewindLinksFor(Engine& e) {
    BacklogRewindLinks l;
    l.backlog = [&e]() -> const Backlog* {
        TextWindow* window = e.parts().window;
        return window ? &window->text().backlog() : nullptr;
    };
    l.refreshWindowMenu = [&e](int state) {
        if (SystemScreens* screens = SystemScreensOf(e)) screens->RefreshWindowMenu(state);
    };
    l.skipOff = [&e] { SkipOff(e); };
    l.closeScreen = [&e] {
        // Closing acts only while the rewind view is the open overlay.
        if (e.state().overlayScreen == overlay::kRewind) e.CloseOverlay();
    };
    return l;
}

// The rewind view owns its stage, so that the screen and what it changes go together.
class RewindScreenWithStage : public BacklogRewindScreen {
  public:
    // The base takes a reference to the stage before stage_ takes over ownership. Moving the
    // pointer leaves the object where it is, so the reference stays valid.
    RewindScreenWithStage(Engine& engine, std::unique_ptr<RewindStage> stage)
        : BacklogRewindScreen(engine.state(), engine.vars(), *stage, RewindLinksFor(engine)),
          stage_(std::move(stage)) {}

  private:
    std::unique_ptr<RewindStage> stage_;
};

}  // namespace

// Both screens keep references into the engine, which must therefore outlive them.
void InstallBacklogPart(Engine& engine) {
    engine.RegisterOverlayScreen(
        overlay::kBacklog, std::make_unique<BacklogListScreen>(
                               engine.media(), engine.state(), engine.vars(), engine.settings(),
                               engine.systemLayout(), ListLinksFor(engine)));
    engine.RegisterOverlayScreen(overlay::kRewind,
                                 std::make_unique<RewindScreenWithStage>(
                                     engine, std::make_unique<EngineRewindStage>(engine)));
}

}  // namespace velt
