// The backlog with the engine's own parts: what fills and empties it in a running game, and a
// fixture game run headless by velt whose list view, opened by the wheel, replays a page's voice.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "game/config_text.h"
#include "platform/audio_mixer.h"
#include "platform/audio_wav.h"
#include "platform/headless_media.h"
#include "platform/image_file.h"
#include "save/save_files.h"
#include "scene/scene.h"
#include "support/engine_frames.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "support/text_files.h"
#include "text/message_window.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// A graphics archive of solid pictures: name -> (width, height, B, G, R).
struct Solid {
    int w, h;
    uint8_t b, g, r;
    bool ramp = false;  // red rising from left to right instead of r
};
void WritePictures(const fs::path& file, const std::map<std::string, Solid>& pictures) {
    std::vector<ArchiveEntryInput> images;
    for (const auto& [name, p] : pictures) {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < p.w * p.h; ++i) {
            const uint8_t ramp = static_cast<uint8_t>(i % p.w * 255 / p.w);
            pixels.insert(pixels.end(), {p.b, p.g, p.ramp ? ramp : p.r, 0xFF});
        }
        auto encoded = EncodeEngineImage(p.w, p.h, pixels);
        ASSERT_TRUE(encoded);
        images.push_back({name, std::move(*encoded)});
    }
    auto archive = BuildArchive(ArchiveKind::kGraphics, images);
    ASSERT_TRUE(archive);
    ASSERT_TRUE(WriteFileAtomically(file, *archive));
}

class BacklogGame : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        std::string error;
        auto config = BuildConfigFromText(
            "screen.preset = 255\nscreen.width = 320\nscreen.height = 240\n"
            "save_load.quick_save_page = 10\nsave_load.thumbnail_width = 8\n"
            "save_load.thumbnail_height = 6\n",
            &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
        media.SetClockStepPerPresent(16);
    }
    void TearDown() override { engine.reset(); }

    void Start(const std::vector<std::string>& lines) {
        std::map<std::string, std::vector<std::string>> scripts{{"_START", lines}};
        auto archive = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
        engine = testing_support::StartStandardEngine(media, dir, dir / "save");
        ASSERT_TRUE(engine);
        window = engine->parts().window;
        ASSERT_TRUE(window);
    }
    void Frame() { testing_support::RunOneFrame(*engine, media); }
    ::testing::AssertionResult RunUntilV1(int value) {
        return testing_support::RunUntilV1(*engine, media, value);
    }
    const Backlog& backlog() { return window->text().backlog(); }

    TempDir temp_;
    fs::path dir;
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    TextWindow* window = nullptr;
};

TEST_F(BacklogGame, PagesGoInAndANewGameEmptiesIt) {
    Start({"@TITLEMODE 0", "First\\", "@CLS", "Second\\", "@CLS", "!V1=1", "@SLEEP 500",
           "@GAMEINIT", "!V1=2", "@SLEEP 30000"});
    ASSERT_TRUE(RunUntilV1(1));
    ASSERT_EQ(backlog().size(), 2);
    EXPECT_EQ(backlog().entries()[0].text, "First");
    EXPECT_EQ(backlog().entries()[1].text, "Second");
    ASSERT_TRUE(RunUntilV1(2));
    EXPECT_TRUE(backlog().empty());
}

// Leaving the rewind view over a game that shows no background leaves none.
TEST_F(BacklogGame, RewindOverNoBackgroundLeavesNone) {
    WritePictures(dir / "vt_gra.vlt", {{"BG1", {320, 240, 40, 80, 120}}});
    Start({"@TITLEMODE 0", "!G58=255", "@BG BG1,0", "First\\", "@CLS", "!V1=1", "@SLEEP 30000"});
    ASSERT_TRUE(RunUntilV1(1));
    Scene* scene = engine->parts().scene;
    ASSERT_TRUE(scene);
    auto screen = [&] {
        scene->ComposeFrame();
        const PixelBufferHandle shot = scene->CaptureGameScreenPixels();
        int w = 0, h = 0;
        media.GetPixelBufferSize(shot, &w, &h);
        const uint8_t* data = media.GetPixelBufferData(shot);
        std::vector<uint8_t> pixels(data, data + size_t(w) * h * 4);
        media.DeletePixelBuffer(shot);
        return pixels;
    };
    scene->RemoveBackground();
    const std::vector<uint8_t> empty = screen();
    engine->OpenOverlay(overlay::kRewind);
    ASSERT_EQ(scene->backgroundName(), "BG1");
    ASSERT_NE(screen(), empty);
    engine->CloseOverlay();
    EXPECT_EQ(scene->backgroundName(), "");
    EXPECT_EQ(screen(), empty);
}

