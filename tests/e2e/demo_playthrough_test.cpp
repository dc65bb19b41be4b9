// The bundled demo game, built from games/demo with velt-tool and played headless from the title
// to the ending along each branch: the scripts the trace shows, the persistent route flags of the
// variable dump, pixels of screenshots, and a quick save and load in the middle of a scene.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "platform/audio_wav.h"
#include "platform/image_file.h"
#include "platform/movie_decoder.h"
#include "save/save_files.h"
#include "screens/popup_menu.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

using testing_support::ReadText;

// One line of the step trace: frame, slot, script, source line, record kind.
struct Step {
    int frame = 0;
    std::string script;
    int line = 0;
    std::string kind;
};

// Places on the 800 x 600 screen. Choice buttons are 400 x 44, 16 apart, centred on y = 300:
// the title's three span y 210-254, 270-314 and 330-374 (after the first ending five, from y 150
// to 434, with the same gaps), the first scene's two 240-284 and 300-344. The town map's regions
// are x 80-340 (cafe) and 460-720 (station), y 120-460.
struct Point {
    int x, y;
};
constexpr Point kNewGame{400, 232};
// Each of these hits one button of the first scene's choice, lies between the title's buttons
// (so the game does not start again once it is back at the title) and hits the wanted map
// region or none. A click anywhere in play advances the text.
constexpr Point kWalkThenCafe{250, 262};
constexpr Point kHomeThenStation{560, 322};
constexpr Point kWalkThenNoPlace{400, 262};
// The ending's staff roll runs from about frame 430 to 1100 and fades out until about 1390, when
// the title is back.
constexpr int kTitleAfterEnding = 1500;
constexpr int kMidRoll = 1050;

class DemoPlaythrough : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string cmd = std::string(VELT_TOOL_PATH) + " build " + VELT_SOURCE_DIR +
                                "/games/demo " + game.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }

    // Clicks on "New game" while the title waits, then on `play` every ten frames, plus `extra`
    // input lines. Runs `frames` frames and returns the exit code.
    int Play(Point play, int frames, const std::vector<std::string>& extra = {},
             const std::vector<std::pair<int, std::string>>& shots = {}) {
        std::vector<std::string> lines;
        auto click = [&](int frame, Point p) {
            lines.push_back(std::to_string(frame) + " click " + std::to_string(p.x) + " " +
                            std::to_string(p.y));
        };
        for (int f = 60; f <= 120; f += 10) click(f, kNewGame);
        for (int f = 130; f < frames; f += 10) click(f, play);
        lines.insert(lines.end(), extra.begin(), extra.end());
        return Run(lines, frames, shots);
    }

    // Runs `frames` frames with the input `lines` and returns the exit code. A click at frame 1
    // skips the opening movie.
    int Run(const std::vector<std::string>& lines, int frames,
            const std::vector<std::pair<int, std::string>>& shots = {}, bool skipOpening = true) {
        std::ofstream input(tmp / "input.txt");
        if (skipOpening) input << "1 click 10 10\n";
        for (const std::string& line : lines) input << line << "\n";
        input.close();
        std::string cmd = std::string(VELT_PATH) + " " + game.string() + " --headless --frames " +
                          std::to_string(frames) + " --input " + (tmp / "input.txt") +
                          " --config-dir " + (tmp / "cfg") + " --save-dir " + (tmp / "save") +
                          " --trace " + (tmp / "trace.txt") + " --dump-vars " + (tmp / "vars.txt");
        cmd += " --audio-out " + (tmp / "sound.wav");
        for (const auto& [frame, name] : shots)
            cmd += " --screenshot " + std::to_string(frame) + ":" + (tmp / name);
        cmd += " 2>" + (tmp / "stderr.txt");
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<Step> Trace() const {
        std::vector<Step> steps;
        std::istringstream in(ReadText(tmp / "trace.txt"));
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            Step s;
            int slot = 0;
            if (fields >> s.frame >> slot >> s.script >> s.line) {
                fields >> s.kind;
                steps.push_back(s);
            }
        }
        return steps;
    }

    // The scripts in the order they were entered, each run once in a row.
    std::vector<std::string> ScriptsEntered() const {
        std::vector<std::string> order;
        for (const Step& s : Trace())
            if (order.empty() || order.back() != s.script) order.push_back(s.script);
        return order;
    }

    // The persistent flags of bank E in the variable dump.
    std::set<std::string> Flags() const {
        std::set<std::string> flags;
        std::istringstream in(ReadText(tmp / "vars.txt"));
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("E")) flags.insert(line);
        return flags;
    }

    uint32_t Pixel(const std::string& shot, int x, int y) const {
        auto image = DecodeImageFile(tmp / shot);
        if (!image || x >= image->width || y >= image->height) return 0;
        return image->To32().At(x, y);
    }

    TempDir tmp;
    fs::path game = tmp.path() / "game";
};

