/*
 * Turns expression source text into a compact byte stream of variable references, sized constants
 * and operator tokens, evaluates such a stream left to right with no operator precedence, and
 * renders a stream back as text for listings. CompileExpression upper-cases the text, drops
 * comments and emits one token per reference, number or operator, then the end token. Evaluate
 * reads those tokens through the VariableStore, folding operands into a left side until a
 * comparison is seen and into a right side after it, with the connectives closing each clause.
 * DescribeExpression walks the same token sizes to print a stream.
 */
#include "script/expression.h"

#include <cstdio>

#include "base/bytes.h"
#include "base/sjis.h"
#include "script/records.h"
#include "script/variables.h"

namespace velt {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Only upper-case hex letters are accepted; CompileExpression upper-cases its text first, so "$ff"
// still reads as 255.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Highest index (exclusive) and lowest index a script may name in each bank.
struct BankLimits {
    uint32_t low;
    uint32_t high;
};

// Any letter without its own case, the Q bank by the trailing comment, allows 1 through 1900, so
// index 0 is an error there. The high limit is exclusive: "V9999" passes and "V10000" fails.
BankLimits LimitsOf(char bank) {
    switch (bank) {
        case 'V':
        case 'F':
            return {0, 10000};
        case 'B':
            return {0, 30000};
        case 'E':
        case 'D':
        case 'R':
        case 'S':
            return {0, 1000};
        case 'G':
        case 'L':
            return {0, 100};
        default:
            return {1, 1901};  // Q
    }
}

// Emits the shortest of three little-endian forms. Example: 200 gives kTokConst8 then 200; 300
// (0x012C) gives kTokConst16, 0x2C, 0x01; -1 gives kTokConst16, 0xFF, 0xFF; 70000 takes
// kTokConst32 and four bytes. Negative values never use the one-byte form, which Evaluate reads as
// unsigned.
void PutConstant(std::vector<uint8_t>& out, int32_t v) {
    if (v >= 0 && v <= 255) {
        out.push_back(kTokConst8);
        out.push_back(static_cast<uint8_t>(v));
    } else if (v >= -32768 && v <= 32767) {
        out.push_back(kTokConst16);
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    } else {
        out.push_back(kTokConst32);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
}

// Length of the operator at the start of `rest`, and its token; 0 when none.
size_t MatchOperator(std::string_view rest, uint8_t& token) {
    struct Op {
        std::string_view text;
        uint8_t token;
    };
    // Two-character forms first, so "<>" is not read as "<" and ">".
    static constexpr Op kOps[] = {
        {"<>", kTokNe},  {">=", kTokGe}, {"=>", kTokGe},  {"<=", kTokLe},   {"=<", kTokLe},
        {"&&", kTokAnd}, {"||", kTokOr}, {"+", kTokAdd},  {"-", kTokSub},   {"*", kTokMul},
        {"/", kTokDiv},  {"%", kTokMod}, {"=", kTokEq},   {">", kTokGt},    {"<", kTokLt},
        {"&", kTokAnd},  {"|", kTokOr},  {"[", kTokOpen}, {"]", kTokClose},
    };
    // The first match in table order wins, which is why each two-character form precedes its
    // one-character prefix; "&" and "&&" both give kTokAnd, and "|" and "||" both give kTokOr.
    for (const Op& op : kOps) {
        if (rest.starts_with(op.text)) {
            token = op.token;
            return op.text.size();
        }
    }
    return 0;
}

}  // namespace

ExpressionCompileResult CompileExpression(std::string_view source, std::vector<uint8_t>& out) {
    ExpressionCompileResult result;
    // Upper-casing first lets bank letters, hex digits and operators be matched in one case only.
    std::string text = SjisUpper(source);
    // Everything from ";;" or "//" on is cut before scanning, so a stop character inside a comment
    // is never seen.
    if (size_t cut = text.find(";;"); cut != std::string::npos) text.resize(cut);
    if (size_t cut = text.find("//"); cut != std::string::npos) text.resize(cut);

    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // These three end the expression; their position is returned as stop so the caller can go
        // on from there.
        if (c == '@' || c == '!' || c == ')') break;
        if (IsSjisLeadByte(static_cast<uint8_t>(c))) {
            // A double-byte character is skipped whole; its second byte is not an operator.
            i += 2;
            continue;
        }
        // A bank letter takes at most five following digits; a sixth is left for the next pass and
        // becomes a separate constant, so "V123456" reads as index 12345 followed by the constant
        // 6. A letter with no digits names index 0.
        if (int base = BankRefBase(c); base >= 0) {
            ++i;
            uint32_t index = 0;
            for (int d = 0; d < 5 && i < text.size() && IsDigit(text[i]); ++d, ++i) {
                index = index * 10 + static_cast<uint32_t>(text[i] - '0');
            }
            BankLimits lim = LimitsOf(c);
            // The error is recorded but compiling continues, so one bad reference does not hide
            // later ones.
            if (index < lim.low || index >= lim.high) {
                result.errors.push_back(std::string(kVariableRangeCompileError) + c +
                                        std::to_string(index));
            }
            uint32_t code = static_cast<uint32_t>(base) + index;
            // A code whose high byte would read as a constant or operator token would corrupt
            // the stream; such indexes are already errors, so keep the stream well formed with
            // a code that names no variable.
            if (code > 0xEAFF) code = 0xEAFF;
            // References are written high byte first, unlike constants.
            out.push_back(static_cast<uint8_t>(code >> 8));
            out.push_back(static_cast<uint8_t>(code));
            continue;
        }
        if (IsDigit(c) || c == '$') {
            // Values wrap in 32 bits and are then read as signed, so "$FFFFFFFF" and "4294967295"
            // both compile to -1 in the two-byte form; a "$" with no hex digits gives 0.
            uint32_t value = 0;
            if (c == '$') {
                ++i;
                for (int h; i < text.size() && (h = HexDigit(text[i])) >= 0; ++i) {
                    value = value * 16 + static_cast<uint32_t>(h);
                }
            } else {
                for (; i < text.size() && IsDigit(text[i]); ++i) {
                    value = value * 10 + static_cast<uint32_t>(text[i] - '0');
                }
            }
            PutConstant(out, static_cast<int32_t>(value));
            continue;
        }
        uint8_t token = 0;
        if (size_t n = MatchOperator(std::string_view(text).substr(i), token); n > 0) {
            out.push_back(token);
            i += n;
            continue;
        }
        ++i;  // spaces, "(" and anything else
    }
    // A double-byte lead byte in the last position advances i by two, one past the end; the clamp
    // keeps stop within the text.
    if (i > text.size()) i = text.size();
    out.push_back(kTokEnd);
    result.stop = i;
    return result;
}

