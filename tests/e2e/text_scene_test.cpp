// A scene with message text and a name plate, compiled into a temporary game folder and run
// headless by velt: the trace shows the records, screenshots show the window, the outlined white
// glyphs inside it and the plate, which goes away with the next page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "base/encoding.h"
#include "base/file_io.h"
#include "game/config_text.h"
#include "platform/image_file.h"
#include "script/compiler.h"
#include "script/container.h"
#include "support/picture_archive.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"
#include "support/text_files.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kWindowGrey = 0x606060;
constexpr uint32_t kPlateRed = 0x800000;

// Window 300 × 80 at (10, 150), text from (10, 8) inside it; the plate 120 × 36 just above.
constexpr const char* kConfig =
    "screen.width = 320\n"
    "screen.height = 240\n"
    "screen.preset = 255\n"
    "font.style = 1\n"
    "font.size = 16\n"
    "message_window.char_width = 20\n"
    "message_window.line_height = 24\n"
    "message_window.columns = 13\n"
    "message_window.rows = 3\n"
    "message_window.window_x = 10\n"
    "message_window.window_y = 150\n"
    "message_window.text_area_width = 280\n"
    "message_window.text_area_height = 70\n"
    "message_window.text_x = 10\n"
    "message_window.text_y = 8\n"
    "name_plate.offset_x = 0\n"
    "name_plate.offset_y = -40\n"
    "name_plate.buffer_width = 120\n"
    "name_plate.buffer_height = 36\n"
    "name_plate.text_x = 6\n"
    "name_plate.text_y = 0\n"
    "defaults.window_opacity = 255\n"
    "defaults.message_speed = 255\n"
    "defaults.auto_speed = 255\n";

using testing_support::ReadText;

std::string Sjis(const char* utf8) {
    return FromUtf8(utf8).value_or("");
}

// (count / 15 + 5) × (speed + 1) frames at automatic speed 1.
int AutoWaitFramesForTest(int count) {
    return (count / 15 + 5) * 2;
}

struct Area {
    int x1, y1, x2, y2;
};

class TextScene : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        fs::create_directories(dir / "game");
        std::string error;
        auto config = BuildConfigFromText(kConfig, &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "_CONFIG.VLT", *config));
    }

    // `more` adds scripts besides "_START" (another scenario, the "_SYSTEM" table).
    void WriteGame(const std::vector<std::string>& start,
                   const std::map<std::string, std::pair<int, int>>& pictureSizes,
                   const std::map<std::string, uint32_t>& pictureColours,
                   const std::map<std::string, std::vector<std::string>>& more = {}) {
        std::map<std::string, std::vector<std::string>> scripts = more;
        scripts["_START"] = start;
        auto archive = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "game" / "vt_scr.vlt", *archive));

        std::vector<testing_support::SolidPicture> pictures;
        for (const auto& [name, size] : pictureSizes)
            pictures.push_back({name, size.first, size.second, pictureColours.at(name)});
        ASSERT_TRUE(testing_support::WritePictureArchive(dir / "game" / "vt_gra.vlt", pictures));
    }

    int Run(int frames, const std::string& input, const std::vector<int>& shots) {
        std::ofstream(dir / "input.txt") << input;
        std::string cmd =
            std::string(VELT_PATH) + " " + (dir / "game").string() + " --headless --frames " +
            std::to_string(frames) + " --config-dir " + (dir / "cfg").string() + " --save-dir " +
            (dir / "save").string() + " --trace " + (dir / "trace.txt").string() + " --input " +
            (dir / "input.txt").string() + " --dump-vars " + (dir / "vars.txt").string();
        for (int f : shots) cmd += " --screenshot " + std::to_string(f) + ":" + Shot(f).string();
        cmd += " 2>" + (dir / "err.txt").string();
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path Shot(int frame) const { return dir / ("shot" + std::to_string(frame) + ".png"); }

    TempDir temp_;
    fs::path dir;
};

// Pixels of an area by kind: glyph cores (bright and neutral), outline (darker than the window
// grey), and the counts of two given colours.
struct Census {
    int white = 0, outline = 0, window = 0, plate = 0, other = 0;
};

Census Count(const Surface& s, Area a) {
    Census c;
    for (int y = a.y1; y < a.y2; ++y) {
        for (int x = a.x1; x < a.x2; ++x) {
            const uint32_t p = s.ColourAt(x, y) & 0xFFFFFF;
            const int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (p == kWindowGrey)
                ++c.window;
            else if (p == kPlateRed)
                ++c.plate;
            else if (r > 200 && r == g && g == b)
                ++c.white;
            else if (r < 0x60 && r == g && g == b)
                ++c.outline;
            else
                ++c.other;
        }
    }
    return c;
}

