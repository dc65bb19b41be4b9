/*
 * Software drawing onto 32-bit surfaces whose top byte is alpha: plain and stretched blits,
 * quadrilateral and rotated draws, rule-masked transitions, rectangles, lines and raw copies. Each
 * blending draw clips to the surface and to the DrawState clip, turns source alpha and the state's
 * opacity into an 8-bit coverage, optionally scales colour by the state's tint, and blends with
 * Mix using an opaque source colour. Scaled draws first build a row of resampled source pixels and
 * then reuse BlendRow. The SSE2 paths compute the same integer results as the scalar code.
 * DamageRect merges and intersects bounding boxes.
 */
#include "platform/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velt {
namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;

// x / 255 rounded to nearest, exact for 0 <= x <= 255 * 255.
inline uint32_t Div255(uint32_t x) {
    // Example: 255 * 255 = 65025 becomes 65153, adding 65153 >> 8 = 254 gives 65407, and >> 8
    // gives 255; x = 128 gives 1, since 128 / 255 rounds up.
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// dst mixed with src by a / 255 in all four channels at once (two lanes of 16 bits per word).
inline uint32_t Mix(uint32_t dst, uint32_t src, uint32_t a) {
    const uint32_t ia = 255 - a;
    // Red and blue sit in separate 16-bit lanes of rb, and green and alpha in ga. Each lane
    // reaches at most 255 * 255 + 128 = 65153, so no lane carries into the next.
    uint32_t rb = (src & 0xFF00FFu) * a + (dst & 0xFF00FFu) * ia + 0x800080u;
    uint32_t ga = ((src >> 8) & 0xFF00FFu) * a + ((dst >> 8) & 0xFF00FFu) * ia + 0x800080u;
    rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
    // ga was shifted down before multiplying, so masking its high bytes both divides by 256 and
    // puts green and alpha back in place.
    ga = (ga + ((ga >> 8) & 0xFF00FFu)) & 0xFF00FF00u;
    return rb | ga;
}

// p0 + (p1 - p0) * f / 256 per channel, f in 0..256.
inline uint32_t Lerp256(uint32_t p0, uint32_t p1, uint32_t f) {
    // The weights sum to 256, so f = 0 returns p0 and f = 256 returns p1 exactly; each lane stays
    // below 65536, and results truncate rather than round.
    const uint32_t nf = 256 - f;
    uint32_t rb = (((p0 & 0xFF00FFu) * nf + (p1 & 0xFF00FFu) * f) >> 8) & 0xFF00FFu;
    uint32_t ga = (((p0 >> 8) & 0xFF00FFu) * nf + ((p1 >> 8) & 0xFF00FFu) * f) & 0xFF00FF00u;
    return rb | ga;
}

struct Tint {
    bool active = false;
    uint32_t r = 255, g = 255, b = 255;
    // Activity is decided before clamping, so a value above 255 marks the tint active though that
    // channel clamps to 255 and is left unchanged.
    explicit Tint(const DrawState& s)
        : active(s.brightRed != 255 || s.brightGreen != 255 || s.brightBlue != 255),
          r(static_cast<uint32_t>(std::clamp(s.brightRed, 0, 255))),
          g(static_cast<uint32_t>(std::clamp(s.brightGreen, 0, 255))),
          b(static_cast<uint32_t>(std::clamp(s.brightBlue, 0, 255))) {}
    // Each colour channel is scaled by its tint / 255 and alpha is kept: a red of 200 with r = 128
    // becomes Div255(25600) = 100.
    uint32_t Apply(uint32_t p) const {
        return (p & kAlphaMask) | (Div255(((p >> 16) & 255) * r) << 16) |
               (Div255(((p >> 8) & 255) * g) << 8) | Div255((p & 255) * b);
    }
};

inline uint32_t Opacity(const DrawState& s) {
    return static_cast<uint32_t>(std::clamp(s.opacity, 0, 255));
}

// Coverage of one source pixel.
inline uint32_t Coverage(uint32_t src, bool useAlpha, uint32_t opacity) {
    // Without alpha every pixel gets the state's opacity; with alpha, 128 at opacity 128 gives
    // Div255(16384) = 64.
    if (!useAlpha) return opacity;
    return opacity == 255 ? (src >> 24) : Div255((src >> 24) * opacity);
}

#if defined(__SSE2__)
// Four pixels at a time in 16-bit lanes, with the same arithmetic as Mix and Lerp256, so the
// results are identical to the scalar code.
inline __m128i Div255x8(__m128i x) {
    x = _mm_add_epi16(x, _mm_set1_epi16(128));
    return _mm_mulhi_epu16(x, _mm_set1_epi16(257));  // (x + (x >> 8)) >> 8
}

// Copies lane 3 of each pixel, its alpha byte, into all four of that pixel's 16-bit lanes.
inline __m128i AlphaLanes(__m128i p16) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(p16, _MM_SHUFFLE(3, 3, 3, 3)),
                               _MM_SHUFFLE(3, 3, 3, 3));
}

