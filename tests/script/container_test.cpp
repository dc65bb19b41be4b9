/*
 * Checks the writer and reader of the compiled-script container, and the record helpers that walk
 * its code. The worked example pins the byte layout: a 16-byte header holding body size, code
 * size, string count, label count, source lines and a zero U16, then the code, the U16 label
 * offsets, the NUL-terminated strings and the label names. The reader tests damage that layout one
 * field at a time. Each damaged container must be refused with a reason, and the output must be
 * left empty. The remaining tests read records, operands, time bytes and value references
 * directly.
 */
#include "script/container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/bytes.h"
#include "script/records.h"

namespace velt {
namespace {

using Bytes = std::vector<uint8_t>;

// Appends one record: line, body length, kind, operands.
void PutRecord(Bytes& code, uint16_t line, uint8_t kind, const Bytes& operands = {}) {
    // The line is stored low byte first. The length byte counts the kind byte plus the operands,
    // so a record with no operands has length 1 and takes 4 bytes.
    code.push_back(static_cast<uint8_t>(line));
    code.push_back(static_cast<uint8_t>(line >> 8));
    code.push_back(static_cast<uint8_t>(operands.size() + 1));
    code.push_back(kind);
    code.insert(code.end(), operands.begin(), operands.end());
}

// Label START; BG A,0; text Hello; the inserted page wait; END.
CompiledScript WorkedExample() {
    CompiledScript s;
    // Operand 0 matches START's position in label_names.
    PutRecord(s.code, 0, kRecordLabel, {0});
    PutRecord(s.code, 1, 16, {EncodeTimeByte(0), 0x00, 0x00});
    PutRecord(s.code, 2, kRecordText, {0x01, 0x00});
    PutRecord(s.code, 3, kRecordPageWait);
    PutRecord(s.code, 3, 31);
    // This lone zero after the last record ends the code, which totals 27 bytes: 5 + 7 + 6 + 4 + 4
    // + 1.
    s.code.push_back(0);
    // Offset 5 is where the BG record starts, just past the 5-byte Label record, not the Label
    // record itself.
    s.label_offsets = {5};
    s.label_names = {"START"};
    s.strings = {"A", "Hello"};
    s.source_lines = 3;
    return s;
}

TEST(ContainerTest, WorkedExampleIsByteExact) {
    // Body 0x2B = 43 is code 27 + label offsets 2 + strings 8 + names 6. Code size is 0x1B = 27,
    // followed by 2 strings, 1 label and 3 source lines.
    const Bytes expected = {
        0x2B, 0x00, 0x00, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00,
        0x00,
        // code
        0x00, 0x00, 0x02, 0x07, 0x00,              // Label 0
        0x01, 0x00, 0x04, 0x10, 0x00, 0x00, 0x00,  // BG time 0, string 0
        0x02, 0x00, 0x03, 0x01, 0x01, 0x00,        // Text string 1
        0x03, 0x00, 0x01, 0x04,                    // PageWait
        0x03, 0x00, 0x01, 0x1F,                    // END
        0x00,                                      // end of code
        0x05, 0x00,                                // label offsets
        'A', 0, 'H', 'e', 'l', 'l', 'o', 0,        // strings
        'S', 'T', 'A', 'R', 'T', 0,                // label names
    };
    Bytes bytes = WriteContainer(WorkedExample());
    EXPECT_EQ(bytes, expected);

    CompiledScript back;
    // Reading back must restore every field and the lookups built on them.
    ContainerReadResult r = ReadContainer(bytes, back);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(back.code, WorkedExample().code);
    EXPECT_EQ(back.label_offsets, std::vector<uint16_t>{5});
    EXPECT_EQ(back.strings, (std::vector<std::string>{"A", "Hello"}));
    EXPECT_EQ(back.label_names, std::vector<std::string>{"START"});
    EXPECT_EQ(back.source_lines, 3);
    // FindLabel yields the label's table position 0, not its code offset 5, and it matches
    // case-sensitively.
    EXPECT_EQ(back.FindLabel("START"), 0);
    EXPECT_EQ(back.FindLabel("start"), -1);
    ASSERT_NE(back.String(1), nullptr);
    EXPECT_EQ(*back.String(1), "Hello");
    // String is null for -1 and for 2, one past the two strings.
    EXPECT_EQ(back.String(-1), nullptr);
    EXPECT_EQ(back.String(2), nullptr);
}

TEST(ContainerTest, DefinitionTableHasOnlyTheEndByteAsCode) {
    CompiledScript table;
    table.code = {0};
    table.strings = {"SPR1,A", "SPR2,B", ""};
    Bytes bytes = WriteContainer(table);
    ByteReader in(bytes);
    EXPECT_EQ(in.U32(), 1u + 7 + 7 + 1);  // code byte and three strings with terminators
    EXPECT_EQ(in.U32(), 1u);
    EXPECT_EQ(in.U16(), 3);
    EXPECT_EQ(in.U16(), 0);
    // The 16-byte header plus the 16-byte body gives 32 bytes. Byte 16, the first body byte, is
    // the single end-of-code byte.
    EXPECT_EQ(bytes.size(), 16u + 16);
    EXPECT_EQ(bytes[16], 0);

    CompiledScript back;
    ASSERT_TRUE(ReadContainer(bytes, back).ok);
    EXPECT_EQ(back.strings, table.strings);
    // Code holding only the end byte yields no record and reports end of code, not an error.
    RecordWalker walker(back.code);
    Record rec;
    EXPECT_FALSE(walker.Next(rec));
    EXPECT_EQ(walker.status(), RecordStatus::kEndOfCode);
}

TEST(ContainerTest, TrailingBytesAfterTheBodyAreIgnored) {
    Bytes bytes = WriteContainer(WorkedExample());
    // Only the declared body size is consumed, so these three extra bytes are never looked at.
    bytes.insert(bytes.end(), {0xAA, 0xBB, 0xCC});
    CompiledScript back;
    EXPECT_TRUE(ReadContainer(bytes, back).ok);
    EXPECT_EQ(back.label_names, std::vector<std::string>{"START"});
}

// Each case damages a valid container; the reader must refuse it with a reason and leave the
// output empty.
TEST(ContainerTest, ReaderRefusesMalformedContainers) {
    // Lets the writer build a consistent header around the given code, with labels named L0, L1
    // and so on, so only the code or the offsets carry the damage.
    auto with_code = [](Bytes code, std::vector<uint16_t> labels = {}) {
        CompiledScript s;
        s.code = std::move(code);
        s.label_offsets = labels;
        for (size_t i = 0; i < labels.size(); ++i) s.label_names.push_back("L" + std::to_string(i));
        return WriteContainer(s);
    };
    // Overwrites one header field in a copy and leaves the body intact.
    auto patch32 = [](Bytes b, size_t at, uint32_t v) {
        StoreU32(b.data() + at, v);
        return b;
    };
    auto patch16 = [](Bytes b, size_t at, uint16_t v) {
        StoreU16(b.data() + at, v);
        return b;
    };
    const Bytes good = WriteContainer(WorkedExample());

    Bytes block_out;  // BlockOpen whose target lies past the code
    // After the first operand byte, the U16 target 0x1000 = 4096 lies far past this 8-byte code.
    PutRecord(block_out, 0, kRecordBlockOpen, {1, 0x00, 0x10});
    block_out.push_back(0);
    Bytes choice_out;  // SWITCH with one choice target past the code
    // The choice table holds count 1, target 0 (the Switch itself, in range) and block end 0x7FFF
    // = 32767, the value that is out of range.
    PutRecord(choice_out, 0, kRecordSwitch, {1, 0x00, 0x00, 0xFF, 0x7F});
    choice_out.push_back(0);
    Bytes choice_short;  // SELECT claiming 5 choices but holding 1
    // After two leading bytes, a count of 5 needs five U16 targets and a U16 block end (12 bytes),
    // but only 2 remain.
    PutRecord(choice_short, 0, kRecordSelect, {0xFF, 0xFF, 5, 0x00, 0x00});
    choice_short.push_back(0);
    Bytes record_past;  // body length runs past the code
    // Length 9 promises a kind byte plus 8 operand bytes, but only 2 bytes follow.
    record_past = {0x00, 0x00, 0x09, 0x01, 0x00};

    // One byte over the 60000 limit, so the limit is checked against real code and not only a
    // patched header field.
    Bytes big_code(60001, 0);

    struct Case {
        const char* name;
        Bytes data;
        const char* reason;
    };
    // Patch offsets follow the header: 0 is body size, 4 is code size, 8 is string count and 10 is
    // label count. The unterminated-name case drops the final NUL and sets body size to 42, so
    // only the terminator is missing.
    const Case cases[] = {
        {"shorter than header", Bytes(good.begin(), good.begin() + 10), "header"},
        {"body size past data", patch32(good, 0, static_cast<uint32_t>(good.size())), "body size"},
        {"code size past body", patch32(good, 4, 1000), "code size 1000 runs past"},
        {"code above 60000", patch32(good, 4, 60001), "exceeds 60000"},
        {"code above 60000, real bytes", with_code(big_code), "exceeds 60000"},
        {"257 labels", patch16(good, 10, 257), "label count 257"},
        {"string count past body", patch16(good, 8, 40), "string table"},
        {"string count above 32768", patch16(good, 8, 40000), "string count 40000"},
        {"label names past body", patch16(good, 10, 2), "label names"},
        {"last name unterminated", patch32(Bytes(good.begin(), good.end() - 1), 0, 42),
         "label names"},
        {"label offset outside code", with_code({0x00, 0x00, 0x01, 0x03, 0x00}, {5}),
         "label 0 offset 5"},
        {"block target outside code", with_code(block_out), "jump target 4096"},
        {"choice target outside code", with_code(choice_out), "jump target 32767"},
        {"choice table past record", with_code(choice_short), "too short"},
        {"record past code", with_code(record_past), "past the end of the code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The output starts filled with the worked example, so the emptiness checks show that a
        // failed read clears it.
        CompiledScript out = WorkedExample();
        ContainerReadResult r = ReadContainer(c.data, out);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
        // Reasons are matched as substrings, so the message may carry more text around them.
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        EXPECT_TRUE(out.code.empty());
        EXPECT_TRUE(out.strings.empty());
    }
}

// A well-formed choice block: every target lands on a record inside the code, the BlockOpen
// target being the end-of-code byte itself.
TEST(ContainerTest, ReaderAcceptsTargetsInsideTheCode) {
    Bytes code;
    // Targets 0x10 = 16, the Choice record, and block end 0x19 = 25, the BlockClose.
    PutRecord(code, 0, kRecordSwitch, {1, 0x10, 0x00, 0x19, 0x00});  // offsets 0-8
    // The target 0x20 = 32 is the end-of-code byte, which counts as inside the code.
    PutRecord(code, 1, kRecordBlockOpen, {0, 0x20, 0x00});           // 9-15
    // Two 0xFF bytes, then an expression: constant 1 and the end token.
    PutRecord(code, 2, kRecordChoice, {0xFF, 0xFF, 0xEB, 1, 0xFF});  // 16-24
    PutRecord(code, 3, kRecordBlockClose, {0, 0x10, 0x00});          // 25-31
    code.push_back(0);                                               // 32
    CompiledScript s;
    s.code = code;
    CompiledScript back;
    ContainerReadResult r = ReadContainer(WriteContainer(s), back);
    ASSERT_TRUE(r.ok) << r.error;

    Record rec;
    ASSERT_EQ(ReadRecord(back.code, 0, rec), RecordStatus::kOk);
    OperandReader in(rec.operands);
    ChoiceTable t = in.Choices();
    ASSERT_EQ(t.targets.size(), 1u);
    ASSERT_EQ(ReadRecord(back.code, t.targets[0], rec), RecordStatus::kOk);
    EXPECT_EQ(rec.kind, kRecordChoice);
    ASSERT_EQ(ReadRecord(back.code, t.block_end, rec), RecordStatus::kOk);
    EXPECT_EQ(rec.kind, kRecordBlockClose);
    // Reading at 32, the end byte, reports end of code rather than a record.
    EXPECT_EQ(ReadRecord(back.code, 32, rec), RecordStatus::kEndOfCode);
}

TEST(RecordTest, WalkerReadsEveryRecordAndStopsAtTheEnd) {
    CompiledScript s = WorkedExample();
    RecordWalker walker(s.code);
    Record r;
    struct Expect {
        uint32_t offset;
        uint16_t line;
        uint8_t kind;
        size_t operands;
    };
    // Offsets advance by 4 + operands: 0, 5, 12, 18, 22. The walker then stops at 26, the end
    // byte.
    const Expect expected[] = {
        {0, 0, 7, 1}, {5, 1, 16, 3}, {12, 2, 1, 2}, {18, 3, 4, 0}, {22, 3, 31, 0}};
    for (const Expect& e : expected) {
        ASSERT_TRUE(walker.Next(r));
        EXPECT_EQ(r.offset, e.offset);
        EXPECT_EQ(r.line, e.line);
        EXPECT_EQ(r.kind, e.kind);
        EXPECT_EQ(r.operands.size(), e.operands);
    }
    EXPECT_FALSE(walker.Next(r));
    EXPECT_EQ(walker.status(), RecordStatus::kEndOfCode);
    EXPECT_EQ(walker.offset(), 26u);
}

TEST(RecordTest, ZeroLengthBodyIsPassedOverAsNop) {
    Bytes code = {0x04, 0x00, 0x00};
    PutRecord(code, 5, kRecordBlank);
    code.push_back(0);
    RecordWalker walker(code);
    Record r;
    ASSERT_TRUE(walker.Next(r));
    EXPECT_EQ(r.kind, kRecordNop);
    EXPECT_EQ(r.line, 4);
    EXPECT_TRUE(r.operands.empty());
    ASSERT_TRUE(walker.Next(r));
    EXPECT_EQ(r.kind, kRecordBlank);
    EXPECT_EQ(r.line, 5);
}

TEST(RecordTest, OperandReaderStaysInsideTheRecord) {
    // CJMP: value reference S6, two choice targets, block end; then a Choice with a condition.
    Bytes ops = {0x0E, 0xCF, 2, 0x10, 0x00, 0x20, 0x00, 0x30, 0x00};
    OperandReader in(ops);
    EXPECT_EQ(in.ValueRef(), 53006);
    ChoiceTable t = in.Choices();
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(t.targets, (std::vector<uint16_t>{0x10, 0x20}));
    EXPECT_EQ(t.block_end, 0x30);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(in.U8(), 0);
    EXPECT_FALSE(in.ok());

    Bytes choice = {0x02, 0x00, 0x00, 0x00, 0xF5, 0x00, 0x00, 0xFF, 0x99};
    OperandReader c(choice);
    EXPECT_EQ(c.StringIndex(), 2);
    auto expr = c.Expression();
    EXPECT_EQ(Bytes(expr.begin(), expr.end()),
              Bytes(std::begin(kAlwaysTrueCondition), std::end(kAlwaysTrueCondition)));
    EXPECT_EQ(c.U8(), 0x99);

    // A stream that ends inside a constant, and one with no end token.
    for (Bytes bad : {Bytes{0xED, 0x01, 0x02}, Bytes{0x00, 0x01, 0xF5, 0xEB, 0x03}}) {
        OperandReader b(bad);
        EXPECT_TRUE(b.Expression().empty());
        EXPECT_FALSE(b.ok());
        EXPECT_EQ(ExpressionLength(bad), 0u);
    }
}

TEST(RecordTest, TimeBytes) {
    const std::pair<int32_t, uint8_t> cases[] = {
        {0, 0},     {1, 1},     {100, 100},   {128, 128},   {129, 128},   {199, 128},
        {200, 129}, {500, 132}, {12800, 255}, {12799, 254}, {30000, 255},
    };
    // Values up to 128 map to themselves. Above that, the cases fit 127 + t/100 capped at 255,
    // e.g. 500 gives 127 + 5 = 132.
    for (auto [t, byte] : cases) EXPECT_EQ(EncodeTimeByte(t), byte) << t;
}

TEST(RecordTest, ValueReferencesForEveryBank) {
    // Each bank adds a base to the index: V 0, B 10000, F 40000, E 50000, D 51000, R 52000, S
    // 53000, L 54000, G 55000, Q 55100. A bare number lands on the Q base. A letter-less or
    // unknown reference gives 0xFFFF, a trailing comma is ignored, and lowercase is accepted.
    const std::pair<const char*, uint16_t> cases[] = {
        {"V10", 10},     {"B5", 10005},  {"F1", 40001}, {"E2", 50002},  {"D3", 51003},
        {"R4", 52004},   {"S15", 53015}, {"L7", 54007}, {"G54", 55054}, {"Q6", 55106},
        {"12", 55112},   {"0", 55100},   {"V", 0},      {"", 0xFFFF},   {"X1", 0xFFFF},
        {"S15,", 53015}, {"s3", 53003},
    };
    for (auto [text, code] : cases) EXPECT_EQ(CompileValueRef(text), code) << text;
}

}  // namespace
}  // namespace velt
