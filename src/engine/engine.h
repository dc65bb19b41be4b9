// The Engine: owns the state of one running game and every subsystem, runs the frame loop and
// dispatches input. There are no globals; tests create as many engines as they like.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_set.h"
#include "archive/resource_loader.h"
#include "archive/temp_folder.h"
#include "debug/logs.h"
#include "engine/script_commands.h"
#include "engine/standard_parts.h"
#include "game/confirmation_kinds.h"
#include "game/definition_tables.h"
#include "game/game_state.h"
#include "game/installation_settings.h"
#include "game/recollection.h"
#include "game/save_service.h"
#include "game/screen.h"
#include "game/subsystems.h"
#include "game/system_layout.h"
#include "platform/media_layer.h"
#include "script/state_words.h"
#include "script/variables.h"

namespace velt {

// Window-menu captions (UTF-8, as the media layer takes them).
namespace menu_caption {
constexpr const char* kSave = "保存";
constexpr const char* kLoad = "载入";
constexpr const char* kConfig = "设定";
constexpr const char* kEnd = "结束";
constexpr const char* kEndGame = "游戏结束";
constexpr const char* kEndRecollection = "回想结束";
constexpr const char* kToTitle = "返回标题";
constexpr const char* kStandardSize = "標準サイズ";
constexpr const char* kMaximise = "最大化";
}  // namespace menu_caption

class GlyphSystem;
class PlayerAids;
class ScreenModes;

enum class StartupResult { kStarted, kMediaFailed };

class Engine {
  public:
    Engine(MediaLayer& media, InstallationSettings settings);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    MediaLayer& media() { return media_; }
    GameState& state() { return state_; }
    VariableStore& vars() { return vars_; }
    const InstallationSettings& settings() const { return settings_; }
    // The per-user values (null: none are kept).
    RegistryReader* registry() { return registry_; }
    void SetRegistry(RegistryReader* registry) { registry_ = registry; }
    // Where saves and the global data file live: "save" in the game folder unless moved.
    const std::filesystem::path& saveFolder() const { return saveFolder_; }
    void SetSaveFolder(std::filesystem::path folder) { saveFolder_ = std::move(folder); }

    // Game data opened by the start-up sequence (startup.cpp).
    ArchiveSet& archives() { return archives_; }
    ResourceLoader* loader() { return loader_.get(); }  // null before the archives are open
    LogChannels& logs() { return logs_; }
    const StartupLog& startupLog() const { return startupLog_; }
    const DefinitionTables& definitions() const { return definitions_; }
    const SystemLayout& systemLayout() const { return systemLayout_; }
    // Headless runs: one line per interpreter step goes to this file (set before RunStartup).
    void SetTraceFile(std::filesystem::path path) { traceFile_ = std::move(path); }
    // New-game reset of the variables and the state words derived from the settings.
    void ResetGameState();
    // A fatal start-up error: drawn on the screen until a key is pressed, and printed.
    void ShowFatalMessage(const std::string& utf8Text);
    bool fatalError() const { return fatalError_; }

