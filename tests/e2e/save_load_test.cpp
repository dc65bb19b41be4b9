// Saving and loading with the engine's own parts. A fixture game run headless by velt shows that a
// quick load brings the saved music back, in the mixed output and in S808; a game run in the test
// process shows what a slot carries from the scene, the sound and the page, and what a load gives
// back to them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "game/config_text.h"
#include "platform/audio_mixer.h"
#include "platform/audio_wav.h"
#include "platform/headless_media.h"
#include "save/save_files.h"
#include "save/save_game.h"
#include "scene/scene.h"
#include "sound/sound.h"
#include "support/engine_frames.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "text/message_window.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

using testing_support::ReadText;

constexpr int kThumbW = 8, kThumbH = 6;

// Constant-level sound stored as WAV data under the name the engine looks for.
void WriteTone(const fs::path& path, size_t frames, int16_t level) {
    PcmAudio a;
    a.channels = 2;
    a.sampleRate = AudioMixer::kRate;
    a.samples.assign(frames * 2, level);
    ASSERT_TRUE(WriteFileAtomically(path, WavBytes(a)));
}

// A tone's level in the mix at full volumes (255 x 255 / 256 = 254 after the master volume).
int Mixed(int level) {
    return (level * AudioMixer::VolumeGain(254)) >> 16;
}

void WriteConfig(const fs::path& file, const std::string& text) {
    std::string error;
    auto config = BuildConfigFromText(text, &error);
    ASSERT_TRUE(config) << error;
    ASSERT_TRUE(WriteFileAtomically(file, *config));
}

// ---------------------------------------------------------------------------------------------
// velt, headless, with the quick-save and quick-load keys

class SaveLoadRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "game");
        WriteConfig(dir / "game" / "_CONFIG.VLT",
                    "save_load.thumbnail_width = 8\nsave_load.thumbnail_height = 6\n"
                    "save_load.quick_save_page = 3\n");
        // Loose music files, one second each, looped by the music channel.
        WriteTone(dir / "game" / "vt_ogmBGM01.OGG", 44100, 1000);
        WriteTone(dir / "game" / "vt_ogmBGM02.OGG", 44100, 3000);
    }

    int Run(const std::string& script, int frames, const std::string& input) {
        std::ofstream(dir / "src" / "_start.S", std::ios::binary) << script;
        if (!testing_support::CompileWithTool(VELT_TOOL_PATH, dir / "src",
                                              dir / "game" / "vt_scr.vlt")
                 .empty())
            return -2;
        fs::remove_all(dir / "save");
        std::ofstream(dir / "input.txt") << input;
        const std::string cmd =
            std::string(VELT_PATH) + " " + (dir / "game").string() + " --headless --frames " +
            std::to_string(frames) + " --config-dir " + (dir / "cfg").string() + " --save-dir " +
            (dir / "save").string() + " --input " + (dir / "input.txt").string() + " --dump-vars " +
            (dir / "vars.txt").string() + " --audio-out " + (dir / "out.wav").string() + " 2>" +
            (dir / "err.txt").string();
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The left channel of the mix in the middle of a game frame.
    int LevelAt(int frame) {
        auto bytes = ReadWholeFile(dir / "out.wav");
        PcmAudio out;
        if (!bytes || !ParseWav(*bytes, &out, nullptr)) return -1;
        const size_t sample = size_t(frame) * 16 * 441 / 10 + 350;
        return 2 * sample < out.samples.size() ? out.samples[2 * sample] : -1;
    }

    TempDir temp_;
    fs::path dir;
};

