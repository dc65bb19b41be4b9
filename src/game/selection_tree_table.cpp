/*
 * Turns the selection tree table's data lines into nodes, layout values and problem reports, and
 * splits a node's text into its lines. ReadSelectionTreeTable upper-cases each line, hands EXIT,
 * PAGE and DESC lines to the layout readers, and checks mark lines before building nodes. Each
 * node's reached state comes from its E flag in the variable store, after the flag is set when
 * every node is to be marked. A second pass then counts each result towards the node heading it,
 * which depends on the nodes staying in line order.
 */
#include "game/selection_tree_table.h"

#include <string_view>

#include "base/fields.h"
#include "base/sjis.h"
#include "script/variables.h"

namespace velt {
namespace {

// Each mark is two Shift_JIS bytes, which is why a node's fields are read from offset 2 of its
// line.
constexpr std::string_view kChapterMark = "\x81\x9C";      // "●"
constexpr std::string_view kPageBreakMark = "\x81\xA3";    // "▲"
constexpr std::string_view kBranchPointMark = "\x81\x9B";  // "○"
constexpr std::string_view kResultMark = "\x81\x45";       // "・"

// 0 means the line starts with no mark; the reader skips such a line without a report.
int NodeKind(std::string_view line) {
    if (line.starts_with(kChapterMark)) return seltree::kChapter;
    if (line.starts_with(kPageBreakMark)) return seltree::kPageBreak;
    if (line.starts_with(kBranchPointMark)) return seltree::kBranchPoint;
    if (line.starts_with(kResultMark)) return seltree::kResult;
    return 0;
}

// Whether a field holds a number as ParseInt reads it (a leading "-", "$" for hexadecimal).
bool IsNumber(std::string_view field) {
    // Only the first character after the optional "-" and "$" is checked: "-$1F" and "12X" pass,
    // while "-" or "$" alone fail. Hex digits are upper case only, which the reader's upper-casing
    // allows for.
    size_t i = 0;
    if (i < field.size() && field[i] == '-') ++i;
    bool hex = false;
    if (i < field.size() && field[i] == '$') {
        hex = true;
        ++i;
    }
    if (i >= field.size()) return false;
    const char c = field[i];
    return (c >= '0' && c <= '9') || (hex && c >= 'A' && c <= 'F');
}

// Whether the line has a field n (at least n separators).
bool HasField(std::string_view line, int n) {
    // A missing field n shows as the "_EOL_" value of FieldOrEnd.
    return FieldOrEnd(line, n) != "_EOL_";
}

void ReadExit(std::string_view line, SelectionTreeLayout& layout) {
    layout.exitLeft = IntField(line, 1);
    layout.exitTop = IntField(line, 2);
    layout.exitRight = IntField(line, 3);
    layout.exitBottom = IntField(line, 4);
}

void ReadPage(std::string_view line, SelectionTreeLayout& layout) {
    layout.pageLeft = {IntField(line, 1), IntField(line, 2)};
    layout.pageRight = {IntField(line, 3), IntField(line, 4)};
    // Button j reads fields 5 + 2j and 6 + 2j, so the tenth button uses fields 23 and 24.
    for (int j = 0; j < seltree::kPageButtons; ++j)
        layout.pageButtons[static_cast<size_t>(j)] = {IntField(line, 5 + 2 * j),
                                                      IntField(line, 6 + 2 * j)};
}

void ReadStyle(std::string_view line, SelectionTreeLayout& layout) {
    const char digit = line.size() > 4 ? line[4] : '1';
    const int level = digit >= '1' && digit <= '3' ? digit - '1' : 0;
    auto& style = layout.styles[static_cast<size_t>(level)];
    for (int j = 0; j < seltree::kStyleLines; ++j)
        style[static_cast<size_t>(j)] = {IntField(line, 3 * j + 1), IntField(line, 3 * j + 2),
                                         IntField(line, 3 * j + 3)};
}

}  // namespace

SelectionTreeTable ReadSelectionTreeTable(const std::vector<std::string>& lines,
                                          VariableStore& vars, bool markAll) {
    SelectionTreeTable table;
    auto problem = [&](size_t index, std::string message) {
        table.problems.push_back({static_cast<int>(index + 1), std::move(message)});
    };
    bool overflowReported = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Upper-casing first lets the prefix tests and the hex check accept lower-case input.
        const std::string line = SjisUpper(lines[i]);
        if (line.empty()) continue;
        if (line.starts_with("EXIT:")) {
            // The EXIT values are still read after the report, with missing numbers as 0.
            if (!HasField(line, 4)) problem(i, "EXIT needs four numbers");
            ReadExit(line, table.layout);
            continue;
        }
        if (line.starts_with("PAGE:")) {
            ReadPage(line, table.layout);
            continue;
        }
        if (line.starts_with("DESC")) {
            ReadStyle(line, table.layout);
            continue;
        }
        const int kind = NodeKind(line);
        if (kind == 0) continue;
        // The limit is tested before the flag, so any mark line past the 700th counts only as
        // overflow. The report is made once, for the first such line.
        if (static_cast<int>(table.nodes.size()) >= seltree::kMaxNodes) {
            if (!overflowReported) problem(i, "more than 700 nodes; the rest are left out");
            overflowReported = true;
            continue;
        }
        const std::string_view rest = std::string_view(line).substr(2);
        const std::string flagText = Field(rest, 0);
        const int flag = ParseInt(flagText);
        if (!IsNumber(flagText) || flag < 0 || flag >= static_cast<int>(kBankESize)) {
            problem(i, "the flag is not a number from 0 to 999");
            continue;
        }
        // A page break needs only its flag.
        if (kind != seltree::kPageBreak && !HasField(rest, 2)) {
            problem(i, "the node has no position");
            continue;
        }
        SelectionTreeNode node;
        node.kind = kind;
        node.flag = flag;
        node.x = IntField(rest, 1);
        node.y = IntField(rest, 2);
        node.text = Field(rest, 3);
        node.picture = Field(rest, 4);
        node.resultPicture = Field(rest, 5);
        node.resultX = IntField(rest, 6);
        node.resultY = IntField(rest, 7);
        // Setting the flag before the test makes every kept node read as reached; lines skipped
        // above never set a flag.
        if (markAll) vars.SetE(static_cast<size_t>(flag), true);
        node.reached = vars.TestE(static_cast<size_t>(flag));
        table.nodes.push_back(std::move(node));
    }

    // Each result counts towards the nearest node before it that is not a result.
    SelectionTreeNode* head = nullptr;
    // Results before the first non-result node count nowhere. Example: ○, ・, ・ (reached), ▲, ・
    // gives the branch point 2 results, 1 reached, and the page break 1 result.
    for (SelectionTreeNode& node : table.nodes) {
        if (node.kind != seltree::kResult) {
            head = &node;
            continue;
        }
        if (!head) continue;
        head->results += 1;
        if (node.reached) head->reachedResults += 1;
    }
    return table;
}

std::vector<std::string> SplitSelectionTreeText(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    // "\N" is found by a walk over whole characters, so that a trail byte of "\" is never taken
    // for one.
    for (size_t i = 0; i < text.size();) {
        // "\n" is accepted too. "A\NB\N" gives "A", "B" and "", and a "\" at the very end stays in
        // the text.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'N' || text[i + 1] == 'n')) {
            out.push_back(text.substr(start, i - start));
            i += 2;
            start = i;
            continue;
        }
        // A lead byte in the last position advances by one.
        i += IsSjisLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
    }
    out.push_back(text.substr(start));
    return out;
}

}  // namespace velt
