// The scene in the engine: layers, composition and transitions, reading pictures through the
// game's resource loader and sets through the engine's definition tables, with the scene
// commands registered.
#include <memory>

#include "archive/resource_loader.h"
#include "engine/engine.h"
#include "engine/script_runner.h"
#include "engine/standard_subsystems.h"
#include "scene/scene.h"
#include "sound/sound.h"

namespace velt {

void RegisterSceneCommands(CommandRegistry& commands, Scene& scene);  // scene_commands.cpp
void InstallAnimations(Engine& engine, Scene& scene);                 // animation_commands.cpp

namespace {

// The set tables outlive the scene that refers to them: they are a base constructed first.
struct EngineSetTables {
    SetTables tables;
};

class EngineScene : private EngineSetTables, public Scene {
  public:
    explicit EngineScene(Engine& engine)
        : EngineSetTables{SetTables{{}, {}, {}, &engine.definitions()}},
          Scene(
              engine.media(), engine.vars(), engine.state(), engine.settings(),
              // The loader exists only once the archives are open; until then nothing loads.
              [&engine](std::string_view upperName) -> PixelBufferHandle {
                  ResourceLoader* loader = engine.loader();
                  return loader ? loader->LoadImage(upperName) : -1;
              },
              tables) {
        SceneHooks& h = hooks();
        h.runInlineFrame = [&engine] { return engine.RunInlineFrame(); };
        h.updateSound = [&engine] { engine.sound().Update(); };
        h.resetCharacterPositions = [&engine] { engine.ResetCharacterPositions(); };
        h.sideMenuOpen = [&engine] { return engine.systemMenu().SideMenuOpen(); };
        // The open overlay's screen and the game mode's own screen draw at their place.
        h.drawOverlayScreen = [&engine](int overlay) {
            if (Screen* screen = engine.OverlayScreen(overlay)) screen->Draw();
        };
        h.drawModeScreen = [&engine](int gameMode) {
            if (Screen* screen = engine.GameModeScreen(gameMode)) screen->Draw();
        };
        // Manga symbols read their definitions like a compiled script in the sub-script slot:
        // "_object", or "_manpu" when a game has no "_object".
        MangaSymbolLinks& l = symbols().links();
        l.loadDefinitions = [&engine](std::vector<std::string>& lines, std::string& file) {
            ScriptRunner* runner = engine.parts().runner;
            if (!runner) return false;
            for (const char* name : {"_object", "_manpu"}) {
                CompiledScript table;
                if (!runner->LoadScript(name, kSubScriptSlot, table)) continue;
                lines = std::move(table.strings);
                file = name;
                return true;
            }
            return false;
        };
        l.report = [&engine](std::string_view message) {
            if (ScriptRunner* runner = engine.parts().runner)
                runner->core().ReportScriptError(kScriptRunTimeError, std::string(message));
        };
        l.playSound = [&engine](const std::string& name) {
            if (Sound* sound = engine.parts().sound) sound->PlayEffect(name);
        };
    }
};

}  // namespace

void InstallScenePart(Engine& engine) {
    auto scene = std::make_unique<EngineScene>(engine);
    Scene& part = *scene;
    engine.Install(std::unique_ptr<SceneSystem>(std::move(scene)));
    engine.parts().scene = &part;
    RegisterSceneCommands(engine.commands(), part);
    InstallAnimations(engine, part);
}

}  // namespace velt
