// The configuration screen in a compiled game run headless by velt: CONFIG opens it, a click on
// the master volume changes the mixed --audio-out output at once, the kept value is written to
// the global data file and is there again after a restart, and a cancelled change is not.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "game/config_text.h"
#include "platform/audio_mixer.h"
#include "platform/audio_wav.h"
#include "platform/headless_media.h"
#include "support/engine_frames.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

using testing_support::ReadText;
using testing_support::SplitLines;

constexpr int16_t kRainLevel = 500;

class ConfigRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "game" / "vt_se");
        std::string error;
        // A 100-pixel master volume bar, "keep" and "cancel" buttons.
        auto config = BuildConfigFromText(
            "control.23 = 100,100,200,116\n"
            "control.64 = 400,400,460,430\n"
            "control.65 = 470,400,530,430\n"
            "defaults.volume.0 = 255\n"
            "defaults.volume.4 = 255\n",
            &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "_CONFIG.VLT", *config));
        PcmAudio rain;
        rain.channels = 2;
        rain.sampleRate = AudioMixer::kRate;
        rain.samples.assign(44100 * 2, kRainLevel);
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "vt_se" / "RAIN.ogg", WavBytes(rain)));
        std::ofstream(dir / "src" / "_start.S", std::ios::binary)
            << "@SELOOP RAIN,0\n@CONFIG\n!V1=1\n@SLEEP 30000\n";
        EXPECT_EQ(testing_support::CompileWithTool(VELT_TOOL_PATH, dir / "src",
                                                   dir / "game" / "vt_scr.vlt"),
                  "");
    }

    int Run(int frames, const std::string& input) {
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

    // The left sample in the middle of game frame `frame`.
    int LeftAt(int frame) {
        auto bytes = ReadWholeFile(dir / "out.wav");
        PcmAudio out;
        if (!bytes || !ParseWav(*bytes, &out, nullptr)) return -1;
        const size_t at = (static_cast<size_t>(frame) * 16 + 8) * 44100 / 1000;
        return at * 2 < out.samples.size() ? out.samples[at * 2] : -1;
    }

    bool HasVar(const std::string& line) {
        for (const std::string& l : SplitLines(ReadText(dir / "vars.txt")))
            if (l == line) return true;
        return false;
    }

    TempDir temp_;
    fs::path dir;
};

TEST_F(ConfigRun, AVolumeChangeReachesTheOutputAtOnceAndSurvivesARestart) {
    // The middle of the bar gives 127; "keep" closes the screen and the script goes on.
    ASSERT_EQ(Run(70, "30 click 150 108\n50 click 410 410\n"), 0) << ReadText(dir / "err.txt");
    // The looping effect at full volume under the full master volume: 255 x 255 / 256 = 254.
    EXPECT_EQ(LeftAt(20), (kRainLevel * AudioMixer::VolumeGain(254)) >> 16);
    // From the frame of the click on: 255 x 127 / 256 = 126.
    EXPECT_EQ(LeftAt(31), (kRainLevel * AudioMixer::VolumeGain(126)) >> 16);
    EXPECT_EQ(LeftAt(65), (kRainLevel * AudioMixer::VolumeGain(126)) >> 16)
        << "the effect that was playing goes on after the screen closes";
    EXPECT_TRUE(HasVar("G90=127"));
    EXPECT_TRUE(HasVar("V1=1")) << "the script goes on once the screen is closed";

    // A new run reads the kept value from the global data file.
    ASSERT_EQ(Run(10, ""), 0) << ReadText(dir / "err.txt");
    EXPECT_TRUE(HasVar("G90=127"));
    EXPECT_EQ(LeftAt(8), (kRainLevel * AudioMixer::VolumeGain(126)) >> 16);
}

TEST_F(ConfigRun, ACancelledChangeIsUndoneForTheOutputAndTheNextRun) {
    ASSERT_EQ(Run(70, "30 click 100 108\n50 click 480 410\n"), 0) << ReadText(dir / "err.txt");
    EXPECT_EQ(LeftAt(40), 0) << "master volume 0 while the screen is open";
    EXPECT_EQ(LeftAt(65), (kRainLevel * AudioMixer::VolumeGain(254)) >> 16);
    EXPECT_TRUE(HasVar("G90=255"));
    ASSERT_EQ(Run(10, ""), 0) << ReadText(dir / "err.txt");
    EXPECT_TRUE(HasVar("G90=255"));
}

// The screen opened over a message window the player had hidden: the window comes back with it,
// and is there when the screen closes.
TEST(ConfigInGame, AWindowHiddenByThePlayerIsShownAgain) {
    TempDir temp;
    const fs::path dir = temp.path();
    std::string error;
    auto config = BuildConfigFromText("control.64 = 10,10,50,30\n", &error);
    ASSERT_TRUE(config) << error;
    ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
    const std::map<std::string, std::vector<std::string>> scripts{
        {"_START", {"@TITLEMODE 0", "!G58=255", "Text\\", "!V1=1", "@SLEEP 30000"}}};
    auto archive = testing_support::CompileScriptArchive(scripts);
    ASSERT_TRUE(archive);
    ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
    auto settings = ReadInstallationSettings(dir);
    ASSERT_TRUE(settings);
    HeadlessMedia media;
    media.SetClockStepPerPresent(16);
    Engine engine(media, std::move(*settings));
    engine.SetSaveFolder(dir / "save");
    InstallStandardSubsystems(engine);
    engine.SetUpWindow();
    ASSERT_EQ(engine.RunStartup(), StartupResult::kStarted);
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) testing_support::RunOneFrame(engine, media);
    };
    ASSERT_TRUE(testing_support::RunUntilV1(engine, media, 1));

    engine.HideMessageWindow();
    frames(80);
    ASSERT_EQ(engine.vars().S(sword::kWindowShown), 0);
    engine.OpenOverlay(overlay::kConfig);
    ASSERT_EQ(engine.state().overlayScreen, overlay::kConfig);
    frames(60);
    engine.state().mouseX = 20;
    engine.state().mouseY = 20;
    engine.HandlePointerMove();
    engine.HandleMousePress(kMouseLeft);  // "keep"
    EXPECT_EQ(engine.state().overlayScreen, overlay::kNone);
    frames(60);
    EXPECT_EQ(engine.vars().S(sword::kWindowShown), 1);
    engine.Shutdown();
}

}  // namespace
}  // namespace velt