inline __m128i Mix16(__m128i d16, __m128i s16, __m128i a16) {
    const __m128i ia = _mm_sub_epi16(_mm_set1_epi16(255), a16);
    // Each lane sum is at most 255 * 255, so the 16-bit low products and their sum never wrap.
    return Div255x8(_mm_add_epi16(_mm_mullo_epi16(s16, a16), _mm_mullo_epi16(d16, ia)));
}

// Blends the first n - n % 4 pixels; returns how many were done.
int BlendRowSse2(uint32_t* dst, const uint32_t* src, int n, bool useAlpha, uint32_t opacity) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i op = _mm_set1_epi16(static_cast<short>(opacity));
    // Forcing the alpha lanes to 255 matches the scalar src | kAlphaMask.
    const __m128i opaqueLanes = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        // Unpacking against zero widens the low two and high two pixels into 16-bit lanes.
        __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
        __m128i al = op, ah = op;
        if (useAlpha) {
            al = AlphaLanes(sl);
            ah = AlphaLanes(sh);
            if (opacity != 255) {
                al = Div255x8(_mm_mullo_epi16(al, op));
                ah = Div255x8(_mm_mullo_epi16(ah, op));
            }
        }
        sl = _mm_or_si128(sl, opaqueLanes);
        sh = _mm_or_si128(sh, opaqueLanes);
        const __m128i lo = Mix16(_mm_unpacklo_epi8(d, zero), sl, al);
        const __m128i hi = Mix16(_mm_unpackhi_epi8(d, zero), sh, ah);
        // Every lane is at most 255 after the division, so the saturating pack only narrows.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
    }
    return i;
}
#endif

// Blends n source pixels onto n destination pixels.
void BlendRow(uint32_t* dst, const uint32_t* src, int n, bool useAlpha, uint32_t opacity,
              const Tint& tint) {
    // Tinting has no vector path, so tinted rows blend one pixel at a time.
    if (tint.active) {
        for (int i = 0; i < n; ++i) {
            const uint32_t s = src[i];
            dst[i] = Mix(dst[i], tint.Apply(s) | kAlphaMask, Coverage(s, useAlpha, opacity));
        }
        return;
    }
    if (!useAlpha && opacity == 255) {
        // Full coverage everywhere reduces Mix to a copy with alpha forced opaque.
        for (int i = 0; i < n; ++i) dst[i] = src[i] | kAlphaMask;
        return;
    }
#if defined(__SSE2__)
    const int done = BlendRowSse2(dst, src, n, useAlpha, opacity);
    dst += done;
    src += done;
    n -= done;
#endif
    // These loops finish the up to three pixels SSE2 left, or the whole row without SSE2, choosing
    // the coverage form once per row.
    if (!useAlpha) {
        for (int i = 0; i < n; ++i) dst[i] = Mix(dst[i], src[i] | kAlphaMask, opacity);
        return;
    }
    if (opacity == 255) {
        for (int i = 0; i < n; ++i) dst[i] = Mix(dst[i], src[i] | kAlphaMask, src[i] >> 24);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const uint32_t s = src[i];
        dst[i] = Mix(dst[i], s | kAlphaMask, Div255((s >> 24) * opacity));
    }
}

// out = a + (b - a) * f / 256 per channel over whole rows.
void LerpRows(uint32_t* out, const uint32_t* a, const uint32_t* b, int n, uint32_t f) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i wf = _mm_set1_epi16(static_cast<short>(f));
    // f and 256 - f fit 16-bit lanes, and a * (256 - f) + b * f is at most 255 * 256, so the
    // vector sum never wraps and matches Lerp256.
    const __m128i wn = _mm_set1_epi16(static_cast<short>(256 - f));
    for (; i + 4 <= n; i += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        const __m128i lo =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pa, zero), wn),
                                         _mm_mullo_epi16(_mm_unpacklo_epi8(pb, zero), wf)),
                           8);
        const __m128i hi =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(pa, zero), wn),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(pb, zero), wf)),
                           8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
#endif
    for (; i < n; ++i) out[i] = Lerp256(a[i], b[i], f);
}

// One destination span [begin, end) of a scaled axis: for each destination pixel, the source
// index (nearest) or the left index and 8-bit weight of the right neighbour (bilinear).
struct AxisMap {
    // Source pixel of each destination pixel, or the left or upper one of its pair when bilinear.
    std::vector<int> index;
    // The neighbour blended in; equal to index in nearest mode and at the far edge.
    std::vector<int> next;
    // Weight of next, 0..255; always 0 in nearest mode.
    std::vector<uint32_t> weight;
};

