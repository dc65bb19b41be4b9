// A picture a system screen loads from the game's archives: its pixel buffer, kept for copying
// rectangles out of it, and the image drawn from it.
#pragma once

#include <functional>
#include <string>

#include "platform/media_layer.h"
#include "text/glyph_text.h"

namespace velt {

struct ScreenPart {
    PixelBufferHandle buffer = -1;
    ImageHandle image = -1;
    int width = 0, height = 0;
};

// Loads a picture by name; -1 when the archives have none.
using PictureLoader = std::function<PixelBufferHandle(const std::string&)>;

// The picture with its image; an empty part (handles -1) when it is missing or there is no loader.
ScreenPart LoadScreenPart(MediaLayer& media, const PictureLoader& load, const std::string& name);
// Frees the image and the buffer, and empties the part.
void FreeScreenPart(MediaLayer& media, ScreenPart& part);
// Frees an image and the buffer it was made from, each when there is one, and sets both to -1.
void FreeBufferAndImage(MediaLayer& media, PixelBufferHandle& buffer, ImageHandle& image);

// The pixels of a buffer to draw into; no data for a handle the media layer does not know.
PixelView PixelBufferView(MediaLayer& media, PixelBufferHandle buffer);

}  // namespace velt