namespace {

enum class Cmp : uint8_t { kNone, kEq, kNe, kGt, kGe, kLt, kLe, kAssign };

int32_t Apply(uint8_t op, int32_t a, int32_t b) {
    // Wrapping arithmetic on 32 bits; division and remainder by zero give 0.
    uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (op) {
        case kTokAdd:
            return static_cast<int32_t>(ua + ub);
        case kTokSub:
            return static_cast<int32_t>(ua - ub);
        case kTokMul:
            return static_cast<int32_t>(ua * ub);
        case kTokDiv:
            if (b == 0) return 0;
            // The 64-bit division keeps INT32_MIN / -1 from overflowing, and the cast wraps its
            // result back to INT32_MIN. Results truncate toward zero: -7 / 2 is -3 and -7 % 2 is
            // -1.
            return static_cast<int32_t>(static_cast<int64_t>(a) / b);
        case kTokMod:
            if (b == 0) return 0;
            return static_cast<int32_t>(static_cast<int64_t>(a) % b);
        case kTokBitAnd:
            return a & b;
        case kTokBitOr:
            return a | b;
        // Any other operator takes the operand itself, replacing the accumulated value.
        default:
            return b;
    }
}

// A comparison still missing when a clause is judged, such as "V1" alone in a condition, reports a
// bad expression and counts as false. kAssign compares like kEq, so an "=" that is not performed
// as an assignment still yields a truth.
bool Compare(Cmp cmp, int32_t a, int32_t b, VariableStore& vars) {
    switch (cmp) {
        case Cmp::kEq:
        case Cmp::kAssign:
            return a == b;
        case Cmp::kNe:
            return a != b;
        case Cmp::kGt:
            return a > b;
        case Cmp::kGe:
            return a >= b;
        case Cmp::kLt:
            return a < b;
        case Cmp::kLe:
            return a <= b;
        case Cmp::kNone:
            break;
    }
    vars.Report(kBadExpressionError);
    return false;
}

// Only the five non-equality comparison tokens reach this, so the default stands for kTokLe.
Cmp ComparisonOf(uint8_t token) {
    switch (token) {
        case kTokEq:
            return Cmp::kEq;
        case kTokNe:
            return Cmp::kNe;
        case kTokGt:
            return Cmp::kGt;
        case kTokGe:
            return Cmp::kGe;
        case kTokLt:
            return Cmp::kLt;
        default:
            return Cmp::kLe;
    }
}

// Bound on the tokens one Evaluate call reads, matching the limit of 256 stated in the header.
constexpr int kMaxTokens = 256;
constexpr uint8_t kNoOp = 0;

}  // namespace

