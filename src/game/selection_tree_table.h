// The "seltree" definition table: the chart of the story's branches that the selection tree shows.
// Its data lines are nodes and layout lines:
//   "●" chapter, "▲" page break, "○" branch point, "・" result, each followed by
//       flag,x,y,text,picture,result picture,result x,result y
//   (flag: the bank E flag that marks the node reached; text: lines separated by "\N"; picture:
//   for chapters and branch points the base name of the next level's picture set, for results
//   the script to replay as "NAME" or "NAME.LABEL"; the result picture is drawn at its position
//   on the level of results);
//   "EXIT:left,top,right,bottom" the exit button;
//   "PAGE:lx,ly,rx,ry,x1,y1,...,x10,y10" the page-left and page-right buttons and ten page
//   buttons;
//   "DESCn,..." (n = 1-3, another character meaning 1) the text style of level n - 1: five
//   lines of x offset, y offset and size (0: the message font).
// Other lines are ignored.
//
// Decisions where the format leaves a case open:
//  - A node whose flag is not a number from 0 to 999, or (other than a page break) has no
//    position, is reported and left out; so are the nodes after the 700th.
//  - An EXIT line with fewer than four numbers is reported; missing numbers are 0 in every
//    layout line (a style may well give only the lines its texts use).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace velt {

class VariableStore;

namespace seltree {
constexpr int kChapter = 1;
constexpr int kPageBreak = 2;
constexpr int kBranchPoint = 3;
constexpr int kResult = 4;

constexpr int kMaxNodes = 700;
constexpr int kPageButtons = 10;
constexpr int kLevels = 3;
constexpr int kStyleLines = 5;
}  // namespace seltree

struct SelectionTreeNode {
    int kind = 0;  // seltree::kChapter ... kResult
    int flag = 0;  // the E flag that marks it reached
    bool reached = false;
    int x = 0, y = 0;
    std::string text;     // lines separated by "\N"
    std::string picture;  // picture set base name, or a result's script target
    std::string resultPicture;
    int resultX = 0, resultY = 0;
    int results = 0, reachedResults = 0;  // of a branch point (or other node heading results)
};

struct SelectionTreeStyleLine {
    int x = 0, y = 0;
    int size = 0;  // 0: the message font
};

struct SelectionTreePoint {
    int x = 0, y = 0;
};

struct SelectionTreeLayout {
    int exitLeft = 0, exitTop = 0, exitRight = 0, exitBottom = 0;
    SelectionTreePoint pageLeft, pageRight;
    std::array<SelectionTreePoint, seltree::kPageButtons> pageButtons{};
    std::array<std::array<SelectionTreeStyleLine, seltree::kStyleLines>, seltree::kLevels> styles{};
};

// A line the reader could not take, by its number among the table's data lines (from 1).
struct SelectionTreeProblem {
    int line = 0;
    std::string message;
};

struct SelectionTreeTable {
    std::vector<SelectionTreeNode> nodes;
    SelectionTreeLayout layout;
    std::vector<SelectionTreeProblem> problems;
};

// Reads the table's data lines (as its compiled form stores them). Each node's reached state is
// its E flag in `vars`; with `markAll` every node's flag is set first. Results are counted
// towards the nearest node before them that is not a result.
SelectionTreeTable ReadSelectionTreeTable(const std::vector<std::string>& lines,
                                          VariableStore& vars, bool markAll);

// The lines of a node's text ("\N" separated).
std::vector<std::string> SplitSelectionTreeText(const std::string& text);

}  // namespace velt
