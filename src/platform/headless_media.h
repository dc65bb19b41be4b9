// The headless media layer: no window and no audio device, a virtual clock, scripted or injected
// input, and PNG captures of the composed picture at chosen frames. Runs are reproducible: the
// clock moves only when told and the local date is fixed unless set.
//
// Frames are numbered from 0 by the PresentFrame calls: frame F is the picture composed before the
// (F + 1)-th present. Scripted events of frame F are in effect while frame F is being composed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/software_media.h"

namespace velt {

// One line of an input script.
struct ScriptedEvent {
    enum class Kind {
        kClick,
        kRightClick,
        kTap,
        kRightTap,
        kMove,
        kKey,
        kKeyTap,
        kWheel,
        kHoldCtrl,
        kText,
        kMenu,
        kClose,
        kPad,
        kFocus
    };
    int frame = 0;
    Kind kind = Kind::kMove;
    int x = 0, y = 0;  // click, rclick, tap, rtap, move
    // key, tap-key: scan code; wheel: notches; hold-ctrl: frames; pad: pad:: button; focus: 1 in,
    // 0 out
    int value = 0;
    std::string text;  // text: UTF-8 to type; menu: item caption
};

// Parses an input script: one event per line, "FRAME click X Y", "FRAME rclick X Y",
// "FRAME tap X Y", "FRAME rtap X Y", "FRAME move X Y", "FRAME key NAME", "FRAME tap-key NAME",
// "FRAME wheel N", "FRAME hold-ctrl N", and also "FRAME text UTF8...", "FRAME menu CAPTION...",
// "FRAME close", "FRAME pad BUTTON" (a, b, x, y, back, start, lb, rb, up, down, left, right) and
// "FRAME focus in|out" (the window gains or loses the focus). A click, a key or a pad button is
// held through frame FRAME and let go at the next frame; a tap
// is pressed and let go before frame FRAME, as a quick click between two frames. Blank lines and
// lines starting with "#" are skipped. On a malformed line returns false with "line N: ..." in
// `error`.
bool ParseInputScript(std::string_view text, std::vector<ScriptedEvent>* events,
                      std::string* error);

class HeadlessMedia : public SoftwareMedia {
  public:
    HeadlessMedia();

    int MediaInit() override;
    void MediaShutdown() override;
    int PumpMessages() override;
    int PresentFrame() override;
    // Presents the same picture again frame by frame, as the clock steps, until a frame brings
    // scripted or injected input (that frame is left to the caller) or the window closes.
    int WaitQuietFrames(int frames) override;
    DisplayInfo GetDisplayInfo() override { return display_; }
    std::vector<DisplayMode> ListDisplayModes() override { return displayModes_; }
    void WaitAnyKey() override {}
    int32_t GetMillis() override { return static_cast<int32_t>(static_cast<uint32_t>(clock_)); }
    void Sleep(int millis) override { AdvanceClock(millis); }
    LocalDateTime GetLocalDateTime() override { return dateTime_; }

    // ---- clock and display ----
    // Also mixes the sound of the time that passed (into the WAV sink when one is open), so the
    // sound follows the virtual clock sample for sample.
    void AdvanceClock(int millis);
    // Milliseconds added to the clock by every PresentFrame (0 by default: the caller advances).
    void SetClockStepPerPresent(int millis) { clockStep_ = millis; }
    void SetDisplayInfo(const DisplayInfo& info) { display_ = info; }
    // The full-screen modes on offer (by default the desktop size at 32 bits).
    void SetDisplayModes(std::vector<DisplayMode> modes) { displayModes_ = std::move(modes); }
    void SetLocalDateTime(const LocalDateTime& dt) { dateTime_ = dt; }

    // ---- frames and captures ----
    int FramesPresented() const { return framesPresented_; }
    // Writes the composed picture of frame `frame` to a PNG file when that frame is presented.
    void RequestScreenshot(int frame, const std::string& path);
    // Captures that could not be written.
    const std::vector<std::string>& FailedScreenshots() const { return failedShots_; }

    // ---- input ----
    bool LoadInputScript(const std::string& path, std::string* error);
    void AddScriptedEvents(const std::vector<ScriptedEvent>& events);
    void InjectMouseMove(int x, int y) {
        inputArrived_ = true;
        SetMouseState(x, y);
    }
    void InjectMouseButton(int bit, bool down) {
        inputArrived_ = true;
        SetMouseButton(bit, down);
    }
    void InjectWheel(int notches) {
        inputArrived_ = true;
        AddWheel(notches);
    }
    void InjectKey(int scanCode, bool down);
    void InjectPadButton(int button, bool down) {
        inputArrived_ = true;
        SetPadButton(button, down);
    }
    void InjectDroppedFile(const std::string& utf8Path) {
        inputArrived_ = true;
        PushDroppedFile(utf8Path);
    }
    void InjectWindowActive(bool active) {
        inputArrived_ = true;
        SetActive(active);
    }
    // PumpMessages returns -1 from now on, as after closing a window.
    void RequestClose() { closed_ = true; }

    // Addresses given to OpenUrl (nothing is launched headless).
    const std::vector<std::string>& OpenedUrls() const { return openedUrls_; }

  protected:
    int LaunchUrl(const std::string& url) override;

  private:
    // Writes the captures asked for at `frame` from the back buffer.
    void WriteScreenshots(int frame);
    // Applies the scripted events and releases that fall on `frame`.
    void ApplyFrameInput(int frame);

    int64_t clock_ = 0;
    int clockStep_ = 0;
    DisplayInfo display_;
    std::vector<DisplayMode> displayModes_{{1920, 1080, 32, 60}};
    LocalDateTime dateTime_{2000, 1, 1, 0, 0, 0};
    int framesPresented_ = 0;
    bool closed_ = false;
    // Input came after the last present (scripted for the coming frame, or injected).
    bool inputArrived_ = false;
    std::multimap<int, std::string> screenshots_;
    std::vector<std::string> failedShots_;
    std::multimap<int, ScriptedEvent> script_;
    // Releases due at a frame: mouse button bits (negative) or scan codes (positive).
    std::multimap<int, int> releases_;
    std::multimap<int, int> padReleases_;
    std::vector<std::string> openedUrls_;
};

}  // namespace velt