TEST_F(TextScene, TextAndNamePlateDrawnOutlinedInTheWindow) {
    WriteGame({Sjis(">アリス"), Sjis("こんにちは、世界。"), Sjis("二ページ目です。")},
              {{"SYS_TW", {300, 80}}, {"SYS_NP", {120, 36}}},
              {{"SYS_TW", kWindowGrey}, {"SYS_NP", kPlateRed}});
    ASSERT_EQ(Run(40, "20 click 160 120\n", {15, 35}), 0) << ReadText(dir / "err.txt");

    const std::string trace = ReadText(dir / "trace.txt");
    EXPECT_NE(trace.find(" Speaker"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" Text"), std::string::npos) << trace;
    EXPECT_NE(trace.find(" PageWait"), std::string::npos) << trace;

    auto first = DecodeImageFile(Shot(15).string());
    auto second = DecodeImageFile(Shot(35).string());
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->width, 320);

    const Area text{20, 158, 300, 230};   // the text rows inside the window
    const Area plate{10, 110, 130, 146};  // the plate above the window
    const Area above{0, 0, 320, 105};     // nothing is drawn up there
    const Area windowCorner{280, 215, 310, 230};

    const Census page1 = Count(*first, text);
    EXPECT_GT(page1.white, 100) << "white glyph cores";
    EXPECT_GT(page1.outline, 100) << "dark outline around them";
    EXPECT_GT(page1.window, 4000) << "the window picture behind the text";
    EXPECT_EQ(Count(*first, windowCorner).window, 30 * 15);
    // Glyphs stay within the window: the column left of the window is background.
    EXPECT_EQ(
        Count(*first, Area{0, 150, 10, 230}).other + Count(*first, Area{0, 150, 10, 230}).white, 0);

    const Census plate1 = Count(*first, plate);
    EXPECT_GT(plate1.plate, 1500) << "the plate frame";
    EXPECT_GT(plate1.white, 20) << "the speaker's name";
    const Census sky = Count(*first, above);
    EXPECT_EQ(sky.white + sky.plate + sky.window + sky.other, 0);

    // After the click the next page is shown and the plate left from the first page is gone.
    const Census page2 = Count(*second, text);
    EXPECT_GT(page2.white, 100);
    EXPECT_NE(page1.white, page2.white);
    const Census plate2 = Count(*second, plate);
    EXPECT_EQ(plate2.plate + plate2.white, 0);
}

// Frames of the interpreter steps that ran a record of `kind`.
std::vector<int> FramesOf(const std::string& trace, const std::string& kind) {
    std::vector<int> frames;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);)
        if (line.size() > kind.size() && line.ends_with(" " + kind))
            frames.push_back(std::stoi(line));
    return frames;
}

TEST_F(TextScene, AutomaticModeTurnsPagesAfterItsWait) {
    // 30-byte lines (15 full-width characters); automatic speed 1.
    const std::string line = Sjis("あいうえおかきくけこさしすせそ");
    ASSERT_EQ(line.size(), 30u);
    WriteGame({"!S1=1", line, line, line}, {{"SYS_TW", {300, 80}}}, {{"SYS_TW", kWindowGrey}});
    // The A key while the first page waits: that wait counts 10 bytes, the later ones 31.
    ASSERT_EQ(Run(80, "3 key a\n", {}), 0) << ReadText(dir / "err.txt");
    const std::vector<int> texts = FramesOf(ReadText(dir / "trace.txt"), "Text");
    ASSERT_EQ(texts.size(), 3u) << ReadText(dir / "trace.txt");
    EXPECT_EQ(texts[0], 0);
    EXPECT_EQ(texts[1] - 3, AutoWaitFramesForTest(10) + 1);
    EXPECT_EQ(texts[2] - texts[1], AutoWaitFramesForTest(31) + 1);
}