    // Subsystems; each starts as a do-nothing default until the real one is installed.
    SoundSystem& sound() { return *sound_; }
    Interpreter& interpreter() { return *interpreter_; }
    SceneSystem& scene() { return *scene_; }
    MessageWindow& messageWindow() { return *messageWindow_; }
    Choices& choices() { return *choices_; }
    SystemMenu& systemMenu() { return *systemMenu_; }
    SaveService& saveService() { return *saveService_; }
    RollMode& rollMode() { return *rollMode_; }
    DebugLogs& debugLogs() { return *debugLogs_; }
    // Installing a subsystem in place of one of the standard parts detaches that part: its
    // typed entry becomes null (see StandardParts).
    void Install(std::unique_ptr<SoundSystem> s) { Replace(sound_, std::move(s), parts_.sound); }
    void Install(std::unique_ptr<Interpreter> s) {
        Replace(interpreter_, std::move(s), parts_.runner);
    }
    void Install(std::unique_ptr<SceneSystem> s) { Replace(scene_, std::move(s), parts_.scene); }
    void Install(std::unique_ptr<MessageWindow> s) {
        Replace(messageWindow_, std::move(s), parts_.window);
    }
    void Install(std::unique_ptr<Choices> s) { Replace(choices_, std::move(s), parts_.choices); }
    void Install(std::unique_ptr<SystemMenu> s) {
        Replace(systemMenu_, std::move(s), parts_.screens);
    }
    void Install(std::unique_ptr<SaveService> s) { saveService_ = std::move(s); }
    void Install(std::unique_ptr<RollMode> s) { rollMode_ = std::move(s); }
    void Install(std::unique_ptr<DebugLogs> s) { debugLogs_ = std::move(s); }
    // ---- screens ----
    // The screen of an overlay (2 backlog list, 3 rewind view, 4 configuration, 5 save/load) and
    // the screen of a game mode (4 battle, 5 viewer, 7 roll, 9 selection tree). An overlay or a
    // mode without a screen keeps the engine's own handling: it is not opened, and the dispatch
    // passes it by.
    void RegisterOverlayScreen(int overlay, std::unique_ptr<Screen> screen);
    void RegisterGameModeScreen(int gameMode, std::unique_ptr<Screen> screen);
    Screen* OverlayScreen(int overlay);  // null: none registered
    Screen* GameModeScreen(int gameMode);
    // Opens the overlay's screen with `argument` and makes it the open overlay; nothing when it
    // has no screen.
    void OpenOverlay(int overlay, int argument = 0);
    // Closes the open overlay's screen (if it has one) and returns to no overlay.
    void CloseOverlay();
    // The game mode's screen is left (Close), if it has one; the game mode itself is the
    // caller's.
    void EndGameModeScreen(int gameMode);

    // ---- developer tools (the script debugger) ----
    // Asked before each record runs whether to hold the script there (empty: never).
    using RecordGate = std::function<bool(int slot, const ScriptSlot& s, const Record& r)>;
    void SetRecordGate(RecordGate gate) { recordGate_ = std::move(gate); }
    const RecordGate& recordGate() const { return recordGate_; }
    // Called at the start of every game frame (empty: nothing).
    void SetFrameHook(std::function<void()> hook) { frameHook_ = std::move(hook); }
    // Asked first for every key press; true consumes it (empty: nothing).
    void SetKeyHook(std::function<bool(int scanCode)> hook) { keyHook_ = std::move(hook); }
    // Keeps a tool alive as long as the engine (its hooks refer to it).
    void Attach(std::shared_ptr<void> tool) { attached_.push_back(std::move(tool)); }

    // Window, full screen and maximised, with the back buffer and the game's place in it.
    ScreenModes& screenModes() { return *screenModes_; }
    // The pad and keyboard focus, the text hook, self-voicing and the other player aids.
    PlayerAids& aids() { return *aids_; }

    // The glyphs shared by the message window, choices and the system screens (prepared by the
    // text part once the game folder is known).
    GlyphSystem& glyphs() { return *glyphs_; }
    // The handlers of the script commands, registered by the subsystems that own them.
    CommandRegistry& commands() { return commands_; }
    // The engine's own parts by their concrete types (filled by the install functions); the
    // start-up calls them at their stages.
    StandardParts& parts() { return parts_; }

    // ---- window set-up, frame loop and pacing ----
    // Configures the window from the settings (title, screen mode, resizing, scale for a small
    // work area, window menu). Called before the start-up sequence.
    void SetUpWindow();
    // The start-up sequence. A fatal error after the media layer started (missing game files, the
    // safe start) is shown and ends the run through quitRequested; it still counts as started.
    StartupResult RunStartup();
    // Reads the display's refresh rate and picks the frame-wait mode.
    void UpdateRefreshRate();
    // One pass of the main loop; false when the window was closed (the loop ends at once).
    bool RunPass();
    // How many of the coming passes would change nothing but the frame counters if no input
    // came: the fewest any part reports (kQuietForever: none is due). Only a script waiting for
    // a click with nothing else going on is quiet; parts that cannot tell keep it at 0.
    int QuietFrames();
    // QuietFrames without the hover test's own due pass.
    int PartsQuietFrames();
    // Moves the frame counter and the parts' counters on as `frames` quiet passes would have.
    void SkipQuietFrames(int frames);
    // After a pass: while nothing is due, sleeps until input comes or the next part is due (at
    // most `limit` passes) and counts the passes slept through; returns their number.
    int SleepWhileQuiet(int limit);
    // Passes until quitRequested is set or the window closes (or after `maxPasses` passes when
    // that is not negative); then the exit path.
    void RunMainLoop(int maxPasses = -1);
    // Writes the logs and the global data file (unless this run may not, see SaveService) and
    // shuts the media layer down.
    void Shutdown();
    // A game frame for code that waits inside its own loop; returns framesLate.
    int RunInlineFrame();
    // For screens that draw by themselves: sound, lateness against the last frame start and a
    // present; returns framesLate.
    int PresentInlineFrame();

