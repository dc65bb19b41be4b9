/*
 * Compiles whole scripts with ScriptCompiler and drives the velt-tool command line. Compile wraps
 * CompileLines with an empty catalogue plus optional options and global defines. It also requires
 * every result to survive a WriteContainer/ReadContainer round trip and to walk cleanly to the end
 * of the code, so every test also checks that output with errors stays well-formed. Result keeps
 * the script, the errors and the decoded records, with helpers for kinds, messages and the byte
 * offset of a record. The cases cover the byte layout, definition tables, line cleaning, page
 * waits, pooling, speakers, defines, labels, blocks, jump targets, size limits, broken input and
 * listings. CompilerFiles sets up a temporary source and output folder for the catalogue,
 * staleness and tool tests.
 */
#include "script/compiler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/file_io.h"
#include "script/command_table.h"
#include "script/container.h"
#include "script/records.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Converts a UTF-8 literal so it can be compared with compiler messages; value() requires that the
// conversion succeeded.
std::string Sj(const char* utf8) {
    return FromUtf8(utf8).value();
}

struct Rec {
    int line;
    uint8_t kind;
    std::vector<uint8_t> operands;
};

struct Result {
    CompiledScript script;
    std::vector<CompileError> errors;
    std::vector<Rec> records;

    std::vector<uint8_t> Kinds() const {
        std::vector<uint8_t> k;
        for (const auto& r : records) k.push_back(r.kind);
        return k;
    }
    // Offset of the first record of a kind on a line; -1 when absent.
    int OffsetOf(int line, uint8_t kind) const {
        // This walks the code again because Rec does not keep each record's offset.
        RecordWalker w(script.code);
        Record r;
        while (w.Next(r)) {
            if (r.line == line && r.kind == kind) return static_cast<int>(r.offset);
        }
        return -1;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> m;
        for (const auto& e : errors) m.push_back(e.message);
        return m;
    }
};

Result Compile(const std::vector<std::string>& lines, CompileOptions options = {},
               const std::vector<std::string>& def = {}) {
    ScriptCatalogue catalogue;
    ScriptCompiler compiler(catalogue, options);
    if (!def.empty()) compiler.SetGlobalDefines(def);
    Result r;
    r.script = compiler.CompileLines("test", lines);
    r.errors = compiler.errors();
    // Every output, erroneous or not, must read back as a well-formed container.
    CompiledScript back;
    // A container that the reader rejects fails the test and reports the reader's error.
    ContainerReadResult read = ReadContainer(WriteContainer(r.script), back);
    EXPECT_TRUE(read.ok) << read.error;
    RecordWalker w(r.script.code);
    Record rec;
    while (w.Next(rec))
        r.records.push_back({rec.line, rec.kind, {rec.operands.begin(), rec.operands.end()}});
    EXPECT_EQ(w.status(), RecordStatus::kEndOfCode);
    return r;
}

// Splits a value into two little-endian bytes; for example, 300 (0x12C) gives {0x2C, 0x01}.
std::vector<uint8_t> U16(int v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
}

TEST(Compiler, WorkedExampleByteForByte) {
    Result r = Compile({":START", "@BG A,0", "Hello"});
    EXPECT_TRUE(r.errors.empty());
    const std::vector<uint8_t> expected = {
        0x2B, 0,    0,    0,    0x1B, 0,    0,    0, 2,   0,   1,   0,   3,   0, 0, 0,  // header
        0x00, 0x00, 0x02, 0x07, 0x00,                                                   // Label 0
        0x01, 0x00, 0x04, 0x10, 0x00, 0x00, 0x00,                                       // BG
        0x02, 0x00, 0x03, 0x01, 0x01, 0x00,  // Text "Hello"
        0x03, 0x00, 0x01, 0x04,              // PageWait before line 3
        0x03, 0x00, 0x01, 0x1F,              // END
        0x00,                                // end of code
        0x05, 0x00,                          // label offset
        'A',  0,    'H',  'e',  'l',  'l',  'o',  0, 'S', 'T', 'A', 'R', 'T', 0,
    };
    EXPECT_THAT(WriteContainer(r.script), ElementsAreArray(expected));
}