TEST_F(TextScene, WindowCommandsSetTheLayoutAndTheFadeHoldsTheScript) {
    WriteGame(
        {"@CHG_TW TWB,5,6,7,8,9,10,11,12,13,14", "@WIN_OPEN 600", "!V1=1", "@WIN_CLOSE 0", "!V2=1"},
        {{"SYS_TW", {300, 80}}}, {{"SYS_TW", kWindowGrey}});
    ASSERT_EQ(Run(30, "", {}), 0) << ReadText(dir / "err.txt");
    const std::string vars = ReadText(dir / "vars.txt");
    // Window at (5, 6), text at (7, 8) sized 9 × 10, plate at (11, 12), icon at (13, 14).
    for (const char* word :
         {"S184=5\n", "S185=6\n", "S186=7\n", "S187=8\n", "S188=9\n", "S189=10\n", "S194=11\n",
          "S195=12\n", "S182=13\n", "S183=14\n", "S803=2\n", "V1=1\n", "V2=1\n"})
        EXPECT_NE(vars.find(word), std::string::npos) << word << vars;
    EXPECT_EQ(vars.find("S14="), std::string::npos) << "closed again";
    const std::string trace = ReadText(dir / "trace.txt");
    const std::vector<int> opened = FramesOf(trace, "WIN_OPEN");
    const std::vector<int> after = FramesOf(trace, "Expression");
    ASSERT_EQ(opened.size(), 1u) << trace;
    ASSERT_EQ(after.size(), 2u) << trace;
    // 600 ms fade in ten frames; the script goes on only once the window is fully shown.
    EXPECT_GE(after[0] - opened[0], 10) << trace;
    EXPECT_LE(after[0] - opened[0], 12) << trace;
    EXPECT_LE(after[1] - after[0], 2) << "closing at once does not hold it";
}

// Pixels where two screenshots differ within an area.
int Differences(const Surface& a, const Surface& b, Area area) {
    int n = 0;
    for (int y = area.y1; y < area.y2; ++y)
        for (int x = area.x1; x < area.x2; ++x) n += a.ColourAt(x, y) != b.ColourAt(x, y);
    return n;
}

const Area kTextArea{20, 158, 300, 230};

TEST_F(TextScene, ShownTextSurvivesTheSceneMemoryRefresh) {
    // The first line stays on the page (no page wait) while the command runs; after the click
    // a line of hiragana is added from the shared hiragana images.
    const std::string first = Sjis("あいう漢字です") + "\\";
    const std::string second = Sjis("かきくけこ");
    struct Case {
        const char* name;
        std::vector<std::string> start, next;
    } cases[] = {
        {"nothing in between", {first, "=", second}, {"!V1=1"}},
        {"MEMCLR", {first, "@MEMCLR", "=", second}, {"!V1=1"}},
        {"JMP", {first, "@JMP NEXT"}, {"=", second}},
    };
    std::vector<Surface> reference;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteGame(c.start, {{"SYS_TW", {300, 80}}}, {{"SYS_TW", kWindowGrey}}, {{"NEXT", c.next}});
        ASSERT_EQ(Run(40, "20 click 160 120\n", {15, 35}), 0) << ReadText(dir / "err.txt");
        std::vector<Surface> shots;
        for (int f : {15, 35}) {
            auto shot = DecodeImageFile(Shot(f).string());
            ASSERT_TRUE(shot);
            shots.push_back(std::move(*shot));
        }
        if (reference.empty()) {
            reference = shots;
            const int before = Count(shots[0], kTextArea).white;
            EXPECT_GT(before, 100) << "the first line";
            EXPECT_GT(Count(shots[1], kTextArea).white, before + 50) << "and the second";
            continue;
        }
        EXPECT_EQ(Differences(shots[0], reference[0], kTextArea), 0) << "the shown line";
        EXPECT_EQ(Differences(shots[1], reference[1], kTextArea), 0) << "the line added after";
    }
}

TEST_F(TextScene, EnteredNameReachesTheTextAndTheSpeakerAtOnce) {
    // The name entry asks for player name 1; its answer is used by the next lines of the run.
    WriteGame({"@SETNAME ,0", ">$0", Sjis("$0です。＄０さん")},
              {{"SYS_TW", {300, 80}}, {"SYS_NP", {120, 36}}},
              {{"SYS_TW", kWindowGrey}, {"SYS_NP", kPlateRed}});
    ASSERT_EQ(Run(30, "5 text じろう\n6 key enter\n", {29}), 0) << ReadText(dir / "err.txt");
    auto entered = DecodeImageFile(Shot(29).string());
    ASSERT_TRUE(entered);

    // The same lines written with the name itself.
    WriteGame({">" + Sjis("じろう"), Sjis("じろうです。じろうさん")},
              {{"SYS_TW", {300, 80}}, {"SYS_NP", {120, 36}}},
              {{"SYS_TW", kWindowGrey}, {"SYS_NP", kPlateRed}});
    ASSERT_EQ(Run(30, "", {29}), 0) << ReadText(dir / "err.txt");
    auto written = DecodeImageFile(Shot(29).string());
    ASSERT_TRUE(written);

    EXPECT_GT(Count(*written, Area{10, 110, 130, 146}).white, 20) << "the speaker's name";
    EXPECT_GT(Count(*written, kTextArea).white, 100);
    EXPECT_EQ(Differences(*entered, *written, Area{0, 0, 320, 240}), 0);
}

