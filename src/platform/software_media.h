// The part of the media layer that both backends share: images, pixel buffers and every drawing
// operation on the CPU (see compositor.h), render targets and captures, the input state the
// backends fill in, text-input fields, the window-menu model, sounds through the mixer and movies
// through the movie decoder (raw sample access is still a stub).
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/compositor.h"
#include "platform/media_layer.h"
#include "platform/surface.h"

namespace velt {

class MovieDecoder;

class SoftwareMedia : public MediaLayer {
  public:
    SoftwareMedia();
    ~SoftwareMedia() override;

    // ---- window (state only; backends add the real window) ----
    int SetScreenMode(int width, int height, int colourBits, int refreshRate) override;
    void SetWindowTitle(const std::string& utf8Title) override { title_ = utf8Title; }
    void SetWindowClassName(const std::string& name) override { className_ = name; }
    void SetWindowIcon(int resourceId) override { iconId_ = resourceId; }
    int SetWindowedMode(int windowed) override;
    void SetWindowStyle(int style) override { windowStyle_ = style; }
    void SetWindowResizable(int resizable, int keepAspect) override;
    void SetWindowScale(double scaleX, double scaleY) override;
    void GetWindowScale(double* scaleX, double* scaleY) override;
    void SetWindowPosition(int x, int y) override;
    void GetWindowPosition(int* x, int* y) override;
    void SetScaleMode(ScaleMode mode) override { scaleMode_ = mode; }
    bool IsWindowActive() override { return active_; }
    void SetRunWhileInactive(int run) override { runWhileInactive_ = run != 0; }
    void SetImageRestoreCallback(void (*callback)(void*), void* context) override;
    int SetRenderTarget(ImageHandle target) override;
    void ClearRenderTarget() override;
    int GetDroppedFileCount() override { return static_cast<int>(droppedFiles_.size()); }
    std::string PopDroppedFile() override;
    void ClearDroppedFiles() override { droppedFiles_.clear(); }

    // ---- images ----
    ImageHandle CreateRenderImage(int width, int height, bool alpha) override;
    ImageHandle LoadImageFile(const std::string& path) override;
    ImageHandle LoadImageFromMemory(const void* data, size_t size) override;
    ImageHandle CreateImageFromPixels(PixelBufferHandle buffer) override;
    int UpdateImageFromPixels(ImageHandle image, PixelBufferHandle buffer) override;
    int DeleteImage(ImageHandle image) override;
    void DeleteAllImages() override;
    int GetImageSize(ImageHandle image, int* width, int* height) override;
    int CaptureScreenToImage(int x1, int y1, int x2, int y2, ImageHandle image) override;

    // ---- drawing ----
    int DrawImage(int x, int y, ImageHandle image, bool useAlpha) override;
    int DrawImageRect(int x, int y, int srcX, int srcY, int width, int height, ImageHandle image,
                      bool useAlpha) override;
    int DrawImageStretched(int x1, int y1, int x2, int y2, ImageHandle image,
                           bool useAlpha) override;
    int DrawImageRotated(int cx, int cy, double scale, double angle, ImageHandle image,
                         bool useAlpha) override;
    int DrawImageQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                      ImageHandle image, bool useAlpha) override;
    int DrawImageWithRule(int x, int y, ImageHandle rule, int threshold, int softness,
                          ImageHandle image, bool useAlpha) override;
    int DrawRect(int x1, int y1, int x2, int y2, uint32_t colour, bool filled) override;
    int DrawTextSimple(int x, int y, const std::string& sjisText, uint32_t colour) override;
    int SetBlendMode(int mode, int opacity) override;
    int SetDrawBrightness(int red, int green, int blue) override;
    int SetDrawFilter(int filter) override;

