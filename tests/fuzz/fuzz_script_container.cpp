// Reads arbitrary bytes as a compiled script container; when the reader accepts them, walks
// every record, evaluates every expression found and checks that writing and reading the
// script again gives the same script. Also runs the evaluator straight over the raw bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "script/container.h"
#include "script/expression.h"
#include "script/records.h"
#include "script/variables.h"

namespace {

// Record kinds whose operands start with a condition or statement (after any leading fields).
void EvaluateRecord(const velt::Record& r, velt::VariableStore& vars) {
    velt::OperandReader in(r.operands);
    velt::EvalMode mode = velt::EvalMode::kCondition;
    switch (r.kind) {
        case velt::kRecordExpression:
            mode = velt::EvalMode::kAssign;
            break;
        case velt::kRecordChoice:
            in.StringIndex();
            break;
        case 29:  // IF
        case 41:  // LOOP
            break;
        default:
            return;
    }
    size_t pos = in.pos();
    velt::Evaluate(mode, r.operands, pos, vars);
    if (pos > r.operands.size()) std::abort();
    velt::DescribeExpression(r.operands.subspan(in.pos()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    static velt::VariableStore* vars = new velt::VariableStore(1);

    size_t pos = 0;
    velt::Evaluate(velt::EvalMode::kAssign, bytes, pos, *vars);
    if (pos > size) std::abort();

    velt::CompiledScript script;
    if (!velt::ReadContainer(bytes, script).ok) return 0;
    velt::RecordWalker walker(script.code);
    velt::Record r;
    while (walker.Next(r)) {
        if (r.next <= r.offset || r.next > script.code.size()) std::abort();
        EvaluateRecord(r, *vars);
    }
    if (walker.status() != velt::RecordStatus::kEndOfCode) std::abort();

    velt::CompiledScript again;
    std::vector<uint8_t> written = velt::WriteContainer(script);
    if (!velt::ReadContainer(written, again).ok) std::abort();
    if (again.code != script.code || again.strings != script.strings ||
        again.label_names != script.label_names || again.label_offsets != script.label_offsets) {
        std::abort();
    }
    return 0;
}