// A quick save while the rewind view shows an older page saves the game as it is.
TEST_F(BacklogGame, QuickSaveInTheRewindViewSavesTheGameNotTheOldPage) {
    Start({"@TITLEMODE 0", "!G58=255", ">Kai", "First\\", "@CLS", ">Mia", "Second\\", "!V1=1",
           "@SLEEP 30000"});
    ASSERT_TRUE(RunUntilV1(1));
    ASSERT_EQ(backlog().size(), 1);
    engine->OpenOverlay(overlay::kRewind);
    ASSERT_EQ(engine->state().overlayScreen, overlay::kRewind);
    ASSERT_EQ(window->text().page().lines, (std::vector<std::string>{"First"}));
    engine->saveService().QuickSave();
    EXPECT_EQ(engine->state().overlayScreen, overlay::kNone);

    std::vector<SaveHeader> saved;
    for (int slot = 1; slot <= kMaxSlot; ++slot) {
        SaveFile file;
        if (ReadSaveFile(dir / "save", slot, 8, 6, file) == SlotRead::kLoaded)
            saved.push_back(file.header);
    }
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].message_lines, (std::vector<std::string>{"Second"}));
    EXPECT_EQ(saved[0].speaker, "Mia");
}

// ---------------------------------------------------------------------------------------------
// velt, headless

