// The start-up sequence (every step traced in the start-up log), the new-game reset of the
// variables, and fatal start-up messages.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "base/encoding.h"
#include "base/log.h"
#include "engine/engine.h"
#include "engine/screen_modes.h"
#include "engine/script_runner.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "save/save_files.h"
#include "script/state_words.h"
#include "text/message_window.h"

namespace velt {
namespace {

constexpr const char* kMissingFilesMessage = "起動に必要なファイルがみつかりません。";
constexpr const char* kSafeStartMessage =
    "全画面モードを解除しました。\n全画面で問題が生じる環境では最大化をご利用ください。";

// Writes the error and sequence logs into the game folder at exit.
class LogWriter : public DebugLogs {
  public:
    LogWriter(const LogChannels& logs, std::filesystem::path folder)
        : logs_(logs), folder_(std::move(folder)) {}
    void Write() override { logs_.WriteDebugLogs(folder_); }

  private:
    const LogChannels& logs_;
    std::filesystem::path folder_;
};

// Creates the folder when it is missing; the error code swallows any failure, so the answer rests
// only on the folder then being a directory the process may write into (POSIX access with W_OK).
bool UsableFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK) == 0;
}

// Saves go beside the game; a game folder that cannot be written to (a read-only installation)
// keeps them under the user's data folder instead.
std::filesystem::path FallbackSaveFolder(const std::filesystem::path& gameFolder) {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    std::string game = gameFolder.filename().string();
    // A path written with a trailing separator, such as /games/foo/, has an empty filename, so the
    // name comes from its parent path instead, which gives foo.
    if (game.empty()) game = gameFolder.parent_path().filename().string();
    return base / "velt" / game / "save";
}

// Writes the defaults only when every one of the N words from first on is 0. A single non-zero
// word leaves the whole run as it is, so a player who set one volume keeps all their settings; N
// is fixed by the array given.
template <size_t N>
void SetWhenAllZero(VariableStore& vars, size_t first, const std::array<int, N>& values) {
    for (size_t i = 0; i < N; ++i)
        if (vars.G(first + i) != 0) return;
    for (size_t i = 0; i < N; ++i) vars.SetG(first + i, values[i]);
}

}  // namespace