TEST(Compiler, DefinitionTables) {
    // Under #RULE_SPR each later line becomes a string entry. A ";" line and a blank line are
    // dropped, the leading tab is removed, ";;" and "//" tails are cut with the blank before them
    // kept, and the text is upper-cased. The header is not stored, and the code is a lone end
    // byte. The size is 16 header bytes + 1 code byte + "A,1,2\0" (6) + "B,3 \0" (5) + "C \0" (3).
    Result spr = Compile({"#RULE_SPR", "a,1,2", "; dropped", "", "\tb,3 ;; note", "c // note"});
    EXPECT_THAT(spr.script.strings, ElementsAre("A,1,2", "B,3 ", "C "));
    EXPECT_THAT(spr.script.code, ElementsAre(0));
    EXPECT_EQ(spr.script.source_lines, 6);
    EXPECT_EQ(WriteContainer(spr.script).size(), 16u + 1 + 6 + 5 + 3);

    // #RULE_ETC keeps its header as the first entry and upper-cases everything, including the "//"
    // in an address. #RULE_ETC2 keeps letter case, and #RULE_DIC keeps a blank line as an empty
    // entry.
    Result etc = Compile({"#RULE_ETC", "url,http://x.y//z", "a,a"});
    EXPECT_THAT(etc.script.strings, ElementsAre("#RULE_ETC", "URL,HTTP://X.Y//Z", "A,A"));

    Result keep = Compile({"#RULE_ETC2", "Mixed,Case"});
    EXPECT_THAT(keep.script.strings, ElementsAre("#RULE_ETC2", "Mixed,Case"));

    Result dic = Compile({"#RULE_DIC", "a", "", "b"});
    EXPECT_THAT(dic.script.strings, ElementsAre("#RULE_DIC", "A", "", "B"));

    // A later header switches the section.
    Result two = Compile({"#RULE_BG", "x", "#RULE_ETC2", "y"});
    // #RULE_BG does not store its header and upper-cases "x"; #RULE_ETC2 then takes over, header
    // included, and keeps "y" as written.
    EXPECT_THAT(two.script.strings, ElementsAre("X", "#RULE_ETC2", "y"));
}

TEST(Compiler, LineCleaning) {
    Result r = Compile({"  \tText // note", "\t Text2 ;; note", "// whole line", "a://b//c",
                        "/comment", "; comment",
                        "\x81\x9C"
                        "x"});
    ASSERT_GE(r.records.size(), 8u);
    // A trailing "//" comment is cut, but the blank before it stays.
    EXPECT_EQ(r.script.strings[0], "Text ");
    // Leading spaces go first, then tabs: a space after a tab stays and starts a message.
    EXPECT_EQ(r.script.strings[1], " Text2 ");
    // This line keeps both of its "//" sequences.
    EXPECT_EQ(r.script.strings[2], "a://b//c");
    std::vector<uint8_t> kinds = r.Kinds();
    // The kinds pin down each line's outcome. A whole-line "//" comment leaves a blank record,
    // "/comment" and "; comment" each leave a define record (the first with operand 0xFFFF), and
    // the line led by 0x81 0x9C leaves a choice.
    EXPECT_THAT(kinds, ElementsAre(kRecordText, kRecordPageWait, kRecordText, kRecordPageWait,
                                   kRecordBlank, kRecordText, kRecordPageWait, kRecordDefine,
                                   kRecordDefine, kRecordChoice, 31));
    EXPECT_THAT(r.records[7].operands, ElementsAre(0xFF, 0xFF));
}

