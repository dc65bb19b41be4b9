// The text part in the engine: the glyphs prepared once the game folder is known, the message
// window with its text, the scene hooks that draw them and the message commands.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "archive/resource_loader.h"
#include "base/log.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "engine/text_commands.h"
#include "scene/scene.h"
#include "screens/save_load_screen.h"
#include "script/state_words.h"
#include "sound/sound.h"
#include "text/glyph_system.h"
#include "text/message_window.h"

namespace velt {
namespace {

// Gives the value of the button at `index`, or nothing when the list is empty or the index lies
// outside it; e.g. with three buttons, index 3 or -1 gives nullopt and index 2 gives the third
// button's value.
std::optional<int> SpeedButtonValue(const SpeedButtons& buttons, int index) {
    if (buttons.buttons.empty() || index < 0 || index >= static_cast<int>(buttons.buttons.size()))
        return std::nullopt;
    return buttons.buttons[static_cast<size_t>(index)].value;
}

// The window's view of the engine: pictures through the resource loader, sounds, the screens
// the quick buttons open and the system layout.
class EngineWindowHost : public TextWindowHost {
  public:
    // Holds only a reference, so the engine must outlive the host; each call looks the parts up
    // again, so a part installed after the window is still found.
    explicit EngineWindowHost(Engine& engine) : engine_(engine) {}

    // Answers -1 when there is no resource loader or the picture does not exist, so the window
    // sees a missing picture the same way as a failed load.
    PixelBufferHandle LoadPicture(std::string_view name) override {
        ResourceLoader* loader = engine_.loader();
        if (!loader || !loader->ImageExists(name)) return -1;
        return loader->LoadImage(name);
    }
    // Does nothing while no sound part is installed.
    void PlaySystemSound(int n) override {
        if (Sound* sound = engine_.parts().sound) sound->PlaySystemSound(n);
    }
    // A quick button runs the same player action as its index would through
    // Engine::RunPlayerAction.
    void QuickButtonClicked(int index) override { engine_.RunPlayerAction(index); }
    void RefreshWindowMenu() override { engine_.systemMenu().BuildWindowMenu(); }
    bool ClickMapAllowsButtons() override { return engine_.choices().ClickMapHover(); }
    void DrawFace() override {
        if (Scene* scene = engine_.parts().scene) scene->DrawFacePicture();
    }
    // False while no scene is installed, so the window behaves as if no face were shown.
    bool FaceShown() override {
        Scene* scene = engine_.parts().scene;
        return scene && scene->faceShown();
    }
    int QuickButtonType() override { return engine_.systemLayout().quickButtonType; }
    std::pair<int, int> QuickButtonHoverOffset() override {
        const LayoutOffset& o = engine_.systemLayout().quickButtonHoverOffset;
        return {o.dx, o.dy};
    }
    // Both speed lookups go through SpeedButtonValue, so an index outside the layout's button list
    // gives no value instead of reading past it.
    std::optional<int> AutoSpeedValue(int index) override {
        return SpeedButtonValue(engine_.systemLayout().autoSpeed, index);
    }
    std::optional<int> TextSpeedValue(int index) override {
        return SpeedButtonValue(engine_.systemLayout().textSpeed, index);
    }

