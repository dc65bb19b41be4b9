// Voice events against the real scene: a compiled start script queues picture changes timed
// from its voice, and the engine runs them frame by frame on the headless clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "archive/archive_writer.h"
#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "game/config_text.h"
#include "platform/audio_wav.h"
#include "platform/headless_media.h"
#include "scene/scene.h"
#include "script/compiler.h"
#include "script/container.h"
#include "sound/sound.h"
#include "support/engine_frames.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

class VoiceEventRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir);
        std::string error;
        auto config = BuildConfigFromText("screen.width = 320\nscreen.height = 240\n", &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
        media.SetClockStepPerPresent(16);
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(dir);
    }

    // `more` adds scripts besides "_START" (the symbols' "_OBJECT" table).
    void Start(const std::vector<std::string>& lines,
               std::map<std::string, std::vector<std::string>> more = {}) {
        more["_START"] = lines;
        auto archive = testing_support::CompileScriptArchive(more);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
        auto settings = ReadInstallationSettings(dir);
        ASSERT_TRUE(settings);
        engine = std::make_unique<Engine>(media, std::move(*settings));
        engine->SetSaveFolder(dir / "save");
        InstallScenePart(*engine);
        InstallSoundPart(*engine);
        engine->SetUpWindow();
        ASSERT_EQ(engine->RunStartup(), StartupResult::kStarted);
        scene = dynamic_cast<Scene*>(&engine->scene());
        sound = dynamic_cast<Sound*>(&engine->sound());
        ASSERT_NE(scene, nullptr);
        ASSERT_NE(sound, nullptr);
    }
    void Frame() { testing_support::RunOneFrame(*engine, media); }

    TempDir temp_;
    fs::path dir;
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    Scene* scene = nullptr;
    Sound* sound = nullptr;
};

TEST_F(VoiceEventRun, PictureEventsRunWhenTheVoiceHasPlayedTheirTime) {
    // Events run in game mode 1, also while the script waits for a click.
    Start({"@SYNC 16,B,S0F0,0",  // before the voice: dropped by it
           "@CV AKI0001", "@SYNC 48,T,S00F,1,0", "@SYNC 32,B,S00F,0", "@SYNC 64,F,S0F0", "@CLICK"});
    struct Step {
        std::string background, sprite1, face;
    };
    // The voice starts in frame 0 at 0 ms; frame n runs the events of n x 16 ms.
    const Step expected[] = {{"", "", ""}, {"", "", ""}, {"S00F", "", ""}, {"S00F", "S00F", ""}};
    for (const Step& want : expected) {
        Frame();
        EXPECT_EQ(scene->backgroundName(), want.background) << engine->state().frameCounter;
        EXPECT_EQ(scene->spriteName(1), want.sprite1) << engine->state().frameCounter;
        EXPECT_EQ(scene->faceName(), want.face) << engine->state().frameCounter;
    }
    // The sprite event's transition (effect 1 for 0) holds the script's frame, and the face
    // event with it; it runs once the transition is over.
    for (int i = 0; i < 120 && sound->voiceEvents().waiting() > 0; ++i) Frame();
    EXPECT_EQ(scene->faceName(), "S0F0");
    EXPECT_EQ(sound->voiceEvents().waiting(), 0u);
    EXPECT_EQ(sound->lastVoiceName(), "AKI0001");
}

// A voice event of kind M starts its symbol on its slot when the voice reaches its time, not
// before.
TEST_F(VoiceEventRun, SymbolEventStartsItsSymbolWhenTheVoiceReachesItsTime) {
    Start({"@CV AKI0001", "@SYNC 48,M,twinkle,2", "@CLICK"},
          {{"_OBJECT", {"#RULE_ETC", ":TWINKLE", "TYPE:ABS", "GRA:MARK", "X30,P1,W100,E"}}});
    using State = MangaSymbols::SlotState;
    // Frame n runs the events of n x 16 ms.
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        for (int slot = 0; slot < MangaSymbols::kSlots; ++slot)
            EXPECT_EQ(scene->symbols().view(slot).state, State::kIdle) << frame << " " << slot;
    }
    Frame();
    EXPECT_EQ(scene->symbols().runningName(2), "TWINKLE");
    Frame();
    const MangaSymbols::SlotView v = scene->symbols().view(2);
    EXPECT_EQ(v.state, State::kRunning);
    EXPECT_EQ(v.x, 30);  // its program runs
    for (int slot : {0, 1, 3, 4}) EXPECT_EQ(scene->symbols().view(slot).state, State::kIdle);
    EXPECT_EQ(sound->voiceEvents().waiting(), 0u);
}

// The effect command plays while the window is active, or with G57 set also while it is not.
TEST_F(VoiceEventRun, EffectsPlayInAnInactiveWindowOnlyWithTheSetting) {
    fs::create_directories(dir / "vt_se");
    PcmAudio beep;
    beep.samples.assign(44100 * 2, 100);
    ASSERT_TRUE(WriteFileAtomically(dir / "vt_se" / "BEEP.ogg", WavBytes(beep)));
    struct Case {
        bool active;
        int g57;
        bool plays;
    };
    for (const Case c : {Case{true, 0, true}, Case{false, 0, false}, Case{false, 1, true}}) {
        media.InjectWindowActive(c.active);
        Start({"!G57=" + std::to_string(c.g57), "@SE BEEP", "@CLICK"});
        Frame();
        EXPECT_EQ(sound->IsEffectPlaying(), c.plays) << c.active << " " << c.g57;
        engine.reset();
    }
}

}  // namespace
}  // namespace velt
