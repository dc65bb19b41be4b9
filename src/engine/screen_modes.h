// The screen modes: a framed window (0), the display's full screen (1) and a borderless window
// over the whole desktop (2). A switch sizes the back buffer, places the game picture in it (the
// drawing origin and the letterbox bars the composer draws), keeps the window menu, the window
// magnification and the frame pacing in step, and remembers the mode in the per-user value
// "CFG_SCR" for the next start.
//
// How the picture reaches the display is the media layer's: both full-screen modes cover the
// desktop without changing the display's own mode, and the back buffer, whatever its size, is
// scaled to the display by the player's scaling choice. The display mode chosen for mode 1 thus
// sets the back buffer's size and the game's place in it, as a display of that size would show.
#pragma once

#include <optional>
#include <vector>

#include "platform/media_layer.h"

namespace velt {

class Engine;

// Where the game picture of W x H lies in a back buffer.
struct BackBufferLayout {
    int width = 0, height = 0;     // the back buffer
    int originX = 0, originY = 0;  // the game picture's top-left corner in it
    double magnification = 1.0;    // back-buffer pixels to desktop pixels
    bool operator==(const BackBufferLayout&) const = default;
};

// Mode 2: the back buffer widened (or heightened) to the desktop's aspect unless the two
// aspects are within 0.05 of each other, the game centred in it.
BackBufferLayout MaximisedLayout(int gameW, int gameH, int desktopW, int desktopH);

// Mode 1: the display mode to use (its size becomes the back buffer's): the preferred size when
// one is set, 800 x 600 for such a game, else one of the listed modes near the game's size at
// a wide-screen aspect. Nothing when no listed mode fits.
std::optional<DisplayMode> ChooseFullScreenMode(int gameW, int gameH, int preferredW,
                                                int preferredH, const DisplayInfo& desktop,
                                                const std::vector<DisplayMode>& modes);

// Bit 0: bars left and right; bit 1: bars above and below.
int LetterboxFlagsFor(int originX, int originY);

// The magnification of the window at start and after the maximised mode: 1.0, or smaller so that
// the picture and its frame fit a low work area when the installation allows free resizing.
double FittingWindowScale(int windowSizeMode, int gameH, int workAreaH);

class ScreenModes {
  public:
    explicit ScreenModes(Engine& engine);

    int mode() const { return mode_; }
    int backBufferWidth() const { return bufferW_; }
    int backBufferHeight() const { return bufferH_; }

    // The composer's fallback when drawing fails: back to the window.
    void AttachToScene();

    // 0 when switched or already in `mode`, 1 when the wanted mode could not be set (the screen
    // then stays or ends in a working mode, the window when full screen failed).
    int Switch(int mode);
    // The undo steps of modes 1 and 2 (no effect in other modes).
    void LeaveFullScreen();
    void LeaveMaximised();
    // Before the program ends: back to a plain window, without writing the stored mode.
    void LeaveForExit();
    // Alt+Enter and the like: full screen from the window, the window from either other mode.
    int ToggleFullScreen();

    // The framed window's size and place on the desktop are kept in the per-user values of the
    // game, written at exit while the window is shown framed and given back at the next start
    // (a size only where the installation lets the player resize, a place only on the desktop).
    void RememberWindowPlacement();
    void RestoreWindowPlacement();

  private:
    // 32-bit first, then 16-bit; false when neither size could be set.
    bool SetBackBuffer(int width, int height);
    void SetOrigin(int x, int y);
    // Finishing a switch: the mode, the window menu, the refresh rate, the stored mode.
    void Finish(int mode);
    void StoreMode(int mode);
    void SetMagnification(double scale);

    Engine& engine_;
    int mode_ = 0;
    int bufferW_ = 0, bufferH_ = 0;
    bool leftForExit_ = false;  // the window was a full screen when the game ended
};

}  // namespace velt