// Runs the start-up in strict order: media, save folder, global data, screen mode, sound output,
// archives and loader, script runner, system layout, start script, window and fonts, gallery,
// new-game reset, then the set tables. A failure before the archives answers kMediaFailed. Missing
// archives or a missing start script show the fatal message and still answer kStarted.
StartupResult Engine::RunStartup() {
    const LocalDateTime now = media_.GetLocalDateTime();
    // The seed is the seconds since the start of the month; e.g. day 3 at 10:20:30 gives 3*86400 +
    // 36000 + 1200 + 30 = 296430.
    const uint64_t seed =
        static_cast<uint64_t>(now.day) * 86400 + now.hour * 3600 + now.minute * 60 + now.second;
    vars_.random().Seed(seed);

    const std::filesystem::path gameFolder = settings_.gameFolder;
    startupLog_ = StartupLog(
        gameFolder, settings_.gameRegistry.initLog != 0 || settings_.engineRegistry.logInit != 0);
    if (settings_.engineRegistry.logErr != 0) logs_.EnableErrorLog();
    if (settings_.engineRegistry.logSeq != 0) logs_.EnableSequenceLog();
    debugLogs_ = std::make_unique<LogWriter>(logs_, gameFolder);

    startupLog_.LogStartupStep("初期化開始");
    if (media_.MediaInit() == -1) return StartupResult::kMediaFailed;
    startupLog_.LogStartupStep("DXLIB初期化成功");
    UpdateRefreshRate();
    media_.SetDrawFilter(1);

    // A save folder that cannot be made or written is replaced, before any global data is read
    // from it, by the fallback under the user's data folder.
    if (!UsableFolder(saveFolder_)) {
        const std::filesystem::path fallback = FallbackSaveFolder(gameFolder);
        LogWarning("the save folder " + saveFolder_.string() + " cannot be written; saves go to " +
                   fallback.string());
        saveFolder_ = fallback;
        UsableFolder(saveFolder_);
    }
    // Writes a crash or a kill cut off in the last run leave their temporary files behind.
    if (const int cleared = CleanUpInterruptedWrites(saveFolder_); cleared > 0)
        LogWarning("the save folder had " + std::to_string(cleared) +
                   " file(s) of writes cut off in an earlier run; cleared");

    startupLog_.LogStartupStep("共通データ読み込み開始");
    // Global data comes before the screen-mode step, because the stored mode and the volumes are
    // read from the settings and variables it fills.
    ReadGlobalData();

    // Safe start: holding Shift returns the display to a window for the next start and ends
    // this run.
    if (media_.IsKeyDown(key::kLeftShift)) {
        if (registry_)
            registry_->WriteInt(settings_.gameRegistryKey, settings_.gameRegistrySection, "CFG_SCR",
                                screen_mode::kWindow);
        ShowFatalMessage(kSafeStartMessage);
        return StartupResult::kStarted;
    }
    startupLog_.LogStartupStep("スクリーンモード変更");
    const int storedMode = settings_.gameRegistry.cfgScr;
    // Only full screen and maximised need a switch; a stored window mode, or any other value,
    // leaves the display as it is.
    if (storedMode == screen_mode::kFullScreen || storedMode == screen_mode::kMaximised)
        screenModes_->Switch(storedMode);

    tempFolder_ = std::make_unique<TempFolder>();
    startupLog_.LogStartupStep("DXサウンド初期化開始");
    SoundStartOutput(*this);

    startupLog_.LogStartupStep("FAT読み込み開始");
    if (archives_.OpenArchives(gameFolder) != 0) {
        ShowFatalMessage(kMissingFilesMessage);
        return StartupResult::kStarted;
    }
    loader_ = std::make_unique<ResourceLoader>(
        archives_, media_,
        tempFolder_->ok() ? tempFolder_->path() : std::filesystem::temp_directory_path());
    SoundOnArchivesOpen(*this);
    startupLog_.LogStartupStep("FAT読み込み終了");
    // Seeding again with the same value restarts the sequence, whatever draws the sound and
    // archive steps may have taken in between.
    vars_.random().Seed(seed);

    startupLog_.LogStartupStep("バッファ作成開始");
    auto runner = std::make_unique<ScriptRunner>(*this, traceFile_);
    // The reference and the interpreter core are taken before the unique_ptr moves into Install;
    // the object itself stays where it is, so both stay valid for the rest of the start-up.
    ScriptRunner& runnerPart = *runner;
    ScriptInterpreter& interp = runner->core();
    Install(std::unique_ptr<Interpreter>(std::move(runner)));
    parts_.runner = &runnerPart;

    // The system messages, then the system layout and the parts that take it.
    if (parts_.screens) parts_.screens->LoadGameData();
    // The system layout is read from _system's strings while they are in the sub-script slot. The
    // set tables below load into the same slot later and replace them.
    if (interp.LoadScriptIntoSlot("_system", kSubScriptSlot))
        LoadSystemLayout(interp.slot(kSubScriptSlot).script.strings, settings_.groupedVolumes,
                         vars_, systemLayout_);
    // With speed buttons the speed settings hold a button index, and the layout's default
    // index replaces the installation's default speed.
    if (!configurationFromGlobalData_) {
        const struct {
            size_t g;
            const SpeedButtons& buttons;
        } speeds[] = {{gword::kTextSpeed, systemLayout_.textSpeed},
                      {gword::kAutoSpeed, systemLayout_.autoSpeed}};
        for (const auto& s : speeds)
            if (s.buttons.defaultGiven) vars_.SetG(s.g, s.buttons.defaultIndex);
    }
    // Both layout stages run after LoadSystemLayout, because they read the volume rows, voice
    // filters and gaiji names it fills.
    SoundOnLayoutRead(*this);
    TextOnLayoutRead(*this);

    startupLog_.LogStartupStep("初期スクリプト");
    if (!interp.StartScript("_start", false)) {
        ShowFatalMessage(kMissingFilesMessage);
        return StartupResult::kStarted;
    }

    startupLog_.LogStartupStep("フォント1");
    startupLog_.LogStartupStep("ウィンドウ関係");
    TextSetUpWindow(*this);
    // The side menu is set up after the message window's pictures and before the choices. When the
    // layout defines a side menu, this step removes the window menu.
    if (parts_.screens) parts_.screens->SetUpSideMenu();
    ChoicesSetUpWindow(*this);
    startupLog_.LogStartupStep("フォント2");
    TextPrepareFonts(*this);
    startupLog_.LogStartupStep("鑑賞データ");
    ViewerOnStartup(*this);
    scene_->ShowBackground("");
    scene_->RestoreAllImages();
    state_.gameMode = mode::kScript;
    // ResetGameState runs only after the archives are open and the layout is read, because it
    // reads the append archives and clears the backlog of the text part.
    ResetGameState();
    startupLog_.LogStartupStep("フォント3");
    startupLog_.LogStartupStep("タイトル初期化");

    const struct {
        const char* log;
        const char* script;
        DefinitionMode mode;
    } tables[] = {{" _SPRSET", "_sprset", DefinitionMode::kSprites},
                  {" _BGSET", "_bgset", DefinitionMode::kBackgrounds}};
    for (const auto& t : tables) {
        startupLog_.LogStartupStep(t.log);
        // A game without set tables simply has no sets.
        if (!interp.LoadScriptIntoSlot(t.script, kSubScriptSlot)) continue;
        definitions_.ExpandDefinitions(interp.slot(kSubScriptSlot).script.strings, t.mode);
        definitions_.CollectSetNames(t.mode);
    }
    startupLog_.LogStartupStep("初期化完了");
    return StartupResult::kStarted;
}

