#include "script/expression.h"

#include "script/variables.h"

namespace velt {

ExpressionCompileResult CompileExpression(std::string_view, std::vector<uint8_t>& out) {
    out.push_back(0xFF);
    return {};
}

bool Evaluate(EvalMode, std::span<const uint8_t>, size_t&, VariableStore&) { return false; }

bool EvaluateConditionText(std::string_view, VariableStore&) { return false; }

std::string DescribeExpression(std::span<const uint8_t>) { return {}; }

}  // namespace velt