class BacklogRun : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir / "game" / "vt_cv");
        std::string error;
        // The list: text area at (40, 20), 240 x 180 (four lines of 40), voice buttons at x 10.
        auto config = BuildConfigFromText(
            "screen.preset = 255\nscreen.width = 320\nscreen.height = 240\nfont.size = 24\n"
            "backlog.scroll_x = 290\nbacklog.scroll_y = 20\nbacklog.thumb_top = 30\n"
            "backlog.thumb_bottom = 130\nbacklog.down_button_y = 170\n"
            "backlog.text_area_width = 240\nbacklog.text_area_height = 180\n"
            "backlog.text_area_x = 40\nbacklog.text_area_y = 20\nbacklog.line_height = 40\n"
            "backlog.voice_button_x = 10\n",
            &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "_CONFIG.VLT", *config));
        std::ofstream(dir / "game" / "vt_cv.vlt") << "marker";
        PcmAudio tone;
        tone.channels = 2;
        tone.sampleRate = AudioMixer::kRate;
        tone.samples.assign(4410 * 2, 1000);  // 100 ms
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "vt_cv" / "VA.ogg", WavBytes(tone)));
        WritePictures(dir / "game" / "vt_gra.vlt", {{"BG1", {320, 240, 40, 80, 120}},
                                                    {"BG2", {320, 240, 200, 60, 20}},
                                                    {"CA", {40, 80, 0, 200, 0}},
                                                    {"CB", {40, 80, 0, 0, 200}},
                                                    {"OV1", {40, 40, 255, 255, 255}},
                                                    {"RAMP", {320, 240, 60, 60, 0, true}},
                                                    {"SYS_BL_BASE", {320, 240, 30, 30, 30}},
                                                    {"SYS_BL_BAR", {20, 200, 90, 90, 90}},
                                                    {"SYS_BL_CUR", {20, 20, 200, 200, 200}},
                                                    {"SYS_BL_UP1", {20, 20, 120, 120, 120}},
                                                    {"SYS_BL_DOWN1", {20, 20, 120, 120, 120}},
                                                    {"SYS_BL_VR1", {20, 20, 0, 160, 255}},
                                                    {"SYS_BL_VR2", {20, 20, 0, 220, 255}}});
    }

    void Script(const std::vector<std::string>& lines) {
        std::map<std::string, std::vector<std::string>> scripts{{"_START", lines}};
        auto archive = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "vt_scr.vlt", *archive));
    }
    // `shots`: frame and file name of each screenshot, in the test folder.
    int Run(int frames, const std::string& input,
            const std::vector<std::pair<int, std::string>>& shots = {}) {
        std::string extra;
        for (const auto& [frame, name] : shots)
            extra += " --screenshot " + std::to_string(frame) + ":" + (dir / name).string();
        std::ofstream(dir / "input.txt") << input;
        const std::string cmd =
            std::string(VELT_PATH) + " " + (dir / "game").string() + " --headless --frames " +
            std::to_string(frames) + " --config-dir " + (dir / "cfg").string() + " --save-dir " +
            (dir / "save").string() + " --input " + (dir / "input.txt").string() + " --audio-out " +
            (dir / "out.wav").string() + " " + extra + " 2>" + (dir / "err.txt").string();
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A screenshot's pixels (empty when it cannot be read).
    Surface Shot(const std::string& name) {
        auto image = DecodeImageFile((dir / name).string());
        return image ? image->To32() : Surface{};
    }
    // The left channel of the mixed output.
    std::vector<int16_t> Left() {
        auto bytes = ReadWholeFile(dir / "out.wav");
        PcmAudio out;
        if (!bytes || !ParseWav(*bytes, &out, nullptr)) return {};
        std::vector<int16_t> left;
        for (size_t i = 0; i < out.samples.size(); i += 2) left.push_back(out.samples[i]);
        return left;
    }
    // Whether any sample of frames [from, to) is not silent.
    static bool Sounds(const std::vector<int16_t>& left, int from, int to) {
        const size_t a = size_t(from) * 16 * 44100 / 1000, b = size_t(to) * 16 * 44100 / 1000;
        for (size_t i = a; i < b && i < left.size(); ++i)
            if (left[i] != 0) return true;
        return false;
    }

    TempDir temp_;
    fs::path dir;
};

// The first page ends at frame 20 and the second has been typed out by frame 80, when the wheel
// opens the list; it shows the first page's header (the speaker, with the voice button) on its
// first line.
const std::vector<std::string> kVoicedPages = {"@TITLEMODE 0", "!G56=1", "!G57=1", "!G90=255",
                                               "!G92=255",     "@CV VA", ">Kai",   "Hello",
                                               "Second page",  "@STOP"};

TEST_F(BacklogRun, WheelOpensTheListAndItsVoiceButtonReplaysThePagesVoice) {
    Script(kVoicedPages);
    ASSERT_EQ(Run(110, "20 click 100 100\n80 wheel 1\n90 click 15 25\n"), 0)
        << testing_support::ReadText(dir / "err.txt");
    const std::vector<int16_t> left = Left();
    ASSERT_FALSE(left.empty());
    EXPECT_TRUE(Sounds(left, 0, 10));    // the voice command
    EXPECT_FALSE(Sounds(left, 12, 90));  // its 100 ms are over
    EXPECT_TRUE(Sounds(left, 90, 92));   // the replay
}

TEST_F(BacklogRun, ClosedListTakesNoPressOnItsVoiceButton) {
    Script(kVoicedPages);
    // Right click leaves the list; the same press then plays nothing.
    ASSERT_EQ(Run(110, "20 click 100 100\n80 wheel 1\n85 rclick 100 100\n90 click 15 25\n"), 0);
    EXPECT_FALSE(Sounds(Left(), 12, 110));
}

// Three pages, each with its own scene: the third has an overlay and no characters. The text
// appears at once (G58), so each click ends a page.
const std::vector<std::string> kThreeScenes = {
    "@TITLEMODE 0", "!G56=0",    "!G58=255",   "@BG BG1,0", "@SPR CA,CB,0", ">Kai",
    "First page",   "@BG BG2,0", "@SPR CB,0",  ">Mia",      "Second page",  "@OVR OV1,0",
    "@BG BG1,0",    ">Kai",      "Third page", "@STOP"};