  private:
    Engine& engine_;
};

// The window owns its host, so that both live exactly as long as the installed subsystem.
class EngineTextWindow : private EngineWindowHost, public TextWindow {
  public:
    // The host base is declared first and so is built before TextWindow, which is handed a
    // reference to it; the cast picks that base out of this object.
    explicit EngineTextWindow(Engine& engine)
        : EngineWindowHost(engine),
          TextWindow(engine.media(), engine.vars(), engine.state(), engine.glyphs(),
                     engine.settings(), static_cast<EngineWindowHost&>(*this)) {}
};

}  // namespace

// Fills the font choice from the game's registry values and the installation settings; any
// non-zero fontBold means bold, only fontPrimitive == 1 means plain, and the fallback folder is
// the parent of the save folder.
FontChoice FontChoiceFor(Engine& engine) {
    const InstallationSettings& s = engine.settings();
    const GameRegistryValues& r = s.gameRegistry;
    FontChoice c;
    c.faceName = r.fontName;
    c.bold = r.fontBold != 0;
    c.sizeAdjust = r.fontAdj;
    c.yAdjust = r.fontYAdj;
    c.plain = r.fontPrimitive == 1;
    c.installBaseSize = s.fontSizeByte;
    c.installFontKind = s.fontStyle;
    c.preferMeiryo = s.preferMeiryo;
    c.heartFromPicture = s.heartFromResource;
    c.gameFolder = s.gameFolder;
    c.fallbackFolder = engine.saveFolder().parent_path();
    return c;
}

namespace {

// What the message text asks of the scene and the sound.
void ConnectText(Engine& engine, MessageText& text) {
    // The guarded hooks return early or answer false while their scene or sound part is absent;
    // voicePlaying, effectPlaying, startMangaSymbol and mangaSymbolHoldsText use engine.sound()
    // and engine.scene() and have no such check.
    MessageTextHooks& h = text.hooks();
    h.playVoice = [&engine](const std::string& name) {
        Sound* sound = engine.parts().sound;
        // True only when the sound part reports kPlayed; any other outcome, or no sound part,
        // gives false.
        return sound && sound->PlayVoice(name) == VoicePlay::kPlayed;
    };
    h.playEffect = [&engine](const std::string& name) {
        if (Sound* sound = engine.parts().sound) sound->PlayEffect(name);
    };
    h.stopEffects = [&engine] {
        if (Sound* sound = engine.parts().sound) sound->StopEffect();
    };
    h.voicePlaying = [&engine] { return engine.sound().IsVoicePlaying(); };
    h.effectPlaying = [&engine] { return engine.sound().IsEffectPlaying(); };
    h.setBackground = [&engine](const std::string& name, int effect) {
        if (Scene* scene = engine.parts().scene) scene->SetBackground(name, effect, true);
    };
    h.setFace = [&engine](const std::string& name, int effect) {
        if (Scene* scene = engine.parts().scene) scene->SetFacePicture(name, effect);
    };
    // Takes every slot name from the scene and replaces one slot. It then trims the list to the
    // larger of the sprite count and the changed slot plus one; e.g. with 2 sprites shown and slot
    // 4 set, five names are kept, slots 2 and 3 holding whatever the scene reports for them.
    h.setSprite = [&engine](const std::string& name, int slot, int effect) {
        Scene* scene = engine.parts().scene;
        // Slots outside 0 to kGroupSlots-1 are ignored instead of indexed.
        if (!scene || slot < 0 || slot >= Scene::kGroupSlots) return;
        std::vector<std::string> names(static_cast<size_t>(Scene::kGroupSlots));
        for (int i = 0; i < Scene::kGroupSlots; ++i)
            names[static_cast<size_t>(i)] = scene->spriteName(i);
        names[static_cast<size_t>(slot)] = name;
        const int count = std::max(scene->spriteCount(), slot + 1);
        names.resize(static_cast<size_t>(count));
        scene->SetSprites(names, effect);
    };
    h.startMangaSymbol = [&engine](const std::string& name, int slot) {
        engine.scene().StartMangaSymbol(name, slot);
    };
    h.mangaSymbolHoldsText = [&engine] { return engine.scene().MangaInteractionActive(); };
    // Text starts after the face only while a face is shown; otherwise at 0.
    h.textStartOffset = [&engine] {
        Scene* scene = engine.parts().scene;
        return scene && scene->faceShown() ? scene->faceTextOffset() : 0;
    };
    // The name table holds the names as the player last entered them.
    h.playerNames = [&engine] {
        // Starts from the registry's four names; when the system screens exist, the save data's
        // names replace all four.
        std::array<std::string, 4> names = engine.settings().gameRegistry.playerNames;
        if (SystemScreens* screens = engine.parts().screens)
            std::copy_n(screens->save().names().names.begin(), names.size(), names.begin());
        return names;
    };
    // Builds the scene fields kept with a backlog entry; without a scene both stay empty.
    h.backlogScene = [&engine] {
        BacklogSceneFields f;
        Scene* scene = engine.parts().scene;
        if (!scene) return f;
        // A zoomed background keeps its zoom and zoom target with its name.
        const VariableStore& vars = engine.vars();
        f.background = scene->backgroundName();
        // Only while the background mode word is non-zero; e.g. zoom 200 with target 320 and 240
        // turns "BG01" into "BG01,200,320,240".
        if (vars.S(sword::kBgMode) != 0) {
            for (size_t word : {sword::kBgZoom, sword::kBgTargetX, sword::kBgTargetY})
                f.background += "," + std::to_string(vars.S(word));
        }
        // The group's names, each followed by ",", then the line of the SPR that showed them.
        if (scene->spriteCount() > 0) {
            for (int i = 0; i < scene->spriteCount() && i < Scene::kGroupSlots; ++i)
                f.sprites += scene->spriteName(i) + ",";
            f.sprites += std::to_string(scene->spriteCommandLine());
        }
        return f;
    };
}

// Without a scene nothing is hooked. The lambdas keep a reference to the window, so the window
// must outlive the scene's hooks.
void ConnectScene(Engine& engine, TextWindow& window) {
    Scene* scene = engine.parts().scene;
    if (!scene) return;
    SceneHooks& h = scene->hooks();
    h.drawMessageWindow = [&window] { window.DrawMessageWindow(); };
    h.drawClickWaitIcon = [&window] { window.DrawClickWaitIcon(); };
    h.drawCoverPicture = [&window] { window.DrawCoverPicture(); };
    h.messageWindowHeight = [&window] { return window.windowHeight(); };
    // After the media layer dropped every image: the glyphs' and the window's come back (and
    // those of any part that hooked in before).
    h.remakeOtherImages = [&engine, &window, before = std::move(h.remakeOtherImages)] {
        if (before) before();
        engine.glyphs().RemakeImages();
        window.RemakeImages();
    };
}

}  // namespace

// The gaiji pictures named by the system layout, each read under its own two-byte character.
void TextOnLayoutRead(Engine& engine) {
    // Does nothing unless both the message window and a resource loader exist.
    ResourceLoader* loader = engine.loader();
    if (!engine.parts().window || !loader) return;
    MediaLayer& media = engine.media();
    for (const std::string& character : engine.systemLayout().specialCharacters) {
        // Only two-byte names are read, since the code is formed from exactly two bytes.
        if (character.size() != 2) continue;
        const PixelBufferHandle buffer = loader->LoadImage(character);
        if (buffer < 0) continue;
        int width = 0, height = 0;
        const uint8_t* pixels = media.GetPixelBufferData(buffer);
        if (pixels && media.GetPixelBufferSize(buffer, &width, &height) == 0 && width > 0 &&
            height > 0) {
            // Four bytes per pixel; e.g. a 24x24 picture passes 2304 bytes.
            const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
            // The first byte becomes the high byte of the code.
            const auto code = static_cast<uint16_t>(static_cast<uint8_t>(character[0]) << 8 |
                                                    static_cast<uint8_t>(character[1]));
            engine.glyphs().SetGaiji(code, GreyPictureFromPixels({pixels, bytes}, width, height));
        }
        // Every loaded buffer is deleted, whether or not the gaiji was set.
        media.DeletePixelBuffer(buffer);
    }
}

// Loads the window's pictures, then hooks the window into the scene; does nothing before
// InstallTextPart.
void TextSetUpWindow(Engine& engine) {
    TextWindow* window = engine.parts().window;
    if (!window) return;
    window->LoadWindowParts();
    ConnectScene(engine, *window);
}

// A failed preparation only logs a warning with the error text.
void TextPrepareFonts(Engine& engine) {
    if (!engine.parts().window) return;
    std::string error;
    if (!engine.glyphs().Prepare(FontChoiceFor(engine), &error)) LogWarning("fonts: " + error);
}

// The text hooks are connected before ownership passes to the engine; the reference kept in
// parts().window and given to the commands points at the installed window.
void InstallTextPart(Engine& engine) {
    auto window = std::make_unique<EngineTextWindow>(engine);
    TextWindow& part = *window;
    ConnectText(engine, part.text());
    engine.Install(std::unique_ptr<MessageWindow>(std::move(window)));
    engine.parts().window = &part;
    RegisterTextCommands(engine.commands(), part);
}

}  // namespace velt
