// ANIM and BG_ANIM run by compiled scripts on the headless engine: the search for numbered picture
// sequences, their timing, the end of a sequence and its click, the looping background, and
// movies from the game folder and from the movie archive, whose pictures on screen must be the
// decoder's own pictures of that moment. Damaged movie files end cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "game/config_text.h"
#include "platform/audio_wav.h"
#include "platform/headless_media.h"
#include "platform/image_file.h"
#include "platform/movie_decoder.h"
#include "scene/scene.h"
#include "script/run_states.h"
#include "support/engine_frames.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

const std::string kDemoMovies = std::string(VELT_SOURCE_DIR) + "/games/demo/movies/";

// The colour of picture `number` of a sequence in folder `folder` (0..2), so a screen pixel tells
// which file is shown.
uint32_t FrameColour(int folder, int number) {
    return 0xFF000000u | (static_cast<uint32_t>(40 + 80 * folder) << 16) |
           (static_cast<uint32_t>(number * 5 % 256) << 8) | 0x33u;
}

class AnimationRun : public ::testing::Test {
  protected:
    void SetUp() override { dir = temp_.path(); }
    void TearDown() override { engine.reset(); }

    // Writes `count` numbered pictures NAME + n (in `digits` digits) + ".JPG" into `folder`.
    // They are PNG files by content, which the picture loader reads whatever the name says.
    void WriteFrames(const std::string& folder, const std::string& name, int digits, int count,
                     int colourFolder) {
        fs::create_directories(dir / folder);
        for (int n = 1; n <= count; ++n) {
            Surface s(8, 8, FrameColour(colourFolder, n), false);
            char file[64];
            std::snprintf(file, sizeof file, "%s%0*d.JPG", name.c_str(), digits, n);
            ASSERT_TRUE(SaveSurfacePng(s, (dir / folder / file).string()));
        }
    }

