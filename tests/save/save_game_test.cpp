// Saving and loading whole games: what a slot save captures, the order in which a load gives it
// back, what survives a load, the rotation of quick saves and the refusals that leave the running
// game alone.
#include "save/save_game.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/file_io.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// Splits text on newlines with std::getline, so a trailing newline adds no empty last entry;
// "@MUSIC 1\n@MUSIC 2\n" gives two lines.
std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Script host backed by a map: Add compiles source at once, and LoadScript hands back a copy of
// the compiled result by name. The int argument of LoadScript is ignored.
struct ScriptFiles : ScriptHost {
    std::map<std::string, CompiledScript> scripts;
    // Each call compiles with a fresh catalogue and replaces any script already stored under the
    // name. ChangedScriptResumesAfterTheSavedLine relies on this to swap MAIN between a save and
    // its load.
    void Add(const std::string& name, std::string_view source) {
        ScriptCatalogue catalogue;
        ScriptCompiler compiler(catalogue);
        scripts[name] = compiler.CompileLines(name, Lines(source));
    }
    // An unknown name returns false and leaves out as it was.
    bool LoadScript(std::string_view name, int, CompiledScript& out) override {
        auto it = scripts.find(std::string(name));
        if (it == scripts.end()) return false;
        out = it->second;
        return true;
    }
};

// Records every restore call in order and answers captures from its fields.
struct RecordingParts : SaveParts {
    // Returned from Interpreter(); the fixture points it at its own interpreter.
    ScriptInterpreter* interp = nullptr;
    // Music keeps its track in S808, as the real channel does.
    VariableStore* vars = nullptr;
    SaveHeader scene;  // what Capture hands over
    std::map<std::string, Picture> pictures;
    std::optional<Picture> screen;
    // One entry per restore call, in call order; the load test compares it whole against an
    // expected list.
    std::vector<std::string> log;
    std::vector<BacklogRecord> restoredBacklog;
    // Counts LoadRefused calls; each refusal case resets it so that exactly one call per failed
    // load can be checked.
    int refused = 0;

    ScriptInterpreter* Interpreter() override { return interp; }
    // Copies only the listed scene fields into the header. Anything else in h stays as SaveGame
    // put it.
    void Capture(SaveHeader& h) override {
        h.background = scene.background;
        h.overlay = scene.overlay;
        h.mask = scene.mask;
        h.characters = scene.characters;
        h.objects = scene.objects;
        h.message_lines = scene.message_lines;
        h.loop_sounds = scene.loop_sounds;
        h.face = scene.face;
        h.background_voice = scene.background_voice;
        h.symbol_first = scene.symbol_first;
        h.symbol_second = scene.symbol_second;
        h.backlog = scene.backlog;
    }
    // Exact-name lookup. The thumbnail tests key pictures as "thm1_" plus the background name, or
    // as the name given to SetThumbnailName.
    std::optional<Picture> LoadPicture(const std::string& name) override {
        auto it = pictures.find(name);
        if (it == pictures.end()) return std::nullopt;
        return it->second;
    }
    // Stays nullopt unless a test sets screen, so no screen thumbnail is offered by default.
    std::optional<Picture> CaptureScreen() override { return screen; }
    void LoadRefused(int, const std::string&) override { ++refused; }
    int saveFailed = 0;
    void SaveFailed(int, const std::string&) override { ++saveFailed; }