TEST_F(DemoPlaythrough, EachBranchRunsFromTheTitleToTheEndingAndBack) {
    struct Branch {
        const char* name;
        Point play;
        const char* scene2;
        // The morning scene's flag, route flags, the gallery's and the game-clear flag.
        std::set<std::string> flags;
    } branches[] = {
        {"walk, cafe", kWalkThenCafe, "SCENE2A", {"E10=1", "E11=1", "E13=1", "E998=1", "E999=1"}},
        {"home, station",
         kHomeThenStation,
         "SCENE2B",
         {"E10=1", "E12=1", "E14=1", "E998=1", "E999=1"}},
    };
    for (const Branch& b : branches) {
        SCOPED_TRACE(b.name);
        fs::remove_all(tmp.path() / "save");
        ASSERT_EQ(
            Play(b.play, kTitleAfterEnding, {},
                 {{55, "title.png"}, {kMidRoll, "roll.png"}, {kTitleAfterEnding - 1, "end.png"}}),
            0)
            << ReadText(tmp / "stderr.txt");
        const std::vector<std::string> expected = {"_START", "STITLE", "SCENE1", b.scene2,
                                                   "SCENE3", "ENDING", "STITLE"};
        EXPECT_EQ(ScriptsEntered(), expected);
        EXPECT_EQ(Flags(), b.flags);
        for (const char* shot : {"title.png", "end.png"}) {
            SCOPED_TRACE(shot);
            EXPECT_EQ(Pixel(shot, 256, 44), 0xFFFFFFFFu);   // the title picture's "V"
            EXPECT_EQ(Pixel(shot, 201, 211), 0xFFA0B4F0u);  // the first choice button's top edge
        }
        // The staff roll: the night sky has faded in over the dusk, and the credits rose one
        // line at a time, at least 28 frames apart, until the roll was switched off.
        EXPECT_EQ(Pixel("roll.png", 0, 599), 0xFF14183Cu);
        std::vector<int> lines, switches;
        for (const Step& s : Trace()) {
            if (s.script != "ENDING") continue;
            if (s.kind == "ROLLMODE") switches.push_back(s.frame);
            if (switches.size() == 1 && (s.kind == "Text" || s.kind == "Blank"))
                lines.push_back(s.frame);
        }
        ASSERT_EQ(switches.size(), 2u);
        EXPECT_LT(switches[0], kMidRoll);
        EXPECT_GT(switches[1], kMidRoll);
        ASSERT_GE(lines.size(), 10u);
        for (size_t i = 1; i < lines.size(); ++i) EXPECT_GE(lines[i] - lines[i - 1], 28) << i;
    }
}

// The opening movie plays before the title with its sound, as MPEG-1 and (with the script asking
// for the Ogg Theora file) as Theora; a click skips it.
TEST_F(DemoPlaythrough, TheOpeningMoviePlaysBeforeTheTitleAndAClickSkipsIt) {
    for (const bool theora : {false, true}) {
        SCOPED_TRACE(theora ? "Theora" : "MPEG-1");
        if (theora) {
            const fs::path src = tmp.path() / "src";
            fs::remove_all(src);
            fs::copy(std::string(VELT_SOURCE_DIR) + "/games/demo", src,
                     fs::copy_options::recursive);
            std::string start = ReadText(src / "scripts" / "_start.S");
            const size_t at = start.find("@ANIM OPENING.MPG");
            ASSERT_NE(at, std::string::npos);
            start.replace(at, 17, "@ANIM OPENING");  // ".ogv" is the default extension
            std::ofstream(src / "scripts" / "_start.S") << start;
            const std::string cmd = std::string(VELT_TOOL_PATH) + " build " + src.string() + " " +
                                    game.string() + " >/dev/null";
            ASSERT_EQ(std::system(cmd.c_str()), 0);
        }
        fs::remove_all(tmp.path() / "save");
        ASSERT_EQ(Run({}, 230, {{30, "opening.png"}, {229, "title.png"}}, false), 0)
            << ReadText(tmp / "stderr.txt");
        // The title comes only after the three seconds of the movie.
        int titleFrame = -1;
        for (const Step& s : Trace()) {
            if (s.script == "STITLE" && titleFrame < 0) titleFrame = s.frame;
        }
        EXPECT_GT(titleFrame, 3000 / 16);
        EXPECT_EQ(Pixel("title.png", 256, 44), 0xFFFFFFFFu);
        // Frame 30 shows one of the movie's own pictures.
        auto shot = DecodeImageFile(tmp / "opening.png");
        ASSERT_TRUE(shot);
        std::string error;
        auto movie = MovieDecoder::OpenFile(
            std::string(VELT_SOURCE_DIR) +
                (theora ? "/games/demo/movies/OPENING.ogv" : "/games/demo/movies/OPENING.mpg"),
            0, -1, &error);
        ASSERT_TRUE(movie) << error;
        bool found = false;
        for (int k = 0; k < 72 && !found; ++k) {
            movie->AdvanceVideoTo(k * 1000 / 24 + 1);
            found = shot->pixels == movie->picture();
        }
        EXPECT_TRUE(found);
        // Its tone sounds before any music does.
        PcmAudio pcm;
        auto bytes = ReadWholeFile(tmp / "sound.wav");
        ASSERT_TRUE(bytes && ParseWav(*bytes, &pcm, &error)) << error;
        int peak = 0;
        for (size_t i = 44100 / 5 * 2; i < std::min<size_t>(pcm.samples.size(), 44100 * 5); ++i)
            peak = std::max(peak, std::abs(int{pcm.samples[i]}));
        EXPECT_GT(peak, 800);
    }
    // A click skips it: the title is there long before the movie would have ended.
    ASSERT_EQ(Run({"20 click 400 300"}, 80, {}, false), 0);
    int titleFrame = -1;
    for (const Step& s : Trace()) {
        if (s.script == "STITLE" && titleFrame < 0) titleFrame = s.frame;
    }
    EXPECT_GT(titleFrame, 19);
    EXPECT_LT(titleFrame, 30);
}

