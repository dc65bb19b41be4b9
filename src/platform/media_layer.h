// The media layer: window, images, CPU pixel buffers, drawing, sounds, movies, input, text input,
// window menu and time, behind one interface. Handles are non-negative integers; -1 means none or
// failure. Two implementations share the software compositor: the SDL backend (a real window and
// audio device) and the headless backend (no window, a virtual clock, scripted input, captures).
//
// Only the engine thread calls the media layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/presentation.h"

namespace velt {

class AudioSource;

using ImageHandle = int;
using PixelBufferHandle = int;
using SoundHandle = int;
using TextInputHandle = int;

constexpr int kBackBuffer = -2;  // render target: the screen's back buffer

// Mouse button bits of GetMouseButtons.
constexpr int kMouseLeft = 1;
constexpr int kMouseRight = 2;
constexpr int kMouseMiddle = 4;

// Key scan codes (the 256-entry key state table is indexed by these).
namespace key {
constexpr int kEscape = 1;
constexpr int kBackspace = 14;
constexpr int kTab = 15;
constexpr int kQ = 16;
constexpr int kW = 17;
constexpr int kE = 18;
constexpr int kR = 19;
constexpr int kEnter = 28;
constexpr int kLeftCtrl = 29;
constexpr int kA = 30;
constexpr int kS = 31;
constexpr int kD = 32;
constexpr int kF = 33;
constexpr int kL = 38;
constexpr int kLeftShift = 42;
constexpr int kZ = 44;
constexpr int kX = 45;
constexpr int kC = 46;
constexpr int kRightShift = 54;
constexpr int kLeftAlt = 56;
constexpr int kSpace = 57;
constexpr int kF1 = 59;  // F1..F10 are 59..68
constexpr int kF11 = 87;
constexpr int kF12 = 88;
constexpr int kNumpadEnter = 156;
constexpr int kRightCtrl = 157;
constexpr int kRightAlt = 184;
constexpr int kHome = 199;
constexpr int kUp = 200;
constexpr int kPageUp = 201;
constexpr int kLeft = 203;
constexpr int kRight = 205;
constexpr int kEnd = 207;
constexpr int kDown = 208;
constexpr int kPageDown = 209;
constexpr int kDelete = 211;
}  // namespace key

// Game-controller buttons, named by their place on the common pads (A at the bottom, B on the
// right, X on the left, Y at the top). The left stick is reported as the d-pad.
namespace pad {
constexpr int kA = 1;
constexpr int kB = 2;
constexpr int kX = 3;
constexpr int kY = 4;
constexpr int kBack = 5;
constexpr int kStart = 6;
constexpr int kLeftShoulder = 7;
constexpr int kRightShoulder = 8;
constexpr int kUp = 9;
constexpr int kDown = 10;
constexpr int kLeft = 11;
constexpr int kRight = 12;
constexpr int kButtons = 12;
}  // namespace pad

// One press or release of a mouse button, a key or a pad button, as the window reported it.
struct InputEdge {
    enum class Device : uint8_t { kMouse, kKey, kPad };
    Device device = Device::kMouse;
    int code = 0;  // kMouse: one kMouse* bit; kKey: a scan code; kPad: a pad:: button
    bool down = false;

    bool operator==(const InputEdge&) const = default;
};

struct LocalDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

struct DisplayInfo {
    int refreshRate = 60;  // Hz as the system reports it
    int desktopWidth = 1920, desktopHeight = 1080;
    int workAreaWidth = 1920, workAreaHeight = 1040;
};

// One full-screen display mode the display offers.
struct DisplayMode {
    int width = 0, height = 0;
    int bitsPerPixel = 32;
    int refreshRate = 0;  // Hz, 0 = unknown
};

// Sample formats for raw sample access.
struct SampleFormat {
    int channels = 2;
    int bitsPerSample = 16;
    int sampleRate = 44100;
};

class MediaLayer {
  public:
    virtual ~MediaLayer() = default;

