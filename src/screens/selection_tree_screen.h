// The selection tree (game mode 9): a full-screen chart of the story's branches read from the
// "seltree" table, in three levels: the chapters, the branch points of a chapter (page by page)
// and the results of a branch point. Reached nodes show their texts; unreached ones are covered
// by the level's "_MASK" picture and cannot be picked. Picking a result replays its script as a
// recollection; the place of the tree it was picked from is kept, so that the tree can be
// reopened there afterwards.
//
// Pictures: the level's set (base name "CP01" at the chapters, else the chosen node's picture
// name): base, base + "_ONM" (drawn over a hovered node), base + "_MASK" (drawn over an unreached
// node; its size is every node's hot area); "ST_EXIT" and "ST_EXIT_ONM"; "PG_L", "PG_R" and
// "PG_P1".."PG_P10", each with "_ONM".
//
// Decisions where the tree's rules leave a case open:
//  - Only the page buttons of pages the chapter has are shown and can be pressed; a page button
//    past the last page would show an empty page.
//  - A screen shows at most 50 nodes; the rest are reported and left out.
//  - A place kept from an earlier replay that the table no longer has opens the chapters.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "game/screen.h"
#include "game/selection_tree_table.h"
#include "platform/media_layer.h"
#include "screens/screen_part.h"
#include "script/variables.h"
#include "text/glyph_text.h"

namespace velt {

namespace seltree_screen {
// The argument of Open.
constexpr int kOpenAtChapters = 0;
constexpr int kOpenAtKeptPlace = 1;  // at the place a result was last picked from

// Hover codes: 1-50 a shown node, then the buttons.
constexpr int kExit = 100;
constexpr int kPageLeft = 101;
constexpr int kPageRight = 102;
constexpr int kPageButton = 103;  // + page (0-9)
constexpr int kMaxShown = 50;
}  // namespace seltree_screen

// Where in the tree the player is.
struct SelectionTreePlace {
    int level = 0;         // 0 chapters, 1 branch points of a chapter, 2 results of a branch point
    int chapter = -1;      // the chosen chapter's node index
    int branchPoint = -1;  // the chosen branch point's node index
    int page = 0;
    bool operator==(const SelectionTreePlace&) const = default;
};

// A result's target split at the first ".": the script to call and the label to go to ("" from
// its start).
struct ReplayTarget {
    std::string script;
    std::string label;
};
ReplayTarget SplitReplayTarget(std::string_view target);

struct SelectionTreeLinks {
    // The table's data lines; false when the game has none.
    std::function<bool(std::vector<std::string>&)> loadTable;
    // A line for the script error reporter.
    std::function<void(const std::string&)> reportError;
    PictureLoader loadPicture;
    std::function<void(int)> playSystemSound;
    std::function<void(int state)> refreshWindowMenu;
    std::function<void(int effect)> startTransition;
    std::function<void(int track)> playMusic;
    std::function<void()> endTextPage;
    // The scene after the tree: its images rebuilt, fast-forward off (unless kept after choices),
    // the looping effects of slot 0 stopped and the mouse cursor shown.
    std::function<void()> restoreScene;
    // The message font's cell width.
    std::function<int()> cellWidth;
    // Message-font text in white, each double-byte character advancing `cellWidth`.
    std::function<void(PixelView, std::string_view, int x, int y, int cellWidth)> drawText;
    // Glyphs of four fifths of `size`, advancing `cellWidth`.
    std::function<void(PixelView, std::string_view, int x, int y, uint32_t colour, int size,
                       int cellWidth)>
        drawSmallText;
    // Calls a script as a recollection replay will run it; false when it is missing.
    std::function<bool(const std::string& script)> callScript;
    // After the tree closed for a replay: the rest of the replay's start, with the label to go
    // to ("" for none).
    std::function<void(const std::string& label)> startReplay;
};

class SelectionTreeScreen : public Screen {
  public:
    SelectionTreeScreen(MediaLayer& media, GameState& state, VariableStore& vars,
                        SelectionTreeLinks links);
    ~SelectionTreeScreen() override;
    SelectionTreeScreen(const SelectionTreeScreen&) = delete;
    SelectionTreeScreen& operator=(const SelectionTreeScreen&) = delete;

    // Sets the reached flag of every node of the table; nothing is shown.
    void MarkEveryNodeReached();

    // After every image was deleted (a lost display device): the images made again from the
    // pictures' pixels.
    void RemakeImages();

    // ---- Screen ----
    // Reads the table and shows the chapters (kOpenAtChapters) or the kept place
    // (kOpenAtKeptPlace); nothing happens when the game has no table.
    void Open(int argument) override;
    void Hover() override;
    ScreenPress Press(int bits) override;
    void Draw() override;
    void Close() override;

    bool open() const { return open_; }
    const SelectionTreeTable& table() const { return table_; }
    const SelectionTreePlace& place() const { return place_; }
    // The place a result was last picked from.
    const SelectionTreePlace& keptPlace() const { return kept_; }
    int pageCount() const { return pages_; }
    // Node indices shown on the current level, in order.
    const std::vector<int>& shown() const { return shown_; }
    int hoverCode() const { return hover_; }
    // The hover code at a point of the game screen.
    int CodeAt(int x, int y) const;
    // The base picture's name and the texts drawn into it at the last build, for tests.
    const std::string& levelPicture() const { return levelName_; }
    struct DrawnText {
        int x = 0, y = 0;
        std::string text;
        bool operator==(const DrawnText&) const = default;
    };
    const std::vector<DrawnText>& drawnTexts() const { return drawn_; }

  private:
    using Part = ScreenPart;
    Part LoadPart(const std::string& name) {
        return LoadScreenPart(media_, links_.loadPicture, name);
    }
    void FreePart(Part& p) { FreeScreenPart(media_, p); }
    bool ReadTable(bool markAll);
    void LoadButtons();
    void FreeLevel();
    void FreeAll();
    void Build();
    void ShowChapters();
    void ShowBranchPoints();
    void ShowResults();
    void Show(int node);
    void DrawNodeTexts();
    void DrawLine(PixelView view, std::string_view text, int x, int y, int size);
    bool PlaceValid(const SelectionTreePlace& p) const;
    int PageButtons() const;
    void ToPage(int page);
    void PickResult(int node);
    void Report(const std::string& message);
    void PlaySound(int n) {
        if (links_.playSystemSound) links_.playSystemSound(n);
    }
    void DrawPart(const Part& p, int x, int y);
    static bool Inside(const Part& p, int px, int py, int x, int y);

    MediaLayer& media_;
    GameState& state_;
    VariableStore& vars_;
    SelectionTreeLinks links_;

    bool open_ = false;
    SelectionTreeTable table_;
    SelectionTreePlace place_;
    SelectionTreePlace kept_;
    int pages_ = 0;
    std::vector<int> shown_;
    bool overflow_ = false;  // the level had more nodes than a screen shows
    int hover_ = 0;
    std::string levelName_;
    std::vector<DrawnText> drawn_;

    Part base_, hoverPart_, mask_;
    Part exit_, exitHover_, pageLeft_, pageLeftHover_, pageRight_, pageRightHover_;
    std::array<Part, seltree::kPageButtons> pageButton_{}, pageButtonHover_{};
};

}  // namespace velt