// Example, condition "V1+2=5" with V1 = 3: left = 0+3, then 3+2 = 5; "=" sets kEq; right = 0+5;
// the end token stops the loop, and 5 = 5 is true. Assignment "V5=V1+3": V5 becomes the target,
// "=" sets kAssign, right = V1+3, and V5 receives it.
bool Evaluate(EvalMode mode, std::span<const uint8_t> code, size_t& pos, VariableStore& vars) {
    int32_t left = 0, right = 0;
    uint8_t op = kNoOp;
    Cmp cmp = Cmp::kNone;
    // Set by a connective once a clause decides the outcome; a later deciding connective
    // overwrites it, and only when none decided is the final clause compared.
    enum class Decided : uint8_t { kNone, kTrue, kFalse } decided = Decided::kNone;
    // In assignment mode the first reference read is the target, not an operand.
    bool want_target = mode == EvalMode::kAssign;
    bool have_target = false;
    uint16_t target = 0;
    bool ended = false;

    const size_t size = code.size();
    for (int n = 0; n < kMaxTokens; ++n) {
        if (pos >= size) break;
        uint8_t b = code[pos];
        // A fresh expression or clause starts with addition, so its first operand is added to
        // zero.
        if (op == kNoOp) op = kTokAdd;
        int32_t operand;
        if (b <= kTokLastRefByte) {
            // A token cut off by the end of the span moves pos to the end, which is then reported
            // as a bad expression below.
            if (size - pos < 2) {
                pos = size;
                break;
            }
            uint16_t ref = static_cast<uint16_t>(b << 8 | code[pos + 1]);
            pos += 2;
            if (want_target) {
                want_target = false;
                have_target = true;
                target = ref;
                continue;
            }
            // V is by far the most used bank; read it without the call.
            operand = ref < kRefB ? vars.banks().v[ref] : vars.ReadVariable(ref);
        } else if (b == kTokConst8) {
            if (size - pos < 2) {
                pos = size;
                break;
            }
            // The one-byte form is unsigned: 0 to 255.
            operand = code[pos + 1];
            pos += 2;
        } else if (b == kTokConst16) {
            if (size - pos < 3) {
                pos = size;
                break;
            }
            operand = static_cast<int16_t>(code[pos + 1] | code[pos + 2] << 8);
            pos += 3;
        } else if (b == kTokConst32) {
            if (size - pos < 5) {
                pos = size;
                break;
            }
            operand = static_cast<int32_t>(LoadU32(&code[pos + 1]));
            pos += 5;
        } else {
            ++pos;
            switch (b) {
                case kTokAdd:
                case kTokSub:
                case kTokMul:
                case kTokDiv:
                case kTokBitAnd:
                case kTokBitOr:
                case kTokMod:
                    op = b;
                    break;
                case kTokEq:
                    cmp = mode == EvalMode::kAssign ? Cmp::kAssign : Cmp::kEq;
                    break;
                case kTokNe:
                case kTokGt:
                case kTokGe:
                case kTokLt:
                case kTokLe:
                    cmp = ComparisonOf(b);
                    break;
                case kTokAnd:
                case kTokOr: {
                    // Judges the clause just finished, then clears both sides and the comparison
                    // for the next. Example "V1=1&V2=2" with V1 = 0: the first clause is false,
                    // the connective sets kFalse, and the result is false whatever V2 holds.
                    bool truth = Compare(cmp, left, right, vars);
                    if (b == kTokAnd && !truth) decided = Decided::kFalse;
                    if (b == kTokOr && truth) decided = Decided::kTrue;
                    left = right = 0;
                    cmp = Cmp::kNone;
                    op = kNoOp;
                    break;
                }
                // "[" only resets the pending operator, so the next operand is added; "]" has no
                // effect.
                case kTokOpen:
                    op = kNoOp;
                    break;
                case kTokClose:
                    break;
                default:
                    ended = true;
                    break;  // kTokEnd
            }
            if (ended) break;
            continue;
        }
        if (cmp != Cmp::kNone) {
            right = Apply(op, right, operand);
        } else {
            left = Apply(op, left, operand);
        }
    }
    // Running out of bytes before the end token, at a truncated token or at the span's end, is
    // reported; the result is still computed from what was read.
    if (!ended && pos >= size) vars.Report(kBadExpressionError);

    // The write happens only when a target was read and an "=" followed; otherwise assignment mode
    // falls through to a comparison whose truth is discarded.
    if (mode == EvalMode::kAssign && cmp == Cmp::kAssign && have_target) {
        vars.WriteVariable(target, right);
        return false;
    }
    bool result;
    if (decided == Decided::kNone) {
        result = Compare(cmp, left, right, vars);
    } else {
        result = decided == Decided::kTrue;
    }
    // Assignment mode always returns false.
    return mode == EvalMode::kCondition && result;
}

