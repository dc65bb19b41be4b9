// The "seltree" table: the kinds of line and their fields, results counted towards their branch
// point, the reached state from bank E and "FULL" setting it, and lines the reader cannot take.
#include "game/selection_tree_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/variables.h"

namespace velt {
namespace {

// Shift_JIS node marks: ● chapter, ▲ page break, ○ branch point, ・ result.
const std::string kChapter = "\x81\x9C", kBreak = "\x81\xA3", kPoint = "\x81\x9B",
                  kResult = "\x81\x45";

TEST(SelectionTreeTable, ReadsEveryKindOfLine) {
    VariableStore vars;
    vars.SetE(20, true);
    vars.SetE(22, true);
    const std::vector<std::string> lines = {
        "exit:700,10,790,50",
        "PAGE:10,550,60,550,100,550,130,550,160,550,190,550,220,550,250,550,280,550,310,550,"
        "340,550,370,550",
        "DESC1,5,6,0,5,30,18,0,0,0,0,0,0,0,0,0",
        "DESCX,1,2,3",  // any other character than 1-3 is level 1's style
        "DESC3,7,8,16",
        kChapter + "10,40,60,day one\\nmorning,cp02",
        kPoint + "20,50,100,the choice,br01",
        kResult + "21,60,120,walk,scene2a.park,thumb_a,400,300",
        kResult + "22,60,200,home,scene2b,thumb_b,400,380",
        kBreak + "23",
        kPoint + "24,50,100,the town,br02",
        "; a comment the compiler kept",
        "",
    };
    const SelectionTreeTable t = ReadSelectionTreeTable(lines, vars, false);
    EXPECT_TRUE(t.problems.empty());

    const SelectionTreeLayout& l = t.layout;
    EXPECT_EQ(l.exitLeft, 700);
    EXPECT_EQ(l.exitTop, 10);
    EXPECT_EQ(l.exitRight, 790);
    EXPECT_EQ(l.exitBottom, 50);
    EXPECT_EQ(l.pageLeft.x, 10);
    EXPECT_EQ(l.pageRight.x, 60);
    EXPECT_EQ(l.pageButtons[0].x, 100);
    EXPECT_EQ(l.pageButtons[9].x, 370);
    EXPECT_EQ(l.pageButtons[9].y, 550);
    // "DESCX" overwrote level 1's first line; "DESC3" is the results' style.
    EXPECT_EQ(l.styles[0][0].x, 1);
    EXPECT_EQ(l.styles[0][0].y, 2);
    EXPECT_EQ(l.styles[0][0].size, 3);
    EXPECT_EQ(l.styles[2][0].x, 7);
    EXPECT_EQ(l.styles[2][0].size, 16);

    struct Want {
        int kind, flag;
        bool reached;
        int x, y;
        std::string text, picture, resultPicture;
        int resultX, resultY, results, reachedResults;
    };
    const std::vector<Want> want = {
        {seltree::kChapter, 10, false, 40, 60, "DAY ONE\\NMORNING", "CP02", "", 0, 0, 0, 0},
        {seltree::kBranchPoint, 20, true, 50, 100, "THE CHOICE", "BR01", "", 0, 0, 2, 1},
        {seltree::kResult, 21, false, 60, 120, "WALK", "SCENE2A.PARK", "THUMB_A", 400, 300, 0, 0},
        {seltree::kResult, 22, true, 60, 200, "HOME", "SCENE2B", "THUMB_B", 400, 380, 0, 0},
        {seltree::kPageBreak, 23, false, 0, 0, "", "", "", 0, 0, 0, 0},
        {seltree::kBranchPoint, 24, false, 50, 100, "THE TOWN", "BR02", "", 0, 0, 0, 0},
    };
    ASSERT_EQ(t.nodes.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const SelectionTreeNode& n = t.nodes[i];
        const Want& w = want[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(n.kind, w.kind);
        EXPECT_EQ(n.flag, w.flag);
        EXPECT_EQ(n.reached, w.reached);
        EXPECT_EQ(n.x, w.x);
        EXPECT_EQ(n.y, w.y);
        EXPECT_EQ(n.text, w.text);
        EXPECT_EQ(n.picture, w.picture);
        EXPECT_EQ(n.resultPicture, w.resultPicture);
        EXPECT_EQ(n.resultX, w.resultX);
        EXPECT_EQ(n.resultY, w.resultY);
        EXPECT_EQ(n.results, w.results);
        EXPECT_EQ(n.reachedResults, w.reachedResults);
    }
    EXPECT_EQ(SplitSelectionTreeText(t.nodes[0].text),
              (std::vector<std::string>{"DAY ONE", "MORNING"}));
}

TEST(SelectionTreeTable, FullSetsTheFlagOfEveryNodePageBreaksAndChaptersToo) {
    VariableStore vars;
    const std::vector<std::string> lines = {
        kChapter + "1,0,0,c", kBreak + "2",          kPoint + "3,0,0,p",
        kResult + "4,0,0,r",  kResult + "999,0,0,r",
    };
    const SelectionTreeTable t = ReadSelectionTreeTable(lines, vars, true);
    for (int flag : {1, 2, 3, 4, 999}) EXPECT_TRUE(vars.TestE(flag)) << flag;
    EXPECT_FALSE(vars.TestE(0));
    EXPECT_FALSE(vars.TestE(5));
    for (const SelectionTreeNode& n : t.nodes) EXPECT_TRUE(n.reached);
    EXPECT_EQ(t.nodes[2].results, 2);
    EXPECT_EQ(t.nodes[2].reachedResults, 2);
}

// A line the reader cannot take is reported with its number among the data lines and left
// out; the lines after it are still read, and no flag outside bank E is touched.
TEST(SelectionTreeTable, MalformedLinesAreReportedWithTheirLineAndLeftOut) {
    VariableStore vars;
    const std::vector<std::string> lines = {
        kChapter + "1,10,10,good",          // 1
        kPoint + "x,10,10,no flag",         // 2
        kPoint + "1000,10,10,past bank E",  // 3
        kPoint + "-1,10,10,negative",       // 4
        kPoint + "5",                       // 5: no position
        "EXIT:1,2",                         // 6: read, the missing numbers are 0
        "DESC2,1",                          // 7
        "PAGE:1,2,3,4",                     // 8
        kResult + "",                       // 9: the mark alone
        kBreak + "6",                       // 10: a page break needs no position
        kResult + "7,20,20,last",           // 11
    };
    const SelectionTreeTable t = ReadSelectionTreeTable(lines, vars, true);
    std::vector<int> reported;
    for (const SelectionTreeProblem& p : t.problems) {
        reported.push_back(p.line);
        EXPECT_FALSE(p.message.empty());
    }
    EXPECT_EQ(reported, (std::vector<int>{2, 3, 4, 5, 6, 9}));
    ASSERT_EQ(t.nodes.size(), 3u);
    EXPECT_EQ(t.nodes[0].text, "GOOD");
    EXPECT_EQ(t.nodes[1].kind, seltree::kPageBreak);
    EXPECT_EQ(t.nodes[2].text, "LAST");
    EXPECT_EQ(t.layout.exitLeft, 1);
    EXPECT_EQ(t.layout.exitTop, 2);
    EXPECT_EQ(t.layout.exitRight, 0);
    EXPECT_FALSE(vars.TestE(5));
}

TEST(SelectionTreeTable, NodesPastSevenHundredAreReportedOnceAndLeftOut) {
    VariableStore vars;
    std::vector<std::string> lines;
    for (int i = 0; i < 705; ++i) lines.push_back(kResult + std::to_string(i) + ",0,0,r");
    const SelectionTreeTable t = ReadSelectionTreeTable(lines, vars, true);
    EXPECT_EQ(t.nodes.size(), 700u);
    ASSERT_EQ(t.problems.size(), 1u);
    EXPECT_EQ(t.problems[0].line, 701);
    EXPECT_TRUE(vars.TestE(699));
    EXPECT_FALSE(vars.TestE(700));  // never read, so never set
}

}  // namespace
}  // namespace velt