TEST(Compiler, PageWaits) {
    // A final backslash keeps the next line on the page; "￥" does the same.
    Result bs = Compile({"one\\", "two"});
    EXPECT_THAT(bs.Kinds(), ElementsAre(kRecordText, kRecordText, kRecordPageWait, 31));
    EXPECT_THAT(bs.script.strings, ElementsAre("one", "two"));
    Result yen = Compile({"one\x81\x8F", "two"});
    EXPECT_THAT(yen.Kinds(), ElementsAre(kRecordText, kRecordText, kRecordPageWait, 31));

    // A backslash that is the second byte of a double-byte character is text ("ソ" = 83 5C).
    Result so = Compile({"\x83\x5C", "two"});
    EXPECT_THAT(so.Kinds(),
                ElementsAre(kRecordText, kRecordPageWait, kRecordText, kRecordPageWait, 31));
    EXPECT_EQ(so.script.strings[0], "\x83\x5C");

    // The inserted wait carries the number of the line it precedes.
    Result mode0 = Compile({"one", "two"});
    EXPECT_EQ(mode0.records[1].line, 1);
    EXPECT_EQ(mode0.records[1].kind, kRecordPageWait);

    // With pageWaitMode 1 no page waits appear: a NOP follows each message and the empty line
    // gives a blank record. With mode 2 the empty line itself becomes the page wait.
    Result mode1 = Compile({"one", "", "two"}, {.pageWaitMode = 1});
    EXPECT_THAT(mode1.Kinds(),
                ElementsAre(kRecordText, kRecordNop, kRecordBlank, kRecordText, kRecordNop, 31));
    Result mode2 = Compile({"one", "", "two"}, {.pageWaitMode = 2});
    EXPECT_THAT(mode2.Kinds(),
                ElementsAre(kRecordText, kRecordNop, kRecordPageWait, kRecordText, kRecordNop, 31));

    // Choices right after a message appear without a click.
    Result sel = Compile({"ask", "@SELECT", "{", "<a", "}"});
    // In the default mode the message before SELECT gets a NOP rather than a page wait.
    EXPECT_THAT(sel.Kinds(), ElementsAre(kRecordText, kRecordNop, kRecordSelect, kRecordBlockOpen,
                                         kRecordChoice, kRecordBlockClose, 31));
}

TEST(Compiler, TextPoolingIgnoresLetterCase) {
    // Pooling ignores case and keeps the first spelling seen, so "HELLO", the speaker ">Hello" and
    // TITLE's upper-cased "HELLO" all share index 0, and the pool holds only "Hello".
    Result r = Compile({"Hello\\", "HELLO\\", ">Hello", "@TITLE hello"});
    EXPECT_THAT(r.script.strings, ElementsAre("Hello"));
    EXPECT_THAT(r.records[0].operands, ElementsAre(0, 0));
    EXPECT_THAT(r.records[1].operands, ElementsAre(0, 0));
}

TEST(Compiler, SpeakersAndNameBrackets) {
    // ">$2" gives slot 2, and the line with bytes 0x81 0x90 0x82 0x52 gives slot 3. ">$4" is
    // pooled as a speaker name rather than becoming a slot, and a bare ">" gives a speaker with
    // index 0xFFFF.
    Result r = Compile({">$2", ">\x81\x90\x82\x52", ">$4", ">", ">Name"});
    EXPECT_THAT(r.Kinds(), ElementsAre(kRecordSpeakerSlot, kRecordSpeakerSlot, kRecordSpeaker,
                                       kRecordSpeaker, kRecordSpeaker, 31));
    EXPECT_THAT(r.records[0].operands, ElementsAre(2));
    EXPECT_THAT(r.records[1].operands, ElementsAre(3));
    EXPECT_THAT(r.records[3].operands, ElementsAre(0xFF, 0xFF));
    EXPECT_THAT(r.script.strings, ElementsAre("$4", "Name"));

    // With nameBracketMode 0 the bracketed line is a plain message. Mode 1 turns it into a speaker
    // record with only the text between the brackets pooled, and mode 2 into a speaker record with
    // the whole line pooled.
    const std::string line = Sj("【太郎】「やあ」");
    Result off = Compile({line + "\\"});
    EXPECT_EQ(off.records[0].kind, kRecordText);
    Result one = Compile({line}, {.nameBracketMode = 1});
    EXPECT_EQ(one.records[0].kind, kRecordSpeaker);
    EXPECT_THAT(one.script.strings, ElementsAre(Sj("太郎")));
    Result two = Compile({line}, {.nameBracketMode = 2});
    EXPECT_EQ(two.records[0].kind, kRecordSpeaker);
    EXPECT_THAT(two.script.strings, ElementsAre(line));
}

TEST(Compiler, DefinesReplaceTheFirstOccurrenceOnly) {
    // In the global list, the first line and lines not starting with "#" are ignored, and a name
    // is separated from its value by a tab or a space, as in "#T 500". Only the first occurrence
    // in a line is replaced, so "x #BGNAME #BGNAME" becomes "x forest #BGNAME".
    Result r = Compile({"#FILE\tfile", "x #BGNAME #BGNAME\\", "@BG #BGNAME,#T", "#FILE"}, {},
                       {"title line", "#BGNAME\tforest", "#T 500", "not a define", "#NOVALUE"});
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.script.strings[1], "x forest #BGNAME");
    ASSERT_EQ(r.records[2].kind, 16);
    EXPECT_EQ(r.records[2].operands[0], 132);  // time 500 from "#T"
    EXPECT_EQ(r.script.strings[static_cast<size_t>(r.records[2].operands[1])], "FOREST");
    // File defines apply to the lines after the define.
    EXPECT_EQ(r.script.strings.back(), "file");

    Result plain = Compile({"#BG2 x", "#BG2,#BG2"});
    // With no global list, "#BG2 x" defines BG2 within the file, and "#BG2,#BG2" expands only its
    // first occurrence.
    EXPECT_EQ(plain.script.strings[1], "x,#BG2");
}

