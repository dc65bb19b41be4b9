/*
 * Implements the SDL side of SoftwareMedia. MediaInit opens the window, the sound device and game
 * controllers, and MediaShutdown releases them; SDL events become the engine's keys, pad buttons,
 * pointer positions and text. PresentFrame copies damaged rows straight into the window surface
 * when the picture lands pixel for pixel. Otherwise it creates an SDL renderer with a streaming
 * texture (and a prescale render target for sharp scaling) and draws it at the rectangle
 * LayoutPresentation gives. UpdateLayout refreshes geometry_ and layout_, which drawing and
 * pointer mapping in both directions share. mustPresent_, set by window, device and mode changes,
 * makes the next present resend the whole picture.
 */
#include "platform/sdl_media.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/log.h"
#include "platform/key_names.h"

namespace velt {
namespace {

// One entry of the lookup from an SDL scancode to the engine's key code.
struct SdlKey {
    SDL_Scancode sdl;
    int code;
};

// Keys outside the letter, digit and F1–F10 ranges that ScanCodeFromSdl handles by arithmetic;
// searched linearly, and any scancode not listed maps to 0.
constexpr SdlKey kSdlKeys[] = {
    {SDL_SCANCODE_ESCAPE, 1},        {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},       {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},          {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27}, {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},        {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},   {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},       {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_COMMA, 51},        {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},        {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},  {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},        {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69}, {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},         {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},         {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},         {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},         {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},         {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},         {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},          {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_RCTRL, 157},       {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183}, {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},       {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_UP, 200},          {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},        {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_END, 207},         {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209},    {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},      {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RGUI, 220},        {SDL_SCANCODE_APPLICATION, 221},
};

}  // namespace

int SdlMedia::ScanCodeFromSdl(int sdlScancode) {
    const auto sc = static_cast<SDL_Scancode>(sdlScancode);
    // Letters go through ScanCodeFromName with a one-letter lowercase name; for example,
    // SDL_SCANCODE_C becomes "c".
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) {
        const char name[2] = {static_cast<char>('a' + (sc - SDL_SCANCODE_A)), 0};
        return ScanCodeFromName(name);
    }
    // SDL orders the digits 1 to 9 and then 0, so 1 gives 2 and 0 gives 11.
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return 2 + (sc - SDL_SCANCODE_1);
    // F1 to F10 are contiguous in SDL and are counted up from key::kF1; F11 and F12 come from the
    // table.
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F10) return key::kF1 + (sc - SDL_SCANCODE_F1);
    for (const auto& k : kSdlKeys) {
        if (k.sdl == sc) return k.code;
    }
    // 0 means the engine has no such key; HandleEvent drops these events.
    return 0;
}

int SdlMedia::PadButtonFromSdl(int sdlButton) {
    switch (sdlButton) {
        case SDL_CONTROLLER_BUTTON_A:
            return pad::kA;
        case SDL_CONTROLLER_BUTTON_B:
            return pad::kB;
        case SDL_CONTROLLER_BUTTON_X:
            return pad::kX;
        case SDL_CONTROLLER_BUTTON_Y:
            return pad::kY;
        case SDL_CONTROLLER_BUTTON_BACK:
            return pad::kBack;
        case SDL_CONTROLLER_BUTTON_START:
            return pad::kStart;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return pad::kLeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return pad::kRightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return pad::kUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return pad::kDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return pad::kLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return pad::kRight;
        // Any other button maps to 0, which HandleEvent ignores.
        default:
            return 0;
    }
}

// The stick as a d-pad: a direction is pressed past half the travel and let go below a quarter,
// so a stick resting near the threshold does not flicker.
void SdlMedia::StickAxis(int value, int& direction, int negative, int positive) {
    // Between the two thresholds nothing changes. Example: 20000 presses the positive side, a
    // later 12000 keeps it held, and 5000 lets it go.
    constexpr int kPress = 16384, kRelease = 8192;
    int now = direction;
    if (value <= -kPress) now = -1;
    if (value >= kPress) now = 1;
    if (std::abs(value) < kRelease) now = 0;
    // An unchanged direction sends nothing, so a stream of axis events gives a single press.
    if (now == direction) return;
    // A swing straight from one side to the other releases the old button before pressing the new
    // one.
    if (direction != 0) SetPadButton(direction < 0 ? negative : positive, false);
    if (now != 0) SetPadButton(now < 0 ? negative : positive, true);
    direction = now;
}

