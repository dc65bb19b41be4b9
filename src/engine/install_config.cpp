// The configuration screen in the engine: its volumes, mutes and test sounds go to the sound
// part, its screen-mode controls to the system menus' screen modes, and closing it writes the
// per-user values and the global data file. Also the CONFIG command that opens it.
#include <memory>
#include <string>
#include <vector>

#include "archive/resource_loader.h"
#include "base/log.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "scene/scene.h"
#include "screens/config_screen.h"
#include "screens/save_load_screen.h"
#include "sound/sound.h"
#include "text/glyph_system.h"
#include "text/message_window.h"

namespace velt {

namespace {

// Every callback captures the engine by reference; `sound` looks the sound part up on each call,
// so the sound links do nothing until that part exists.
ConfigLinks ConfigLinksFor(Engine& e) {
    ConfigLinks l;
    auto sound = [&e]() -> Sound* { return e.parts().sound; };
    l.playSystemSound = [sound](int n) {
        if (Sound* s = sound()) s->PlaySystemSound(n);
    };
    l.refreshWindowMenu = [&e](int state) {
        if (SystemScreens* screens = SystemScreensOf(e)) screens->RefreshWindowMenu(state);
    };
    l.movieRunning = [&e] { return e.scene().MovieRunning(); };
    l.startTransition = [&e](int effect) {
        if (Scene* scene = e.parts().scene) scene->StartTransition(effect);
    };
    l.loadPicture = [&e](const std::string& name) -> PixelBufferHandle {
        ResourceLoader* loader = e.loader();
        // Gives -1 without loading when there is no loader or the image does not exist.
        if (!loader || !loader->ImageExists(name)) return -1;
        return loader->LoadImage(name);
    };
    // The overlay number is the screen's already: only the window comes back.
    l.showMessageWindow = [&e] { e.messageWindow().OnRestored(); };
    l.applyVolumes = [sound] {
        if (Sound* s = sound()) s->ApplyVolumes();
    };
    l.applyMutes = [sound] {
        if (Sound* s = sound()) s->ApplyMuteSettings();
    };
    l.screenMode = [&e] {
        SystemScreens* screens = SystemScreensOf(e);
        // Without system screens the mode reads as 0.
        return screens ? screens->screenMode() : 0;
    };
    l.switchScreenMode = [&e](int mode) {
        if (SystemScreens* screens = SystemScreensOf(e)) screens->SwitchScreenMode(mode);
    };
    // Picks the sound call by test kind; the looping test always uses loop slot 0, the slot
    // loopEffectName and restartSounds also read.
    l.playTest = [sound](TestSound which, const std::string& name) {
        Sound* s = sound();
        if (!s) return;
        switch (which) {
            case TestSound::kVoice:
                s->PlayVoice(name);
                break;
            case TestSound::kEffect:
                s->PlayEffect(name);
                break;
            case TestSound::kLoopEffect:
                s->PlayLoopEffect(name, 0);
                break;
            case TestSound::kSystem:
                s->PlayMultiSound(name);
                break;
            case TestSound::kBackgroundVoice:
                s->PlayBackgroundVoice(name);
                break;
        }
    };
    l.loopEffectName = [sound] {
        Sound* s = sound();
        // Empty unless loop slot 0 is playing.
        return s && s->loopEffectActive(0) ? s->loopEffectName(0) : std::string();
    };
    l.backgroundVoice = [sound] {
        Sound* s = sound();
        return s ? s->backgroundVoiceText() : std::string();
    };
    // Puts the sounds back to a given state with as little restarting as possible: an empty loop
    // name stops slot 0, a loop already playing under the same name is left running instead of
    // starting over, and any other name starts on slot 0. The background voice is replayed only
    // when its text differs from the current one, so an unchanged voice keeps going.
    l.restartSounds = [sound](const std::string& loop, const std::string& backgroundVoice) {
        Sound* s = sound();
        if (!s) return;
        const bool loopPlaying = s->loopEffectActive(0) && s->loopEffectName(0) == loop;
        if (loop.empty())
            s->StopLoopEffect(0);
        else if (!loopPlaying)
            s->PlayLoopEffect(loop, 0);
        if (s->backgroundVoiceText() != backgroundVoice) s->PlayBackgroundVoice(backgroundVoice);
    };
    l.stopVoiceAndEffect = [sound] {
        if (Sound* s = sound()) {
            s->StopVoice();
            s->StopEffect();
        }
    };
    l.writeGlobalData = [&e] {
        // Slot 0 of the save part is the global data file.
        if (SystemScreens* screens = SystemScreensOf(e)) screens->save().SaveSlot(0);
    };
    l.writeSetting = [&e](const std::string& name, int value) {
        // Per-user values go under the game's registry key and section; with no registry nothing
        // is written.
        if (RegistryReader* registry = e.registry())
            registry->WriteInt(e.settings().gameRegistryKey, e.settings().gameRegistrySection, name,
                               value);
    };
    l.askConfirmation = [&e](int kind) { e.systemMenu().AskConfirmation(kind); };
    l.openSaveLoad = [&e](bool load) {
        e.OpenOverlay(overlay::kSaveLoad, load ? save_screen::kOpenLoad : 0);
    };
    l.closeScreen = [&e] {
        // Closes only while the configuration screen is the open overlay, so a call at another
        // time leaves the current overlay alone.
        if (e.state().overlayScreen == overlay::kConfig) e.CloseOverlay();
    };
    l.windowPicture = [&e]() -> ImageHandle {
        TextWindow* window = e.parts().window;
        return window ? window->windowImage() : -1;
    };

    // The message font: the settings' choice until the panel applies another, which is written
    // to the per-user values, so the next run starts with it too.
    auto font = std::make_shared<FontChoice>();
    auto fontKnown = std::make_shared<bool>(false);
    // The choice and its flag sit behind shared pointers, so every copy of `current`, held by
    // messageFontBold and applyFont, reads and edits the same state; FontChoiceFor is asked only
    // on first use, so a later applyFont change is not overwritten.
    auto current = [&e, font, fontKnown]() -> FontChoice& {
        if (!*fontKnown) {
            *font = FontChoiceFor(e);
            *fontKnown = true;
        }
        return *font;
    };
    auto fontList = std::make_shared<std::vector<std::string>>();
    auto fontListRead = std::make_shared<bool>(false);
    // The family list is read on the first call only and then returned as a copy each time.
    l.fontNames = [&e, fontList, fontListRead] {
        if (!*fontListRead) {
            *fontList = e.glyphs().fonts().JapaneseFamilies();
            *fontListRead = true;
        }
        return *fontList;
    };
    // The face name shown comes from the glyph system, while the bold flag comes from the
    // remembered choice.
    l.messageFont = [&e] { return e.glyphs().faceName(); };
    l.messageFontBold = [current] { return current().bold; };
    // The remembered choice is changed first, then FONT_NAME and FONT_BOLD (1 or 0) are written
    // when there is a registry. The glyphs are prepared again only when a message window exists; a
    // failure is logged as a warning and the choice keeps the new values.
    l.applyFont = [&e, current](const std::string& name, bool bold) {
        FontChoice& choice = current();
        choice.faceName = name;
        choice.bold = bold;
        if (RegistryReader* registry = e.registry()) {
            const InstallationSettings& s = e.settings();
            registry->WriteString(s.gameRegistryKey, s.gameRegistrySection, "FONT_NAME", name);
            registry->WriteInt(s.gameRegistryKey, s.gameRegistrySection, "FONT_BOLD", bold ? 1 : 0);
        }
        std::string error;
        if (e.parts().window && !e.glyphs().Prepare(choice, &error)) LogWarning("fonts: " + error);
    };
    l.drawPlainText = [&e](PixelView view, std::string_view text, int x, int y, uint32_t colour,
                           int maxWidth) {
        e.glyphs().debugFont().DrawText(text, x, y, view, colour, maxWidth);
    };
    return l;
}

}  // namespace

// The screen becomes the engine's overlay for kConfig; the image remaker keeps a reference to it.
void InstallConfigPart(Engine& engine) {
    auto screen = std::make_unique<ConfigScreen>(engine.media(), engine.state(), engine.vars(),
                                                 engine.settings(), engine.systemLayout(),
                                                 ConfigLinksFor(engine));
    ConfigScreen& config = *screen;
    engine.RegisterOverlayScreen(overlay::kConfig, std::move(screen));
    if (Scene* scene = engine.parts().scene)
        scene->AddImageRemaker([&config] { config.RemakeImages(); });
    // CONFIG only opens the overlay and ends the command with Stop.
    engine.commands().Set(cmd::kConfig, [](CommandCall& call) {
        call.engine.OpenOverlay(overlay::kConfig);
        return call.Stop();
    });
}

}  // namespace velt
