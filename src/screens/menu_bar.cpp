/*
 * Builds the menu bar's picture in a pixel buffer and answers which entry the pointer is on. Open
 * works out every entry's enabled flag once from the rules, creates a buffer `width` pixels wide
 * and kHeight rows high, renders it and makes an image from it. Hover renders again and updates
 * the image only when the hovered entry changes, and Click closes the bar when it lands on an
 * enabled entry. Close frees the buffer and the image; Open and the destructor both call it first,
 * so reopening never keeps the previous buffer.
 */
#include "screens/menu_bar.h"

#include <algorithm>

#include "game/subsystems.h"
#include "screens/screen_part.h"
#include "script/state_words.h"

namespace velt {
namespace {

namespace px = menu_pixels;
namespace be = bar_entry;

constexpr uint32_t kHoverCell = 0xFF3030C0u;  // opaque (48, 48, 192)

// Shift_JIS captions by entry, from 1. The plain system font draws Shift_JIS only, so the
// commands have Japanese captions here (the window menu keeps its own).
constexpr const char* kCaptions[be::kMaxEntries] = {
    "\x8F\x49\x97\xB9",                          // 終了
    "\x83\x5E\x83\x43\x83\x67\x83\x8B\x83\x77",  // タイトルヘ
    "\x95\xDB\x91\xB6",                          // 保存
    "\x93\xC7\x8D\x9E",                          // 読込
    "\x90\xDD\x92\xE8",                          // 設定
    "\x83\x45\x83\x42\x83\x93\x83\x68\x83\x45",  // ウィンドウ
    "\x89\xF1\x91\x7A\x82\xF0\x8F\x49\x97\xB9",  // 回想を終了
};

}  // namespace

// Entries outside 1..kMaxEntries are never enabled. Save, load and configuration are each compared
// with their own save-control constant, so one S0 value can disable some of them and keep the
// others.
bool MenuBarEntryEnabled(int entry, const MenuBarRules& r) {
    if (entry < 1 || entry > be::kMaxEntries) return false;
    // While the configuration or save/load screen is open only the ways out stay.
    if (r.screenOpen && entry != be::kEndGame && entry != be::kToTitle) return false;
    switch (entry) {
        case be::kToTitle:
            return r.titleMode != title_mode::kTitle;
        case be::kSave:
            return r.saveControl < save_control::kNoSaving;
        case be::kLoad:
            return r.saveControl < save_control::kNoLoading;
        case be::kConfig:
            return r.saveControl < save_control::kEndOnly && r.configAvailable;
        // End game, window mode and end recollection have no rule of their own.
        default:
            return true;
    }
}

MenuBar::MenuBar(MediaLayer& media, px::CaptionWriter writeCaption)
    : media_(media), writeCaption_(std::move(writeCaption)) {}

MenuBar::~MenuBar() {
    Close();
}

void MenuBar::Open(int width, int entries, const MenuBarRules& rules) {
    Close();
    // A count of 0 gives 1 entry and 9 gives kMaxEntries (7).
    entries_ = std::clamp(entries, 1, be::kMaxEntries);
    // Index 0 stays false. Entries past entries_ are off, so EntryAt and Render treat them as
    // absent.
    for (int e = 1; e <= be::kMaxEntries; ++e)
        enabled_[static_cast<size_t>(e)] = e <= entries_ && MenuBarEntryEnabled(e, rules);
    // A zero or negative width still asks for a one-pixel-wide buffer.
    buffer_ = media_.CreatePixelBuffer(std::max(width, 1), kHeight);
    // When the buffer cannot be made, the bar stays closed, but entries_ and enabled_ already hold
    // the new values.
    if (buffer_ < 0) return;
    open_ = true;
    hovered_ = 0;
    Render();
    // Render runs before the image is made, so the first image already shows the captions. If the
    // image fails, open_ stays true and Draw skips the bar.
    image_ = media_.CreateImageFromPixels(buffer_);
}

bool MenuBar::enabled(int entry) const {
    return entry >= 1 && entry <= be::kMaxEntries && enabled_[static_cast<size_t>(entry)];
}

// The cell comes from integer division: x 0..119 is entry 1 and x 250 is entry 3. Past entries_ or
// on a disabled entry the answer is 0, so such an entry can never be hovered or chosen.
int MenuBar::EntryAt(int pointerX) const {
    if (pointerX < 0) return 0;
    const int entry = pointerX / kCellWidth + 1;
    return entry <= entries_ && enabled(entry) ? entry : 0;
}

void MenuBar::Hover(int pointerX) {
    if (!open_) return;
    const int entry = EntryAt(pointerX);
    // An unchanged entry needs no new render or image update.
    if (entry == hovered_) return;
    hovered_ = entry;
    Render();
    if (image_ >= 0) media_.UpdateImageFromPixels(image_, buffer_);
}

int MenuBar::Click(int bits, int pointerX) {
    // Only the left button counts. A click on a disabled entry or past the last cell answers 0 and
    // leaves the bar open.
    if (!open_ || !(bits & kMouseLeft)) return 0;
    const int entry = EntryAt(pointerX);
    if (entry != 0) Close();
    return entry;
}

void MenuBar::Render() {
    const PixelView view = PixelBufferView(media_, buffer_);
    if (!view.data) return;
    px::FillRect(view, 0, 0, view.width, view.height, px::kBackground);
    px::FrameView(view, px::kFrame);
    for (int i = 0; i < entries_; ++i) {
        const int entry = i + 1;
        uint32_t colour = enabled(entry) ? px::kCaption : px::kDisabledCaption;
        if (entry == hovered_) {
            // The cell spans its full 120-pixel width and the whole height, so it covers the frame
            // drawn above along its stretch.
            px::FillRect(view, kCellWidth * i, 0, kCellWidth * (i + 1), kHeight, kHoverCell);
            colour = px::kHoveredCaption;
        }
        // Without a caption writer the bar shows only its background, frame and hovered cell.
        if (writeCaption_)
            writeCaption_(view, kCaptions[i], kCellWidth * i + kCaptionX, kCaptionY, colour,
                          kCaptionWidth);
    }
}

void MenuBar::Draw(int originX) {
    if (!open_ || image_ < 0) return;
    // The opacity 255 leaves the strip's translucency to the alpha in its pixels, such as the
    // background's 192.
    media_.SetBlendMode(0, 255);
    media_.DrawImage(originX, 0, image_, true);
}

void MenuBar::RemakeImage() {
    // Only the image is made again. The buffer still holds the last render, so the bar looks as it
    // did.
    if (buffer_ >= 0) image_ = media_.CreateImageFromPixels(buffer_);
}

void MenuBar::Close() {
    FreeBufferAndImage(media_, buffer_, image_);
    open_ = false;
    // The hover is reset so that a reopened bar starts with no highlighted cell.
    hovered_ = 0;
}

}  // namespace velt