TEST(Compiler, Labels) {
    Result r = Compile({":A", "x\\", ":B", ":A", "@END"});
    EXPECT_THAT(r.Messages(), ElementsAre(Sj("重複定義") + "A"));
    EXPECT_EQ(r.errors[0].line, 3);
    EXPECT_THAT(r.script.label_names, ElementsAre("A", "B"));
    EXPECT_THAT(r.script.label_offsets, ElementsAre(5, 16));
    EXPECT_THAT(r.records[3].operands, ElementsAre(0));  // the duplicate names the earlier label

    std::vector<std::string> many;
    // L256 is the 257th label and exceeds the limit: it reports the error and becomes a NOP,
    // leaving 256 names.
    for (int i = 0; i < 257; ++i) many.push_back(":L" + std::to_string(i));
    Result full = Compile(many);
    EXPECT_THAT(full.Messages(), ElementsAre(Sj("ラベル数が256超") + "L256"));
    EXPECT_EQ(full.script.label_names.size(), 256u);
    EXPECT_EQ(full.records[256].kind, kRecordNop);
}

TEST(Compiler, BlocksNestTenDeep) {
    std::vector<std::string> ten;
    for (int i = 0; i < 10; ++i) ten.push_back("{");
    for (int i = 0; i < 10; ++i) ten.push_back("}");
    // Ten nested braces compile cleanly.
    EXPECT_TRUE(Compile(ten).errors.empty());

    std::vector<std::string> eleven = ten;
    // The eleventh "{", inserted at index 10, is the line that gets the error, and its record
    // becomes a NOP.
    eleven.insert(eleven.begin() + 10, "{");
    Result r = Compile(eleven);
    EXPECT_THAT(r.Messages(), ElementsAre(Sj("ブロックネストが10段を超えた。") + "{"));
    EXPECT_EQ(r.records[10].kind, kRecordNop);
    EXPECT_EQ(r.errors[0].line, 10);

    // A stray "}" reports the block error with "}" appended and becomes a NOP.
    Result stray = Compile({"}"});
    EXPECT_THAT(stray.Messages(), ElementsAre(Sj("ブロック { } がおかしい。") + "}"));
    EXPECT_EQ(stray.records[0].kind, kRecordNop);

    Result open = Compile({"{", "x\\"});
    EXPECT_THAT(open.Messages(), ElementsAre(Sj("ブロック { } がおかしい。") + "@end"));
    EXPECT_EQ(open.errors[0].line, 2);
}

TEST(Compiler, BlockTargets) {
    // A block record holds a kind byte and a 16-bit target. A block record takes 7 bytes (a 2-byte
    // line, 1 length byte, 1 kind byte and 3 operand bytes), so offset + 7 is the record after it.
    // An IF/ELSE open (kind 1) targets the record after its close, and the close targets the
    // record after its open. A LOOP block (kind 2) closes back to the LOOP record itself.
    Result r = Compile(
        {"@IF V1=1", "{", "@END", "}", "@ELSE", "{", "}", "@LOOP V1<3", "{", "!V1=V1+1", "}"});
    EXPECT_TRUE(r.errors.empty());
    auto target = [&](int line, uint8_t kind) {
        const auto& rec = r.records;
        for (const auto& x : rec) {
            if (x.line == line && x.kind == kind) return std::vector<uint8_t>(x.operands);
        }
        return std::vector<uint8_t>{};
    };
    auto with_kind = [](uint8_t kind, int offset) {
        std::vector<uint8_t> v{kind};
        auto o = U16(offset);
        v.insert(v.end(), o.begin(), o.end());
        return v;
    };
    const int open1 = r.OffsetOf(1, kRecordBlockOpen);
    const int close1 = r.OffsetOf(3, kRecordBlockClose);
    EXPECT_EQ(target(1, kRecordBlockOpen), with_kind(1, close1 + 7));
    EXPECT_EQ(target(3, kRecordBlockClose), with_kind(1, open1 + 7));
    EXPECT_EQ(target(5, kRecordBlockOpen)[0], 1);  // ELSE opens an IF/ELSE block
    const int loop = r.OffsetOf(7, 41);
    const int close3 = r.OffsetOf(10, kRecordBlockClose);
    EXPECT_EQ(target(8, kRecordBlockOpen), with_kind(2, close3 + 7));
    EXPECT_EQ(target(10, kRecordBlockClose), with_kind(2, loop));
}

