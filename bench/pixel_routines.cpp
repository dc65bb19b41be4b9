// Speed of the CPU pixel routines on a full 1280 x 720 picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "scene/pixel_routines.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A picture with a mix of transparent, translucent and opaque pixels, like a sprite.
std::vector<uint8_t> MakePicture(uint32_t seed) {
    // 4 bytes per pixel.
    std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        // Only the top byte of each generator state is kept.
        pixels[i] = static_cast<uint8_t>(seed >> 24);
    }
    // Bytes 3 and 7 of each 16-byte group are alpha bytes (pixels 4k and 4k + 1), so one pixel in
    // four is fully transparent, one is opaque and two keep a random alpha.
    for (size_t i = 3; i < pixels.size(); i += 16) pixels[i] = 0;
    for (size_t i = 7; i < pixels.size(); i += 16) pixels[i] = 255;
    return pixels;
}

// Runs draw(dst, src, mask) over full-screen pictures once per iteration.
template <typename Draw>
void RunFullScreen(benchmark::State& state, Draw draw) {
    // Different seeds make dst, src and mask differ from each other.
    std::vector<uint8_t> dst = MakePicture(1);
    const std::vector<uint8_t> src = MakePicture(2);
    const std::vector<uint8_t> mask = MakePicture(3);
    const velt::PixelView d{dst.data(), kWidth, kHeight};
    const velt::ConstPixelView s{src.data(), kWidth, kHeight};
    const velt::ConstPixelView m{mask.data(), kWidth, kHeight};
    for (auto _ : state) {
        // The result is written back into dst, so from the second iteration on every pass blends
        // over the previous pass's output.
        draw(d, s, m);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    // One item is one destination pixel, so the rate reads as pixels per second.
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_BlendOver(benchmark::State& state) {
    RunFullScreen(state, [](auto d, auto s, auto) { velt::BlendOver(d, 0, 0, s); });
}
BENCHMARK(BM_BlendOver)->Unit(benchmark::kMillisecond);

void BM_BlendOverKeepMax(benchmark::State& state) {
    RunFullScreen(state, [](auto d, auto s, auto) { velt::BlendOverKeepMax(d, 0, 0, s); });
}
BENCHMARK(BM_BlendOverKeepMax)->Unit(benchmark::kMillisecond);

void BM_BlendThroughMask(benchmark::State& state) {
    RunFullScreen(state, [](auto d, auto s, auto m) { velt::BlendThroughMask(d, s, m); });
}
BENCHMARK(BM_BlendThroughMask)->Unit(benchmark::kMillisecond);

}  // namespace
