// Compiling a whole game: 200 generated scripts of 500 lines each (100 000 lines). The figure that
// matters is items_per_second = source lines per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "script/compiler.h"

namespace {

// A script that looks like a scenario: messages with speakers, pictures, sounds, conditions,
// labels, a choice block and defines.
std::vector<std::string> MakeScript(int number) {
    // Exactly 500 lines come out: the define line plus 499 pattern lines, 24 full cycles of 20 and
    // then cases 0 to 18.
    std::vector<std::string> lines;
    lines.reserve(500);
    // A per-script define such as "#CHAR5\tchara5" (5 % 7 = 5), which the @SPR line in case 2
    // refers to.
    lines.push_back("#CHAR" + std::to_string(number) + "\tchara" + std::to_string(number % 7));
    int i = 0;
    while (lines.size() < 500) {
        switch (i % 20) {
            case 0:
                // i is the pattern counter, so labels come out as SCENE0, SCENE20, SCENE40 and so
                // on; SCENE0 always exists and is the jump target in case 10.
                lines.push_back(":SCENE" + std::to_string(i));
                break;
            case 1:
                lines.push_back("@BG bg" + std::to_string(i % 13) + ",500");
                break;
            case 2:
                lines.push_back("@SPR #CHAR" + std::to_string(number) + ",face01,300");
                break;
            case 3:
                lines.push_back(">$0");
                break;
            case 4:
                lines.push_back("The morning light came through the window " + std::to_string(i) +
                                ".");
                break;
            case 5:
                lines.push_back("@CV v" + std::to_string(number) + "_" + std::to_string(i));
                break;
            case 6:
                lines.push_back(">Friend");
                break;
            case 7:
                lines.push_back("Good morning. Did you sleep well?\\");
                break;
            case 8:
                lines.push_back("I hope so, because today is a long day.");
                break;
            case 9:
                lines.push_back("!V10=V10+1");
                break;
            case 10:
                // A compound condition with a jump, so expression compilation is part of what is
                // measured.
                lines.push_back("@IF V10>3 & F20=1 @GO SCENE0");
                break;
            case 11:
                lines.push_back("@SE door,1 ;; a sound");
                break;
            case 12:
                lines.push_back("@SELECT");
                break;
            case 13:
                lines.push_back("{");
                break;
            case 14:
                lines.push_back("\t<Go outside");
                break;
            case 15:
                lines.push_back("\t<(F10=1)Stay in");
                break;
            case 16:
                lines.push_back("}");
                break;
            case 17:
                // An empty line, so the compiler's handling of blank input is also timed.
                lines.push_back("");
                break;
            case 18:
                lines.push_back("@SHAKE 1,4,200 // a short shake");
                break;
            case 19:
                lines.push_back("@CLRS 300");
                break;
        }
        // i counts positions in the pattern; lines.size() is what ends the loop.
        ++i;
    }
    return lines;
}

void BM_CompileGame(benchmark::State& state) {
    std::vector<std::vector<std::string>> scripts;
    // All 200 scripts are generated once, outside the timed loop.
    for (int s = 0; s < 200; ++s) scripts.push_back(MakeScript(s));
    velt::ScriptCatalogue catalogue;
    velt::ScriptCompiler compiler(catalogue, {});
    compiler.SetGlobalDefines({"defines", "#TITLE\tThe Game", "#WAIT\t500"});
    // A single untimed compile first, so a script the compiler rejects ends the benchmark with an
    // error instead of timing failing compiles.
    compiler.CompileLines("CHECK", scripts[0]);
    if (!compiler.errors().empty()) {
        state.SkipWithError("the generated script does not compile cleanly");
        return;
    }
    size_t lines = 0;
    for (auto _ : state) {
        for (const auto& script : scripts) {
            velt::CompiledScript out = compiler.CompileLines("BENCH", script);
            benchmark::DoNotOptimize(out.code.data());
            // Adds 500 per script, so each iteration contributes 200 * 500 = 100 000 lines.
            lines += script.size();
        }
        // Errors are cleared after each pass, so anything reported does not pile up over
        // iterations.
        compiler.ClearErrors();
    }
    // Reporting lines as items makes items_per_second read as source lines per second.
    state.SetItemsProcessed(static_cast<int64_t>(lines));
}
BENCHMARK(BM_CompileGame)->Unit(benchmark::kMillisecond);

}  // namespace