TEST(Compiler, ChoiceBlocksOfEveryKind) {
    const std::vector<std::string> lines = {
        "@SELECT V5",      // 0
        "{",               // 1
        "<Yes",            // 2
        "\t<(F1=1)Maybe",  // 3
        "",                // 4
        "{",               // 5
        "<inner",          // 6: not a choice of this block
        "}",               // 7
        "<cancel",         // 8
        "}",               // 9
        "@CJMP",           // 10
        "{",               // 11
        "\x81\x9C"
        "a",                  // 12: "●" is a choice mark
        "}",                  // 13
        "@SWITCH",            // 14
        "{",                  // 15
        "<(V1=2)",            // 16
        "}",                  // 17
        "@CLICKMAP map1",     // 18
        "{",                  // 19
        "<(V2>1 & V3<4)hit",  // 20
        "}",                  // 21
    };
    Result r = Compile(lines);
    EXPECT_TRUE(r.errors.empty());

    // Decodes the choice table of the header on a line. SELECT and CJMP carry a value reference
    // first and CLICKMAP carries a string index first, and the table must use up every remaining
    // operand.
    auto table = [&](int line) {
        for (const auto& x : r.records) {
            if (x.line != line) continue;
            OperandReader in(x.operands);
            if (x.kind == kRecordSelect || x.kind == kRecordCjmp) in.ValueRef();
            if (x.kind == kRecordClickMap) in.StringIndex();
            ChoiceTable t = in.Choices();
            EXPECT_TRUE(in.ok());
            EXPECT_EQ(in.remaining(), 0u);
            return t;
        }
        return ChoiceTable{};
    };
    ChoiceTable select = table(0);
    EXPECT_THAT(select.targets,
                ElementsAre(r.OffsetOf(2, kRecordChoice), r.OffsetOf(3, kRecordChoice),
                            r.OffsetOf(8, kRecordChoice)));
    EXPECT_EQ(select.block_end, r.OffsetOf(9, kRecordBlockClose));
    EXPECT_THAT(
        std::vector<uint8_t>(r.records[0].operands.begin(), r.records[0].operands.begin() + 3),
        ElementsAre(5, 0, 3));

    EXPECT_THAT(table(10).targets, ElementsAre(r.OffsetOf(12, kRecordChoice)));
    EXPECT_THAT(table(14).targets, ElementsAre(r.OffsetOf(16, kRecordChoice)));
    EXPECT_THAT(table(18).targets, ElementsAre(r.OffsetOf(20, kRecordChoice)));
    EXPECT_EQ(table(18).block_end, r.OffsetOf(21, kRecordBlockClose));

    // CJMP without a preset reads S6; the click-map name is interned upper-cased.
    for (const auto& x : r.records) {
        if (x.kind == kRecordCjmp) {
            EXPECT_THAT(std::vector<uint8_t>(x.operands.begin(), x.operands.begin() + 2),
                        ElementsAreArray(U16(53006)));
        }
        if (x.kind == kRecordClickMap) {
            EXPECT_EQ(r.script.strings[x.operands[0]], "MAP1");
        }
    }

    // Choice records: text as written, the condition or the always-true one.
    auto choice = [&](int line) {
        for (const auto& x : r.records) {
            if (x.line == line && x.kind == kRecordChoice) return x.operands;
        }
        return std::vector<uint8_t>{};
    };
    const auto yes = choice(2);
    EXPECT_EQ(r.script.strings[yes[0]], "Yes");
    EXPECT_THAT(std::vector<uint8_t>(yes.begin() + 2, yes.end()),
                ElementsAre(0, 0, 0xF5, 0, 0, 0xFF));
    const auto maybe = choice(3);
    EXPECT_EQ(r.script.strings[maybe[0]], "Maybe");
    EXPECT_THAT(std::vector<uint8_t>(maybe.begin() + 2, maybe.end()),
                ElementsAre(0x9C, 0x41, 0xF5, 0xEB, 1, 0xFF));
    EXPECT_EQ(r.script.strings[choice(8)[0]], "cancel");
    EXPECT_THAT(choice(16), ElementsAre(0xFF, 0xFF, 0x00, 0x01, 0xF5, 0xEB, 2, 0xFF));
}