    // ---- pixel buffers ----
    PixelBufferHandle CreatePixelBuffer(int width, int height) override;
    PixelBufferHandle CreatePixelBufferARGB(int width, int height) override;
    PixelBufferHandle CreatePixelBufferVariant(int width, int height, int bitsPerPixel) override;
    int SetPixelBufferPaletteEntry(PixelBufferHandle buffer, int index, int red, int green,
                                   int blue) override;
    PixelBufferHandle LoadPixelBufferFile(const std::string& path) override;
    PixelBufferHandle LoadPixelBufferFromMemory(const void* data, size_t size) override;
    int DeletePixelBuffer(PixelBufferHandle buffer) override;
    void DeleteAllPixelBuffers() override;
    int GetPixelBufferSize(PixelBufferHandle buffer, int* width, int* height) override;
    uint8_t* GetPixelBufferData(PixelBufferHandle buffer) override;
    int FillPixelBuffer(PixelBufferHandle buffer, int red, int green, int blue, int alpha) override;
    int BlitPixelBuffer(PixelBufferHandle src, int srcX, int srcY, int width, int height,
                        PixelBufferHandle dst, int dstX, int dstY) override;
    int DrawLineInPixelBuffer(PixelBufferHandle buffer, int x1, int y1, int x2, int y2,
                              uint32_t colour) override;
    int CaptureScreenToPixelBuffer(int x1, int y1, int x2, int y2,
                                   PixelBufferHandle buffer) override;
    int SavePixelBufferPng(PixelBufferHandle buffer, const std::string& path) override;

    // ---- sound (the mixer); samples: not yet implemented (every load fails) ----
    SoundHandle LoadSound(const std::string& path, int, int) override {
        return mixer_.LoadFile(path);
    }
    SoundHandle LoadSoundFromMemory(const void* data, size_t size) override {
        return mixer_.LoadMemory(data, size);
    }
    int DeleteSound(SoundHandle s) override { return mixer_.Delete(s); }
    int StartSound(SoundHandle s, int mode) override { return mixer_.Start(s, mode); }
    int StopSound(SoundHandle s) override { return mixer_.Stop(s); }
    int IsSoundPlaying(SoundHandle s) override { return mixer_.IsPlaying(s); }
    int SetSoundVolume(SoundHandle s, int volume) override { return mixer_.SetVolume(s, volume); }
    int SetSoundLoopStart(SoundHandle s, int millis) override {
        return mixer_.SetLoopStart(s, millis);
    }
    void SetSoundCreateStretch(double factor) override { mixer_.SetCreateStretch(factor); }
    SoundHandle CreateSoundStream(std::shared_ptr<AudioSource> source) override {
        return mixer_.AddStream(std::move(source));
    }
    int SetSoundAttenuation(SoundHandle s, int hundredthsDb) override {
        return mixer_.SetAttenuation(s, hundredthsDb);
    }
    int SetSoundPaused(SoundHandle s, bool paused) override { return mixer_.SetPaused(s, paused); }
    int FadeOutSound(SoundHandle s, int millis) override {
        return mixer_.FadeOutAndDelete(s, millis);
    }
    AudioMixer& mixer() { return mixer_; }
    int LoadSampleData(const std::string&) override { return -1; }
    int GetSampleCount(int) override { return 0; }
    int GetSampleFormat(int, SampleFormat*) override { return -1; }
    int ReadSample(int, int, int*, int*) override { return -1; }
    int DeleteSampleData(int) override { return -1; }

    // ---- movies (movie_decoder.h; the clock is GetMillis, virtual when headless) ----
    ImageHandle OpenMovieImage(const std::string& path, int64_t offset, int64_t size) override;
    int PlayMovieImage(ImageHandle movie) override;
    int PauseMovieImage(ImageHandle movie) override;
    int SeekMovieImage(ImageHandle movie, int millis) override;
    int GetMovieImageState(ImageHandle movie) override;
    int SetMovieImageVolume(ImageHandle movie, int volume) override;

