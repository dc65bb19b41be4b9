// Message text: laying out and revealing a full page (the per-frame budget is 16 ms, the text's
// share of it well under 1 ms), and the start of the glyph system when the font set file exists.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "base/encoding.h"
#include "game/game_state.h"
#include "game/installation_settings.h"
#include "platform/headless_media.h"
#include "script/variables.h"
#include "text/glyph_system.h"
#include "text/message_text.h"

namespace {

namespace fs = std::filesystem;

fs::path BenchFolder() {
    return fs::temp_directory_path() / ("velt_bench_text_" + std::to_string(::getpid()));
}

velt::FontChoice Choice24() {
    velt::FontChoice choice;
    choice.installBaseSize = 24;
    choice.installFontKind = 1;
    choice.gameFolder = BenchFolder();
    return choice;
}

// One page of four full lines: kanji, kana (some from the prepared hiragana), marks and tags.
std::vector<std::string> PageLines() {
    const char* utf8[] = {
        "「今日は朝から雨が降っていて、傘を持たずに家を出たことを少し後悔していた。」",
        "[C F80]窓の外を眺めながら、彼女は静かにため息をついた。[C FFF]そして[W 100]振り返る。",
        "[~きおく]記憶の中の景色は、いつもより少しだけ色褪せて見える……",
        "[E3]「それでも、また会えると信じている」と$1は言った。",
    };
    std::vector<std::string> lines;
    for (const char* line : utf8) lines.push_back(*velt::FromUtf8(line));
    return lines;
}

struct TextBench {
    TextBench() {
        fs::create_directories(BenchFolder());
        ready = glyphs.Prepare(Choice24());
        vars.SetS(190, 40);
        vars.SetS(191, 4);
        vars.SetS(192, 36);
        vars.SetS(193, 40);
        vars.SetG(58, 128);
        settings.indentation = true;
        settings.autoLineBreak = true;
        text.ClearPage();
    }
    velt::HeadlessMedia media;
    velt::VariableStore vars;
    velt::GameState state;
    velt::InstallationSettings settings;
    velt::GlyphSystem glyphs{media};
    velt::MessageText text{media, vars, state, glyphs, settings};
    bool ready = false;
};

// A whole page: every line laid out (glyph images made), then revealed frame by frame until done.
// Reports the time per frame of the page's life.
void BM_LayoutAndRevealPage(benchmark::State& state) {
    TextBench b;
    if (!b.ready) {
        state.SkipWithError("no Japanese font");
        return;
    }
    b.media.MediaInit();
    const auto lines = PageLines();
    int64_t frames = 0;
    for (auto _ : state) {
        b.text.ClearPage();
        for (const auto& line : lines)
            b.text.AddMessageLine(b.text.SubstituteNames(line), 0xFFFFFF);
        int n = 0;
        while (!b.text.revealComplete() && n < 2000) {
            b.text.RevealFrame(255, 40, 500);
            ++n;
        }
        frames += n;
    }
    state.counters["frames/page"] =
        benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
    state.counters["per_frame_us"] = benchmark::Counter(
        static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LayoutAndRevealPage)->Unit(benchmark::kMillisecond);

// The heaviest single frame: laying out a full page at once (the images of ~150 glyphs) and
// drawing it.
void BM_LayoutPageAtOnce(benchmark::State& state) {
    TextBench b;
    if (!b.ready) {
        state.SkipWithError("no Japanese font");
        return;
    }
    b.media.MediaInit();
    const auto lines = PageLines();
    for (auto _ : state) {
        b.text.ClearPage();
        b.text.LayoutLinesAtOnce(0xFFFFFF, lines);
        b.text.DrawGlyphs(255, 40, 500);
    }
}
BENCHMARK(BM_LayoutPageAtOnce)->Unit(benchmark::kMicrosecond);

// Start-up of the glyphs when "_FONTSET.VLT" matches: face lookup, mapping the atlas, the
// hiragana images.
void BM_GlyphStartupWithFontSetFile(benchmark::State& state) {
    fs::create_directories(BenchFolder());
    velt::HeadlessMedia media;
    {
        velt::GlyphSystem first(media);
        if (!first.Prepare(Choice24())) {
            state.SkipWithError("no Japanese font");
            return;
        }
    }
    for (auto _ : state) {
        velt::GlyphSystem glyphs(media);
        if (!glyphs.Prepare(Choice24()) || glyphs.lastPrepareRebuilt())
            state.SkipWithError("font set file not used");
        benchmark::DoNotOptimize(glyphs.hiragana().ImageFor(0x82A0));
    }
}
BENCHMARK(BM_GlyphStartupWithFontSetFile)->Unit(benchmark::kMillisecond);

}  // namespace
