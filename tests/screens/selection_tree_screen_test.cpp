// The selection tree's screen: its three levels, the pages of a chapter, reached and unreached
// nodes, the kept place and the start of a result's replay.
#include "screens/selection_tree_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless_media.h"
#include "script/run_states.h"

namespace velt {
namespace {

namespace st = seltree_screen;

const std::string kChapter = "\x81\x9C", kBreak = "\x81\xA3", kPoint = "\x81\x9B",
                  kResult = "\x81\x45";

// Pages: left at (10, 550), right at (60, 550), button j at (100 + 30j, 550), all 20 x 20.
const std::string kPageLine =
    "PAGE:10,550,60,550,100,550,130,550,160,550,190,550,220,550,250,550,280,550,310,550,340,550,"
    "370,550";

class SelectionTreeScreenTest : public ::testing::Test {
  protected:
    static constexpr int kW = 800, kH = 600;

    SelectionTreeScreenTest() {
        media.SetScreenMode(kW, kH, 32, 60);
        media.MediaInit();
        state.screenWidth = kW;
        state.screenHeight = kH;
        state.gameMode = mode::kScript;
    }

    void Make(std::vector<std::string> table) {
        lines = std::move(table);
        SelectionTreeLinks l;
        l.loadTable = [this](std::vector<std::string>& out) {
            if (noTable) return false;
            out = lines;
            return true;
        };
        l.reportError = [this](const std::string& m) { errors.push_back(m); };
        l.loadPicture = [this](const std::string& name) -> PixelBufferHandle {
            if (missing.count(name)) return -1;
            if (name.starts_with("PG_") || name.starts_with("ST_"))
                return media.CreatePixelBuffer(20, 20);
            if (name.ends_with("_MASK") || name.ends_with("_ONM")) {
                const PixelBufferHandle node = media.CreatePixelBuffer(100, 40);
                // Covers are red, hover pictures green.
                media.FillPixelBuffer(node, name.ends_with("_MASK") ? 0xFF : 0,
                                      name.ends_with("_ONM") ? 0xFF : 0, 0, 0xFF);
                return node;
            }
            const PixelBufferHandle base = media.CreatePixelBuffer(kW, kH);
            media.FillPixelBuffer(base, 0x20, 0x40, 0x60, 0xFF);
            return base;
        };
        l.playSystemSound = [this](int n) { sounds.push_back(n); };
        l.refreshWindowMenu = [this](int s) { menuStates.push_back(s); };
        l.startTransition = [this](int e) { transitions.push_back(e); };
        l.playMusic = [this](int t) { music.push_back(t); };
        l.restoreScene = [this] { ++sceneRestores; };
        l.callScript = [this](const std::string& s) {
            called.push_back(s);
            return s != "MISSING";
        };
        l.startReplay = [this](const std::string& label) { labels.push_back(label); };
        screen = std::make_unique<SelectionTreeScreen>(media, state, vars, l);
    }

    // The colour (0xRRGGBB) of a point of the screen after drawing the tree.
    uint32_t pixelAt(int x, int y) {
        media.ClearRenderTarget();
        screen->Draw();
        const PixelBufferHandle shot = media.CreatePixelBuffer(kW, kH);
        media.CaptureScreenToPixelBuffer(0, 0, kW, kH, shot);
        const uint8_t* p = media.GetPixelBufferData(shot) + (size_t(y) * kW + x) * 4;
        const uint32_t rgb = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
        media.DeletePixelBuffer(shot);
        return rgb;
    }
    void MoveTo(int x, int y) {
        state.mouseX = x;
        state.mouseY = y;
        screen->Hover();
    }
    void ClickAt(int x, int y) {
        MoveTo(x, y);
        screen->Press(kMouseLeft);
    }
    // The shown nodes' texts (the table upper-cases them).
    std::vector<std::string> ShownTexts() const {
        std::vector<std::string> out;
        for (int i : screen->shown()) out.push_back(screen->table().nodes[size_t(i)].text);
        return out;
    }

