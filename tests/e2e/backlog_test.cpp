// The backlog with the engine's own parts: what fills and empties it in a running game.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "game/config_text.h"
#include "platform/headless_media.h"
#include "support/script_archive.h"
#include "text/message_window.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

class BacklogGame : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("velt_backlog_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::string error;
        auto config = BuildConfigFromText(
            "screen.preset = 255\nscreen.width = 320\nscreen.height = 240\n", &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
        media.SetClockStepPerPresent(16);
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(dir);
    }

    void Start(const std::vector<std::string>& lines) {
        std::map<std::string, std::vector<std::string>> scripts{{"_START", lines}};
        auto archive = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
        auto settings = ReadInstallationSettings(dir);
        ASSERT_TRUE(settings);
        engine = std::make_unique<Engine>(media, std::move(*settings));
        engine->SetSaveFolder(dir / "save");
        InstallStandardSubsystems(*engine);
        engine->SetUpWindow();
        ASSERT_EQ(engine->RunStartup(), StartupResult::kStarted);
        window = engine->parts().window;
        ASSERT_TRUE(window);
    }
    void Frame() {
        engine->state().frameStartMillis = media.GetMillis();
        engine->RunGameFrame();
        media.PresentFrame();
        ++engine->state().frameCounter;
    }
    ::testing::AssertionResult RunUntilV1(int value) {
        for (int i = 0; i < 200; ++i) {
            if (engine->vars().banks().v[1] == value) return ::testing::AssertionSuccess();
            Frame();
        }
        return ::testing::AssertionFailure() << "V1 never became " << value;
    }
    const Backlog& backlog() { return window->text().backlog(); }

    fs::path dir;
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    TextWindow* window = nullptr;
};

TEST_F(BacklogGame, PagesGoInAndANewGameEmptiesIt) {
    Start({"@TITLEMODE 0", "First\\", "@CLS", "Second\\", "@CLS", "!V1=1", "@SLEEP 500",
           "@GAMEINIT", "!V1=2", "@SLEEP 100000"});
    ASSERT_TRUE(RunUntilV1(1));
    ASSERT_EQ(backlog().size(), 2);
    EXPECT_EQ(backlog().entries()[0].text, "First");
    EXPECT_EQ(backlog().entries()[1].text, "Second");
    ASSERT_TRUE(RunUntilV1(2));
    EXPECT_TRUE(backlog().empty());
}

}  // namespace
}  // namespace velt