// The configuration defaults are written first so that stored global data can overwrite them. The
// result of reading the global data records whether a configuration was found.
void Engine::ReadGlobalData() {
    for (const auto& [index, value] : settings_.configDefaults) vars_.SetG(index, value);
    configurationFromGlobalData_ = saveService_->ReadGlobalData();
    // Volumes still all 0 (a first run) start from the installation's.
    SetWhenAllZero(vars_, gword::kFilterVolumes, settings_.defaultFilterVolumes);
    SetWhenAllZero(vars_, gword::kMasterVolume, settings_.defaultVolumes);
}

void Engine::ResetGameState() {
    // Clears the new-game variables, then writes the S words that come from the installation and
    // the archives: the names flag, the append-archive flags, text colours, window layout and
    // option groups.
    vars_.ClearForNewGame();
    systemMenu_->ClearSaveTitle();
    vars_.SetS(sword::kNamesChanged, settings_.gameRegistry.namesChanged ? 1 : 0);
    vars_.SetS(sword::kAppendArchives, 0);
    // Word 0 of the append-archive flags is always 0; words 1 up to kAppendArchiveCount - 1 record
    // whether append archive n is present.
    for (int n = 1; n < static_cast<int>(sword::kAppendArchiveCount); ++n)
        vars_.SetS(sword::kAppendArchives + static_cast<size_t>(n),
                   archives_.AppendPresent(n) ? 1 : 0);

    // Text colours; a game that sets none gets white, grey and yellow.
    static constexpr uint32_t kDefaultColours[sword::kTextColourCount] = {
        0xFFFFFF, 0xC0C0C0, 0xFFFFFF, 0xFFFF00, 0xFFFFFF, 0xFFFF00, 0xFFFFFF, 0xFFFF00};
    // Only the first colour's RGB decides: when it is black, all eight defaults replace the
    // installation's colours.
    const bool noColours = (settings_.textColours[0] & 0xFFFFFF) == 0;
    for (size_t i = 0; i < sword::kTextColourCount; ++i) {
        const uint32_t rgb = noColours ? kDefaultColours[i] : settings_.textColours[i];
        // The alpha byte is forced full; e.g. 0x123456 is stored as 0xFF123456, which is negative
        // as an int32_t.
        vars_.SetS(sword::kTextColours + i, static_cast<int32_t>(0xFF000000u | (rgb & 0xFFFFFFu)));
    }

    vars_.SetS(sword::kClearedAtNewGame, 0);
    ResetCharacterPositions();

    const MessageWindowLayout& w = settings_.windowNormal;
    // The twelve values follow the order of the installed-window words, from kInstalledWindow on,
    // and are taken from the normal window layout.
    const int words[sword::kInstalledWindowCount] = {
        w.charWidth, w.lineHeight, w.columns,       w.rows,           w.windowWidth, w.windowHeight,
        w.windowX,   w.windowY,    w.textAreaWidth, w.textAreaHeight, w.textX,       w.textY};
    for (size_t i = 0; i < sword::kInstalledWindowCount; ++i)
        vars_.SetS(sword::kInstalledWindow + i, words[i]);

    // Stops at whichever list is shorter. Each non-zero entry names a variable that receives the
    // stored G word of its option group; a 0 entry means the group has no variable.
    for (size_t g = 0; g < settings_.optionGroupVariables.size() && g < gword::kOptionGroupCount;
         ++g) {
        const int ref = settings_.optionGroupVariables[g];
        if (ref != 0)
            vars_.WriteVariable(static_cast<uint16_t>(ref), vars_.G(gword::kOptionGroups + g));
    }
    if (parts_.window) parts_.window->text().backlog().Clear();
}

// Raises fatalError_ and the quit request before drawing, so the run ends even though the call
// returns normally. The message also goes to stderr in UTF-8.
void Engine::ShowFatalMessage(const std::string& utf8Text) {
    std::fprintf(stderr, "velt: %s\n", utf8Text.c_str());
    fatalError_ = true;
    state_.quitRequested = 1;

    // A grey box with up to five lines, until a key is pressed.
    const std::string sjis = FromUtf8(utf8Text).value_or(utf8Text);
    media_.SetRenderTarget(kBackBuffer);
    media_.ClearRenderTarget();
    const int w = state_.screenWidth, h = state_.screenHeight;
    const int ox = state_.screenOffsetX, oy = state_.screenOffsetY;
    // The box spans the middle three quarters of the width and is 160 pixels tall around the
    // centre; e.g. at 800x600 with no offset it runs from (100, 220) to (700, 380).
    media_.DrawRect(ox + w / 8, oy + h / 2 - 80, ox + w - w / 8, oy + h / 2 + 80, 0xFF404040u,
                    true);
    size_t start = 0;
    for (int line = 0; line < 5 && start <= sjis.size(); ++line) {
        const size_t end = sjis.find('\n', start);
        const std::string text =
            sjis.substr(start, end == std::string::npos ? std::string::npos : end - start);
        media_.DrawTextSimple(ox + w / 8 + 24, oy + h / 2 - 60 + line * 24, text, 0xFFFFFFFFu);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    media_.PresentFrame();
    // Blocks until a key is pressed.
    media_.WaitAnyKey();
}

}  // namespace velt