    // ---- input (the state the backend keeps up to date) ----
    void GetMousePosition(int* x, int* y) override;
    void SetMousePosition(int x, int y) override;
    int GetMouseButtons() override { return mouseButtons_; }
    int GetWheelDelta() override;
    void GetAllKeyStates(uint8_t states[256]) override;
    bool IsKeyDown(int scanCode) override;
    std::vector<InputEdge> TakeInputEdges() override;
    void ShowMouseCursor(bool show) override { cursorShown_ = show; }
    int SetClipboardText(const std::string& utf8) override {
        clipboard_ = utf8;
        return 0;
    }

    // ---- text input ----
    TextInputHandle CreateTextInput(int maxBytes, bool cancellable) override;
    int ActivateTextInput(TextInputHandle input) override;
    int GetTextInputState(TextInputHandle input) override;
    int DrawTextInput(int x, int y, TextInputHandle input) override;
    int DrawTextInputMode(int x, int y) override;
    std::string GetTextInputText(TextInputHandle input) override;
    int DeleteTextInput(TextInputHandle input) override;
    void ResetTextInputs() override;

    // ---- window menu ----
    void RebuildWindowMenu() override {}
    int AddMenuItem(const std::string& parentCaption, const std::string& caption) override;
    int DeleteMenuItem(const std::string& caption) override;
    bool IsMenuItemChosen(const std::string& caption) override;
    int SetMenuItemEnabled(const std::string& caption, int enabled) override;

    // ---- time and system ----
    LocalDateTime GetLocalDateTime() override;
    int OpenUrl(const std::string& url) override;

    // ---- damage tracking ----
    // The draws onto the back buffer from ClearRenderTarget on it up to the next present (or
    // anything that reads the back buffer) make one frame. They are kept as a list and carried
    // out when the frame is needed, and then only inside the rectangle where the list differs
    // from the frame already in the back buffer: an unchanged frame costs no drawing, and a
    // blinking icon costs its own rectangle. Every draw on images is counted by a version of the
    // image, so a changed picture under an unchanged draw is seen too; an image that a pending
    // draw uses is never changed before that draw is done. Off: every draw happens at once.
    void SetDamageTracking(bool on);
    bool DamageTracking() const { return trackDamage_; }
    // For changes the draws cannot show (pixels written into an image or the back buffer by
    // other means): an area of the back buffer, or everything, is drawn and shown again with
    // the next frame.
    void MarkDamaged(int x, int y, int width, int height);
    void MarkAllDamaged();

    // Counters of the frames since the start.
    struct FrameStats {
        uint64_t composed = 0;        // frames drawn into the back buffer (all or in part)
        uint64_t unchanged = 0;       // frames whose draws were the same as before: no drawing
        uint64_t pixelsComposed = 0;  // back-buffer pixels drawn again
        uint64_t presented = 0;       // frames sent to the window
        uint64_t presentSkipped = 0;  // presents with nothing new to show
        uint64_t slept = 0;           // frames slept through: nothing was due and no input came
    };
    const FrameStats& frameStats() const { return stats_; }
    // Prints the counters per second and the process's CPU share to stderr every
    // `periodMillis` of the media clock (0: never); `final` prints the totals of the run.
    void SetStatsInterval(int periodMillis) { statsInterval_ = periodMillis; }
    void ReportStats(bool final);