    void LeaveGallery() override { log.push_back("leave-gallery"); }
    void ResetScene() override { log.push_back("reset"); }
    // Logs just the first message line, or an empty string when there are none, which is enough to
    // check the order.
    void RestoreText(const SaveHeader& h) override {
        log.push_back("text:" + (h.message_lines.empty() ? "" : h.message_lines[0]));
    }
    void RestoreBacklog(const std::vector<BacklogRecord>& b) override {
        restoredBacklog = b;
        log.push_back("backlog");
    }
    void StartBackgroundVoice(const std::string& n) override { log.push_back("bgv:" + n); }
    void ResetMangaSymbols() override { log.push_back("symbols-reset"); }
    void ShowBackground(const std::string& anim, const std::string& n) override {
        log.push_back("bg:" + anim + "/" + n);
    }
    void ShowOverlay(const std::string& n) override { log.push_back("ovr:" + n); }
    void ClearCharacters() override { log.push_back("chars-clear"); }
    // Logs the count and the first two names only; the load test sets exactly two characters and
    // expects "chars:2:CH_A,CH_B".
    void ShowCharacters(const std::array<std::string, 40>& n, int count) override {
        log.push_back("chars:" + std::to_string(count) + ":" + n[0] + "," + n[1]);
    }
    void ShowMangaSymbol(int slot, const std::string& n) override {
        log.push_back("symbol:" + std::to_string(slot) + ":" + n);
    }
    // Logs only entry 3, the one the load test fills.
    void RestoreObjects(const std::array<std::string, 32>& n) override {
        log.push_back("obj:" + n[3]);
    }
    void ApplyWindowType(int t) override { log.push_back("window:" + std::to_string(t)); }
    void ShowFace(const std::string& n) override { log.push_back("face:" + n); }
    void ClearFace() override { log.push_back("face-clear"); }
    void SetNamePlateState(int s) override { log.push_back("plate:" + std::to_string(s)); }
    void PlayMusic(int t) override {
        log.push_back("music:" + std::to_string(t));
        // The fixture sets vars, so after a load S808 holds the last track played; in the load
        // test that is 4.
        if (vars) vars->SetS(808, t);
    }
    // The load test expects 111 here, the value it stored in S30 before saving.
    void RedrawText(const SaveHeader&, int32_t colour) override {
        log.push_back("redraw:" + std::to_string(colour));
    }
    void StopLoopEffects() override { log.push_back("loops-stop"); }
    void PlayLoopEffect(int slot, const std::string& n) override {
        log.push_back("loop:" + std::to_string(slot) + ":" + n);
    }
    // The load test expects 5,6, the values it stored in S196 and S197.
    void RestoreTextPosition(int32_t a, int32_t b) override {
        log.push_back("textpos:" + std::to_string(a) + "," + std::to_string(b));
    }
    void RefreshWindowMenu() override { log.push_back("menu"); }
    void StartTransition(int e) override { log.push_back("transition:" + std::to_string(e)); }
    void LoadMask(const std::string& n) override { log.push_back("mask:" + n); }
};

class SaveGameTest : public ::testing::Test {
  protected:
    // A 4 by 3 thumbnail is 4 * 4 * 3 = 48 bytes, the gap between kSlotHeaderSize and the variable
    // banks in every slot file.
    static constexpr int kW = 4, kH = 3;

    SaveGameTest() {
        dir = temp_.path();
        fs::create_directories(dir);
        settings.saveLoad.thumbnailWidth = kW;
        settings.saveLoad.thumbnailHeight = kH;
        settings.saveLoad.quickSavePage = 3;  // slots 21-30
        settings.saveLoad.autoSavePage = 2;   // slots 11-20
        // MAIN has four one-record lines, so RunAtLine and OffsetOfLine can pick a line by number;
        // CALLER is only named as the caller on the stack.
        files.Add("MAIN", "@MUSIC 1\n@MUSIC 2\n@MUSIC 3\n@MUSIC 4\n");
        files.Add("CALLER", "@MUSIC 9\n");
        parts.interp = &interp;
        parts.vars = &vars;
        save.SetFolder([this] { return dir; });
        // A fixed clock makes the description text in a slot file predictable.
        save.SetClock([] { return SaveTime{2026, 12, 15, 9, 5, 7}; });
        // Settings are captured in written rather than stored anywhere, so tests can check whether
        // LATEST_SAVE was set.
        save.SetSettingWriter([this](const std::string& n, int v) { written[n] = v; });
        state.gameMode = mode::kScript;
        // SlotIsWrittenOnlyDuringAGame and the outside-a-game refusal clear S1 to end the game.
        vars.SetS(1, 1);  // a game in progress
    }

