// The pixel work of the gallery pages on media-layer buffers (kept apart from the screen, whose
// text drawing uses the glyph writer's pixel view).
#pragma once

#include "platform/media_layer.h"

namespace velt::viewer_pixels {

void Blend(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src);
void BlendRect(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src,
               int left, int top, int width, int height);
void Grey(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src);

}  // namespace velt::viewer_pixels
