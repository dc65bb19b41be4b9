/*
 * Runs the save and load screen: pages of slot panels, page tabs, and buttons for delete, copy,
 * move, page turning and switching between saving and loading. Open loads the pictures of the
 * mode, makes one pixel buffer per panel and a shared thumbnail buffer, reads every slot summary
 * and shows the remembered page. Hover turns the pointer into a code (a tab, a button or a slot),
 * and Press acts on it; ClickSlot either saves at once or asks through the links after storing
 * pendingSlot_, which ConfirmedSaveAction later completes. operation_ steps from normal to
 * deleting or to choosing a copy or move source and then a target; a right click or a finished
 * action returns it to normal.
 */
#include "screens/save_load_screen.h"

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/sjis.h"
#include "screens/confirmations.h"
#include "script/state_words.h"

namespace velt {

namespace ss = save_screen;

namespace {

constexpr int kSoundHover = 4;
constexpr int kSoundOpen = 5;
constexpr int kSoundClose = 6;
constexpr int kOpenEffect = 2;
constexpr int kCloseEffect = 1;
// Used only when a panel's own position is unset: the date and time sit one and two default line
// pitches (21) below the text origin.
constexpr int kDateOffset = 21;  // below the text origin
constexpr int kTimeOffset = 42;
constexpr int kDefaultLinePitch = 21;
constexpr int kHoverButtonOpacity = 200;  // the selected picture standing in for the hover one
constexpr int kHoverTabOpacity = 150;
// A description or title line of exactly this text is treated as empty.
constexpr const char* kNull = "(null)";
// "読み込めないデータ": what the panel of a slot file that cannot be read says.
constexpr const char* kDamagedText =
    "\x93\xC7\x82\xDD\x8D\x9E\x82\xDF\x82\xC8\x82\xA2\x83\x66\x81\x5B\x83\x5E";

// Half-open: x2 and y2 lie outside the rectangle.
bool Inside(int x, int y, int x1, int y1, int x2, int y2) {
    return x >= x1 && x < x2 && y >= y1 && y < y2;
}

// Bytes of the first character at `at` (2 for a double-byte character with its trail byte).
size_t CharBytes(std::string_view s, size_t at) {
    // A lead byte that is the string's last byte counts as one byte, so the trail byte is never
    // read past the end.
    return IsSjisLeadByte(static_cast<uint8_t>(s[at])) && at + 1 < s.size() ? 2 : 1;
}

}  // namespace

SlotPoint SlotPosition(const SaveLoadLayout& l, int i) {
    // Zero or negative counts fall back to 2 columns and 5 rows.
    const int columns = l.columns > 0 ? l.columns : 2;
    const int rows = l.rows > 0 ? l.rows : 5;
    // Slot 7 (from 0) with 5 rows numbered down the columns lies in column 1, row 2; numbered
    // across 2 columns, it lies in column 1, row 3.
    if (l.numberDownColumns)
        return {l.slotX + (i / rows) * l.slotStepX, l.slotY + (i % rows) * l.slotStepY};
    return {l.slotX + (i % columns) * l.slotStepX, l.slotY + (i / columns) * l.slotStepY};
}

SlotText SplitDescription(std::string_view d) {
    auto part = [&](size_t from, size_t count) {
        return from < d.size() ? std::string(d.substr(from, count)) : std::string();
    };
    // The description has fixed fields: bytes 0-9 the date, 11-18 the time and 20 on the title,
    // with bytes 10 and 19 skipped. A short description gives empty fields from the first one that
    // starts past its end.
    return {part(0, 10), part(11, 8), part(20, std::string_view::npos)};
}

std::vector<std::string> SplitSaveTitle(std::string_view rest, int lineBytes) {
    std::vector<std::string> lines;
    // At most kMaxTitleLines lines; any text left after them is dropped.
    while (!rest.empty() && static_cast<int>(lines.size()) < ss::kMaxTitleLines) {
        size_t cut = rest.size(), skip = 0;
        // A "\N" anywhere in the rest ends the line there even when the line is longer than
        // lineBytes, and the two marker bytes are dropped.
        if (size_t marker = rest.find("\\N"); marker != std::string_view::npos) {
            cut = marker;
            skip = 2;
        } else if (lineBytes > 0 && rest.size() > static_cast<size_t>(lineBytes)) {
            // Walk by characters so that a double-byte character is never cut in two.
            size_t at = 0;
            // With lineBytes 5 and three double-byte characters, `at` goes 2, 4, and then 6 > 5
            // stops it, so the line is 4 bytes long.
            while (at < rest.size()) {
                const size_t next = at + CharBytes(rest, at);
                if (next > static_cast<size_t>(lineBytes)) break;
                at = next;
            }
            // When the first character alone is wider than lineBytes, it still forms a line, so
            // the loop always moves on.
            cut = at > 0 ? at : CharBytes(rest, 0);
        }
        const std::string_view line = rest.substr(0, cut);
        // A "(null)" line becomes empty but still takes its place among the lines.
        lines.emplace_back(line == kNull ? std::string_view() : line);
        rest.remove_prefix(std::min(rest.size(), cut + skip));
    }
    return lines;
}

SaveLoadScreen::SaveLoadScreen(MediaLayer& media, GameState& state, VariableStore& vars,
                               const InstallationSettings& settings, const SystemLayout& layout,
                               std::function<SaveService&()> saves, SaveLoadLinks links)
    : media_(media),
      state_(state),
      vars_(vars),
      settings_(settings),
      layout_(settings.saveLoad),
      system_(layout),
      saves_(std::move(saves)),
      links_(std::move(links)) {
    // A missing page count means 10, and every count is kept within 1..kMaxPages.
    pages_ = std::clamp(layout_.pages > 0 ? layout_.pages : 10, 1, ss::kMaxPages);
    perPage_ = SlotsPerPage(layout_.columns, layout_.rows);
    // The slots of every page must have numbers up to 200.
    if (perPage_ * pages_ > kMaxSlot) pages_ = std::max(1, kMaxSlot / perPage_);
}

SaveLoadScreen::~SaveLoadScreen() {
    FreeParts();
}

std::filesystem::path SaveLoadScreen::Folder() const {
    return links_.saveFolder ? links_.saveFolder() : std::filesystem::path();
}

// Slot numbers outside 1..kMaxSlot never exist.
bool SaveLoadScreen::Exists(int slot) const {
    return slot >= 1 && slot <= kMaxSlot &&
           slots_[static_cast<size_t>(slot)].state != SlotState::kEmpty;
}

bool SaveLoadScreen::SpecialPage(int page) const {
    // The page index counts from 0 and the layout's page numbers from 1; a number of 0 means the
    // game has no such page.
    return (layout_.autoSavePage > 0 && page + 1 == layout_.autoSavePage) ||
           (layout_.quickSavePage > 0 && page + 1 == layout_.quickSavePage);
}

// ---------------------------------------------------------------------------------------------
// Pictures and buffers

void SaveLoadScreen::LoadParts() {
    // The old pictures are freed first so that a mode switch does not keep both sets. The
    // thumbnail and the panels are left alone.
    for (Part* p : {&base_, &selected_, &hoverPicture_, &frame_, &hoveredFrame_, &latestMarker_})
        FreePart(*p);
    const std::string set = saveMode_ ? "sys_sv" : "sys_ld";
    base_ = LoadPart(set + "1");
    // Only a missing base picture is logged; Draw then paints the game screen black.
    if (base_.buffer < 0) LogWarning("save/load screen: no picture " + set + "1");
    selected_ = LoadPart(set + "2");
    hoverPicture_ = LoadPart(set + "_on");
    frame_ = LoadPart(set + "3");
    // The load screen falls back to the save screen's frame pictures when it has none of its own.
    if (frame_.buffer < 0 && !saveMode_) frame_ = LoadPart("sys_sv3");
    hoveredFrame_ = LoadPart(set + "4");
    if (hoveredFrame_.buffer < 0 && !saveMode_) hoveredFrame_ = LoadPart("sys_sv4");
    latestMarker_ = LoadPart("sys_sv_latest");
}

void SaveLoadScreen::FreeParts() {
    for (Part* p :
         {&base_, &selected_, &hoverPicture_, &frame_, &hoveredFrame_, &latestMarker_, &thumbnail_})
        FreePart(*p);
    for (Panel& panel : panels_) FreePart(panel.part);
    panels_.clear();
}

// ---------------------------------------------------------------------------------------------
// Slots and pages

void SaveLoadScreen::ReadSlot(int slot) {
    slots_[static_cast<size_t>(slot)] =
        ReadSlotSummary(Folder(), slot, layout_.thumbnailWidth, layout_.thumbnailHeight);
}

void SaveLoadScreen::ReadSlots() {
    for (int slot = 1; slot <= kMaxSlot; ++slot) ReadSlot(slot);
    // After all slots are read, a newest-save mark whose slot is now empty is cleared.
    const int latest = saves_().LatestSave();
    if (latest != 0 && !Exists(latest)) SetLatest(0);
}

void SaveLoadScreen::SetLatest(int slot) {
    saves_().SetLatestSave(slot);
}

void SaveLoadScreen::RenderPage() {
    for (int i = 0; i < perPage_; ++i) RenderPanel(i);
    // -1 matches neither 0 nor any slot, so ShowThumbnail reloads and ClearThumbnail clears on the
    // next hover.
    thumbnailSlot_ = -1;  // a hovered slot loads its thumbnail again
}

void SaveLoadScreen::DrawPanelText(PixelView view, std::string_view text, int x, int y, int size,
                                   uint32_t colour, std::vector<std::string>& lines) {
    // Every text is recorded in the panel's lines, even an empty one, in the order it was asked
    // for.
    lines.emplace_back(text);
    if (text.empty()) return;
    // dateTextSize picks the font for every text of the panel, titles included.
    if (layout_.dateTextSize != 0) {
        // The message font, stopping at the panel's edge.
        const int cell = size * 13 / 10;
        size_t fits = 0;
        for (int at = x; fits < text.size();) {
            const size_t n = CharBytes(text, fits);
            at += n == 2 ? cell : cell / 2;
            if (at > view.width) break;
            fits += n;
        }
        if (links_.drawSmallText)
            links_.drawSmallText(view, text.substr(0, fits), x, y, colour, size, cell);
        return;
    }
    // The plain font gets the width left from x to the panel's right edge.
    if (links_.drawPlainText) links_.drawPlainText(view, text, x, y, colour, view.width - x);
}

void SaveLoadScreen::RenderPanel(int position) {
    // Positions outside the panel list are ignored; the list is empty while the screen is closed.
    if (position < 0 || position >= static_cast<int>(panels_.size())) return;
    Panel& panel = panels_[static_cast<size_t>(position)];
    // Lines are cleared before the buffer check, so a panel without a buffer reports no text.
    panel.lines.clear();
    Part& p = panel.part;
    if (p.buffer < 0) return;
    // The panel is cleared to transparent zero first, so an empty slot leaves a blank panel.
    media_.FillPixelBuffer(p.buffer, 0, 0, 0, 0);
    PixelView view;
    view.data = media_.GetPixelBufferData(p.buffer);
    view.width = p.width;
    view.height = p.height;
    const int slot = SlotAt(position);
    const SlotSummary& s = slots_[static_cast<size_t>(slot)];
    // The text colour comes from the mode's script word; only its low 24 bits are used, and it is
    // always drawn opaque.
    const uint32_t colour =
        0xFF000000u | (static_cast<uint32_t>(vars_.S(saveMode_ ? sword::kSaveScreenTextColour
                                                               : sword::kLoadScreenTextColour)) &
                       0xFFFFFFu);
    auto origin = [&](int x, int y, int down) {
        // A position of (0, 0) means unset and falls back to the shared text origin plus `down`,
        // so a text cannot be placed at exactly (0, 0). With panelTextY 10, an unset date lands at
        // y 31 and time at 52.
        if (x == 0 && y == 0) return SlotPoint{layout_.panelTextX, layout_.panelTextY + down};
        return SlotPoint{x, y};
    };
    const SlotPoint titleAt = origin(layout_.titleX, layout_.titleY, 0);
    const SlotPoint dateAt = origin(layout_.dateX, layout_.dateY, kDateOffset);
    const SlotPoint timeAt = origin(layout_.timeX, layout_.timeY, kTimeOffset);
    if (view.data && s.state == SlotState::kDamaged) {
        // A damaged slot shows its notice at the date's position.
        DrawPanelText(view, kDamagedText, dateAt.x, dateAt.y, layout_.dateTextSize, colour,
                      panel.lines);
    } else if (view.data && s.state == SlotState::kSaved && !s.description.empty() &&
               s.description != kNull) {
        const SlotText text = SplitDescription(s.description);
        DrawPanelText(view, text.date, dateAt.x, dateAt.y, layout_.dateTextSize, colour,
                      panel.lines);
        DrawPanelText(view, text.time, timeAt.x, timeAt.y, layout_.dateTextSize, colour,
                      panel.lines);
        const int pitch = layout_.titleLinePitch > 0 ? layout_.titleLinePitch : kDefaultLinePitch;
        const std::vector<std::string> title = SplitSaveTitle(text.title, layout_.titleLineBytes);
        for (size_t i = 0; i < title.size(); ++i)
            DrawPanelText(view, title[i], titleAt.x, titleAt.y + static_cast<int>(i) * pitch,
                          layout_.titleTextSize, colour, panel.lines);
        // The thumbnail is copied one pixel at a time, and each pixel that would fall outside the
        // panel is skipped.
        if (layout_.thumbnailsInEveryPanel) {
            const int w = layout_.thumbnailWidth, h = layout_.thumbnailHeight;
            if (auto pixels = ReadSlotThumbnail(Folder(), slot, w, h)) {
                for (int y = 0; y < h; ++y) {
                    const int ty = layout_.thumbnailY + y;
                    if (ty < 0 || ty >= view.height) continue;
                    for (int x = 0; x < w; ++x) {
                        const int tx = layout_.thumbnailX + x;
                        if (tx < 0 || tx >= view.width) continue;
                        std::memcpy(view.data + 4 * (static_cast<size_t>(ty) * view.width + tx),
                                    pixels->data() + 4 * (static_cast<size_t>(y) * w + x), 4);
                    }
                }
            }
        }
    }
    // The image is updated so that Draw shows the new pixels.
    if (p.image >= 0) media_.UpdateImageFromPixels(p.image, p.buffer);
}

void SaveLoadScreen::ShowThumbnail(int slot) {
    // The thumbnail of the same slot is not read again; without a thumbnail buffer nothing is
    // shown.
    if (slot == thumbnailSlot_ || thumbnail_.buffer < 0) return;
    thumbnailSlot_ = slot;
    media_.FillPixelBuffer(thumbnail_.buffer, 0, 0, 0, 0);
    // An empty or damaged slot leaves the thumbnail cleared, as does a thumbnail that cannot be
    // read.
    if (slots_[static_cast<size_t>(slot)].state == SlotState::kSaved) {
        if (auto pixels = ReadSlotThumbnail(Folder(), slot, thumbnail_.width, thumbnail_.height)) {
            if (uint8_t* data = media_.GetPixelBufferData(thumbnail_.buffer))
                std::memcpy(data, pixels->data(), pixels->size());
        }
    }
    if (thumbnail_.image >= 0) media_.UpdateImageFromPixels(thumbnail_.image, thumbnail_.buffer);
}

void SaveLoadScreen::ClearThumbnail() {
    // 0 means the thumbnail is already cleared.
    if (thumbnailSlot_ == 0 || thumbnail_.buffer < 0) return;
    thumbnailSlot_ = 0;
    media_.FillPixelBuffer(thumbnail_.buffer, 0, 0, 0, 0);
    if (thumbnail_.image >= 0) media_.UpdateImageFromPixels(thumbnail_.image, thumbnail_.buffer);
}

void SaveLoadScreen::ShowPage(int page, bool remember) {
    page_ = page;
    // Turning pages always remembers the load page, but it remembers the save page only for
    // ordinary pages, so saving never reopens on the auto-save or quick-save page.
    if (remember) {
        loadPage_ = page;
        if (!SpecialPage(page)) savePage_ = page;
    }
    saves_().SetShownPage(page);
    RenderPage();
}

// The order matters: the mode decides which pictures load, and the slots are read again before the
// panels are rendered. The panel buffers are kept.
void SaveLoadScreen::SwitchMode(bool save) {
    saveMode_ = save;
    LoadParts();
    ReadSlots();
    RenderPage();
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

bool SaveLoadScreen::CanOpen(int argument) {
    // Without the open-load bit the screen saves, and saving needs a free save control; loading
    // has no such check here.
    const bool save = (argument & ss::kOpenLoad) == 0;
    if (save && vars_.S(sword::kSaveControl) != save_control::kFree) return false;
    // Any overlay at or above the backlog that is not this screen blocks opening.
    if (state_.overlayScreen >= overlay::kBacklog && state_.overlayScreen != overlay::kSaveLoad)
        return false;
    if (open_) return false;
    return !(links_.movieRunning && links_.movieRunning());
}

void SaveLoadScreen::Open(int argument) {
    // Open checks only that the screen is not open yet; the CanOpen checks are the caller's.
    if (open_) return;
    saveMode_ = (argument & ss::kOpenLoad) == 0;
    Sound(kSoundOpen);
    // Paired with the release in Close.
    saves_().CaptureThumbnailScreen();
    // The remembered page is read from the settings only on the first opening; both modes start
    // from it, and later openings use the pages kept in memory.
    if (!pagesRead_) {
        const int page = links_.readSetting ? links_.readSetting("LATEST_SAVE_PAGE", 0) : 0;
        savePage_ = loadPage_ = page;
        pagesRead_ = true;
    }
    open_ = true;
    // The quiet bit leaves out the opening transition.
    if (!(argument & ss::kOpenQuiet) && links_.startTransition) links_.startTransition(kOpenEffect);
    if (links_.refreshWindowMenu) links_.refreshWindowMenu(3);
    LoadParts();
    // Each opening makes one fresh panel per slot position; Close frees them through FreeParts.
    panels_.assign(static_cast<size_t>(perPage_), Panel{});
    // Without a panel size the panels have no buffers: RenderPanel skips them, and Draw shows only
    // the frames and marks.
    if (layout_.panelWidth > 0 && layout_.panelHeight > 0) {
        for (Panel& panel : panels_) {
            Part& p = panel.part;
            p.buffer = media_.CreatePixelBuffer(layout_.panelWidth, layout_.panelHeight);
            // A failed buffer leaves that one panel without pixels, and the others are still made.
            if (p.buffer < 0) continue;
            p.width = layout_.panelWidth;
            p.height = layout_.panelHeight;
            media_.FillPixelBuffer(p.buffer, 0, 0, 0, 0);
            p.image = media_.CreateImageFromPixels(p.buffer);
        }
    }
    const int tw = layout_.thumbnailWidth, th = layout_.thumbnailHeight;
    // The thumbnail exists only when both sides are positive and at most kMaxThumbnailSide;
    // otherwise ShowThumbnail and ClearThumbnail return at once.
    if (tw > 0 && th > 0 && tw <= kMaxThumbnailSide && th <= kMaxThumbnailSide) {
        thumbnail_.buffer = media_.CreatePixelBuffer(tw, th);
        if (thumbnail_.buffer >= 0) {
            thumbnail_.width = tw;
            thumbnail_.height = th;
            media_.FillPixelBuffer(thumbnail_.buffer, 0, 0, 0, 0);
            thumbnail_.image = media_.CreateImageFromPixels(thumbnail_.buffer);
        }
    }
    thumbnailSlot_ = 0;
    ReadSlots();
    int page = saveMode_ ? savePage_ : loadPage_;
    // A remembered page that no longer exists, such as one from the settings after the page count
    // shrank, gives page 0.
    if (page < 0 || page >= pages_) page = 0;
    operation_ = ss::kNormal;
    source_ = 0;
    hover_ = 0;
    // false: the opening page is not written back as the remembered page.
    ShowPage(page, false);
}

void SaveLoadScreen::Close() {
    if (!open_) return;
    Sound(kSoundClose);
    saves_().ReleaseThumbnailScreen();
    FreeParts();
    open_ = false;
    hover_ = 0;
    operation_ = ss::kNormal;
    // The overlay is cleared only while it names this screen.
    if (state_.overlayScreen == overlay::kSaveLoad) state_.overlayScreen = overlay::kNone;
    if (links_.refreshWindowMenu) links_.refreshWindowMenu(0);
}

// ---------------------------------------------------------------------------------------------
// Hover

Rect16 SaveLoadScreen::ButtonRect(int code) const {
    // The extra buttons are, in order: copy, move, previous page, next page, to save and to load.
    // Other codes get an empty rectangle.
    const auto& extra = layout_.extraButtons;
    switch (code) {
        case ss::kDelete:
            return layout_.deleteButton;
        case ss::kClose:
            return layout_.closeButton;
        case ss::kCopy:
            return extra[0];
        case ss::kMove:
            return extra[1];
        case ss::kPreviousPage:
            return extra[2];
        case ss::kNextPage:
            return extra[3];
        case ss::kToSave:
            return extra[4];
        case ss::kToLoad:
            return extra[5];
        default:
            return {};
    }
}

bool SaveLoadScreen::ButtonPresent(int code) const {
    switch (code) {
        case ss::kDelete:
        case ss::kClose:
            // Delete and close count as present even when their rectangles are empty.
            return true;
        case ss::kNextPage:
            // Next goes with previous: a layout has both page buttons or neither.
            return ButtonRect(ss::kPreviousPage).x1 > 0;
        case ss::kToSave:
            // To save also needs a free save control, so a load screen cannot switch to saving
            // while saving is barred.
            return ButtonRect(code).x1 > 0 && vars_.S(sword::kSaveControl) == save_control::kFree;
        default:
            // A button whose left edge is at 0 counts as absent.
            return ButtonRect(code).x1 > 0;
    }
}

int SaveLoadScreen::CodeAt(int x, int y) const {
    // Later checks overwrite earlier ones: tabs win over slots and buttons win over both, and of
    // overlapping slots the last one wins.
    int code = 0;
    for (int i = 0; i < perPage_; ++i) {
        const SlotPoint p = SlotPosition(layout_, i);
        if (!Inside(x, y, p.x, p.y, p.x + layout_.panelWidth, p.y + layout_.panelHeight)) continue;
        const bool target = operation_ == ss::kCopyTarget || operation_ == ss::kMoveTarget;
        // The load screen ignores empty slots except while a copy or move target is being chosen.
        if (!saveMode_ && !Exists(SlotAt(i)) && !target) continue;
        code = ss::kSlot + i;
    }
    for (int j = 0; j < pages_; ++j) {
        const int tx = layout_.tabX + j * layout_.tabStepX,
                  ty = layout_.tabY + j * layout_.tabStepY;
        if (Inside(x, y, tx, ty, tx + layout_.tabWidth, ty + layout_.tabHeight)) code = j + 1;
    }
    for (int c = ss::kDelete; c <= ss::kToLoad; ++c) {
        const Rect16 r = ButtonRect(c);
        if (ButtonPresent(c) && Inside(x, y, r.x1, r.y1, r.x2, r.y2)) code = c;
    }
    return code;
}

void SaveLoadScreen::Hover() {
    if (!open_) return;
    const int code = CodeAt(state_.mouseX, state_.mouseY);
    // Hovering a slot shows its thumbnail and hovering nothing clears it; a tab or button keeps
    // the current one.
    if (code >= ss::kSlot)
        ShowThumbnail(SlotAt(code - ss::kSlot));
    else if (code == 0)
        ClearThumbnail();
    if (code != hover_) {
        // The hover sound plays only when the code changes to something other than none.
        if (code != 0) Sound(kSoundHover);
        hover_ = code;
    }
}

// ---------------------------------------------------------------------------------------------
// Clicks and the confirmed actions

ScreenPress SaveLoadScreen::Press(int bits) {
    if (!open_) return ScreenPress::kPassed;
    if (bits & kMouseRight) {
        // The first right click cancels an operation in progress; only a right click in normal
        // mode starts the closing effect and answers back.
        if (operation_ != ss::kNormal) {
            operation_ = ss::kNormal;
            return ScreenPress::kConsumed;
        }
        if (links_.startTransition) links_.startTransition(kCloseEffect);
        return ScreenPress::kBack;
    }
    // Other buttons are taken without effect.
    if (!(bits & kMouseLeft)) return ScreenPress::kConsumed;
    // The code is worked out again from the pointer now, so the click acts on what lies under it
    // even without a hover since it moved.
    Hover();
    const int code = hover_;
    if (code >= 1 && code <= pages_) {
        ShowPage(code - 1, true);
    } else if (code == ss::kDelete) {
        operation_ = ss::kDeleting;
    } else if (code == ss::kClose) {
        return ScreenPress::kBack;
    } else if (code == ss::kPreviousPage || code == ss::kNextPage) {
        // A step of pages_ - 1 turns back with wrap-around: from page 0 of 10 it goes to page 9.
        const int step = code == ss::kNextPage ? 1 : pages_ - 1;
        ShowPage((page_ + step) % pages_, true);
    } else if (code == ss::kCopy) {
        operation_ = ss::kCopySource;
    } else if (code == ss::kMove) {
        operation_ = ss::kMoveSource;
    } else if (code == ss::kToSave || code == ss::kToLoad) {
        // Choosing either mode cancels an operation; the current mode is not loaded again.
        operation_ = ss::kNormal;
        const bool save = code == ss::kToSave;
        if (save != saveMode_) SwitchMode(save);
    } else if (code >= ss::kSlot && code < ss::kSlot + perPage_) {
        ClickSlot(code - ss::kSlot);
    }
    return ScreenPress::kConsumed;
}

void SaveLoadScreen::ClickSlot(int position) {
    const int slot = SlotAt(position);
    const bool exists = Exists(slot);
    auto ask = [&](int kind) {
        // The slot is stored before asking, for ConfirmedSaveAction to use once the answer comes.
        pendingSlot_ = slot;
        if (links_.askConfirmation) links_.askConfirmation(kind);
    };
    switch (operation_) {
        case ss::kNormal:
            if (!saveMode_) {
                if (exists) ask(confirm::kLoad);
            } else if (SpecialPage(page_)) {
                ask(confirm::kCannotSave);
            } else if (exists) {
                ask(confirm::kOverwrite);
            } else {
                // An empty slot is saved without asking; only that slot is read again and only its
                // panel redrawn.
                saves_().SaveToSlot(slot);
                ReadSlot(slot);
                RenderPanel(position);
            }
            return;
        case ss::kDeleting:
            // A click on an empty slot keeps delete mode on.
            if (exists) ask(confirm::kDelete);
            return;
        case ss::kCopySource:
        case ss::kMoveSource:
            // Choosing an empty source cancels the copy or move.
            if (exists) {
                source_ = slot;
                operation_ = operation_ == ss::kCopySource ? ss::kCopyTarget : ss::kMoveTarget;
            } else {
                operation_ = ss::kNormal;
            }
            return;
        case ss::kCopyTarget:
            // The source itself is no target; the choice stays open.
            if (slot == source_) return;
            if (exists) {
                // source_ is kept for ConfirmedSaveAction to copy from.
                ask(confirm::kOverwriteCopy);
                return;
            }
            {
                std::string error;
                AfterFileOperation(CopySlot(Folder(), source_, slot, &error), error);
            }
            return;
        case ss::kMoveTarget: {
            if (slot == source_) return;
            std::string error;
            // A move onto a filled slot goes ahead without asking.
            const bool ok = MoveSlot(Folder(), source_, slot, &error);
            if (ok) {
                // The newest save keeps its mark wherever it went.
                const int latest = saves_().LatestSave();
                if (latest == source_)
                    SetLatest(slot);
                else if (latest == slot && exists)
                    SetLatest(source_);
            }
            AfterFileOperation(ok, error);
            return;
        }
        default:
            return;
    }
}

void SaveLoadScreen::AfterFileOperation(bool ok, const std::string& error) {
    // A failure is logged, but the slots are still read again, which also clears a newest mark
    // left on an empty slot.
    if (!ok) LogWarning("save/load screen: " + error);
    ReadSlots();
    RenderPage();
    operation_ = ss::kNormal;
}

void SaveLoadScreen::ConfirmedSaveAction(int kind) {
    if (!open_) return;
    // Whatever the kind, it works on the slot stored by the last ask.
    const int slot = pendingSlot_;
    if (slot < 1 || slot > kMaxSlot) return;
    // The slot's place on the current page: slot 23 on page 2 with 10 slots a page is position 2.
    // A slot from another page falls outside 0..perPage_ - 1, and RenderPanel skips it.
    const int position = slot - 1 - page_ * perPage_;
    switch (kind) {
        case confirm::kOverwrite:
            saves_().SaveToSlot(slot);
            ReadSlot(slot);
            RenderPanel(position);
            break;
        case confirm::kDelete: {
            std::string error;
            if (!DeleteSlot(Folder(), slot, &error)) LogWarning("save/load screen: " + error);
            ReadSlot(slot);
            RenderPanel(position);
            // A deleted slot that held the newest-save mark loses it.
            if (!Exists(slot) && saves_().LatestSave() == slot) SetLatest(0);
            break;
        }
        case confirm::kLoad:
            operation_ = ss::kNormal;
            // A load resets the scene, which closes this screen; a refused one leaves it open.
            if (saves_().LoadFromSlot(slot) && open_ && links_.closeScreen) links_.closeScreen();
            // The operation is already reset, and the screen may be closed by now.
            return;
        case confirm::kOverwriteCopy: {
            // The copy replaces the target in one step once it is whole, so the target is not
            // deleted first.
            std::string error;
            AfterFileOperation(CopySlot(Folder(), source_, slot, &error), error);
            break;
        }
        default:
            return;
    }
    // Reached after an overwrite, a delete or a copy.
    operation_ = ss::kNormal;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void SaveLoadScreen::CopyRect(const Part& from, int x1, int y1, int x2, int y2) {
    if (from.image < 0 || x2 <= x1 || y2 <= y1) return;
    // The same rectangle is taken from the full-screen picture and drawn at its place on the game
    // screen; an invalid image or empty rectangle draws nothing.
    media_.DrawImageRect(state_.screenOffsetX + x1, state_.screenOffsetY + y1, x1, y1, x2 - x1,
                         y2 - y1, from.image, true);
}

void SaveLoadScreen::Draw() {
    if (!open_) return;
    media_.SetBlendMode(0, 255);
    // Layout positions are the game screen's, which starts at the screen offset.
    const int ox = state_.screenOffsetX, oy = state_.screenOffsetY;
    // Without a base picture, the whole game screen is painted black.
    if (base_.image >= 0)
        media_.DrawImage(ox, oy, base_.image, false);
    else
        media_.DrawRect(ox, oy, ox + state_.screenWidth, oy + state_.screenHeight, 0xFF000000,
                        true);

    auto tabRect = [&](int j, auto draw) {
        const int x = layout_.tabX + j * layout_.tabStepX, y = layout_.tabY + j * layout_.tabStepY;
        draw(x, y, x + layout_.tabWidth, y + layout_.tabHeight);
    };
    // The current page's tab is drawn from the selected picture.
    tabRect(page_, [&](int x1, int y1, int x2, int y2) { CopyRect(selected_, x1, y1, x2, y2); });

    const int latest = saves_().LatestSave();
    for (int i = 0; i < perPage_; ++i) {
        const SlotPoint p = SlotPosition(layout_, i);
        const bool hovered = hover_ == ss::kSlot + i;
        // The hovered frame falls back to the plain frame when its picture is missing.
        const Part& frame = hovered && hoveredFrame_.image >= 0 ? hoveredFrame_ : frame_;
        if (frame.image >= 0) media_.DrawImage(ox + p.x, oy + p.y, frame.image, true);
        const int slot = SlotAt(i);
        // An empty slot shows only its frame.
        if (!Exists(slot)) continue;
        if (i < static_cast<int>(panels_.size()) && panels_[static_cast<size_t>(i)].part.image >= 0)
            media_.DrawImage(ox + p.x, oy + p.y, panels_[static_cast<size_t>(i)].part.image, true);
        if (slot == latest && latestMarker_.image >= 0)
            media_.DrawImage(ox + p.x + layout_.newestMarkerX, oy + p.y + layout_.newestMarkerY,
                             latestMarker_.image, true);
    }

    // The hover picture, or the selected one faded when there is none.
    auto highlight = [&](int opacity, int x1, int y1, int x2, int y2) {
        if (hoverPicture_.image >= 0) {
            CopyRect(hoverPicture_, x1, y1, x2, y2);
            return;
        }
        // The faded copy is drawn at the lower opacity, and opacity 255 is set again for what
        // follows.
        media_.SetBlendMode(0, opacity);
        CopyRect(selected_, x1, y1, x2, y2);
        media_.SetBlendMode(0, 255);
    };
    auto selectedButton = [&](int code) {
        const Rect16 r = ButtonRect(code);
        CopyRect(selected_, r.x1, r.y1, r.x2, r.y2);
    };
    if (hover_ >= ss::kDelete && hover_ <= ss::kToLoad) {
        const Rect16 r = ButtonRect(hover_);
        highlight(kHoverButtonOpacity, r.x1, r.y1, r.x2, r.y2);
    }
    // The mode's button shows as selected only in normal mode and only when both mode buttons are
    // laid out.
    if (operation_ == ss::kNormal && ButtonRect(ss::kToSave).x1 > 0 &&
        ButtonRect(ss::kToLoad).x1 > 0)
        selectedButton(saveMode_ ? ss::kToSave : ss::kToLoad);
    // The shared thumbnail is drawn only when the panels do not carry their own.
    if (!layout_.thumbnailsInEveryPanel && thumbnail_.image >= 0)
        media_.DrawImage(ox + layout_.thumbnailX, oy + layout_.thumbnailY, thumbnail_.image, true);
    // Hovering the current page's tab adds no highlight, as it is already drawn selected.
    if (hover_ >= 1 && hover_ <= pages_ && hover_ - 1 != page_)
        tabRect(hover_ - 1, [&](int x1, int y1, int x2, int y2) {
            highlight(kHoverTabOpacity, x1, y1, x2, y2);
        });

    // Bit 3 of the frame counter blinks 8 frames on, 8 off.
    const bool blinkOn = (state_.frameCounter & 8) != 0;
    switch (operation_) {
        case ss::kDeleting: {
            const LayoutRect& r = system_.saveDeleteRect;
            // The system layout's delete rectangle, when it has an area, is shown steadily;
            // otherwise the delete button blinks.
            if (r.x2 > r.x1 && r.y2 > r.y1)
                CopyRect(selected_, r.x1, r.y1, r.x2, r.y2);
            else if (blinkOn)
                selectedButton(ss::kDelete);
            break;
        }
        // While a source is chosen, the button is shown steadily; while a target is chosen, it
        // blinks.
        case ss::kCopySource:
            selectedButton(ss::kCopy);
            break;
        case ss::kMoveSource:
            selectedButton(ss::kMove);
            break;
        case ss::kCopyTarget:
            if (blinkOn) selectedButton(ss::kCopy);
            break;
        case ss::kMoveTarget:
            if (blinkOn) selectedButton(ss::kMove);
            break;
        default:
            break;
    }
}

// A copy of the panel's width × height × 4 bytes; empty when the position is invalid or the panel
// has no buffer or data.
std::vector<uint8_t> SaveLoadScreen::PanelPixels(int position) const {
    if (position < 0 || position >= static_cast<int>(panels_.size())) return {};
    const Part& p = panels_[static_cast<size_t>(position)].part;
    if (p.buffer < 0) return {};
    const uint8_t* data = media_.GetPixelBufferData(p.buffer);
    if (!data) return {};
    return {data, data + 4 * static_cast<size_t>(p.width) * static_cast<size_t>(p.height)};
}

}  // namespace velt