    // Slot 0 runs MAIN at the record of source line `line`, called from CALLER.
    void RunAtLine(int line) {
        // ASSERT in a void helper returns only from the helper. A failure here is recorded, but
        // the calling test keeps running.
        ASSERT_TRUE(interp.LoadScriptIntoSlot("MAIN", kScenarioSlot));
        ScriptSlot& s = interp.slot(kScenarioSlot);
        RecordWalker walker(s.script.code);
        Record r;
        // Walks records until one has the wanted line. If none matches, r keeps the last record
        // read and the next assertion fails.
        while (walker.Next(r) && r.line != line) {
        }
        ASSERT_EQ(r.line, line);
        // Position, line and S802 all get the record's offset and line, and one call level names
        // CALLER with return position 7. The first test finds these values in bank S.
        s.position = r.offset;
        s.line = r.line;
        vars.SetS(802, static_cast<int32_t>(r.offset));
        interp.SetCallDepth(1);
        interp.callLevel(0).script = "CALLER";
        interp.callLevel(0).returnPosition = 7;
    }
    // Returns the offset of the first record whose line is at least line, or 0 if none. So after a
    // script change it names where a resumed load should land.
    uint32_t OffsetOfLine(int line) {
        RecordWalker walker(interp.slot(kScenarioSlot).script.code);
        Record r;
        while (walker.Next(r))
            if (r.line >= line) return r.offset;
        return 0;
    }
    // A missing file gives an empty vector, so size checks fail and at() throws instead of reading
    // garbage.
    std::vector<uint8_t> Bytes(int slot) {
        return ReadWholeFile(SlotPath(dir, slot)).value_or(std::vector<uint8_t>{});
    }

    // Members are built in declaration order, so vars, state, settings, files and the step-control
    // ints exist before interp and save, which are constructed from them.
    TempDir temp_;
    fs::path dir;
    VariableStore vars{1};
    GameState state;
    InstallationSettings settings;
    ScriptFiles files;
    // These ints feed StepControls only. gameMode here is separate from state.gameMode, which the
    // save code reads and writes.
    int32_t gameMode = 1, waitKind = 0, blocking = 0, credit = 0, brk = 0, pause = 0, skip = 0;
    ScriptInterpreter interp{files, vars,
                             StepControls{gameMode, waitKind, blocking, credit, brk, pause, skip}};
    RecordingParts parts;
    SaveGame save{vars, state, settings, parts};
    std::map<std::string, int> written;
};

