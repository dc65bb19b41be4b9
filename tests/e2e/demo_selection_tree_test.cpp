// The bundled demo's selection tree, built from games/demo with velt-tool and played in-process by
// mouse: it is entered from the title's extras entry, the morning choice's seen answer is
// replayed and the tree comes back where it was left, the unseen answer stays covered, and the
// tree is left for the title.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/script_runner.h"
#include "engine/selection_tree.h"
#include "engine/standard_subsystems.h"
#include "platform/headless_media.h"
#include "support/engine_frames.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// Places on the 800 x 600 screen (games/demo/scripts/seltree.S).
constexpr int kChapterX = 300, kChapterY = 230;  // "Day one", and then the morning choice
constexpr int kWalkX = 200, kWalkY = 250;
constexpr int kHomeX = 580, kHomeY = 250;
constexpr int kBackX = 700, kBackY = 558;
constexpr int kTitleTreeX = 400, kTitleTreeY = 352;  // the title's fourth entry after the ending

class DemoSelectionTree : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string cmd = std::string(VELT_TOOL_PATH) + " build " + VELT_SOURCE_DIR +
                                "/games/demo " + game.string() + " >/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        media.SetClockStepPerPresent(16);
        engine = testing_support::StartStandardEngine(media, game, tmp.path() / "save");
        ASSERT_TRUE(engine);
        tree = engine->parts().selectionTree;
        ASSERT_TRUE(tree);
        Click(10, 10, 0);  // skips the opening movie
    }
    void TearDown() override { engine.reset(); }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) testing_support::RunOneFrame(*engine, media);
    }
    void Click(int x, int y, int frames = 40) {
        media.InjectMouseMove(x, y);
        Frames(1);
        media.InjectMouseButton(kMouseLeft, true);
        Frames(1);
        media.InjectMouseButton(kMouseLeft, false);
        Frames(frames);
    }
    std::string Script() { return engine->parts().runner->core().slot(0).name; }
    int Mode() const { return engine->state().gameMode; }

    TempDir tmp;
    fs::path game = tmp.path() / "game";
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    SelectionTreeMode* tree = nullptr;
};

TEST_F(DemoSelectionTree, TheSeenAnswerIsReplayedAndTheTreeComesBack) {
    // A player who took the walk and saw the ending: the choice and its answer were seen, and
    // the title offers the extras.
    engine->vars().SetE(10, true);
    engine->vars().SetE(11, true);
    engine->vars().SetE(999, true);
    Frames(60);
    ASSERT_EQ(Script(), "STITLE");
    ASSERT_EQ(Mode(), mode::kChoice);
    Click(kTitleTreeX, kTitleTreeY);
    ASSERT_EQ(Mode(), mode::kSelectionTree);
    EXPECT_EQ(tree->levelPicture(), "CP01");

    Click(kChapterX, kChapterY);
    ASSERT_EQ(tree->levelPicture(), "CP02");
    EXPECT_EQ(tree->drawnTexts().back().text, "[01/02]");
    Click(kChapterX, kChapterY);
    ASSERT_EQ(tree->levelPicture(), "BR01");
    ASSERT_EQ(tree->shown().size(), 2u);
    EXPECT_EQ(tree->CodeAt(kHomeX, kHomeY), 0);  // staying home was never seen
    Click(kHomeX, kHomeY);
    EXPECT_EQ(Mode(), mode::kSelectionTree);

    Click(kWalkX, kWalkY, 10);
    EXPECT_EQ(Script(), "SCENE2A");
    EXPECT_EQ(engine->PlayKind(), play_kind::kRecollection);
    // Clicks through the walk until its jump to the next scene ends the replay.
    for (int i = 0; i < 60 && Mode() != mode::kSelectionTree; ++i) Click(400, 300, 10);
    ASSERT_EQ(Mode(), mode::kSelectionTree);
    EXPECT_EQ(engine->PlayKind(), play_kind::kNone);
    EXPECT_EQ(Script(), "TREE");
    EXPECT_EQ(tree->levelPicture(), "BR01");

    Frames(60);  // the tree's opening transition (a press would end it)
    for (int i = 0; i < 3; ++i) Click(kBackX, kBackY);
    Frames(120);
    EXPECT_EQ(Mode(), mode::kChoice);  // the title's menu
    EXPECT_EQ(Script(), "STITLE");
}

}  // namespace
}  // namespace velt
