// The on-screen media layer: an SDL window showing the composed picture, scaled by the player's
// choice (presentation.h) to the window's drawable size, which is larger than its size on
// high-DPI displays; pointer positions mapped back to back-buffer pixels by the same layout; keys
// by scan code, game controllers (plugged in and out while running), dropped files, text input,
// the clipboard, and an audio device that is opened when there is one.
//
// A picture shown at its own size goes straight into the window's surface (shared memory on X11,
// no graphics-card libraries), and only the rectangle that changed is sent. A scaled picture goes
// through a renderer and one streaming texture, made when scaling is first needed. The window is
// created hidden and shown with the first picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/software_media.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace velt {

class SdlMedia : public SoftwareMedia {
  public:
    SdlMedia();
    ~SdlMedia() override;

    int MediaInit() override;
    void MediaShutdown() override;
    int PumpMessages() override;
    int PresentFrame() override;
    // Blocks in the event wait until input or the end of the quiet frames.
    int WaitQuietFrames(int frames) override;
    DisplayInfo GetDisplayInfo() override;
    std::vector<DisplayMode> ListDisplayModes() override;
    void SetWindowStyle(int style) override;
    void WaitAnyKey() override;
    int32_t GetMillis() override;
    void Sleep(int millis) override;

    void SetWindowTitle(const std::string& utf8Title) override;
    int SetScreenMode(int width, int height, int colourBits, int refreshRate) override;
    int SetWindowedMode(int windowed) override;
    void SetWindowResizable(int resizable, int keepAspect) override;
    void SetWindowScale(double scaleX, double scaleY) override;
    void SetWindowPosition(int x, int y) override;
    void SetScaleMode(ScaleMode mode) override;
    void SetMousePosition(int x, int y) override;
    void ShowMouseCursor(bool show) override;
    int SetClipboardText(const std::string& utf8) override;
    int ActivateTextInput(TextInputHandle input) override;

    // False when no audio device could be opened (the engine then runs without sound).
    bool HasSoundDevice() const { return audioDevice_ != 0; }
    // The text being composed by an input method (UTF-8), for drawing beside the field.
    const std::string& TextComposition() const { return composition_; }

    // The key-state scan code of an SDL scan code; 0 for keys the engine does not know.
    static int ScanCodeFromSdl(int sdlScancode);
    // The pad:: button of an SDL game-controller button; 0 for buttons the engine does not use.
    static int PadButtonFromSdl(int sdlButton);

    // The layout of the last presented frame and the window it was made for.
    const PresentLayout& presentLayout() const { return layout_; }
    const WindowGeometry& windowGeometry() const { return geometry_; }
    // Tests: keep a copy of every presented picture as the window shows it (ARGB rows of the
    // drawable size), read back from the renderer before it is shown.
    void KeepPresentedPictures(bool keep) { keepPresented_ = keep; }
    const std::vector<uint32_t>& presentedPicture() const { return presented_; }

  protected:
    int LaunchUrl(const std::string& url) override;

  private:
    void HandleEvent(const SDL_Event& e);
    void StickAxis(int value, int& direction, int negative, int positive);
    bool CreateTexture();
    // The renderer and its texture for scaled pictures; false when none can be made.
    bool EnsureRenderer();
    void DestroyRenderer();
    // Sends the changed rectangle (everything when `all`) to the window surface; false when the
    // window has no usable surface.
    bool PresentToSurface(const DamageRect& damage, bool all);
    void PresentWithRenderer(const DamageRect& damage, bool all);
    void ApplyWindowSize();
    // The layout for the current window and back buffer.
    void UpdateLayout();
    // The pointer's window position as a back-buffer pixel.
    void SetPointerFromWindow(int x, int y);
    // A render-target texture `factor` times the back buffer, for the sharp scaling; null when
    // the renderer has no render targets.
    SDL_Texture* PrescaledTexture(int factor);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Texture* prescaled_ = nullptr;
    int prescaledFactor_ = 0;
    PresentLayout layout_;
    WindowGeometry geometry_;
    bool keepPresented_ = false;
    std::vector<uint32_t> presented_;
    uint32_t audioDevice_ = 0;
    bool videoReady_ = false;
    bool vsync_ = false;
    bool closed_ = false;
    bool windowShown_ = false;
    // The display's refresh rate for pacing (0: ask again; the window moved or the display
    // changed), kept since asking the system costs a round trip to the display server.
    int pacingRefresh_ = 0;
    uint64_t lastPresent_ = 0;
    // The whole picture must be sent again (a window event, a new texture or surface).
    bool mustPresent_ = true;
    std::string composition_;
    // The open game controllers by joystick instance id, and the left stick as a d-pad
    // (-1, 0, 1 per axis).
    bool padsReady_ = false;
    std::vector<int> pads_;
    int stickX_ = 0, stickY_ = 0;
};

}  // namespace velt
