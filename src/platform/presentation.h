// How the composed picture (the back buffer) is shown in a window or on a whole display: the
// scaling choice, where the picture lands in the window's drawable area, and how pointer
// positions in the window map back to back-buffer pixels. Pure functions, independent of the
// renderer that carries them out, so every backend shows and maps the picture the same way.
//
// The scaling choices:
//  - sharp (the default): the picture fills as much of the window as its aspect allows. It is
//    first enlarged by the largest whole factor that fits, pixel for pixel (nearest neighbour),
//    and only the remaining fraction is filtered linearly. Whole-factor sizes are therefore
//    exact, and other sizes keep crisp pixels with at most one blended output pixel between
//    neighbours, instead of the blur of a plain linear stretch.
//  - smooth: one linear (bilinear) stretch to the same rectangle.
//  - integer: the largest whole factor that fits, nearest neighbour, centred with black bars
//    around it; every picture pixel becomes an exact square. A window smaller than the picture
//    cannot hold a whole factor; the picture is then shrunk to fit as with smooth.
#pragma once

#include <optional>
#include <string_view>

namespace velt {

enum class ScaleMode { kSharp, kSmooth, kInteger };

// "sharp", "smooth", "integer"; nothing for other words.
std::optional<ScaleMode> ParseScaleMode(std::string_view word);
const char* ScaleModeName(ScaleMode mode);

struct PresentRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PresentRect&) const = default;
};

// What the renderer does with a back buffer of `bufferW` x `bufferH` pixels.
struct PresentLayout {
    PresentRect dest;     // the picture's rectangle in drawable (output) pixels
    int prescale = 1;     // whole factor applied first by repeating pixels (nearest neighbour)
    bool linear = false;  // the step from the prescaled size to `dest` is filtered linearly;
                          // false: `dest` is exactly `prescale` times the buffer
    bool operator==(const PresentLayout&) const = default;
};

// The layout for a drawable area of `outputW` x `outputH` pixels (the renderer's output size,
// which is larger than the window size on high-DPI displays).
PresentLayout LayoutPresentation(ScaleMode mode, int bufferW, int bufferH, int outputW,
                                 int outputH);

// The window's size in window coordinates (what pointer events use) and in drawable pixels.
struct WindowGeometry {
    int windowW = 0, windowH = 0;
    int outputW = 0, outputH = 0;
};

// A pointer position in window coordinates as a back-buffer pixel (rounded down). Positions over
// the black bars map outside the buffer (negative or past its size), as the engine expects for a
// pointer beside the picture.
void WindowToBuffer(const PresentLayout& layout, int bufferW, int bufferH,
                    const WindowGeometry& geometry, int windowX, int windowY, int* bufferX,
                    int* bufferY);

// The window position at the centre of a back-buffer pixel (to move the pointer there).
void BufferToWindow(const PresentLayout& layout, int bufferW, int bufferH,
                    const WindowGeometry& geometry, int bufferX, int bufferY, int* windowX,
                    int* windowY);

}  // namespace velt