// Maps destination pixels [begin, end) of a span of `dstLen` pixels onto `srcLen` source pixels,
// mirrored when `flip`, sampling pixel centres.
AxisMap MapAxis(int begin, int end, int dstLen, int srcLen, bool flip, bool bilinear) {
    AxisMap m;
    const int n = end - begin;
    m.index.resize(n);
    m.next.resize(n);
    m.weight.resize(n);
    for (int i = 0; i < n; ++i) {
        // Flipping counts d from the far end; because begin is an offset into the whole span, a
        // clipped span maps its pixels exactly as an unclipped one.
        const int d = flip ? dstLen - 1 - (begin + i) : begin + i;
        if (!bilinear) {
            // floor((d + 0.5) * srcLen / dstLen) in integers
            int64_t s =
                ((2 * static_cast<int64_t>(d) + 1) * srcLen) / (2 * static_cast<int64_t>(dstLen));
            // Example: srcLen 4 and dstLen 8 give, for d = 3, 7 * 4 / 16 = 1.
            m.index[i] = static_cast<int>(std::min<int64_t>(s, srcLen - 1));
            m.next[i] = m.index[i];
            m.weight[i] = 0;
            continue;
        }
        // source coordinate in 1/256 pixels: (d + 0.5) * srcLen / dstLen - 0.5
        int64_t u = ((2 * static_cast<int64_t>(d) + 1) * srcLen * 256) /
                        (2 * static_cast<int64_t>(dstLen)) -
                    128;
        // Example with the same sizes: d = 3 gives 7 * 4 * 256 / 16 - 128 = 320, so i0 = 1 and f =
        // 64, the point 1.25. Clamping negatives to 0 makes the first destination pixels repeat
        // source pixel 0.
        if (u < 0) u = 0;
        int i0 = static_cast<int>(u >> 8);
        uint32_t f = static_cast<uint32_t>(u & 255);
        // At or past the last source pixel the weight is dropped, so next never leaves the source.
        if (i0 >= srcLen - 1) {
            i0 = srcLen - 1;
            f = 0;
        }
        m.index[i] = i0;
        m.next[i] = std::min(i0 + 1, srcLen - 1);
        m.weight[i] = f;
    }
    return m;
}

// Samples `src` at (u, v) in pixel-centre coordinates (integers are centres), clamped to the edges.
inline uint32_t SampleBilinear(const Surface& src, double u, double v) {
    // Weights truncate to 1/256, and coordinates outside the surface clamp both neighbours to the
    // nearest edge pixel.
    const double fu = std::floor(u), fv = std::floor(v);
    int x0 = static_cast<int>(fu), y0 = static_cast<int>(fv);
    uint32_t wx = static_cast<uint32_t>((u - fu) * 256.0);
    uint32_t wy = static_cast<uint32_t>((v - fv) * 256.0);
    int x1 = x0 + 1, y1 = y0 + 1;
    x0 = std::clamp(x0, 0, src.width - 1);
    x1 = std::clamp(x1, 0, src.width - 1);
    y0 = std::clamp(y0, 0, src.height - 1);
    y1 = std::clamp(y1, 0, src.height - 1);
    const uint32_t* r0 = src.Row(y0);
    const uint32_t* r1 = src.Row(y1);
    return Lerp256(Lerp256(r0[x0], r0[x1], wx), Lerp256(r1[x0], r1[x1], wx), wy);
}

struct ClipRect {
    int x0, y0, x1, y1;  // exclusive ends
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};

ClipRect Intersect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const Surface& dst) {
    ClipRect r;
    // Clamping each coordinate into [0, size] makes it fit in int; an inverted or outside
    // rectangle is reported by empty().
    r.x0 = static_cast<int>(std::clamp<int64_t>(x0, 0, dst.width));
    r.y0 = static_cast<int>(std::clamp<int64_t>(y0, 0, dst.height));
    r.x1 = static_cast<int>(std::clamp<int64_t>(x1, 0, dst.width));
    r.y1 = static_cast<int>(std::clamp<int64_t>(y1, 0, dst.height));
    return r;
}

// The same, also limited to the state's clip.
ClipRect Intersect(int64_t x0, int64_t y0, int64_t x1, int64_t y1, const Surface& dst,
                   const DrawState& state) {
    return Intersect(std::max<int64_t>(x0, state.clipX0), std::max<int64_t>(y0, state.clipY0),
                     std::min<int64_t>(x1, state.clipX1), std::min<int64_t>(y1, state.clipY1), dst);
}

bool Drawable(const Surface& dst, const Surface& src) {
    // Requiring pixels.size() to equal width * height lets the draw code index rows by width
    // without reading past the vector.
    return dst.bitsPerPixel == 32 && src.bitsPerPixel == 32 && !dst.empty() && !src.empty() &&
           dst.pixels.size() == static_cast<size_t>(dst.width) * dst.height &&
           src.pixels.size() == static_cast<size_t>(src.width) * src.height;
}