// A click whose press and release both fall between two frames (a quick click, a touchpad tap)
// starts the game from the title, and so does such a stroke of Enter over "New game".
TEST_F(DemoPlaythrough, AClickWithinOneFrameOnNewGameStartsTheGame) {
    const std::string at = std::to_string(kNewGame.x) + " " + std::to_string(kNewGame.y);
    const std::vector<std::string> ways[] = {{"60 tap " + at},
                                             {"60 move " + at, "61 tap-key enter"}};
    for (const auto& lines : ways) {
        SCOPED_TRACE(lines.back());
        fs::remove_all(tmp.path() / "save");
        ASSERT_EQ(Run(lines, 100), 0) << ReadText(tmp / "stderr.txt");
        const std::vector<std::string> expected = {"_START", "STITLE", "SCENE1"};
        EXPECT_EQ(ScriptsEntered(), expected);
    }
}

TEST(BundledDemo, VeltWithoutAGameFolderRunsTheDemoBuiltBesideIt) {
    const fs::path demo = fs::path(VELT_PATH).parent_path() / "demo";
    if (!fs::exists(demo / "_CONFIG.VLT")) GTEST_SKIP() << "the build has not made " << demo;
    TempDir tmp;
    // Past the three seconds of the opening movie.
    const std::string cmd = std::string(VELT_PATH) + " --headless --frames 240 --config-dir " +
                            (tmp / "cfg") + " --save-dir " + (tmp / "save") + " --trace " +
                            (tmp / "trace.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_NE(ReadText(tmp / "trace.txt").find(" STITLE "), std::string::npos);
}

// The movie decoder is a module loaded from velt's own folder only. Without it there, the opening
// movie fails to open with a message and the game goes on to the title; a copy of the module in
// the game folder or the working directory is never loaded instead.
TEST(BundledDemo, WithoutTheMovieModuleBesideVeltTheGameGoesOn) {
    const fs::path built = fs::path(VELT_PATH).parent_path();
    if (!fs::exists(built / "demo" / "_CONFIG.VLT"))
        GTEST_SKIP() << "the build has not made the demo";
    TempDir tmp;
    const fs::path bin = tmp / "bin";
    const fs::path game = tmp / "game";
    fs::create_directories(bin);
    fs::copy_file(VELT_PATH, bin / "velt");
    fs::copy(built / "demo", game, fs::copy_options::recursive);
    fs::copy_file(built / kMovieModuleFile, game / kMovieModuleFile);
    const std::string cmd = "cd " + game.string() + " && " + (bin / "velt").string() + " " +
                            game.string() + " --headless --frames 240 --config-dir " +
                            (tmp / "cfg") + " --save-dir " + (tmp / "save") + " --trace " +
                            (tmp / "trace.txt") + " 2>" + (tmp / "stderr.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    EXPECT_NE(ReadText(tmp / "stderr.txt").find("movie support is unavailable"), std::string::npos)
        << ReadText(tmp / "stderr.txt");
    EXPECT_NE(ReadText(tmp / "trace.txt").find(" STITLE "), std::string::npos);
}

TEST_F(DemoPlaythrough, TheClickMapWaitsForAPlace) {
    ASSERT_EQ(Play(kWalkThenNoPlace, 500, {}, {{499, "map.png"}}), 0)
        << ReadText(tmp / "stderr.txt");
    const std::vector<Step> trace = Trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.back().script, "SCENE3");
    EXPECT_EQ(Flags(), (std::set<std::string>{"E10=1", "E11=1", "E998=1"}));
    EXPECT_EQ(Pixel("map.png", 120, 200), 0xFFD28C5Au);  // the cafe, not highlighted
    EXPECT_EQ(Pixel("map.png", 700, 200), 0xFF6E8CD2u);  // the station

    // The title music and the first scene's sounds are heard: no second of the mix is silent.
    auto wav = ReadWholeFile(tmp / "sound.wav");
    PcmAudio pcm;
    ASSERT_TRUE(wav && ParseWav(*wav, &pcm, nullptr));
    const size_t second = size_t{pcm.sampleRate} * pcm.channels;
    ASSERT_GE(pcm.samples.size(), 5 * second);
    for (size_t start = 0; start + second <= pcm.samples.size(); start += second) {
        int peak = 0;
        for (size_t i = start; i < start + second; ++i)
            peak = std::max(peak, std::abs(int{pcm.samples[i]}));
        EXPECT_GT(peak, 1000) << "second " << start / second;
    }
}

TEST_F(DemoPlaythrough, QuickLoadResumesAtTheLineThatWasSaved) {
    // Save while the first scene waits after a line, load in the next scene.
    ASSERT_EQ(Play(kWalkThenCafe, kTitleAfterEnding, {"185 key s", "305 key l"}), 0)
        << ReadText(tmp / "stderr.txt");
    EXPECT_TRUE(fs::exists(tmp.path() / "save" / "save91.sav"));  // the first quick-save slot
    const std::vector<Step> trace = Trace();
    const Step* saved = nullptr;
    const Step* resumed = nullptr;
    for (const Step& s : trace) {
        if (s.frame <= 185) saved = &s;
        if (s.frame > 305 && !resumed) resumed = &s;
    }
    ASSERT_TRUE(saved && resumed);
    EXPECT_EQ(saved->script, "SCENE1");
    EXPECT_EQ(resumed->script, saved->script);
    EXPECT_EQ(resumed->line, saved->line);
    // The game goes on from there to the ending as before.
    EXPECT_EQ(Flags(), (std::set<std::string>{"E10=1", "E11=1", "E13=1", "E998=1", "E999=1"}));
}

// ---------------------------------------------------------------------------------------------
// The save/load screen, by mouse

// Places on the demo's save/load screen: slot panels of 350 x 84 in two columns from (40, 100),
// 370 and 88 apart; buttons along the bottom; the confirmation's plain yes button (no panel
// pictures: a 400 x 150 box in the middle of the screen); the message window's quick buttons.
constexpr Point kSlotPosition[] = {{60, 120}, {430, 120}, {60, 210}, {430, 210}, {60, 300}};
constexpr Point kDeleteButton{64, 570};
constexpr Point kCopyButton{160, 570};
constexpr Point kMoveButton{256, 570};
constexpr Point kYes{290, 345};
constexpr Point kSaveScreenButton{555, 565};
constexpr Point kContinue{400, 292};

std::string Click(int frame, Point p, const char* kind = "click") {
    return std::to_string(frame) + " " + kind + " " + std::to_string(p.x) + " " +
           std::to_string(p.y);
}

// The source line a slot file was saved at (S850), -1 when it cannot be read.
int SavedLine(const fs::path& file) {
    auto bytes = ReadWholeFile(file);
    if (!bytes) return -1;
    auto save = DecodeSaveFile(*bytes, 96, 72);
    return save ? save->banks.s[850] : -1;
}

TEST_F(DemoPlaythrough, AGameSavedThroughTheScreenLoadsAgainFromTheTitlesContinue) {
    std::vector<std::string> lines;
    for (int f = 60; f <= 120; f += 10) lines.push_back(Click(f, kNewGame));
    for (int f = 130; f <= 180; f += 10) lines.push_back(Click(f, kWalkThenCafe));
    lines.push_back(Click(185, kSaveScreenButton));  // the message window's save-screen button
    lines.push_back(Click(260, kSlotPosition[0]));   // an empty slot: saved at once
    lines.push_back(Click(300, {150, 300}, "rclick"));
    lines.push_back("340 menu 返回标题");
    lines.push_back(Click(360, kYes));
    lines.push_back(Click(460, kContinue));  // "LOAD 0" opens the load screen
    lines.push_back(Click(530, kSlotPosition[0]));
    lines.push_back(Click(550, kYes));
    ASSERT_EQ(Run(lines, 700, {{275, "saved.png"}, {525, "load.png"}, {699, "resumed.png"}}), 0)
        << ReadText(tmp / "stderr.txt");
    ASSERT_TRUE(fs::exists(tmp.path() / "save" / "save01.sav"));

    // The game went back to the title and came back to the line it was saved at.
    const std::vector<std::string> expected = {"_START", "STITLE", "SCENE1", "STITLE", "SCENE1"};
    EXPECT_EQ(ScriptsEntered(), expected);
    const std::vector<Step> trace = Trace();
    const Step* saved = nullptr;
    const Step* resumed = nullptr;
    for (const Step& s : trace) {
        if (s.frame <= 185) saved = &s;
        if (s.script == "SCENE1" && s.frame > 360 && !resumed) resumed = &s;
    }
    ASSERT_TRUE(saved && resumed);
    EXPECT_EQ(resumed->line, saved->line);
    EXPECT_EQ(SavedLine(tmp.path() / "save" / "save01.sav"), saved->line);

    // Its music plays again (the title had its own) and the game is in play.
    const std::string vars = ReadText(tmp / "vars.txt");
    EXPECT_NE(vars.find("S808=2\n"), std::string::npos);
    EXPECT_NE(vars.find("S1=1\n"), std::string::npos);

    // Both screens show the save: its thumbnail (the room's window) and the newest-save marker.
    for (const char* shot : {"saved.png", "load.png"}) {
        SCOPED_TRACE(shot);
        EXPECT_EQ(Pixel(shot, 40 + 6 + 60, 100 + 6 + 10), Pixel("resumed.png", 498, 83));
        EXPECT_EQ(Pixel(shot, 40 + 300 + 2, 100 + 4 + 1), 0xFFDC3C46u);  // the marker
    }
}

// Two saves at different lines, then every mode by clicks: a move to an empty slot, a copy to an
// empty slot, a move onto a saved slot (the two change places), a copy onto a saved slot after
// its question, and a delete after its question. Nothing else is left in the save folder.
TEST_F(DemoPlaythrough, EverySaveScreenModeWorksByMouse) {
    std::vector<std::string> lines;
    for (int f = 60; f <= 120; f += 10) lines.push_back(Click(f, kNewGame));
    for (int f = 130; f <= 180; f += 10) lines.push_back(Click(f, kWalkThenCafe));
    lines.push_back(Click(185, kSaveScreenButton));
    lines.push_back(Click(220, kSlotPosition[0]));  // A
    lines.push_back(Click(230, {150, 300}, "rclick"));
    for (int f = 260; f <= 280; f += 10) lines.push_back(Click(f, kWalkThenCafe));
    lines.push_back(Click(300, kSaveScreenButton));
    lines.push_back(Click(330, kSlotPosition[1]));  // B, later in the scene
    const std::vector<std::pair<Point, Point>> operations = {
        {kMoveButton, kSlotPosition[1]}, {kSlotPosition[3], {}},  // slot 2 -> 4
        {kCopyButton, kSlotPosition[0]}, {kSlotPosition[2], {}},  // slot 1 -> 3
        {kMoveButton, kSlotPosition[3]}, {kSlotPosition[0], {}},  // 4 <-> 1
    };
    int frame = 340;
    for (const auto& [first, second] : operations) {
        lines.push_back(Click(frame, first));
        if (second.x) lines.push_back(Click(frame + 5, second));
        frame += 10;
    }
    // 1 -> 3, which holds a save: asked first.
    lines.push_back(Click(400, kCopyButton));
    lines.push_back(Click(405, kSlotPosition[0]));
    lines.push_back(Click(410, kSlotPosition[2]));
    lines.push_back(Click(420, kYes));
    // A copy of slot 4 into slot 5, then deleted after its question.
    lines.push_back(Click(450, kCopyButton));
    lines.push_back(Click(455, kSlotPosition[3]));
    lines.push_back(Click(460, kSlotPosition[4]));
    lines.push_back(Click(470, kDeleteButton));
    lines.push_back(Click(475, kSlotPosition[4]));
    lines.push_back(Click(485, kYes));
    lines.push_back(Click(530, {150, 300}, "rclick"));
    ASSERT_EQ(Run(lines, 580, {{520, "modes.png"}}), 0) << ReadText(tmp / "stderr.txt");

    const fs::path save = tmp.path() / "save";
    const int a = SavedLine(save / "save04.sav"), b = SavedLine(save / "save01.sav");
    EXPECT_GT(a, 0);
    EXPECT_GT(b, a);  // the later save is in slot 1 after the swap, the earlier one in slot 4
    EXPECT_EQ(SavedLine(save / "save03.sav"), b);  // the answered copy replaced A there
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(save))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names,
              (std::set<std::string>{"save00.sav", "save01.sav", "save03.sav", "save04.sav"}));
    // The newest save (B) kept its marker through both moves: it is drawn on slot 1.
    EXPECT_EQ(Pixel("modes.png", 40 + 300 + 2, 100 + 4 + 1), 0xFFDC3C46u);
    EXPECT_NE(Pixel("modes.png", 410 + 300 + 2, 188 + 4 + 1), 0xFFDC3C46u);
}