    void Start(const std::vector<std::string>& start, int width = 320, int height = 240) {
        std::string error;
        auto config =
            BuildConfigFromText("screen.preset = 255\nscreen.width = " + std::to_string(width) +
                                    "\nscreen.height = " + std::to_string(height) + "\n",
                                &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
        const std::map<std::string, std::vector<std::string>> scripts{{"_START", start}};
        auto archive = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
        media.SetClockStepPerPresent(16);
        engine = testing_support::StartStandardEngine(media, dir, dir / "save");
        ASSERT_TRUE(engine);
        scene = dynamic_cast<Scene*>(&engine->scene());
        ASSERT_NE(scene, nullptr);
    }

    void Frame() { testing_support::RunOneFrame(*engine, media); }
    uint32_t At(int x, int y) const { return media.BackBuffer().At(x, y); }
    int V(int n) { return engine->vars().banks().v[static_cast<size_t>(n)]; }
    // A click in the picture, pressed before the next frame and let go after it.
    void Click() {
        media.AddScriptedEvents(
            {{media.FramesPresented(), ScriptedEvent::Kind::kClick, 10, 10, 0, {}}});
    }

    TempDir temp_;
    fs::path dir;
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    Scene* scene = nullptr;
};

// The folders are searched in order and a sequence's digit count is found through its frame
// 10^(d-1); every frame comes from the folder where it was found.
TEST_F(AnimationRun, FrameSequenceFolderAndDigitSearch) {
    struct Case {
        const char* what;
        std::vector<std::tuple<const char*, int, int>> sequences;  // folder, digits, count
        int wantFolder;                                            // -1: nothing plays
    };
    const Case cases[] = {
        {"two digits in VT_JPG (found by its tenth file)", {{"VT_JPG", 2, 12}}, 0},
        {"one digit in VT_JPG2", {{"VT_JPG2", 1, 3}}, 1},
        {"three digits in VT_JPG3", {{"VT_JPG3", 3, 100}}, 2},
        {"the first folder wins", {{"VT_JPG2", 1, 3}, {"VT_JPG", 2, 12}}, 0},
        {"two digits without a tenth picture is not found", {{"VT_JPG", 2, 9}}, -1},
        {"no pictures at all", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine.reset();
        fs::remove_all(dir);
        fs::create_directories(dir);
        for (const auto& [folder, digits, count] : c.sequences) {
            const std::string f = folder;
            WriteFrames(f, "OPA", digits, count, f == "VT_JPG" ? 0 : f == "VT_JPG2" ? 1 : 2);
        }
        Start({"@ANIM opa.mpg", "!V1=1", "@STOP"});
        Frame();
        if (c.wantFolder < 0) {
            EXPECT_FALSE(scene->FrameSequenceRunning());
            Frame();
            EXPECT_EQ(V(1), 1);  // the script went on
            continue;
        }
        EXPECT_TRUE(scene->FrameSequenceRunning());
        EXPECT_EQ(scene->animations().fullScreenFrame(), 1);
        EXPECT_EQ(At(100, 100), FrameColour(c.wantFolder, 1));
        Frame();
        EXPECT_EQ(V(1), 0);  // held while it runs
    }
}

// At 30 per second the picture after one second is the 31st; the sequence ends when the next
// picture is missing, the script goes on and the scene is drawn again.
TEST_F(AnimationRun, FrameSequenceTimingAndEnd) {
    WriteFrames("VT_JPG", "RUN", 2, 40, 0);
    Start({"@BG SF00,0", "@ANIM RUN", "!V1=1", "@STOP"});
    Frame();
    ASSERT_EQ(scene->animations().fullScreenFrame(), 1);
    for (int j = 1; j <= 62; ++j) Frame();  // 992 ms
    EXPECT_EQ(scene->animations().fullScreenFrame(), 30);
    Frame();  // 1008 ms
    EXPECT_EQ(scene->animations().fullScreenFrame(), 31);
    EXPECT_EQ(At(5, 5), FrameColour(0, 31));
    EXPECT_TRUE(scene->Animating());
    int frames = 0;
    while (scene->FrameSequenceRunning() && ++frames < 100) Frame();
    EXPECT_EQ(engine->state().blockingPresentation, presentation::kNone);
    EXPECT_EQ(At(5, 5), 0xFFF00000u);  // the red background again
    Frame();
    EXPECT_EQ(V(1), 1);
    EXPECT_FALSE(scene->Animating());
}

// A click ends the animation unless S28 is 1.
TEST_F(AnimationRun, ClickStopsTheAnimationUnlessS28) {
    WriteFrames("VT_JPG", "RUN", 2, 40, 0);
    Start({"!S28=1", "@ANIM RUN", "!V1=1", "!S28=0", "@ANIM RUN", "!V1=2", "@STOP"});
    Frame();
    ASSERT_TRUE(scene->FrameSequenceRunning());
    Click();
    Frame();
    Frame();
    EXPECT_TRUE(scene->FrameSequenceRunning());
    EXPECT_EQ(V(1), 0);
    while (V(1) != 1) Frame();  // it runs out by itself
    Frame();
    ASSERT_TRUE(scene->FrameSequenceRunning());
    Click();
    Frame();
    Frame();
    EXPECT_FALSE(scene->FrameSequenceRunning());
    EXPECT_EQ(V(1), 2);
}

// BG_ANIM: about 30 pictures a second under the sprites, from the first again after the last;
// a BG command ends it; a missing sequence still starts the transition.
TEST_F(AnimationRun, BackgroundLoopRestartsAfterItsLastPicture) {
    WriteFrames("vt_jpg", "SEA", 1, 3, 1);
    // V2 lets the script on from one part to the next.
    Start({"@BG_ANIM SEA,0", "@OVR SFFF8,0", ":A", "@STOP", "@IF V2=0", "{", "@GO A", "}",
           "@BG S00F,0", ":B", "@STOP", "@IF V2=1", "{", "@GO B", "}", "@BG_ANIM NOSEA,2", ":C",
           "@STOP", "@GO C"});
    Frame();
    EXPECT_EQ(engine->vars().S(150), 5);
    EXPECT_EQ(scene->animations().backgroundName(), "SEA");
    // Picture n + 1 at (now - start) / 33; the overlay lies over it at half opacity.
    const std::vector<int> want = {1, 1, 1, 2, 2, 3, 3, 1, 1, 1, 2};  // 0, 16, 32, 48 ms, ...
    for (size_t i = 1; i < want.size(); ++i) {
        Frame();
        EXPECT_EQ(scene->animations().backgroundFrame(), want[i]) << i * 16 << " ms";
    }
    const uint32_t under = FrameColour(1, 2);
    const uint32_t got = At(100, 100);
    EXPECT_NE(got, under);  // the overlay is drawn over it
    // Every image lost and remade: the loop goes on from its name.
    scene->RestoreAllImages();
    Frame();
    EXPECT_EQ(engine->vars().S(150), 5);
    EXPECT_GT(scene->animations().backgroundFrame(), 0);

    engine->vars().banks().v[2] = 1;  // BG ends the animation
    Frame();
    EXPECT_EQ(engine->vars().S(150), 0);
    EXPECT_EQ(scene->animations().backgroundName(), "");
    EXPECT_NE(At(100, 100), got);  // the blue background under the overlay
    engine->vars().banks().v[2] = 2;
    Frame();
    EXPECT_EQ(scene->animations().backgroundName(), "");
    EXPECT_EQ(scene->transitionKind(), 2);  // the missing loop still fades
}

class MovieRun : public AnimationRun,
                 public ::testing::WithParamInterface<std::pair<const char*, bool>> {};

// The movie on screen is the decoder's picture of each moment, its sound is in the output, and
// at its end the script goes on. Loose files and archive entries alike.
TEST_P(MovieRun, PicturesAreTheDecodersAndTheSoundPlays) {
    const auto [file, inArchive] = GetParam();
    const std::string source = kDemoMovies + file;
    const bool ogg = std::string(file).ends_with(".ogv");
    if (inArchive) {
        auto bytes = ReadWholeFile(source);
        ASSERT_TRUE(bytes);
        auto archive = BuildArchive(ogg ? ArchiveKind::kOggMovies : ArchiveKind::kMpegMovies,
                                    {{ogg ? "OPENING.OGV" : "OPENING", *bytes}});
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / (ogg ? "vt_ogm.vlt" : "vt_anim.vlt"), *archive));
    } else {
        fs::create_directories(dir / "vt_anim");
        fs::copy_file(source, dir / "vt_anim" / (ogg ? "opening.ogv" : "opening.mpg"));
    }
    ASSERT_TRUE(media.mixer().OpenWavSink((dir / "out.wav").string()));
    Start({"!G52=2", "!G90=255", "!G93=255", ogg ? "@ANIM OPENING" : "@ANIM OPENING.MPG", "!V1=1",
           "@STOP"},
          800, 600);
    Frame();
    ASSERT_TRUE(scene->MovieRunning());
    const int32_t start = media.GetMillis() - 16;
    std::string error;
    auto reference = MovieDecoder::OpenFile(source, 0, -1, &error);
    ASSERT_TRUE(reference) << error;
    int compared = 0;
    for (int j = 0; j < 300 && scene->MovieRunning(); ++j) {
        const int32_t shownAt = media.GetMillis();
        Frame();
        if (!scene->MovieRunning() || j % 20 != 0) continue;
        reference->AdvanceVideoTo(shownAt - start);
        EXPECT_EQ(media.BackBuffer().pixels, reference->picture()) << shownAt - start << " ms";
        ++compared;
    }
    EXPECT_GE(compared, 8);
    EXPECT_FALSE(scene->MovieRunning());
    const int32_t end = media.GetMillis() - start;
    EXPECT_GT(end, 2900);
    EXPECT_LT(end, 3600);
    Frame();
    Frame();
    EXPECT_EQ(V(1), 1);
    EXPECT_EQ(scene->animations().movieImage(), -1);
    media.mixer().CloseWavSink();