// Fills the rectangle `r` of `dst` with `src` seen through the affine map from destination pixel
// centres (px, py) to source coordinates U = ux*px + uy*py + u0, V = vx*px + vy*py + v0 (in source
// pixels, edges at integers); pixels that map outside the source are left alone.
// Each row is stepped from r.x0 whatever the clip, so that a clipped draw samples exactly the same
// source positions as a whole one; only pixels in [writeX0, writeX1) are written.
void DrawAffineSpans(Surface& dst, const ClipRect& r, int writeX0, int writeX1, const Surface& src,
                     double ux, double uy, double u0, double vx, double vy, double v0,
                     bool bilinear, bool useAlpha, uint32_t opacity, const Tint& tint) {
    constexpr double kOne = 65536.0;
    // Source bounds in 16.16 fixed point; a position is inside when 0 <= u < width << 16.
    const int64_t limitU = static_cast<int64_t>(src.width) << 16;
    const int64_t limitV = static_cast<int64_t>(src.height) << 16;
    // The per-column step is rounded once, so columns further along a row carry that rounding from
    // the row's start.
    const int64_t du = std::llround(ux * kOne), dv = std::llround(vx * kOne);
    const int maxX = src.width - 1, maxY = src.height - 1;
    for (int yy = r.y0; yy < r.y1; ++yy) {
        uint32_t* out = dst.Row(yy);
        const double px = r.x0 + 0.5, py = yy + 0.5;
        // Each row restarts from its exactly computed start, so rounding does not carry down from
        // row to row.
        int64_t u = std::llround((ux * px + uy * py + u0) * kOne);
        int64_t v = std::llround((vx * px + vy * py + v0) * kOne);
        for (int xx = r.x0; xx < r.x1; ++xx, u += du, v += dv) {
            if (xx < writeX0 || xx >= writeX1) continue;
            if (u < 0 || v < 0 || u >= limitU || v >= limitV) continue;
            uint32_t p;
            if (bilinear) {
                // Example: u = 2.75 pixels becomes 2.25 after the half-pixel shift, giving x0 = 2
                // and fx = 64. A position before the first centre gives x0 = -1, and clamping both
                // neighbours to 0 repeats the edge pixel.
                const int64_t cu = u - 32768, cv = v - 32768;  // to pixel-centre coordinates
                const int x0 = static_cast<int>(cu >> 16), y0 = static_cast<int>(cv >> 16);
                const uint32_t fx = static_cast<uint32_t>((cu >> 8) & 255);
                const uint32_t fy = static_cast<uint32_t>((cv >> 8) & 255);
                const int xa = std::clamp(x0, 0, maxX), xb = std::clamp(x0 + 1, 0, maxX);
                const uint32_t* ra = src.Row(std::clamp(y0, 0, maxY));
                const uint32_t* rb = src.Row(std::clamp(y0 + 1, 0, maxY));
                p = Lerp256(Lerp256(ra[xa], ra[xb], fx), Lerp256(rb[xa], rb[xb], fx), fy);
            } else {
                // The bounds test above keeps u >> 16 and v >> 16 inside the source.
                p = src.Row(static_cast<int>(v >> 16))[u >> 16];
            }
            const uint32_t cov = Coverage(p, useAlpha, opacity);
            if (tint.active) p = tint.Apply(p);
            out[xx] = Mix(out[xx], p | kAlphaMask, cov);
        }
    }
}

}  // namespace

void DamageRect::Add(const DamageRect& r) {
    // An empty input never widens the box, and an empty box takes r as it is rather than
    // stretching from its old corners.
    if (r.empty()) return;
    if (empty()) {
        *this = r;
        return;
    }
    x0 = std::min(x0, r.x0);
    y0 = std::min(y0, r.y0);
    x1 = std::max(x1, r.x1);
    y1 = std::max(y1, r.y1);
}

DamageRect DamageRect::Intersect(const DamageRect& r) const {
    DamageRect out{std::max(x0, r.x0), std::max(y0, r.y0), std::min(x1, r.x1), std::min(y1, r.y1)};
    // Disjoint rectangles give the default DamageRect instead of inverted coordinates.
    return out.empty() ? DamageRect{} : out;
}