// ---------------------------------------------------------------------------------------------
// The backlog

// Once the first lines are read and the current one is typed out, the wheel opens the backlog
// list; the first page's header line (its second line, after a blank one) has the voice button of
// Yui's first line, which plays it again over the music.
TEST_F(DemoPlaythrough, TheWheelOpensTheBacklogAndAPagesVoiceIsReplayed) {
    constexpr Point kFirstVoiceButton{56, 60 + 40 + 12};
    std::vector<std::string> lines;
    for (int f = 60; f <= 120; f += 10) lines.push_back(Click(f, kNewGame));
    for (int f = 130; f <= 180; f += 10) lines.push_back(Click(f, kWalkThenCafe));
    lines.push_back("260 wheel 1");
    const std::vector<std::string> withoutReplay = lines;
    lines.push_back(Click(280, kFirstVoiceButton));

    auto mix = [&] {
        PcmAudio pcm;
        auto wav = ReadWholeFile(tmp / "sound.wav");
        EXPECT_TRUE(wav && ParseWav(*wav, &pcm, nullptr));
        return pcm;
    };
    ASSERT_EQ(Run(lines, 320, {{275, "backlog.png"}, {310, "replayed.png"}}), 0)
        << ReadText(tmp / "stderr.txt");
    const PcmAudio replayed = mix();
    ASSERT_EQ(Run(withoutReplay, 320), 0) << ReadText(tmp / "stderr.txt");
    const PcmAudio plain = mix();

    // The list is shown: its thumb at the top of the scroll column, its first voice button.
    EXPECT_EQ(Pixel("backlog.png", 752, 105), 0xFF96A0DCu);
    EXPECT_EQ(Pixel("backlog.png", 44, 100), 0xFFDCE6FFu);
    EXPECT_EQ(Pixel("replayed.png", 752, 105), 0xFF96A0DCu);  // still open after the press
    // The mix is the same up to the press, and the voice is heard from then on.
    ASSERT_EQ(replayed.samples.size(), plain.samples.size());
    // Skipping the opening movie added its two pauses of 100 ms of sound without frames.
    const size_t frame = size_t{replayed.sampleRate} * replayed.channels * 16 / 1000;
    const size_t pauses = size_t{replayed.sampleRate} * replayed.channels * 200 / 1000;
    const auto at = [&](int f) { return replayed.samples.begin() + pauses + f * frame; };
    EXPECT_TRUE(std::equal(replayed.samples.begin(), at(280), plain.samples.begin()));
    EXPECT_FALSE(std::equal(at(280), at(290), plain.samples.begin() + pauses + 280 * frame));
}

}  // namespace
}  // namespace velt

