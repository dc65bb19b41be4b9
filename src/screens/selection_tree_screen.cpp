/*
 * Runs the selection tree screen. Open reads the table through the links, takes the kept place
 * when asked, loads the buttons and calls Build. Build fills shown_ with the current level's
 * nodes, loads that level's base, hover and mask pictures, and draws the reached nodes' texts into
 * the base buffer. Hover and CodeAt turn the pointer into a code: a 1-based index into shown_, or
 * a button code. Press turns that code into a level change, a page change or PickResult, and Draw
 * paints the result. place_ is shared by all of these. Close or the destructor frees every
 * picture.
 */
#include "screens/selection_tree_screen.h"

#include <algorithm>
#include <cstdio>

#include "game/subsystems.h"
#include "script/run_states.h"
#include "script/state_words.h"

namespace velt {

namespace st = seltree_screen;

namespace {

// Hover plays this system sound whenever the pointer moves onto a different non-zero code. Open
// hands kOpenMusic to the music link, and both Open and Close hand kTransition to the transition
// link.
constexpr int kSoundHover = 4;
constexpr int kOpenMusic = 35;
constexpr int kTransition = 2;
// The base picture name of level 0. The deeper levels take their base name from the chosen node's
// picture field.
constexpr const char* kChaptersPicture = "CP01";
constexpr uint32_t kWhite = 0xFFFFFFu;
// The reached/all results count beside a branch point.
constexpr int kCountX = 304, kCountY = 14, kCountSize = 20;

// Alpha-blends `from` over `into` with its top left at (x, y), clipped.
void BlendInto(PixelView into, const PixelView& from, int x, int y) {
    // Either view without data, such as one from an unknown handle, makes this do nothing. Pixels
    // are 4 bytes with alpha in byte 3. Each colour channel becomes (s*a + d*(255-a))/255; for
    // example s=200, d=100, a=128 gives (25600+12700)/255 = 150. The destination alpha keeps the
    // larger of the two.
    if (!into.data || !from.data) return;
    for (int row = 0; row < from.height; ++row) {
        const int ty = y + row;
        // Rows and columns outside `into` are skipped one by one, so a picture that is partly off
        // the edge still draws its visible part.
        if (ty < 0 || ty >= into.height) continue;
        for (int col = 0; col < from.width; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= into.width) continue;
            const uint8_t* s = from.data + (static_cast<size_t>(row) * from.width + col) * 4;
            uint8_t* d = into.data + (static_cast<size_t>(ty) * into.width + tx) * 4;
            const int a = s[3];
            // A fully transparent source pixel leaves the destination untouched, alpha included.
            if (a == 0) continue;
            for (int k = 0; k < 3; ++k)
                d[k] = static_cast<uint8_t>((s[k] * a + d[k] * (255 - a)) / 255);
            d[3] = static_cast<uint8_t>(std::max<int>(d[3], a));
        }
    }
}

}  // namespace

// Everything before the first dot is the script and everything after it is the label, later dots
// included. With no dot, find gives npos, substr takes the whole string and the label stays empty.
// "A.b.c" gives script "A" and label "b.c"; "A." gives an empty label.
ReplayTarget SplitReplayTarget(std::string_view target) {
    ReplayTarget out;
    const size_t dot = target.find('.');
    out.script = std::string(target.substr(0, dot));
    if (dot != std::string_view::npos) out.label = std::string(target.substr(dot + 1));
    return out;
}

SelectionTreeScreen::SelectionTreeScreen(MediaLayer& media, GameState& state, VariableStore& vars,
                                         SelectionTreeLinks links)
    : media_(media), state_(state), vars_(vars), links_(std::move(links)) {}

SelectionTreeScreen::~SelectionTreeScreen() {
    FreeAll();
}

// Messages are dropped when the reportError link is unset.
void SelectionTreeScreen::Report(const std::string& message) {
    if (links_.reportError) links_.reportError(message);
}