void DrawSurfaceRect(Surface& dst, int x, int y, const Surface& src, int srcX, int srcY, int w,
                     int h, bool useAlpha, const DrawState& state) {
    if (!Drawable(dst, src) || w <= 0 || h <= 0) return;
    // Clip the source rectangle to the picture, then the destination to the target.
    int64_t sx0 = std::max(srcX, 0), sy0 = std::max(srcY, 0);
    int64_t sx1 = std::min<int64_t>(static_cast<int64_t>(srcX) + w, src.width);
    int64_t sy1 = std::min<int64_t>(static_cast<int64_t>(srcY) + h, src.height);
    if (sx0 >= sx1 || sy0 >= sy1) return;
    const int64_t dx0 = static_cast<int64_t>(x) + (sx0 - srcX);
    const int64_t dy0 = static_cast<int64_t>(y) + (sy0 - srcY);
    // Whatever the surface or state clip cuts off is offset back into source coordinates through
    // dx0 and dy0 in the loop below.
    ClipRect c = Intersect(dx0, dy0, dx0 + (sx1 - sx0), dy0 + (sy1 - sy0), dst, state);
    if (c.empty()) return;
    const Tint tint(state);
    const uint32_t opacity = Opacity(state);
    if (opacity == 0) return;
    const int n = c.x1 - c.x0;
    for (int yy = c.y0; yy < c.y1; ++yy) {
        const int sy = static_cast<int>(sy0 + (yy - dy0));
        const int sx = static_cast<int>(sx0 + (c.x0 - dx0));
        BlendRow(dst.Row(yy) + c.x0, src.Row(sy) + sx, n, useAlpha, opacity, tint);
    }
}

void DrawSurfaceStretched(Surface& dst, int x1, int y1, int x2, int y2, const Surface& src,
                          bool useAlpha, const DrawState& state) {
    if (!Drawable(dst, src) || x1 == x2 || y1 == y2) return;
    // Endpoints given in reverse mirror the image on that axis.
    const bool flipX = x2 < x1, flipY = y2 < y1;
    const int64_t left = std::min(x1, x2), top = std::min(y1, y2);
    const int64_t dw = std::abs(static_cast<int64_t>(x2) - x1);
    const int64_t dh = std::abs(static_cast<int64_t>(y2) - y1);
    // Spans over 2^20 pixels are not drawn, which keeps dw and dh within the int arguments of
    // MapAxis.
    if (dw > (1 << 20) || dh > (1 << 20)) return;
    ClipRect c = Intersect(left, top, left + dw, top + dh, dst, state);
    const uint32_t opacity = Opacity(state);
    if (c.empty() || opacity == 0) return;
    const bool bilinear = state.filter == DrawFilter::kBilinear;
    // Maps cover only the clipped columns and rows but are measured from left and top, so sampling
    // matches the unclipped draw.
    const AxisMap mx = MapAxis(static_cast<int>(c.x0 - left), static_cast<int>(c.x1 - left),
                               static_cast<int>(dw), src.width, flipX, bilinear);
    const AxisMap my = MapAxis(static_cast<int>(c.y0 - top), static_cast<int>(c.y1 - top),
                               static_cast<int>(dh), src.height, flipY, bilinear);
    const Tint tint(state);
    const int n = c.x1 - c.x0;
    // upper and lower hold horizontally resampled source rows for the current output row; -1 marks
    // a buffer not yet filled.
    std::vector<uint32_t> row(n), upper(bilinear ? n : 0), lower(bilinear ? n : 0);
    int upperRow = -1, lowerRow = -1;
    for (int yy = c.y0; yy < c.y1; ++yy) {
        const int j = yy - c.y0;
        const uint32_t* r0 = src.Row(my.index[j]);
        if (bilinear) {
            // Source rows interpolated across are kept, since neighbouring output rows share them.
            auto horizontal = [&](int sy, std::vector<uint32_t>& out, int& cachedRow) {
                if (cachedRow == sy) return;
                const uint32_t* r = src.Row(sy);
                for (int i = 0; i < n; ++i)
                    out[i] = Lerp256(r[mx.index[i]], r[mx.next[i]], mx.weight[i]);
                cachedRow = sy;
            };
            const int y0 = my.index[j], y1 = my.next[j];
            // Moving down, the previous lower row is often the new upper one, and swapping reuses
            // it. Example: rows (3, 4) followed by (4, 5) swap, so only row 5 is resampled.
            if (upperRow != y0 && lowerRow == y0) {
                std::swap(upper, lower);
                std::swap(upperRow, lowerRow);
            }
            horizontal(y0, upper, upperRow);
            horizontal(y1, lower, lowerRow);
            // The two cached rows are blended vertically by this row's weight, and the result is
            // then blended like any row.
            LerpRows(row.data(), upper.data(), lower.data(), n, my.weight[j]);
        } else {
            for (int i = 0; i < n; ++i) row[i] = r0[mx.index[i]];
        }
        BlendRow(dst.Row(yy) + c.x0, row.data(), n, useAlpha, opacity, tint);
    }
}

