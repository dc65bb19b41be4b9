/*
 * Copies the first (blue) byte of each BGRA pixel into a grey picture, or returns an empty picture
 * when a size is non-positive or the span is too short.
 */
#include "text/glyph_atlas.h"

namespace velt {

GreyPicture GreyPictureFromPixels(std::span<const uint8_t> bgra, int width, int height) {
    GreyPicture picture;
    if (width <= 0 || height <= 0 ||
        bgra.size() / 4 / static_cast<size_t>(width) < static_cast<size_t>(height))
        return picture;
    picture.width = width;
    picture.height = height;
    picture.grey.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < picture.grey.size(); ++i) picture.grey[i] = bgra[i * 4];
    return picture;
}

}  // namespace velt
