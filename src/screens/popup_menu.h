// The right-click popup menu: a small grey box at the pointer with the message window's system
// actions (hide the window, skip, auto mode, backlog) and, when the game has a quick-save page,
// quick save and quick load. What an entry does is the engine's business; the menu answers which
// enabled entry a left click chose.
#pragma once

#include <array>

#include "platform/media_layer.h"
#include "screens/menu_pixels.h"

namespace velt {

namespace popup_entry {
constexpr int kHideWindow = 1;
constexpr int kSkip = 2;
constexpr int kAuto = 3;
constexpr int kBacklog = 4;
constexpr int kQuickSave = 5;
constexpr int kQuickLoad = 6;
constexpr int kMaxEntries = 6;
constexpr int kWithoutQuickSave = 4;  // entries when the game has no quick-save page
}  // namespace popup_entry

// What decides which entries are enabled.
struct PopupRules {
    int saveControl = 0;       // S0: 1 no saving, 2 and 3 no saving or loading
    int titleMode = 0;         // 1: the title screen
    bool messageRead = false;  // S809: the current message was read before
    int skipSetting = 0;       // G65: from 2 on, unread text may be skipped too
};
bool PopupEntryEnabled(int entry, const PopupRules& rules);

class PopupMenu {
  public:
    static constexpr int kWidth = 80;
    static constexpr int kRowHeight = 20;
    static constexpr int kCaptionWidth = 118;

    PopupMenu(MediaLayer& media, menu_pixels::CaptionWriter writeCaption);
    ~PopupMenu();
    PopupMenu(const PopupMenu&) = delete;
    PopupMenu& operator=(const PopupMenu&) = delete;

    // Opens at the pointer with `entries` entries (4 or 6), kept inside the screen.
    void Open(int pointerX, int pointerY, int screenWidth, int screenHeight, int entries,
              const PopupRules& rules);
    void Hover(int pointerX, int pointerY);
    // Any left or right click closes the menu; answers the enabled entry a left click chose
    // (0: none).
    int Click(int bits, int pointerX, int pointerY);
    // Positions are the game screen's, which starts at (originX, originY) in the back buffer.
    void Draw(int originX, int originY);
    void Close();
    // After every image was deleted: the image again from the buffer.
    void RemakeImage();

    bool open() const { return open_; }
    int x() const { return x_; }
    int y() const { return y_; }
    int height() const { return entries_ * kRowHeight + 2; }
    int entries() const { return entries_; }
    int hovered() const { return hovered_; }  // 1-based, 0 none
    bool enabled(int entry) const;
    // The menu's picture as drawn (tests read its pixels); -1 while closed.
    PixelBufferHandle buffer() const { return buffer_; }

  private:
    int EntryAt(int pointerX, int pointerY) const;
    void Render();

    MediaLayer& media_;
    menu_pixels::CaptionWriter writeCaption_;
    bool open_ = false;
    int x_ = 0, y_ = 0, entries_ = 0, hovered_ = 0;
    std::array<bool, popup_entry::kMaxEntries + 1> enabled_{};
    PixelBufferHandle buffer_ = -1;
    ImageHandle image_ = -1;
};

}  // namespace velt