int SdlMedia::SetClipboardText(const std::string& utf8) {
    SoftwareMedia::SetClipboardText(utf8);
    // The base class keeps its copy even without a window; the result is then -1, and also when
    // SDL cannot set the system clipboard.
    return window_ && SDL_SetClipboardText(utf8.c_str()) == 0 ? 0 : -1;
}

SdlMedia::SdlMedia() = default;

SdlMedia::~SdlMedia() {
    // Because MediaShutdown resets every handle it frees, it is harmless here after an earlier
    // explicit shutdown.
    MediaShutdown();
}

int SdlMedia::MediaInit() {
    // A second call with a window open does nothing. videoReady_ keeps video from being started
    // twice, for example after GetDisplayInfo started it.
    if (window_) return 0;
    if (!videoReady_ && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        LogError(std::string("cannot start the video system: ") + SDL_GetError());
        return -1;
    }
    videoReady_ = true;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    // The window surface stays a plain shared-memory picture instead of a texture of an OpenGL
    // renderer, which would load the graphics libraries for a copy.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A negative saved position means none is known, and the window is centred.
    const int x = windowX_ >= 0 ? windowX_ : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = windowY_ >= 0 ? windowY_ : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    // Shown with the first picture, so the player sees one window, once.
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    // Style 2 is borderless, the same rule SetWindowStyle applies later.
    if (WindowStyle() == 2) flags |= SDL_WINDOW_BORDERLESS;
    if (resizable_) flags |= SDL_WINDOW_RESIZABLE;
    if (!windowed_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // Screen size times the saved scale, rounded and at least 1 pixel; for example, 640x480 at 1.5
    // gives 960x720.
    window_ = SDL_CreateWindow(WindowTitle().c_str(), x, y,
                               std::max(1, static_cast<int>(std::lround(screenWidth_ * scaleX_))),
                               std::max(1, static_cast<int>(std::lround(screenHeight_ * scaleY_))),
                               flags);
    if (!window_) {
        LogError(std::string("cannot open the window: ") + SDL_GetError());
        return -1;
    }
    // A fresh window is hidden, and its first present must send the whole picture.
    windowShown_ = false;
    mustPresent_ = true;
    CreateBackBuffer();
    // Text input stays off until ActivateTextInput turns it on.
    SDL_StopTextInput();
    SDL_ShowCursor(cursorShown_ ? SDL_ENABLE : SDL_DISABLE);

    // The engine runs on without sound when no device opens.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        // The request is 44.1 kHz 16-bit stereo in 1024-frame buffers. With 0 allowed changes SDL
        // converts to exactly this format, whatever `have` reports.
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = nullptr;  // the mixer queues its output every frame
        audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        // Devices open paused; this one is started at once and stays running, fed by the mixer
        // from PresentFrame and WaitQuietFrames.
        if (audioDevice_ != 0) SDL_PauseAudioDevice(audioDevice_, 0);
    }
    // Sound failing only warns; MediaInit still succeeds.
    if (audioDevice_ == 0) LogWarning("no sound device");
    // Pads: those plugged in now arrive as "added" events too, and later ones the same way.
    padsReady_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    return 0;
}

bool SdlMedia::EnsureRenderer() {
    // Once a renderer exists, success means its texture exists as well.
    if (renderer_) return texture_ != nullptr;
    // SDL's own software renderer scales into the same window surface: no graphics-card
    // libraries are loaded (a software OpenGL alone costs far more memory than the game) and
    // the window is not made anew. Only when it cannot start is another renderer tried.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    // Fallback: whatever renderer SDL picks, asking for vertical sync.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) {
        LogError(std::string("cannot draw into the window: ") + SDL_GetError());
        return false;
    }
    SDL_RendererInfo info;
    // Records what the renderer actually got, which decides whether PresentFrame sleeps to pace
    // itself.
    vsync_ =
        SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    // A renderer without its texture cannot draw, so it is torn down, and the next present tries
    // again from the start.
    if (!CreateTexture()) {
        DestroyRenderer();
        return false;
    }
    return true;
}