TEST_F(SaveGameTest, SlotFileCarriesDescriptionScriptStackThumbnailAndBanks) {
    RunAtLine(2);
    parts.scene.background = "BG01";
    // An 8 by 6 picture of one shade scaled to 4 by 3 keeps that shade, so the first thumbnail
    // byte is 0x33.
    Picture thumb{8, 6, std::vector<uint8_t>(8 * 6 * 4, 0x33)};
    parts.pictures["thm1_BG01"] = thumb;
    save.names().names[4] = "N4";
    vars.banks().v[3] = 1234;

    ASSERT_TRUE(save.SaveSlot(5));
    const std::vector<uint8_t> b = Bytes(5);
    // The file size is exact: header, thumbnail and banks, with nothing more.
    ASSERT_EQ(b.size(), SlotFileSize(kW, kH));
    // Strings from offset 2: the description with an empty title, slot 0's script, the stack.
    const char* p = reinterpret_cast<const char*>(b.data()) + 2;
    EXPECT_STREQ(p, "2026/12/15 09:05:07\n(null)");
    p += std::strlen(p) + 1;
    EXPECT_STREQ(p, "MAIN");
    p += std::strlen(p) + 1;
    EXPECT_STREQ(p, "CALLER");
    // The thm1_ picture of the background, scaled down.
    EXPECT_EQ(b[kSlotHeaderSize], 0x33);
    // Banks start after the header and the 48 thumbnail bytes. Bank v uses two-byte little-endian
    // entries, so v[3] = 1234 (0x04D2) sits at bytes 6 and 7.
    const size_t banks = kSlotHeaderSize + 4 * kW * kH;
    EXPECT_EQ(b[banks + 6] | b[banks + 7] << 8, 1234);
    // The interpreter words travel in bank S.
    auto s = [&](size_t n) {
        // Bank S words are four bytes, little-endian, starting kSlotBankS bytes into the banks.
        const size_t at = banks + kSlotBankS + 4 * n;
        return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    // 800, 820 and 850 hold 1, 7 and 2: the call depth, return position and line that RunAtLine
    // set up.
    EXPECT_EQ(s(800), 1);
    EXPECT_EQ(s(820), 7);
    EXPECT_EQ(s(850), 2);
    EXPECT_EQ(s(805), mode::kScript);
    // A normal save is the newest save; the global file was written beside it.
    EXPECT_EQ(written["LATEST_SAVE"], 5);
    EXPECT_TRUE(fs::exists(dir / kGlobalFileName));
}

TEST_F(SaveGameTest, ThumbnailPrefersBackgroundPictureThenSaveThumbThenScreen) {
    auto firstByte = [&](int slot) { return Bytes(slot).at(kSlotHeaderSize); };
    parts.scene.background = "BG";
    // SHOT is already 4 by 3, so it is stored unscaled, while the 16 by 12 screen must be scaled.
    parts.pictures["SHOT"] = Picture{4, 3, std::vector<uint8_t>(48, 0x22)};
    parts.screen = Picture{16, 12, std::vector<uint8_t>(16 * 12 * 4, 0x11)};
    save.SetThumbnailName("SHOT");
    parts.pictures["thm1_BG"] = Picture{4, 3, std::vector<uint8_t>(48, 0x33)};
    // Slot 1 takes the background picture, slot 2 falls back to SHOT once that is gone, and slot 3
    // to the screen once the name is cleared.
    ASSERT_TRUE(save.SaveSlot(1));
    parts.pictures.erase("thm1_BG");
    ASSERT_TRUE(save.SaveSlot(2));
    save.SetThumbnailName("");
    ASSERT_TRUE(save.SaveSlot(3));
    EXPECT_EQ(firstByte(1), 0x33);
    EXPECT_EQ(firstByte(2), 0x22);
    EXPECT_EQ(firstByte(3), 0x11);
}

// The save/load screen takes the game screen when it opens; every save made on it shows that, not
// the save/load screen that covers the game by then.
TEST_F(SaveGameTest, AKeptScreenServesEverySaveUntilReleased) {
    auto firstByte = [&](int slot) { return Bytes(slot).at(kSlotHeaderSize); };
    auto screen = [](uint8_t shade) {
        return Picture{16, 12, std::vector<uint8_t>(16 * 12 * 4, shade)};
    };
    parts.screen = screen(0x11);
    // Passing true keeps this capture for later saves, so later captures without true do not
    // replace it.
    save.CaptureScreenForThumbnail(true);
    parts.screen = screen(0x22);  // the save/load screen
    ASSERT_TRUE(save.SaveSlot(1));
    save.CaptureScreenForThumbnail();  // a quick save's capture does not replace it
    ASSERT_TRUE(save.SaveSlot(2));
    // After release, saves capture the live screen again, here shade 0x22.
    save.ReleaseThumbnailScreen();
    ASSERT_TRUE(save.SaveSlot(3));
    EXPECT_EQ(firstByte(1), 0x11);
    EXPECT_EQ(firstByte(2), 0x11);
    EXPECT_EQ(firstByte(3), 0x22);
}

TEST_F(SaveGameTest, LoadRestoresInOrderAndKeepsPersistentValues) {
    RunAtLine(2);
    parts.scene.background = "BG01";
    parts.scene.overlay = "OV";
    parts.scene.mask = "MASK1";
    parts.scene.characters[0] = "CH_A";
    parts.scene.characters[1] = "CH_B";
    parts.scene.objects[3] = "OBJ3";
    parts.scene.message_lines = {"line one", "line two"};
    parts.scene.loop_sounds[2] = "RAIN";
    parts.scene.background_voice = "BGV";
    parts.scene.symbol_first[1] = "ASE";
    parts.scene.symbol_second[1] = "ASE2";
    // The backlog is stored newest first; the restore test checks that order comes back.
    parts.scene.backlog = {{"1", "BG01", "A", "newest"}, {"1", "BG01", "A", "older"}};
    vars.banks().v[10] = 10;
    // S807, S808, S803, S804, S30, S196 and S197 are read back during the load. Their effects show
    // in the expected log as music:4, redraw:111 and textpos:5,6.
    vars.SetS(807, 2);
    vars.SetS(808, 4);
    vars.SetS(803, 1);
    vars.SetS(804, 3);
    vars.SetS(60, 77);
    vars.SetS(30, 111);
    vars.SetS(196, 5);
    vars.SetS(197, 6);
    save.names().names[9] = "TITLE";
    ASSERT_TRUE(save.SaveSlot(4));

    // The game moves on; persistent values change after the save.
    vars.banks().v[10] = 99;
    vars.banks().b[20005] = 42;
    vars.SetE(12, true);
    vars.SetG(54, 0);
    vars.SetG(7, 700);
    vars.SetS(6, 1);
    vars.SetS(60, 0);
    // Emptying the call stack and loading another script proves that the load rebuilds the
    // interpreter state.
    interp.SetCallDepth(0);
    interp.LoadScriptIntoSlot("CALLER", kScenarioSlot);
    save.names().names[9] = "";
    // The load must reset these to script mode, no wait and no pause.
    state.gameMode = mode::kChoice;
    state.waitKind = wait::kPageClick;
    state.scriptPauseMillis = 800;

    ASSERT_EQ(save.LoadSlot(4), SlotLoad::kLoaded);
    // Symbols are shown second then first, music stops (0) before the saved track 4 plays, and an
    // empty face is cleared rather than shown. Any reordering of these restore calls fails the
    // test.
    const std::vector<std::string> expected = {
        "reset",    "text:line one", "backlog",           "bgv:BGV",       "symbols-reset",
        "bg:/BG01", "ovr:OV",        "chars:2:CH_A,CH_B", "symbol:1:ASE2", "symbol:1:ASE",
        "obj:OBJ3", "window:1",      "face-clear",        "plate:3",       "music:0",
        "music:4",  "redraw:111",    "loops-stop",        "loop:2:RAIN",   "textpos:5,6",
        "menu",     "transition:15", "mask:MASK1"};
    EXPECT_EQ(parts.log, expected);
    EXPECT_EQ(vars.banks().v[10], 10);
    EXPECT_EQ(vars.S(60), 77);
    // Kept across the load.
    EXPECT_EQ(vars.banks().b[20005], 42);
    EXPECT_TRUE(vars.TestE(12));
    EXPECT_EQ(vars.G(7), 700);
    EXPECT_EQ(vars.S(6), 1);
    // The interpreter is back where it was.
    EXPECT_EQ(interp.slot(kScenarioSlot).name, "MAIN");
    EXPECT_EQ(interp.slot(kScenarioSlot).position, OffsetOfLine(2));
    EXPECT_EQ(interp.callDepth(), 1);
    EXPECT_EQ(interp.callLevel(0).script, "CALLER");
    EXPECT_EQ(interp.callLevel(0).returnPosition, 7u);
    EXPECT_EQ(state.gameMode, mode::kScript);
    EXPECT_EQ(state.waitKind, wait::kNone);
    EXPECT_EQ(state.scriptPauseMillis, 0);
    EXPECT_EQ(save.names().names[9], "TITLE");
    // The flag stays set until ClearJustLoaded. WhenSavingIsRefused relies on it to refuse an auto
    // save right after a load.
    EXPECT_TRUE(save.justLoaded());
    // The backlog is handed over newest first, for the store to put each in front.
    ASSERT_EQ(parts.restoredBacklog.size(), 2u);
    EXPECT_EQ(parts.restoredBacklog[0].text, "newest");
}

TEST_F(SaveGameTest, ChangedScriptResumesAfterTheSavedLine) {
    RunAtLine(2);
    ASSERT_TRUE(save.SaveSlot(1));
    // A longer first record moves every offset: the saved one no longer starts line 2.
    files.Add("MAIN", "@SEOFF 3\n@MUSIC 1\n@MUSIC 2\n@MUSIC 3\n@MUSIC 4\n");
    ASSERT_EQ(save.LoadSlot(1), SlotLoad::kLoaded);
    EXPECT_EQ(interp.slot(kScenarioSlot).position, OffsetOfLine(3));
}

TEST_F(SaveGameTest, RefusedSlotLeavesTheGameUntouched) {
    RunAtLine(1);
    ASSERT_TRUE(save.SaveSlot(7));
    const fs::path path = SlotPath(dir, 7);
    // Each case damages the same freshly written slot: a byte removed, a byte appended, or the
    // file emptied.
    struct Case {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"one byte short", [&] { fs::resize_file(path, fs::file_size(path) - 1); }},
        {"one byte long", [&] { std::ofstream(path, std::ios::app | std::ios::binary) << 'x'; }},
        {"empty", [&] { fs::resize_file(path, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Re-saved for each case because the previous case left the file damaged.
        ASSERT_TRUE(save.SaveSlot(7));
        c.damage();
        // Set after the save, so any partial restore by the refused load would change them.
        vars.banks().v[1] = 5;
        state.gameMode = mode::kChoice;
        parts.log.clear();
        parts.refused = 0;
        EXPECT_EQ(save.LoadSlot(7), SlotLoad::kRefused);
        EXPECT_EQ(parts.refused, 1);
        EXPECT_TRUE(parts.log.empty());
        EXPECT_EQ(vars.banks().v[1], 5);
        EXPECT_EQ(vars.S(1), 1);
        EXPECT_EQ(state.gameMode, mode::kChoice);
        // The refused load must neither quit the game nor touch any part.
        EXPECT_EQ(state.quitRequested, 0);
    }
    // A slot with no file reports kMissing, which is distinct from a refused damaged file.
    EXPECT_EQ(save.LoadSlot(8), SlotLoad::kMissing);
}

TEST_F(SaveGameTest, ElevenQuickSavesKeepTheTenNewest) {
    // Ten quick-save slots come from page 3; the base is checked below as 21.
    RunAtLine(0);
    for (int i = 1; i <= 11; ++i) {
        vars.banks().v[0] = static_cast<int16_t>(i);
        ASSERT_TRUE(save.QuickSave()) << i;
    }
    const int base = save.QuickBase();
    ASSERT_EQ(base, 21);
    for (int k = 0; k < 10; ++k) {
        const std::vector<uint8_t> b = Bytes(base + k);
        ASSERT_EQ(b.size(), SlotFileSize(kW, kH));
        const size_t v0 = kSlotHeaderSize + 4 * kW * kH;
        // The low byte of v[0] is the first byte of bank v. Slot base + k holds save 11 - k, so
        // base holds the newest and save 1 was dropped.
        EXPECT_EQ(b[v0], 11 - k) << "slot " << base + k;
    }
    // Rotation never spills past the ten slots.
    EXPECT_FALSE(fs::exists(SlotPath(dir, base + 10)));
    // Quick saves are not "the newest save".
    EXPECT_EQ(written.count("LATEST_SAVE"), 0u);
}

TEST_F(SaveGameTest, FailedRotationWritesNothingAndLosesNothing) {
    RunAtLine(0);
    vars.banks().v[0] = 1;
    ASSERT_TRUE(save.QuickSave());
    // The other nine slots are taken by things no save can be moved onto.
    for (int slot = 22; slot <= 30; ++slot) fs::create_directories(SlotPath(dir, slot) / "blocker");
    vars.banks().v[0] = 2;
    EXPECT_FALSE(save.QuickSave());
    // The failed quick save leaves slot 21 holding the first save, value 1.
    EXPECT_EQ(Bytes(21).at(kSlotHeaderSize + 4 * kW * kH), 1);
}

// A disk that is full beyond `bytes` for every file this process writes, while it lives.
class FullDisk {
  public:
    // Lowers the soft RLIMIT_FSIZE for the whole process. With SIGXFSZ ignored, a write past the
    // limit fails with an error instead of killing the process.
    explicit FullDisk(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = signal(SIGXFSZ, SIG_IGN);  // the write fails instead
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the old limit first, then the old signal handler.
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &old_);
        signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit old_{};
    sighandler_t oldHandler_ = SIG_DFL;
};

// Every kind of save on a full disk: each file in the save folder stays as it was (with all ten
// quick saves taken, the oldest too), and the player is told once.
TEST_F(SaveGameTest, AFullDiskKeepsEverySaveAndTellsThePlayer) {
    RunAtLine(0);
    for (int i = 1; i <= 10; ++i) {
        vars.banks().v[0] = static_cast<int16_t>(i);
        ASSERT_TRUE(save.QuickSave());
    }
    ASSERT_TRUE(save.SaveSlot(5));
    auto folder = [&] {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& e : fs::directory_iterator(dir))
            files[e.path().filename().string()] = ReadWholeFile(e.path()).value();
        return files;
    };
    const auto before = folder();
    // Twelve files: ten quick saves, slot 5 and the global file written beside it.
    ASSERT_EQ(before.size(), 12u);
    const struct {
        const char* name;
        std::function<bool()> save;
    } cases[] = {
        {"quick save", [&] { return save.QuickSave(); }},
        {"slot save over an old one", [&] { return save.SaveSlot(5); }},
        {"save into a new slot", [&] { return save.SaveSlot(6); }},
        {"global file", [&] { return save.SaveSlot(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // These values differ from every saved copy, so any file that did get written would change
        // the folder.
        vars.banks().v[0] = 99;
        vars.banks().e[3] = 1;
        parts.saveFailed = 0;
        {
            // Half the global file's size stops that file from being written. The limit is lifted
            // when the block ends, before the folder is read back.
            const FullDisk full(kGlobalFileSize / 2);
            EXPECT_FALSE(c.save());
        }
        EXPECT_EQ(parts.saveFailed, 1);
        // Comparing the whole map also catches leftover temporary files, not just changed
        // contents.
        EXPECT_TRUE(folder() == before);
    }
}

TEST_F(SaveGameTest, WhenSavingIsRefused) {
    RunAtLine(0);
    struct Case {
        const char* name;
        std::function<void()> set;
        std::function<bool()> act;
    } cases[] = {
        {"quick save with save control", [&] { vars.SetS(0, 1); },
         [&] { return save.QuickSave(); }},
        {"quick save without a page", [&] { settings.saveLoad.quickSavePage = 0; },
         [&] { return save.QuickSave(); }},
        {"auto save right after a load", [&] { save.LoadSlot(1); },
         [&] { return save.AutoSave(); }},
        {"auto save outside a game", [&] { vars.SetS(1, 0); }, [&] { return save.AutoSave(); }},
    };
    // Slot 1 must exist so that the after-a-load case has something to load.
    ASSERT_TRUE(save.SaveSlot(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset before each case, since each set step changes one of these.
        vars.SetS(0, 0);
        vars.SetS(1, 1);
        settings.saveLoad.quickSavePage = 3;
        c.set();
        EXPECT_FALSE(c.act());
    }
    save.ClearJustLoaded();
    vars.SetS(0, 0);
    vars.SetS(1, 1);
    // Once the just-loaded flag is cleared, the auto save succeeds and writes slot 11, the first
    // slot of auto-save page 2.
    EXPECT_TRUE(save.AutoSave());
    EXPECT_TRUE(fs::exists(SlotPath(dir, 11)));
}

TEST_F(SaveGameTest, SlotIsWrittenOnlyDuringAGame) {
    vars.SetS(1, 0);
    // Outside a game the save reports success but writes only the global file.
    EXPECT_TRUE(save.SaveSlot(3));
    EXPECT_FALSE(fs::exists(SlotPath(dir, 3)));
    EXPECT_TRUE(fs::exists(dir / kGlobalFileName));
}

TEST_F(SaveGameTest, StartUpWithoutAUsableGlobalFileKeepsTheConfigurationDefaults) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        GlobalLoad expected;
    } cases[] = {
        {"missing", [] {}, GlobalLoad::kMissing},
        {"damaged",
         [&] {
             // Right size but all 'x', so the file exists yet is rejected as damaged.
             std::ofstream(dir / kGlobalFileName, std::ios::binary)
                 << std::string(kGlobalFileSize, 'x');
         },
         GlobalLoad::kDamaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / kGlobalFileName);
        c.prepare();
        // G is cleared and then seeded with configuration defaults. Read flag 12 is set so the
        // test can check it is cleared in both cases.
        vars.banks().g = {};
        vars.SetG(58, 100);  // text speed
        vars.SetG(52, 2);    // movie kind, from the per-user settings
        vars.SetReadFlag(12);
        EXPECT_EQ(save.LoadGlobalData(), c.expected);
        EXPECT_EQ(vars.G(58), 100);
        EXPECT_EQ(vars.G(52), 2);
        EXPECT_FALSE(vars.IsRead(12));
    }
    // A sound file brings its own values.
    vars.SetG(58, 40);
    // Writing a valid file with G58 at 40 and then changing G58 shows that a good load replaces
    // the configured value.
    ASSERT_TRUE(save.WriteGlobalData(false));
    vars.SetG(58, 100);
    EXPECT_EQ(save.LoadGlobalData(), GlobalLoad::kLoaded);
    EXPECT_EQ(vars.G(58), 40);
}

}  // namespace
}  // namespace velt
