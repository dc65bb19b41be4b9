// The start-up sequence in process: a game folder written by hand, run on the headless media.
#include <gtest/gtest.h>

#include "archive/archive_writer.h"
#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "game/config_text.h"
#include "platform/headless_media.h"
#include "script/compiler.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary game folder holding a configuration file, into which it writes
// a script archive and from which it builds engines; the one headless media is shared by every
// engine a test makes, so keys injected on it stay in effect for later starts.
class Startup : public ::testing::Test {
  protected:
    // The configuration binds option group 0 to variable 5; tests that need other settings
    // overwrite this file before they start an engine.
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir);
        auto config = BuildConfigFromText("option_group.0.variable = 5\n", nullptr);
        ASSERT_TRUE(config);
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
    }

    // Each pair is a script name and its source lines; the archive overwrites vt_scr.vlt, so a
    // second call in the same test replaces the first one's scripts.
    void Scripts(const std::vector<std::pair<std::string, std::vector<std::string>>>& sources) {
        auto archive = testing_support::CompileScriptArchive(sources);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
    }
    // Settings are read afresh on each call, so folder changes made after SetUp are seen. No
    // standard subsystems are installed here. Startup reports kStarted even when it hits a fatal
    // error; the failure shows only through fatalError() and quitRequested.
    std::unique_ptr<Engine> Start() {
        auto settings = ReadInstallationSettings(dir);
        EXPECT_TRUE(settings);
        auto engine = std::make_unique<Engine>(media, std::move(*settings));
        engine->SetSaveFolder(dir / "save");
        EXPECT_EQ(engine->RunStartup(), StartupResult::kStarted);
        return engine;
    }

    // Declared before `dir`, which SetUp copies from its path.
    TempDir temp_;
    fs::path dir;
    HeadlessMedia media;
};

// A subsystem installed over one of the engine's own parts takes the frame loop and the part
// drops out of the typed parts; the part's commands, bound to it, still find it alive.
TEST_F(Startup, ASubsystemInstalledOverAStandardPartDetachesIt) {
    Scripts({{"_START", {"@BG S000,0", "!V1=1"}}});
    auto settings = ReadInstallationSettings(dir);
    ASSERT_TRUE(settings);
    Engine engine(media, std::move(*settings));
    engine.SetSaveFolder(dir / "save");
    InstallStandardSubsystems(engine);
    ASSERT_NE(engine.parts().scene, nullptr);
    struct CountingScene : SceneSystem {
        int composed = 0;
        void Compose() override { ++composed; }
    };
    auto fake = std::make_unique<CountingScene>();
    CountingScene* scene = fake.get();
    // The replacement is installed after the standard parts, so the scene slot of the typed parts
    // becomes null while the other parts, such as sound, stay.
    engine.Install(std::unique_ptr<SceneSystem>(std::move(fake)));
    EXPECT_EQ(engine.parts().scene, nullptr);
    EXPECT_NE(engine.parts().sound, nullptr);

    ASSERT_EQ(engine.RunStartup(), StartupResult::kStarted);
    // Three frames: a nonzero compose count shows the fake scene took the frame loop, and V1 shows
    // the start script still ran through the detached part's commands.
    engine.RunMainLoop(3);
    EXPECT_GT(scene->composed, 0);
    EXPECT_EQ(engine.vars().ReadVariable(1), 1);
}