void DrawSurfaceQuad(Surface& dst, const QuadCorners& q, const Surface& src, bool useAlpha,
                     const DrawState& state) {
    if (!Drawable(dst, src)) return;
    const uint32_t opacity = Opacity(state);
    if (opacity == 0) return;
    for (int i = 0; i < 4; ++i) {
        // Non-finite or huge corners are rejected before the solve and the int64 casts of the
        // bounding box.
        if (!std::isfinite(q.x[i]) || !std::isfinite(q.y[i]) || std::abs(q.x[i]) > 1e7 ||
            std::abs(q.y[i]) > 1e7)
            return;
    }
    // Projective map of the unit square onto the quadrilateral: (s, t) -> corner order
    // (0,0) top-left, (1,0) top-right, (1,1) bottom-right, (0,1) bottom-left.
    const double* X = q.x;
    const double* Y = q.y;
    double a, b, c, d, e, f, g = 0, h = 0;
    const double sx = X[0] - X[1] + X[2] - X[3];
    const double sy = Y[0] - Y[1] + Y[2] - Y[3];
    // Equal sums of opposite corners mean a parallelogram, which needs no perspective, so g and h
    // stay 0 and the map is affine.
    if (std::abs(sx) < 1e-9 && std::abs(sy) < 1e-9) {
        a = X[1] - X[0], b = X[3] - X[0], c = X[0];
        d = Y[1] - Y[0], e = Y[3] - Y[0], f = Y[0];
    } else {
        const double dx1 = X[1] - X[2], dx2 = X[3] - X[2];
        const double dy1 = Y[1] - Y[2], dy2 = Y[3] - Y[2];
        const double den = dx1 * dy2 - dx2 * dy1;
        // A zero determinant means corners 1, 2 and 3 are collinear, and nothing is drawn.
        if (std::abs(den) < 1e-12) return;
        g = (sx * dy2 - dx2 * sy) / den;
        h = (dx1 * sy - sx * dy1) / den;
        a = X[1] - X[0] + g * X[1], b = X[3] - X[0] + h * X[3], c = X[0];
        d = Y[1] - Y[0] + g * Y[1], e = Y[3] - Y[0] + h * Y[3], f = Y[0];
    }
    // Inverse by the adjugate (the scale of the result cancels in the division).
    const double A = e - f * h, B = c * h - b, C = b * f - c * e;
    const double D = f * g - d, E = a - c * g, F = c * d - a * f;
    const double G = d * h - e * g, H = b * g - a * h, I = a * e - b * d;
    // With all three denominator terms near zero the map has no inverse, so nothing is drawn.
    if (std::abs(I) < 1e-12 && std::abs(G) < 1e-12 && std::abs(H) < 1e-12) return;

    const double minX = std::min({X[0], X[1], X[2], X[3]});
    const double maxX = std::max({X[0], X[1], X[2], X[3]});
    const double minY = std::min({Y[0], Y[1], Y[2], Y[3]});
    const double maxY = std::max({Y[0], Y[1], Y[2], Y[3]});
    // Floor of the minimum to ceil of the maximum plus one covers every pixel centre the
    // quadrilateral can reach.
    ClipRect r = Intersect(
        static_cast<int64_t>(std::floor(minX)), static_cast<int64_t>(std::floor(minY)),
        static_cast<int64_t>(std::ceil(maxX)) + 1, static_cast<int64_t>(std::ceil(maxY)) + 1, dst);
    // Rows are independent; columns are limited by the clip inside the row loops.
    r.y0 = std::max(r.y0, state.clipY0);
    r.y1 = std::min(r.y1, state.clipY1);
    // r.x0 stays as the column start so the affine stepper samples the same positions under any
    // clip; only writes are limited to the clip.
    const int writeX0 = std::max(r.x0, state.clipX0), writeX1 = std::min(r.x1, state.clipX1);
    if (r.empty() || writeX0 >= writeX1) return;
    const bool bilinear = state.filter == DrawFilter::kBilinear;
    const Tint tint(state);
    const double w = src.width, hh = src.height;
    // For a parallelogram g = h = 0 makes G and H exactly 0, so this branch is taken.
    if (G == 0 && H == 0) {
        // Affine (turns, scales, parallelograms): step through the source in 16.16 fixed point.
        // A quadrilateral too thin to map back (a huge step per pixel) draws nothing.
        const double largest = std::max({std::abs(A * w), std::abs(B * w), std::abs(C * w),
                                         std::abs(D * hh), std::abs(E * hh), std::abs(F * hh)});
        if (!(largest < 1e9 * std::abs(I))) return;
        // Multiplying by the source size turns s and t into source pixel coordinates.
        DrawAffineSpans(dst, r, writeX0, writeX1, src, A * w / I, B * w / I, C * w / I, D * hh / I,
                        E * hh / I, F * hh / I, bilinear, useAlpha, opacity, tint);
        return;
    }
    for (int yy = r.y0; yy < r.y1; ++yy) {
        uint32_t* out = dst.Row(yy);
        const double py = yy + 0.5;
        for (int xx = writeX0; xx < writeX1; ++xx) {
            const double px = xx + 0.5;
            const double wq = G * px + H * py + I;
            // Points on the denominator's zero line have no preimage and are skipped.
            if (wq == 0) continue;
            const double inv = 1.0 / wq;
            const double s = (A * px + B * py + C) * inv;
            const double t = (D * px + E * py + F) * inv;
            // Only points inside the unit square are drawn; the negated form also skips NaN
            // results.
            if (!(s >= 0 && s < 1 && t >= 0 && t < 1)) continue;
            uint32_t p;
            if (bilinear) {
                // The half-pixel shift gives the pixel-centre coordinates SampleBilinear expects.
                p = SampleBilinear(src, s * w - 0.5, t * hh - 0.5);
            } else {
                // The min covers s * w rounding up to width when s is just below 1.
                const int ix = std::min(static_cast<int>(s * w), src.width - 1);
                const int iy = std::min(static_cast<int>(t * hh), src.height - 1);
                p = src.At(ix, iy);
            }
            const uint32_t cov = Coverage(p, useAlpha, opacity);
            if (tint.active) p = tint.Apply(p);
            out[xx] = Mix(out[xx], p | kAlphaMask, cov);
        }
    }
}

