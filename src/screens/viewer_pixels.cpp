/*
 * Thin wrappers that hand the gallery pages' pixel work to the shared pixel routines. Blend and
 * BlendRect composite a source buffer, or a rectangle of it, over a destination at (x, y), and
 * Grey copies the source as grey.
 */
#include "screens/viewer_pixels.h"

#include "scene/pixel_routines.h"

namespace velt::viewer_pixels {

void Blend(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src) {
    BlendOver(media, dst, x, y, src);
}

void BlendRect(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src,
               int left, int top, int width, int height) {
    BlendOverRect(media, dst, x, y, src, left, top, width, height);
}

void Grey(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src) {
    CopyAsGrey(media, dst, x, y, 0, src);
}

}  // namespace velt::viewer_pixels
