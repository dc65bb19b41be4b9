// The selection tree with the engine's own parts: SELTREE FULL and SELTREE from a script, the
// player clicking through chapters, pages and branch points, and replays that come back to the
// same level and page, by their last RETURN and by SELTREE CONTINUE.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "base/file_io.h"
#include "engine/engine.h"
#include "engine/selection_tree.h"
#include "engine/standard_subsystems.h"
#include "game/config_text.h"
#include "platform/headless_media.h"
#include "support/engine_frames.h"
#include "support/picture_archive.h"
#include "support/script_archive.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

const std::string kChapter = "\x81\x9C", kBreak = "\x81\xA3", kPoint = "\x81\x9B",
                  kResult = "\x81\x45";

// Chapter "DAY" with two pages: "FIRST" (results WALK and HOME) and "SECOND" (result TOWN).
// Node hot areas are the 60 x 20 "_MASK" pictures.
const std::vector<std::string> kTable = {
    "#RULE_ETC",
    "EXIT:280,0,320,20",
    "PAGE:0,220,30,220,60,220,90,220",
    kChapter + "1,10,10,DAY,CPA",
    kPoint + "2,10,10,FIRST,BRA",
    kResult + "3,10,10,WALK,SCENE2A.PARK",
    kResult + "4,10,40,HOME,SCENE2B",
    kBreak + "5",
    kPoint + "6,10,10,SECOND,BRA",
    kResult + "7,10,10,TOWN,SCENE3",
};

void WritePictures(const fs::path& file, const std::map<std::string, std::pair<int, int>>& sizes) {
    std::vector<testing_support::SolidPicture> pictures;
    for (const auto& [name, size] : sizes)
        pictures.push_back({name, size.first, size.second, 0x785028});
    ASSERT_TRUE(testing_support::WritePictureArchive(file, pictures));
}

class SelectionTreeGame : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = temp_.path();
        std::string error;
        auto config = BuildConfigFromText(
            "screen.preset = 255\nscreen.width = 320\nscreen.height = 240\n", &error);
        ASSERT_TRUE(config) << error;
        ASSERT_TRUE(WriteFileAtomically(dir / "_CONFIG.VLT", *config));
        WritePictures(dir / "vt_gra.vlt", {{"CP01", {320, 240}},
                                           {"CP01_MASK", {60, 20}},
                                           {"CPA", {320, 240}},
                                           {"CPA_MASK", {60, 20}},
                                           {"BRA", {320, 240}},
                                           {"BRA_MASK", {60, 20}},
                                           {"PG_L", {20, 20}},
                                           {"PG_R", {20, 20}},
                                           {"PG_P1", {20, 20}},
                                           {"PG_P2", {20, 20}}});
        media.SetClockStepPerPresent(16);
    }
    void TearDown() override { engine.reset(); }

    void Start(const std::vector<std::string>& start) {
        std::map<std::string, std::vector<std::string>> scripts{
            {"_START", start},
            {"SELTREE", kTable},
            {"SCENE2A", {"!V4=1", "@RETURN", ":PARK", "!V4=2", "@RETURN"}},
            {"SCENE2B", {"!V2=1", "@SLEEP 2000", "!V2=2", "@RETURN"}},
            {"SCENE3", {"!V3=1", "@SELTREE CONTINUE", "!V3=2", "@RETURN"}},
        };
        auto archive = testing_support::CompileScriptArchive(scripts);
        ASSERT_TRUE(archive);
        ASSERT_TRUE(WriteFileAtomically(dir / "vt_scr.vlt", *archive));
        engine = testing_support::StartStandardEngine(media, dir, dir / "save");
        ASSERT_TRUE(engine);
        tree = engine->parts().selectionTree;
        ASSERT_TRUE(tree);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) testing_support::RunOneFrame(*engine, media);
    }
    // A press and release at a point of the game screen, then time for any transition.
    void Click(int x, int y, int bit = kMouseLeft) {
        media.InjectMouseMove(x, y);
        Frames(1);
        media.InjectMouseButton(bit, true);
        Frames(1);
        media.InjectMouseButton(bit, false);
        Frames(30);
    }
    int V(int n) const { return engine->vars().banks().v[static_cast<size_t>(n)]; }
    int Mode() const { return engine->state().gameMode; }
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        for (int i : tree->shown()) out.push_back(tree->table().nodes[size_t(i)].text);
        return out;
    }

    TempDir temp_;
    fs::path dir;
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    SelectionTreeMode* tree = nullptr;
};

const std::vector<std::string> kStart = {"@TITLEMODE 0", "@SELTREE FULL", "!V1=1",
                                         "@SELTREE",     "!V1=9",         "@SLEEP 30000"};

TEST_F(SelectionTreeGame, FullMarksEveryNodeAndShowsNothing) {
    Start({"@TITLEMODE 0", "@SELTREE FULL", "!V1=1", "@SLEEP 30000"});
    ASSERT_TRUE(testing_support::RunUntilV1(*engine, media, 1));
    for (int flag = 1; flag <= 7; ++flag) EXPECT_TRUE(engine->vars().TestE(size_t(flag))) << flag;
    EXPECT_FALSE(engine->vars().TestE(8));
    EXPECT_EQ(Mode(), mode::kScript);
    EXPECT_FALSE(tree->open());
}