    // ---- for backends, tools and tests ----
    // The composed picture. A pending frame is carried out first: the picture is only made
    // late, so reading it is still a const look from the outside.
    const Surface& BackBuffer() const {
        const_cast<SoftwareMedia*>(this)->FlushFrame();
        return backBuffer_;
    }
    bool Windowed() const { return windowed_; }
    int WindowStyle() const { return windowStyle_; }
    bool Resizable() const { return resizable_; }
    bool KeepsAspect() const { return keepAspect_; }
    int WindowX() const { return windowX_; }
    int WindowY() const { return windowY_; }
    const std::string& WindowClassName() const { return className_; }
    int WindowIcon() const { return iconId_; }
    bool RunsWhileInactive() const { return runWhileInactive_; }
    bool CursorShown() const { return cursorShown_; }
    // The text last put on the clipboard.
    const std::string& ClipboardText() const { return clipboard_; }
    ScaleMode scaleMode() const { return scaleMode_; }
    int ScreenWidth() const { return screenWidth_; }
    int ScreenHeight() const { return screenHeight_; }
    const std::string& WindowTitle() const { return title_; }
    // The picture of an image handle; nullptr when there is none.
    const Surface* ImageSurface(ImageHandle image) const;
    // A user's choice of a window-menu item (ignored when the item is missing or greyed).
    void ChooseMenuItem(const std::string& caption);
    // The text-input field that receives typing; -1 when none is active.
    TextInputHandle ActiveTextInput() const { return activeTextInput_; }
    // Typed text (UTF-8) and editing keys for the active text-input field.
    void TypeText(const std::string& utf8);
    void PressTextInputKey(int scanCode);

  protected:
    // Allocates the back buffer at the screen size (black, opaque).
    void CreateBackBuffer();
    // The back buffer as it is (after FlushFrame).
    const Surface& BackBufferNoFlush() const { return backBuffer_; }
    // Carries out the pending frame where it differs from the one before.
    void FlushFrame();
    // The back-buffer area changed since the last call (after FlushFrame); empty: nothing.
    DamageRect TakePresentDamage();
    // For backends that write an image's pixels themselves (movie frames): the image changed.
    void MarkImageChanged(ImageHandle image);
    // Counts a present and prints the counters when the interval has passed.
    void CountPresent(bool sent);
    // `frames` frames slept through (each also counts towards the report interval).
    void CountSlept(int frames);
    void StatsTick();
    // Opens a checked address or file URL with the desktop's handler.
    virtual int LaunchUrl(const std::string& url) = 0;
    // Each records an edge when the state changes.
    void SetKeyState(int scanCode, bool down);
    void SetMouseButton(int bit, bool down);
    void SetPadButton(int button, bool down);
    void SetMouseState(int x, int y) { mouseX_ = x, mouseY_ = y; }
    void AddWheel(int notches) { wheel_ += notches; }
    void PushDroppedFile(const std::string& utf8Path) { droppedFiles_.push_back(utf8Path); }
    void SetActive(bool active) { active_ = active; }
    bool RunWhileInactive() const { return runWhileInactive_; }
    void ReleaseAllInput();

    int screenWidth_ = 640, screenHeight_ = 480, screenRefresh_ = 60;
    bool windowed_ = true, resizable_ = true, keepAspect_ = true;
    double scaleX_ = 1.0, scaleY_ = 1.0;
    int windowX_ = -1, windowY_ = -1;  // -1: centred
    ScaleMode scaleMode_ = ScaleMode::kSharp;
    bool cursorShown_ = true;
    void (*restoreCallback_)(void*) = nullptr;
    void* restoreContext_ = nullptr;

  private:
    AudioMixer mixer_;

    struct Movie {
        std::shared_ptr<MovieDecoder> decoder;
        SoundHandle sound = -1;
        bool soundStarted = false;
        bool playing = false;
        int64_t base = 0;        // movie time when it last started, ms
        int32_t startClock = 0;  // GetMillis then
        int volume = 10000;
    };
    int64_t MovieTime(const Movie& m);
    // Brings the movie's picture and its ended state up to the clock.
    void SyncMovie(ImageHandle image);
    // A fresh sound stream for the movie's sound from where its decoder stands.
    void RemakeMovieSound(Movie& m);
    void ApplyMovieVolume(Movie& m);
    void DeleteMovie(ImageHandle image);
    // The image to draw from: a movie image is brought up to the clock first.
    Surface* DrawSource(ImageHandle image) {
        if (!movies_.empty()) SyncMovie(image);
        return Image(image);
    }
    std::unordered_map<int, Movie> movies_;

