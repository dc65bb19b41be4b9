/*
 * Tests the expression compiler, evaluator and describer against one token encoding: variable
 * references as big-endian U16 codes, constants behind 0xEB (one byte), 0xEC (two bytes,
 * little-endian) or 0xED (four bytes), operators from 0xEE up, and 0xFF as the end token. Bytes
 * from CompileExpression feed Evaluate, which runs them against a VariableStore whose error sink
 * the fixture collects, so tests check both results and reported errors. DescribeExpression turns
 * tokens back into text that must recompile to the same bytes.
 */
#include "script/expression.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "script/records.h"
#include "script/variables.h"

namespace velt {
namespace {

using Bytes = std::vector<uint8_t>;

// The bytes are written even when errors are reported. Errors are copied out only when a vector is
// passed.
Bytes Compile(std::string_view text, std::vector<std::string>* errors = nullptr) {
    Bytes out;
    ExpressionCompileResult r = CompileExpression(text, out);
    if (errors) *errors = r.errors;
    return out;
}

TEST(ExpressionCompileTest, TokensForEveryOperatorAndConstantWidth) {
    struct Case {
        const char* text;
        Bytes tokens;
    };
    // Operators: EE +, EF -, F0 *, F1 /, F4 %, F5 =, F6 <>, F7 >, F8 >= or =>, F9 <, FA <= or =<,
    // FB & or &&, FC | or ||, FD [, FE ]. References are big-endian, e.g. B29999 = 39999 = 0x9C3F.
    // Byte constants are unsigned, while 0xEC covers signed 16-bit values.
    const Case cases[] = {
        {"V0=V0", {0x00, 0x00, 0xF5, 0x00, 0x00, 0xFF}},
        {"v1 + 2 - 3 * 4 / 5 % 6",
         {0x00, 0x01, 0xEE, 0xEB, 2, 0xEF, 0xEB, 3, 0xF0, 0xEB, 4, 0xF1, 0xEB, 5, 0xF4, 0xEB, 6,
          0xFF}},
        {"1<>2>3>=4=>5<6<=7=<8", {0xEB, 1, 0xF6, 0xEB, 2, 0xF7, 0xEB, 3, 0xF8, 0xEB, 4, 0xF8,
                                  0xEB, 5, 0xF9, 0xEB, 6, 0xFA, 0xEB, 7, 0xFA, 0xEB, 8, 0xFF}},
        {"1&2&&3|4||5",
         {0xEB, 1, 0xFB, 0xEB, 2, 0xFB, 0xEB, 3, 0xFC, 0xEB, 4, 0xFC, 0xEB, 5, 0xFF}},
        {"[(1)]", {0xFD, 0xEB, 1, 0xFF}},  // stops at ")"
        {"[1]", {0xFD, 0xEB, 1, 0xFE, 0xFF}},
        {"255", {0xEB, 0xFF, 0xFF}},
        {"256", {0xEC, 0x00, 0x01, 0xFF}},
        {"32767", {0xEC, 0xFF, 0x7F, 0xFF}},
        {"32768", {0xED, 0x00, 0x80, 0x00, 0x00, 0xFF}},
        {"$1F", {0xEB, 0x1F, 0xFF}},
        {"$ffffffff", {0xEC, 0xFF, 0xFF, 0xFF}},  // -1 fits in 16 bits
        {"-5", {0xEF, 0xEB, 5, 0xFF}},            // no unary minus
        {"B29999 F9999 E999 D1 R2 S15 L99 G54 Q1",
         {0x9C, 0x3F, 0xC3, 0x4F, 0xC7, 0x37, 0xC7, 0x39, 0xCB, 0x22, 0xCF, 0x17, 0xD3, 0x53, 0xD7,
          0x0E, 0xD7, 0x3D, 0xFF}},
        {"V123456", {0x30, 0x39, 0xEB, 6, 0xFF}},  // five digits at most, the sixth is a constant
        {"XV1", {0x00, 0x01, 0xFF}},               // other letters are skipped
        {"V1 ;; V2", {0x00, 0x01, 0xFF}},
        {"V1 // V2", {0x00, 0x01, 0xFF}},
        {"", {0xFF}},
    };
    for (const Case& c : cases) EXPECT_EQ(Compile(c.text), c.tokens) << c.text;
}

TEST(ExpressionCompileTest, StopsAtCommandExpressionAndParenthesis) {
    // Stop is the index of the first character not taken: 5 for "@" after the space, 4 for "!" or
    // ")", the text length when nothing stops early, and 4 for "V1=1;;)", the start of the
    // comment.
    const std::pair<const char*, size_t> cases[] = {
        {"V1=1 @GO X", 5},
        {"V1=1!V2=3", 4},
        {"V1=1)TEXT", 4},
        {"V1=1", 4},
        {"V1=1;;)", 4},
        // The second byte of a double-byte character is never taken for "@" (0x40).
        {"\x81\x40V1", 4},
    };
    for (auto [text, stop] : cases) {
        Bytes out;
        EXPECT_EQ(CompileExpression(text, out).stop, stop) << text;
    }
    // The lead byte 0x81 and its 0x40 partner are skipped together, leaving only V1.
    EXPECT_EQ(Compile("\x81\x40V1"), (Bytes{0x00, 0x01, 0xFF}));
}

TEST(ExpressionCompileTest, OutOfRangeIndexesAreReportedAndStillWritten) {
    struct Case {
        const char* text;
        const char* error;
        Bytes tokens;
    };
    // Each bank is exceeded by one. V10000 is written as 10000 = 0x2710 and E1000 as 51000 =
    // 0xC738, while G100 and Q0 both land on 55100 = 0xD73C.
    const Case cases[] = {
        {"V10000", "V10000", {0x27, 0x10, 0xFF}},
        {"E1000", "E1000", {0xC7, 0x38, 0xFF}},
        {"G100", "G100", {0xD7, 0x3C, 0xFF}},
        {"L100", "L100", {0xD3, 0x54, 0xFF}},
        {"Q0", "Q0", {0xD7, 0x3C, 0xFF}},
        {"Q1901", "Q1901", {0xDE, 0xA9, 0xFF}},
        // 10000 + 99999 does not fit below the constant tokens: a code naming no variable.
        {"B99999", "B99999", {0xEA, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> errors;
        EXPECT_EQ(Compile(c.text, &errors), c.tokens) << c.text;
        EXPECT_EQ(errors,
                  std::vector<std::string>{std::string(kVariableRangeCompileError) + c.error});
    }
    // The highest indexes that are accepted raise no error.
    std::vector<std::string> errors;
    Compile("Q1900 V9999 B29999", &errors);
    EXPECT_TRUE(errors.empty());
}

struct Fixture {
    // The fixture collects each message the store reports, in order, so tests can compare the
    // exact list.
    Fixture() : vars(std::make_unique<VariableStore>(7)) {
        vars->SetErrorSink([this](std::string_view m) { errors.emplace_back(m); });
    }
    // The whole compiled stream, end token included, must be consumed, so pos has to end at
    // code.size().
    bool Condition(std::string_view text) {
        Bytes code = Compile(text);
        size_t pos = 0;
        bool r = Evaluate(EvalMode::kCondition, code, pos, *vars);
        EXPECT_EQ(pos, code.size()) << text;
        return r;
    }
    void Statement(std::string_view text) {
        Bytes code = Compile(text);
        size_t pos = 0;
        // Evaluating an assignment returns false.
        EXPECT_FALSE(Evaluate(EvalMode::kAssign, code, pos, *vars));
        EXPECT_EQ(pos, code.size()) << text;
    }
    int32_t V(int n) { return vars->ReadVariable(static_cast<uint16_t>(n)); }
    std::unique_ptr<VariableStore> vars;
    std::vector<std::string> errors;
};

TEST(EvaluateTest, ConditionsLeftToRight) {
    struct Case {
        const char* text;
        int v1, v2, v3;
        bool result;
    };
    // The left side accumulates until the comparison. The right side then starts from 0 with the
    // last operator still pending. "&" fires false after a false comparison and "|" fires true
    // after a true one. The last one fired is the result, or the last comparison when none fired.
    // Both sides divide by zero in the "/0" and "%0" cases and still compare equal.
    const Case cases[] = {
        // The pending operator stays set: the right side is 0 * 4.
        {"V1*2=4", 2, 0, 0, false},
        {"V1*2=4", 0, 0, 0, true},
        {"V1*2=0", 7, 0, 0, false},
        {"V1+1=2", 1, 0, 0, true},
        {"V1 V2=5", 2, 3, 0, true},      // operands without operator keep adding
        {"V1*V2 V3=0", 2, 3, 4, false},  // 2*3*4 = 24 compared with 0*... = 0
        {"V1<>V2", 1, 2, 0, true},
        {"V1>V2", 2, 2, 0, false},
        {"V1>=V2", 2, 2, 0, true},
        {"V1<V2", -3, 2, 0, true},
        {"V1<=V2", 3, 2, 0, false},
        // "&" and "|" decide; later comparisons are not consulted once one fired.
        {"V1=1 & V2=2 | V3=3", 0, 2, 0, true},
        {"V1=1 & V2=2", 1, 2, 0, true},
        {"V1=1 & V2=2", 1, 3, 0, false},
        {"V1=1 | V2=2", 1, 0, 0, true},
        {"V1=1 | V2=2", 0, 2, 0, true},
        {"V1=1 | V2=2", 0, 0, 0, false},
        {"V1=1 & V2=2", 0, 2, 0, false},  // "&" decided false; the last comparison is ignored
        {"V1=1 | V2=2 & V3=3", 1, 0, 0, false},  // the last deciding operator wins
        // "[" restarts with addition.
        {"2*3[4=10", 0, 0, 0, true},
        {"V1/0=0", 5, 0, 0, true},
        {"V1%0=0", 5, 0, 0, true},
        {"V1%3=V2", 7, 1, 0, false},  // right side is 0 % 1
        {"V1-V2=0", 5, 5, 0, true},
    };
    for (const Case& c : cases) {
        Fixture f;
        // Each case gets a fresh store, so values cannot carry over between cases.
        f.vars->WriteVariable(1, c.v1);
        f.vars->WriteVariable(2, c.v2);
        f.vars->WriteVariable(3, c.v3);
        EXPECT_EQ(f.Condition(c.text), c.result) << c.text << " V1=" << c.v1 << " V2=" << c.v2;
        EXPECT_TRUE(f.errors.empty()) << c.text;
    }
}

TEST(EvaluateTest, BareValueIsNeverTrue) {
    Fixture f;
    f.vars->WriteVariable(1, 1);
    // Without a comparison the result is false and one kBadExpressionError is reported, even
    // though V1 is nonzero.
    EXPECT_FALSE(f.Condition("V1"));
    EXPECT_EQ(f.errors, std::vector<std::string>{std::string(kBadExpressionError)});
}

TEST(EvaluateTest, Statements) {
    Fixture f;
    f.Statement("V1=300");
    f.Statement("V2=V1*1000");
    // 300 * 1000 = 300000 wraps to 16 bits: 300000 - 4 * 65536 = 37856, read as signed -27680.
    EXPECT_EQ(f.V(2), -27680);
    f.Statement("V3=V1+5*2");
    // There is no precedence, so this is (300 + 5) * 2 = 610.
    EXPECT_EQ(f.V(3), 610);
    f.Statement("V1=V1+1");
    EXPECT_EQ(f.V(1), 301);

    f.Statement("F5=1");
    f.Statement("E5=1");
    f.Statement("F5=0");
    f.Statement("E5=0");
    // F5 follows its last write, while E5 stays 1 after E5=0.
    EXPECT_EQ(f.vars->ReadVariable(kRefF + 5), 0);
    EXPECT_EQ(f.vars->ReadVariable(kRefE + 5), 1);
    f.Statement("B5=3");
    // B5 reads 0 after being assigned 3.
    EXPECT_EQ(f.vars->ReadVariable(kRefB + 5), 0);
    f.Statement("S15=$12345678");
    // S variables keep the full 32-bit value.
    EXPECT_EQ(f.vars->S(15), 0x12345678);
    EXPECT_TRUE(f.errors.empty());

    // No "=": nothing is assigned and the expression is reported.
    f.Statement("V1+1");
    EXPECT_EQ(f.V(1), 301);
    EXPECT_EQ(f.errors, std::vector<std::string>{std::string(kBadExpressionError)});
}

TEST(EvaluateTest, RandomSourceInExpressions) {
    Fixture f;
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        // Q6 yields 0 to 5. Across 200 draws all six values must appear, and Q6<6 must hold every
        // time.
        f.Statement("V1=Q6");
        ASSERT_GE(f.V(1), 0);
        ASSERT_LE(f.V(1), 5);
        seen.insert(f.V(1));
        EXPECT_TRUE(f.Condition("Q6<6"));
    }
    EXPECT_EQ(seen.size(), 6u);
}

TEST(EvaluateTest, NeverReadsPastTheStream) {
    Fixture f;
    // Streams cut inside a token or before the end token: evaluation stops at the end of the
    // bytes and reports the expression.
    for (Bytes code : {Bytes{0x00}, Bytes{0x00, 0x01, 0xF5, 0xED, 0x01}, Bytes{0xEB},
                       Bytes{0xEB, 1, 0xF5, 0xEB, 1}, Bytes{}}) {
        // Errors are cleared for each stream, so each stream must report its own.
        f.errors.clear();
        size_t pos = 0;
        Evaluate(EvalMode::kCondition, code, pos, *f.vars);
        EXPECT_EQ(pos, code.size());
        EXPECT_FALSE(f.errors.empty());
    }
    // At most 256 tokens are read.
    Bytes many(300, kTokAdd);
    many.push_back(kTokEnd);
    size_t pos = 0;
    Evaluate(EvalMode::kCondition, many, pos, *f.vars);
    EXPECT_EQ(pos, 256u);
    // Evaluation starts at the given position and stops after the end token.
    Bytes two = Compile("V0=1");
    size_t first_size = two.size();
    Bytes second = Compile("V0=0");
    two.insert(two.end(), second.begin(), second.end());
    // Starting here evaluates only V0=0, which is true while V0 is still 0.
    pos = first_size;
    EXPECT_TRUE(Evaluate(EvalMode::kCondition, two, pos, *f.vars));
    EXPECT_EQ(pos, two.size());
}

TEST(EvaluateTest, ConditionText) {
    Fixture f;
    // S6 is written through its reference code kRefS + 6.
    f.vars->WriteVariable(kRefS + 6, 1);
    EXPECT_TRUE(EvaluateConditionText("s6=1", *f.vars));
    // V1 is 0, so "&" fires false.
    EXPECT_FALSE(EvaluateConditionText("S6=1 & V1=1", *f.vars));
    EXPECT_TRUE(EvaluateConditionText("S6>0 // comment", *f.vars));
}

TEST(DescribeExpressionTest, ReadsBackAsTheSameTokens) {
    for (const char* text : {"V1*2=4", "V1=1 & V2=2 | V3=3", "B5+F9-E1*D2/R3%S4=L5", "G54<>Q6",
                             "[1]>=70000", "$FFFFFFFF<=$FFFF", "Q1900=0"}) {
        Bytes tokens = Compile(text);
        std::string shown = DescribeExpression(tokens);
        // The shown text must recompile byte for byte, including wide constants and hex values.
        EXPECT_EQ(Compile(shown), tokens) << text << " shown as " << shown;
    }
    // Letters are shown in uppercase, and "&" and "|" get a space on each side.
    EXPECT_EQ(DescribeExpression(Compile("v1*2=4")), "V1*2=4");
    EXPECT_EQ(DescribeExpression(Compile("V1=1&V2=2")), "V1=1 & V2=2");
    // A 0xED constant carrying only one of its four bytes is shown as "<truncated>".
    EXPECT_EQ(DescribeExpression(Bytes{0xED, 1}), "<truncated>");
}

}  // namespace
}  // namespace velt