    HeadlessMedia media;
    GameState state;
    VariableStore vars;
    std::vector<std::string> lines;
    bool noTable = false;
    std::map<std::string, int> missing;
    std::vector<std::string> errors, called, labels;
    std::vector<int> sounds, menuStates, transitions, music;
    int sceneRestores = 0;
    std::unique_ptr<SelectionTreeScreen> screen;
};

// Chapter A has no page break; chapter B has two, so three pages of one branch point each.
std::vector<std::string> TwoChapters() {
    return {
        "EXIT:700,10,790,50",
        kPageLine,
        kChapter + "1,40,60,A,CPA",
        kPoint + "2,50,100,A1,BRA",
        kResult + "3,60,100,A1R,SCENE2A.PARK",
        kResult + "4,60,200,A1S,SCENE2B",
        kPoint + "5,50,200,A2,BRA",
        kChapter + "6,40,160,B,CPB",
        kPoint + "7,50,100,B1,BRB",
        kBreak + "8",
        kPoint + "9,50,100,B2,BRB",
        kBreak + "10",
        kPoint + "11,50,100,B3,BRB",
    };
}

void ReachAll(VariableStore& vars, std::initializer_list<int> flags) {
    for (int f : flags) vars.SetE(static_cast<size_t>(f), true);
}

TEST_F(SelectionTreeScreenTest, OpensAtTheChaptersAndClosesBackToTheScript) {
    Make(TwoChapters());
    ReachAll(vars, {1, 6});
    screen->Open(st::kOpenAtChapters);
    ASSERT_TRUE(screen->open());
    EXPECT_EQ(state.gameMode, mode::kSelectionTree);
    EXPECT_EQ(vars.S(0), 1);  // no saving
    EXPECT_EQ(music, std::vector<int>{35});
    EXPECT_EQ(transitions, std::vector<int>{2});
    EXPECT_EQ(screen->levelPicture(), "CP01");
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(screen->pageCount(), 0);
    // The chapters' texts were drawn at the node's position (no style offsets here).
    EXPECT_EQ(screen->drawnTexts(),
              (std::vector<SelectionTreeScreen::DrawnText>{{40, 60, "A"}, {40, 160, "B"}}));

    MoveTo(710, 20);
    EXPECT_EQ(screen->hoverCode(), st::kExit);
    EXPECT_EQ(sounds, std::vector<int>{4});
    EXPECT_EQ(screen->Press(kMouseLeft), ScreenPress::kBack);
    screen->Close();
    EXPECT_FALSE(screen->open());
    EXPECT_EQ(state.gameMode, mode::kScript);
    EXPECT_EQ(sceneRestores, 1);
    EXPECT_EQ(menuStates.back(), 0);
}

TEST_F(SelectionTreeScreenTest, WithoutTheTableNothingOpens) {
    Make(TwoChapters());
    noTable = true;
    screen->Open(st::kOpenAtChapters);
    EXPECT_FALSE(screen->open());
    EXPECT_EQ(state.gameMode, mode::kScript);
    EXPECT_TRUE(music.empty());
}

TEST_F(SelectionTreeScreenTest, PagesOfAChapterAndTheirButtons) {
    Make(TwoChapters());
    ReachAll(vars, {1, 2, 5, 6, 7, 9, 11});
    screen->Open(st::kOpenAtChapters);

    // Chapter A: no page breaks, so no page buttons.
    ClickAt(45, 65);
    ASSERT_EQ(screen->place().level, 1);
    EXPECT_EQ(screen->levelPicture(), "CPA");
    EXPECT_EQ(screen->pageCount(), 0);
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"A1", "A2"}));
    for (int x : {15, 65, 105, 375}) EXPECT_EQ(screen->CodeAt(x, 555), 0) << x;
    // Every branch point gets its reached and total results.
    EXPECT_EQ(screen->drawnTexts()[1], (SelectionTreeScreen::DrawnText{354, 114, "[00/02]"}));
    screen->Press(kMouseRight);
    ASSERT_EQ(screen->place().level, 0);

    // Chapter B: two page breaks make three pages, and page right wraps from the third.
    ClickAt(45, 165);
    ASSERT_EQ(screen->place().level, 1);
    EXPECT_EQ(screen->pageCount(), 3);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"B1"});
    EXPECT_EQ(screen->CodeAt(15, 555), st::kPageLeft);
    EXPECT_EQ(screen->CodeAt(65, 555), st::kPageRight);
    EXPECT_EQ(screen->CodeAt(165, 555), st::kPageButton + 2);
    EXPECT_EQ(screen->CodeAt(195, 555), 0);  // no fourth page
    const std::vector<std::pair<int, std::string>> steps = {{65, "B2"}, {65, "B3"},  {65, "B1"},
                                                            {15, "B3"}, {105, "B1"}, {135, "B2"}};
    for (const auto& [x, text] : steps) {
        ClickAt(x, 555);
        EXPECT_EQ(ShownTexts(), std::vector<std::string>{text}) << x;
    }
    EXPECT_EQ(screen->place().page, 1);
}

TEST_F(SelectionTreeScreenTest, UnreachedNodesAreCoveredAndCannotBePicked) {
    Make(TwoChapters());
    ReachAll(vars, {1, 2, 3});  // A2 and A1's second result are not reached
    screen->Open(st::kOpenAtChapters);
    EXPECT_EQ(screen->CodeAt(45, 165), 0);  // chapter B
    ClickAt(45, 165);
    EXPECT_EQ(screen->place().level, 0);

    ClickAt(45, 65);
    ASSERT_EQ(screen->place().level, 1);
    EXPECT_EQ(screen->CodeAt(55, 205), 0);  // A2
    ClickAt(55, 205);
    EXPECT_EQ(screen->place().level, 1);
    // An unreached node's text is not drawn; its results count is.
    std::vector<std::string> texts;
    for (const auto& d : screen->drawnTexts()) texts.push_back(d.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"A1", "[01/02]", "[00/00]"}));

    ClickAt(55, 105);
    ASSERT_EQ(screen->place().level, 2);
    EXPECT_EQ(screen->levelPicture(), "BRA");
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"A1R", "A1S"}));
    ClickAt(65, 205);  // A1S
    EXPECT_TRUE(called.empty());
    EXPECT_TRUE(screen->open());
}

