// Rendering the whole glyph atlas at the usual message size, the cost of a first start or a font
// change; and mapping an existing font set file, the cost of every later start.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "text/font_face.h"
#include "text/font_set_file.h"
#include "text/glyph_atlas.h"

namespace {

constexpr const char kGothicPath[] = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

void BM_BuildAtlas24(benchmark::State& state) {
    auto font = velt::FontFace::Open(kGothicPath);
    if (!font) {
        state.SkipWithError("IPA Gothic not installed");
        return;
    }
    velt::GlyphSettings settings;
    settings.baseSize = 24;
    velt::GlyphRenderer renderer(*font, settings);
    auto atlas = velt::GlyphAtlas::Allocate(velt::AtlasCellSize(24));
    for (auto _ : state) {
        velt::BuildAtlas(renderer, *atlas);
        benchmark::DoNotOptimize(atlas->bytes().data());
    }
}
BENCHMARK(BM_BuildAtlas24)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OpenFontSetFile24(benchmark::State& state) {
    auto font = velt::FontFace::Open(kGothicPath);
    if (!font) {
        state.SkipWithError("IPA Gothic not installed");
        return;
    }
    const auto dir = std::filesystem::temp_directory_path() / "velt_bench_glyphs";
    std::filesystem::create_directories(dir);
    velt::FontSetRequest request;
    request.gameFolder = dir;
    request.sjisFaceName = "bench";
    request.settings.baseSize = 24;
    velt::GlyphRenderer renderer(*font, request.settings);
    velt::PrepareFontSetAtlas(request, renderer);  // make sure the file exists
    for (auto _ : state) {
        auto result = velt::PrepareFontSetAtlas(request, renderer);
        if (result.rebuilt) state.SkipWithError("font set file was rebuilt");
        // Touch the cells of a short page of text.
        int sum = 0;
        for (uint16_t code = 0x82A0; code < 0x82A0 + 40; ++code) sum += result.atlas->Cell(code)[0];
        benchmark::DoNotOptimize(sum);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenFontSetFile24)->Unit(benchmark::kMillisecond);

}  // namespace