TEST(Compiler, ChoiceHeaderWithoutBlockStaysReadable) {
    // No "{" after the header: no choices, and the block end points past the header.
    Result r = Compile({"@SELECT", "text\\", "@END"});
    ASSERT_EQ(r.records[0].kind, kRecordSelect);
    // The operands are the reference 0xFFFF, zero choices, and block end 9. The header record at
    // offset 0 takes 9 bytes (2 + 1 + 1 + 5), so 9 is the next record.
    EXPECT_THAT(r.records[0].operands, ElementsAre(0xFF, 0xFF, 0, 9, 0));
}

TEST(Compiler, TooManyPendingTargetsIsAnErrorAndOutputStaysWellFormed) {
    std::vector<std::string> lines = {"@SELECT", "{"};
    for (int i = 0; i < 120; ++i) lines.push_back("<c" + std::to_string(i));
    lines.push_back("}");
    Result r = Compile(lines);
    ASSERT_FALSE(r.errors.empty());
    EXPECT_EQ(r.errors[0].message, Sj("飛び先が100を超えた"));
    EXPECT_EQ(r.errors[0].line, 0);
    OperandReader in(r.records[0].operands);
    in.ValueRef();
    ChoiceTable t = in.Choices();
    EXPECT_EQ(t.targets.size(), 100u);
    EXPECT_EQ(t.targets[99], r.OffsetOf(101, kRecordChoice));
}

// Each BG record takes 7 bytes, so 9000 of them (63000 bytes) pass the 60000-byte limit, with only
// one error. The code still fits kMaxCodeSize, and the late label points at code.size() - 1.
TEST(Compiler, CodeLimitIsAnErrorAndOutputStaysWellFormed) {
    std::vector<std::string> lines = {":TOP"};
    for (int i = 0; i < 9000; ++i) lines.push_back("@BG a,1");
    lines.push_back(":LATE");
    Result r = Compile(lines);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].message, Sj("コードが60000バイトを超えた"));
    EXPECT_LE(r.script.code.size(), kMaxCodeSize);
    EXPECT_EQ(r.script.label_offsets.back(), r.script.code.size() - 1);
}

TEST(Compiler, OverlongRecordBecomesNop) {
    // With 100 "+V2" terms the expression record grows too long; the error is reported and the
    // record is replaced by a NOP.
    std::string expr = "!V1=1";
    for (int i = 0; i < 100; ++i) expr += "+V2";
    Result r = Compile({expr});
    EXPECT_THAT(r.Messages(), ElementsAre(Sj("コマンドが長すぎる")));
    EXPECT_EQ(r.records[0].kind, kRecordNop);
}

TEST(Compiler, OddLinesNeverBreakTheOutput) {
    // Fragments that end early, lone lead bytes, and constructs out of place. Compile() checks that
    // each output reads back as a well-formed container; pairs cover what one line leaves pending.
    const std::vector<std::string> odd = {
        "@",
        "*",
        "<",
        "<(",
        "<(V1",
        "<()",
        ">",
        "{",
        "}",
        "@IF",
        "@IF @",
        "@IF !",
        "@IF V1=1 @",
        "\x81",
        "x\x81",
        "\x81\\",
        "@SELECT",
        "@CJMP V",
        "@CLICKMAP",
        "@SWITCH",
        "#",
        "# ",
        "#\t",
        "!",
        "!(((",
        "!V1==",
        ":",
        "@SPR ,,,,,,,,,",
        "@SET_SPR",
        "@SET_SPR X",
        "@SYNC 1,T",
        "@OBJ",
        "@BRING",
        "@WATCH",
        "@FLAGSET2 V,1," + std::string(600, '1'),
        "\x81\x9C",
        "\x81\x79",
        "\\",
        "=",
        "@LOOP",
        "@ELSE",
        "//",
        ";;",
        "a;;b//c",
        "#RULE",
        "@end",
    };
    for (const auto& a : odd) {
        // Every pair is compiled with both non-default modes, so the mode-dependent paths also
        // meet each fragment.
        for (const auto& b : odd) Compile({a, b}, {.pageWaitMode = 2, .nameBracketMode = 1});
    }
    Compile(odd);

    // A very long chain of IFs on one line: each governs the next.
    std::string chain;
    // 1800 IFs with five conditions each run past the code limit, and the limit error is the only
    // message.
    for (int i = 0; i < 1800; ++i) chain += "@IF V1=1&V2=2&V3=3&V4=4&V5=5 ";
    Result r = Compile({chain});
    EXPECT_THAT(r.Messages(), ElementsAre(Sj("コードが60000バイトを超えた")));
}