void SdlMedia::DestroyRenderer() {
    // Textures go before the renderer that owns them. The full present flag is set because the
    // next picture goes to a different target.
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    prescaled_ = nullptr;
    prescaledFactor_ = 0;
    texture_ = nullptr;
    renderer_ = nullptr;
    vsync_ = false;
    mustPresent_ = true;
}

bool SdlMedia::CreateTexture() {
    // Without a renderer there is nothing to rebuild yet, since EnsureRenderer calls this once it
    // makes one; true means nothing failed.
    if (!renderer_) return true;  // made with the renderer
    // Also used on a screen-mode change or a device reset. The old texture has the old size or a
    // lost device. The prescale target is dropped as well, so PrescaledTexture remakes it at the
    // new size.
    if (texture_) SDL_DestroyTexture(texture_);
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    prescaled_ = nullptr;
    prescaledFactor_ = 0;
    // An ARGB8888 streaming texture of the back buffer's size, matching the 32-bit rows
    // PresentWithRenderer uploads.
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 screenWidth_, screenHeight_);
    if (!texture_) {
        LogError(std::string("cannot make the screen texture: ") + SDL_GetError());
        return false;
    }
    mustPresent_ = true;
    return true;
}

SDL_Texture* SdlMedia::PrescaledTexture(int factor) {
    // Reused while the factor stays the same; otherwise the old target is dropped and one of the
    // screen size times the factor is made.
    if (prescaled_ && prescaledFactor_ == factor) return prescaled_;
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    prescaledFactor_ = factor;
    prescaled_ = nullptr;
    // Without render-target support it returns null, and PresentWithRenderer draws the texture
    // straight to dest.
    if (!SDL_RenderTargetSupported(renderer_)) return nullptr;
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   screenWidth_ * factor, screenHeight_ * factor);
    // The target itself is stretched linearly to dest; filling it from texture_ uses nearest, set
    // in PresentWithRenderer.
    if (prescaled_) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    return prescaled_;
}

void SdlMedia::UpdateLayout() {
    if (!window_) return;
    WindowGeometry g;
    // The window size is in window coordinates, as pointer events use. The output size is in
    // drawable pixels, taken from the renderer when one exists and from the window otherwise.
    SDL_GetWindowSize(window_, &g.windowW, &g.windowH);
    if (renderer_) {
        if (SDL_GetRendererOutputSize(renderer_, &g.outputW, &g.outputH) != 0) {
            g.outputW = g.windowW;
            g.outputH = g.windowH;
        }
    } else {
        SDL_GetWindowSizeInPixels(window_, &g.outputW, &g.outputH);
    }
    // When no pixel size is known, output is treated as the window size, so mapping stays one to
    // one.
    if (g.outputW <= 0 || g.outputH <= 0) {
        g.outputW = g.windowW;
        g.outputH = g.windowH;
    }
    geometry_ = g;
    layout_ = LayoutPresentation(scaleMode_, screenWidth_, screenHeight_, g.outputW, g.outputH);
}

void SdlMedia::SetPointerFromWindow(int x, int y) {
    // The layout is refreshed first, so a resize since the last present still maps correctly.
    UpdateLayout();
    int bx = 0, by = 0;
    WindowToBuffer(layout_, screenWidth_, screenHeight_, geometry_, x, y, &bx, &by);
    SetMouseState(bx, by);
}

void SdlMedia::MediaShutdown() {
    // Only pads SDL still knows by their instance id are closed.
    for (const int id : pads_)
        if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(id))
            SDL_GameControllerClose(pad);
    pads_.clear();
    if (padsReady_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    padsReady_ = false;
    if (audioDevice_) SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
    DestroyRenderer();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    windowShown_ = false;
    // Only when video was started; audio from MediaInit is quit in the same call.
    if (videoReady_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        videoReady_ = false;
    }
}

