/*
 * Runs the staff roll. Start sizes a ring of line slots from the screen height and switches to
 * roll mode. AddLine renders each script line into its own pixel buffer and image, placed at
 * kLineStartY. Frame runs Step one or more times per frame; Step raises the lines, fades them near
 * the top, cross-fades the two picture layers and raises the continue flag each time the timer
 * passes interval × 10. End starts a kEndingFrames fade that Draw applies to everything, after
 * which Frame frees all and calls finished; Abort frees everything at once.
 */
#include "minigames/staff_roll.h"

#include <algorithm>

#include "script/run_states.h"
#include "script/state_words.h"

namespace velt {
namespace {

// Slots added beyond the lines that fit the screen: for a screen 600 high with 40-pixel lines, 600
// / 40 + 10 = 25 slots.
constexpr int kExtraSlots = 10;
constexpr int kLinePadding = 20;     // added to the text's width
constexpr int kLineExtraHeight = 4;  // added to the line height
constexpr int kMaxLineWidth = 4096;  // a line picture never grows past this
constexpr int kTextLeft = kLinePadding / 2;
constexpr int kTextTop = 2;

}  // namespace

StaffRoll::StaffRoll(MediaLayer& media, GameState& state, VariableStore& vars, StaffRollLinks links)
    : media_(media), state_(state), vars_(vars), links_(std::move(links)) {}

StaffRoll::~StaffRoll() {
    FreeAll();
}

void StaffRoll::Start(int centreX, int interval, int lineHeight) {
    FreeAll();
    centreX_ = centreX;
    interval_ = interval;
    // Kept at least 1 so the slot count below never divides by zero.
    lineHeight_ = std::max(1, lineHeight);
    lines_.assign(static_cast<size_t>(std::max(0, state_.screenHeight) / lineHeight_ + kExtraSlots),
                  Line{});
    nextSlot_ = 0;
    newer_ = 0;
    timer_ = 0;
    fast_ = false;
    paused_ = false;
    ending_ = false;
    endingFrames_ = 0;
    active_ = true;
    continue_ = true;
    vars_.SetS(sword::kWindowShown, 0);
    vars_.SetS(sword::kMusicPlayOnce, 1);
    state_.gameMode = mode::kRoll;
    if (links_.started) links_.started();
}

void StaffRoll::End() {
    // Ignored while inactive or already fading, so the ending callback fires once for each fade.
    if (!active_ || ending_) return;
    // The lines' pictures are no longer needed; their images stay for the fade.
    for (Line& line : lines_) FreeLine(line, true);
    ending_ = true;
    endingFrames_ = 0;
    continue_ = false;
    if (links_.ending) links_.ending();
}

void StaffRoll::Abort() {
    // Frees before the active check, so a call while inactive still releases anything left.
    FreeAll();
    if (!active_) return;
    active_ = false;
    ending_ = false;
    continue_ = false;
    // Script mode comes back only if roll mode is still set; any other mode is left alone.
    if (state_.gameMode == mode::kRoll) state_.gameMode = mode::kScript;
    if (links_.ending) links_.ending();
}

void StaffRoll::AddLine(const std::string& text) {
    if (!active_ || lines_.empty()) return;
    // The script now waits for the next timer pass; a pause also ends here, when the next line
    // arrives.
    continue_ = false;
    paused_ = false;
    Line& line = lines_[nextSlot_];
    // The slots form a ring: the oldest slot is reused and FreeLine drops whatever it held.
    nextSlot_ = (nextSlot_ + 1) % lines_.size();
    FreeLine(line);
    // A blank line only uses up its slot.
    if (text.empty()) return;
    const int font = links_.fontSize ? links_.fontSize() : 24;
    // A width estimate of half the font size per byte plus padding: 20 bytes at size 24 give 20 *
    // 12 + 20 = 260, capped at 4096.
    const int width =
        std::min(kMaxLineWidth, static_cast<int>(text.size()) * font / 2 + kLinePadding);
    const int height = lineHeight_ + kLineExtraHeight;
    line.buffer = media_.CreatePixelBuffer(width, height);
    if (line.buffer < 0) return;
    if (links_.drawText) links_.drawText(line.buffer, text, kTextLeft, kTextTop, font - 2);
    line.image = media_.CreateImageFromPixels(line.buffer);
    line.width = width;
    // Centred: a 260-wide line starts 130 pixels left of centreX_.
    line.x = centreX_ - width / 2;
    line.y = kLineStartY;
    line.opacity = 1;
}

void StaffRoll::ShowPicture(const std::string& name) {
    if (!active_ || ending_) return;
    // The previous newer layer becomes the older one and fades out while this one fades in from 0.
    newer_ ^= 1;
    Layer& layer = layers_[static_cast<size_t>(newer_)];
    FreeLayer(layer);
    layer.opacity = 0;
    if (!links_.loadPicture) return;
    layer.buffer = links_.loadPicture(name);
    if (layer.buffer >= 0) layer.image = media_.CreateImageFromPixels(layer.buffer);
}

void StaffRoll::Click() {
    if (active_ && vars_.TestE(eword::kGameCleared)) fast_ = true;
}

void StaffRoll::Frame() {
    if (!active_) return;
    // Fast mode takes kFastSteps steps a frame, except during the closing fade; otherwise one step
    // plus one for each late frame, so framesLate 2 gives 3 steps.
    const int steps = fast_ && !ending_ ? kFastSteps : 1 + std::max(0, state_.framesLate);
    for (int i = 0; i < steps; ++i) Step();
    if (!ending_) return;
    continue_ = false;
    if (++endingFrames_ < kEndingFrames) return;
    FreeAll();
    active_ = false;
    ending_ = false;
    if (links_.finished) links_.finished();
}

void StaffRoll::Step() {
    // With interval 30 the threshold is 300: the timer reaches 166, then 332, so the script reads
    // on every second step.
    timer_ += kTimerGain;
    if (!paused_) {
        for (Line& line : lines_) {
            if (line.image < 0) continue;
            line.y -= 1;
            line.opacity = std::min(255, line.opacity + 2);
            // Inside the top 128 pixels opacity follows the height, 2 × y: at y 100 it is 200, at
            // y 1 it is 2; at 0 the line is freed.
            if (line.y < kFadeTop) line.opacity = 2 * std::max(0, line.y);
            if (line.y <= 0) FreeLine(line);
        }
    }
    Layer& newer = layers_[static_cast<size_t>(newer_)];
    Layer& older = layers_[static_cast<size_t>(newer_ ^ 1)];
    // One opacity unit per step, so a full cross-fade takes 255 steps.
    newer.opacity = std::min(255, newer.opacity + 1);
    older.opacity = std::max(0, older.opacity - 1);
    if (timer_ > interval_ * 10) {
        continue_ = true;
        timer_ = 0;
    }
}

void StaffRoll::Draw() {
    if (!active_) return;
    // f falls from 256 to 0 over the closing fade and scales every opacity below; outside the fade
    // it is 256, a factor of 1.
    const int f = ending_ ? std::max(0, kEndingFrames - endingFrames_) : kEndingFrames;
    const int x0 = state_.screenOffsetX, y0 = state_.screenOffsetY;
    const Layer& newer = layers_[static_cast<size_t>(newer_)];
    const Layer& older = layers_[static_cast<size_t>(newer_ ^ 1)];
    if (older.image >= 0) {
        media_.SetBlendMode(0, ending_ ? 255 * f / kEndingFrames : 255);
        media_.DrawImage(x0, y0, older.image, false);
    }
    if (newer.image >= 0) {
        media_.SetBlendMode(0, newer.opacity * f / kEndingFrames);
        media_.DrawImage(x0, y0, newer.image, true);
    }
    for (const Line& line : lines_) {
        if (line.image < 0) continue;
        media_.SetBlendMode(0, line.opacity * f / kEndingFrames);
        media_.DrawImage(x0 + line.x, y0 + line.y, line.image, true);
    }
    // The blend is reset so later drawing is not faded.
    media_.SetBlendMode(0, 255);
}

bool StaffRoll::IsAnimating() const {
    if (!active_) return false;
    if (ending_) return true;
    const Layer& newer = layers_[static_cast<size_t>(newer_)];
    const Layer& older = layers_[static_cast<size_t>(newer_ ^ 1)];
    if ((newer.image >= 0 && newer.opacity < 255) || (older.image >= 0 && older.opacity > 0))
        return true;
    return std::any_of(lines_.begin(), lines_.end(), [](const Line& l) { return l.image >= 0; });
}

// With keepImage only the pixels go; the image and position stay so the closing fade can still
// draw the line.
void StaffRoll::FreeLine(Line& line, bool keepImage) {
    if (line.buffer >= 0) media_.DeletePixelBuffer(line.buffer);
    line.buffer = -1;
    if (keepImage) return;
    if (line.image >= 0) media_.DeleteImage(line.image);
    line = Line{};
}

void StaffRoll::FreeLayer(Layer& layer) {
    if (layer.image >= 0) media_.DeleteImage(layer.image);
    if (layer.buffer >= 0) media_.DeletePixelBuffer(layer.buffer);
    layer = Layer{};
}

void StaffRoll::FreeAll() {
    for (Line& line : lines_) FreeLine(line);
    for (Layer& layer : layers_) FreeLayer(layer);
}

}  // namespace velt