TEST(Compiler, NulBytesEndTheirTextAndLeaveTheStringTableAligned) {
    // A damaged source with NUL bytes in a message, a speaker, a label, a define and a table line.
    using namespace std::string_literals;
    for (const std::vector<std::string>& lines :
         {std::vector<std::string>{">Yu\0i"s, "Hel\0lo"s, ":L\0X"s, "#DEFINE A B\0C"s, "A after"s},
          std::vector<std::string>{"#RULE_SPR"s, "a\0b"s, "c"s}}) {
        Result r = Compile(lines);
        CompiledScript back;
        ASSERT_TRUE(ReadContainer(WriteContainer(r.script), back).ok);
        EXPECT_EQ(back.strings, r.script.strings);
        EXPECT_EQ(back.label_names, r.script.label_names);
        // The container stores NUL-terminated strings, as the worked example shows, so an embedded
        // NUL left in a pooled string would shift every later entry on reading back.
        for (const std::string& s : r.script.strings) EXPECT_EQ(s.find('\0'), std::string::npos);
    }
}

TEST(Compiler, ExpressionErrorsCarryTheLine) {
    Result r = Compile({"x\\", "!V10000=1"});
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].line, 1);
    EXPECT_THAT(r.errors[0].message, HasSubstr("10000"));
}

TEST(Compiler, ListingFollowsTheSourceLines) {
    const std::vector<std::string> lines = {
        ":START", "@BG A,500",  ">$1", "Hello", "@IF V1=1 @GO START", "!V2=V1*2", "@SELECT",
        "{",      "<(F1=1)Yes", "<No", "}"};
    Result r = Compile(lines);
    std::istringstream listing(Disassemble(r.script));
    std::vector<std::string> got;
    for (std::string l; std::getline(listing, l);) got.push_back(l);
    EXPECT_THAT(got,
                ElementsAre("0\tLabel\t0 START", "1\tBG\tt132, \"A\"", "2\tSpeakerSlot\t1",
                            "3\tText\t\"Hello\"", "4\tPageWait", "4\tIF\tV1=1", "4\tGO\t\"START\"",
                            "5\tExpression\tV2=V1*2", "6\tSELECT\t-, [@76 @88] end @100",
                            "7\tBlockOpen\t0, @107", "8\tChoice\t\"Yes\", F1=1",
                            "9\tChoice\t\"No\", V0=V0", "10\tBlockClose\t0, @76", "11\tEND"));
}

// ---- Files and the tool ---------------------------------------------------------------------

class CompilerFiles : public ::testing::Test {
  protected:
    // Each test gets a fresh temporary folder with empty "src" and "out" subfolders.
    void SetUp() override {
        dir_ = temp_.path();
        std::filesystem::create_directories(dir_ / "src");
        std::filesystem::create_directories(dir_ / "out");
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / "src" / name, std::ios::binary) << text;
    }
    TempDir temp_;
    std::filesystem::path dir_;
};

