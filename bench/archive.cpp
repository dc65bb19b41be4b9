// Engine image decoding speed on typical pictures, and archive lookups on a large index.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "archive/archive_set.h"
#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "archive/temp_folder.h"
#include "base/bytes.h"
#include "base/file_io.h"
#include "platform/image_file.h"

namespace velt {
namespace {

// Every picture in this benchmark is 1280 x 720 pixels at 4 bytes each, so one picture is 1280 *
// 720 * 4 = 3 686 400 bytes, the size the decode throughput is counted against.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A photo-like background: smooth light and colour changes, texture and sensor noise.
std::vector<uint8_t> Background() {
    // A fixed seed gives the same noise on every run, so the encoded size and the timings stay
    // comparable between runs.
    std::mt19937 rng(1);
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // The product of sine and cosine stays within -1..1, so light stays within 0.1..0.9;
            // red, for example, then spans 0.1 * 180 + 20 = 38 up to 0.9 * 180 + 20 + 4 = 186.
            double light = 0.5 + 0.3 * std::sin(x * 0.004) * std::cos(y * 0.006) +
                           0.1 * std::sin((x + y) * 0.05);
            uint8_t* p = &px[(size_t(y) * kWidth + x) * 4];
            // rng() % 5 adds 0 to 4 of noise to each channel independently, which keeps
            // neighbouring pixels from being identical.
            p[0] = static_cast<uint8_t>(std::clamp(light * 180 + 20 + int(rng() % 5), 0.0, 255.0));
            p[1] = static_cast<uint8_t>(std::clamp(light * 200 + int(rng() % 5), 0.0, 255.0));
            p[2] = static_cast<uint8_t>(std::clamp(light * 230 + 10 + int(rng() % 5), 0.0, 255.0));
            p[3] = 255;
        }
    }
    return px;
}

// A character sprite: a figure in the middle third, transparent around it, soft edges.
std::vector<uint8_t> Sprite() {
    std::mt19937 rng(2);
    // The buffer starts zero-filled, so every pixel outside the figure, including the first 60
    // rows, stays fully transparent.
    std::vector<uint8_t> px(size_t(kWidth) * kHeight * 4, 0);
    for (int y = 60; y < kHeight; ++y) {
        // half swings between 40 and 200 (120 plus or minus 80), so a row of the figure is 80 to
        // 400 pixels wide and centred on x = 640.
        int half = 120 + int(80 * std::sin(y * 0.01));
        for (int x = kWidth / 2 - half; x < kWidth / 2 + half; ++x) {
            uint8_t* p = &px[(size_t(y) * kWidth + x) * 4];
            // edge is the distance to the nearer end of the row's span, so alpha runs 0, 64, 128,
            // 192 and reaches 255 from the fifth pixel in, where 4 * 64 = 256 is capped.
            int edge = std::min(x - (kWidth / 2 - half), (kWidth / 2 + half) - 1 - x);
            // Rows below 300 get flat cloth with 16-pixel-wide vertical stripes (red 60 or 100);
            // the rows above get noisy light colours.
            bool cloth = y > 300;
            p[0] = static_cast<uint8_t>(cloth ? 60 + (x / 16 % 2) * 40 : 170 + int(rng() % 3));
            p[1] = static_cast<uint8_t>(cloth ? 40 : 190 + int(rng() % 3));
            p[2] = static_cast<uint8_t>(cloth ? 30 : 230 + int(rng() % 3));
            p[3] = static_cast<uint8_t>(std::min(255, edge * 64));
        }
    }
    return px;
}

// Gives the size of the same pixels saved as a PNG file in a temporary folder, as a size for
// comparison; 0 means the save or the read failed.
size_t PngSize(const std::vector<uint8_t>& px) {
    Surface s(kWidth, kHeight);
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = LoadU32(&px[i * 4]);
    TempFolder temp;
    std::string path = (temp.path() / "p.png").string();
    if (!SaveSurfacePng(s, path)) return 0;
    auto data = ReadWholeFile(path);
    return data ? data->size() : 0;
}

void DecodePicture(benchmark::State& state, const std::vector<uint8_t>& pixels) {
    // Encoding and header parsing happen once before the timed loop, so only
    // DecodeEngineImagePixels is measured.
    auto encoded = EncodeEngineImage(kWidth, kHeight, pixels).value();
    auto header = ReadEngineImageHeader(encoded).value();
    // The output buffer is sized from the header and reused by every iteration, so no allocation
    // is timed.
    std::vector<uint8_t> out(header.PixelBytes());
    for (auto _ : state) {
        bool ok = DecodeEngineImagePixels(encoded, header, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.data());
    }
    // Checked after timing on the last decode only; any difference from the source pixels marks
    // the run as an error instead of reporting a speed.
    if (out != pixels) state.SkipWithError("decoded pixels differ");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
    state.counters["encoded_bytes"] = double(encoded.size());
    state.counters["png_bytes"] = double(PngSize(pixels));
    state.counters["flags"] = encoded[2];
}

void BM_DecodeBackground(benchmark::State& state) {
    DecodePicture(state, Background());
}
void BM_DecodeSprite(benchmark::State& state) {
    DecodePicture(state, Sprite());
}

void EncodePicture(benchmark::State& state, const std::vector<uint8_t>& pixels) {
    // The whole encode, including building its result, is timed; throughput is counted in raw
    // input bytes, not in encoded bytes.
    for (auto _ : state) benchmark::DoNotOptimize(EncodeEngineImage(kWidth, kHeight, pixels));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels.size()));
}
void BM_EncodeBackground(benchmark::State& state) {
    EncodePicture(state, Background());
}
void BM_EncodeSprite(benchmark::State& state) {
    EncodePicture(state, Sprite());
}

void BM_FindEntry20000(benchmark::State& state) {
    TempFolder temp;
    std::vector<ArchiveEntryInput> entries;
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i) {
        // The numeric prefix alone makes every name unique; the suffix only varies the tail, e.g.
        // i = 2 gives 2 * 7919 % 1000 = 838 and the name "ev2_838".
        names.push_back("ev" + std::to_string(i) + "_" + std::to_string(i * 7919 % 1000));
        entries.push_back({names.back(), {}, 0, 0});
    }
    // Both archives go into the same folder, which OpenArchives reads next.
    WriteFileAtomically(temp.path() / "vt_scr.vlt",
                        BuildArchive(ArchiveKind::kScripts, {{"_START", {}, 0, 0}}).value());
    WriteFileAtomically(temp.path() / "vt_gra.vlt",
                        BuildArchive(ArchiveKind::kGraphics, entries).value());
    ArchiveSet set;
    // A nonzero result counts as failure; once the error is set, the timed loop below runs no
    // iterations.
    if (set.OpenArchives(temp.path()) != 0) state.SkipWithError("cannot open the archives");
    std::mt19937 rng(3);
    size_t i = 0;
    for (auto _ : state) {
        // Nine graphics archives that are absent are passed before the one that has it.
        benchmark::DoNotOptimize(set.FindEntry(LookupKind::kGraphicsImage, names[i]));
        // 7717 shares no factor with 20000, so this stride visits all 20000 names in a scattered
        // order before repeating: 0, 7717, 15434, 3151, and so on.
        i = (i + 7717) % names.size();
    }
}

// The picture benchmarks report milliseconds; the lookup keeps the default unit because a single
// lookup is far shorter.
BENCHMARK(BM_DecodeBackground)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeSprite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeBackground)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodeSprite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindEntry20000);

}  // namespace
}  // namespace velt
