// A small compiled game run headless by velt with --audio-out: the voice command starts the voice
// in the frame that runs it, voice events follow the voice clock, UNTIL waits for the voice, and
// the music command keeps the track number for saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/file_io.h"
#include "game/config_text.h"
#include "platform/audio_mixer.h"
#include "platform/audio_wav.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

using testing_support::ReadText;
using testing_support::SplitLines;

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
        dir = temp_.path();
        fs::create_directories(dir / "src");
        fs::create_directories(dir / "game" / "vt_cv");
        fs::create_directories(dir / "game" / "vt_se");
        std::string error;
        auto config = BuildConfigFromText("", &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "_CONFIG.VLT", *config));
        std::ofstream(dir / "game" / "vt_cv.vlt") << "marker";
    }

    void Script(const std::string& name, const std::string& text) {
        std::ofstream(dir / "src" / (name + ".S"), std::ios::binary) << text;
    }
    void Compile() {
        EXPECT_EQ(testing_support::CompileWithTool(VELT_TOOL_PATH, dir / "src",
                                                   dir / "game" / "vt_scr.vlt"),
                  "");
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
    // The frames in which the trace shows a record of `kind`, in order.
    std::vector<int> FramesOf(const std::string& kind) {
        std::vector<int> frames;
        for (const std::string& line : SplitLines(ReadText(dir / "trace.txt"))) {
            const size_t space = line.rfind(' ');
            if (line.substr(space + 1) == kind) frames.push_back(std::stoi(line));
        }
        return frames;
    }
    int FrameOf(const std::string& kind) {
        auto frames = FramesOf(kind);
        return frames.empty() ? -1 : frames[0];
    }
    // The left channel of the mixed output, read from the WAV file.
    std::vector<int16_t> Left() {
        auto bytes = ReadWholeFile(dir / "out.wav");
        PcmAudio out;
        if (!bytes || !ParseWav(*bytes, &out, nullptr)) return {};
        std::vector<int16_t> left;
        for (size_t i = 0; i < out.samples.size(); i += 2) left.push_back(out.samples[i]);
        return left;
    }

    TempDir temp_;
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

// In fast-forward (Ctrl held) the voice command plays nothing.
TEST_F(SoundRun, FastForwardSkipsTheVoice) {
    WriteTone(dir / "game" / "vt_cv" / "AKI0001.ogg", 4410, 1000);
    Script("_start", "!G90=255\n!G92=255\n@CLICK\n@CV AKI0001\n@STOP\n");
    Compile();
    for (bool ctrl : {false, true}) {
        const std::string input = std::string(ctrl ? "0 hold-ctrl 30\n" : "") + "5 click 10 10\n";
        ASSERT_EQ(Run(20, input), 0) << ReadText(dir / "err.txt");
        ASSERT_GE(FrameOf("CV"), 0);
        const std::vector<int16_t> left = Left();
        ASSERT_FALSE(left.empty());
        const bool heard = std::any_of(left.begin(), left.end(), [](int16_t v) { return v != 0; });
        EXPECT_EQ(heard, !ctrl);
    }
}

// Effects, looping effects, background voices and multi sounds started and stopped by their
// commands, seen as the sum of constant levels in the mixed output.
TEST_F(SoundRun, EffectLoopBackgroundAndMultiCommandsStartAndStopTheirChannels) {
    WriteTone(dir / "game" / "vt_se" / "BEEP.ogg", 44100 * 2, 100);
    WriteTone(dir / "game" / "vt_se" / "RAIN.ogg", 44100, 400);
    WriteTone(dir / "game" / "vt_cv" / "BGV.ogg", 44100, 1600);
    WriteTone(dir / "game" / "vt_se" / "DING.ogg", 44100 * 2, 800);
    Script("_start",
           "!G90=255\n!G93=255\n!G94=255\n"
           "@CLICK\n"
           "@SE BEEP\n@SELOOP RAIN,1\n@BGCV BGV\n@MULTI DING\n"
           "@CLICK\n"
           "@SELOOP 0,1\n@BGCV OFF\n"  // "0" is no name: the slot stops
           "@CLICK\n"
           "@SEOFF\n@MULTI OFF\n@LPSEFI RAIN,600,2\n"  // SEOFF without a slot: the effect too
           "@CLICK\n"
           "@LPSEFO 600,0\n"
           "@STOP\n");
    Compile();
    ASSERT_EQ(Run(80, "5 click 10 10\n15 click 10 10\n25 click 10 10\n45 click 10 10\n"), 0)
        << ReadText(dir / "err.txt");
    const std::vector<int> steps = FramesOf("CLICK");
    ASSERT_EQ(steps.size(), 4u) << ReadText(dir / "trace.txt");
    const std::vector<int16_t> left = Left();
    ASSERT_EQ(left.size(), size_t(44100 * 80 * 16 / 1000));
    auto level = [](int v) { return (v * AudioMixer::VolumeGain(254)) >> 16; };
    // The mix in the middle of a frame.
    auto at = [&](int frame) { return int(left[size_t(frame) * 16 * 441 / 10 + 350]); };

    const int started = FrameOf("SE");
    ASSERT_GT(started, steps[0]);
    EXPECT_EQ(at(started - 1), 0);
    EXPECT_EQ(at(started + 2), level(100) + level(400) + level(1600) + level(800));
    const std::vector<int> bgcv = FramesOf("BGCV");
    ASSERT_EQ(bgcv.size(), 2u);
    const int stopped = bgcv[1];
    ASSERT_GT(stopped, started);
    EXPECT_EQ(at(stopped + 4), level(100) + level(800));  // the looping effect faded out in 33 ms
    const int off = FrameOf("SEOFF");
    ASSERT_GT(off, stopped);
    EXPECT_LT(at(off + 1), level(400) / 10);  // the effect and multi sound stopped at once
    // The fade-in of 600 ms takes ten frames; then the slot plays at its full level.
    EXPECT_LT(at(off + 3), level(400) / 2);
    EXPECT_EQ(at(off + 12), level(400));
    const int fadeOut = FrameOf("LPSEFO");
    ASSERT_GT(fadeOut, off + 12);
    EXPECT_EQ(at(fadeOut - 1), level(400));
    EXPECT_GT(at(fadeOut + 3), 0);
    EXPECT_EQ(at(fadeOut + 12), 0);
}

}  // namespace
}  // namespace velt