TEST_F(CompilerFiles, CatalogueAndDefinesFromFiles) {
    // Only the two script files are catalogued, named upper-case without their extension, in the
    // order START then _DEF. _DEF.S supplies global defines, so "#NAME" expands in Start.s.
    Write("_DEF.S", "defines\r\n#NAME\tforest\r\n");
    Write("Start.s", "@BG #NAME,0\r\n");
    Write("notes.txt", "x");
    ScriptCatalogue cat;
    ASSERT_TRUE(ScriptCatalogue::FromFolder(dir_ / "src", cat));
    ASSERT_EQ(cat.entries().size(), 2u);
    EXPECT_EQ(cat.entries()[0].name, "START");
    EXPECT_EQ(cat.entries()[1].name, "_DEF");
    EXPECT_EQ(CompiledPathFor("a/Start.s"), std::filesystem::path("a/Start.CMP"));

    ScriptCompiler compiler(cat);
    // An unknown name returns 1. A successful compile returns 0, and the lookup ignores case, as
    // "start" shows.
    EXPECT_EQ(compiler.CompileScript("nothere", CompileMode::kAlways, dir_ / "out"), 1);
    EXPECT_EQ(compiler.CompileScript("start", CompileMode::kAlways, dir_ / "out"), 0);
    auto bytes = ReadWholeFile(dir_ / "out" / "Start.CMP");
    ASSERT_TRUE(bytes);
    CompiledScript s;
    ASSERT_TRUE(ReadContainer(*bytes, s).ok);
    EXPECT_THAT(s.strings, ElementsAre("FOREST"));
    EXPECT_EQ(s.source_lines, 1);

    // Up to date: nothing is written in the stale-only mode.
    std::filesystem::last_write_time(
        dir_ / "out" / "Start.CMP",
        std::filesystem::last_write_time(dir_ / "src" / "Start.s") + std::chrono::seconds(5));
    // The output is dated five seconds after its source: kIfStale skips it and returns 1, while
    // kAlways rewrites it and returns 0.
    EXPECT_EQ(compiler.CompileScript("START", CompileMode::kIfStale, dir_ / "out"), 1);
    EXPECT_EQ(compiler.CompileScript("START", CompileMode::kAlways, dir_ / "out"), 0);
}

// Runs the tool with stderr merged into stdout and collects all of its output. status is pclose's
// wait status, or -1 when popen failed.
std::string RunTool(const std::string& args, int& status) {
    std::string cmd = std::string(VELT_TOOL_PATH) + " " + args + " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && fgets(buf, sizeof buf, p)) out += buf;
    status = p ? pclose(p) : -1;
    return out;
}

TEST_F(CompilerFiles, ToolCompilesReportsAndDisassembles) {
    if (!std::filesystem::exists(VELT_TOOL_PATH)) GTEST_SKIP() << "velt-tool is not built";
    Write("good.S", ":START\n@BG A,0\nHello\n");
    Write("bad.S", "first\n@NOPE\n:X\n:X\n");
    int status = 0;
    std::string out =
        RunTool("compile " + (dir_ / "src").string() + " " + (dir_ / "out").string(), status);
    // The status is nonzero because bad.S has errors, yet both outputs are still written. Messages
    // name the file and the source line.
    EXPECT_NE(status, 0);
    EXPECT_THAT(out, HasSubstr("bad.S:2: Syntax: NOPE"));
    EXPECT_THAT(out, HasSubstr("bad.S:4: 重複定義X"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "good.CMP"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "out" / "bad.CMP"));

    std::string listing = RunTool("disasm " + (dir_ / "out" / "good.CMP").string(), status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listing,
              "0\tLabel\t0 START\n1\tBG\tt0, \"A\"\n2\tText\t\"Hello\"\n3\tPageWait\n3\tEND\n");

    // The installation settings come from options or from a settings file.
    std::string config(4096, '\0');
    config[524] = 1;
    std::ofstream(dir_ / "_CONFIG.VLT", std::ios::binary) << config;
    const std::string src = (dir_ / "src").string() + " " + (dir_ / "out").string();
    for (const std::string& options : std::vector<std::string>{
             "--page-wait-mode 1", "--config " + (dir_ / "_CONFIG.VLT").string()}) {
        RunTool("compile --all " + options + " " + src, status);
        EXPECT_THAT(RunTool("disasm " + (dir_ / "out" / "good.CMP").string(), status),
                    HasSubstr("3\tNop\n"))
            << options;
    }
    RunTool("compile " + src + " --page-wait-mode 7", status);
    // An out-of-range mode makes the tool exit with status 2.
    EXPECT_EQ(WEXITSTATUS(status), 2);

    std::string archive = (dir_ / "scr.vlt").string();
    // --archive writes the scripts into one archive. "archive:GOOD" then lists that member, and
    // the result must equal the listing of the loose good.CMP.
    RunTool("compile " + (dir_ / "src").string() + " --archive " + archive, status);
    EXPECT_NE(status, 0);  // bad.S still has errors
    std::string from_archive = RunTool("disasm " + archive + ":GOOD", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(from_archive, listing);
}

}  // namespace
}  // namespace velt
