// The graphic side menu a game defines in its system layout: a picture with up to 17 buttons that
// slides in when the pointer enters its area. A button runs when the left button is released
// after it was pressed on it. The engine decides when the menu opens and what a button does.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "game/screen.h"
#include "game/system_layout.h"
#include "platform/media_layer.h"

namespace velt {

// Button slots; 1-17 have layout keys ("SDB_CLOSE" ... "SDB_EXPAND").
namespace side_button {
constexpr int kClose = 1;
constexpr int kEndGame = 2;
constexpr int kToTitle = 3;
constexpr int kViewerExit = 4;   // out of the gallery, or the end of a recollection
constexpr int kPictureExit = 5;  // out of the gallery's picture view
constexpr int kSave = 6;
constexpr int kLoad = 7;
constexpr int kQuickSave = 8;
constexpr int kQuickLoad = 9;
constexpr int kBacklog = 10;
constexpr int kAuto = 11;
constexpr int kSkip = 12;
constexpr int kConfig = 13;
constexpr int kWindowMode = 14;
constexpr int kFullScreen = 15;
constexpr int kMaximised = 16;
constexpr int kStandardSize = 17;
constexpr int kSlots = 20;
}  // namespace side_button

using SideMenuEnabled = std::array<bool, side_button::kSlots + 1>;  // by slot; [0] unused

// What decides which buttons are enabled.
struct SideMenuRules {
    int saveControl = 0;       // S0: 1 no saving, 2 no loading either, 3 no configuration either
    int titleMode = 0;         // 1: the title screen
    int screenMode = 0;        // 0 window, 1 full screen, 2 maximised
    bool magnified = false;    // the window magnification is not 1.0
    bool pictureView = false;  // the gallery's picture view is active
    int playKind = 0;          // S1: 0 no game, 1 a game, 2 a recollection
    int gameMode = 0;
    bool windowHidden = false;     // the player hid the message window
    bool configAvailable = false;  // the game has a configuration screen
};
SideMenuEnabled SideMenuButtonsEnabled(const SideMenuRules& rules);

class SideMenu {
  public:
    static constexpr int kSlideFrames = 8;
    // A picture from the game's archives; -1 when missing.
    using PictureLoader = std::function<PixelBufferHandle(const std::string&)>;

    SideMenu(MediaLayer& media, const SystemLayout& layout);
    ~SideMenu();
    SideMenu(const SideMenu&) = delete;
    SideMenu& operator=(const SideMenu&) = delete;

    // "SIDEM_BASE", "SIDEM_NONE" (disabled buttons), "SIDEM_OFF" (enabled), "SIDEM_ON"
    // (hovered), "SIDEM_CLICK" (pressed), all of one size; a missing one is left out.
    void LoadPictures(const PictureLoader& load);
    // The layout defines a side menu.
    bool exists() const { return layout_.HasSideMenu(); }
    // The pointer is in the area that opens it.
    bool InOpeningArea(int x, int y) const;

    // Opens with the enabled buttons; `slide` lets it slide in over kSlideFrames frames.
    void Open(const SideMenuEnabled& enabled, bool slide);
    // Answers false when the pointer moved left of or above the menu (the caller closes it).
    bool Hover(int x, int y);
    // A left press over an enabled button marks it.
    void Press(int bits);
    // Releasing the left button closes the menu and answers the marked button (0: none). Other
    // buttons answer 0 and leave it open.
    int Release(int bits);
    // Positions are the game screen's, which starts at (originX, originY) in the back buffer.
    void Draw(int originX, int originY);
    void Close();
    // After every image was deleted: the pictures' images again from their buffers.
    void RemakeImages();

    bool open() const { return open_; }
    int hovered() const { return hovered_; }
    int marked() const { return marked_; }
    bool enabled(int slot) const;
    // Frames of the slide still to draw (0: in place).
    int slideLeft() const { return slide_; }
    int x() const { return layout_.sideX; }
    // The menu's picture with the buttons' looks (tests read its pixels); -1 while closed.
    PixelBufferHandle picture() const { return menu_.buffer; }
    int y() const { return layout_.sideY; }
    // The enabled buttons in slot order, in game-screen pixels.
    std::vector<FocusRect> ButtonTargets() const;

  private:
    struct Picture {
        PixelBufferHandle buffer = -1;
        ImageHandle image = -1;
        int width = 0, height = 0;
    };
    void Free(Picture& p);
    LayoutRect Rect(int slot) const;
    int SlotAt(int x, int y) const;
    void Compose();

    MediaLayer& media_;
    const SystemLayout& layout_;
    Picture base_, none_, off_, on_, click_;
    Picture menu_;  // the base with every button in its enabled or disabled look
    SideMenuEnabled enabled_{};
    bool open_ = false;
    int hovered_ = 0, marked_ = 0, slide_ = 0;
};

}  // namespace velt
