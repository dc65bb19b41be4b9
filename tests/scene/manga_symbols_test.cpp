/*
 * Checks the symbol compiler and the symbol machine that runs on a scene. The first tests pass
 * definition lines to CompileSymbol and compare the results: the byte program, the picture, sound
 * and table lists, the TYPE flags and the errors. FindSymbolBlock picks out the lines under a
 * ':NAME' header. The fixture then wires the scene's MangaSymbols links so that loading
 * definitions returns the test's own lines and playing a sound records its name. Each test starts
 * a symbol in a slot, steps it with UpdateMangaSymbols or a press, and reads the slot back through
 * view(), the running and saved names, or the drawn frame.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "scene/manga_symbols.h"
#include "scene/symbol_compiler.h"
#include "scene_fixture.h"

namespace velt::testing {
namespace {

using Bytes = std::vector<uint8_t>;

// Compiles a block with 0 as its first line number, for tests that do not look at where an error
// points.
CompiledSymbol Compile(const std::vector<std::string>& lines) {
    return CompileSymbol(lines, 0);
}

// Each line must compile without errors to the listed bytes plus the end command. Two-byte
// arguments are little-endian two's complement, so X10 gives 10, 0 and Y-5 gives 0xFB, 0xFF. M
// alone writes 1000 (0xE8, 0x03) while M500 writes 500 (0xF4, 0x01), and D800 writes 0x20, 0x03.
TEST(SymbolCompiler, BytesOfEachInstructionKind) {
    struct Case {
        const char* line;
        Bytes program;  // without the closing end command
    };
    const Case cases[] = {
        {"P1,P2,P3", {1, 1, 1, 2, 1, 3}},
        {"5", {1, 5}},  // a digit alone is P
        {"P+1,P>2,P?3", {2, 1, 3, 2, 3, 13}},
        {"X10,Y-5,X=-3", {4, 10, 0, 8, 0xFB, 0xFF, 4, 0xFD, 0xFF}},
        {"X>,Y?", {6, 0, 9, 10}},  // a missing digit is table 0 / register 0
        {"F128,F-50,F>2,R?3,R+200", {10, 128, 11, 0xCE, 12, 2, 15, 13, 14, 200}},
        {"W,W5,T,T4", {16, 0, 16, 5, 17, 2, 17, 4}},
        {"[3,X+4,W1,]", {18, 3, 0, 5, 4, 0, 16, 1, 19}},
        {"{0,~,}", {20, 0, 0, 26, 21}},
        {"M,M500,M+100,M>1", {22, 0xE8, 0x03, 22, 0xF4, 0x01, 23, 100, 0, 24, 1}},
        {"H,U0,Q1,S2,D800,E", {25, 27, 0, 28, 1, 29, 2, 40, 0x20, 0x03, 0}},
        {"RY64,RX+8,RY>1,RX?2", {34, 64, 38, 8, 36, 1, 39, 12}},
        {"?2=7,?3+1,?4>5,?0?1,?5-2",
         {30, 2, 7, 0, 31, 3, 1, 0, 32, 4, 5, 32, 0, 11, 31, 5, 0xFE, 0xFF}},
        {"#1,2,10,-10,,>3,?4",
         {33, 1, 2, 0, 10, 0, 0xF6, 0xFF, 0x00, 0x7D, 0x1B, 0x79, 0x26, 0x79}},
        {"#0,3", {33, 0, 3, 0, 0x00, 0x7D, 0x00, 0x7D, 0x00, 0x7D, 0x00, 0x7D, 0x00, 0x7D}},
        {"x$10 , p2", {4, 16, 0, 1, 2}},  // lower case, hexadecimal, spaces around commands
    };
    for (const Case& c : cases) {
        const CompiledSymbol s = Compile({c.line});
        Bytes expected = c.program;
        // Every case's program closes with the end command, so the case table leaves it out and it
        // is appended here.
        expected.push_back(symbol_op::kEnd);
        EXPECT_EQ(s.program, expected) << c.line;
        EXPECT_TRUE(s.errors.empty()) << c.line;
    }
}

// A bad line in the middle of a block costs exactly one error and a small fixed output: the end
// command, a zero argument, or nothing for header-style lines. The lines around it still compile
// normally.
TEST(SymbolCompiler, ErrorsCompileToEndOrZeroAndNameTheirFileLine) {
    struct Case {
        const char* line;
        Bytes program;
    };
    const Case cases[] = {
        {"Z5", {0}},           // unknown command: the end command
        {"X=abc", {4, 0, 0}},  // bad argument: the value 0
        {"W+1", {16, 0}},      // a form the command does not have
        {"P>12", {1, 0}},      // a table number of two digits
        {"#A,1", {0}},         // a secondary picture without its digit
        {"TABLE1Q,1,2", {}},   // a table kind that does not exist
        {"TYPE:ABS,SIDEWAYS", {}},
        {"GRA_S:SHEET,0,2", {}},           // no cells
        {"GRA_S:SHEET,477218588,21", {}},  // a cell count past int
    };
    for (const Case& c : cases) {
        const std::vector<std::string> file = {":OTHER", "P1", ":MARK", "P1", c.line, "P2"};
        // The name matches case-insensitively ('mark' finds ':MARK'), and false asks for the plain
        // block rather than the '$' one.
        const std::optional<SymbolBlock> block = FindSymbolBlock(file, "mark", false);
        ASSERT_TRUE(block);
        const CompiledSymbol s = CompileSymbol(block->lines, block->firstLine);
        // The P1 before and the P2 after the bad line frame its output, and the final 0 is the end
        // command.
        Bytes expected{1, 1};
        expected.insert(expected.end(), c.program.begin(), c.program.end());
        expected.insert(expected.end(), {1, 2, 0});
        EXPECT_EQ(s.program, expected) << c.line;
        ASSERT_EQ(s.errors.size(), 1u) << c.line;
        // firstLine from FindSymbolBlock lets errors carry file line numbers rather than positions
        // inside the block.
        EXPECT_EQ(s.errors[0].line, 5) << c.line;
        // The message is a fixed prefix and a colon, then the offending line as written, then the
        // file name and line number in parentheses.
        EXPECT_EQ(
            SymbolErrorText("_object", s.errors[0]),
            "\x96\x9f\x95\x84\x83\x47\x83\x89\x81\x5b:" + std::string(c.line) + " (_object 5)");
    }
}

TEST(SymbolCompiler, ProgramsStopAtTheirLimitWithTheEndCommandKept) {
    // Four hundred lines of six bytes ask for 2400 bytes. The program is cut at kSymbolProgramMax
    // with the end command still last, and the overflow is reported once rather than once per
    // dropped line.
    std::vector<std::string> lines(400, "X1,Y1");  // 6 bytes a line
    const CompiledSymbol s = Compile(lines);
    EXPECT_LE(s.program.size(), static_cast<size_t>(kSymbolProgramMax));
    EXPECT_EQ(s.program.back(), symbol_op::kEnd);
    EXPECT_EQ(s.errors.size(), 1u);
}

TEST(SymbolCompiler, PicturesTablesTypeAndBlocks) {
    const CompiledSymbol s = Compile({"TYPE:FACE,CLICK", "GRA_C:DROP,3", "GRA_C:RING,10",
                                      "GRA_S:SHEET,4,2", "GRA:A,B", "SE:HIT,BOOM", "TABLE0R,1,2,3",
                                      "TABLE1S:5,6", "TABLE2R,1,2,3,4", "CHAIN:after", "", "@END"});
    EXPECT_TRUE(s.type.face && s.type.click && !s.type.cont);
    // A TYPE line without CONT, placed before the first GRA line, marks the old pictures to be
    // cleared before the new ones load. The two checks below show that CONT, or a TYPE that comes
    // after GRA, leaves this off.
    EXPECT_TRUE(s.resetBeforePictures);
    // GRA_C:DROP,3 expands to DROP1 to DROP3, and RING,10 to RING01 to RING10, with digits padded
    // to the width of the count. GRA_S adds one load and GRA two, so 3 + 10 + 1 + 2 = 16: indices
    // 0-2 are DROP, 3-12 RING, 13 SHEET, and 14-15 A and B.
    ASSERT_EQ(s.pictures.size(), 3u + 10u + 1u + 2u);
    EXPECT_EQ(s.pictures[0].name, "DROP1");
    EXPECT_EQ(s.pictures[3].name, "RING01");
    EXPECT_EQ(s.pictures[12].name, "RING10");
    EXPECT_EQ(s.pictures[13], (SymbolPictureLoad{"SHEET", 4, 2}));
    EXPECT_EQ(s.pictures[15].name, "B");
    EXPECT_EQ(s.sounds, (std::vector<std::string>{"HIT", "BOOM"}));
    // An R table is followed by its inner values in reverse, so 1,2,3 becomes 1,2,3,2 and 1,2,3,4
    // becomes 1,2,3,4,3,2.
    EXPECT_EQ(s.tables[0]->values, (std::vector<int>{1, 2, 3, 2}));
    // The ':' form keeps its values as given and sets loopPosition to 1.
    EXPECT_EQ(s.tables[1]->values, (std::vector<int>{5, 6}));
    EXPECT_EQ(s.tables[1]->loopPosition, 1);
    EXPECT_EQ(s.tables[2]->values, (std::vector<int>{1, 2, 3, 4, 3, 2}));
    // CHAIN names are stored upper-cased.
    EXPECT_EQ(s.chain, "AFTER");
    // The blank line and '@END' add no commands, leaving only the end command.
    EXPECT_EQ(s.program, Bytes{0});
    EXPECT_TRUE(s.errors.empty());

    EXPECT_FALSE(Compile({"TYPE:CONT", "GRA:A"}).resetBeforePictures);
    EXPECT_FALSE(Compile({"GRA:A", "TYPE:TOP"}).resetBeforePictures);

    // Two blocks can share a name when one header is prefixed with '$', and the bool picks which.
    // The last header has no lines after it, and a missing name gives no block.
    const std::vector<std::string> file = {":A", "P1", ":$A", "P2", ":B"};
    EXPECT_EQ(FindSymbolBlock(file, "a", false)->lines.size(), 1u);
    EXPECT_EQ(FindSymbolBlock(file, "a", true)->lines[0], "P2");
    EXPECT_EQ(FindSymbolBlock(file, "b", true)->lines.size(), 0u);
    EXPECT_FALSE(FindSymbolBlock(file, "c", false));
}

// ---------------------------------------------------------------- the machine on a scene

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00;

// Scene fixture whose symbol links hand over the test's definitions field as file '_object' and
// record played sounds, so each test sets definitions before starting a symbol.
class SymbolTest : public SceneTest {
  protected:
    SymbolTest() {
        // MARK is the 10-pixel red picture most symbols show; SPR is the green picture used as a
        // sprite.
        Add("MARK", 10, 10, kRed);
        Add("SPR", 40, 40, kGreen);
        MangaSymbols& s = scene->symbols();
        // Counting loads lets a test show that a repeated Start reuses the running symbol without
        // reading definitions again.
        s.links().loadDefinitions = [this](std::vector<std::string>& lines, std::string& file) {
            ++definitionLoads;
            lines = definitions;
            file = "_object";
            return true;
        };
        s.links().playSound = [this](const std::string& name) { sounds.push_back(name); };
    }
    MangaSymbols& symbols() { return scene->symbols(); }
    MangaSymbols::SlotView View(int slot = 0) { return symbols().view(slot); }

    std::vector<std::string> definitions;
    std::vector<std::string> sounds;
    int definitionLoads = 0;
};

// Frames 1-2 show P1 at 100,50. The loop then adds 4 to x and takes 50 off opacity once a frame
// for three frames (104/205, 108/155, 112/105). After that, rotation gains 64 and zoom drops from
// 1000 to 500, held for two frames.
TEST_F(SymbolTest, PositionsAnglesAndOpacitiesFrameByFrame) {
    definitions = {":SWEAT",        "TYPE:ABS",    "GRA:MARK",
                   "TABLE0R,1,2,3", "X100,Y50,P1", "[3,X+4,F-50,W1,]",
                   "R+64,M500,W2",  "?1>0,X?1,P1", "[0,X>0,W1,]"};
    symbols().Start("sweat", 0, false);
    struct Row {
        int frame, x, y, opacity, rotation, zoom;
    };
    // From frame 8, x shows register 1, which took table 0's first value, 1. The closing loop then
    // walks x through the table's back-and-forth values 2, 3, 2, 1, 2.
    const Row rows[] = {
        {1, 100, 50, 255, 0, 1000}, {2, 100, 50, 255, 0, 1000}, {3, 104, 50, 205, 0, 1000},
        {4, 108, 50, 155, 0, 1000}, {5, 112, 50, 105, 0, 1000}, {6, 112, 50, 105, 64, 500},
        {7, 112, 50, 105, 64, 500}, {8, 1, 50, 105, 64, 500},   {10, 2, 50, 105, 64, 500},
        {12, 3, 50, 105, 64, 500},  {14, 2, 50, 105, 64, 500},  {16, 1, 50, 105, 64, 500},
        {18, 2, 50, 105, 64, 500},
    };
    int frame = 0;
    for (const Row& r : rows) {
        // Updates run until the frame count reaches the row, so rows may skip frames.
        while (frame < r.frame) {
            scene->UpdateMangaSymbols();
            ++frame;
        }
        const MangaSymbols::SlotView v = View();
        EXPECT_EQ(v.state, MangaSymbols::SlotState::kRunning) << "frame " << r.frame;
        EXPECT_EQ(v.picture, 1) << "frame " << r.frame;
        EXPECT_EQ(v.x, r.x) << "frame " << r.frame;
        EXPECT_EQ(v.y, r.y) << "frame " << r.frame;
        EXPECT_EQ(v.opacity, r.opacity) << "frame " << r.frame;
        EXPECT_EQ(v.rotation, r.rotation) << "frame " << r.frame;
        EXPECT_EQ(v.zoom, r.zoom) << "frame " << r.frame;
    }
    EXPECT_EQ(View().registers[1], 1);
}

TEST_F(SymbolTest, PicturesShowForTheDefaultFrameTimeAndTheEndEndsTheSymbol) {
    definitions = {":P", "GRA:MARK,MARK,MARK", "P1,P2,P3"};
    symbols().Start("P", 0, false);
    // Each P command holds its picture for two updates by default, so P1, P2, P3 show 1,1,2,2,3,3.
    const int expected[] = {1, 1, 2, 2, 3, 3};
    for (int want : expected) {
        scene->UpdateMangaSymbols();
        EXPECT_EQ(View().picture, want);
    }
    // The seventh update reaches the end command: the slot goes idle, drops its pictures and
    // forgets its name.
    scene->UpdateMangaSymbols();
    EXPECT_EQ(View().state, MangaSymbols::SlotState::kIdle);
    EXPECT_EQ(View().pictureCount, 0);
    EXPECT_EQ(symbols().runningName(0), "");
}

TEST_F(SymbolTest, TheStepBudgetStopsARunawayProgram) {
    definitions = {":RUN",       "GRA:MARK", "[30000,X+1,]", ":FOREVER",
                   "TYPE:CLICK", "GRA:MARK", "[0,]"};
    // The loop count is far beyond one update's budget, so the loop is cut partway through each
    // update and resumes where it stopped.
    symbols().Start("RUN", 0, false);
    scene->UpdateMangaSymbols();
    EXPECT_EQ(View().x, 5);  // ten instructions: "[" and then X+1 and "]" in turn
    scene->UpdateMangaSymbols();
    // Resuming keeps the loop's progress, giving five more X+1 steps.
    EXPECT_EQ(View().x, 10);

    // A click on a symbol that never halts runs a bounded number of rounds and returns.
    symbols().Start("FOREVER", 1, false);
    // A CLICK symbol holds the interaction open while it runs.
    EXPECT_TRUE(scene->MangaInteractionActive());
    scene->MangaInteractionPress();
    // '[0,]' never halts, so the press returns with the symbol still running and the interaction
    // still open.
    EXPECT_TRUE(scene->MangaInteractionActive());
    EXPECT_EQ(View(1).state, MangaSymbols::SlotState::kRunning);
}

TEST_F(SymbolTest, ClickRunsTheSymbolToItsHaltAndASecondStartOfItChangesNothing) {
    definitions = {":ANGER", "TYPE:ABS,CLICK", "GRA:MARK", "X10,W20,X20,H",
                   ":CALM",  "TYPE:DEVOTE",    "GRA:MARK", "P1,E"};
    // Starting a CLICK symbol sets the wait word to kClick.
    symbols().Start("ANGER", 2, false);
    EXPECT_EQ(symbols().waitWord(), symbol_wait::kClick);
    // The first update runs X10 and then stops in W20.
    scene->UpdateMangaSymbols();
    EXPECT_EQ(View(2).x, 10);
    // The name matches the running symbol case-insensitively, so there is neither a reload nor a
    // restart.
    symbols().Start("anger", 2, false);
    EXPECT_EQ(definitionLoads, 1);
    EXPECT_EQ(View(2).x, 10);  // not restarted
    // A press runs the symbol past its wait to H without further updates: x becomes 20, the slot
    // halts and the interaction closes.
    scene->MangaInteractionPress();
    EXPECT_FALSE(scene->MangaInteractionActive());
    EXPECT_EQ(View(2).x, 20);
    EXPECT_EQ(View(2).state, MangaSymbols::SlotState::kHalted);

    // A DEVOTE symbol holds the text until it ends; a click does not cut it short.
    symbols().Start("CALM", 3, false);
    EXPECT_TRUE(scene->MangaInteractionActive());
    // The press leaves the DEVOTE symbol running. Three updates cover P1's two frames and then E,
    // which idles the slot and releases the interaction.
    scene->MangaInteractionPress();
    EXPECT_TRUE(scene->MangaInteractionActive());
    for (int i = 0; i < 3; ++i) scene->UpdateMangaSymbols();
    EXPECT_FALSE(scene->MangaInteractionActive());
    EXPECT_EQ(View(3).state, MangaSymbols::SlotState::kIdle);
}

TEST_F(SymbolTest, ChainSoundsSecondariesAndContinuation) {
    definitions = {":FIRST", "GRA:MARK", "SE:HIT",    "CHAIN:SECOND", "S1",
                   "E",      ":SECOND",  "TYPE:CONT", "X7,W5"};
    // HIT is FIRST's only sound, so S1 plays it on the first update. E then ends FIRST, and its
    // CHAIN starts SECOND in the same slot.
    symbols().Start("FIRST", 0, false);
    scene->UpdateMangaSymbols();
    EXPECT_EQ(sounds, (std::vector<std::string>{"HIT"}));
    // FIRST ended (its pictures with it) and SECOND started.
    EXPECT_EQ(symbols().runningName(0), "SECOND");
    // A chained start leaves no saved name behind.
    EXPECT_EQ(symbols().savedName(0), "");
    EXPECT_EQ(View().state, MangaSymbols::SlotState::kIdle);

    // '#2,...' sets secondary picture 2 to picture 1 at -4,6 with opacity 128. W9 keeps BASE
    // waiting, so MORE starts while BASE is still running.
    definitions = {":BASE", "GRA:MARK", "#2,1,-4,6,128,,", "W9", ":MORE", "TYPE:CONT", "X7,W5"};
    symbols().Start("BASE", 1, false);
    scene->UpdateMangaSymbols();
    const MangaSymbols::Secondary sec = View(1).secondaries[2];
    EXPECT_EQ(sec.picture, 1);
    EXPECT_EQ(sec.x, -4);
    EXPECT_EQ(sec.y, 6);
    EXPECT_EQ(sec.opacity, 128);
    EXPECT_EQ(sec.zoom, 1000);  // left unchanged
    // MORE is TYPE:CONT, so it replaces BASE in slot 1, keeps BASE's pictures and remembers BASE
    // as the saved name.
    symbols().Start("MORE", 1, false);
    scene->UpdateMangaSymbols();
    EXPECT_EQ(View(1).x, 7);
    EXPECT_EQ(View(1).pictureCount, 1);  // kept
    EXPECT_EQ(symbols().runningName(1), "MORE");
    EXPECT_EQ(symbols().savedName(1), "BASE");
}

TEST_F(SymbolTest, DrawnAtTheTopOfItsSpriteThroughTheSpriteName) {
    definitions = {":MARK",   "TYPE:TOP",      "GRA:MARK", "Y-20,P1,W9",
                   ":BEHIND", "TYPE:TOP,BACK", "GRA:MARK", "Y10,P1,W9"};
    vars.SetS(70, 160);  // slot 0 of a one-sprite layout at x 160
    scene->SetBackground("S000", 0, false);
    // 'SPR@MARK' puts sprite SPR in slot 0 and starts symbol MARK on it. The anchor is the
    // sprite's top centre: x 160 and y kH - 40 for the 40-pixel sprite.
    scene->SetSprites(std::vector<std::string>{"SPR@MARK"}, 0);
    const MangaSymbols::SlotView v = View();
    EXPECT_EQ(v.anchorX, 160);
    EXPECT_EQ(v.anchorY, kH - 40);
    // MARK's Y-20 centres the picture on kH - 60, so it covers kH - 65 to kH - 56, and kH - 66
    // lies just outside it.
    scene->UpdateMangaSymbols();
    Frame();
    EXPECT_EQ(At(160, kH - 60), 0xFF0000u);  // centred on the anchor, 20 above
    EXPECT_EQ(At(160, kH - 66), 0u);         // above the 10-pixel picture: background
    EXPECT_EQ(At(160, kH - 30), 0x00FF00u);  // the sprite

    // Layer 0 is drawn before the sprites: hidden where the sprite is.
    scene->SetSprites(std::vector<std::string>{"SPR@BEHIND"}, 0);
    scene->UpdateMangaSymbols();
    Frame();
    // BEHIND's Y10 centres it on kH - 30, inside the sprite, which is drawn over it.
    EXPECT_EQ(At(160, kH - 30), 0x00FF00u);
    // Emptying the slot ends its symbol.
    scene->SetSprites(std::vector<std::string>{""}, 0);
    EXPECT_EQ(View().state, MangaSymbols::SlotState::kIdle);
}

TEST_F(SymbolTest, ATurnedPictureDrawsAsAQuadAndItsBackSideWhenMirrored) {
    Add("BACKSIDE", 10, 10, kGreen);
    // FLIP shows MARK turned 40 on RY, then, after P1's two frames, BACKSIDE turned 128.
    definitions = {":FLIP", "TYPE:ABS", "GRA:MARK,BACKSIDE", "X100,Y100,RY40,P1,RY128,P1"};
    scene->SetBackground("S000", 0, false);
    symbols().Start("FLIP", 0, false);
    scene->UpdateMangaSymbols();
    Frame();
    EXPECT_EQ(At(100, 100), 0xFF0000u);  // a slight turn: the front, narrower
    // Unturned, the 10-pixel picture centred on x 100 would cover x 95 to 104. The turn narrows it
    // enough that x 96 shows the background.
    EXPECT_EQ(At(96, 100), 0u);
    // Two more updates finish the first P1 and run RY128,P1.
    for (int i = 0; i < 2; ++i) scene->UpdateMangaSymbols();
    Frame();
    EXPECT_EQ(At(100, 100), 0x00FF00u);  // half a turn: the back side
}

}  // namespace
}  // namespace velt::testing
