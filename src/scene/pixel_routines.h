// CPU pixel routines used to compose pictures before they become images: merged sprite sets,
// zoom backgrounds, choice buttons, thumbnails, greyed gallery pictures, debug panels, and the
// generated 8-bit transition rules.
//
// 32-bit buffers hold pixels as bytes B, G, R, A, rows top to bottom, packed (width * 4 bytes per
// row). Blending uses c = ((255 - a) * c_dst + a * c_src) >> 8, so a fully opaque source pixel
// comes out one step darker (s - 1 for s >= 1); that is how these pictures have always looked and
// is kept on purpose.
//
// Every routine clips against both buffers, so no position or rectangle can write outside the
// destination or read outside the source. The core routines work on plain views; the overloads
// taking a MediaLayer and handles look the buffers up and return 1 when a handle is invalid.
#pragma once

#include <cstdint>

#include "platform/media_layer.h"

namespace velt {

// A 32-bit B,G,R,A buffer (or an 8-bit one for the rule painters), rows packed.
struct PixelView {
    uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
};

struct ConstPixelView {
    const uint8_t* data = nullptr;
    int width = 0;
    int height = 0;

    ConstPixelView() = default;
    ConstPixelView(const uint8_t* d, int w, int h) : data(d), width(w), height(h) {}
    ConstPixelView(PixelView v) : data(v.data), width(v.width), height(v.height) {}  // NOLINT
};

// ---- 32-bit routines on views ----

// Blends src over dst with its top-left corner at (x, y). Source pixels with alpha 0 leave the
// destination as it is; the destination's alpha is never changed.
void BlendOver(PixelView dst, int x, int y, ConstPixelView src);

// As BlendOver, and the destination's alpha becomes max(A_dst, A_src) where a pixel is drawn.
void BlendOverKeepMax(PixelView dst, int x, int y, ConstPixelView src);

// With greyFlag 0, writes (B + G + R) / 3 of each source pixel into B, G and R of the destination
// (alpha unchanged); any other flag draws nothing.
void CopyAsGrey(PixelView dst, int x, int y, int greyFlag, ConstPixelView src);

// Blends a placed picture. Meant for a source lying inside the destination; one that does not is
// clipped like BlendOver rather than written out of bounds.
void BlendOverAt(PixelView dst, int x, int y, ConstPixelView src);

// Blends the source rectangle (left, top, width, height), clipped to the source, with its
// top-left corner at (x, y).
void BlendOverRect(PixelView dst, int x, int y, ConstPixelView src, int left, int top, int width,
                   int height);

// Cross-blends src into dst through mask: w = the mask pixel's blue byte; w = 0 leaves the pixel;
// otherwise all four bytes become ((255 - w) * d + w * s) >> 8. The three buffers must have the
// same size; returns false (drawing nothing) when they do not.
bool BlendThroughMask(PixelView dst, ConstPixelView src, ConstPixelView mask);

// Plain copy of the whole source to (x, y), alpha included.
void CopyPixels(PixelView dst, int x, int y, ConstPixelView src);

// Plain copy of the source rectangle from corner (x1, y1) up to, not including, (x2, y2).
void CopyPixelRect(PixelView dst, int x, int y, ConstPixelView src, int x1, int y1, int x2, int y2);

// Sets every pixel of the rectangle between the corners (in any order; the right column and
// bottom row are excluded) to value, a 0xAARRGGBB colour.
void FillRect(PixelView buffer, int x1, int y1, int x2, int y2, uint32_t value);

// Sets the one-pixel outline of the area FillRect would fill.
void DrawFrame(PixelView buffer, int x1, int y1, int x2, int y2, uint32_t value);

// ---- 8-bit rule painters (one grey byte per pixel) ----

void FillRuleRect(PixelView rule, int x, int y, int width, int height, uint8_t grey);
void DrawRuleHLine(PixelView rule, int x, int y, int length, uint8_t grey);
void DrawRuleVLine(PixelView rule, int x, int y, int length, uint8_t grey);

// ---- the same on media-layer pixel buffers: 0 = done, 1 = an invalid handle ----
// 32-bit routines need 32-bit buffers and the rule painters an 8-bit one; the handle only
// tells the size, so the caller picks the routine that matches the buffer it created.

int BlendOver(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src);
int BlendOverKeepMax(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src);
int CopyAsGrey(MediaLayer& media, PixelBufferHandle dst, int x, int y, int greyFlag,
               PixelBufferHandle src);
int BlendOverAt(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src);
int BlendOverRect(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src,
                  int left, int top, int width, int height);
// Also 1 when the three buffers differ in size.
int BlendThroughMask(MediaLayer& media, PixelBufferHandle dst, PixelBufferHandle src,
                     PixelBufferHandle mask);
int CopyPixels(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src);
int CopyPixelRect(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src,
                  int x1, int y1, int x2, int y2);
int FillRect(MediaLayer& media, PixelBufferHandle buffer, int x1, int y1, int x2, int y2,
             uint32_t value);
int DrawFrame(MediaLayer& media, PixelBufferHandle buffer, int x1, int y1, int x2, int y2,
              uint32_t value);
int FillRuleRect(MediaLayer& media, PixelBufferHandle rule, int x, int y, int width, int height,
                 uint8_t grey);
int DrawRuleHLine(MediaLayer& media, PixelBufferHandle rule, int x, int y, int length,
                  uint8_t grey);
int DrawRuleVLine(MediaLayer& media, PixelBufferHandle rule, int x, int y, int length,
                  uint8_t grey);

}  // namespace velt