TEST_F(SaveLoadRun, QuickLoadPlaysTheSavedMusicAgain) {
    struct Case {
        const char* change;
        int level;  // of the music between the change and the load
    } cases[] = {{"@MUSIC 2", Mixed(3000)}, {"@MUSIC 0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // S saves during the first pause; the music has changed long before L; the load goes back
        // into the first pause, which outlasts the run.
        const std::string script =
            "!G57=1\n!G90=255\n!G91=255\n@TITLEMODE 0\n@SAVECTRL 0\n@MUSIC 1\n@SLEEP 600\n" +
            std::string(c.change) + "\n@SLEEP 30000\n";
        ASSERT_EQ(Run(script, 130, "3 key S\n100 key L\n"), 0) << ReadText(dir / "err.txt");
        ASSERT_TRUE(fs::exists(dir / "save" / "save21.sav"));
        EXPECT_EQ(LevelAt(25), Mixed(1000));
        EXPECT_EQ(LevelAt(95), c.level);
        for (int frame : {102, 110, 129}) EXPECT_EQ(LevelAt(frame), Mixed(1000)) << frame;
        const std::string vars = ReadText(dir / "vars.txt");
        EXPECT_NE(vars.find("\nS808=1\n"), std::string::npos) << vars;
    }
}

// ---------------------------------------------------------------------------------------------
// The engine with its standard parts, in this process

class SavedGame : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir / "vt_cv");
        fs::create_directories(dir / "vt_se");
        WriteConfig(dir / "_CONFIG.VLT",
                    "screen.preset = 255\nscreen.width = 320\nscreen.height = 240\n"
                    "save_load.thumbnail_width = 8\nsave_load.thumbnail_height = 6\n");
        std::ofstream(dir / "vt_cv.vlt") << "marker";
        for (const char* voice : {"VA", "VB", "VC"})
            WriteTone(dir / "vt_cv" / (std::string(voice) + ".ogg"), 4410, 1000);
        WriteTone(dir / "vt_se" / "RAIN.ogg", 44100, 500);
        media.SetClockStepPerPresent(16);
    }
    void TearDown() override { engine.reset(); }

    // The start script, solid pictures and the engine with every standard part.
    void Start(const std::vector<std::string>& lines,
               std::map<std::string, std::vector<std::string>> scripts = {}) {
        scripts["_START"] = lines;
        auto archive = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
        const std::map<std::string, std::pair<int, int>> pictures = {
            {"BGP", {320, 240}}, {"CA", {40, 40}},      {"CB", {40, 40}},
            {"CC", {40, 40}},    {"RULE1", {320, 240}}, {"RULE2", {320, 240}}};
        std::vector<ArchiveEntryInput> images;
        for (const auto& [name, size] : pictures) {
            const auto [w, h] = size;
            std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0xFF);
            auto encoded = EncodeEngineImage(w, h, pixels);
            ASSERT_TRUE(encoded);
            images.push_back({name, std::move(*encoded)});
        }
        auto graphics = BuildArchive(ArchiveKind::kGraphics, images);
        ASSERT_TRUE(graphics);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_gra.vlt", *graphics));

        engine = testing_support::StartStandardEngine(media, dir, dir / "save");
        ASSERT_TRUE(engine);
        ASSERT_FALSE(engine->fatalError());
        scene = dynamic_cast<Scene*>(&engine->scene());
        sound = dynamic_cast<Sound*>(&engine->sound());
        window = dynamic_cast<TextWindow*>(&engine->messageWindow());
        ASSERT_TRUE(scene && sound && window && SystemScreensOf(*engine));
    }

    void Frame() { testing_support::RunOneFrame(*engine, media); }
    ::testing::AssertionResult RunUntilV1(int value) {
        return testing_support::RunUntilV1(*engine, media, value);
    }
    SaveGame& Saves() { return SystemScreensOf(*engine)->save(); }
    SaveHeader Header(int slot) {
        SaveFile file;
        EXPECT_EQ(ReadSaveFile(dir / "save", slot, kThumbW, kThumbH, file), SlotRead::kLoaded);
        return file.header;
    }

    TempDir temp_;
    fs::path dir;
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    Scene* scene = nullptr;
    Sound* sound = nullptr;
    TextWindow* window = nullptr;
};

