// Expressions: compiling source text into the token stream of compiled code, and the
// left-to-right evaluator that runs conditions and assignments over that stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velt {

class VariableStore;

// Start of the compile error for an index outside its bank, in Shift_JIS: "変数範囲外 "; the
// bank letter and the index follow ("変数範囲外 V12345").
inline constexpr std::string_view kVariableRangeCompileError =
    "\x95\xCF\x90\x94\x94\xCD\x88\xCD\x8A\x4F\x20";

struct ExpressionCompileResult {
    // Character position in the text where compiling stopped: at "@", "!" or ")" or at the end
    // (positions count bytes of the text as given).
    size_t stop = 0;
    // Compile errors (Shift_JIS); the reference is written all the same.
    std::vector<std::string> errors;
};

// Appends the tokens of the expression in `text` and the end token to `out`.
ExpressionCompileResult CompileExpression(std::string_view text, std::vector<uint8_t>& out);

enum class EvalMode : uint8_t {
    kAssign = 0,     // a statement: the first variable is the target of "="
    kCondition = 1,  // a condition: returns its truth
};

// Evaluates the token stream at `pos` in `code`, advancing `pos` past it (at most 256 tokens
// are read, and never past the end of `code`). In kCondition mode returns the truth of the
// condition; in kAssign mode performs the assignment and returns false. Errors are reported
// through the store's error sink.
bool Evaluate(EvalMode mode, std::span<const uint8_t> code, size_t& pos, VariableStore& vars);

// Compiles `text` into a scratch buffer and evaluates it as a condition.
bool EvaluateConditionText(std::string_view text, VariableStore& vars);

// Source-like text of a token stream ("V1*2=4"), for listings; stops at the end token or the
// end of the bytes.
std::string DescribeExpression(std::span<const uint8_t> tokens);

}  // namespace velt