    PcmAudio pcm;
    auto bytes = ReadWholeFile(dir / "out.wav");
    ASSERT_TRUE(bytes && ParseWav(*bytes, &pcm, &error)) << error;
    auto peak = [&](double from, double to) {
        int p = 0;
        for (size_t i = static_cast<size_t>(from * 44100) * 2;
             i < std::min(pcm.samples.size(), static_cast<size_t>(to * 44100) * 2); ++i)
            p = std::max(p, std::abs(int{pcm.samples[i]}));
        return p;
    };
    EXPECT_GT(peak(0.1, 0.5), 800);
    EXPECT_GT(peak(2.4, 2.8), 800);
    EXPECT_EQ(peak(3.7, 4.0), 0);  // silent once the movie is over
}

INSTANTIATE_TEST_SUITE_P(Demo, MovieRun,
                         ::testing::Values(std::pair{"OPENING.mpg", false},
                                           std::pair{"OPENING.ogv", true},
                                           std::pair{"OPENING.mpg", true}),
                         [](const auto& info) {
                             const std::string file = info.param.first;
                             return file.substr(file.find('.') + 1) +
                                    (info.param.second ? "InArchive" : "Loose");
                         });

// Garbage and a movie cut short: the first does not play and the script goes on at once; the
// second plays what it has and ends.
TEST_F(AnimationRun, DamagedMovieFilesEndCleanly) {
    auto movie = ReadWholeFile(kDemoMovies + "OPENING.mpg");
    ASSERT_TRUE(movie);
    std::vector<uint8_t> half(movie->begin(),
                              movie->begin() + static_cast<long>(movie->size() / 3));
    std::vector<uint8_t> garbage(50000);
    uint32_t x = 99;
    for (uint8_t& b : garbage) b = static_cast<uint8_t>((x = x * 1664525 + 1013904223) >> 24);
    ASSERT_TRUE(WriteFileAtomically(dir / "GARBAGE.MPG", garbage));
    ASSERT_TRUE(WriteFileAtomically(dir / "CUT.MPG", half));
    Start({"!G52=2", "@ANIM GARBAGE.MPG", "!V1=1", "@ANIM CUT.MPG", "!V1=2", "@STOP"});
    Frame();
    Frame();
    EXPECT_EQ(V(1), 1);
    ASSERT_TRUE(scene->MovieRunning());
    int frames = 0;
    while (scene->MovieRunning() && ++frames < 400) Frame();
    EXPECT_LT(frames, 120);  // about a second of the three
    Frame();
    Frame();
    EXPECT_EQ(V(1), 2);
}

}  // namespace
}  // namespace velt