TEST_F(SelectionTreeGame, AReplayEndedByItsReturnComesBackToTheSameLevelAndPage) {
    Start(kStart);
    ASSERT_TRUE(testing_support::RunUntilV1(*engine, media, 1));
    Frames(30);
    ASSERT_EQ(Mode(), mode::kSelectionTree);
    EXPECT_EQ(Shown(), std::vector<std::string>{"DAY"});
    Click(15, 15);
    ASSERT_EQ(tree->place().level, 1);
    EXPECT_EQ(Shown(), std::vector<std::string>{"FIRST"});
    Click(15, 15);
    ASSERT_EQ(tree->place().level, 2);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"WALK", "HOME"}));

    Click(15, 45);  // HOME: "SCENE2B" from its start
    EXPECT_EQ(V(2), 1);
    EXPECT_EQ(engine->PlayKind(), play_kind::kRecollection);
    EXPECT_EQ(engine->vars().S(sword::kSaveControl), save_control::kNoLoading);
    EXPECT_EQ(Mode(), mode::kScript);
    EXPECT_FALSE(tree->open());
    Frames(150);  // the replay runs to its RETURN
    EXPECT_EQ(V(2), 2);
    EXPECT_EQ(engine->PlayKind(), play_kind::kNone);
    ASSERT_EQ(Mode(), mode::kSelectionTree);
    EXPECT_EQ(tree->place().level, 2);
    EXPECT_EQ(tree->place().page, 0);
    EXPECT_EQ(Shown(), (std::vector<std::string>{"WALK", "HOME"}));
    EXPECT_EQ(V(1), 1);  // the script waits at the command that opened the tree

    Click(15, 15);  // WALK: "SCENE2A.PARK" starts at the label
    Frames(30);
    EXPECT_EQ(V(4), 2);
    ASSERT_EQ(Mode(), mode::kSelectionTree);

    // Out level by level; closing the chapters lets the script go on after SELTREE.
    Click(100, 100, kMouseRight);
    Click(100, 100, kMouseRight);
    EXPECT_EQ(Mode(), mode::kSelectionTree);
    Click(300, 10);
    EXPECT_EQ(Mode(), mode::kScript);
    EXPECT_EQ(V(1), 9);
}

TEST_F(SelectionTreeGame, ContinueInTheReplayComesBackToTheSecondPage) {
    Start(kStart);
    ASSERT_TRUE(testing_support::RunUntilV1(*engine, media, 1));
    Frames(30);
    Click(15, 15);
    ASSERT_EQ(tree->pageCount(), 2);
    Click(35, 225);  // page right
    ASSERT_EQ(tree->place().page, 1);
    EXPECT_EQ(Shown(), std::vector<std::string>{"SECOND"});
    Click(15, 15);
    ASSERT_EQ(Shown(), std::vector<std::string>{"TOWN"});
    Click(15, 15);  // "SCENE3" runs SELTREE CONTINUE
    EXPECT_EQ(V(3), 1);
    EXPECT_EQ(engine->PlayKind(), play_kind::kNone);
    ASSERT_EQ(Mode(), mode::kSelectionTree);
    EXPECT_EQ(tree->place().level, 2);
    EXPECT_EQ(tree->place().page, 1);
    EXPECT_EQ(Shown(), std::vector<std::string>{"TOWN"});
    Click(100, 100, kMouseRight);
    EXPECT_EQ(tree->place().level, 1);
    EXPECT_EQ(Shown(), std::vector<std::string>{"SECOND"});
    Frames(30);
    EXPECT_EQ(V(3), 1);  // the scene never went on after CONTINUE
    EXPECT_EQ(V(1), 1);
}

// CONTINUE outside a replay: the script goes back to the point the tree kept, and the tree opens
// where a result was last picked.
TEST_F(SelectionTreeGame, ContinueOutsideAReplayReturnsTheScriptAndReopensAtTheKeptPlace) {
    Start({"@TITLEMODE 0", "@SELTREE FULL", "!V1=1", "@SELTREE", "!V5=V5+1", "!V1=2", "@SLEEP 300",
           "@SELTREE CONTINUE", "@SLEEP 30000"});
    ASSERT_TRUE(testing_support::RunUntilV1(*engine, media, 1));
    Frames(30);
    Click(15, 15);
    Click(35, 225);
    Click(15, 15);
    Click(15, 15);  // TOWN, replayed and back
    ASSERT_EQ(Mode(), mode::kSelectionTree);
    // Leave: three steps back to the script, which goes on after the first SELTREE.
    Click(100, 100, kMouseRight);
    Click(100, 100, kMouseRight);
    Click(100, 100, kMouseRight);
    ASSERT_TRUE(testing_support::RunUntilV1(*engine, media, 2));
    EXPECT_EQ(V(5), 1);
    Frames(40);  // SELTREE CONTINUE
    ASSERT_EQ(Mode(), mode::kSelectionTree);
    EXPECT_EQ(tree->place().level, 2);
    EXPECT_EQ(tree->place().page, 1);
    EXPECT_EQ(Shown(), std::vector<std::string>{"TOWN"});
    EXPECT_EQ(V(5), 1);
    Click(100, 100, kMouseRight);
    Click(100, 100, kMouseRight);
    Click(300, 10);
    Frames(5);
    EXPECT_EQ(V(5), 2);  // the script ran on from the kept point
    EXPECT_EQ(Mode(), mode::kScript);
}

}  // namespace
}  // namespace velt