TEST_F(Startup, LoadsStartScriptLayoutAndSetTablesAndResetsTheGameState) {
    Scripts({{"_START", {"!V1=1"}},
             {"_SYSTEM", {"#RULE_ETC", "SIDE_MENU:5,0,40,720"}},
             {"_SPRSET", {"#RULE_SPR", "PREFIX:A,", "{", "BODY:B,b", "FACE:F,f", "}", "#END"}}});
    auto engine = Start();
    EXPECT_FALSE(engine->fatalError());
    EXPECT_EQ(engine->state().quitRequested, 0);
    EXPECT_EQ(engine->state().gameMode, mode::kScript);
    EXPECT_TRUE(engine->systemLayout().HasSideMenu());
    // The single sprite set name joins '#', the prefix A and the first letters of the two entries,
    // B and F.
    EXPECT_EQ(engine->definitions().setNames(DefinitionMode::kSprites),
              std::vector<std::string>{"#ABF"});
    EXPECT_TRUE(engine->definitions().setTable(DefinitionMode::kBackgrounds).empty());
    EXPECT_TRUE(fs::is_directory(dir / "save"));

    // No text colours in the settings: white, grey and yellow, opaque.
    VariableStore& v = engine->vars();
    EXPECT_EQ(static_cast<uint32_t>(v.S(30)), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(v.S(31)), 0xFFC0C0C0u);
    EXPECT_EQ(static_cast<uint32_t>(v.S(33)), 0xFFFFFF00u);
    // The option group's variable receives its configuration value at every reset.
    v.SetG(86, 7);
    v.WriteVariable(2, 9);
    engine->ResetGameState();
    EXPECT_EQ(v.ReadVariable(5), 7);
    EXPECT_EQ(v.ReadVariable(2), 0);

    // One interpreter step runs the start script's only command.
    engine->interpreter().Step();
    EXPECT_EQ(v.ReadVariable(1), 1);
}

TEST_F(Startup, FatalWithoutStartScriptAndOnShiftHeld) {
    Scripts({{"OTHER", {"!V1=1"}}});
    // With no _START script, startup still returns kStarted but flags a fatal error and requests a
    // quit.
    auto missing = Start();
    EXPECT_TRUE(missing->fatalError());
    EXPECT_EQ(missing->state().quitRequested, 1);

    Scripts({{"_START", {"!V1=1"}}});
    // Shift held at start-up aborts before any archive is opened, so the loader stays null.
    media.InjectKey(key::kLeftShift, true);
    auto shifted = Start();
    EXPECT_TRUE(shifted->fatalError());
    EXPECT_EQ(shifted->loader(), nullptr);  // it stopped before opening the archives
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

TEST_F(Startup, FirstRunTakesTheInstallationVolumesAndKeepsSavedOnes) {
    // Five default volumes for the installation, which land in G90 to G94 when no saved global
    // data exists.
    auto config = BuildConfigFromText(
        "defaults.volume.0 = 255\ndefaults.volume.1 = 200\ndefaults.volume.2 = 180\n"
        "defaults.volume.3 = 150\ndefaults.volume.4 = 100\n",
        nullptr);
    ASSERT_TRUE(config);
    ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
    Scripts({{"_START", {"!V1=1"}}});

    auto first = Start();
    const int expected[5] = {255, 200, 180, 150, 100};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(first->vars().G(90 + i), expected[i]) << i;

    // Volumes read from the global data are the player's own: kept, even 0.
    struct SavedVolume : SaveService {
        explicit SavedVolume(VariableStore& v) : vars(v) {}
        VariableStore& vars;
        bool ReadGlobalData() override {
            vars.SetG(92, 40);
            return true;
        }
    };
    auto settings = ReadInstallationSettings(dir);
    ASSERT_TRUE(settings);
    Engine saved(media, std::move(*settings));
    saved.SetSaveFolder(dir / "save");
    saved.Install(std::unique_ptr<SaveService>(std::make_unique<SavedVolume>(saved.vars())));
    ASSERT_EQ(saved.RunStartup(), StartupResult::kStarted);
    EXPECT_EQ(saved.vars().G(90), 0);
    EXPECT_EQ(saved.vars().G(92), 40);
}

}  // namespace
}  // namespace velt

namespace velt {
namespace {

TEST_F(Startup, ASaveFolderThatCameWithTheGameIsUsedInAnyLetterCase) {
    fs::create_directories(dir / "SAVE");
    auto settings = ReadInstallationSettings(dir);
    ASSERT_TRUE(settings);
    // The settings are copied rather than moved, because the second engine is built from them too;
    // the constructor picks the save folder.
    EXPECT_EQ(Engine(media, *settings).saveFolder(), dir / "SAVE");
    fs::remove(dir / "SAVE");
    // Without the upper-case folder, the path falls back to lower-case "save".
    EXPECT_EQ(Engine(media, *settings).saveFolder(), dir / "save");
}

}  // namespace
}  // namespace velt