// ---------------------------------------------------------------------------------------------
// The popup menu of the right click, and the window menu's way out

namespace velt {
namespace {

// The popup opens at the pointer; its entries are 20 pixels apart from 1 below its top.
constexpr Point kPopupAt{300, 200};
Point PopupEntry(int entry) {
    return {kPopupAt.x + 40, kPopupAt.y + 1 + 20 * (entry - 1) + 10};
}

// The last frame the trace shows a step at or before `frame`, and the first after it.
const Step* LastStepUpTo(const std::vector<Step>& trace, int frame) {
    const Step* last = nullptr;
    for (const Step& s : trace)
        if (s.frame <= frame) last = &s;
    return last;
}
bool StepsBetween(const std::vector<Step>& trace, int from, int to) {
    return std::any_of(trace.begin(), trace.end(),
                       [&](const Step& s) { return s.frame >= from && s.frame <= to; });
}

TEST_F(DemoPlaythrough, EveryPopupEntryWorksByMouseAndTheWindowMenuEndsTheGame) {
    std::vector<std::string> lines;
    for (int f = 60; f <= 120; f += 10) lines.push_back(Click(f, kNewGame));
    for (int f = 130; f <= 180; f += 10) lines.push_back(Click(f, kWalkThenCafe));
    // Quick save.
    lines.push_back(Click(190, kPopupAt, "rclick"));
    lines.push_back(Click(193, PopupEntry(popup_entry::kQuickSave), "move"));
    lines.push_back(Click(200, PopupEntry(popup_entry::kQuickSave)));
    // Skip is grey on unread text: the click only closes the menu.
    lines.push_back(Click(240, kPopupAt, "rclick"));
    lines.push_back(Click(245, PopupEntry(popup_entry::kSkip)));
    // Auto mode: the text goes on by itself until a right click ends it (without a menu).
    lines.push_back(Click(250, kPopupAt, "rclick"));
    lines.push_back(Click(255, PopupEntry(popup_entry::kAuto)));
    lines.push_back(Click(400, kPopupAt, "rclick"));
    // Hide the window; a click brings it back.
    lines.push_back(Click(450, kPopupAt, "rclick"));
    lines.push_back(Click(455, PopupEntry(popup_entry::kHideWindow)));
    lines.push_back(Click(470, {150, 300}));
    // The backlog entry opens the backlog list; a right click leaves it.
    lines.push_back(Click(480, kPopupAt, "rclick"));
    lines.push_back(Click(485, PopupEntry(popup_entry::kBacklog)));
    lines.push_back(Click(495, {150, 300}, "rclick"));
    // Quick load: back at the saved line.
    lines.push_back(Click(500, kPopupAt, "rclick"));
    lines.push_back(Click(505, PopupEntry(popup_entry::kQuickLoad)));
    // The window menu: to the title, then the end of the game, each after its question.
    lines.push_back("540 menu 返回标题");
    lines.push_back(Click(560, kYes));
    lines.push_back("640 menu 游戏结束");
    lines.push_back(Click(660, kYes));
    ASSERT_EQ(Run(lines, 900,
                  {{189, "before.png"},
                   {195, "popup.png"},
                   {243, "skip.png"},
                   {460, "hidden.png"},
                   {475, "shown.png"},
                   {490, "backlog.png"}}),
              0)
        << ReadText(tmp / "stderr.txt");
    const std::vector<Step> trace = Trace();

    // The popup: a black frame, the hovered quick-save entry on its blue bar.
    EXPECT_EQ(Pixel("popup.png", kPopupAt.x, kPopupAt.y), 0xFF000000u);
    EXPECT_EQ(Pixel("popup.png", kPopupAt.x + 79, kPopupAt.y + 121), 0xFF000000u);
    EXPECT_EQ(Pixel("popup.png", kPopupAt.x + 2, kPopupAt.y + 82), 0xFF3030FFu);
    EXPECT_NE(Pixel("popup.png", kPopupAt.x + 40, kPopupAt.y + 30),
              Pixel("before.png", kPopupAt.x + 40, kPopupAt.y + 30));

    // The quick save at the line the game waited at.
    EXPECT_TRUE(fs::exists(tmp.path() / "save" / "save91.sav"));
    const Step* saved = LastStepUpTo(trace, 200);
    ASSERT_TRUE(saved);
    EXPECT_EQ(SavedLine(tmp.path() / "save" / "save91.sav"), saved->line);

    // The grey skip entry closed the menu and skipped nothing.
    EXPECT_FALSE(StepsBetween(trace, 241, 254));
    EXPECT_EQ(Pixel("skip.png", kPopupAt.x, kPopupAt.y), 0xFF000000u);  // open before the click
    // Auto mode ran the text on without clicks until the right click.
    EXPECT_TRUE(StepsBetween(trace, 260, 400));
    EXPECT_FALSE(StepsBetween(trace, 405, 469));
    // Hidden, then shown again by the click (which did not advance the text).
    EXPECT_NE(Pixel("hidden.png", 400, 520), Pixel("shown.png", 400, 520));
    EXPECT_FALSE(StepsBetween(trace, 470, 504));
    EXPECT_EQ(Pixel("backlog.png", 752, 105), 0xFF96A0DCu);  // the list's thumb
    // The quick load went back to the saved line.
    const Step* resumed = nullptr;
    for (const Step& s : trace)
        if (s.frame > 505 && !resumed) resumed = &s;
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->script, saved->script);
    EXPECT_EQ(resumed->line, saved->line);