void SdlMedia::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_DISPLAYEVENT:
            // Zero makes the next pacing step read the refresh rate again, since the display may
            // have changed.
            pacingRefresh_ = 0;
            break;
        case SDL_WINDOWEVENT:
            mustPresent_ = true;  // exposed, resized, moved: send the picture again
            pacingRefresh_ = 0;
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) SetActive(true);
            // Held keys and buttons are released, because their release events would go to another
            // window.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                SetActive(false);
                ReleaseAllInput();
            }
            // Only for a windowed window that is not full screen, so a full-screen size never
            // becomes the saved scale.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && windowed_ &&
                !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) {
                // The size now, not the event's: a late event of the full-screen size may
                // arrive after the window came back.
                int w = 0, h = 0;
                SDL_GetWindowSize(window_, &w, &h);
                // Keeps the screen's aspect by fixing the height from the width; for example, 1000
                // wide for 640x480 wants 750. A one-pixel difference is let pass, so rounding does
                // not start a resize loop. A maximised window keeps the size the system gave it.
                if (keepAspect_ && !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED)) {
                    const int want = static_cast<int>(
                        std::lround(static_cast<double>(w) * screenHeight_ / screenWidth_));
                    if (std::abs(want - h) > 1) SDL_SetWindowSize(window_, w, want);
                }
                // Both scales come from the width alone.
                scaleX_ = static_cast<double>(w) / screenWidth_;
                scaleY_ = scaleX_;
            }
            if (e.window.event == SDL_WINDOWEVENT_MOVED && windowed_) {
                // Saved only while windowed, so a window made later opens at the same place.
                windowX_ = e.window.data1;
                windowY_ = e.window.data2;
            }
            break;
        case SDL_MOUSEMOTION:
            SetPointerFromWindow(e.motion.x, e.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Other buttons still move the pointer but change no button state.
            const int bit = e.button.button == SDL_BUTTON_LEFT     ? kMouseLeft
                            : e.button.button == SDL_BUTTON_RIGHT  ? kMouseRight
                            : e.button.button == SDL_BUTTON_MIDDLE ? kMouseMiddle
                                                                   : 0;
            SetPointerFromWindow(e.button.x, e.button.y);
            if (bit) SetMouseButton(bit, e.type == SDL_MOUSEBUTTONDOWN);
            break;
        }
        case SDL_MOUSEWHEEL:
            // A flipped wheel reports an inverted y, which is negated so the sign means the same
            // direction either way.
            AddWheel(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            const int code = ScanCodeFromSdl(e.key.keysym.scancode);
            if (code == 0) break;
            SetKeyState(code, e.type == SDL_KEYDOWN);
            // Only presses reach text-input editing; keys with no engine code were already dropped
            // above.
            if (e.type == SDL_KEYDOWN) PressTextInputKey(code);
            break;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // `which` is a device index here but an instance id in the removed event; pads_ stores
            // instance ids, each at most once.
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                if (std::find(pads_.begin(), pads_.end(), id) == pads_.end()) pads_.push_back(id);
            }
            break;
        case SDL_CONTROLLERDEVICEREMOVED: {
            const auto it = std::find(pads_.begin(), pads_.end(), e.cdevice.which);
            // Removals of pads never opened here are ignored.
            if (it == pads_.end()) break;
            if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(e.cdevice.which))
                SDL_GameControllerClose(pad);
            pads_.erase(it);
            // A button held on a pad that went away is let go.
            for (int b = 1; b <= pad::kButtons; ++b) SetPadButton(b, false);
            stickX_ = stickY_ = 0;
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (const int b = PadButtonFromSdl(e.cbutton.button))
                SetPadButton(b, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION:
            // Only the left stick is read, each axis as a pair of d-pad buttons.
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX)
                StickAxis(e.caxis.value, stickX_, pad::kLeft, pad::kRight);
            if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY)
                StickAxis(e.caxis.value, stickY_, pad::kUp, pad::kDown);
            break;
        case SDL_TEXTINPUT:
            // Committed text ends any pending input-method composition before it is typed.
            composition_.clear();
            TypeText(e.text.text);
            break;
        case SDL_TEXTEDITING:
            // Replaced by each editing event until the text is committed.
            composition_ = e.edit.text;
            break;
        case SDL_DROPFILE:
            if (e.drop.file) {
                PushDroppedFile(e.drop.file);
                // SDL allocates the dropped path and it is freed right after it is handed on, so
                // PushDroppedFile must not keep the pointer.
                SDL_free(e.drop.file);
            }
            break;
        case SDL_RENDER_TARGETS_RESET:
            mustPresent_ = true;
            break;
        case SDL_RENDER_DEVICE_RESET:
            // The pictures live in memory; only the screen texture has to be made again.
            CreateTexture();
            mustPresent_ = true;
            break;
        default:
            break;
    }
}

