// A small compiled game run headless by velt with --audio-out: the voice command starts the voice
// in the frame that runs it, voice events follow the voice clock, UNTIL waits for the voice, and
// the music command keeps the track number for saves.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_io.h"
#include "engine/config_text.h"
#include "platform/audio_mixer.h"
#include "platform/audio_wav.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Constant-level sound stored as WAV data under the name the engine looks for.
void WriteTone(const fs::path& path, size_t frames, int16_t level) {
    PcmAudio a;
    a.channels = 2;
    a.sampleRate = AudioMixer::kRate;
    a.samples.assign(frames * 2, level);
    ASSERT_TRUE(WriteFileAtomically(path, WavBytes(a)));
}

class SoundRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("velt_sound_run_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "game" / "vt_cv");
        fs::create_directories(dir / "game" / "vt_se");
        std::string error;
        auto config = BuildConfigFromText("", &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "_CONFIG.VLT", *config));
        std::ofstream(dir / "game" / "vt_cv.vlt") << "marker";
    }
    void TearDown() override { fs::remove_all(dir); }

    void Script(const std::string& name, const std::string& text) {
        std::ofstream(dir / "src" / (name + ".S"), std::ios::binary) << text;
    }
    void Compile() {
        const std::string cmd = std::string(VELT_TOOL_PATH) + " compile " + (dir / "src").string() +
                                " --archive " + (dir / "game" / "vt_scr.vlt").string();
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    int Run(int frames, const std::string& input) {
        std::ofstream(dir / "input.txt") << input;
        const std::string cmd =
            std::string(VELT_PATH) + " " + (dir / "game").string() + " --headless --frames " +
            std::to_string(frames) + " --config-dir " + (dir / "cfg").string() + " --save-dir " +
            (dir / "save").string() + " --input " + (dir / "input.txt").string() + " --trace " +
            (dir / "trace.txt").string() + " --dump-vars " + (dir / "vars.txt").string() +
            " --audio-out " + (dir / "out.wav").string() + " 2>" + (dir / "err.txt").string();
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The frame in which the trace shows the first record of `kind`, -1 when none.
    int FrameOf(const std::string& kind) {
        for (const std::string& line : SplitLines(ReadText(dir / "trace.txt"))) {
            const size_t space = line.rfind(' ');
            if (line.substr(space + 1) == kind) return std::stoi(line);
        }
        return -1;
    }

    fs::path dir;
};

TEST_F(SoundRun, VoiceStartsInItsFrameAndItsEventsFollowTheVoiceClock) {
    WriteTone(dir / "game" / "vt_cv" / "AKI0001.ogg", 4410, 1000);  // 100 ms
    WriteTone(dir / "game" / "vt_se" / "RAIN.ogg", 44100, 500);
    Script("_start",
           "!G57=1\n!G90=255\n!G92=255\n!G93=255\n"
           "@CLICK\n"
           "@SYNC 16,S,RAIN\n"  // queued before the voice: dropped by it
           "@CV AKI0001\n"
           "@SYNC 48,S,RAIN\n"
           "@UNTIL CV\n"
           "!V1=1\n"
           "@MUSIC 3\n"
           "!V2=S808\n"
           "@MUSIC -4\n"
           "!V3=S808+10\n"
           "@STOP\n");
    Compile();
    ASSERT_EQ(Run(40, "5 click 10 10\n"), 0) << ReadText(dir / "err.txt");

    const int cvFrame = FrameOf("CV");
    ASSERT_GE(cvFrame, 5);
    std::vector<std::string> story;
    for (const std::string& line : SplitLines(ReadText(dir / "vars.txt")))
        if (line[0] == 'V') story.push_back(line);
    EXPECT_EQ(story, (std::vector<std::string>{"V1=1", "V2=3", "V3=10"}));
    // UNTIL held the script while the voice played its 100 ms: the frame that finds it ended
    // (seven frames of 16 ms on) ends the wait, and the script steps on in the frame after.
    EXPECT_EQ(FrameOf("MUSIC"), cvFrame + 8);

    auto bytes = ReadWholeFile(dir / "out.wav");
    ASSERT_TRUE(bytes);
    PcmAudio out;
    ASSERT_TRUE(ParseWav(*bytes, &out, nullptr));
    ASSERT_EQ(out.samples.size(), size_t{2 * (44100 * 40 * 16 / 1000)});  // 40 frames of 16 ms
    size_t first = 0;
    while (first < out.samples.size() && out.samples[first] == 0) ++first;
    const size_t voiceStart = size_t(cvFrame) * 16 * 44100 / 1000;
    EXPECT_EQ(first / 2, voiceStart);
    // Full volumes after the master volume: 255 x 255 / 256 = 254.
    const int voice = (1000 * AudioMixer::VolumeGain(254)) >> 16;
    const int rain = (500 * AudioMixer::VolumeGain(254)) >> 16;
    auto at = [&](size_t frame) { return int(out.samples[2 * frame]); };
    EXPECT_EQ(at(voiceStart), voice);
    // The event at 48 ms starts the second sound three frames after the voice.
    const size_t eventStart = size_t(cvFrame + 3) * 16 * 44100 / 1000;
    EXPECT_EQ(at(eventStart - 1), voice);
    EXPECT_EQ(at(eventStart), voice + rain);
}

}  // namespace
}  // namespace velt
