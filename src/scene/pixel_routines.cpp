/*
 * Draws on packed 32-bit pixel buffers (four bytes a pixel, byte 0 blue and byte 3 alpha) and on
 * 8-bit rule buffers (one byte a pixel). Every blit first runs through Place, which cuts the
 * source rectangle to both buffers. ForEachRow then hands each clipped row to a row routine that
 * copies, greys or blends it. Blends share BlendPixels: an SSE2 loop takes four pixels at a time,
 * and a scalar loop does the rest with the same formula. The handle overloads at the end look each
 * MediaLayer buffer up and return 0 when the handles were valid, 1 when one was not.
 */
#include "scene/pixel_routines.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velt {
namespace {

// Routines that check this skip a view with no data or no area entirely and leave the destination
// untouched.
bool IsUsable(ConstPixelView v) {
    return v.data != nullptr && v.width > 0 && v.height > 0;
}

// Where a source rectangle lands in the destination once both buffers have clipped it.
struct Placement {
    int dstX = 0, dstY = 0;
    int srcX = 0, srcY = 0;
    int width = 0, height = 0;  // 0 when nothing is drawn
};

// Places the source rectangle (left, top, width, height) with its top-left corner at (x, y).
// The rectangle is first cut to the source (keeping every remaining source pixel's place), then
// columns and rows left of or above the destination are skipped and the rest is cut at the
// destination's right and bottom edges. 64-bit arithmetic keeps extreme positions from
// overflowing.
Placement Place(int dstWidth, int dstHeight, int64_t x, int64_t y, int srcWidth, int srcHeight,
                int64_t left, int64_t top, int64_t width, int64_t height) {
    // Worked trace: srcSize 100, dstSize 50, pos 10, start -5, len 20. The negative start moves
    // pos to 15 and len to 15, and start becomes 0. The source leaves len at 15, and the
    // destination allows 35, so 15 pixels are drawn from x 15. With pos -3 instead, start moves to
    // 3 and len drops by 3.
    auto clipAxis = [](int64_t& pos, int64_t& start, int64_t& len, int64_t srcSize,
                       int64_t dstSize) {
        if (start < 0) {
            pos -= start;
            len += start;
            start = 0;
        }
        // A start past the source's end makes len negative, which Place turns into an empty
        // placement.
        len = std::min(len, srcSize - start);
        if (pos < 0) {
            start -= pos;
            len += pos;
            pos = 0;
        }
        len = std::min(len, dstSize - pos);
    };
    clipAxis(x, left, width, srcWidth, dstWidth);
    clipAxis(y, top, height, srcHeight, dstHeight);
    Placement p;
    // A zero or negative length on either axis, whether requested or left over after clipping,
    // draws nothing.
    if (width <= 0 || height <= 0) return p;
    p.dstX = static_cast<int>(x);
    p.dstY = static_cast<int>(y);
    p.srcX = static_cast<int>(left);
    p.srcY = static_cast<int>(top);
    p.width = static_cast<int>(width);
    p.height = static_cast<int>(height);
    return p;
}

// Runs rowOp(dstRow, srcRow, pixelCount) over every placed row of a 32-bit blit.
template <typename RowOp>
void ForEachRow(PixelView dst, int x, int y, ConstPixelView src, int64_t left, int64_t top,
                int64_t width, int64_t height, RowOp rowOp) {
    if (!IsUsable(dst) || !IsUsable(src)) return;
    const Placement p =
        Place(dst.width, dst.height, x, y, src.width, src.height, left, top, width, height);
    // Rows are packed with no padding, so the stride is the width times four.
    const size_t dstStride = static_cast<size_t>(dst.width) * 4;
    const size_t srcStride = static_cast<size_t>(src.width) * 4;
    for (int i = 0; i < p.height; ++i) {
        // The offset is computed in size_t so that large buffers cannot overflow int.
        uint8_t* d = dst.data + (static_cast<size_t>(p.dstY) + i) * dstStride + p.dstX * size_t{4};
        const uint8_t* s =
            src.data + (static_cast<size_t>(p.srcY) + i) * srcStride + p.srcX * size_t{4};
        rowOp(d, s, p.width);
    }
}

// Blits the whole source with its top-left corner at (x, y).
template <typename RowOp>
void ForEachRow(PixelView dst, int x, int y, ConstPixelView src, RowOp rowOp) {
    ForEachRow(dst, x, y, src, 0, 0, src.width, src.height, rowOp);
}

// Dividing by 256 instead of 255 makes full weight fall just short: d 0, s 255, a 255 gives 65025
// >> 8 = 254.
inline uint8_t Mix(unsigned d, unsigned s, unsigned a) {
    return static_cast<uint8_t>(((255 - a) * d + a * s) >> 8);
}

// How a blended pixel's alpha byte comes out.
enum class AlphaRule { Keep, Max, Blend };

// Blends n pixels of s into d with the weight taken from byte weightByte (0 = blue, 3 = alpha) of
// each pixel of w; a weight of 0 leaves the pixel untouched.
template <int weightByte, AlphaRule alphaRule>
void BlendPixels(uint8_t* d, const uint8_t* s, const uint8_t* w, size_t n) {
    // i is shared by both loops, so the scalar loop takes the n % 4 leftover pixels, or every
    // pixel when SSE2 is absent.
    size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time, each channel widened to 16 bits: (255 - a) * d + a * s never
    // exceeds 255 * 255, so the sum fits the lane exactly as in the scalar formula.
    constexpr int kBroadcast = weightByte * 0x55;  // shuffle picking lane weightByte four times
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    // _mm_set_epi16 lists lanes from high to low, so this selects lanes 3 and 7, the alpha of each
    // of the two widened pixels.
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    // Blends two pixels held as eight 16-bit lanes. The shuffles copy each pixel's weight lane
    // into all four of its lanes.
    auto blendTwo = [&](__m128i d16, __m128i s16, __m128i w16) {
        const __m128i weight =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(w16, kBroadcast), kBroadcast);
        // The shift is logical, so sums above 32767 still divide as unsigned values, matching Mix.
        const __m128i mixed =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_sub_epi16(full, weight), d16),
                                         _mm_mullo_epi16(weight, s16)),
                           8);
        __m128i out = mixed;
        if constexpr (alphaRule != AlphaRule::Blend) {
            // Channel values are 0-255, so the signed 16-bit max gives the same result as the
            // scalar std::max.
            const __m128i alpha = alphaRule == AlphaRule::Max ? _mm_max_epi16(d16, s16) : d16;
            out = _mm_or_si128(_mm_and_si128(alphaLanes, alpha), _mm_andnot_si128(alphaLanes, out));
        }
        // Lanes with weight 0 keep d exactly, as the scalar loop's continue does. Otherwise (255 *
        // d) >> 8 would lower every such byte by one.
        const __m128i untouched = _mm_cmpeq_epi16(weight, zero);
        return _mm_or_si128(_mm_and_si128(untouched, d16), _mm_andnot_si128(untouched, out));
    };
    for (; i + 4 <= n; i += 4) {
        const size_t at = i * 4;
        const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + at));
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
        const __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + at));
        // unpacklo widens pixels 0 and 1 and unpackhi widens pixels 2 and 3. packus turns the
        // results back into bytes, and no lane exceeds 255.
        const __m128i lo = blendTwo(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero),
                                    _mm_unpacklo_epi8(wv, zero));
        const __m128i hi = blendTwo(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero),
                                    _mm_unpackhi_epi8(wv, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + at), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) {
        const size_t at = i * 4;
        const unsigned weight = w[at + weightByte];
        // Skipping keeps fully transparent weights from darkening the destination by one step, as
        // explained at Mix.
        if (weight == 0) continue;
        // Only the three colour bytes are mixed here; the alpha byte follows the AlphaRule.
        for (int c = 0; c < 3; ++c) d[at + c] = Mix(d[at + c], s[at + c], weight);
        if constexpr (alphaRule == AlphaRule::Max) d[at + 3] = std::max(d[at + 3], s[at + 3]);
        if constexpr (alphaRule == AlphaRule::Blend) d[at + 3] = Mix(d[at + 3], s[at + 3], weight);
    }
}

