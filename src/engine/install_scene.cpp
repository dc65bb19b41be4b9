// The scene in the engine: layers, composition and transitions, reading pictures through the
// game's resource loader and sets through the engine's definition tables, with the scene
// commands registered.
#include <memory>

#include "archive/resource_loader.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "scene/scene.h"

namespace velt {

void RegisterSceneCommands(CommandRegistry& commands, Scene& scene);  // scene_commands.cpp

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
    }
};

}  // namespace

void InstallScenePart(Engine& engine) {
    auto scene = std::make_unique<EngineScene>(engine);
    Scene& part = *scene;
    engine.Install(std::unique_ptr<SceneSystem>(std::move(scene)));
    engine.parts().scene = &part;
    RegisterSceneCommands(engine.commands(), part);
}

}  // namespace velt
