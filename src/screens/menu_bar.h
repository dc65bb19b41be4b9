// The menu bar of the full-screen and maximised modes, which have no window menu: a translucent
// strip along the top of the screen with the game's system commands in 120-pixel cells. It opens
// while the pointer is in the top strip; the engine decides that and what an entry does.
#pragma once

#include <array>

#include "platform/media_layer.h"
#include "screens/menu_pixels.h"

namespace velt {

namespace bar_entry {
constexpr int kEndGame = 1;
constexpr int kToTitle = 2;
constexpr int kSave = 3;
constexpr int kLoad = 4;
constexpr int kConfig = 5;
constexpr int kWindowMode = 6;
constexpr int kEndRecollection = 7;  // only during a recollection
constexpr int kMaxEntries = 7;
}  // namespace bar_entry

// What decides which entries are enabled.
struct MenuBarRules {
    int saveControl = 0;      // S0: 1 no saving, 2 no loading either, 3 no configuration either
    int titleMode = 0;        // 1: the title screen
    bool screenOpen = false;  // the configuration or save/load screen is open
    bool configAvailable = false;  // the game has a configuration screen
};
bool MenuBarEntryEnabled(int entry, const MenuBarRules& rules);

class MenuBar {
  public:
    static constexpr int kHeight = 24;
    static constexpr int kCellWidth = 120;
    static constexpr int kCaptionX = 16, kCaptionY = 4, kCaptionWidth = 90;

    MenuBar(MediaLayer& media, menu_pixels::CaptionWriter writeCaption);
    ~MenuBar();
    MenuBar(const MenuBar&) = delete;
    MenuBar& operator=(const MenuBar&) = delete;

    // Opens across `width` pixels with `entries` entries (6, or 7 during a recollection).
    void Open(int width, int entries, const MenuBarRules& rules);
    // The pointer's x on the bar.
    void Hover(int pointerX);
    // A left click on an enabled entry closes the bar and answers it; any other click is taken
    // without effect (0).
    int Click(int bits, int pointerX);
    // The bar lies at the top of the window, across the game screen, which starts at `originX`.
    void Draw(int originX);
    void Close();
    // After every image was deleted: the image again from the buffer.
    void RemakeImage();

    bool open() const { return open_; }
    int entries() const { return entries_; }
    int hovered() const { return hovered_; }
    bool enabled(int entry) const;
    PixelBufferHandle buffer() const { return buffer_; }

  private:
    int EntryAt(int pointerX) const;
    void Render();

    MediaLayer& media_;
    menu_pixels::CaptionWriter writeCaption_;
    bool open_ = false;
    int entries_ = 0, hovered_ = 0;
    std::array<bool, bar_entry::kMaxEntries + 1> enabled_{};
    PixelBufferHandle buffer_ = -1;
    ImageHandle image_ = -1;
};

}  // namespace velt