// Every pixel of two screenshots alike.
::testing::AssertionResult SamePixels(const Surface& a, const Surface& b) {
    if (a.empty() || a.width != b.width || a.height != b.height)
        return ::testing::AssertionFailure() << "not the same size";
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y))
                return ::testing::AssertionFailure()
                       << "first difference at " << x << ", " << y << ": " << std::hex << a.At(x, y)
                       << " and " << b.At(x, y);
    return ::testing::AssertionSuccess();
}

TEST_F(BacklogRun, RewindShowsEachPagesSceneAndPutsTheScreenBackExactly) {
    Script(kThreeScenes);
    // Back two pages by the wheel, forward by the wheel and a click, out past the newest.
    ASSERT_EQ(Run(80,
                  "10 click 160 120\n20 click 160 120\n40 wheel 1\n50 wheel 1\n60 wheel -1\n"
                  "70 click 160 120\n",
                  {{30, "before.png"},
                   {45, "second.png"},
                   {55, "first.png"},
                   {65, "back.png"},
                   {75, "after.png"}}),
              0)
        << testing_support::ReadText(dir / "err.txt");
    const Surface before = Shot("before.png"), after = Shot("after.png");
    const Surface second = Shot("second.png"), first = Shot("first.png"), back = Shot("back.png");
    ASSERT_FALSE(before.empty() || second.empty() || first.empty());
    // The overlay is at the top left before and after; the rewind view hides it.
    EXPECT_EQ(before.At(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(second.At(5, 5), 0xFF143CC8u);  // the second page's background
    EXPECT_EQ(first.At(5, 5), 0xFF785028u);   // the first page's
    EXPECT_FALSE(SamePixels(first, second));
    EXPECT_TRUE(SamePixels(back, second));  // forward again: the second page as it was shown
    // Left, the screen is the one the view opened on, pixel for pixel.
    EXPECT_TRUE(SamePixels(after, before));
}

// The game shows a zoomed background (a ramp, so the zoom shows); the page before had a plain
// one. The zoom comes back with the screen.
TEST_F(BacklogRun, RewindPutsAZoomedBackgroundBack) {
    Script({"@TITLEMODE 0", "!G56=0", "!G58=255", "@BG BG2,0", "First page",
            "@BGZOOM 2000,0,100,100", "@BG RAMP,0", "Second page", "@STOP"});
    ASSERT_EQ(Run(60, "10 click 160 120\n30 wheel 1\n40 wheel -1\n",
                  {{25, "before.png"}, {35, "first.png"}, {50, "after.png"}}),
              0)
        << testing_support::ReadText(dir / "err.txt");
    const Surface before = Shot("before.png"), first = Shot("first.png");
    ASSERT_FALSE(before.empty() || first.empty());
    EXPECT_EQ(first.At(300, 200), 0xFF143CC8u);  // the plain background of the first page
    EXPECT_NE(before.At(0, 120), 0xFF003C3Cu);   // zoomed: the ramp's left edge is not at x 0
    EXPECT_TRUE(SamePixels(Shot("after.png"), before));
}

TEST_F(BacklogRun, RewindLeftByTheWheelAtTheNewestPageOrARightClick) {
    Script(kThreeScenes);
    ASSERT_EQ(Run(80,
                  "10 click 160 120\n20 click 160 120\n40 wheel 1\n50 wheel -1\n"
                  "60 key pgup\n70 rclick 160 120\n",
                  {{30, "before.png"}, {55, "wheel.png"}, {65, "pgup.png"}, {75, "right.png"}}),
              0)
        << testing_support::ReadText(dir / "err.txt");
    const Surface before = Shot("before.png");
    EXPECT_TRUE(SamePixels(Shot("wheel.png"), before));
    EXPECT_FALSE(SamePixels(Shot("pgup.png"), before));  // the page key opens it too
    EXPECT_TRUE(SamePixels(Shot("right.png"), before));
}

}  // namespace
}  // namespace velt