    // ---- window ----
    // Opens the window (or the headless screen) with the size set by SetScreenMode; -1 = failure.
    virtual int MediaInit() = 0;
    virtual void MediaShutdown() = 0;
    // Processes window events; -1 once the window has been closed.
    virtual int PumpMessages() = 0;
    virtual void SetWindowTitle(const std::string& utf8Title) = 0;
    virtual void SetWindowClassName(const std::string& name) = 0;
    virtual void SetWindowIcon(int resourceId) = 0;
    virtual int SetScreenMode(int width, int height, int colourBits, int refreshRate) = 0;
    // 1 = windowed, 0 = full screen.
    virtual int SetWindowedMode(int windowed) = 0;
    virtual void SetWindowStyle(int style) = 0;
    // resizable: the user may resize; keepAspect: sizes keep the screen's aspect ratio.
    virtual void SetWindowResizable(int resizable, int keepAspect) = 0;
    // A vertical factor of -1.0 means the same as the horizontal one.
    virtual void SetWindowScale(double scaleX, double scaleY) = 0;
    virtual void GetWindowScale(double* scaleX, double* scaleY) = 0;
    virtual void SetWindowPosition(int x, int y) = 0;
    // Where the framed window was last placed on the desktop; -1, -1 when the system decides.
    virtual void GetWindowPosition(int* x, int* y) {
        if (x) *x = -1;
        if (y) *y = -1;
    }
    // How the back buffer is scaled to the window or display (see presentation.h).
    virtual void SetScaleMode(ScaleMode /*mode*/) {}
    virtual bool IsWindowActive() = 0;
    virtual void SetRunWhileInactive(int run) = 0;
    // Called after the display device was lost, so that the owner re-creates its images.
    virtual void SetImageRestoreCallback(void (*callback)(void* context), void* context) = 0;
    // kBackBuffer or an image made by CreateRenderImage.
    virtual int SetRenderTarget(ImageHandle target) = 0;
    virtual void ClearRenderTarget() = 0;
    // Shows the back buffer; paced to the display's refresh on screen.
    virtual int PresentFrame() = 0;
    // After a present, when the next `frames` frames would show the same picture: waits until
    // input arrives or those frames' time has passed, and answers how many of them passed with
    // no input (0..frames); each counts as a frame shown again. 0 at once where waiting is not
    // possible.
    virtual int WaitQuietFrames(int /*frames*/) { return 0; }
    virtual DisplayInfo GetDisplayInfo() = 0;
    // The display modes of the display holding the window, largest first; empty when unknown.
    virtual std::vector<DisplayMode> ListDisplayModes() { return {}; }
    virtual int GetDroppedFileCount() = 0;
    virtual std::string PopDroppedFile() = 0;  // UTF-8 path
    virtual void ClearDroppedFiles() = 0;

    // ---- images ----
    virtual ImageHandle CreateRenderImage(int width, int height, bool alpha) = 0;
    virtual ImageHandle LoadImageFile(const std::string& path) = 0;
    virtual ImageHandle LoadImageFromMemory(const void* data, size_t size) = 0;
    virtual ImageHandle CreateImageFromPixels(PixelBufferHandle buffer) = 0;
    // Replaces the pixels of an existing image of the same size.
    virtual int UpdateImageFromPixels(ImageHandle image, PixelBufferHandle buffer) = 0;
    virtual int DeleteImage(ImageHandle image) = 0;
    virtual void DeleteAllImages() = 0;
    virtual int GetImageSize(ImageHandle image, int* width, int* height) = 0;
    // Copies the rectangle of the back buffer into an image.
    virtual int CaptureScreenToImage(int x1, int y1, int x2, int y2, ImageHandle image) = 0;

    // ---- drawing (onto the current render target, with the current blend settings) ----
    virtual int DrawImage(int x, int y, ImageHandle image, bool useAlpha) = 0;
    virtual int DrawImageRect(int x, int y, int srcX, int srcY, int width, int height,
                              ImageHandle image, bool useAlpha) = 0;
    virtual int DrawImageStretched(int x1, int y1, int x2, int y2, ImageHandle image,
                                   bool useAlpha) = 0;
    // Rotated about the image centre placed at (cx, cy); angle in radians, scale 1.0 = natural.
    virtual int DrawImageRotated(int cx, int cy, double scale, double angle, ImageHandle image,
                                 bool useAlpha) = 0;
    // The image mapped onto the quadrilateral of the four corners (top-left, top-right,
    // bottom-right, bottom-left).
    virtual int DrawImageQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                              ImageHandle image, bool useAlpha) = 0;
    // Draws `image` through a grey rule image: as the threshold rises the picture vanishes first
    // where the rule is darkest; threshold 0 shows all, 255 nothing; `softness` is the width of
    // the blended band between shown and gone.
    virtual int DrawImageWithRule(int x, int y, ImageHandle rule, int threshold, int softness,
                                  ImageHandle image, bool useAlpha) = 0;
    // colour is 0xAARRGGBB (alpha ignored: the blend opacity applies); filled or outline.
    virtual int DrawRect(int x1, int y1, int x2, int y2, uint32_t colour, bool filled) = 0;
    virtual int DrawTextSimple(int x, int y, const std::string& sjisText, uint32_t colour) = 0;
    // 0..255 opacity of the following draws (255 = opaque); mode 0 = normal alpha blending.
    virtual int SetBlendMode(int mode, int opacity) = 0;
    virtual int SetDrawBrightness(int red, int green, int blue) = 0;
    // 0 = nearest, 1 = bilinear.
    virtual int SetDrawFilter(int filter) = 0;