TEST_F(TextScene, GaijiDrawsItsPictureAlsoFromTheCachedAtlas) {
    // F0 40 is a character of the user-defined area; the layout names a picture for it.
    const std::string gaiji = "\xF0\x40";
    WriteGame({gaiji + Sjis("です")}, {{"SYS_TW", {300, 80}}, {gaiji, {10, 14}}},
              {{"SYS_TW", kWindowGrey}, {gaiji, 0xFFFFFF}}, {{"_SYSTEM", {"GAIJI:" + gaiji}}});
    const fs::path fontSet = dir / "game" / "_FONTSET.VLT";
    // Base size 16: 28 x 38 cells; the picture fills (28 - 8) x (38 - 10) from (0, 4) of the
    // first cell at (20, 170), all but the cell's first column, which the outline leaves clear.
    const Area picture{21, 174, 40, 202};
    fs::file_time_type built;
    for (const char* run : {"first run, the atlas built", "second run, the atlas from the file"}) {
        SCOPED_TRACE(run);
        ASSERT_EQ(Run(20, "", {15}), 0) << ReadText(dir / "err.txt");
        ASSERT_TRUE(fs::exists(fontSet));
        if (built == fs::file_time_type{})
            built = fs::last_write_time(fontSet);
        else
            EXPECT_EQ(fs::last_write_time(fontSet), built) << "read, not made again";
        auto shot = DecodeImageFile(Shot(15).string());
        ASSERT_TRUE(shot);
        EXPECT_EQ(Count(*shot, picture).white, 19 * 28);
        EXPECT_GT(Count(*shot, Area{40, 158, 300, 230}).white, 30) << "the text after it";
    }
}

TEST_F(TextScene, ClickSymbolHoldsTheScriptUntilAClickRunsItToItsHalt) {
    // The symbol waits 200 frames before it halts; a click runs it there at once.
    const std::map<std::string, std::vector<std::string>> more = {
        {"_OBJECT", {"#RULE_ETC", ":WAIT", "TYPE:ABS,CLICK", "GRA:MARK", "P1,W200,X5,H"}}};
    WriteGame({"@MANPU wait,0", "!V1=1", "@SLEEP 100000"}, {{"MARK", {8, 8}}}, {{"MARK", 0xFF0000}},
              more);
    ASSERT_EQ(Run(40, "", {}), 0) << ReadText(dir / "err.txt");
    EXPECT_EQ(ReadText(dir / "vars.txt").find("V1=1\n"), std::string::npos);
    ASSERT_EQ(Run(40, "20 click 10 10\n", {}), 0) << ReadText(dir / "err.txt");
    EXPECT_NE(ReadText(dir / "vars.txt").find("V1=1\n"), std::string::npos);
}

// The MANP tag starts its symbol where it stands in the text; a DEVOTE symbol holds the rest of
// the text back until it ends.
TEST_F(TextScene, SymbolTagHoldsTheTextUntilItsSymbolEnds) {
    const std::map<std::string, std::vector<std::string>> more = {
        {"_OBJECT", {"#RULE_ETC", ":HOLD", "TYPE:ABS,DEVOTE", "GRA:MARK", "P1,W60,E"}}};
    WriteGame({Sjis("ああ[MANP hold,0]いい"), "!V1=1"}, {{"SYS_TW", {300, 80}}, {"MARK", {8, 8}}},
              {{"SYS_TW", kWindowGrey}, {"MARK", 0xFF0000}}, more);
    ASSERT_EQ(Run(100, "", {30, 90}), 0) << ReadText(dir / "err.txt");
    auto held = DecodeImageFile(Shot(30).string());
    auto done = DecodeImageFile(Shot(90).string());
    ASSERT_TRUE(held && done);
    // Two full-width characters of 20 pixels from x 20, then the two after the tag.
    const Area before{20, 158, 60, 190}, after{61, 158, 110, 190};
    EXPECT_GT(Count(*held, before).white, 20);
    EXPECT_EQ(Count(*held, after).white, 0) << "held by the symbol";
    EXPECT_GT(Count(*done, before).white, 20);
    EXPECT_GT(Count(*done, after).white, 20) << "shown once the symbol ended";
    // The symbol's picture is drawn while it runs, centred on the screen's corner.
    EXPECT_EQ(held->ColourAt(2, 2) & 0xFFFFFF, 0xFF0000u);
    EXPECT_NE(done->ColourAt(2, 2) & 0xFFFFFF, 0xFF0000u);
}

}  // namespace
}  // namespace velt
