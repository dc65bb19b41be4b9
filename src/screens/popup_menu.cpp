/*
 * Builds the right-click menu's picture and answers which entry the pointer is on. The box is
 * kWidth pixels wide, with one kRowHeight row per entry inside a one-pixel frame. Open fixes the
 * enabled flags from the rules, moves the box inside the screen, picks the entry under the pointer
 * at once, renders the buffer and makes an image from it. Hover renders again only when the
 * hovered entry changes, and any left or right click closes the menu. Close frees the buffer and
 * image and runs first in Open and in the destructor.
 */
#include "screens/popup_menu.h"

#include <algorithm>

#include "game/subsystems.h"
#include "screens/screen_part.h"
#include "script/state_words.h"

namespace velt {
namespace {

namespace px = menu_pixels;

constexpr uint32_t kBar = 0xFF3030FFu;  // the hovered entry's bar: opaque (48, 48, 255)
// The caption offset inside each row, measured from the box's left edge and the row's top.
constexpr int kCaptionX = 8, kCaptionY = 4;
// The skip setting from which unread text may be skipped from the menu too.
constexpr int kSkipUnreadToo = 2;

// Shift_JIS captions by entry, from 1.
constexpr const char* kCaptions[popup_entry::kMaxEntries] = {
    "\x91\x8B\x8F\xC1",                  // 窓消
    "\x83\x58\x83\x4C\x83\x62\x83\x76",  // スキップ
    "\x83\x49\x81\x5B\x83\x67",          // オート
    "\x83\x8D\x83\x4F",                  // ログ
    "\x82\x70\x83\x5A\x81\x5B\x83\x75",  // Ｑセーブ
    "\x82\x70\x83\x8D\x81\x5B\x83\x68",  // Ｑロード
};

}  // namespace

// Skip needs a screen other than the title and either a message read before or a skip setting of
// at least kSkipUnreadToo: an unread message with setting 1 disables it, with setting 2 enables
// it. Quick save and load follow the save control. Hide, auto and backlog are enabled whenever
// they are in range, and out-of-range entries never are.
bool PopupEntryEnabled(int entry, const PopupRules& r) {
    switch (entry) {
        case popup_entry::kSkip:
            return r.titleMode != title_mode::kTitle &&
                   (r.messageRead || r.skipSetting >= kSkipUnreadToo);
        case popup_entry::kQuickSave:
            return r.saveControl < save_control::kNoSaving;
        case popup_entry::kQuickLoad:
            return r.saveControl < save_control::kNoLoading;
        default:
            return entry >= 1 && entry <= popup_entry::kMaxEntries;
    }
}

PopupMenu::PopupMenu(MediaLayer& media, px::CaptionWriter writeCaption)
    : media_(media), writeCaption_(std::move(writeCaption)) {}

PopupMenu::~PopupMenu() {
    Close();
}

void PopupMenu::Open(int pointerX, int pointerY, int screenWidth, int screenHeight, int entries,
                     const PopupRules& rules) {
    Close();
    // A count of 0 gives 1 entry and 9 gives kMaxEntries (6).
    entries_ = std::clamp(entries, 1, popup_entry::kMaxEntries);
    // Index 0 stays false, and entries past entries_ are off.
    for (int e = 1; e <= popup_entry::kMaxEntries; ++e)
        enabled_[static_cast<size_t>(e)] = e <= entries_ && PopupEntryEnabled(e, rules);
    // The whole box stays on the screen, also at its right and bottom edges.
    x_ = std::max(0, std::min(pointerX, screenWidth - kWidth));
    // On an 800 × 600 screen with 6 entries (height 122), a pointer at (700, 550) gives x 700 and
    // y min(550, 478) = 478. A screen smaller than the box puts it at 0.
    y_ = std::max(0, std::min(pointerY, screenHeight - height()));
    buffer_ = media_.CreatePixelBuffer(kWidth, height());
    if (buffer_ < 0) return;
    open_ = true;
    // Unmoved, the pointer lies on the top frame row and nothing is hovered. When the box was
    // pushed up, the pointer already lies over a row, and that row is highlighted from the start.
    hovered_ = EntryAt(pointerX, pointerY);
    Render();
    image_ = media_.CreateImageFromPixels(buffer_);
}

bool PopupMenu::enabled(int entry) const {
    return entry >= 1 && entry <= popup_entry::kMaxEntries && enabled_[static_cast<size_t>(entry)];
}

int PopupMenu::EntryAt(int px, int py) const {
    // The top frame row is left out, but the frame's left and right columns count as the box.
    if (px < x_ || px >= x_ + kWidth || py < y_ + 1) return 0;
    // Rows start below the frame: py from y_ + 1 to y_ + 20 is entry 1. The bottom frame row gives
    // entries_ + 1, which the check below turns into 0.
    const int entry = (py - y_ - 1) / kRowHeight + 1;
    return entry <= entries_ && enabled(entry) ? entry : 0;
}

void PopupMenu::Hover(int pointerX, int pointerY) {
    if (!open_) return;
    const int entry = EntryAt(pointerX, pointerY);
    if (entry == hovered_) return;
    hovered_ = entry;
    Render();
    if (image_ >= 0) media_.UpdateImageFromPixels(image_, buffer_);
}

int PopupMenu::Click(int bits, int pointerX, int pointerY) {
    // Clicks with neither button leave the menu open.
    if (!open_ || !(bits & (kMouseLeft | kMouseRight))) return 0;
    // A right click closes with no answer. A left click outside the box or on a disabled entry
    // also closes it and answers 0.
    const int entry = (bits & kMouseLeft) ? EntryAt(pointerX, pointerY) : 0;
    Close();
    return entry;
}

void PopupMenu::Render() {
    const PixelView view = PixelBufferView(media_, buffer_);
    if (!view.data) return;
    px::FillRect(view, 0, 0, view.width, view.height, px::kBackground);
    px::FrameView(view, px::kFrame);
    for (int i = 0; i < entries_; ++i) {
        const int entry = i + 1;
        uint32_t colour = enabled(entry) ? px::kCaption : px::kDisabledCaption;
        if (entry == hovered_) {
            // The bar stays inside the frame: columns 1 to kWidth - 2 and rows 20i + 1 to 20i +
            // 20.
            px::FillRect(view, 1, kRowHeight * i + 1, kWidth - 1, kRowHeight * i + 21, kBar);
            colour = px::kHoveredCaption;
        }
        if (writeCaption_)
            writeCaption_(view, kCaptions[i], kCaptionX, kRowHeight * i + kCaptionY, colour,
                          kCaptionWidth);
    }
}

void PopupMenu::Draw(int originX, int originY) {
    if (!open_ || image_ < 0) return;
    media_.SetBlendMode(0, 255);
    // x_ and y_ are on the game screen, so the origin is added here and not at Open.
    media_.DrawImage(originX + x_, originY + y_, image_, true);
}

void PopupMenu::RemakeImage() {
    if (buffer_ >= 0) image_ = media_.CreateImageFromPixels(buffer_);
}

void PopupMenu::Close() {
    FreeBufferAndImage(media_, buffer_, image_);
    open_ = false;
    // The hover is reset so that a reopened menu starts from the pointer alone.
    hovered_ = 0;
}

}  // namespace velt