TEST_F(SelectionTreeScreenTest, PickingAResultCallsItsScriptAndKeepsThePlace) {
    Make(TwoChapters());
    ReachAll(vars, {1, 2, 3, 4});
    screen->Open(st::kOpenAtChapters);
    ClickAt(45, 65);
    ClickAt(55, 105);
    ASSERT_EQ(screen->place().level, 2);

    ClickAt(65, 205);  // "SCENE2B": no "." calls the script from its start
    EXPECT_EQ(called, std::vector<std::string>{"SCENE2B"});
    EXPECT_EQ(labels, std::vector<std::string>{""});
    EXPECT_FALSE(screen->open());
    EXPECT_EQ(state.gameMode, mode::kScript);
    const SelectionTreePlace kept = screen->keptPlace();
    EXPECT_EQ(kept.level, 2);

    screen->Open(st::kOpenAtKeptPlace);
    EXPECT_EQ(screen->place(), kept);
    EXPECT_EQ(ShownTexts(), (std::vector<std::string>{"A1R", "A1S"}));
    ClickAt(65, 105);  // "SCENE2A.PARK"
    EXPECT_EQ(called, (std::vector<std::string>{"SCENE2B", "SCENE2A"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"", "PARK"}));

    // A missing script keeps the tree open.
    lines[4] = kResult + "3,60,100,A1R,MISSING";
    screen->Open(st::kOpenAtKeptPlace);
    ClickAt(65, 105);
    EXPECT_TRUE(screen->open());
    EXPECT_EQ(labels.size(), 2u);
}

TEST_F(SelectionTreeScreenTest, AKeptPlaceTheTableNoLongerHasOpensTheChapters) {
    Make(TwoChapters());
    ReachAll(vars, {1, 2, 3});
    screen->Open(st::kOpenAtChapters);
    ClickAt(45, 65);
    ClickAt(55, 105);
    ClickAt(65, 105);
    ASSERT_EQ(screen->keptPlace().level, 2);
    lines = {kChapter + "1,40,60,A,CPA"};
    screen->Open(st::kOpenAtKeptPlace);
    EXPECT_EQ(screen->place().level, 0);
    EXPECT_EQ(ShownTexts(), std::vector<std::string>{"A"});
}

TEST_F(SelectionTreeScreenTest, AScreenShowsAtMostFiftyNodes) {
    std::vector<std::string> table = {kChapter + "1,0,0,C,CPC"};
    for (int i = 0; i < 60; ++i) table.push_back(kPoint + "2," + std::to_string(i) + ",0,P");
    Make(table);
    ReachAll(vars, {1, 2});
    screen->Open(st::kOpenAtChapters);
    ClickAt(5, 5);
    ASSERT_EQ(screen->place().level, 1);
    EXPECT_EQ(screen->shown().size(), 50u);
    ASSERT_EQ(errors.size(), 1u);
    // Every hover code of a shown node is inside the list.
    for (int x = 0; x < 200; ++x) EXPECT_LE(screen->CodeAt(x, 5), 50);
}

TEST_F(SelectionTreeScreenTest, UnreachedNodesAreDrawnCoveredAndAHoveredOneLit) {
    Make(TwoChapters());
    ReachAll(vars, {1, 6, 7, 9});  // B1 reached, B2 (on the second page) too
    missing = {{"PG_P2", 1}, {"ST_EXIT", 1}};
    screen->Open(st::kOpenAtChapters);
    EXPECT_EQ(pixelAt(45, 65), 0x204060u);  // chapter A, not hovered
    MoveTo(45, 65);
    EXPECT_EQ(pixelAt(45, 65), 0x00FF00u);
    ClickAt(45, 165);  // chapter B
    MoveTo(400, 400);
    EXPECT_EQ(pixelAt(55, 105), 0x204060u);
    // A missing button has no area and is not drawn.
    EXPECT_EQ(screen->CodeAt(135, 555), 0);

    Make(TwoChapters());
    ReachAll(vars, {2});
    vars.SetE(6, false);
    screen->Open(st::kOpenAtChapters);
    EXPECT_EQ(pixelAt(45, 165), 0xFF0000u);  // chapter B is covered
    MoveTo(45, 165);
    EXPECT_EQ(screen->hoverCode(), 0);
    EXPECT_EQ(pixelAt(45, 165), 0xFF0000u);
}

// Every image deleted (a lost display device) and made again: the tree draws as before.
TEST_F(SelectionTreeScreenTest, ImagesAreMadeAgainAfterADeviceLoss) {
    Make(TwoChapters());
    screen->Open(st::kOpenAtChapters);
    ASSERT_EQ(pixelAt(600, 400), 0x204060u);
    media.DeleteAllImages();
    ASSERT_NE(pixelAt(600, 400), 0x204060u);
    screen->RemakeImages();
    EXPECT_EQ(pixelAt(600, 400), 0x204060u);
}

}  // namespace
}  // namespace velt