TEST_F(SavedGame, SlotCarriesAndLoadGivesBackVoicesFreeSpritesMaskAndPage) {
    const std::vector<std::string> lines = {
        "@TITLEMODE 0",
        "!G90=255",
        "!G94=255",
        "@BGZOOM 2000,0,100,100",
        "@BG BGP,0",
        "@SPR CA,CB,0",
        "@CV VA",
        ">ALICE",
        "Hello[cv VX]\\",
        "@CLS",  // the first page goes to the backlog
        "@CLRS 0",
        "@CHAR 3,CC,100,-50",
        "@TRANS_SPR 3,128",
        "@MASK RULE1",
        "@SELOOP RAIN,0",
        "@CV VB",
        ">BOB",
        "Second page\\",
        "!V1=1",
        "@SLEEP 500",  // saved here
        "@CHAR 4,CA,0,0",
        "@MASK RULE2",
        "@CV VC",
        ">CAROL",
        "Third page\\",
        "!V1=2",
        "@SLEEP 30000",  // loaded here
    };
    Start(lines);
    ASSERT_TRUE(RunUntilV1(1));
    ASSERT_TRUE(Saves().SaveSlot(1));

    const VariableStore& vars = engine->vars();
    ASSERT_NE(vars.S(150), 0) << "the background is zoomed";
    const SaveHeader h = Header(1);
    // The page: the voice of the CV command in its voice list, the speaker and the last voice.
    EXPECT_EQ(h.voices, "VB");
    EXPECT_EQ(h.speaker, "BOB");
    EXPECT_EQ(h.last_voice, "VB");
    EXPECT_EQ(h.mask, "RULE1");
    EXPECT_EQ(h.loop_sounds[0], "RAIN");
    // The free sprite with its place and opacity; the names CLRS left behind are not shown.
    EXPECT_EQ(h.characters[3], "CC,100,-50,128,0,0,0");
    EXPECT_EQ(h.characters[0], "");
    // The first page's entry: the sprite names and the line of their SPR, the zoomed background
    // with its zoom and target, the voice of the command before the voice marker of the text.
    ASSERT_EQ(h.backlog.size(), 1u);
    const BacklogRecord& entry = h.backlog[0];
    EXPECT_EQ(entry.text, "Hello");
    const auto sprLine = std::find(lines.begin(), lines.end(), "@SPR CA,CB,0") - lines.begin();
    EXPECT_EQ(entry.characters, "CA,CB," + std::to_string(sprLine));
    EXPECT_EQ(entry.background, "BGP," + std::to_string(vars.S(151)) + "," +
                                    std::to_string(vars.S(157)) + "," +
                                    std::to_string(vars.S(158)));
    EXPECT_EQ(entry.speaker_voices, "ALICE,VA,VX");

    // The game moves on to other sprites, mask, voice and page; then the slot is loaded.
    ASSERT_TRUE(RunUntilV1(2));
    ASSERT_TRUE(scene->freeSprite(4));
    ASSERT_EQ(sound->replayVoice(), "VC");
    ASSERT_EQ(Saves().LoadSlot(1), SlotLoad::kLoaded);

    EXPECT_EQ(scene->spriteCount(), -1);
    const auto placed = scene->freeSprite(3);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->name, "CC");
    EXPECT_EQ(placed->x, 100);
    EXPECT_EQ(placed->y, -50);
    EXPECT_EQ(placed->opacity, 128);
    EXPECT_FALSE(scene->freeSprite(4));
    EXPECT_EQ(scene->ruleName(), "RULE1");
    EXPECT_EQ(sound->replayVoice(), "VB");
    EXPECT_EQ(sound->lastVoiceName(), "VB");
    EXPECT_EQ(window->text().page().speaker, "BOB");
    EXPECT_EQ(window->text().page().voices, "VB");
    ASSERT_EQ(window->text().backlog().size(), 1);
    EXPECT_EQ(window->text().backlog().entries()[0].speakerAndVoices, "ALICE,VA,VX");
    // Saved again, the loaded game writes the same state.
    ASSERT_TRUE(Saves().SaveSlot(2));
    const SaveHeader again = Header(2);
    EXPECT_EQ(again.characters, h.characters);
    EXPECT_EQ(again.mask, h.mask);
    EXPECT_EQ(again.voices, h.voices);
    EXPECT_EQ(again.backlog, h.backlog);
}

