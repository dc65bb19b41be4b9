/*
 * Parses input scripts, drives a virtual frame clock and applies scripted or injected input for
 * the headless media layer. ParseInputScript splits the text into lines and hands each to
 * ParseLine, which reads the words with NextWord, ToInt and Trimmed. HeadlessMedia keeps the
 * parsed events in a multimap keyed by frame. ApplyFrameInput fires the events of a frame and
 * queues their releases for later frames. MediaInit applies frame 0, then each PresentFrame or
 * quiet frame writes the captures of the frame just composed, steps the clock and applies the next
 * frame's input. Input arriving in any of these ways sets the flag that ends WaitQuietFrames.
 */
#include "platform/headless_media.h"

#include <charconv>
#include <sstream>

#include "base/file_io.h"
#include "base/log.h"
#include "platform/image_file.h"
#include "platform/key_names.h"

namespace velt {
namespace {

// Accepts only a whole word that is a decimal int: an empty word, trailing characters such as
// "12x" or a value out of int range all return false.
bool ToInt(std::string_view s, int* out) {
    if (s.empty()) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Splits off the next space-separated word of `rest`.
std::string_view NextWord(std::string_view& rest) {
    // Leaves `rest` starting at the separator after the word, so "  12 click 3" yields "12" with "
    // click 3" left; an all-blank `rest` becomes empty.
    size_t b = rest.find_first_not_of(" \t");
    if (b == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(b);
    size_t e = rest.find_first_of(" \t");
    std::string_view w = rest.substr(0, e);
    rest.remove_prefix(e == std::string_view::npos ? rest.size() : e);
    return w;
}

std::string_view Trimmed(std::string_view s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    // A trailing carriage return is dropped as well, so scripts with CRLF line ends parse the
    // same.
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

bool ParseLine(std::string_view line, ScriptedEvent* ev, std::string* why) {
    using K = ScriptedEvent::Kind;
    std::string_view rest = line;
    // Negative frames are rejected, since frames are counted from 0.
    if (!ToInt(NextWord(rest), &ev->frame) || ev->frame < 0) {
        *why = "expected a frame number";
        return false;
    }
    const std::string_view verb = NextWord(rest);
    auto twoInts = [&](K kind) {
        ev->kind = kind;
        // Any word after X Y fails the line instead of being ignored, as with every verb here.
        if (!ToInt(NextWord(rest), &ev->x) || !ToInt(NextWord(rest), &ev->y) ||
            !Trimmed(rest).empty()) {
            *why = "expected X Y";
            return false;
        }
        return true;
    };
    auto oneInt = [&](K kind) {
        ev->kind = kind;
        if (!ToInt(NextWord(rest), &ev->value) || !Trimmed(rest).empty()) {
            *why = "expected a number";
            return false;
        }
        return true;
    };
    if (verb == "click") return twoInts(K::kClick);
    if (verb == "rclick") return twoInts(K::kRightClick);
    if (verb == "tap") return twoInts(K::kTap);
    if (verb == "rtap") return twoInts(K::kRightTap);
    if (verb == "move") return twoInts(K::kMove);
    if (verb == "wheel") return oneInt(K::kWheel);
    if (verb == "hold-ctrl") {
        if (!oneInt(K::kHoldCtrl)) return false;
        // Zero frames would queue the Ctrl release on the same frame as the press.
        if (ev->value < 1) {
            *why = "hold-ctrl needs at least 1 frame";
            return false;
        }
        return true;
    }
    if (verb == "key" || verb == "tap-key") {
        ev->kind = verb == "key" ? K::kKey : K::kKeyTap;
        const std::string_view name = NextWord(rest);
        ev->value = ScanCodeFromName(name);
        if (ev->value < 0 || !Trimmed(rest).empty()) {
            *why = "unknown key \"" + std::string(name) + "\"";
            return false;
        }
        return true;
    }
    if (verb == "text" || verb == "menu") {
        ev->kind = verb == "text" ? K::kText : K::kMenu;
        ev->text = std::string(Trimmed(rest));
        if (ev->text.empty()) {
            *why = "expected text";
            return false;
        }
        return true;
    }
    if (verb == "pad") {
        ev->kind = K::kPad;
        const std::string_view name = NextWord(rest);
        ev->value = PadButtonFromName(name);
        if (ev->value < 0 || !Trimmed(rest).empty()) {
            *why = "unknown pad button \"" + std::string(name) + "\"";
            return false;
        }
        return true;
    }
    if (verb == "focus") {
        ev->kind = K::kFocus;
        const std::string_view how = NextWord(rest);
        if ((how != "in" && how != "out") || !Trimmed(rest).empty()) {
            *why = "expected focus in or focus out";
            return false;
        }
        ev->value = how == "in" ? 1 : 0;
        return true;
    }
    if (verb == "close") {
        ev->kind = K::kClose;
        // The comma expression stores the reason and then yields false.
        return Trimmed(rest).empty() || (*why = "unexpected words after close", false);
    }
    *why = "unknown event \"" + std::string(verb) + "\"";
    return false;
}

}  // namespace

bool ParseInputScript(std::string_view text, std::vector<ScriptedEvent>* events,
                      std::string* error) {
    // Blank and comment lines are counted too, so "line N" matches the script's own line numbers.
    int lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        const size_t nl = text.find('\n');
        std::string_view line = Trimmed(text.substr(0, nl));
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (line.empty() || line[0] == '#') continue;
        ScriptedEvent ev;
        std::string why;
        // Parsing stops at the first bad line; events from earlier lines stay in `events`.
        if (!ParseLine(line, &ev, &why)) {
            if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        }
        events->push_back(std::move(ev));
    }
    return true;
}

HeadlessMedia::HeadlessMedia() = default;

int HeadlessMedia::MediaInit() {
    // The back buffer must exist before input is applied, because AddScriptedEvents treats a
    // non-empty back buffer as the sign of a running layer.
    CreateBackBuffer();
    ApplyFrameInput(0);
    return 0;
}

void HeadlessMedia::MediaShutdown() {
    DeleteAllImages();
    DeleteAllPixelBuffers();
}

int HeadlessMedia::PumpMessages() {
    return closed_ ? -1 : 0;
}

void HeadlessMedia::WriteScreenshots(int frame) {
    auto [first, last] = screenshots_.equal_range(frame);
    for (auto it = first; it != last; ++it) {
        std::string err;
        if (!SaveSurfacePng(BackBuffer(), it->second, &err)) {
            LogError("cannot write the capture " + it->second + ": " + err);
            failedShots_.push_back(it->second);
        }
    }
}

int HeadlessMedia::PresentFrame() {
    // The captures are written under the frame number before it is incremented, so a request for
    // frame F gets the picture composed before the (F + 1)-th present.
    WriteScreenshots(framesPresented_);
    ++framesPresented_;
    CountPresent(true);
    AdvanceClock(clockStep_);
    // The flag is cleared before the next frame's input is applied, so it reports only the input
    // of the coming frame.
    inputArrived_ = false;
    ApplyFrameInput(framesPresented_);
    return 0;
}

int HeadlessMedia::WaitQuietFrames(int frames) {
    // A caller that moves the clock itself keeps every frame.
    if (clockStep_ <= 0) return 0;
    int passed = 0;
    while (passed < frames && !inputArrived_ && !closed_) {
        // The frame is shown as it would have been drawn: the same picture as the last one.
        WriteScreenshots(framesPresented_);
        ++framesPresented_;
        ++passed;
        // Counted as slept rather than presented, though captures and input advance just as in
        // PresentFrame.
        CountSlept(1);
        AdvanceClock(clockStep_);
        ApplyFrameInput(framesPresented_);
    }
    return passed;
}

void HeadlessMedia::AdvanceClock(int millis) {
    // A zero or negative step leaves the clock as it is, but the mixer is still brought up to the
    // current time.
    if (millis > 0) clock_ += millis;
    mixer().AdvanceTo(clock_);  // the sound of the elapsed game time
}

void HeadlessMedia::RequestScreenshot(int frame, const std::string& path) {
    screenshots_.emplace(frame, path);
}

bool HeadlessMedia::LoadInputScript(const std::string& path, std::string* error) {
    // A file that cannot be read, or a script with one bad line, adds no events at all, since
    // events are parsed into a local list first.
    auto data = ReadWholeFile(path);
    if (!data) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::vector<ScriptedEvent> events;
    std::string why;
    if (!ParseInputScript(
            std::string_view(reinterpret_cast<const char*>(data->data()), data->size()), &events,
            &why)) {
        if (error) *error = path + ": " + why;
        return false;
    }
    AddScriptedEvents(events);
    return true;
}

void HeadlessMedia::AddScriptedEvents(const std::vector<ScriptedEvent>& events) {
    // Events for a frame that has already been presented are kept but never applied, because input
    // is applied only for the frame being composed and those after it.
    for (const auto& e : events) script_.emplace(e.frame, e);
    // Once running, events of the frame being composed take effect at once (the frame's own
    // events and releases have already been applied and removed).
    if (!BackBuffer().empty()) ApplyFrameInput(framesPresented_);
}

void HeadlessMedia::InjectKey(int scanCode, bool down) {
    inputArrived_ = true;
    SetKeyState(scanCode, down);
    // A press also goes to text input, so an injected key can type into a focused field.
    if (down) PressTextInputKey(scanCode);
}

void HeadlessMedia::ApplyFrameInput(int frame) {
    using K = ScriptedEvent::Kind;
    // Pending releases also count as input, so a waiting caller wakes when a held key or button
    // lets go.
    if (releases_.count(frame) || padReleases_.count(frame) || script_.count(frame))
        inputArrived_ = true;
    auto [rFirst, rLast] = releases_.equal_range(frame);
    for (auto it = rFirst; it != rLast; ++it) {
        // Releases run before the frame's new presses, so a key let go and pressed again on the
        // same frame ends up held.
        if (it->second < 0) {
            SetMouseButton(-it->second, false);
        } else {
            SetKeyState(it->second, false);
        }
    }
    // Erasing only after the loop keeps the equal_range iterators valid while they are walked.
    releases_.erase(frame);
    auto [pFirst, pLast] = padReleases_.equal_range(frame);
    for (auto it = pFirst; it != pLast; ++it) SetPadButton(it->second, false);
    padReleases_.erase(frame);
    auto [first, last] = script_.equal_range(frame);
    for (auto it = first; it != last; ++it) {
        const ScriptedEvent& e = it->second;
        switch (e.kind) {
            case K::kClick:
            case K::kRightClick: {
                const int bit = e.kind == K::kClick ? kMouseLeft : kMouseRight;
                SetMouseState(e.x, e.y);
                SetMouseButton(bit, true);
                // The release is queued for the next frame with the button bit negated, which
                // tells it apart from a scan code. Example: "4 click 10 20" holds the left button
                // through frame 4 and lets it go when frame 5's input is applied.
                releases_.emplace(frame + 1, -bit);
                break;
            }
            case K::kTap:
            case K::kRightTap: {
                const int bit = e.kind == K::kTap ? kMouseLeft : kMouseRight;
                SetMouseState(e.x, e.y);
                SetMouseButton(bit, true);
                // Press and release happen in one step, so no composed frame ever sees the button
                // down.
                SetMouseButton(bit, false);
                break;
            }
            case K::kMove:
                SetMouseState(e.x, e.y);
                break;
            case K::kKey:
                InjectKey(e.value, true);
                releases_.emplace(frame + 1, e.value);
                break;
            case K::kKeyTap:
                InjectKey(e.value, true);
                InjectKey(e.value, false);
                break;
            case K::kWheel:
                AddWheel(e.value);
                break;
            case K::kHoldCtrl:
                SetKeyState(key::kLeftCtrl, true);
                // The release falls N frames on: "5 hold-ctrl 3" holds Ctrl through frames 5, 6
                // and 7 and lets go at 8.
                releases_.emplace(frame + e.value, key::kLeftCtrl);
                break;
            case K::kText:
                TypeText(e.text);
                break;
            case K::kMenu:
                ChooseMenuItem(e.text);
                break;
            case K::kClose:
                closed_ = true;
                break;
            case K::kPad:
                SetPadButton(e.value, true);
                padReleases_.emplace(frame + 1, e.value);
                break;
            case K::kFocus:
                SetActive(e.value != 0);
                // Losing the focus also lets go of every held input; releases already queued still
                // run later.
                if (e.value == 0) ReleaseAllInput();
                break;
        }
    }
    // The frame's events are removed once done, so applying the same frame again later does
    // nothing.
    script_.erase(frame);
}

int HeadlessMedia::LaunchUrl(const std::string& url) {
    // Each address is only recorded for OpenedUrls, and the call always reports success.
    openedUrls_.push_back(url);
    return 0;
}

}  // namespace velt