int SdlMedia::PumpMessages() {
    if (!window_) return -1;
    SDL_Event e;
    // One pump a frame: each SDL_PollEvent pumps the window system again, so a loop of them
    // asks the display server at least twice a frame even when nothing happened.
    SDL_PumpEvents();
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(e);
    // An inactive window that should not run waits here for its focus to return.
    while (!closed_ && !IsWindowActive() && !RunWhileInactive() && SDL_WaitEvent(&e)) {
        // Each handled event may be the focus returning, which ends the loop; so do closing and a
        // failed wait.
        HandleEvent(e);
    }
    // Pending events are still handled before a closed window reports -1.
    return closed_ ? -1 : 0;
}

int SdlMedia::PresentFrame() {
    if (!window_) return -1;
    // Sound is fed every frame before any drawing or sleeping.
    mixer().FeedDevice(audioDevice_);
    FlushFrame();
    const DamageRect damage = TakePresentDamage();
    if (!windowShown_) {
        // A first picture that needs scaling gets its renderer before the window shows, since
        // making some renderers makes the window anew.
        UpdateLayout();
        // Scaling is needed when dest differs from the buffer size; for example, a 640x480 buffer
        // in a 1280x960 window.
        if (layout_.dest.width != BackBufferNoFlush().width ||
            layout_.dest.height != BackBufferNoFlush().height)
            EnsureRenderer();
        SDL_ShowWindow(window_);
        windowShown_ = true;
        mustPresent_ = true;
    }
    // With no damage and no full resend asked for, nothing is drawn, but pacing still runs.
    const bool unchanged = damage.empty() && !mustPresent_;
    if (!unchanged) {
        UpdateLayout();
        const Surface& back = BackBufferNoFlush();
        const bool oneToOne =
            layout_.dest.width == back.width && layout_.dest.height == back.height;
        // Once the picture lands one to one again, for example after the window returned to the
        // buffer size, the renderer is dropped so the surface path is used.
        if (oneToOne && renderer_) DestroyRenderer();  // back to the plain window surface
        const bool all = mustPresent_;
        mustPresent_ = false;
        // The surface path is tried only one to one; when it fails, the renderer path takes over.
        if (!oneToOne || !PresentToSurface(damage, all)) {
            // A renderer made just now has an empty texture, so the whole picture is uploaded.
            const bool fresh = renderer_ == nullptr;
            if (!EnsureRenderer()) return -1;
            // Making a renderer can change the output size, so the layout is recomputed before
            // drawing.
            UpdateLayout();
            PresentWithRenderer(damage, all || fresh);
            // CreateTexture inside EnsureRenderer set the flag again; the full upload just done
            // already covers it.
            mustPresent_ = false;
        }
    }
    CountPresent(!unchanged);
    // Without a vertical-sync wait (or when nothing was sent), keep to the display's rate.
    const uint64_t now = SDL_GetTicks64();
    if (!vsync_ || unchanged) {
        // Read once and kept until a display or window event, at least 20 Hz. The period is whole
        // milliseconds: 60 Hz gives 16 ms, 144 Hz gives 6 ms.
        if (pacingRefresh_ == 0) pacingRefresh_ = std::max(20, GetDisplayInfo().refreshRate);
        const uint64_t period = 1000 / pacingRefresh_;
        // Sleeps out the rest of the period since the last present; for example, with a 16 ms
        // period and 5 ms gone, it sleeps 11 ms.
        if (lastPresent_ != 0 && now - lastPresent_ < period) {
            SDL_Delay(static_cast<Uint32>(period - (now - lastPresent_)));
        }
    }
    // Taken after the sleep, so the next frame measures from the real present.
    lastPresent_ = SDL_GetTicks64();
    return 0;
}