// Weighs by the source's own alpha and leaves the destination alpha as it was.
void BlendRow(uint8_t* d, const uint8_t* s, int n) {
    BlendPixels<3, AlphaRule::Keep>(d, s, s, static_cast<size_t>(n));
}

// As BlendRow, but the destination alpha becomes the larger of the two alphas.
void BlendKeepMaxRow(uint8_t* d, const uint8_t* s, int n) {
    BlendPixels<3, AlphaRule::Max>(d, s, s, static_cast<size_t>(n));
}

// Truncating average, so (10, 20, 31) becomes 61 / 3 = 20 in all three colour bytes. The
// destination alpha is not written.
void GreyRow(uint8_t* d, const uint8_t* s, int n) {
    for (int j = 0; j < n * 4; j += 4) {
        const auto grey = static_cast<uint8_t>((s[j] + s[j + 1] + s[j + 2]) / 3);
        d[j] = d[j + 1] = d[j + 2] = grey;
    }
}

// memmove rather than memcpy, so a row copied within the same buffer may overlap itself.
void CopyRow(uint8_t* d, const uint8_t* s, int n) {
    std::memmove(d, s, static_cast<size_t>(n) * 4);
}

// The low byte of value is stored first, so bits 0-7 land in byte 0 (blue) and bits 24-31 in the
// alpha byte.
void StoreColour(uint8_t* d, int n, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    for (int j = 0; j < n; ++j) std::memcpy(d + j * size_t{4}, bytes, 4);
}

