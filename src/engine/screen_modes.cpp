/*
 * Switches the game among a framed window, the display's full screen and a borderless window over
 * the desktop, and keeps that choice across runs. The free functions only compute: the maximised
 * layout, the full-screen display mode, the letterbox flags and the window scale. ScreenModes
 * applies those results through the media layer and the scene. `mode_` is the state every method
 * shares. Switch first undoes the current mode with LeaveFullScreen or LeaveMaximised, then enters
 * the new one, and ends through Finish, which also stores the mode. Window size and place are
 * written to the registry at exit and read back at the next start.
 */
#include "engine/screen_modes.h"

#include <cmath>
#include <cstdlib>

#include "engine/engine.h"
#include "scene/scene.h"

namespace velt {
namespace {

constexpr const char* kStoredModeName = "CFG_SCR";

// Aspects closer than this (in hundredths, truncated) count as the same.
bool AspectsDiffer(double a, double b) {
    // Truncation toward zero means a gap of 0.0499 gives 4 and counts as the same aspect, while
    // 0.059 gives 5 and counts as different; `abs` makes the test symmetric.
    return std::abs(static_cast<int>((a - b) * 100.0)) >= 5;
}

}  // namespace

// Example: an 800 x 600 game on a 1920 x 1080 desktop. The desktop aspect 1.778 is wider than the
// game's 1.333, so width = int(800 * 1.778 / 1.333 + 0.5) = 1067, originX = (1067 - 800) / 2 =
// 133, and magnification = 1920 / 1067 ≈ 1.80.
BackBufferLayout MaximisedLayout(int gameW, int gameH, int desktopW, int desktopH) {
    BackBufferLayout l;
    l.width = gameW;
    l.height = gameH;
    // Any non-positive size leaves the buffer at the game's size, with origin 0,0 and
    // magnification 1.0 from the struct defaults.
    if (gameW <= 0 || gameH <= 0 || desktopW <= 0 || desktopH <= 0) return l;
    const double desktop = static_cast<double>(desktopW) / desktopH;
    const double game = static_cast<double>(gameW) / gameH;
    bool taller = false;
    if (AspectsDiffer(desktop, game)) {
        if (desktop > game) {
            l.width = static_cast<int>(gameW * desktop / game + 0.5);
            l.originX = (l.width - gameW) / 2;
        } else {
            l.height = static_cast<int>(gameH * game / desktop + 0.5);
            l.originY = (l.height - gameH) / 2;
            taller = true;
        }
    }
    // The ratio is taken along the axis that was not stretched, which is width when the aspects
    // count as equal.
    l.magnification =
        taller ? static_cast<double>(desktopH) / l.height : static_cast<double>(desktopW) / l.width;
    return l;
}

std::optional<DisplayMode> ChooseFullScreenMode(int gameW, int gameH, int preferredW,
                                                int preferredH, const DisplayInfo& desktop,
                                                const std::vector<DisplayMode>& listed) {
    // A preferred size is returned as it is, without checking it against the listed modes.
    if (preferredW > 0 && preferredH > 0) return DisplayMode{preferredW, preferredH, 32, 0};
    // An 800 x 600 game always gets 800 x 600 at 32 bits, even when that mode is not listed.
    if (gameW == 800 && gameH == 600) return DisplayMode{800, 600, 32, 0};
    if (gameW <= 0 || gameH <= 0) return std::nullopt;

    // At most 1000 modes, without an entry that repeats the one before it.
    std::vector<DisplayMode> modes;
    for (const DisplayMode& m : listed) {
        if (modes.size() >= 1000) break;
        // Only an entry equal to the one just kept is dropped, so duplicates that are not adjacent
        // stay. The cap applies to the kept entries.
        if (!modes.empty() && modes.back().width == m.width && modes.back().height == m.height &&
            modes.back().bitsPerPixel == m.bitsPerPixel)
            continue;
        modes.push_back(m);
    }

    // A 4:3 game of 1024 x 768 on a full-HD desktop prefers a wide mode of the same height.
    if (gameW == 1024 && gameH == 768 && desktop.desktopWidth == 1920 &&
        desktop.desktopHeight == 1080) {
        std::optional<DisplayMode> wide;
        // The last qualifying mode in list order wins, so the order of the listing decides among
        // 1366, 1360 and 1280.
        for (const DisplayMode& m : modes) {
            if (m.bitsPerPixel == 32 && m.height == 768 &&
                (m.width == 1366 || m.width == 1360 || m.width == 1280))
                wide = m;
        }
        if (wide) return wide;
    }

    // The game's size widened (or heightened) to a 16:9 display.
    constexpr double kWide = 1920.0 / 1080.0;
    const double game = static_cast<double>(gameW) / gameH;
    int targetW = gameW, targetH = gameH;
    // Example: 1024 x 768 gives targetW = int(1024 * 1.778 / 1.333 + 0.5) = 1365 with targetH 768.
    // A 1280 x 720 game is already 16:9 and keeps its size.
    if (AspectsDiffer(kWide, game)) {
        if (kWide > game)
            targetW = static_cast<int>(gameW * kWide / game + 0.5);
        else
            targetH = static_cast<int>(gameH * game / kWide + 0.5);
    }
    // An exact size at 32 bits beats the same size at 16 bits.
    for (int bits : {32, 16}) {
        for (const DisplayMode& m : modes) {
            if (m.width == targetW && m.height == targetH && m.bitsPerPixel == bits) return m;
        }
    }
    // Else the smallest mode at least the target's size and less than twice it.
    std::optional<DisplayMode> best;
    for (const DisplayMode& m : modes) {
        if (m.width < targetW || m.height < targetH || m.width >= 2 * targetW ||
            m.height >= 2 * targetH)
            continue;
        // A mode replaces the best only when it is smaller in both dimensions, so among modes that
        // are not comparable the first one listed stays.
        if (!best || (m.width < best->width && m.height < best->height)) best = m;
    }
    // The depth is forced to 32 whatever the listed mode had.
    if (best) best->bitsPerPixel = 32;
    return best;
}

int LetterboxFlagsFor(int originX, int originY) {
    // Example: origin (133, 0) gives 1 and origin (0, 60) gives 2.
    return (originX != 0 ? 1 : 0) | (originY != 0 ? 2 : 0);
}

double FittingWindowScale(int windowSizeMode, int gameH, int workAreaH) {
    // Example: a 720-high game in a 740-high work area gives 740 / (720 + 64) ≈ 0.944. Any
    // windowSizeMode other than 0 always gets 1.0.
    if (windowSizeMode == 0 && workAreaH > 0 && workAreaH < gameH + 64)
        return static_cast<double>(workAreaH) / (gameH + 64);
    return 1.0;
}

ScreenModes::ScreenModes(Engine& engine)
    : engine_(engine),
      bufferW_(engine.state().screenWidth),
      bufferH_(engine.state().screenHeight) {}

// The hook captures `this`, so it is only valid while this object lives. Without a scene, nothing
// is attached.
void ScreenModes::AttachToScene() {
    if (Scene* scene = engine_.parts().scene)
        scene->hooks().switchToWindowMode = [this] { Switch(screen_mode::kWindow); };
}

bool ScreenModes::SetBackBuffer(int width, int height) {
    MediaLayer& media = engine_.media();
    // The 16-bit attempt runs only when the 32-bit one returns nonzero. On failure, the render
    // target and the recorded size stay as they were.
    if (media.SetScreenMode(width, height, 32, 60) != 0 &&
        media.SetScreenMode(width, height, 16, 60) != 0)
        return false;
    media.SetRenderTarget(kBackBuffer);
    bufferW_ = width;
    bufferH_ = height;
    return true;
}

// The offset always goes into the game state; the scene's offset and letterbox flags are set only
// when a scene exists.
void ScreenModes::SetOrigin(int x, int y) {
    GameState& s = engine_.state();
    s.screenOffsetX = x;
    s.screenOffsetY = y;
    if (Scene* scene = engine_.parts().scene) {
        scene->SetScreenOffset(x, y);
        scene->SetLetterboxFlags(LetterboxFlagsFor(x, y));
    }
}

void ScreenModes::SetMagnification(double scale) {
    // The scale is kept in the game state as well as passed to the media layer.
    engine_.state().windowScale = scale;
    engine_.media().SetWindowScale(scale, -1.0);
}

void ScreenModes::StoreMode(int mode) {
    // Without a registry, the mode is not stored and the next start cannot see it.
    if (RegistryReader* registry = engine_.registry())
        registry->WriteInt(engine_.settings().gameRegistryKey,
                           engine_.settings().gameRegistrySection, kStoredModeName, mode);
}

void ScreenModes::Finish(int mode) {
    // `mode_` is set before the menu and refresh rate are updated. StoreMode runs last.
    mode_ = mode;
    // The pictures live in memory, so nothing has to be made again after a switch.
    engine_.systemMenu().BuildWindowMenu();
    engine_.UpdateRefreshRate();
    StoreMode(mode);
}

void ScreenModes::LeaveFullScreen() {
    // Mode 1 is left without calling Finish, so neither the stored mode nor the menu changes here.
    if (mode_ != screen_mode::kFullScreen) return;
    MediaLayer& media = engine_.media();
    const GameState& s = engine_.state();
    media.SetWindowStyle(0);
    // A nonzero return means the windowed mode was not set. It is tried once more after the buffer
    // is back at the game's size.
    const bool windowed = media.SetWindowedMode(1) == 0;
    SetBackBuffer(s.screenWidth, s.screenHeight);
    if (!windowed) media.SetWindowedMode(1);
    SetOrigin(0, 0);
    mode_ = screen_mode::kWindow;
}

void ScreenModes::LeaveMaximised() {
    if (mode_ != screen_mode::kMaximised) return;
    MediaLayer& media = engine_.media();
    const GameState& s = engine_.state();
    // The desktop's task bar is left alone on entering, so there is none to show again here.
    if (bufferW_ != s.screenWidth || bufferH_ != s.screenHeight)
        SetBackBuffer(s.screenWidth, s.screenHeight);
    SetOrigin(0, 0);
    SetMagnification(FittingWindowScale(s.windowSizeMode, s.screenHeight,
                                        media.GetDisplayInfo().workAreaHeight));
    media.SetWindowStyle(0);
    media.SetWindowedMode(1);
    mode_ = screen_mode::kWindow;
}

void ScreenModes::LeaveForExit() {
    // The window's own size and place stay as they were before the full screen.
    if (mode_ != screen_mode::kWindow) leftForExit_ = true;
    LeaveFullScreen();
    LeaveMaximised();
}

namespace {
constexpr const char* kWindowXName = "VELT_WINDOW_X";
constexpr const char* kWindowYName = "VELT_WINDOW_Y";
constexpr const char* kWindowWidthName = "VELT_WINDOW_W";
constexpr const char* kWindowHeightName = "VELT_WINDOW_H";
}  // namespace

void ScreenModes::RememberWindowPlacement() {
    RegistryReader* registry = engine_.registry();
    // Writes only from the framed window, and only when exit did not come from another mode.
    if (!registry || mode_ != screen_mode::kWindow || leftForExit_) return;
    const InstallationSettings& settings = engine_.settings();
    const GameState& s = engine_.state();
    int x = -1, y = -1;
    engine_.media().GetWindowPosition(&x, &y);
    double scaleX = 1.0, scaleY = 1.0;
    engine_.media().GetWindowScale(&scaleX, &scaleY);
    auto write = [&](const char* name, int value) {
        registry->WriteInt(settings.gameRegistryKey, settings.gameRegistrySection, name, value);
    };
    // The -1 start values remain when no position was reported, and then no place is written.
    if (x >= 0 && y >= 0) {
        write(kWindowXName, x);
        write(kWindowYName, y);
    }
    // Example: an 800 x 600 game at scale 1.5 stores 1200 x 900.
    write(kWindowWidthName, static_cast<int>(std::lround(s.screenWidth * scaleX)));
    write(kWindowHeightName, static_cast<int>(std::lround(s.screenHeight * scaleY)));
}

void ScreenModes::RestoreWindowPlacement() {
    RegistryReader* registry = engine_.registry();
    if (!registry) return;
    const InstallationSettings& settings = engine_.settings();
    const GameState& s = engine_.state();
    MediaLayer& media = engine_.media();
    auto read = [&](const char* name) {
        // An absent value reads as -1, which fails every positivity check below.
        return registry->ReadInt(settings.gameRegistryKey, settings.gameRegistrySection, name, -1);
    };
    const DisplayInfo display = media.GetDisplayInfo();
    const int width = read(kWindowWidthName), height = read(kWindowHeightName);
    // The window is given back its size where the player may choose it (the per-frame check of
    // the magnification then takes it as the player's), and never larger than the desktop.
    if (width > 0 && height > 0 && s.windowSizeMode != 1 && s.screenWidth > 0 &&
        s.screenHeight > 0 && width <= display.desktopWidth && height <= display.desktopHeight) {
        const double scaleX = static_cast<double>(width) / s.screenWidth;
        const double scaleY = static_cast<double>(height) / s.screenHeight;
        // Mode 0 accepts any scale. Other modes (mode 1 is excluded above) accept only scales of
        // at least 1.0 on both axes.
        if (s.windowSizeMode == 0 || (scaleX >= 1.0 && scaleY >= 1.0))
            media.SetWindowScale(scaleX, scaleY);
    }
    // A place that would put the window's corner off the desktop (another monitor layout) is
    // left to the system.
    const int x = read(kWindowXName), y = read(kWindowYName);
    // The corner must lie more than 64 pixels inside the desktop's right and bottom edges.
    if (x >= 0 && y >= 0 && x < display.desktopWidth - 64 && y < display.desktopHeight - 64)
        media.SetWindowPosition(x, y);
}

int ScreenModes::ToggleFullScreen() {
    // Both mode 1 and mode 2 toggle back to the window.
    return Switch(mode_ == screen_mode::kWindow ? screen_mode::kFullScreen : screen_mode::kWindow);
}

int ScreenModes::Switch(int mode) {
    if (mode == mode_) return 0;
    MediaLayer& media = engine_.media();
    GameState& s = engine_.state();
    const int W = s.screenWidth, H = s.screenHeight;
    // The display info is read once, before any change, and every branch uses it.
    const DisplayInfo display = media.GetDisplayInfo();

    if (mode == screen_mode::kWindow) {
        media.SetWindowStyle(0);
        LeaveFullScreen();
        LeaveMaximised();
        SetOrigin(0, 0);
        // The leave steps already set `mode_` to the window. Finish still runs to rebuild the
        // menu, update the refresh rate and store the mode. This branch always returns 0.
        Finish(screen_mode::kWindow);
        return 0;
    }

    // `before` can only be the window or mode 1 here. It decides whether a failure changed the
    // mode, which must then be finished as the window.
    const int before = mode_;
    if (mode == screen_mode::kMaximised) {
        LeaveFullScreen();
        const BackBufferLayout l =
            MaximisedLayout(W, H, display.desktopWidth, display.desktopHeight);
        // A borderless window over the whole desktop: the media layer's full screen on the
        // desktop's own display mode. Platforms here have no task bar for a game to hide.
        media.SetWindowStyle(2);
        // The result of the windowed-mode call is not checked; only a failed buffer size triggers
        // the undo below.
        media.SetWindowedMode(0);
        if (!SetBackBuffer(l.width, l.height)) {
            media.SetWindowStyle(0);
            media.SetWindowedMode(1);
            SetBackBuffer(W, H);
            SetOrigin(0, 0);
            // Coming from mode 1, LeaveFullScreen has already made this a window, so that change
            // is finished and stored. Coming from the window, nothing lasting changed.
            if (before != screen_mode::kWindow) Finish(screen_mode::kWindow);
            return 1;
        }
        media.ShowMouseCursor(true);
        SetOrigin(l.originX, l.originY);
        SetMagnification(l.magnification);
        Finish(screen_mode::kMaximised);
        return 0;
    }

    // Any other mode value returns 1 and changes nothing.
    if (mode != screen_mode::kFullScreen) return 1;
    if (mode_ == screen_mode::kMaximised) {
        LeaveMaximised();
        // LeaveMaximised set the fitting window scale; full screen overrides it with 1.0.
        SetMagnification(1.0);
    }
    const std::optional<DisplayMode> chosen = ChooseFullScreenMode(
        W, H, engine_.settings().gameRegistry.fsX, engine_.settings().gameRegistry.fsY, display,
        media.ListDisplayModes());
    // Coming from mode 2, LeaveMaximised has already made this a window, so that change is
    // finished and stored.
    if (!chosen) {
        if (before != screen_mode::kWindow) Finish(screen_mode::kWindow);
        return 1;
    }
    const int dw = chosen->width, dh = chosen->height;
    // Back to a plain window when full screen cannot be had, stored so that the next start
    // does not try again.
    auto fallBack = [&] {
        // The fallback always finishes as the window and stores it, even when the switch began in
        // the window.
        SetBackBuffer(W, H);
        media.SetWindowedMode(1);
        SetOrigin(0, 0);
        Finish(screen_mode::kWindow);
        return 1;
    };
    // When full screen fails at the current buffer size, the buffer is resized to the chosen mode
    // and full screen is tried again. When the chosen size equals the desktop, there is no retry
    // and the window is restored at once.
    if (media.SetWindowedMode(0) != 0) {
        media.SetWindowedMode(1);
        const bool desktopSize = display.desktopWidth == dw && display.desktopHeight == dh;
        if (desktopSize || !SetBackBuffer(dw, dh) || media.SetWindowedMode(0) != 0)
            return fallBack();
    }
    // In the retry path the buffer already has this size; it is set again here.
    if (!SetBackBuffer(dw, dh)) return fallBack();
    media.ShowMouseCursor(true);
    // Example: dw 1366 with W 1024 gives originX 171, and dh 768 with H 768 gives 0. A mode
    // smaller than the game gets origin 0.
    SetOrigin(dw > W ? (dw - W) / 2 : 0, dh > H ? (dh - H) / 2 : 0);
    Finish(screen_mode::kFullScreen);
    return 0;
}

}  // namespace velt
