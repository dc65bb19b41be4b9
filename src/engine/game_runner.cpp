#include "engine/game_runner.h"

#include <cstdio>
#include <memory>

#include "engine/debugger_frontends.h"
#include "engine/engine.h"
#include "game/settings_registry.h"
#include "platform/headless_media.h"
#include "platform/instance_lock.h"
#include "platform/sdl_media.h"

namespace velt {

namespace {
constexpr int kStatsIntervalMillis = 5000;
}  // namespace

int RunGameFolder(const GameRunOptions& options) {
    std::unique_ptr<SoftwareMedia> media;
    HeadlessMedia* headless = nullptr;
    if (options.headless) {
        auto h = std::make_unique<HeadlessMedia>();
        h->SetClockStepPerPresent(kGameFrameMillis);
        for (const auto& [frame, path] : options.screenshots) h->RequestScreenshot(frame, path);
        std::string error;
        if (!options.inputFile.empty() && !h->LoadInputScript(options.inputFile, &error)) {
            std::fprintf(stderr, "velt: %s\n", error.c_str());
            return 2;
        }
        // The mixer is pulled by the virtual clock, so the file holds exactly the sound of the
        // game time that passed.
        if (!options.audioOut.empty() && !h->mixer().OpenWavSink(options.audioOut)) {
            std::fprintf(stderr, "velt: cannot write %s\n", options.audioOut.c_str());
            return 2;
        }
        headless = h.get();
        media = std::move(h);
    } else {
        media = std::make_unique<SdlMedia>();
    }
    media->SetDamageTracking(!options.fullCompose);
    if (options.stats) media->SetStatsInterval(kStatsIntervalMillis);

    const std::filesystem::path configDir = options.configDir.empty()
                                                ? SettingsStore::DefaultDirectory()
                                                : std::filesystem::path(options.configDir);
    SettingsRegistry registry(configDir);
    // The scaling of the picture: the command line, else the player's setting, else sharp.
    const std::string scaleWord =
        !options.scale.empty()
            ? options.scale
            : registry.ReadString(kEngineRegistryKey, kEngineRegistrySection, "VT_SCALE", "");
    media->SetScaleMode(ParseScaleMode(scaleWord).value_or(ScaleMode::kSharp));
    std::unique_ptr<InstanceLock> lock;
    EngineEnvironment env;
    env.media = media.get();
    env.registry = &registry;
    // With its own settings folder a run is a separate installation, so it gets its own lock.
    env.acquireSingleInstance = [&] {
        if (!options.configDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(options.configDir, ec);
        }
        lock = InstanceLock::Acquire("VELT_EXEC", options.configDir.empty()
                                                      ? std::filesystem::path()
                                                      : std::filesystem::path(options.configDir));
        return lock != nullptr;
    };
    env.releaseSingleInstance = [&] { lock.reset(); };
    env.startFolder = options.gameDir;
    env.saveFolder = options.saveDir;
    env.maxPasses = options.frames;
    env.traceFile = options.traceFile;
    env.dumpVarsFile = options.dumpVarsFile;
    env.textHookPath = options.textHook;
    env.onEngineCreated = [&options](Engine& engine) {
        // A player's run never follows the source path a game folder notes: reload is for
        // makers, who ask for the debugger or name the sources.
        if (!options.debug && !options.dap) {
            if (!options.scriptsDir.empty()) InstallScriptReload(engine, options.scriptsDir);
            return;
        }
        DebuggerSetup setup;
        setup.front = options.dap ? DebuggerSetup::Front::kAdapter : DebuggerSetup::Front::kConsole;
        setup.headless = options.headless;
        setup.scriptsDir = options.scriptsDir;
        InstallScriptDebugger(engine, setup);
    };

    const EngineExit exit = RunEngine(env);
    if (options.stats) media->ReportStats(true);
    if (headless) headless->mixer().CloseWavSink();
    if (exit == EngineExit::kAlreadyRunning) return 0;
    if (exit == EngineExit::kNoSettingsFile) {
        std::fprintf(stderr, "velt: %s has no %s; is it a game folder?\n", options.gameDir.c_str(),
                     kConfigFileName);
        return 1;
    }
    if (exit == EngineExit::kMediaFailed) {
        std::fprintf(stderr, "velt: cannot open the window\n");
        return 1;
    }
    // Any other ending than a finished run is a failure the game has already reported.
    if (exit != EngineExit::kFinished) return 1;
    if (headless && !headless->FailedScreenshots().empty()) {
        for (const auto& path : headless->FailedScreenshots())
            std::fprintf(stderr, "velt: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

}  // namespace velt