    // To the title, and the end of the game before the frames ran out.
    const std::vector<std::string> expected = {"_START", "STITLE", "SCENE1", "STITLE"};
    EXPECT_EQ(ScriptsEntered(), expected);
    auto wav = ReadWholeFile(tmp / "sound.wav");
    PcmAudio pcm;
    ASSERT_TRUE(wav && ParseWav(*wav, &pcm, nullptr));
    const size_t frames = pcm.samples.size() / pcm.channels * 1000 / pcm.sampleRate / 16;
    EXPECT_LT(frames, 800u);
    EXPECT_GE(frames, 650u);  // ended by the answer at frame 660
}

// After the ending the title offers the extras: the picture page counts the backgrounds seen on
// the way, and the scene page replays the morning scene, whose choice ends the replay and brings
// the scene page back; the right button then leads back to the title. The title's fourth button
// now opens the selection tree (tests/e2e/demo_selection_tree_test.cpp), so the scene page is
// reached only through the picture page's tab.
// At last the picture page's third tab opens the character page, where Yui stands in the
// middle, and its text button shows the demo's message file beside her.
TEST_F(DemoPlaythrough, TheExtrasAfterTheEndingShowThePicturesAndReplayTheMorningScene) {
    constexpr Point kPictures{400, 292};  // the title's third button after the ending
    constexpr Point kMorningScene{140, 185};
    constexpr Point kScenesTab{330, 555};
    constexpr Point kCharactersTab{510, 555};
    constexpr Point kTextButton{665, 370};
    constexpr int t = 950;  // the extras are reached after the ending's staff roll
    std::vector<std::string> lines = {Click(t + 720, kPictures), Click(t + 780, kScenesTab),
                                      Click(t + 840, kMorningScene)};
    for (int f = t + 850; f < t + 1160; f += 10) lines.push_back(Click(f, {400, 262}));
    lines.push_back(Click(t + 1200, {400, 262}, "rclick"));
    lines.push_back(Click(t + 1260, kPictures));
    lines.push_back(Click(t + 1325, kCharactersTab));
    lines.push_back(Click(t + 1395, kTextButton));
    ASSERT_EQ(Play(kWalkThenCafe, t + 1460, lines,
                   {{t + 770, "pictures.png"},
                    {t + 830, "scenes.png"},
                    {t + 1190, "back.png"},
                    {t + 1250, "title.png"},
                    {t + 1390, "charas.png"},
                    {t + 1450, "text.png"}}),
              0)
        << ReadText(tmp / "stderr.txt");
    const std::vector<std::string> expected = {"_START", "STITLE", "SCENE1", "SCENE2A", "SCENE3",
                                               "ENDING", "STITLE", "SCENE1", "STITLE"};
    EXPECT_EQ(ScriptsEntered(), expected);

    // The picture page: the room's thumbnail in grey (seen, not hovered), 100 % in the digits.
    const uint32_t room = Pixel("pictures.png", 60, 240);
    EXPECT_EQ(room & 0xFF, (room >> 8) & 0xFF);
    EXPECT_EQ(room & 0xFF, (room >> 16) & 0xFF);
    EXPECT_NE(Pixel("pictures.png", 60, 240), Pixel("title.png", 60, 240));
    EXPECT_EQ(Pixel("pictures.png", 665, 45), 0xFFFFE696u);  // the "1" of "100"
    // The scene page before and after the replay, and the title after leaving it.
    EXPECT_EQ(Pixel("scenes.png", 60, 240), Pixel("back.png", 60, 240));
    EXPECT_EQ(Pixel("title.png", 256, 44), 0xFFFFFFFFu);
    // The game is not in play (the replay ended) and the last click opened the picture page again.
    const std::string vars = ReadText(tmp / "vars.txt");
    EXPECT_EQ(vars.find("S1="), std::string::npos);
    EXPECT_NE(vars.find("E10=1\n"), std::string::npos);

    // The character page: the centre place's button lit, Yui's dress in the middle; the text
    // window then covers the lower part of the screen.
    EXPECT_EQ(Pixel("charas.png", 640, 47), 0xFF5A5096u);
    EXPECT_EQ(Pixel("charas.png", 260, 500), 0xFFDC5A78u);
    EXPECT_NE(Pixel("text.png", 260, 500), Pixel("charas.png", 260, 500));
    EXPECT_EQ(Pixel("text.png", 640, 47), 0xFF5A5096u);
}

}  // namespace
}  // namespace velt

