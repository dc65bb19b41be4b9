// Expression speed: evaluating a compiled 10-token condition, and compiling one.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "script/expression.h"
#include "script/variables.h"

namespace {

// Nine tokens and the end token.
constexpr const char* kCondition = "V1+V2=5 & V3<>4";

void BM_EvaluateCondition(benchmark::State& state) {
    auto vars = std::make_unique<velt::VariableStore>(1);
    vars->WriteVariable(1, 2);
    vars->WriteVariable(2, 3);
    // With V1 = 2, V2 = 3 and V3 = 7, the condition holds: 2 + 3 = 5 and 7 differs from 4.
    vars->WriteVariable(3, 7);
    std::vector<uint8_t> code;
    velt::CompileExpression(kCondition, code);
    for (auto _ : state) {
        // pos is reset each time, so every evaluation starts reading from the first byte of code.
        size_t pos = 0;
        bool r = velt::Evaluate(velt::EvalMode::kCondition, code, pos, *vars);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateCondition);

void BM_CompileCondition(benchmark::State& state) {
    std::vector<uint8_t> code;
    code.reserve(64);
    for (auto _ : state) {
        // Cleared each time so every compile writes into an empty buffer; the earlier reserve of
        // 64 bytes keeps the timed loop free of reallocation.
        code.clear();
        auto r = velt::CompileExpression(kCondition, code);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(code.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompileCondition);

}  // namespace
