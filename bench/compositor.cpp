// Compositor speed on a 1280 x 720 screen, single-threaded.
#include <benchmark/benchmark.h>

#include <numbers>

#include "platform/compositor.h"

namespace velt {
namespace {

constexpr int kW = 1280, kH = 720;

// Fills the surface from a linear congruential generator; when varyAlpha is false the top byte of
// every pixel is forced to 0xFF.
Surface Picture(int w, int h, bool varyAlpha) {
    Surface s(w, h);
    // Every call starts from the same seed, so two surfaces of the same size differ only in the
    // top byte, and equal arguments give identical pixels.
    uint32_t seed = 12345;
    for (auto& p : s.pixels) {
        seed = seed * 1664525u + 1013904223u;
        p = varyAlpha ? seed : (seed | 0xFF000000u);
    }
    return s;
}

void SetPixelsProcessed(benchmark::State& state) {
    // Counts one full screen (1280 * 720 = 921 600 pixels) per iteration, whatever area the
    // drawing actually touches.
    state.SetItemsProcessed(state.iterations() * int64_t{kW} * kH);
}

void BM_AlphaBlendFullScreen(benchmark::State& state) {
    Surface dst = Picture(kW, kH, false);
    const Surface src = Picture(kW, kH, true);
    DrawState st;
    // Opacity comes from the benchmark argument; the runs use 255 and 128.
    st.opacity = static_cast<int>(state.range(0));
    for (auto _ : state) {
        DrawSurface(dst, 0, 0, src, true, st);
        benchmark::DoNotOptimize(dst.pixels.data());
    }
    SetPixelsProcessed(state);
}
BENCHMARK(BM_AlphaBlendFullScreen)->Arg(255)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_OpaqueCopyFullScreen(benchmark::State& state) {
    Surface dst = Picture(kW, kH, false);
    const Surface src = Picture(kW, kH, false);
    DrawState st;
    for (auto _ : state) {
        DrawSurface(dst, 0, 0, src, false, st);
        benchmark::DoNotOptimize(dst.pixels.data());
    }
    SetPixelsProcessed(state);
}
BENCHMARK(BM_OpaqueCopyFullScreen)->Unit(benchmark::kMillisecond);

// A 640 x 360 picture stretched to the full screen.
void BM_StretchToFullScreen(benchmark::State& state) {
    Surface dst = Picture(kW, kH, false);
    // A 640 x 360 source drawn into the full 1280 x 720 area, a scale of 2 on each axis.
    const Surface src = Picture(kW / 2, kH / 2, true);
    DrawState st;
    // Argument 0 selects nearest sampling and 1 selects bilinear, matching the "bilinear" argument
    // name.
    st.filter = state.range(0) ? DrawFilter::kBilinear : DrawFilter::kNearest;
    for (auto _ : state) {
        DrawSurfaceStretched(dst, 0, 0, kW, kH, src, true, st);
        benchmark::DoNotOptimize(dst.pixels.data());
    }
    SetPixelsProcessed(state);
}
BENCHMARK(BM_StretchToFullScreen)
    ->ArgName("bilinear")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

void BM_RuleFullScreen(benchmark::State& state) {
    Surface dst = Picture(kW, kH, false);
    const Surface src = Picture(kW, kH, false);
    // dst, src and rule are built by the same call with the same seed, so all three hold the same
    // pixels.
    const Surface rule = Picture(kW, kH, false);
    DrawState st;
    for (auto _ : state) {
        DrawSurfaceWithRule(dst, 0, 0, rule, 128, 64, src, false, st);
        benchmark::DoNotOptimize(dst.pixels.data());
    }
    SetPixelsProcessed(state);
}
BENCHMARK(BM_RuleFullScreen)->Unit(benchmark::kMillisecond);

// A full-screen picture turned by 30 degrees (covers about 1.6 screens of bounding box).
void BM_RotatedFullScreen(benchmark::State& state) {
    Surface dst = Picture(kW, kH, false);
    const Surface src = Picture(kW, kH, true);
    DrawState st;
    st.filter = state.range(0) ? DrawFilter::kBilinear : DrawFilter::kNearest;
    for (auto _ : state) {
        // Centred on the screen at scale 1.0 and turned by pi / 6, which is 30 degrees.
        DrawSurfaceRotated(dst, kW / 2, kH / 2, 1.0, std::numbers::pi / 6, src, true, st);
        benchmark::DoNotOptimize(dst.pixels.data());
    }
    SetPixelsProcessed(state);
}
BENCHMARK(BM_RotatedFullScreen)->ArgName("bilinear")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velt
