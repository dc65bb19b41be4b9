// Window set-up, the start of a game, the main loop with its refresh-dependent pacing, and the
// exit path.
#include "engine/engine.h"
#include "engine/standard_subsystems.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/file_io.h"
#include "base/log.h"
#include "base/paths.h"
#include "engine/player_aids.h"
#include "engine/screen_modes.h"
#include "engine/script_runner.h"
#include "text/glyph_system.h"

namespace velt {

namespace {
// The longest sleep of the main loop in frames (about ten seconds), so that a quiet game still
// wakes now and then, e.g. for the --stats report.
constexpr int kMaxQuietFrames = 600;
}  // namespace

// The destructor is defined here, not in the header, because GlyphSystem, PlayerAids and
// ScreenModes are only forward-declared there, and their unique_ptr members need the complete
// types where they are destroyed.
Engine::~Engine() = default;

Engine::Engine(MediaLayer& media, InstallationSettings settings)
    : media_(media),
      settings_(std::move(settings)),
      sound_(std::make_unique<SoundSystem>()),
      interpreter_(std::make_unique<Interpreter>()),
      scene_(std::make_unique<SceneSystem>()),
      messageWindow_(std::make_unique<MessageWindow>()),
      choices_(std::make_unique<Choices>()),
      systemMenu_(std::make_unique<SystemMenu>()),
      saveService_(std::make_unique<SaveService>()),
      rollMode_(std::make_unique<RollMode>()),
      debugLogs_(std::make_unique<DebugLogs>()),
      glyphs_(std::make_unique<GlyphSystem>(media)) {
    state_.screenWidth = settings_.screenWidth;
    state_.screenHeight = settings_.screenHeight;
    state_.windowSizeMode = settings_.windowSizeMode;
    // ScreenModes and PlayerAids take the whole engine, so they are built here in the body, after
    // the screen size and window mode have been copied into state_.
    screenModes_ = std::make_unique<ScreenModes>(*this);
    aids_ = std::make_unique<PlayerAids>(*this);
    // A save folder that came with the game may be spelt in any case, like its other files.
    std::error_code ec;
    // When no case-matching "save" entry is found, or it is not a directory, the folder falls back
    // to gameFolder/"save". The error_code overload keeps is_directory from throwing.
    const auto save = ResolveGamePath(settings_.gameFolder, "save");
    saveFolder_ =
        save && std::filesystem::is_directory(*save, ec) ? *save : settings_.gameFolder / "save";
}

// Picks the pacing mode for a refresh rate. For example, 144 Hz gives 0, 75 gives 1, 60 gives 2,
// 30 gives 3, 25 gives 4 and 20 gives 5. RunPass treats 5 like 0, and 1 and 2 only present.
int FrameWaitModeForRefresh(int refreshRate) {
    if (refreshRate >= 120) return 0;  // present, then sleep as long as a short pass took
    if (refreshRate >= 61) return 1;
    if (refreshRate >= 59) return 2;
    if (refreshRate >= 29) return 3;  // two game frames per present
    if (refreshRate >= 24) return 4;  // two, and a third on every fourth pass
    return 5;
}

// Counts whole frame periods. For example, 40 ms gives 40/16 = 2, while 200 ms gives 12, which is
// more than 8 and so reports 0.
int InlineFramesLate(int elapsedMillis) {
    if (elapsedMillis < kGameFrameMillis) return 0;
    int late = elapsedMillis / kGameFrameMillis;
    return late > 8 ? 0 : late;
}

void Engine::SetUpWindow() {
    media_.SetWindowTitle("VLT");
    media_.SetScreenMode(state_.screenWidth, state_.screenHeight, 32, 60);
    media_.SetRenderTarget(kBackBuffer);
    if (state_.windowSizeMode == 1)
        media_.SetWindowResizable(0, 1);
    else
        media_.SetWindowResizable(1, 1);
    media_.SetWindowIcon(187);

    // A work area too low for the window and its frame shrinks the window to fit.
    state_.windowScale = 1.0;
    const DisplayInfo display = media_.GetDisplayInfo();
    // The 64 pixels are room for the window frame. For example, a 600-pixel screen in a 600-pixel
    // work area gives a scale of 600/664 ≈ 0.90. This only applies in window size mode 0.
    if (state_.windowSizeMode == 0 && display.workAreaHeight < state_.screenHeight + 64) {
        state_.windowScale =
            static_cast<double>(display.workAreaHeight) / (state_.screenHeight + 64);
        media_.SetWindowScale(state_.windowScale, -1.0);
    }
    media_.SetWindowedMode(1);
    media_.SetRunWhileInactive(1);
    media_.SetWindowClassName(SjisToUtf8Lossy(settings_.gameName));
    systemMenu_->BuildWindowMenu();
    screenModes_->AttachToScene();
    screenModes_->RestoreWindowPlacement();
}

// The raw reported rate goes into the refresh-rate state word. The floor of 20 only affects
// pacing, so a reported 0 selects mode 5.
void Engine::UpdateRefreshRate() {
    const int reported = media_.GetDisplayInfo().refreshRate;
    const int rate = reported < 20 ? 20 : reported;
    vars_.SetS(sword::kRefreshRate, reported);
    state_.refreshRate = rate;
    state_.frameWaitMode = FrameWaitModeForRefresh(rate);
}

bool Engine::RunPass() {
    GameState& s = state_;
    // SleepWhileQuiet resets this count and checks that it is exactly 1.
    ++passesSinceQuietCheck_;
    s.frameStartMillis = media_.GetMillis();
    RunGameFrame();
    // If the window closes, the pass returns before presenting, and frameCounter does not advance.
    if (media_.PumpMessages() == -1) return false;

    auto elapsed = [&] { return media_.GetMillis() - s.frameStartMillis; };
    s.framesLate = elapsed() / kGameFrameMillis;
    // Lateness above 10 periods is dropped rather than caught up.
    if (s.framesLate > 10) s.framesLate = 0;

    switch (s.frameWaitMode) {
        case 0:
        case 5: {
            media_.PresentFrame();
            const int took = elapsed();
            // Sleeping for the time the pass took (not the rest of the period) keeps a fast
            // display from running the game too fast while staying responsive.
            if (took > 1 && took < kGameFrameMillis) {
                media_.Sleep(took);
            } else if (took > kGameFrameMillis) {
                // For example, a 40 ms pass adds 2 periods. A pass that took exactly one period,
                // or 1 ms or less, neither sleeps nor adds lateness.
                s.framesLate += took / kGameFrameMillis;
                if (s.framesLate > 20) s.framesLate = 0;
            }
            break;
        }
        case 3:
        case 4: {
            // Two game frames per present; the second one already catches up one period.
            s.framesLate = 0;
            RunGameFrame();
            // In mode 4, the third game frame runs when the low two bits of frameCounter are 3,
            // which is one pass in four.
            if (s.frameWaitMode == 4 && (s.frameCounter & 3) == 3) RunGameFrame();
            s.framesLate = elapsed() / kGameFrameMillis;
            if (s.framesLate > 0) s.framesLate -= 1;
            if (s.framesLate > 20) s.framesLate = 0;
            media_.PresentFrame();
            break;
        }
        default:
            media_.PresentFrame();
            break;
    }
    // The counter moves once per pass, however many game frames ran in it.
    s.frameCounter += 1;
    return true;
}

int Engine::PartsQuietFrames() {
    const GameState& s = state_;
    // Any of these conditions makes the coming pass due, so 0 means "do not sleep".
    if (frameHook_ || s.quitRequested != 0) return 0;
    if (s.gameMode != mode::kScript || s.overlayScreen != overlay::kNone ||
        s.previousOverlayScreen != overlay::kNone)
        return 0;
    if (s.waitKind != wait::kPageClick && s.waitKind != wait::kClick) return 0;
    if (s.skipMode || s.textTyping || (s.autoMode && s.autoCountdown > 0)) return 0;
    if (s.scriptPauseMillis > 0 || s.blockingPresentation != 0) return 0;
    // Held buttons and keys, input not yet handed on, and the pad or keyboard focus.
    if (s.mouseButtons != 0 || !pendingInput_.empty() || !queuedInput_.empty() ||
        aids_->FocusInUse() || media_.GetDroppedFileCount() > 0)
        return 0;
    // Any key still marked as held keeps the loop awake.
    for (uint8_t held : s.keysSeen)
        if (held) return 0;
    // The result stays kQuietForever only when all five parts report that value.
    int quiet = kQuietForever;
    for (int part : {sound_->QuietFrames(), interpreter_->QuietFrames(), scene_->QuietFrames(),
                     messageWindow_->QuietFrames(), systemMenu_->QuietFrames()})
        quiet = std::min(quiet, part);
    return quiet;
}

int Engine::QuietFrames() {
    const int parts = PartsQuietFrames();
    if (parts == 0 || hoverSettled_) return parts;
    // The hover test runs on every eighth pass.
    const auto untilHover =
        static_cast<int>((8 - static_cast<uint32_t>(state_.frameCounter) % 8) % 8);
    return std::min(parts, untilHover);
}

void Engine::SkipQuietFrames(int frames) {
    if (frames <= 0) return;
    // Only the message window is told about the skipped passes. The frame counter is then moved so
    // the every-eighth-pass hover schedule stays aligned.
    messageWindow_->SkipQuietFrames(frames);
    state_.frameCounter += frames;
}

int Engine::SleepWhileQuiet(int limit) {
    // A hover test that ran in a quiet pass without input saw the state that stays.
    const bool quietNow = PartsQuietFrames() > 0;
    const bool onePass = passesSinceQuietCheck_ == 1;
    // The hover is only settled when the engine is quiet now, took no input, ran exactly one pass
    // since the last check, and was quiet after that pass too. If the hover did not run, a settled
    // state is kept as it was.
    if (!quietNow || inputTaken_ || !onePass || !quietAfterLastPass_)
        hoverSettled_ = false;
    else if (hoverRan_)
        hoverSettled_ = true;
    quietAfterLastPass_ = quietNow;
    passesSinceQuietCheck_ = 0;
    hoverRan_ = inputTaken_ = false;
    const int quiet = std::min({QuietFrames(), limit, kMaxQuietFrames});
    if (quiet <= 0) return 0;
    // The wait's report is clamped to [0, quiet], so the counters never move backwards or past the
    // allowed number of passes.
    const int slept = std::clamp(media_.WaitQuietFrames(quiet), 0, quiet);
    SkipQuietFrames(slept);
    return slept;
}

void Engine::RunMainLoop(int maxPasses) {
    // Passes slept through count against maxPasses.
    for (int pass = 0; state_.quitRequested == 0 && (maxPasses < 0 || pass < maxPasses); ++pass) {
        if (!RunPass()) break;
        // The limit leaves room for the pass just run. For example, with maxPasses 10 at pass 3
        // the limit is 6. Sleeping all 6 makes pass 9, and the increment then ends the loop at
        // exactly 10.
        pass += SleepWhileQuiet(maxPasses < 0 ? kQuietForever : maxPasses - pass - 1);
    }
    // Shutdown also runs when the window was closed mid-pass.
    Shutdown();
}

void Engine::Shutdown() {
    debugLogs_->Write();
    saveService_->WriteGlobalDataAtExit();
    screenModes_->RememberWindowPlacement();
    screenModes_->LeaveForExit();
    // The media layer shuts down last, after the logs, global data and window placement have been
    // handled.
    media_.MediaShutdown();
}

int Engine::RunInlineFrame() {
    state_.frameStartMillis = media_.GetMillis();
    HandleSystemInput();
    sound_->Update();
    scene_->Compose();
    // Lateness is measured before the present, covering input, sound and composing only.
    state_.framesLate = InlineFramesLate(media_.GetMillis() - state_.frameStartMillis);
    media_.PresentFrame();
    return state_.framesLate;
}

int Engine::PresentInlineFrame() {
    sound_->Update();
    // Lateness is measured from the frameStartMillis left by the last frame that set it, not from
    // this call.
    state_.framesLate = InlineFramesLate(media_.GetMillis() - state_.frameStartMillis);
    media_.PresentFrame();
    return state_.framesLate;
}

void Engine::ResetCharacterPositions() {
    velt::ResetCharacterPositions(settings_, vars_.banks().s);
}

namespace {
void RestoreImagesCallback(void* context) {
    // The context is the Engine registered in RunEngine. The callback is unregistered before the
    // engine is destroyed.
    static_cast<Engine*>(context)->scene().RestoreAllImages();
}
}  // namespace

EngineExit RunEngine(const EngineEnvironment& env) {
    if (env.acquireSingleInstance && !env.acquireSingleInstance())
        return EngineExit::kAlreadyRunning;
    // Every return after the lock has been taken goes through this release. A missing acquire
    // function counts as success.
    auto release = [&] {
        if (env.releaseSingleInstance) env.releaseSingleInstance();
    };
    auto settings = ReadInstallationSettings(env.startFolder, env.registry);
    if (!settings) {
        release();
        return EngineExit::kNoSettingsFile;
    }
    auto engine = std::make_unique<Engine>(*env.media, std::move(*settings));
    if (!env.saveFolder.empty()) engine->SetSaveFolder(env.saveFolder);
    engine->SetRegistry(env.registry);
    // A text hook that fails to start is only logged, and the game still runs.
    if (std::string why; !engine->aids().Start(env.textHookPath, &why))
        LogWarning("text hook: " + why);
    if (!env.traceFile.empty()) engine->SetTraceFile(env.traceFile);
    // Standard subsystems are installed before onEngineCreated, so the caller can replace them.
    if (env.standardSubsystems) InstallStandardSubsystems(*engine);
    if (env.onEngineCreated) env.onEngineCreated(*engine);
    engine->SetUpWindow();
    if (engine->RunStartup() == StartupResult::kMediaFailed) {
        release();
        return EngineExit::kMediaFailed;
    }
    // Image restoring is only hooked up once start-up has succeeded, and it is unhooked right
    // after the loop.
    env.media->SetImageRestoreCallback(RestoreImagesCallback, engine.get());
    engine->UpdateRefreshRate();
    engine->RunMainLoop(env.maxPasses);
    env.media->SetImageRestoreCallback(nullptr, nullptr);
    if (!env.dumpVarsFile.empty()) {
        const std::string dump = DumpNonZeroVariables(engine->vars());
        WriteFileAtomically(env.dumpVarsFile,
                            std::span(reinterpret_cast<const uint8_t*>(dump.data()), dump.size()));
    }
    // A fatal start-up error still reaches the main loop, which ends through quitRequested. The
    // result is reported here, after the variables have been dumped and the lock released.
    const bool fatal = engine->fatalError();
    release();
    return fatal ? EngineExit::kFatalError : EngineExit::kFinished;
}

}  // namespace velt
