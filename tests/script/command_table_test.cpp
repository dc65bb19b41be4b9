#include "script/command_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/encoding.h"
#include "script/compiler_output.h"
#include "script/records.h"

namespace velt {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Converts a UTF-8 literal with FromUtf8 so it can be compared with the compiler's error messages;
// value() requires that the conversion succeeded.
std::string Sj(const char* utf8) {
    return FromUtf8(utf8).value();
}

// Holds what one compiled line produced: its record bodies, its string pool and its error texts.
struct Compiled {
    std::vector<std::vector<uint8_t>> bodies;  // one per record: kind byte and operands
    std::vector<std::string> strings;
    std::vector<std::string> errors;
};

// Compiles one command line on source line 7 and splits the code into record bodies.
Compiled CompileOne(const std::string& line) {
    CompilerOutput out;
    out.BeginRecord(7);
    CompileCommand(out, line);
    out.EndRecord();
    Compiled c;
    for (const auto& e : out.errors()) {
        // Each error must name the line set by BeginRecord.
        EXPECT_EQ(e.line, 7);
        c.errors.push_back(e.text);
    }
    CompiledScript s = out.Finish(8);
    RecordWalker walker(s.code);
    Record r;
    // The walk has to end at the end of the code rather than on a malformed record, which is
    // checked after the loop.
    while (walker.Next(r)) {
        EXPECT_EQ(r.line, 7);
        // The kind byte goes first, so each body compares directly with the byte lists in the
        // tests.
        std::vector<uint8_t> body{r.kind};
        body.insert(body.end(), r.operands.begin(), r.operands.end());
        c.bodies.push_back(body);
    }
    EXPECT_EQ(walker.status(), RecordStatus::kEndOfCode);
    c.strings = s.strings;
    return c;
}

// Index 37 holds CJMP with kind 52, so a command's kind is not its position in the table.
TEST(CommandTable, HasTheHundredKeywordsInOrder) {
    auto table = CommandKeywords();
    ASSERT_EQ(table.size(), 100u);
    EXPECT_EQ(table[0].keyword, "BG ");
    EXPECT_EQ(table[37].keyword, "CJMP");
    EXPECT_EQ(table[37].kind, 52);
    EXPECT_EQ(table[98].keyword, "SYNC");
    EXPECT_EQ(table[99].keyword, "EOC");
}

// Lookup returns the first entry that the text starts with, so a longer keyword must precede a
// shorter one that shares its prefix: "BGKEEP A" finds "BGKEEP ", not "BG ". A keyword without a
// trailing blank matches any continuation, as "ENDX" matching "END" shows. A keyword ending in a
// blank needs that blank, so a bare "XFADE" matches nothing.
TEST(CommandTable, FirstMatchingKeywordWins) {
    struct Case {
        const char* text;
        const char* keyword;  // nullptr: no match
    };
    const Case cases[] = {
        {"BG A", "BG "},          {"BGKEEP A", "BGKEEP "}, {"BGZOOM 1", "BGZOOM"},
        {"BG_ANIM A", "BG_ANIM"}, {"XFADE ", "XFADE "},    {"XFADE", nullptr},
        {"SELOOP A", "SELOOP"},   {"SE A", "SE "},         {"SEOFF", "SEOFF"},
        {"OBJECT A", "OBJECT"},   {"OBJ 1,2,3", "OBJ "},   {"OBJ_SET 1", "OBJ_SET "},
        {"CALL2 A", "CALL2 "},    {"CALL A", "CALL "},     {"CLS", "CLS"},
        {"CLICK", "CLICK"},       {"MAP X", "MAP"},        {"MASK X", "MASK"},
        {"GAMEINIT", "GAMEINIT"}, {"GAME", "GAME"},        {"FLAGSET2 V", "FLAGSET2 "},
        {"END", "END"},           {"ENDX", "END"},         {"NOPE", nullptr},
    };
    for (const Case& c : cases) {
        int i = MatchCommandKeyword(c.text);
        if (!c.keyword) {
            EXPECT_EQ(i, -1) << c.text;
        } else {
            ASSERT_GE(i, 0) << c.text;
            EXPECT_EQ(CommandKeywords()[static_cast<size_t>(i)].keyword, c.keyword) << c.text;
        }
    }
}

// Every line must compile to exactly one record with no errors. Sixteen-bit values are
// little-endian: "@SLEEP 500" gives 0xF4, 0x01 because 500 is 0x01F4, and "@MUSIC -2" gives 0xFE,
// 0xFF. Keywords match regardless of case ("@bg"), and "@BG"/"@GRA" or "@MANPU"/"@OBJECT" can
// share one kind.
TEST(CommandTable, OperandBytesOfEachCommandForm) {
    struct Case {
        const char* line;
        std::vector<uint8_t> body;
    };
    const Case cases[] = {
        {"@BG a,0", {16, 0, 0, 0}},
        {"@GRA a", {16, 1, 0, 0}},
        {"*BGKEEP a,500", {17, 132, 0, 0}},
        {"@bg a,30000", {16, 255, 0, 0}},
        {"@SPR a,b,300,c", {18, 130, 3, 0, 0, 1, 0, 2, 0}},
        {"@SPR a,,5", {18, 5, 2, 0, 0, 0xFF, 0xFF}},
        {"@SPR", {18, 1, 0}},
        {"@CLRS", {19, 1}},
        {"@CLRB 129", {19, 128}},
        {"@CV v 01", {20, 0, 0}},
        {"@SELOOP a,3", {22, 0, 0, 3}},
        {"@SEOFF", {23, 255}},
        {"@SEOFF 2", {23, 2}},
        {"@XFADE ", {24}},
        {"@MUSIC -2", {25, 0xFE, 0xFF}},
        {"@JMP x", {26, 0, 0, 0}},
        {"@CHAIN x", {26, 1, 0, 0}},
        {"@GO lbl", {28, 0, 0}},
        {"@ELSE", {30}},
        {"@RETURN", {31}},
        {"@SHAKE 1,$10,-1", {35, 1, 16, 0, 0xFF, 0xFF}},
        {"@SLEEP 500", {38, 0xF4, 0x01}},
        {"@UNTIL CV", {39, 1}},
        {"@UNTIL SE", {39, 2}},
        {"@UNTIL BGZ", {39, 3}},
        {"@UNTIL", {39, 0}},
        {"@LOOP", {41, 0x00, 0x00, 0xF5, 0x00, 0x00, 0xFF}},
        {"@LOOP V1<3", {41, 0x00, 0x01, 0xF9, 0xEB, 3, 0xFF}},
        {"@BRING FAST,1,2", {43, 0, 2, 1, 2}},
        {"@BRING 1,,2", {43, 1, 1, 1}},
        {"@BRING 1,2,3,4,5", {43, 1, 4, 1, 2, 3, 4}},
        {"@BRING 1,SLOW", {43, 2, 1, 1}},
        {"@WATCH ON", {57, 255}},
        {"@WATCH OFF", {57, 254}},
        {"@WATCH 2,V10", {57, 2, 10, 0}},
        {"@OBJ_SET 1,a,-5,6,7", {59, 1, 0, 0, 0xFB, 0xFF, 6, 0, 7}},
        {"@OBJ_DEL -3", {60, 255}},
        {"@OBJ_DEL 4", {60, 4}},
        {"@OBJ_OUT 1,2,3,4,5", {61, 1, 1, 2, 0, 3, 0, 4, 0, 5, 0}},
        {"@MAINTENANCE 3", {66, 3}},
        {"@FACE a,x", {71, 1, 0, 0}},
        {"@FACE a,5", {71, 5, 0, 0}},
        {"@OBJ V1,2,Q6", {73, 3, 1, 0, 0x3E, 0xD7, 0x42, 0xD7}},
        {"@OBJ 1,2,3,4,,6", {73, 4, 0x3D, 0xD7, 0x3E, 0xD7, 0x3F, 0xD7, 0x40, 0xD7}},
        {"@OBJ 1,2,3,X9,S1,G2",
         {73, 6, 0x3D, 0xD7, 0x3E, 0xD7, 0x3F, 0xD7, 0xFF, 0xFF, 0x09, 0xCF, 0xDA, 0xD6}},
        {"@SCROLL ,1", {75, 0, 0, 1, 1}},
        {"@SCROLL a,1,$5", {75, 0, 0, 1, 0}},
        {"@ROLLMODE 1,2,3,0", {76, 1, 2, 0, 3, 0, 40}},
        {"@ROLLMODE 1,2,3,7", {76, 1, 2, 0, 3, 0, 7}},
        {"@UPDATE", {79, 0}},
        {"@UPDATE 0", {79, 0}},
        {"@UPDATE 300", {79, 130}},
        {"@IN_SPR 1,2,3", {80, 1, 2, 0, 3, 0, 0, 0}},
        {"@MFADE 100,a", {86, 100, 0, 0, 0}},
        {"@DEL_CHAR -1", {88, 255}},
        {"@CHG_TW ,1,2,3,4,5,6,7,8,9,10",
         {91, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0, 8, 0, 9, 0, 10, 0}},
        {"@READFLAG 1,70000,-1", {102, 1, 0x70, 0x11, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"@SET_SPR R", {104, 3}},
        {"@SET_SPR X,10,,20", {104, 0, 3, 10, 0, 0xFF, 0x7F, 20, 0}},
        {"@SET_SPR A,5", {104, 2, 1, 5, 0}},
        {"@SET_SPR 5,6", {104, 0, 2, 5, 0, 6, 0}},
        {"@BG_ANIM !a,5", {105, 0, 0, 5, 0}},
        {"@BG_ANIM a", {105, 0, 0, 1, 1}},
        {"@MANPU a,3", {109, 0, 0, 3}},
        {"@OBJECT a,3", {109, 0, 0, 3}},
        {"@FLAGSET F,1,5,1", {111, 1, 1, 0, 5, 0, 1, 0}},
        {"@FLAGSET Q,1,5,1", {111, 0, 1, 0, 5, 0, 1, 0}},
        {"@FLAGSET2 V,10,1,2,,3", {112, 2, 2, 10, 0, 1, 0, 2, 0}},
        {"@SYNC 100,T,a,1,2", {116, 100, 0, 1, 0, 0, 1, 0, 2, 0}},
        {"@SYNC 100,BGM,a,1,2", {116, 100, 0, 2, 0, 0, 1, 0}},
        {"@SYNC 100,S,a,1", {116, 100, 0, 3, 0, 0}},
        {"@SYNC 100,W,a", {116, 100, 0, 6}},
        {"@SYNC 0,T,a", {116, 0, 0, 0}},
        {"@SYNC 100", {116, 100, 0, 0}},
        {"@TITLEMODE 3", {115, 3}},
        {"@END ;; trailing comment", {31}},
        {"@\tEND", {31}},
    };
    for (const Case& c : cases) {
        Compiled out = CompileOne(c.line);
        // On failure this prints the first error text next to the line that caused it.
        EXPECT_TRUE(out.errors.empty())
            << c.line << ": " << (out.errors.empty() ? "" : out.errors[0]);
        ASSERT_EQ(out.bodies.size(), 1u) << c.line;
        EXPECT_THAT(out.bodies[0], ElementsAreArray(c.body)) << c.line;
    }
}

// "@TITLE ab cd" pools the single string "ABCD", with the blank removed and the letters
// upper-cased.
TEST(CommandTable, StringOperandsAreUpperCasedAndPooled) {
    Compiled t = CompileOne("@TITLE ab cd");
    EXPECT_THAT(t.strings, ElementsAre("ABCD"));

    // After upper-casing, the third name "A" equals the first, so the three string indexes are 0,
    // 1 and 0 and the pool holds only "A" and "B".
    Compiled spr = CompileOne("@SPR a,b,A");
    EXPECT_THAT(spr.bodies[0], ElementsAre(18, 1, 3, 0, 0, 1, 0, 0, 0));
    EXPECT_THAT(spr.strings, ElementsAre("A", "B"));

    // WEB keeps the letter case of its address, and "//" inside an address is not a comment.
    Compiled web = CompileOne("@WEB http://Example.com/Page");
    EXPECT_THAT(web.bodies[0], ElementsAre(70, 0, 0));
    EXPECT_THAT(web.strings, ElementsAre("http://Example.com/Page"));
    // An empty WEB address stores the index 0xFFFF rather than adding a pool entry.
    EXPECT_THAT(CompileOne("@WEB ").bodies[0], ElementsAre(70, 0xFF, 0xFF));

    // SCROLL and CHG_TW store an empty name as a real entry.
    EXPECT_THAT(CompileOne("@SCROLL ,1").strings, ElementsAre(""));
    // CV, unlike SCROLL, stores an empty name as 0xFFFF with no entry.
    EXPECT_THAT(CompileOne("@CV ").bodies[0], ElementsAre(20, 0xFF, 0xFF));
}

// A command the table does not know gives the error "Syntax: " plus the upper-cased text after
// "@". It also gives a syntax-error record whose operand is string index 0, and the line is pooled
// with its original letter case.
TEST(CommandTable, UnknownCommandIsASyntaxErrorRecord) {
    Compiled c = CompileOne("@xfade");
    EXPECT_THAT(c.errors, ElementsAre("Syntax: XFADE"));
    EXPECT_THAT(c.bodies[0], ElementsAre(kRecordSyntaxError, 0, 0));
    EXPECT_THAT(c.strings, ElementsAre("@xfade"));

    // CJMP reached as a command (blanks before it, or after an IF) has no block: a syntax error,
    // not a CJMP record without operands.
    Compiled cjmp = CompileOne("@\tcjmp V1");
    EXPECT_THAT(cjmp.errors, ElementsAre("Syntax: CJMP V1"));
    EXPECT_THAT(cjmp.bodies[0], ElementsAre(kRecordSyntaxError, 0, 0));
    // The IF record comes first, so the syntax error produced by the governed CJMP is the last
    // body.
    Compiled governed = CompileOne("@IF V1=1 @CJMP");
    EXPECT_THAT(governed.errors, ElementsAre("Syntax: CJMP"));
    EXPECT_THAT(governed.bodies.back(), ElementsAre(kRecordSyntaxError, 0, 0));

    // The line is stored as written, without pooling.
    CompilerOutput out;
    out.BeginRecord(0);
    out.U8(kRecordText);
    out.I16(out.InternAsWritten("@NOPE"));
    out.EndRecord();
    out.BeginRecord(1);
    CompileCommand(out, "@nope");
    out.EndRecord();
    EXPECT_THAT(out.Finish(2).strings, ElementsAre("@NOPE", "@nope"));
}

TEST(CommandTable, PictureWithoutNameLeavesANop) {
    // A picture command without a name reports the parameter error and leaves a single NOP record
    // with no operands.
    for (const char* line : {"@BG ,5", "@GRA ", "@BGKEEP ,1"}) {
        Compiled c = CompileOne(line);
        EXPECT_THAT(c.errors, ElementsAre(Sj("パラメータ不正"))) << line;
        EXPECT_THAT(c.bodies, ElementsAre(ElementsAre(kRecordNop))) << line;
    }
}

// IF emits its condition record (kind 29), then one record for whatever follows on the same line.
// The governed "@BG a b,0" still pools its name as "AB".
TEST(CommandTable, IfGovernsTheCommandOrStatementOnItsLine) {
    Compiled at = CompileOne("@IF V1=1 @BG a b,0");
    ASSERT_EQ(at.bodies.size(), 2u);
    EXPECT_THAT(at.bodies[0], ElementsAre(29, 0x00, 0x01, 0xF5, 0xEB, 1, 0xFF));
    EXPECT_THAT(at.bodies[1], ElementsAre(16, 0, 0, 0));
    EXPECT_THAT(at.strings, ElementsAre("AB"));

    // The two conditions joined by "&" go into one IF record, and the governed "!" statement
    // becomes an expression record.
    Compiled bang = CompileOne("@IF V1>=2 & F3=1 !V2 = 300");
    ASSERT_EQ(bang.bodies.size(), 2u);
    EXPECT_THAT(bang.bodies[0],
                ElementsAre(29, 0x00, 0x01, 0xF8, 0xEB, 2, 0xFB, 0x9C, 0x43, 0xF5, 0xEB, 1, 0xFF));
    EXPECT_THAT(bang.bodies[1],
                ElementsAre(kRecordExpression, 0x00, 0x02, 0xF5, 0xEC, 0x2C, 0x01, 0xFF));

    // An IF alone on its line emits only its own record.
    Compiled plain = CompileOne("@IF V1=1");
    EXPECT_EQ(plain.bodies.size(), 1u);

    // An IF can govern another IF.
    Compiled nested = CompileOne("@IF V1=1 @IF V2=2 @END");
    // This gives three records: the two IFs and END (kind 31) governed by the inner one.
    ASSERT_EQ(nested.bodies.size(), 3u);
    EXPECT_THAT(nested.bodies[2], ElementsAre(31));
}

// Names and operand text depend only on the kind and the script's tables. String indexes become
// quoted pool entries and label indexes become label names, while a string index past the pool
// prints as "#9?". Operands too short for their kind print "<bad operands>" followed by the bytes
// in hex, so 132 shows as 84. An unknown kind is named Kind plus its number, with its bytes listed
// after "+".
TEST(CommandTable, ListingShowsOperandsReadably) {
    CompiledScript s;
    s.strings = {"A", "HELLO"};
    s.label_names = {"START"};
    struct Case {
        uint8_t kind;
        std::vector<uint8_t> operands;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {16, {132, 0, 0}, "BG", "t132, \"A\""},
        {18, {5, 2, 0, 0, 0xFF, 0xFF}, "SPR", "t5, \"A\", -"},
        {57, {2, 10, 0}, "WATCH", "2, V10"},
        {57, {255}, "WATCH", "ON"},
        {73, {3, 1, 0, 0x3E, 0xD7, 0xFF, 0xFF}, "OBJ", "V1, 2, -"},
        {104, {3}, "SET_SPR", "R"},
        {104, {1, 2, 5, 0, 0xFF, 0x7F}, "SET_SPR", "Y, 5, 32767"},
        {112, {2, 2, 10, 0, 1, 0, 2, 0}, "FLAGSET2", "2, 10, 1, 2"},
        {116, {100, 0, 1, 1, 0, 1, 0, 2, 0}, "SYNC", "100, 1, \"HELLO\", 1, 2"},
        {kRecordLabel, {0}, "Label", "0 START"},
        {kRecordText, {1, 0}, "Text", "\"HELLO\""},
        {kRecordText, {9, 0}, "Text", "#9?"},
        {kRecordBlockOpen, {1, 20, 0}, "BlockOpen", "1, @20"},
        {kRecordSelect, {0xFF, 0xFF, 2, 10, 0, 20, 0, 30, 0}, "SELECT", "-, [@10 @20] end @30"},
        {kRecordChoice, {0xFF, 0xFF, 0x00, 0x00, 0xF5, 0x00, 0x00, 0xFF}, "Choice", "-, V0=V0"},
        {16, {132}, "BG", "<bad operands> 84"},
        {200, {1, 2}, "Kind200", "+ 01 02"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordKindName(c.kind), c.name);
        EXPECT_EQ(DescribeOperands(c.kind, c.operands, s), c.text) << c.name;
    }
}

}  // namespace
}  // namespace velt