bool SdlMedia::PresentToSurface(const DamageRect& damage, bool all) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    // False when the window surface cannot hold dest, and PresentFrame then falls back to the
    // renderer.
    if (!surface || surface->w < layout_.dest.x + layout_.dest.width ||
        surface->h < layout_.dest.y + layout_.dest.height)
        return false;
    const Surface& back = BackBufferNoFlush();
    const DamageRect whole{0, 0, back.width, back.height};
    // Unless everything is resent, only the damage clipped to the buffer is converted; a full
    // resend first clears the surface to black, which draws the bars.
    const DamageRect r = all ? whole : damage.Intersect(whole);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (all) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    const int bpp = surface->format->BytesPerPixel;
    // The same rectangle's corner, shifted by dest's position; this path runs only one to one, so
    // buffer and dest sizes match.
    auto* dst = static_cast<uint8_t*>(surface->pixels) +
                static_cast<size_t>(layout_.dest.y + r.y0) * surface->pitch +
                static_cast<size_t>(layout_.dest.x + r.x0) * bpp;
    const uint32_t* src = back.Row(r.y0) + r.x0;
    SDL_ConvertPixels(r.x1 - r.x0, r.y1 - r.y0, SDL_PIXELFORMAT_ARGB8888, src, back.width * 4,
                      surface->format->format, dst, surface->pitch);
    // keepPresented_ keeps an ARGB copy of the whole window surface as shown, bars included.
    if (keepPresented_) {
        presented_.assign(static_cast<size_t>(surface->w) * surface->h, 0);
        SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                          surface->pitch, SDL_PIXELFORMAT_ARGB8888, presented_.data(),
                          surface->w * 4);
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // A full resend updates the whole surface; otherwise only the damaged rectangle is pushed.
    if (all) return SDL_UpdateWindowSurface(window_) == 0;
    const SDL_Rect rect{layout_.dest.x + r.x0, layout_.dest.y + r.y0, r.x1 - r.x0, r.y1 - r.y0};
    return SDL_UpdateWindowSurfaceRects(window_, &rect, 1) == 0;
}

void SdlMedia::PresentWithRenderer(const DamageRect& damage, bool all) {
    const Surface& back = BackBufferNoFlush();
    const DamageRect whole{0, 0, back.width, back.height};
    // Only the damaged part is uploaded; the texture keeps the rest from earlier frames.
    const DamageRect r = all ? whole : damage.Intersect(whole);
    if (!r.empty()) {
        const SDL_Rect rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0};
        SDL_UpdateTexture(texture_, &rect, back.Row(r.y0) + r.x0, back.width * 4);
    }
    // Cleared to black every frame, which draws the bars around dest.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    const SDL_Rect dest{layout_.dest.x, layout_.dest.y, layout_.dest.width, layout_.dest.height};
    // The prescale target is used only for a whole factor above 1 with a fractional rest; integer
    // layouts (linear false) and factor 1 draw directly.
    SDL_Texture* prescaled =
        layout_.prescale > 1 && layout_.linear ? PrescaledTexture(layout_.prescale) : nullptr;
    // Nearest when filling the prescale target or when dest is an exact multiple; linear only for
    // a direct stretch.
    SDL_SetTextureScaleMode(
        texture_, layout_.linear && !prescaled ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    if (prescaled && SDL_SetRenderTarget(renderer_, prescaled) == 0) {
        // Whole pixels first, then the remaining fraction filtered.
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, prescaled, nullptr, &dest);
    } else {
        SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
    }
    if (keepPresented_) {
        // Read back from the renderer's output; on failure the copy is emptied instead of left
        // stale.
        presented_.assign(static_cast<size_t>(geometry_.outputW) * geometry_.outputH, 0);
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, presented_.data(),
                                 geometry_.outputW * 4) != 0)
            presented_.clear();
    }
    SDL_RenderPresent(renderer_);
}