    // ---- one game frame and its input ----
    void RunGameFrame();
    bool HandleSystemInput();
    bool HandleMousePress(int bits);
    bool HandleMouseRelease(int bits);
    void HandlePointerMove();
    bool HandleWheel();
    bool HandleKeyPress(int scanCode);
    bool HandleKeyRelease(int scanCode);
    // A quick click of the `bits` buttons at the pointer, handled with the next frame's input as
    // one that came from the mouse.
    void QueueClick(int bits);
    // A press (or release) alone, for a click held as long as the key or pad button that made it.
    void QueueButtonEdge(int bits, bool down);
    // Closes every overlay and special mode, stops sound, clears the scene and returns to game
    // mode 1 with no wait.
    void ResetScene();
    void ResetCharacterPositions();

    // S1: 0 outside a game (title and menus), 1 a game in progress, 2 a recollection replay.
    int PlayKind() const { return vars_.S(sword::kPlayKind); }
    void SetPlayKind(int kind) { vars_.SetS(sword::kPlayKind, kind); }

    // ---- recollection replays (recollection.cpp) ----
    // Starts `target` ("NAME" or "NAME.LABEL") as a call, so that its last RETURN ends the
    // replay: the backlog is emptied, S1 = 2, S14 = 0, the label is gone to, the background
    // "S000" fades in and the window menu gets its end-recollection item. `back` is kept until
    // the replay ends. False (nothing changed) when the script cannot be started.
    bool StartRecollection(const std::string& target, RecollectionReturn back);
    // Ends the replay: the scene is reset, S1 = 0, and the game goes back to where the replay's
    // starter said (see RecollectionReturn). Without a return point the game goes to the title.
    void EndRecollection();
    // The return point of the running replay (null: none).
    const RecollectionReturn* recollectionReturn() const {
        return recollection_ ? &*recollection_ : nullptr;
    }

    // Hiding and restoring the message window by the player (overlay 1).
    void HideMessageWindow();
    // Quick-button action 1-16 (also the keys that share them); false when there is no message
    // window or actions are not taken now.
    bool RunPlayerAction(int index);
    void RestoreMessageWindow();

  private:
    template <class Interface, class Part>
    void Replace(std::unique_ptr<Interface>& slot, std::unique_ptr<Interface> next, Part*& typed) {
        if (typed) retired_.emplace_back(std::move(slot));
        typed = nullptr;
        slot = std::move(next);
    }
    // Start-up: the configuration defaults, the global data file and the first-run volumes.
    void ReadGlobalData();
    bool InGame() const { return PlayKind() != play_kind::kNone; }
    bool PointerInPicture() const;
    bool HandleDroppedFiles();
    bool HandleWindowMenu();
    void HandleWindowScale();
    void TakeInputEdges();
    bool HandleButtonInput();
    bool HandleKeyInput();
    void RunScriptMode();
    void RunStepLoop();
    void EndWait(bool pageStep);
    void SetSkipFromCtrl(bool on);
    bool KeyDisabled(int scanCode) const;
    // A screen's press answer for the dispatch: true when it was consumed; a "back" closes the
    // overlay or ends the game mode's screen and returns to script mode.
    bool OverlayPress(Screen& screen, int bits);
    bool GameModePress(Screen& screen, int bits);

    MediaLayer& media_;
    InstallationSettings settings_;
    GameState state_;
    VariableStore vars_;
    std::filesystem::path saveFolder_;
    RegistryReader* registry_ = nullptr;
    bool standardSizeItemShown_ = false;
    std::optional<RecollectionReturn> recollection_;
    // Presses and releases taken from the media layer that no frame has handed on yet.
    std::deque<InputEdge> pendingInput_;
    // Clicks asked for by the pad or keyboard focus, handed on with the next frame's input.
    std::vector<InputEdge> queuedInput_;