// The rectangle between two corners in any order, the right column and bottom row excluded,
// with both corners clamped to the buffer.
struct Area {
    int left, top, right, bottom;
    // Clamping can collapse an area to zero width or height, for example when both corners lie off
    // the same edge.
    bool Empty() const { return left >= right || top >= bottom; }
};

// Example on a 100 x 100 buffer: corners (10, 5) and (2, 8) give left 2, top 5, right 10 and
// bottom 8. Corners outside the buffer are clamped to 0 or to the width or height.
Area OrderAndClip(const PixelView& b, int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    return {std::clamp(x1, 0, b.width), std::clamp(y1, 0, b.height), std::clamp(x2, 0, b.width),
            std::clamp(y2, 0, b.height)};
}

// Does no bounds check; it is given coordinates already clipped by OrderAndClip.
uint8_t* PixelAt(PixelView b, int x, int y) {
    return b.data + (static_cast<size_t>(y) * b.width + x) * 4;
}

// An 8-bit area from a position and a size, cut to the buffer.
Area ClipRuleArea(const PixelView& b, int64_t x, int64_t y, int64_t w, int64_t h) {
    // x + w is summed in 64 bits. Example on width 8: x -4, w 10 gives left 0 and right 6.
    if (w <= 0 || h <= 0) return {0, 0, 0, 0};
    return {static_cast<int>(std::clamp<int64_t>(x, 0, b.width)),
            static_cast<int>(std::clamp<int64_t>(y, 0, b.height)),
            static_cast<int>(std::clamp<int64_t>(x + w, 0, b.width)),
            static_cast<int>(std::clamp<int64_t>(y + h, 0, b.height))};
}

}  // namespace

void BlendOver(PixelView dst, int x, int y, ConstPixelView src) {
    ForEachRow(dst, x, y, src, BlendRow);
}

void BlendOverKeepMax(PixelView dst, int x, int y, ConstPixelView src) {
    ForEachRow(dst, x, y, src, BlendKeepMaxRow);
}

// Only a greyFlag of 0 draws; any other value returns without touching dst.
void CopyAsGrey(PixelView dst, int x, int y, int greyFlag, ConstPixelView src) {
    if (greyFlag != 0) return;
    ForEachRow(dst, x, y, src, GreyRow);
}

void BlendOverAt(PixelView dst, int x, int y, ConstPixelView src) {
    BlendOver(dst, x, y, src);
}

void BlendOverRect(PixelView dst, int x, int y, ConstPixelView src, int left, int top, int width,
                   int height) {
    // The source rectangle is first cut to the source, then placed at (x, y) and cut to dst.
    ForEachRow(dst, x, y, src, left, top, width, height, BlendRow);
}