    struct TextInput {
        int maxBytes = 0;
        bool cancellable = false;
        int state = 0;
        std::string text;  // Shift_JIS
    };
    struct MenuItem {
        std::string parent, caption;
        bool enabled = true;
        int pendingChoices = 0;
    };

    Surface* Target();
    Surface* Image(ImageHandle image);
    Surface* Buffer(PixelBufferHandle buffer);
    ImageHandle AddImage(Surface surface);
    PixelBufferHandle AddBuffer(Surface surface);
    MenuItem* FindMenuItem(const std::string& caption);
    bool CaptureRect(int x1, int y1, int x2, int y2, Surface& into);
    void PushEdge(InputEdge edge);

    // One draw onto the back buffer, as kept for a frame.
    struct DrawOp {
        enum class Kind : uint8_t { kImageRect, kStretched, kRotated, kQuad, kRule, kRect };
        Kind kind = Kind::kImageRect;
        bool useAlpha = false;
        bool filled = false;
        ImageHandle image = -1, rule = -1;
        uint64_t imageVersion = 0, ruleVersion = 0;
        std::array<int, 8> v{};
        double scale = 0, angle = 0;
        uint32_t colour = 0;
        DrawState state;
        DamageRect bounds;  // every pixel the draw may change

        bool operator==(const DrawOp&) const = default;
    };
    // Records `op` for the open frame, or draws it now; the target is the back buffer.
    void DrawToBackBuffer(DrawOp op);
    void RunDrawOp(const DrawOp& op, const DamageRect& clip);
    // Before an image changes or goes: a pending draw that uses it is carried out first.
    void BeforeImageChange(ImageHandle image);
    // After a draw into the current target, when it is an image.
    void TouchTarget();
    uint64_t ImageVersion(ImageHandle image) const;
    void ResetDamageState();

    Surface backBuffer_;
    bool trackDamage_ = true;
    bool frameOpen_ = false;  // a ClearRenderTarget on the back buffer started a pending frame
    bool lastValid_ = false;  // lastOps_ is what the back buffer holds
    std::vector<DrawOp> pendingOps_, lastOps_;
    DamageRect markedDamage_, presentDamage_;
    uint64_t nextVersion_ = 1;
    // By image handle (handles count up from 0 and are never used twice); 0: no such image.
    std::vector<uint64_t> imageVersions_;
    FrameStats stats_;
    int statsInterval_ = 0;
    bool statsStarted_ = false;
    int32_t statsStartMillis_ = 0, statsLastMillis_ = 0;
    double statsStartCpu_ = 0, statsLastCpu_ = 0;
    FrameStats statsLast_;
    // By image handle, like imageVersions_; a deleted image leaves an empty slot. Drawing looks
    // an image up many times a frame, so this is a plain index rather than a hash.
    std::vector<std::unique_ptr<Surface>> images_;
    std::unordered_map<int, Surface> buffers_;
    std::unordered_map<int, TextInput> textInputs_;
    int nextImage_ = 0, nextBuffer_ = 0, nextTextInput_ = 0;
    ImageHandle renderTarget_ = kBackBuffer;
    DrawState drawState_;
    std::string title_, className_;
    int iconId_ = 0, windowStyle_ = 0;
    bool active_ = true, runWhileInactive_ = false;
    int mouseX_ = 0, mouseY_ = 0, mouseButtons_ = 0, wheel_ = 0;
    uint8_t keys_[256] = {};
    uint8_t padButtons_[pad::kButtons + 1] = {};
    std::string clipboard_;
    // Edges not yet taken; the oldest are dropped once nobody takes them for a long time.
    std::deque<InputEdge> edges_;
    std::deque<std::string> droppedFiles_;
    TextInputHandle activeTextInput_ = -1;
    std::vector<MenuItem> menu_;
};

}  // namespace velt