    // ---- pixel buffers (32-bit B,G,R,A rows packed, or 8-bit palette) ----
    virtual PixelBufferHandle CreatePixelBuffer(int width, int height) = 0;
    virtual PixelBufferHandle CreatePixelBufferARGB(int width, int height) = 0;
    virtual PixelBufferHandle CreatePixelBufferVariant(int width, int height, int bitsPerPixel) = 0;
    virtual int SetPixelBufferPaletteEntry(PixelBufferHandle buffer, int index, int red, int green,
                                           int blue) = 0;
    virtual PixelBufferHandle LoadPixelBufferFile(const std::string& path) = 0;
    virtual PixelBufferHandle LoadPixelBufferFromMemory(const void* data, size_t size) = 0;
    virtual int DeletePixelBuffer(PixelBufferHandle buffer) = 0;
    virtual void DeleteAllPixelBuffers() = 0;
    virtual int GetPixelBufferSize(PixelBufferHandle buffer, int* width, int* height) = 0;
    // Writable rows (width * 4 bytes each for 32-bit buffers, width bytes for 8-bit ones);
    // nullptr for an invalid handle.
    virtual uint8_t* GetPixelBufferData(PixelBufferHandle buffer) = 0;
    virtual int FillPixelBuffer(PixelBufferHandle buffer, int red, int green, int blue,
                                int alpha) = 0;
    virtual int BlitPixelBuffer(PixelBufferHandle src, int srcX, int srcY, int width, int height,
                                PixelBufferHandle dst, int dstX, int dstY) = 0;
    virtual int DrawLineInPixelBuffer(PixelBufferHandle buffer, int x1, int y1, int x2, int y2,
                                      uint32_t colour) = 0;
    virtual int CaptureScreenToPixelBuffer(int x1, int y1, int x2, int y2,
                                           PixelBufferHandle buffer) = 0;
    // Writes a pixel buffer as PNG (UTF-8 path); 0 = success.
    virtual int SavePixelBufferPng(PixelBufferHandle buffer, const std::string& path) = 0;

    // ---- sound ----
    virtual SoundHandle LoadSound(const std::string& path, int bufferCount, int unused) = 0;
    virtual SoundHandle LoadSoundFromMemory(const void* data, size_t size) = 0;
    virtual int DeleteSound(SoundHandle sound) = 0;
    // mode 1 = once, 3 = loop.
    virtual int StartSound(SoundHandle sound, int mode) = 0;
    virtual int StopSound(SoundHandle sound) = 0;
    virtual int IsSoundPlaying(SoundHandle sound) = 0;
    virtual int SetSoundVolume(SoundHandle sound, int volume) = 0;  // 0..255
    virtual int SetSoundLoopStart(SoundHandle sound, int millis) = 0;
    virtual void SetSoundCreateStretch(double factor) = 0;
    // A handle that plays samples pulled from `source` (streamed music); -1 without a mixer.
    virtual SoundHandle CreateSoundStream(std::shared_ptr<AudioSource> /*source*/) { return -1; }
    // Loudness as an attenuation in hundredths of a decibel instead of a 0..255 volume.
    virtual int SetSoundAttenuation(SoundHandle /*sound*/, int /*hundredthsDb*/) { return -1; }
    // Pausing keeps the position; StartSound would play from the beginning.
    virtual int SetSoundPaused(SoundHandle /*sound*/, bool /*paused*/) { return -1; }
    // Fades the sound out as it plays and deletes it then; the handle is gone at once.
    virtual int FadeOutSound(SoundHandle sound, int /*millis*/) {
        StopSound(sound);
        return DeleteSound(sound);
    }