// The weight comes from byte 0 of each mask pixel, and alpha is blended like the colours. All
// three buffers must match in size; otherwise nothing is drawn and false is returned.
bool BlendThroughMask(PixelView dst, ConstPixelView src, ConstPixelView mask) {
    if (!IsUsable(dst) || !IsUsable(src) || !IsUsable(mask)) return false;
    if (src.width != dst.width || src.height != dst.height || mask.width != dst.width ||
        mask.height != dst.height) {
        return false;
    }
    // One long run: the three buffers have the same packed layout.
    BlendPixels<0, AlphaRule::Blend>(dst.data, src.data, mask.data,
                                     static_cast<size_t>(dst.width) * dst.height);
    return true;
}

void CopyPixels(PixelView dst, int x, int y, ConstPixelView src) {
    ForEachRow(dst, x, y, src, CopyRow);
}

// The corners may come in either order. The right column and bottom row are excluded, and the
// sizes are taken in 64 bits so extreme corners cannot overflow.
void CopyPixelRect(PixelView dst, int x, int y, ConstPixelView src, int x1, int y1, int x2,
                   int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    ForEachRow(dst, x, y, src, x1, y1, int64_t{x2} - x1, int64_t{y2} - y1, CopyRow);
}

void FillRect(PixelView buffer, int x1, int y1, int x2, int y2, uint32_t value) {
    if (!IsUsable(buffer)) return;
    const Area r = OrderAndClip(buffer, x1, y1, x2, y2);
    if (r.Empty()) return;
    for (int y = r.top; y < r.bottom; ++y)
        StoreColour(PixelAt(buffer, r.left, y), r.right - r.left, value);
}

// The top and bottom rows span the full width, and the loop adds one-pixel sides between them. A
// one-row area writes that row twice, and a one-column area writes each side pixel twice.
void DrawFrame(PixelView buffer, int x1, int y1, int x2, int y2, uint32_t value) {
    if (!IsUsable(buffer)) return;
    const Area r = OrderAndClip(buffer, x1, y1, x2, y2);
    if (r.Empty()) return;
    const int width = r.right - r.left;
    StoreColour(PixelAt(buffer, r.left, r.top), width, value);
    StoreColour(PixelAt(buffer, r.left, r.bottom - 1), width, value);
    for (int y = r.top + 1; y < r.bottom - 1; ++y) {
        StoreColour(PixelAt(buffer, r.left, y), 1, value);
        StoreColour(PixelAt(buffer, r.right - 1, y), 1, value);
    }
}

// The rule buffer's stride is its width in bytes, since a rule pixel is one byte.
void FillRuleRect(PixelView rule, int x, int y, int width, int height, uint8_t grey) {
    if (!IsUsable(rule)) return;
    const Area r = ClipRuleArea(rule, x, y, width, height);
    for (int row = r.top; row < r.bottom; ++row) {
        std::memset(rule.data + static_cast<size_t>(row) * rule.width + r.left, grey,
                    static_cast<size_t>(r.right - r.left));
    }
}

// Lines are one-pixel-thick rectangles, so a non-positive length draws nothing.
void DrawRuleHLine(PixelView rule, int x, int y, int length, uint8_t grey) {
    FillRuleRect(rule, x, y, length, 1, grey);
}

void DrawRuleVLine(PixelView rule, int x, int y, int length, uint8_t grey) {
    FillRuleRect(rule, x, y, 1, length, grey);
}

// ---- media-layer wrappers ----

namespace {

// Looks a pixel buffer up; false for an invalid handle.
bool Lookup(MediaLayer& media, PixelBufferHandle handle, PixelView* view) {
    int width = 0;
    int height = 0;
    // Any non-zero result from the size query is taken as an invalid handle.
    if (media.GetPixelBufferSize(handle, &width, &height) != 0) return false;
    uint8_t* data = media.GetPixelBufferData(handle);
    // Zero sizes pass here; the drawing routines' IsUsable check then skips them.
    if (data == nullptr || width < 0 || height < 0) return false;
    *view = PixelView{data, width, height};
    return true;
}

// Calls op(dstView, srcView) when both handles are valid; 0 done, 1 invalid handle.
template <typename Op>
int WithTwo(MediaLayer& media, PixelBufferHandle dst, PixelBufferHandle src, Op op) {
    PixelView d;
    PixelView s;
    // When dst is invalid, src is never looked up.
    if (!Lookup(media, dst, &d) || !Lookup(media, src, &s)) return 1;
    op(d, s);
    return 0;
}

template <typename Op>
int WithOne(MediaLayer& media, PixelBufferHandle buffer, Op op) {
    PixelView b;
    if (!Lookup(media, buffer, &b)) return 1;
    op(b);
    return 0;
}

}  // namespace