TEST_F(SavedGame, MangaSymbolsAreSavedAndComeBackOnTheirSlots) {
    Start({"@TITLEMODE 0", "@SPR CA@BASE,CB,0", "@MANPU MORE,0", "@OBJECT HALT,1", "!V1=1",
           "@SLEEP 500", "@CLRS 0", "!V1=2", "@SLEEP 100000"},
          {{"_OBJECT",
            {"#RULE_ETC", ":BASE", "GRA:CC", "X5,W200", ":MORE", "TYPE:CONT", "Y9,W200", ":HALT",
             "TYPE:TOP,DEVOTE", "GRA:CC", "W3,X3,H"}}});
    ASSERT_TRUE(RunUntilV1(1));
    const MangaSymbols& symbols = scene->symbols();
    ASSERT_EQ(symbols.view(1).state, MangaSymbols::SlotState::kHalted);
    ASSERT_TRUE(Saves().SaveSlot(1));
    const SaveHeader h = Header(1);
    EXPECT_EQ(h.symbol_first[0], "MORE");
    EXPECT_EQ(h.symbol_second[0], "BASE");  // CONT keeps the symbol it continues
    EXPECT_EQ(h.symbol_first[1], "HALT");
    EXPECT_EQ(h.symbol_first[2], "");

    ASSERT_TRUE(RunUntilV1(2));
    ASSERT_EQ(symbols.view(0).state, MangaSymbols::SlotState::kIdle);
    ASSERT_EQ(Saves().LoadSlot(1), SlotLoad::kLoaded);
    EXPECT_EQ(symbols.runningName(0), "MORE");
    EXPECT_EQ(symbols.savedName(0), "BASE");
    EXPECT_EQ(symbols.view(0).state, MangaSymbols::SlotState::kRunning);
    EXPECT_EQ(symbols.view(0).pictureCount, 1);
    // A symbol that held the text is run through to its halt.
    EXPECT_EQ(symbols.view(1).state, MangaSymbols::SlotState::kHalted);
    EXPECT_EQ(symbols.view(1).x, 3);
    EXPECT_EQ(symbols.waitWord(), symbol_wait::kNone);
}

TEST_F(SavedGame, LoopingEffectStoppedByAMuteIsSavedAndComesBack) {
    Start({"@TITLEMODE 0", "!G90=255", "!G94=255", "@SELOOP RAIN,0", "!V1=1", "@SLEEP 30000"});
    ASSERT_TRUE(RunUntilV1(1));
    ASSERT_TRUE(sound->loopEffectActive(0));
    engine->vars().SetG(53, 1);  // everything muted, as the configuration screen sets it
    sound->ApplyMuteSettings();
    ASSERT_FALSE(sound->loopEffectActive(0));
    ASSERT_TRUE(Saves().SaveSlot(1));
    EXPECT_EQ(Header(1).loop_sounds[0], "RAIN");

    engine->vars().SetG(53, 0);
    ASSERT_EQ(Saves().LoadSlot(1), SlotLoad::kLoaded);
    EXPECT_TRUE(sound->loopEffectActive(0));
}

// A game saved without a rule picture gets none back: the one loaded since is released.
TEST_F(SavedGame, LoadOfASlotWithoutMaskReleasesTheRule) {
    Start({"@TITLEMODE 0", "!V1=1", "@SLEEP 500", "@MASK RULE2", "!V1=2", "@SLEEP 30000"});
    ASSERT_TRUE(RunUntilV1(1));
    ASSERT_TRUE(Saves().SaveSlot(1));
    ASSERT_TRUE(RunUntilV1(2));
    ASSERT_EQ(scene->ruleName(), "RULE2");
    ASSERT_EQ(Saves().LoadSlot(1), SlotLoad::kLoaded);
    EXPECT_EQ(scene->ruleName(), "");
}

// The quick-button actions reach the engine's parts: automatic mode, and the end-game
// confirmation, which then holds every further action.
TEST_F(SavedGame, PlayerActionsReachTheEngineParts) {
    Start({"@TITLEMODE 0", "!V1=1", "@SLEEP 30000"});
    ASSERT_TRUE(RunUntilV1(1));
    ASSERT_TRUE(engine->RunPlayerAction(4));
    EXPECT_NE(engine->state().autoMode, 0);
    ASSERT_TRUE(engine->RunPlayerAction(4));
    EXPECT_EQ(engine->state().autoMode, 0);
    ASSERT_TRUE(engine->RunPlayerAction(11));
    EXPECT_TRUE(engine->systemMenu().ConfirmationOpen());
    EXPECT_FALSE(engine->RunPlayerAction(4));
    EXPECT_EQ(engine->state().autoMode, 0);
}

}  // namespace
}  // namespace velt