DisplayInfo SdlMedia::GetDisplayInfo() {
    DisplayInfo info;
    // May run before MediaInit. It then starts video, and MediaInit sees videoReady_.
    if (!videoReady_) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return info;
        videoReady_ = true;
    }
    // The window's display, or the first display before a window exists or when the index is
    // negative.
    const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
        info.refreshRate = mode.refresh_rate;
    }
    if (SDL_GetDesktopDisplayMode(display, &mode) == 0 && mode.w > 0 && mode.h > 0) {
        info.desktopWidth = mode.w;
        info.desktopHeight = mode.h;
        // The work area starts as the whole desktop and is narrowed to the usable bounds when SDL
        // knows them.
        info.workAreaWidth = mode.w;
        info.workAreaHeight = mode.h;
    }
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        info.workAreaWidth = usable.w;
        info.workAreaHeight = usable.h;
    }
    return info;
}

std::vector<DisplayMode> SdlMedia::ListDisplayModes() {
    std::vector<DisplayMode> modes;
    if (!videoReady_) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return modes;
        videoReady_ = true;
    }
    const int display = window_ ? std::max(0, SDL_GetWindowDisplayIndex(window_)) : 0;
    const int count = SDL_GetNumDisplayModes(display);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode m;
        // Modes SDL cannot read are skipped, so the list may be shorter than the count.
        if (SDL_GetDisplayMode(display, i, &m) != 0) continue;
        modes.push_back({m.w, m.h, static_cast<int>(SDL_BITSPERPIXEL(m.format)), m.refresh_rate});
    }
    return modes;
}

void SdlMedia::SetWindowStyle(int style) {
    SoftwareMedia::SetWindowStyle(style);
    // Style 2 is a borderless window (the maximised screen mode); the others are framed.
    if (window_) SDL_SetWindowBordered(window_, style == 2 ? SDL_FALSE : SDL_TRUE);
}

void SdlMedia::WaitAnyKey() {
    // A window never shown gets its first picture, so the player sees what the wait is for.
    if (window_ && !windowShown_) PresentFrame();
    SDL_Event e;
    // Every event is handled while waiting; a key press, closing, or a failed wait ends it.
    while (window_ && !closed_ && SDL_WaitEvent(&e)) {
        HandleEvent(e);
        if (e.type == SDL_KEYDOWN) break;
    }
}

int SdlMedia::WaitQuietFrames(int frames) {
    // Without a first present there is no beat to measure from.
    if (!window_ || closed_ || frames <= 0 || lastPresent_ == 0) return 0;
    // With a joystick attached SDL looks for events every millisecond while it waits, which
    // costs more than the frames it saves.
    if (SDL_NumJoysticks() > 0) return 0;
    if (pacingRefresh_ == 0) pacingRefresh_ = std::max(20, GetDisplayInfo().refreshRate);
    const uint64_t period = 1000 / static_cast<uint64_t>(pacingRefresh_);
    // Example: at 60 Hz the period is 16, so from lastPresent_ 1000 three frames end at 1048.
    const uint64_t end = lastPresent_ + period * static_cast<uint64_t>(frames);
    // While sound plays, the device is fed every two frames' time (it holds about five).
    constexpr uint64_t kFeedMillis = 32;
    // Any event ends the wait and stays queued for the next PumpMessages. A wait that comes back
    // early without one is tried again, a few times at most.
    int early = 0;
    for (;;) {
        const uint64_t now = SDL_GetTicks64();
        if (now >= end) break;
        const bool feeding = audioDevice_ != 0 && mixer().AnyPlaying();
        // While sound plays, the wait is cut into pieces of at most 32 ms, with the device fed
        // between them.
        const uint64_t until = feeding ? std::min(end, now + kFeedMillis) : end;
        // A null event pointer leaves the event queued.
        if (SDL_WaitEventTimeout(nullptr, static_cast<int>(until - now)) == 1) break;
        if (feeding) mixer().FeedDevice(audioDevice_);
        // A return before `until` without an event counts as early, and the fourth one ends the
        // wait.
        if (SDL_GetTicks64() < until && ++early >= 4) break;
    }
    const uint64_t elapsed = SDL_GetTicks64() - lastPresent_;
    // Whole periods gone, capped at `frames`; for example, 40 ms at a 16 ms period gives 2.
    const int passed =
        static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(frames), elapsed / period));
    // The frames slept through were shown at their times: the next present keeps that beat.
    lastPresent_ += static_cast<uint64_t>(passed) * period;
    CountSlept(passed);
    return passed;
}