// 0 means only that both handles were valid; clipping may still leave nothing drawn.
int BlendOver(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src) {
    return WithTwo(media, dst, src, [&](PixelView d, PixelView s) { BlendOver(d, x, y, s); });
}

int BlendOverKeepMax(MediaLayer& media, PixelBufferHandle dst, int x, int y,
                     PixelBufferHandle src) {
    return WithTwo(media, dst, src,
                   [&](PixelView d, PixelView s) { BlendOverKeepMax(d, x, y, s); });
}

int CopyAsGrey(MediaLayer& media, PixelBufferHandle dst, int x, int y, int greyFlag,
               PixelBufferHandle src) {
    return WithTwo(media, dst, src,
                   [&](PixelView d, PixelView s) { CopyAsGrey(d, x, y, greyFlag, s); });
}

int BlendOverAt(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src) {
    return WithTwo(media, dst, src, [&](PixelView d, PixelView s) { BlendOverAt(d, x, y, s); });
}

int BlendOverRect(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src,
                  int left, int top, int width, int height) {
    return WithTwo(media, dst, src, [&](PixelView d, PixelView s) {
        BlendOverRect(d, x, y, s, left, top, width, height);
    });
}

int BlendThroughMask(MediaLayer& media, PixelBufferHandle dst, PixelBufferHandle src,
                     PixelBufferHandle mask) {
    PixelView d;
    PixelView s;
    PixelView m;
    if (!Lookup(media, dst, &d) || !Lookup(media, src, &s) || !Lookup(media, mask, &m)) return 1;
    // 1 covers both an invalid handle and a size mismatch between the three buffers.
    return BlendThroughMask(d, s, m) ? 0 : 1;
}

int CopyPixels(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src) {
    return WithTwo(media, dst, src, [&](PixelView d, PixelView s) { CopyPixels(d, x, y, s); });
}

int CopyPixelRect(MediaLayer& media, PixelBufferHandle dst, int x, int y, PixelBufferHandle src,
                  int x1, int y1, int x2, int y2) {
    return WithTwo(media, dst, src,
                   [&](PixelView d, PixelView s) { CopyPixelRect(d, x, y, s, x1, y1, x2, y2); });
}

int FillRect(MediaLayer& media, PixelBufferHandle buffer, int x1, int y1, int x2, int y2,
             uint32_t value) {
    return WithOne(media, buffer, [&](PixelView b) { FillRect(b, x1, y1, x2, y2, value); });
}

int DrawFrame(MediaLayer& media, PixelBufferHandle buffer, int x1, int y1, int x2, int y2,
              uint32_t value) {
    return WithOne(media, buffer, [&](PixelView b) { DrawFrame(b, x1, y1, x2, y2, value); });
}

int FillRuleRect(MediaLayer& media, PixelBufferHandle rule, int x, int y, int width, int height,
                 uint8_t grey) {
    return WithOne(media, rule, [&](PixelView b) { FillRuleRect(b, x, y, width, height, grey); });
}

int DrawRuleHLine(MediaLayer& media, PixelBufferHandle rule, int x, int y, int length,
                  uint8_t grey) {
    return WithOne(media, rule, [&](PixelView b) { DrawRuleHLine(b, x, y, length, grey); });
}

int DrawRuleVLine(MediaLayer& media, PixelBufferHandle rule, int x, int y, int length,
                  uint8_t grey) {
    return WithOne(media, rule, [&](PixelView b) { DrawRuleVLine(b, x, y, length, grey); });
}

}  // namespace velt