// Compile errors and the stop position are dropped here, so tokens end at the first "@", "!" or
// ")". The reservation is only a size hint; the vector grows if the tokens need more.
bool EvaluateConditionText(std::string_view text, VariableStore& vars) {
    std::vector<uint8_t> tokens;
    tokens.reserve(text.size() * 2 + 1);
    CompileExpression(text, tokens);
    size_t pos = 0;
    return Evaluate(EvalMode::kCondition, tokens, pos, vars);
}

namespace {

// The first entry whose base is not above the code names the bank and the remainder is the index,
// so the table must list bases from highest to lowest; a code below every base gives "?".
std::string DescribeRef(uint16_t code) {
    struct Bank {
        char letter;
        uint16_t base;
    };
    static constexpr Bank kBanks[] = {{'Q', kRefQ}, {'G', kRefG}, {'L', kRefL}, {'S', kRefS},
                                      {'R', kRefR}, {'D', kRefD}, {'E', kRefE}, {'F', kRefF},
                                      {'B', kRefB}, {'V', kRefV}};
    for (const Bank& bank : kBanks) {
        if (code >= bank.base) return bank.letter + std::to_string(code - bank.base);
    }
    return "?";
}

// There is no unary minus in the source, so a negative constant is shown in hexadecimal, which
// reads back as the same value.
std::string ConstantText(int32_t v) {
    if (v >= 0) return std::to_string(v);
    char buf[16];
    // Example: -1 gives "$FFFFFFFF", which CompileExpression wraps back to -1.
    std::snprintf(buf, sizeof buf, "$%X", static_cast<unsigned>(v));
    return buf;
}

// Bit operators print as words, as they have no source form; connectives are padded with spaces;
// the end token and unknown bytes print nothing.
std::string_view OperatorText(uint8_t b) {
    switch (b) {
        case kTokAdd:
            return "+";
        case kTokSub:
            return "-";
        case kTokMul:
            return "*";
        case kTokDiv:
            return "/";
        case kTokBitAnd:
            return "(bitand)";
        case kTokBitOr:
            return "(bitor)";
        case kTokMod:
            return "%";
        case kTokEq:
            return "=";
        case kTokNe:
            return "<>";
        case kTokGt:
            return ">";
        case kTokGe:
            return ">=";
        case kTokLt:
            return "<";
        case kTokLe:
            return "<=";
        case kTokAnd:
            return " & ";
        case kTokOr:
            return " | ";
        case kTokOpen:
            return "[";
        case kTokClose:
            return "]";
        default:
            return "";
    }
}

}  // namespace

// Steps by ExpressionTokenSize of each leading byte, the same sizes Evaluate reads, and marks a
// token cut off by the end of the span as "<truncated>" instead of reading past it.
std::string DescribeExpression(std::span<const uint8_t> tokens) {
    std::string out;
    size_t pos = 0;
    while (pos < tokens.size()) {
        uint8_t b = tokens[pos];
        if (b == kTokEnd) break;
        size_t n = ExpressionTokenSize(b);
        if (n > tokens.size() - pos) {
            out += "<truncated>";
            break;
        }
        const uint8_t* p = &tokens[pos];
        if (b <= kTokLastRefByte) {
            out += DescribeRef(static_cast<uint16_t>(b << 8 | p[1]));
        } else if (b == kTokConst8) {
            out += std::to_string(p[1]);
        } else if (b == kTokConst16) {
            out += ConstantText(static_cast<int16_t>(p[1] | p[2] << 8));
        } else if (b == kTokConst32) {
            out += ConstantText(static_cast<int32_t>(LoadU32(p + 1)));
        } else {
            out += OperatorText(b);
        }
        pos += n;
    }
    return out;
}

}  // namespace velt