void DrawSurfaceRotated(Surface& dst, double cx, double cy, double scale, double angle,
                        const Surface& src, bool useAlpha, const DrawState& state) {
    if (!Drawable(dst, src) || !std::isfinite(scale) || !std::isfinite(angle) || scale == 0) return;
    const double hw = src.width * scale / 2, hh = src.height * scale / 2;
    // The angle is in radians, as std::cos takes it.
    const double cs = std::cos(angle), sn = std::sin(angle);
    // Corners run top-left, top-right, bottom-right, bottom-left around the centre, matching
    // DrawSurfaceQuad. Example: a 4 x 2 source at (10, 10), scale 1, angle 0 gives (8, 9), (12,
    // 9), (12, 11), (8, 11); a negative scale mirrors the image.
    const double lx[4] = {-hw, hw, hw, -hw};
    const double ly[4] = {-hh, -hh, hh, hh};
    QuadCorners q;
    for (int i = 0; i < 4; ++i) {
        q.x[i] = cx + lx[i] * cs - ly[i] * sn;
        q.y[i] = cy + lx[i] * sn + ly[i] * cs;
    }
    DrawSurfaceQuad(dst, q, src, useAlpha, state);
}

void DrawSurfaceWithRule(Surface& dst, int x, int y, const Surface& rule, int threshold,
                         int softness, const Surface& src, bool useAlpha, const DrawState& state) {
    // The rule must also be a drawable 32-bit surface, checked through Drawable against src.
    if (!Drawable(dst, src) || !Drawable(src, rule)) return;
    const uint32_t opacity = Opacity(state);
    ClipRect c = Intersect(x, y, static_cast<int64_t>(x) + src.width,
                           static_cast<int64_t>(y) + src.height, dst, state);
    if (c.empty() || opacity == 0) return;
    // Coverage by rule value: the edge sits at threshold * (256 + soft) / 255 - soft, so that
    // threshold 0 puts the whole band below rule value 0 and 255 puts it above 255.
    const int soft = std::max(softness, 1);
    const int t = std::clamp(threshold, 0, 255);
    // Example: threshold 128 and softness 16 give edge 120, so rule values up to 120 hide the
    // source, 128 gives factor 127 and 136 and above show it fully.
    const int edge = t * (256 + soft) / 255 - soft;
    uint32_t factor[256];
    for (int v = 0; v < 256; ++v) {
        const int k = (v - edge) * 255 / soft;
        factor[v] = static_cast<uint32_t>(std::clamp(k, 0, 255));
    }
    const bool sameSize = rule.width == src.width && rule.height == src.height;
    const Tint tint(state);
    for (int yy = c.y0; yy < c.y1; ++yy) {
        const int sy = yy - y;
        const int ry =
            sameSize ? sy : static_cast<int>(static_cast<int64_t>(sy) * rule.height / src.height);
        const uint32_t* srow = src.Row(sy);
        const uint32_t* rrow = rule.Row(ry);
        uint32_t* out = dst.Row(yy);
        for (int xx = c.x0; xx < c.x1; ++xx) {
            const int sx = xx - x;
            const int rx =
                sameSize ? sx : static_cast<int>(static_cast<int64_t>(sx) * rule.width / src.width);
            uint32_t p = srow[sx];
            // Only the low byte of the rule pixel picks the factor, which then scales the usual
            // coverage.
            const uint32_t cov = Div255(Coverage(p, useAlpha, opacity) * factor[rrow[rx] & 255]);
            if (tint.active) p = tint.Apply(p);
            out[xx] = Mix(out[xx], p | kAlphaMask, cov);
        }
    }
}