// Returns false only when there is no loader or the loader reports no table; table_ then keeps its
// previous contents. Otherwise table_ is replaced whole and each parse problem is reported with
// its line number. markAll is passed to the parser.
bool SelectionTreeScreen::ReadTable(bool markAll) {
    std::vector<std::string> lines;
    if (!links_.loadTable || !links_.loadTable(lines)) return false;
    table_ = ReadSelectionTreeTable(lines, vars_, markAll);
    for (const SelectionTreeProblem& p : table_.problems)
        Report("seltree line " + std::to_string(p.line) + ": " + p.message);
    return true;
}

// The table is reread with markAll set, but nothing is rebuilt. An open screen keeps its current
// shown_ list and base picture until the next Build.
void SelectionTreeScreen::MarkEveryNodeReached() {
    ReadTable(true);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void SelectionTreeScreen::Open(int argument) {
    // Reopening while already open frees the previous pictures first. open_ stays false if the
    // table cannot be read, so Hover, Press and Draw keep doing nothing.
    if (open_) FreeAll();
    open_ = false;
    if (!ReadTable(false)) return;
    open_ = true;
    // The place starts at the chapters. The kept place is used only when it is asked for and still
    // fits the freshly read table, since node indices can differ between reads.
    place_ = SelectionTreePlace{};
    if (argument == st::kOpenAtKeptPlace && PlaceValid(kept_)) place_ = kept_;
    LoadButtons();
    Build();
    // Saving is switched off while the tree is open, both in the save-control variable and in the
    // window menu. Close refreshes the window menu with its play state.
    vars_.SetS(sword::kSaveControl, save_control::kNoSaving);
    if (links_.refreshWindowMenu) links_.refreshWindowMenu(window_menu::kNoSaving);
    // Resetting hover_ makes the first Hover compare against no code, so a node already under the
    // pointer counts as new.
    hover_ = 0;
    Hover();
    if (links_.endTextPage) links_.endTextPage();
    state_.gameMode = mode::kSelectionTree;
    if (links_.playMusic) links_.playMusic(kOpenMusic);
    if (links_.startTransition) links_.startTransition(kTransition);
}

void SelectionTreeScreen::Close() {
    if (!open_) return;
    // The pictures go first: rebuilding the scene's images may hand their numbers out again.
    FreeAll();
    if (links_.restoreScene) links_.restoreScene();
    open_ = false;
    // Control returns to the script mode.
    state_.gameMode = mode::kScript;
    hover_ = 0;
    if (links_.refreshWindowMenu) links_.refreshWindowMenu(window_menu::kPlay);
    if (links_.startTransition) links_.startTransition(kTransition);
}

// Page button j loads PG_P(j+1) and its _ONM hover picture. A missing picture becomes an empty
// part with handles -1 and width 0, which DrawPart and Inside then skip.
void SelectionTreeScreen::LoadButtons() {
    exit_ = LoadPart("ST_EXIT");
    exitHover_ = LoadPart("ST_EXIT_ONM");
    pageLeft_ = LoadPart("PG_L");
    pageLeftHover_ = LoadPart("PG_L_ONM");
    pageRight_ = LoadPart("PG_R");
    pageRightHover_ = LoadPart("PG_R_ONM");
    for (int j = 0; j < seltree::kPageButtons; ++j) {
        char name[16];
        std::snprintf(name, sizeof name, "PG_P%d", j + 1);
        pageButton_[static_cast<size_t>(j)] = LoadPart(name);
        pageButtonHover_[static_cast<size_t>(j)] = LoadPart(std::string(name) + "_ONM");
    }
}

// Pixel buffers are kept, so each part with a buffer gets a new image made from it. Build drew the
// node texts into base_'s buffer, so the remade base image still shows them. Parts without a
// buffer stay without an image.
void SelectionTreeScreen::RemakeImages() {
    auto remake = [&](Part& p) {
        if (p.buffer >= 0) p.image = media_.CreateImageFromPixels(p.buffer);
    };
    for (Part* p : {&base_, &hoverPart_, &mask_, &exit_, &exitHover_, &pageLeft_, &pageLeftHover_,
                    &pageRight_, &pageRightHover_})
        remake(*p);
    for (int j = 0; j < seltree::kPageButtons; ++j) {
        remake(pageButton_[static_cast<size_t>(j)]);
        remake(pageButtonHover_[static_cast<size_t>(j)]);
    }
}

// Frees only the three per-level pictures. Build calls this before loading the next level's set,
// so the buttons stay loaded.
void SelectionTreeScreen::FreeLevel() {
    FreePart(base_);
    FreePart(hoverPart_);
    FreePart(mask_);
}

// shown_ is cleared as well, so CodeAt and Draw find no nodes once the pictures are gone.
void SelectionTreeScreen::FreeAll() {
    FreeLevel();
    for (Part* p :
         {&exit_, &exitHover_, &pageLeft_, &pageLeftHover_, &pageRight_, &pageRightHover_})
        FreePart(*p);
    for (int j = 0; j < seltree::kPageButtons; ++j) {
        FreePart(pageButton_[static_cast<size_t>(j)]);
        FreePart(pageButtonHover_[static_cast<size_t>(j)]);
    }
    shown_.clear();
}

// ---------------------------------------------------------------------------------------------
// Levels

bool SelectionTreeScreen::PlaceValid(const SelectionTreePlace& p) const {
    // Checks the place against the current table_. Level 0 needs nothing more; level 1 needs
    // chapter to index a chapter node; level 2 also needs branchPoint to index a branch point. It
    // does not check that the branch point lies in the chapter or that page is below the page
    // count. ShowBranchPoints resets a page that is too high.
    const int n = static_cast<int>(table_.nodes.size());
    auto is = [&](int index, int kind) {
        return index >= 0 && index < n && table_.nodes[static_cast<size_t>(index)].kind == kind;
    };
    if (p.level < 0 || p.level > 2 || p.page < 0) return false;
    if (p.level >= 1 && !is(p.chapter, seltree::kChapter)) return false;
    if (p.level == 2 && !is(p.branchPoint, seltree::kBranchPoint)) return false;
    return true;
}

void SelectionTreeScreen::Show(int node) {
    // Capping shown_ at kMaxShown keeps node codes 1..50 below the button codes, which start at
    // kExit. Nodes past the cap only set overflow_, which Build reports once.
    if (static_cast<int>(shown_.size()) >= st::kMaxShown) {
        overflow_ = true;
        return;
    }
    shown_.push_back(node);
}

void SelectionTreeScreen::ShowChapters() {
    for (size_t i = 0; i < table_.nodes.size(); ++i)
        if (table_.nodes[i].kind == seltree::kChapter) Show(static_cast<int>(i));
}

// A chapter's nodes run from the node after it up to the next chapter node. With no page break
// there is a single unpaged list and pages_ is 0, which hides the page controls. b breaks give b +
// 1 pages; for example, two breaks give pages 0..2, and a kept page 5 falls back to page 0.
void SelectionTreeScreen::ShowBranchPoints() {
    const auto& nodes = table_.nodes;
    int breaks = 0;
    for (size_t i = static_cast<size_t>(place_.chapter) + 1; i < nodes.size(); ++i) {
        if (nodes[i].kind == seltree::kChapter) break;
        if (nodes[i].kind == seltree::kPageBreak) ++breaks;
    }
    pages_ = breaks == 0 ? 0 : breaks + 1;
    // std::max keeps page 0 valid when pages_ is 0.
    if (place_.page >= std::max(pages_, 1)) place_.page = 0;
    int page = 0;
    for (size_t i = static_cast<size_t>(place_.chapter) + 1; i < nodes.size(); ++i) {
        const int kind = nodes[i].kind;
        if (kind == seltree::kChapter) break;
        if (kind == seltree::kPageBreak) ++page;
        // Nodes before the first break are on page 0, and each break moves the following nodes to
        // the next page.
        if (kind == seltree::kBranchPoint && page == place_.page) Show(static_cast<int>(i));
    }
}

// A branch point's results are the unbroken run of result nodes right after it; the first node of
// any other kind ends the list.
void SelectionTreeScreen::ShowResults() {
    const auto& nodes = table_.nodes;
    for (size_t i = static_cast<size_t>(place_.branchPoint) + 1; i < nodes.size(); ++i) {
        if (nodes[i].kind != seltree::kResult) break;
        Show(static_cast<int>(i));
    }
}

// Rebuilds everything that depends on the level from place_. It clears the previous level's
// pictures, node list, overflow flag and recorded texts, and falls back to the chapters if place_
// no longer fits the table. It then loads the level's three pictures and draws the texts. The
// texts are drawn before UpdateImageFromPixels so that the image shows them.
void SelectionTreeScreen::Build() {
    FreeLevel();
    shown_.clear();
    overflow_ = false;
    drawn_.clear();
    pages_ = 0;
    if (!PlaceValid(place_)) place_ = SelectionTreePlace{};
    switch (place_.level) {
        case 0:
            levelName_ = kChaptersPicture;
            ShowChapters();
            break;
        case 1:
            // At level 1 the base picture is named by the chosen chapter node, at level 2 by the
            // chosen branch point node.
            levelName_ = table_.nodes[static_cast<size_t>(place_.chapter)].picture;
            ShowBranchPoints();
            break;
        default:
            levelName_ = table_.nodes[static_cast<size_t>(place_.branchPoint)].picture;
            ShowResults();
            break;
    }
    if (overflow_) Report("seltree: more than 50 nodes on one screen; the rest are left out");
    base_ = LoadPart(levelName_);
    hoverPart_ = LoadPart(levelName_ + "_ONM");
    mask_ = LoadPart(levelName_ + "_MASK");
    DrawNodeTexts();
    if (base_.image >= 0) media_.UpdateImageFromPixels(base_.image, base_.buffer);
}

// Every line is recorded in drawn_ even when there is no buffer to draw into, so the texts are
// known even for a level whose base picture is missing. Size 0 uses the message font with the
// cellWidth link's width, or 24 when that link is unset. Any other size uses the small font in
// white, at that size and cell width.
void SelectionTreeScreen::DrawLine(PixelView view, std::string_view text, int x, int y, int size) {
    drawn_.push_back({x, y, std::string(text)});
    if (!view.data) return;
    if (size == 0) {
        const int cell = links_.cellWidth ? links_.cellWidth() : 24;
        if (links_.drawText) links_.drawText(view, text, x, y, cell);
    } else if (links_.drawSmallText) {
        links_.drawSmallText(view, text, x, y, kWhite, size, size);
    }
}

// Unreached nodes get no text, because the mask covers them in Draw. A node's text is split into
// lines, and line j is placed by the level's style j relative to the node's position. Lines beyond
// the style's count are dropped. At level 2 a reached result may also get its picture blended in;
// that temporary buffer is deleted right afterwards.
void SelectionTreeScreen::DrawNodeTexts() {
    const PixelView view = base_.buffer >= 0 ? PixelBufferView(media_, base_.buffer) : PixelView{};
    const auto& style = table_.layout.styles[static_cast<size_t>(place_.level)];
    for (int index : shown_) {
        const SelectionTreeNode& node = table_.nodes[static_cast<size_t>(index)];
        if (node.reached) {
            const std::vector<std::string> lines = SplitSelectionTreeText(node.text);
            for (size_t j = 0; j < lines.size() && j < style.size(); ++j)
                DrawLine(view, lines[j], node.x + style[j].x, node.y + style[j].y, style[j].size);
            if (place_.level == 2 && !node.resultPicture.empty() && links_.loadPicture) {
                const PixelBufferHandle picture = links_.loadPicture(node.resultPicture);
                if (picture >= 0) {
                    BlendInto(view, PixelBufferView(media_, picture), node.resultX, node.resultY);
                    media_.DeletePixelBuffer(picture);
                }
            }
        }
        // At level 1 every shown branch point, reached or not, gets a count of reached and all
        // results. Each number is clamped to 0..99 so it fits two digits: 3 of 12 prints
        // "[03/12]", and 150 prints as 99.
        if (place_.level == 1) {
            char count[32];
            std::snprintf(count, sizeof count, "[%02d/%02d]",
                          std::clamp(node.reachedResults, 0, 99), std::clamp(node.results, 0, 99));
            if (view.data && links_.drawSmallText)
                links_.drawSmallText(view, count, node.x + kCountX, node.y + kCountY, kWhite,
                                     kCountSize, kCountSize);
            drawn_.push_back({node.x + kCountX, node.y + kCountY, count});
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Pointer

bool SelectionTreeScreen::Inside(const Part& p, int px, int py, int x, int y) {
    // A part with no width, such as a missing picture, never contains a point. The rectangle is
    // half-open, so x + width itself is outside.
    return p.width > 0 && px >= x && py >= y && px < x + p.width && py < y + p.height;
}

// No more than kPageButtons buttons exist; pages beyond them are reached only with the arrows.
int SelectionTreeScreen::PageButtons() const {
    return std::min(pages_, seltree::kPageButtons);
}

// A closed tree or a point outside the game screen gives 0. Nodes are tested first, in shown_
// order, each against the mask's size at the node's position, and only reached nodes count. The
// exit uses the layout's rectangle, not the exit picture's size. The page controls count only when
// the chapter has pages.
int SelectionTreeScreen::CodeAt(int x, int y) const {
    if (!open_ || x < 0 || y < 0 || x >= state_.screenWidth || y >= state_.screenHeight) return 0;
    for (size_t i = 0; i < shown_.size(); ++i) {
        const SelectionTreeNode& node = table_.nodes[static_cast<size_t>(shown_[i])];
        if (node.reached && Inside(mask_, x, y, node.x, node.y)) return static_cast<int>(i) + 1;
    }
    const SelectionTreeLayout& l = table_.layout;
    if (x >= l.exitLeft && x < l.exitRight && y >= l.exitTop && y < l.exitBottom) return st::kExit;
    if (pages_ > 0) {
        if (Inside(pageLeft_, x, y, l.pageLeft.x, l.pageLeft.y)) return st::kPageLeft;
        if (Inside(pageRight_, x, y, l.pageRight.x, l.pageRight.y)) return st::kPageRight;
        for (int j = 0; j < PageButtons(); ++j) {
            const SelectionTreePoint& at = l.pageButtons[static_cast<size_t>(j)];
            if (Inside(pageButton_[static_cast<size_t>(j)], x, y, at.x, at.y))
                return st::kPageButton + j;
        }
    }
    return 0;
}

void SelectionTreeScreen::Hover() {
    if (!open_) return;
    const int code = CodeAt(state_.mouseX, state_.mouseY);
    // The sound plays only when the code changes to a non-zero one, so moving within a node or
    // onto empty space stays silent.
    if (code != hover_) {
        if (code != 0) PlaySound(kSoundHover);
        hover_ = code;
    }
}

// A rebuild is needed because the page decides which branch points are shown and drawn into the
// base picture. Hover then recomputes the code, since the nodes under the pointer may have
// changed.
void SelectionTreeScreen::ToPage(int page) {
    place_.page = page;
    Build();
    Hover();
}

// Returns kPassed only when the tree is closed. A right button always acts as exit; a left button
// acts on the freshly computed hover code. Other bits are consumed without effect. Exit at level 0
// returns kBack without closing; deeper, it goes up one level and keeps chapter and branchPoint.
ScreenPress SelectionTreeScreen::Press(int bits) {
    if (!open_) return ScreenPress::kPassed;
    const bool right = bits & kMouseRight;
    if (!right && !(bits & kMouseLeft)) return ScreenPress::kConsumed;
    Hover();
    const int code = right ? st::kExit : hover_;
    if (code == st::kExit) {
        if (place_.level == 0) return ScreenPress::kBack;
        place_.level -= 1;
        Build();
        Hover();
    } else if (code == st::kPageLeft && pages_ > 0) {
        // The arrows wrap around: with 3 pages, left from page 0 gives page 2 and right from page
        // 2 gives page 0.
        ToPage(place_.page == 0 ? pages_ - 1 : place_.page - 1);
    } else if (code == st::kPageRight && pages_ > 0) {
        ToPage(place_.page + 1 >= pages_ ? 0 : place_.page + 1);
    } else if (code >= st::kPageButton && code < st::kPageButton + PageButtons()) {
        ToPage(code - st::kPageButton);
    } else if (code >= 1 && code <= static_cast<int>(shown_.size())) {
        const int node = shown_[static_cast<size_t>(code - 1)];
        if (place_.level == 0) {
            place_.chapter = node;
            place_.page = 0;
            place_.level = 1;
        } else if (place_.level == 1) {
            place_.branchPoint = node;
            place_.level = 2;
        } else {
            PickResult(node);
            // PickResult may close the tree, so no rebuild follows it.
            return ScreenPress::kConsumed;
        }
        Build();
        Hover();
    }
    return ScreenPress::kConsumed;
}

// The place is kept before the script is called, even if the call fails. The result node's picture
// field holds the replay target. When the script cannot be called, the tree stays open at the
// results. Otherwise Close restores the scene and the script mode, and only then is the replay
// started at the label.
void SelectionTreeScreen::PickResult(int node) {
    kept_ = place_;
    const ReplayTarget target = SplitReplayTarget(table_.nodes[static_cast<size_t>(node)].picture);
    if (!links_.callScript || !links_.callScript(target.script)) return;
    Close();
    if (links_.startReplay) links_.startReplay(target.label);
}

// ---------------------------------------------------------------------------------------------
// Drawing

void SelectionTreeScreen::DrawPart(const Part& p, int x, int y) {
    // Positions are relative to the game screen and shifted by its offset; parts without an image
    // draw nothing.
    if (p.image >= 0)
        media_.DrawImage(state_.screenOffsetX + x, state_.screenOffsetY + y, p.image, true);
}

void SelectionTreeScreen::Draw() {
    if (!open_) return;
    // Drawing is fully opaque. Without a base image the screen area is filled black. Unreached
    // nodes are covered by the mask and never highlighted; a reached node gets the hover picture
    // only while it is hovered.
    media_.SetBlendMode(0, 255);
    if (base_.image >= 0)
        media_.DrawImage(state_.screenOffsetX, state_.screenOffsetY, base_.image, false);
    else
        media_.DrawRect(state_.screenOffsetX, state_.screenOffsetY,
                        state_.screenOffsetX + state_.screenWidth,
                        state_.screenOffsetY + state_.screenHeight, 0xFF000000, true);
    for (size_t i = 0; i < shown_.size(); ++i) {
        const SelectionTreeNode& node = table_.nodes[static_cast<size_t>(shown_[i])];
        if (!node.reached)
            DrawPart(mask_, node.x, node.y);
        else if (hover_ == static_cast<int>(i) + 1)
            DrawPart(hoverPart_, node.x, node.y);
    }
    const SelectionTreeLayout& l = table_.layout;
    // The exit falls back to its plain picture when it has no hover image.
    DrawPart(hover_ == st::kExit && exitHover_.image >= 0 ? exitHover_ : exit_, l.exitLeft,
             l.exitTop);
    if (pages_ > 0) {
        DrawPart(hover_ == st::kPageLeft ? pageLeftHover_ : pageLeft_, l.pageLeft.x, l.pageLeft.y);
        DrawPart(hover_ == st::kPageRight ? pageRightHover_ : pageRight_, l.pageRight.x,
                 l.pageRight.y);
        for (int j = 0; j < PageButtons(); ++j) {
            // A page button is lit while it is hovered and also when it is the current page.
            const bool lit = hover_ == st::kPageButton + j || place_.page == j;
            const SelectionTreePoint& at = l.pageButtons[static_cast<size_t>(j)];
            DrawPart(lit ? pageButtonHover_[static_cast<size_t>(j)]
                         : pageButton_[static_cast<size_t>(j)],
                     at.x, at.y);
        }
    }
}

}  // namespace velt
