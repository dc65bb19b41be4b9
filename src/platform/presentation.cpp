/*
 * Computes where and how the back buffer is drawn in the drawable area for each scale mode, and
 * converts positions between window coordinates and back-buffer pixels through that layout.
 * LayoutPresentation picks a whole-factor prescale and a centred rectangle, falling back to the
 * aspect-preserving fit from FitRect. The two mapping functions take that layout together with a
 * WindowGeometry: they scale between window and output pixels, then between the picture's
 * rectangle and the buffer. Nothing is stored; every result comes only from the arguments.
 */
#include "platform/presentation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velt {

// An exact, case-sensitive match, so "Sharp" or " sharp" gives nothing.
std::optional<ScaleMode> ParseScaleMode(std::string_view word) {
    if (word == "sharp") return ScaleMode::kSharp;
    if (word == "smooth") return ScaleMode::kSmooth;
    if (word == "integer") return ScaleMode::kInteger;
    return std::nullopt;
}

const char* ScaleModeName(ScaleMode mode) {
    switch (mode) {
        case ScaleMode::kSmooth:
            return "smooth";
        case ScaleMode::kInteger:
            return "integer";
        case ScaleMode::kSharp:
        // Any value outside the enum gets the default mode's name, so the result is never null.
        default:
            return "sharp";
    }
}

namespace {

// The largest rectangle of the buffer's aspect inside the output, centred.
PresentRect FitRect(int bufferW, int bufferH, int outputW, int outputH) {
    PresentRect r;
    // Compare bufferW / bufferH with outputW / outputH without rounding.
    const int64_t wide = static_cast<int64_t>(outputW) * bufferH;
    const int64_t tall = static_cast<int64_t>(outputH) * bufferW;
    if (wide <= tall) {
        r.width = outputW;
        // Adding half the divisor before dividing rounds half up instead of truncating.
        r.height = static_cast<int>((static_cast<int64_t>(outputW) * bufferH * 2 + bufferW) /
                                    (2 * static_cast<int64_t>(bufferW)));
    } else {
        r.height = outputH;
        r.width = static_cast<int>((static_cast<int64_t>(outputH) * bufferW * 2 + bufferH) /
                                   (2 * static_cast<int64_t>(bufferH)));
    }
    // Keeps at least one pixel when a very thin output rounds the other side to zero, and never
    // exceeds the output.
    r.width = std::clamp(r.width, 1, std::max(1, outputW));
    r.height = std::clamp(r.height, 1, std::max(1, outputH));
    r.x = (outputW - r.width) / 2;
    r.y = (outputH - r.height) / 2;
    return r;
}

}  // namespace

PresentLayout LayoutPresentation(ScaleMode mode, int bufferW, int bufferH, int outputW,
                                 int outputH) {
    PresentLayout layout;
    // Any non-positive size gives an unscaled rectangle at the origin, with negative buffer sizes
    // taken as zero.
    if (bufferW <= 0 || bufferH <= 0 || outputW <= 0 || outputH <= 0) {
        layout.dest = {0, 0, std::max(0, bufferW), std::max(0, bufferH)};
        return layout;
    }
    // Zero when the output is smaller than the buffer in either direction. Example: 640x480 in
    // 1920x1080 gives min(3, 2) = 2.
    const int whole = std::min(outputW / bufferW, outputH / bufferH);
    // Integer mode with a factor of at least 1: dest is exactly whole times the buffer, centred,
    // and linear stays false. With a factor of 0 it falls through and is fitted like smooth, with
    // prescale 1.
    if (mode == ScaleMode::kInteger && whole >= 1) {
        layout.prescale = whole;
        layout.dest.width = bufferW * whole;
        layout.dest.height = bufferH * whole;
        layout.dest.x = (outputW - layout.dest.width) / 2;
        layout.dest.y = (outputH - layout.dest.height) / 2;
        return layout;
    }
    layout.dest = FitRect(bufferW, bufferH, outputW, outputH);
    // Example for sharp: 640x480 in 1920x1080 fits to 1440x1080 with prescale 2 (1280x960), so
    // linear is true. Smooth keeps prescale 1, so it is linear unless the fit equals the buffer
    // size.
    layout.prescale = mode == ScaleMode::kSharp ? std::max(1, whole) : 1;
    layout.linear = layout.dest.width != bufferW * layout.prescale ||
                    layout.dest.height != bufferH * layout.prescale;
    return layout;
}

void WindowToBuffer(const PresentLayout& layout, int bufferW, int bufferH, const WindowGeometry& g,
                    int windowX, int windowY, int* bufferX, int* bufferY) {
    // A zero window size keeps window and output coordinates equal instead of dividing by zero.
    const double toOutX = g.windowW > 0 ? static_cast<double>(g.outputW) / g.windowW : 1.0;
    const double toOutY = g.windowH > 0 ? static_cast<double>(g.outputH) / g.windowH : 1.0;
    // The pointer's output pixel, then its place in the picture's rectangle.
    const double ox = (windowX + 0.5) * toOutX - layout.dest.x;
    const double oy = (windowY + 0.5) * toOutY - layout.dest.y;
    const double sx = layout.dest.width > 0 ? static_cast<double>(bufferW) / layout.dest.width : 1;
    const double sy =
        layout.dest.height > 0 ? static_cast<double>(bufferH) / layout.dest.height : 1;
    // floor instead of truncation, so points left of or above the picture become negative rather
    // than 0.
    if (bufferX) *bufferX = static_cast<int>(std::floor(ox * sx));
    if (bufferY) *bufferY = static_cast<int>(std::floor(oy * sy));
}

void BufferToWindow(const PresentLayout& layout, int bufferW, int bufferH, const WindowGeometry& g,
                    int bufferX, int bufferY, int* windowX, int* windowY) {
    const double toWinX = g.outputW > 0 ? static_cast<double>(g.windowW) / g.outputW : 1.0;
    const double toWinY = g.outputH > 0 ? static_cast<double>(g.windowH) / g.outputH : 1.0;
    // The centre of the buffer pixel in output pixels; the max with 1 avoids dividing by zero.
    const double ox = layout.dest.x + (bufferX + 0.5) * layout.dest.width / std::max(1, bufferW);
    const double oy = layout.dest.y + (bufferY + 0.5) * layout.dest.height / std::max(1, bufferH);
    if (windowX) *windowX = static_cast<int>(std::floor(ox * toWinX));
    if (windowY) *windowY = static_cast<int>(std::floor(oy * toWinY));
}

}  // namespace velt
