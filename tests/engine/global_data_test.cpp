// The global data file across a start and its exit, with the engine's own subsystems in process:
// when it is read, which configuration values a first run takes, and when the exit may write it.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "game/config_text.h"
#include "platform/headless_media.h"
#include "save/save_files.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

class GlobalData : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir / "save");
        Config("");
    }

    void Config(const std::string& text) {
        std::string error;
        auto config = BuildConfigFromText(text, &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
    }
    void Scripts(const std::vector<std::pair<std::string, std::vector<std::string>>>& sources) {
        auto archive = testing_support::CompileScriptArchive(sources);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
    }
    fs::path GlobalFile() const { return dir / "save" / kGlobalFileName; }
    // A global file of a player who has played before: own volumes, speed and persistent values.
    std::vector<uint8_t> PlayedGlobalFile() {
        VariableStore v;
        for (size_t g = 90; g < 95; ++g) v.SetG(g, 150);
        v.SetG(58, 40);
        v.SetG(10, 90);
        v.SetG(3, 12345);
        v.banks().b[20005] = 7;
        v.banks().b[29999] = 200;
        v.SetE(5, true);
        v.SetReadFlag(77);
        return BuildGlobalFile(v, {}, false);
    }

    // Starts the game and runs it for a few passes; then the exit path.
    std::unique_ptr<Engine> Run(int passes = 3) {
        auto settings = ReadInstallationSettings(dir);
        EXPECT_TRUE(settings);
        auto engine = std::make_unique<Engine>(media, std::move(*settings));
        engine->SetSaveFolder(dir / "save");
        InstallStandardSubsystems(*engine);
        engine->SetUpWindow();
        EXPECT_EQ(engine->RunStartup(), StartupResult::kStarted);
        engine->RunMainLoop(passes);
        return engine;
    }

    TempDir temp_;
    fs::path dir;
    HeadlessMedia media;
};

TEST_F(GlobalData, AStartThatEndsEarlyOrAnUnusableFileLeavesTheFileAsItWas) {
    const std::vector<uint8_t> played = PlayedGlobalFile();
    std::vector<uint8_t> damaged = played;
    damaged[kGlobalGOffset] ^= 1;  // the checksum no longer holds
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool archives, shift;
        bool read;  // the values reached the engine
    } cases[] = {
        {"archives missing", played, false, false, true},
        {"safe start (left Shift held)", played, true, true, true},
        {"damaged file, a whole run", damaged, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir / "vt_scr.vlt");
        if (c.archives) Scripts({{"_START", {"!G4=1"}}});
        ASSERT_TRUE(WriteFileAtomically(GlobalFile(), c.file));
        media.InjectKey(key::kLeftShift, c.shift);
        auto engine = Run();
        media.InjectKey(key::kLeftShift, false);
        EXPECT_EQ(engine->fatalError(), !c.archives || c.shift);
        EXPECT_EQ(ReadWholeFile(GlobalFile()), c.file);
        VariableStore& v = engine->vars();
        EXPECT_EQ(v.G(58) == 40, c.read);
        EXPECT_EQ(v.banks().b[20005] == 7, c.read);
        EXPECT_EQ(v.IsRead(77), c.read);
    }
}

TEST_F(GlobalData, ANormalRunReadsTheFileFirstAndWritesItAtExit) {
    Scripts({{"_START", {"!G4=9"}}});
    ASSERT_TRUE(WriteFileAtomically(GlobalFile(), PlayedGlobalFile()));
    auto engine = Run();
    EXPECT_FALSE(engine->fatalError());
    EXPECT_EQ(engine->vars().G(58), 40);  // the player's own values, not the installation's
    EXPECT_EQ(engine->vars().G(90), 150);
    EXPECT_EQ(engine->vars().G(10), 90);

    VariableStore after;
    ASSERT_EQ(ReadGlobalData(dir / "save", after, {}), GlobalLoad::kLoaded);
    EXPECT_EQ(after.G(4), 9);  // written by the script during this run
    EXPECT_EQ(after.G(3), 12345);
    EXPECT_EQ(after.G(58), 40);
    EXPECT_EQ(after.banks().b[20005], 7);
    EXPECT_EQ(after.banks().b[29999], 200);
    EXPECT_TRUE(after.TestE(5));
    EXPECT_TRUE(after.IsRead(77));
    engine.reset();

    // A first run, and one whose file is lost before the archives are found, create the file.
    for (bool archives : {true, false}) {
        SCOPED_TRACE(archives ? "first run" : "first run without archives");
        if (!archives) fs::remove(dir / "vt_scr.vlt");
        fs::remove(GlobalFile());
        Run();
        EXPECT_TRUE(fs::exists(GlobalFile()));
    }
}

TEST_F(GlobalData, AFirstRunTakesTheInstallationAndLayoutDefaults) {
    Config(
        "defaults.volume.0 = 255\ndefaults.volume.2 = 180\n"
        "defaults.filter_volume.0 = 200\ndefaults.filter_volume.31 = 100\n"
        "defaults.message_speed = 90\ndefaults.auto_speed = 60\n");
    // The layout's speed buttons make G58 and G69 button indexes; a voice-filter row's default
    // fills only a setting that is still 0.
    Scripts({{"_START", {"!V1=1"}},
             {"_SYSTEM",
              {"#RULE_ETC", "TEXT_SPD:3,2,40,20,100,500,60,150,500,120,200,500,255",
               "FLT00:A,10,10,50", "FLT03:B,10,40,77"}}});

    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::map<size_t, int> expected;
    } cases[] = {
        {"first run",
         [&] { fs::remove(GlobalFile()); },
         {{90, 255}, {91, 0}, {92, 180}, {10, 200}, {41, 100}, {13, 77}, {58, 2}, {69, 60}}},
        // Volumes saved all at 0 count as never set; the saved speed is the player's.
        {"saved file without volumes",
         [&] {
             VariableStore v;
             v.SetG(58, 1);
             v.SetG(69, 30);
             ASSERT_TRUE(WriteFileAtomically(GlobalFile(), BuildGlobalFile(v, {}, false)));
         },
         {{90, 255}, {92, 180}, {10, 200}, {41, 100}, {13, 77}, {58, 1}, {69, 30}}},
        // Any saved volume keeps all of them, even those at 0.
        {"saved file with volumes",
         [&] {
             VariableStore v;
             v.SetG(91, 40);
             v.SetG(11, 5);
             ASSERT_TRUE(WriteFileAtomically(GlobalFile(), BuildGlobalFile(v, {}, false)));
         },
         {{90, 0}, {91, 40}, {10, 50}, {11, 5}, {41, 0}, {13, 77}, {58, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        auto engine = Run(1);
        for (const auto& [g, value] : c.expected) EXPECT_EQ(engine->vars().G(g), value) << "G" << g;
    }
}

}  // namespace
}  // namespace velt