    ArchiveSet archives_;
    std::unique_ptr<TempFolder> tempFolder_;
    std::unique_ptr<ResourceLoader> loader_;
    LogChannels logs_;
    StartupLog startupLog_;
    DefinitionTables definitions_;
    SystemLayout systemLayout_;
    std::filesystem::path traceFile_;
    bool fatalError_ = false;
    bool configurationFromGlobalData_ = false;  // false: a first run or an unusable file

    std::unique_ptr<SoundSystem> sound_;
    std::unique_ptr<Interpreter> interpreter_;
    std::unique_ptr<SceneSystem> scene_;
    std::unique_ptr<MessageWindow> messageWindow_;
    std::unique_ptr<Choices> choices_;
    std::unique_ptr<SystemMenu> systemMenu_;
    std::unique_ptr<SaveService> saveService_;
    std::unique_ptr<RollMode> rollMode_;
    std::map<int, std::unique_ptr<Screen>> overlayScreens_;
    std::map<int, std::unique_ptr<Screen>> gameModeScreens_;
    std::unique_ptr<DebugLogs> debugLogs_;
    CommandRegistry commands_;
    std::unique_ptr<GlyphSystem> glyphs_;
    std::unique_ptr<ScreenModes> screenModes_;
    std::unique_ptr<PlayerAids> aids_;
    StandardParts parts_;
    // Standard parts replaced by other subsystems: kept until the engine ends, since the command
    // handlers registered for them hold references to them.
    std::vector<std::shared_ptr<void>> retired_;
    RecordGate recordGate_;
    std::function<void()> frameHook_;
    std::function<bool(int)> keyHook_;
    // The hover test of every eighth pass finds what the last one found once a hover ran in a
    // pass that began and ended quiet without taking input; until then it is due.
    bool hoverSettled_ = false;
    bool quietAfterLastPass_ = false;
    int passesSinceQuietCheck_ = 0;
    bool hoverRan_ = false;    // in the passes since the last check
    bool inputTaken_ = false;  // presses, releases or wheel turns handed on since then
    std::vector<std::shared_ptr<void>> attached_;
};

// The frame-wait mode for a refresh rate (already raised to at least 20).
int FrameWaitModeForRefresh(int refreshRate);

// Lateness of an inline frame: whole 16 ms periods, 0 below 16 ms and above 8 periods.
int InlineFramesLate(int elapsedMillis);

// What `velt GAME_DIR` needs besides the game folder.
struct EngineEnvironment {
    MediaLayer* media = nullptr;
    RegistryReader* registry = nullptr;  // per-user values; null = defaults
    // Takes the single-instance lock; false when another copy holds it.
    std::function<bool()> acquireSingleInstance;
    // Releases it again (may be empty).
    std::function<void()> releaseSingleInstance;
    std::filesystem::path startFolder;
    std::filesystem::path saveFolder;    // empty: "save" in the game folder
    int maxPasses = -1;                  // stop after this many passes (headless runs)
    std::filesystem::path traceFile;     // one line per interpreter step (empty: none)
    std::filesystem::path dumpVarsFile;  // the non-zero variables at exit (empty: none)
    // Each page's text as a line in this file or named pipe (empty: none).
    std::filesystem::path textHookPath;
    // Installs the engine's own scene, sound, text, choices and save subsystems (and their
    // commands) before onEngineCreated; tests that bring fakes may turn it off.
    bool standardSubsystems = true;
    // Lets the caller install subsystems before the window is set up (may be empty).
    std::function<void(Engine&)> onEngineCreated;
};

// Result of RunEngine, for the command line: a second copy and a missing settings file end at
// once; the first silently, the second with a message on stderr.
// A fatal start-up error (missing script archive or "_start", safe start) was shown.
enum class EngineExit { kFinished, kAlreadyRunning, kNoSettingsFile, kMediaFailed, kFatalError };

EngineExit RunEngine(const EngineEnvironment& env);

}  // namespace velt
