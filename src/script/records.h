// Record framing of compiled code and the operand encodings shared by every record: value
// references, time bytes, expression token streams and choice tables (the record kinds are in
// command_kinds.h). Every reader here is bounded by the code it is given and never reads past it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "script/command_kinds.h"

namespace velt {

// Block kinds carried by BlockOpen and BlockClose.
enum class BlockKind : uint8_t { kChoice = 0, kIfElse = 1, kLoop = 2 };

// Size of the record header: u16 source line, u8 body length.
inline constexpr size_t kRecordHeaderSize = 3;

// ---- Value references --------------------------------------------------------------------

inline constexpr uint16_t kNoValueRef = 0xFFFF;
inline constexpr uint16_t kNumberRefBase = 55100;  // 55100 + n names the number n (or Q n)

// First reference code of each bank.
inline constexpr uint16_t kRefV = 0;
inline constexpr uint16_t kRefB = 10000;
inline constexpr uint16_t kRefF = 40000;
inline constexpr uint16_t kRefE = 50000;
inline constexpr uint16_t kRefD = 51000;
inline constexpr uint16_t kRefR = 52000;
inline constexpr uint16_t kRefS = 53000;
inline constexpr uint16_t kRefL = 54000;
inline constexpr uint16_t kRefG = 55000;
inline constexpr uint16_t kRefQ = kNumberRefBase;

// Reference code base of a bank letter (upper case V B F E D R S L G Q); -1 for any other.
int BankRefBase(char letter);

// Value reference of an operand text ("V10", "S15", "G54", "Q6", "12"): empty gives 0xFFFF;
// a leading digit gives 55100 + the decimal value; otherwise the bank letter and the decimal
// digits after it. Any other first letter gives 0xFFFF. No range check is made (a code that
// does not fit in 16 bits keeps its low 16 bits).
uint16_t CompileValueRef(std::string_view text);

// ---- Time bytes --------------------------------------------------------------------------

// A duration or effect number from the source: t itself up to 128, otherwise t / 100 + 127,
// capped at 255.
uint8_t EncodeTimeByte(int32_t t);

// ---- Expression token bytes ----------------------------------------------------------------

enum ExpressionToken : uint8_t {
    kTokLastRefByte = 0xEA,  // 0x00-0xEA: high byte of a variable reference, low byte follows
    kTokConst8 = 0xEB,
    kTokConst16 = 0xEC,
    kTokConst32 = 0xED,
    kTokAdd = 0xEE,
    kTokSub = 0xEF,
    kTokMul = 0xF0,
    kTokDiv = 0xF1,
    kTokBitAnd = 0xF2,
    kTokBitOr = 0xF3,
    kTokMod = 0xF4,
    kTokEq = 0xF5,
    kTokNe = 0xF6,
    kTokGt = 0xF7,
    kTokGe = 0xF8,
    kTokLt = 0xF9,
    kTokLe = 0xFA,
    kTokAnd = 0xFB,
    kTokOr = 0xFC,
    kTokOpen = 0xFD,
    kTokClose = 0xFE,
    kTokEnd = 0xFF,
};

// The condition written where a condition is optional: V0 = V0.
inline constexpr uint8_t kAlwaysTrueCondition[] = {0x00, 0x00, kTokEq, 0x00, 0x00, kTokEnd};

// Number of bytes of the token starting with byte b (the token byte included).
constexpr size_t ExpressionTokenSize(uint8_t b) {
    if (b <= kTokLastRefByte) return 2;
    if (b == kTokConst8) return 2;
    if (b == kTokConst16) return 3;
    if (b == kTokConst32) return 5;
    return 1;
}

// Length of the token stream at the start of `bytes`, end token included; 0 when the stream
// has no end token inside `bytes` or a token runs past it.
size_t ExpressionLength(std::span<const uint8_t> bytes);

// ---- Records -----------------------------------------------------------------------------

struct Record {
    uint32_t offset = 0;  // start of the record (its line number field)
    uint16_t line = 0;    // zero-based source line
    uint8_t kind = kRecordNop;
    std::span<const uint8_t> operands;  // body less the kind byte
    uint32_t next = 0;                  // offset of the following record
};

enum class RecordStatus {
    kOk,         // a record was read
    kEndOfCode,  // the end-of-code byte (or the end of the buffer) was reached
    kTruncated,  // a record header or body runs past the code
};

// Reads the record at `offset`. A single byte left at the end, or an offset at or past the end,
// is the end of the code. A body length of 0 is read as a Nop with no operands.
RecordStatus ReadRecord(std::span<const uint8_t> code, size_t offset, Record& out);

// Walks records from the start of the code (or any offset) to the end.
class RecordWalker {
  public:
    explicit RecordWalker(std::span<const uint8_t> code, size_t offset = 0)
        : code_(code), offset_(offset) {}

    // Reads the next record; false at the end of the code or on a truncated record
    // (status() tells which).
    bool Next(Record& out);
    RecordStatus status() const { return status_; }
    size_t offset() const { return offset_; }

  private:
    std::span<const uint8_t> code_;
    size_t offset_ = 0;
    RecordStatus status_ = RecordStatus::kOk;
};

// A choice table: the choice targets and the block end of a choice-block header.
struct ChoiceTable {
    std::vector<uint16_t> targets;  // offsets of the Choice records, in source order
    uint16_t block_end = 0;         // offset of the block's BlockClose record
};

// Bounded reader over a record's operands. Reading past the end yields zeros and clears ok().
class OperandReader {
  public:
    explicit OperandReader(std::span<const uint8_t> operands) : data_(operands) {}

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t remaining() const { return pos_ < data_.size() ? data_.size() - pos_ : 0; }

    uint8_t U8();
    uint16_t U16();
    int16_t I16();
    int32_t I32();
    int16_t StringIndex() { return I16(); }
    uint16_t ValueRef() { return U16(); }
    uint8_t TimeByte() { return U8(); }
    // The token stream at the current position, end token included; empty (and !ok()) when it
    // has no end token inside the operands.
    std::span<const uint8_t> Expression();
    // u8 count, u16 x count, u16 block end.
    ChoiceTable Choices();

  private:
    bool Need(size_t n);

    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace velt