int32_t SdlMedia::GetMillis() {
    // The 64-bit tick count is cut to 32 bits and read as signed, so after about 24.8 days it
    // turns negative.
    return static_cast<int32_t>(static_cast<uint32_t>(SDL_GetTicks64()));
}

void SdlMedia::Sleep(int millis) {
    // Zero or negative values return at once.
    if (millis > 0) SDL_Delay(static_cast<Uint32>(millis));
}

void SdlMedia::SetWindowTitle(const std::string& utf8Title) {
    SoftwareMedia::SetWindowTitle(utf8Title);
    if (window_) SDL_SetWindowTitle(window_, utf8Title.c_str());
}

int SdlMedia::SetScreenMode(int width, int height, int colourBits, int refreshRate) {
    // The base class changes the mode first. With a window open, the texture is remade at the new
    // size and the windowed size follows the new screen size.
    if (SoftwareMedia::SetScreenMode(width, height, colourBits, refreshRate) != 0) return -1;
    if (window_) {
        if (!CreateTexture()) return -1;
        mustPresent_ = true;
        ApplyWindowSize();
    }
    return 0;
}

void SdlMedia::ApplyWindowSize() {
    // A full-screen window keeps the display's size; SetWindowedMode applies the scale on return
    // to windowed.
    if (!window_ || !windowed_) return;
    SDL_SetWindowSize(window_, std::max(1, static_cast<int>(std::lround(screenWidth_ * scaleX_))),
                      std::max(1, static_cast<int>(std::lround(screenHeight_ * scaleY_))));
}

int SdlMedia::SetWindowedMode(int windowed) {
    SoftwareMedia::SetWindowedMode(windowed);
    if (!window_) return 0;
    // Full screen means desktop full screen, and the display mode is not changed.
    if (SDL_SetWindowFullscreen(window_, windowed ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP) != 0)
        return -1;
    if (windowed) ApplyWindowSize();
    return 0;
}

void SdlMedia::SetWindowResizable(int resizable, int keepAspect) {
    SoftwareMedia::SetWindowResizable(resizable, keepAspect);
    if (window_) SDL_SetWindowResizable(window_, resizable ? SDL_TRUE : SDL_FALSE);
}

void SdlMedia::SetWindowScale(double scaleX, double scaleY) {
    SoftwareMedia::SetWindowScale(scaleX, scaleY);
    // ApplyWindowSize checks for a window itself.
    ApplyWindowSize();
}

void SdlMedia::SetWindowPosition(int x, int y) {
    SoftwareMedia::SetWindowPosition(x, y);
    if (window_) SDL_SetWindowPosition(window_, x, y);
}

void SdlMedia::SetMousePosition(int x, int y) {
    SoftwareMedia::SetMousePosition(x, y);
    if (!window_) return;
    UpdateLayout();
    int wx = 0, wy = 0;
    // The system pointer goes to the centre of the buffer pixel, with the layout refreshed first.
    BufferToWindow(layout_, screenWidth_, screenHeight_, geometry_, x, y, &wx, &wy);
    SDL_WarpMouseInWindow(window_, wx, wy);
}

void SdlMedia::SetScaleMode(ScaleMode mode) {
    SoftwareMedia::SetScaleMode(mode);
    // A different mode changes the layout, so the whole picture is drawn again.
    mustPresent_ = true;
}

void SdlMedia::ShowMouseCursor(bool show) {
    SoftwareMedia::ShowMouseCursor(show);
    if (window_) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

int SdlMedia::ActivateTextInput(TextInputHandle input) {
    const int rc = SoftwareMedia::ActivateTextInput(input);
    if (rc == 0 && window_) {
        composition_.clear();
        // A negative handle turns input off. SDL is touched only when the base class accepted and
        // a window exists.
        if (input >= 0) {
            SDL_StartTextInput();
        } else {
            SDL_StopTextInput();
        }
    }
    return rc;
}

int SdlMedia::LaunchUrl(const std::string& url) {
    // Failure is logged with SDL's reason and reported as -1.
    if (SDL_OpenURL(url.c_str()) != 0) {
        LogWarning(std::string("cannot open ") + url + ": " + SDL_GetError());
        return -1;
    }
    return 0;
}

}  // namespace velt