void DrawRectangle(Surface& dst, int x1, int y1, int x2, int y2, uint32_t colour, bool filled,
                   const DrawState& state) {
    if (dst.bitsPerPixel != 32 || dst.empty()) return;
    // Ordering lets either corner come first; x2 and y2 are exclusive ends.
    if (x2 < x1) std::swap(x1, x2);
    if (y2 < y1) std::swap(y1, y2);
    const uint32_t opacity = Opacity(state);
    // The colour's own alpha is replaced, so only the state's opacity sets coverage, and no tint
    // is applied.
    const uint32_t src = colour | kAlphaMask;
    auto fill = [&](int64_t ax, int64_t ay, int64_t bx, int64_t by) {
        ClipRect c = Intersect(ax, ay, bx, by, dst, state);
        if (c.empty()) return;
        for (int yy = c.y0; yy < c.y1; ++yy) {
            uint32_t* out = dst.Row(yy);
            for (int xx = c.x0; xx < c.x1; ++xx) out[xx] = Mix(out[xx], src, opacity);
        }
    };
    if (opacity == 0 || x1 == x2 || y1 == y2) return;
    // An outline at most 2 pixels across in either direction has no interior, so it is filled.
    if (filled || x2 - x1 <= 2 || y2 - y1 <= 2) {
        fill(x1, y1, x2, y2);
        return;
    }
    // The top and bottom rows span the full width and the side columns stop short of them, so no
    // corner pixel is blended twice at partial opacity.
    fill(x1, y1, x2, y1 + 1);
    fill(x1, y2 - 1, x2, y2);
    fill(x1, y1 + 1, x1 + 1, y2 - 1);
    fill(x2 - 1, y1 + 1, x2, y2 - 1);
}

bool CopySurfaceRect(const Surface& src, int srcX, int srcY, int w, int h, Surface& dst, int dstX,
                     int dstY) {
    // A 32-bit source into an 8-bit surface is the only case reported as false; empty or fully
    // clipped copies still return true.
    if (src.bitsPerPixel == 32 && dst.bitsPerPixel == 8) return false;
    if (w <= 0 || h <= 0 || src.empty() || dst.empty()) return true;
    // Clip against the source, then the destination, moving both origins together.
    int64_t sx = srcX, sy = srcY, dx = dstX, dy = dstY, cw = w, ch = h;
    // A negative origin moves the other origin by the same amount. Example: srcX = -2, dstX = 5, w
    // = 10 become sx = 0, dx = 7, cw = 8.
    auto clipLow = [](int64_t& a, int64_t& b, int64_t& len) {
        if (a < 0) {
            b -= a;
            len += a;
            a = 0;
        }
    };
    clipLow(sx, dx, cw);
    clipLow(sy, dy, ch);
    clipLow(dx, sx, cw);
    clipLow(dy, sy, ch);
    cw = std::min({cw, src.width - sx, dst.width - dx});
    ch = std::min({ch, src.height - sy, dst.height - dy});
    if (cw <= 0 || ch <= 0) return true;
    // A copy within one surface to a lower row runs bottom-up, so source rows are read before they
    // are overwritten; memmove handles overlap within a row.
    const bool overlapDown = &src == &dst && dy > sy;
    for (int64_t k = 0; k < ch; ++k) {
        const int64_t j = overlapDown ? ch - 1 - k : k;
        const size_t so = static_cast<size_t>((sy + j) * src.width + sx);
        const size_t dof = static_cast<size_t>((dy + j) * dst.width + dx);
        if (src.bitsPerPixel == 32) {
            std::memmove(dst.pixels.data() + dof, src.pixels.data() + so, cw * sizeof(uint32_t));
        } else if (dst.bitsPerPixel == 8) {
            std::memmove(dst.indices.data() + dof, src.indices.data() + so, cw);
        } else {
            // An 8-bit source into a 32-bit surface is expanded through the source's palette.
            for (int64_t i = 0; i < cw; ++i) dst.pixels[dof + i] = src.palette[src.indices[so + i]];
        }
    }
    return true;
}

void DrawLine(Surface& dst, int x1, int y1, int x2, int y2, uint32_t colour) {
    if (dst.empty()) return;
    // Plotting ignores the draw state: no clip, opacity or blend, just the raw colour, or its low
    // byte as an index on 8-bit surfaces.
    auto plot = [&](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= dst.width || y >= dst.height) return;
        const size_t i = static_cast<size_t>(y * dst.width + x);
        if (dst.bitsPerPixel == 8) {
            dst.indices[i] = static_cast<uint8_t>(colour);
        } else {
            dst.pixels[i] = colour;
        }
    };
    int64_t x = x1, y = y1;
    const int64_t dx = std::abs(static_cast<int64_t>(x2) - x1), sx = x1 < x2 ? 1 : -1;
    const int64_t dy = -std::abs(static_cast<int64_t>(y2) - y1), sy = y1 < y2 ? 1 : -1;
    // A line far outside the surface is not walked pixel by pixel.
    if (std::max(dx, -dy) > 4 * static_cast<int64_t>(kMaxSurfaceSide)) return;
    // Bresenham's error term with dy kept negative, so one sum steers both axes; both endpoints
    // are plotted.
    int64_t err = dx + dy;
    for (;;) {
        plot(x, y);
        if (x == x2 && y == y2) break;
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

}  // namespace velt