    // ---- raw samples ----
    virtual int LoadSampleData(const std::string& path) = 0;
    virtual int GetSampleCount(int samples) = 0;
    virtual int GetSampleFormat(int samples, SampleFormat* format) = 0;
    virtual int ReadSample(int samples, int index, int* left, int* right) = 0;
    virtual int DeleteSampleData(int samples) = 0;

    // ---- movies (an image whose pixels a movie updates) ----
    // Opens a movie (MPEG-1/2 or Ogg Theora) stored in the file at `path` from byte `offset`,
    // `size` bytes long (-1: to the end), as an image showing its first picture, paused. Headless,
    // the movie runs on the virtual clock. -1 when the bytes are no playable movie.
    virtual ImageHandle OpenMovieImage(const std::string& /*path*/, int64_t /*offset*/,
                                       int64_t /*size*/) {
        return -1;
    }
    // Starts or resumes the movie; its picture follows the clock, its sound plays in the mixer.
    virtual int PlayMovieImage(ImageHandle movie) = 0;
    virtual int PauseMovieImage(ImageHandle movie) = 0;
    virtual int SeekMovieImage(ImageHandle movie, int millis) = 0;  // 0 = rewind
    virtual int GetMovieImageState(ImageHandle movie) = 0;          // 1 = playing
    // 0..10000: the loudness is (10000 - volume) hundredths of a decibel below full, 0 is silent.
    virtual int SetMovieImageVolume(ImageHandle movie, int volume) = 0;

    // ---- input ----
    // Position in back-buffer pixels (outside the buffer over the bars around the picture).
    virtual void GetMousePosition(int* x, int* y) = 0;
    virtual void SetMousePosition(int x, int y) = 0;
    virtual int GetMouseButtons() = 0;  // kMouseLeft | kMouseRight | kMouseMiddle
    // Wheel notches since the last call (positive = away from the user).
    virtual int GetWheelDelta() = 0;
    // Fills 256 entries with 1 for keys held down.
    virtual void GetAllKeyStates(uint8_t states[256]) = 0;
    virtual bool IsKeyDown(int scanCode) = 0;
    // The presses and releases since the last call, oldest first. A click or a key stroke that
    // begins and ends between two frames never shows in the states above but is here, both edges.
    virtual std::vector<InputEdge> TakeInputEdges() = 0;
    virtual void WaitAnyKey() = 0;
    virtual void ShowMouseCursor(bool show) = 0;
    // Puts UTF-8 text on the desktop's clipboard; -1 when there is none.
    virtual int SetClipboardText(const std::string& /*utf8*/) { return -1; }

    // ---- text input ----
    virtual TextInputHandle CreateTextInput(int maxBytes, bool cancellable) = 0;
    virtual int ActivateTextInput(TextInputHandle input) = 0;
    // 0 editing, 1 done, 2 cancelled.
    virtual int GetTextInputState(TextInputHandle input) = 0;
    virtual int DrawTextInput(int x, int y, TextInputHandle input) = 0;
    virtual int DrawTextInputMode(int x, int y) = 0;
    virtual std::string GetTextInputText(TextInputHandle input) = 0;  // Shift_JIS
    virtual int DeleteTextInput(TextInputHandle input) = 0;
    virtual void ResetTextInputs() = 0;

    // ---- window menu (items are addressed by caption) ----
    virtual void RebuildWindowMenu() = 0;
    virtual int AddMenuItem(const std::string& parentCaption, const std::string& caption) = 0;
    virtual int DeleteMenuItem(const std::string& caption) = 0;
    // True once per choice of the item by the user.
    virtual bool IsMenuItemChosen(const std::string& caption) = 0;
    virtual int SetMenuItemEnabled(const std::string& caption, int enabled) = 0;

    // ---- time and system ----
    virtual int32_t GetMillis() = 0;
    virtual void Sleep(int millis) = 0;
    virtual LocalDateTime GetLocalDateTime() = 0;
    // Opens a web address or a file with the desktop's handler (never through a shell).
    virtual int OpenUrl(const std::string& url) = 0;
};

}  // namespace velt