// ---------------------------------------------------------------------------------------------
// The configuration screen, opened by the message window's quick button

namespace velt {
namespace {

constexpr Point kConfigQuickButton{500, 565};
constexpr Point kConfigOk{95, 550};
constexpr int kTextSpeedSliderY = 110;
constexpr int kNextPageClick = 300;
constexpr int kLastShot = 400;

// The click-wait icon's middle: it shows once a page is revealed to its end.
constexpr Point kClickIcon{20 + 716 + 12, 415 + 128 + 12};
constexpr uint32_t kClickIconColour = 0xFFFFE678u;

TEST_F(DemoPlaythrough, TheTextSpeedSetOnTheConfigurationScreenPacesTheNextPage) {
    // Starts the game, sets the text speed with a click on its slider (none: left as it is),
    // closes the screen with OK, and shows the second page. Answers the frames from that click
    // to the page's end.
    auto revealFrames = [&](int sliderX, int lastShot = kLastShot) {
        std::vector<std::string> lines;
        for (int f = 60; f <= 80; f += 10) lines.push_back(Click(f, kNewGame));
        if (sliderX > 0) {
            lines.push_back(Click(150, kConfigQuickButton));
            lines.push_back(Click(160, {sliderX, kTextSpeedSliderY}));
            lines.push_back(Click(170, kConfigOk));
        }
        lines.push_back(Click(kNextPageClick, {400, 100}));
        std::vector<std::pair<int, std::string>> shots;
        for (int f = kNextPageClick + 1; f <= lastShot; ++f)
            shots.push_back({f, "f" + std::to_string(f) + ".png"});
        EXPECT_EQ(Run(lines, lastShot + 1, shots), 0) << ReadText(tmp / "stderr.txt");
        for (const auto& [frame, name] : shots)
            if (Pixel(name, kClickIcon.x, kClickIcon.y) == kClickIconColour)
                return frame - kNextPageClick;
        return -1;
    };
    auto hasVar = [&](const std::string& line) {
        return ReadText(tmp / "vars.txt").find(line + "\n") != std::string::npos;
    };

    const int asInstalled = revealFrames(0);
    EXPECT_TRUE(hasVar("G58=100"));
    // The slider spans x 300-600 with a 12-pixel knob: x 450 is (450 - 306) * 255 / 288 = 127,
    // its right end 255, which shows the text at once.
    const int middle = revealFrames(450);
    EXPECT_TRUE(hasVar("G58=127"));
    const int fastest = revealFrames(599, kNextPageClick + 40);
    EXPECT_TRUE(hasVar("G58=255"));
    ASSERT_GT(asInstalled, 0);
    ASSERT_GT(middle, 0);
    ASSERT_GT(fastest, 0);
    EXPECT_LT(middle, asInstalled);
    EXPECT_LT(fastest, middle);
    // At once but for the page's pause of 300 ms (19 frames).
    EXPECT_LE(fastest, 19 + 2);

    // The kept speed comes back from the global data file in the next run.
    EXPECT_EQ(revealFrames(0, kNextPageClick + 40), fastest);
    EXPECT_TRUE(hasVar("G58=255"));
}

}  // namespace
}  // namespace velt
