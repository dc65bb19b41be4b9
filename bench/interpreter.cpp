// Interpreter speed: steps of simple records (Expression, Label, Blank) inside an endless loop,
// with every step the frame loop would take (holds, the S802 mirror, record framing).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace {

class BenchHost : public velt::ScriptHost {
public:
    velt::CompiledScript script;
    bool LoadScript(std::string_view, int, velt::CompiledScript& out) override {
        out = script;
        return true;
    }
};

std::vector<std::string> LoopOfSimpleRecords() {
    std::vector<std::string> lines = {"@LOOP", "{"};
    for (int i = 0; i < 100; ++i) {
        lines.push_back("!V1=V1+1");
        lines.push_back(":L" + std::to_string(i));
        lines.push_back("");
    }
    lines.push_back("}");
    return lines;
}

void BM_StepSimpleRecords(benchmark::State& state) {
    BenchHost host;
    velt::ScriptCatalogue catalogue;
    velt::ScriptCompiler compiler(catalogue);
    host.script = compiler.CompileLines("BENCH", LoopOfSimpleRecords());
    auto vars = std::make_unique<velt::VariableStore>(1);
    int32_t mode = 1, wait = 0, presentation = 0, credit = 0, brk = 0, pause = 0, skip = 0;
    velt::ScriptInterpreter interp(host, *vars, {mode, wait, presentation, credit, brk, pause, skip});
    if (!interp.StartScript("BENCH", false)) {
        state.SkipWithError("script did not load");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(interp.Step());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepSimpleRecords);

}  // namespace
