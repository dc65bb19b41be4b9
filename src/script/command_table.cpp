/*
 * Turns a script's command lines into compiled records and turns records back into listing text,
 * both driven by the one keyword table kTable. CompileCommand hands a line to CompileOneCommand,
 * which strips the mark, tabs and trailing comments, finds the first table keyword the upper-cased
 * line starts with, and writes the operands either from the entry's ops string (WriteOps) or by
 * hand (WriteSpecial). An IF with a command after it on the same line hands that command back for
 * another pass. For listings, ShapeOf maps a record kind to an operand shape, DescribeShape and
 * DescribeOne read the operands through an OperandReader, and Disassemble walks every record of a
 * compiled script. The writing and listing halves must agree on each kind's operand order, since
 * the listing reads back the bytes in the order they were written.
 */
#include "script/command_table.h"

#include <array>
#include <cstdio>
#include <optional>

#include "base/fields.h"
#include "base/sjis.h"
#include "script/compiler_output.h"
#include "script/expression.h"
#include "script/records.h"

namespace velt {
namespace {

// Commands whose operands need more than a fixed list of fields.
enum class Special : uint8_t {
    // kNone marks a plain command: CompileOneCommand writes it with WriteOps from the entry's ops,
    // and WriteSpecial writes nothing for it.
    kNone,
    kPicture,  // BG, GRA, BGKEEP: a name is required
    kSpr,
    kSeOff,
    kUntil,
    kIf,
    kElse,
    kLoop,
    kBring,
    kWatch,
    kDeleteSlot,  // OBJ_DEL, DEL_CHAR: a negative slot is 255
    kWeb,
    kFace,
    kObj,
    kScroll,
    kRollMode,
    kUpdate,
    kChgTw,
    kSetSpr,
    kBgAnim,
    kFlagSet,
    kFlagSet2,
    kSync,
};

// A keyword with its operand layout. `ops` lists the operands of a plain command as pairs of
// (type, source): types t time byte, s string, b u8, w i16, d i32, r value reference, k a constant
// byte (the source digit itself), e expression; sources '0'-'9' field n, 'T' the whole operand
// text. `shape` is the operand layout for listings (one type letter per operand; "N" before a
// letter: a u8 count and that many operands; "C": a choice table; upper-case letters: a layout
// decoded by hand); empty means the types of `ops`.
struct Entry {
    std::string_view keyword;
    uint8_t kind;
    // Pairs are read left to right in writing order. For example, SHAKE's "b0w1w2" writes a u8
    // from field 0 and then i16s from fields 1 and 2, and JMP's "k0sT" writes the byte 0 and then
    // the whole operand text as a string.
    const char* ops;
    Special special = Special::kNone;
    // When this is empty, ShapeOf takes every other character of ops as the shape, so JMP's "k0sT"
    // lists as "ks". A special command whose bytes differ from its ops needs an explicit shape
    // here.
    const char* shape = "";
};

// MatchCommandKeyword takes the first entry whose keyword the line starts with, so order matters:
// GAME must stay after GAMEINIT and GAMECLR, which it would otherwise swallow. A trailing blank in
// a keyword demands a blank after it, which keeps "CALL " from matching CALL2 and "TITLE " from
// matching TITLEMODE. When several keywords share a kind, the first of them names that kind in
// listings and gives its listing shape.
constexpr Entry kTable[] = {
    {"BG ", cmd::kBg, "t1s0", Special::kPicture},
    {"GRA ", cmd::kBg, "t1s0", Special::kPicture},
    {"BGKEEP ", cmd::kBgKeep, "t1s0", Special::kPicture},
    {"SPR", cmd::kSpr, "", Special::kSpr, "tNs"},
    {"CLRS", cmd::kClrs, "t0"},
    {"CLRB", cmd::kClrs, "t0"},
    {"CV ", cmd::kCv, "sT"},
    {"SE ", cmd::kSe, "s0"},
    {"SELOOP", cmd::kSeLoop, "s0b1"},
    {"SEOFF", cmd::kSeOff, "", Special::kSeOff, "b"},
    {"XFADE ", cmd::kXFade, ""},
    {"MUSIC ", cmd::kMusic, "w0"},
    {"JMP ", cmd::kJmp, "k0sT"},
    {"CHAIN ", cmd::kJmp, "k1sT"},
    {"CALL ", cmd::kCall, "sT"},
    {"GO ", cmd::kGo, "sT"},
    {"IF ", cmd::kIf, "", Special::kIf, "e"},
    {"ELSE", cmd::kElse, "", Special::kElse},
    {"END", cmd::kEnd, ""},
    {"RETURN", cmd::kEnd, ""},
    {"STOP", cmd::kStop, ""},
    {"SHAKE ", cmd::kShake, "b0w1w2"},
    {"WIN_OPEN", cmd::kWinOpen, "w0"},
    {"WIN_CLOSE", cmd::kWinClose, "w0"},
    {"SLEEP ", cmd::kSleep, "w0"},
    {"UNTIL", cmd::kUntil, "", Special::kUntil, "b"},
    {"GAMEINIT", cmd::kGameInit, ""},
    {"LOOP", cmd::kLoop, "", Special::kLoop, "e"},
    {"BRING ", cmd::kBring, "", Special::kBring, "bNb"},
    {"TITLE ", cmd::kTitle, "sT"},
    {"SAVECTRL ", cmd::kSaveCtrl, "b0"},
    {"MASK", cmd::kMask, "sT"},
    {"MAP", cmd::kMap, "sT"},
    {"DBG_MODE", cmd::kDbgMode, "b0"},
    {"GAMECLR", cmd::kGameClr, ""},
    {"EXITGAME", cmd::kExitGame, ""},
    {"LOAD", cmd::kLoad, "b0"},
    // Holds its place in the order only: a line starting with CJMP is a choice-block header, and a
    // command line that still reaches it is a syntax error (see CompileOneCommand).
    {"CJMP", kRecordCjmp, "", Special::kNone, "rC"},
    {"SETNAME", cmd::kSetName, "s0b1"},
    {"CONFIG", cmd::kConfig, ""},
    {"VIEWER ", cmd::kViewer, "b0"},
    {"OVR ", cmd::kOvr, "t1s0"},
    {"WATCH ", cmd::kWatch, "", Special::kWatch, "W"},
    {"OBJ_SET ", cmd::kObjSet, "b0s1w2w3b4"},
    {"OBJ_DEL ", cmd::kObjDel, "", Special::kDeleteSlot, "b"},
    {"OBJ_IN ", cmd::kObjMove, "k0b0w1w2w3w4"},
    {"OBJ_OUT ", cmd::kObjMove, "k1b0w1w2w3w4"},
    {"OBJ_MOV ", cmd::kObjMove, "k2b0w1w2w3w4"},
    {"ANIM ", cmd::kAnim, "s0"},
    {"MAINTENANCE", cmd::kMaintenance, "bT"},
    {"BREAK", cmd::kBreak, ""},
    {"MAKE_MASK ", cmd::kMakeMask, "bT"},
    {"TW_SET", cmd::kTwSet, "bT"},
    {"WEB ", cmd::kWeb, "", Special::kWeb, "s"},
    {"FACE", cmd::kFace, "", Special::kFace, "ts"},
    {"VSYNC", cmd::kVsync, ""},
    {"OBJ ", cmd::kObj, "", Special::kObj, "Nr"},
    {"SPECIAL", cmd::kSpecial, "b0"},
    {"SCROLL ", cmd::kScroll, "", Special::kScroll, "sbb"},
    {"ROLLMODE ", cmd::kRollMode, "", Special::kRollMode, "bwwb"},
    {"GRA_ENTRY ", cmd::kGraEntry, "sT"},
    {"GAME", cmd::kGame, ""},
    {"UPDATE", cmd::kUpdate, "", Special::kUpdate, "t"},
    {"IN_SPR ", cmd::kInSpr, "b0w1w2w3"},
    {"OUT_SPR ", cmd::kOutSpr, "b0w1w2w3"},
    {"MOV_SPR", cmd::kMovSpr, "b0w1w2w3"},
    {"CLICK", cmd::kClick, ""},
    {"CLS", cmd::kCls, ""},
    {"POS_SPR ", cmd::kPosSpr, "b0w1w2w3"},
    {"MFADE", cmd::kMFade, "w0s1"},
    {"CHAR", cmd::kChar, "b0s1w2w3"},
    {"DEL_CHAR", cmd::kDelChar, "", Special::kDeleteSlot, "b"},
    {"MEMCLR", cmd::kMemClr, ""},
    {"MULTI ", cmd::kMulti, "s0"},
    {"CHG_TW ", cmd::kChgTw, "", Special::kChgTw, "swwwwwwwwww"},
    {"TW_MODE", cmd::kTwMode, "b0"},
    {"TRANS_SPR", cmd::kTransSpr, "b0b1"},
    {"ZOOM_SPR", cmd::kZoomSpr, "b0w1w2"},
    {"DICT", cmd::kDict, "w0"},
    {"SAVE_THMB", cmd::kSaveThmb, "s0"},
    {"LPSEFO", cmd::kLpSeFo, "w0b1"},
    {"BGZOOM", cmd::kBgZoom, "w0w1w2w3"},
    {"LPSEFI", cmd::kLpSeFi, "s0w1b2"},
    {"LPSEXF", cmd::kLpSeXf, "s0w1"},
    {"READFLAG", cmd::kReadFlag, "b0d1d2"},
    {"SEENFLAG", cmd::kSeenFlag, "b0s1s2"},
    {"SET_SPR", cmd::kSetSpr, "", Special::kSetSpr, "P"},
    {"BG_ANIM", cmd::kBgAnim, "", Special::kBgAnim, "stb"},
    {"BGCV", cmd::kBgCv, "sT"},
    {"EXIT_KAISO", cmd::kExitKaiso, ""},
    {"CALL2 ", cmd::kCall2, "sT"},
    {"MANPU ", cmd::kManpu, "s0b1"},
    {"SELTREE", cmd::kSelTree, "sT"},
    {"FLAGSET ", cmd::kFlagSet, "", Special::kFlagSet, "bwww"},
    {"FLAGSET2 ", cmd::kFlagSet2, "", Special::kFlagSet2, "bNXw"},
    {"FULLOPEN", cmd::kFullOpen, ""},
    {"OBJECT", cmd::kManpu, "s0b1"},
    {"TITLEMODE ", cmd::kTitleMode, "b0"},
    {"SYNC", cmd::kSync, "", Special::kSync, "Y"},
    {"EOC", kRecordNop, ""},
};
// Adding or removing an entry also needs kCommandKeywordCount changed, or this fails to compile.
static_assert(std::size(kTable) == kCommandKeywordCount);

constexpr std::array<CommandKeyword, kCommandKeywordCount> MakeKeywords() {
    std::array<CommandKeyword, kCommandKeywordCount> out{};
    // Copies each entry's keyword, trailing blank included, and its kind at compile time. EOC is
    // copied too, though MatchCommandKeyword never matches it.
    for (size_t i = 0; i < kCommandKeywordCount; ++i) out[i] = {kTable[i].keyword, kTable[i].kind};
    return out;
}
constexpr auto kKeywords = MakeKeywords();

// ---- Operand text helpers -------------------------------------------------------------------

std::string RemoveBlanks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Only spaces and tabs are dropped. Every other byte, including both halves of a
        // double-byte character, is kept in order.
        if (c != ' ' && c != '\t') out.push_back(c);
    }
    return out;
}

// Position of a single-byte character, skipping the trail bytes of double-byte characters.
size_t FindSjisChar(std::string_view text, char c) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == c) return i;
        // After a lead byte the loop steps over its trail byte, so a trail byte with the same
        // value as `c` (such as 0x40, which equals '@') is never reported as a match.
        if (IsSjisLeadByte(static_cast<uint8_t>(text[i]))) ++i;
    }
    return std::string_view::npos;
}

bool HasField(std::string_view text, int n) {
    // A field that is present but empty still counts. Only the end marker, which FieldOrEnd gives
    // past the last field, means absent.
    return FieldOrEnd(text, n) != "_EOL_";
}

bool StartsWithDigit(std::string_view s) {
    return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

uint8_t TimeOf(std::string_view s) {
    // An empty operand gives the byte 1 directly; anything else goes through EncodeTimeByte.
    // UPDATE checks for empty itself so that its default is 0 instead.
    return s.empty() ? 1 : EncodeTimeByte(ParseInt(s));
}

// Plain decimal value with an optional "-" (no hexadecimal form).
int DecimalValue(std::string_view s) {
    size_t i = 0;
    bool negative = !s.empty() && s[0] == '-';
    if (negative) i = 1;
    // The value is gathered in an unsigned int so that too many digits wrap rather than overflow a
    // signed int. Reading stops at the first non-digit, so "12X" gives 12 and "-" alone gives 0.
    uint32_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        v = v * 10 + static_cast<uint32_t>(s[i] - '0');
    // Negating in unsigned arithmetic and converting back gives the usual negative value: "-5"
    // gathers 5, and 0u - 5 converts to -5.
    return static_cast<int>(negative ? 0u - v : v);
}

uint8_t FlagBank(std::string_view field) {
    // Only the first letter counts: E gives 0, F gives 1, V gives 2 and S gives 3. An empty field
    // and any other first letter both give 0, the same bank as E.
    if (field.empty()) return 0;
    switch (field[0]) {
        case 'E':
            return 0;
        case 'F':
            return 1;
        case 'V':
            return 2;
        case 'S':
            return 3;
        default:
            return 0;
    }
}

// Three views of one command's operand text. They point into strings that CompileOneCommand owns,
// so an Operands must not outlive that call. `text` feeds field parsing, `raw` keeps letter case
// for WEB's operand, and `rest` keeps blanks so that IF can find the '@' or '!' of a governed
// statement.
struct Operands {
    std::string_view text;  // upper-cased, blanks removed
    std::string_view raw;   // blanks removed, letter case kept
    std::string_view rest;  // after the keyword, blanks kept, letter case kept
};

void WriteOps(CompilerOutput& out, const char* ops, std::string_view text) {
    // Steps over ops two characters at a time and stops at the first NUL in either place. An empty
    // ops writes no operands, and a dangling last letter is ignored.
    for (const char* p = ops; p[0] && p[1]; p += 2) {
        const char type = p[0];
        const char src = p[1];
        std::string field;
        std::string_view value;
        // 'T' takes the whole operand text; any other source is a digit naming field 0-9. `field`
        // holds the copy that `value` views, so it must live through the switch.
        if (src == 'T') {
            value = text;
        } else {
            field = Field(text, src - '0');
            value = field;
        }
        switch (type) {
            case 't':
                out.U8(TimeOf(value));
                break;
            case 's':
                out.I16(out.InternString(value));
                break;
            case 'b':
                // A u8 or i16 keeps only the low bits of the parsed value, so 300 written as 'b'
                // becomes 44.
                out.U8(static_cast<uint8_t>(ParseInt(value)));
                break;
            case 'w':
                out.I16(static_cast<int16_t>(ParseInt(value)));
                break;
            case 'd':
                out.I32(ParseInt(value));
                break;
            case 'r':
                out.U16(CompileValueRef(value));
                break;
            case 'k':
                // 'k' writes the source character's digit itself and reads no field. This is how
                // JMP (0) and CHAIN (1), or OBJ_IN, OBJ_OUT and OBJ_MOV (0, 1, 2), share a kind
                // yet stay apart.
                out.U8(static_cast<uint8_t>(src - '0'));
                break;
            case 'e':
                out.CompileExpression(value);
                break;
            // An unknown type letter writes nothing and consumes no field.
            default:
                break;
        }
    }
}

// Writes a command with hand-made operands. Returns the command that an IF governs on the same
// line ("@..."), which the caller compiles into a record of its own.
std::optional<std::string> WriteSpecial(CompilerOutput& out, const Entry& e, const Operands& o) {
    // Each case that writes a record starts it with the kind byte, followed by the operands in the
    // order the entry's shape lists them.
    const std::string_view text = o.text;
    auto f = [&](int n) { return Field(text, n); };
    auto u8 = [](std::string_view s) { return static_cast<uint8_t>(ParseInt(s)); };
    auto i16 = [](std::string_view s) { return static_cast<int16_t>(ParseInt(s)); };
    switch (e.special) {
        case Special::kNone:
            // Reached only by a direct call, since CompileOneCommand sends plain commands to
            // WriteOps.
            break;
        case Special::kPicture:
            // A picture command without a name reports the error and writes no kind byte at all.
            if (f(0).empty()) {
                out.Error(std::string(kMsgBadParameter));
                return std::nullopt;  // the record is left as a Nop
            }
            out.U8(e.kind);
            WriteOps(out, e.ops, text);
            return std::nullopt;
        case Special::kSpr: {
            std::string time;
            std::vector<std::string> names;
            // Up to six fields are read. A field starting with a digit is the time, and the last
            // such field wins; every other field is a name, kept in order. Fields "A", "5", "B"
            // give time 5 and the names A then B.
            for (int i = 0; i < 6 && HasField(text, i); ++i) {
                std::string field = f(i);
                if (StartsWithDigit(field)) {
                    time = field;
                } else {
                    names.push_back(std::move(field));
                }
            }
            out.U8(e.kind);
            out.U8(TimeOf(time));
            out.U8(static_cast<uint8_t>(names.size()));
            for (const auto& n : names) out.I16(out.InternString(n));
            return std::nullopt;
        }
        case Special::kSeOff:
            out.U8(e.kind);
            // A missing or empty channel is written as 255.
            out.U8(f(0).empty() ? 255 : u8(f(0)));
            return std::nullopt;
        case Special::kUntil:
            out.U8(e.kind);
            // The whole operand text is compared, not a field: CV gives 1, SE gives 2 and BGZ
            // gives 3. Empty text or anything else gives 0.
            out.U8(text == "CV" ? 1 : text == "SE" ? 2 : text == "BGZ" ? 3 : 0);
            return std::nullopt;
        case Special::kIf: {
            out.U8(e.kind);
            out.CompileExpression(text);
            out.MarkBlock(BlockKind::kIfElse);
            // The command or statement after the condition gets a record of its own on the same
            // line, which the IF governs.
            if (size_t at = FindSjisChar(o.rest, '@'); at != std::string_view::npos) {
                // The IF record ends here and a new record starts on the same source line. The
                // returned text keeps the '@' because CompileOneCommand drops a line's first
                // character as its mark. A '@' is looked for before a '!', so a line holding both
                // hands back the command.
                out.EndRecord();
                out.BeginRecord(out.line());
                return std::string(o.rest.substr(at));
            } else if (size_t bang = FindSjisChar(o.rest, '!'); bang != std::string_view::npos) {
                out.EndRecord();
                out.BeginRecord(out.line());
                // A '!' statement is written here at once, as an expression record of the text
                // after the '!'.
                out.U8(kRecordExpression);
                out.CompileExpression(o.rest.substr(bang + 1));
            }
            return std::nullopt;
        }
        case Special::kElse:
            out.U8(e.kind);
            out.MarkBlock(BlockKind::kIfElse);
            return std::nullopt;
        case Special::kLoop:
            // MarkLoop is given the offset where this record starts, before its kind byte is
            // written.
            out.MarkLoop(out.record_start());
            out.U8(e.kind);
            if (text.empty()) {
                // A LOOP with no condition gets the fixed always-true condition bytes.
                out.Bytes(kAlwaysTrueCondition);
            } else {
                out.CompileExpression(text);
            }
            return std::nullopt;
        case Special::kBring: {
            uint8_t mode = 1;
            std::vector<uint8_t> values;
            for (int i = 0; i < 4; ++i) {
                std::string field = FieldOrEnd(text, i);
                // Up to four fields are read, ending at the first missing or empty one. FAST sets
                // mode 0 and SLOW sets mode 2 (the default is 1) without adding a value; every
                // other field is a u8 value. Because the text is upper-cased, "fast" counts too.
                if (field == "_EOL_" || field.empty()) break;
                if (field == "FAST") {
                    mode = 0;
                } else if (field == "SLOW") {
                    mode = 2;
                } else {
                    values.push_back(u8(field));
                }
            }
            out.U8(e.kind);
            out.U8(mode);
            out.U8(static_cast<uint8_t>(values.size()));
            for (uint8_t v : values) out.U8(v);
            return std::nullopt;
        }
        case Special::kWatch:
            out.U8(e.kind);
            // ON and OFF are written as 255 and 254 in the slot byte. The listing reads that same
            // byte, so a slot given as 254 or 255 is listed as OFF or ON.
            if (text == "ON") {
                out.U8(255);
            } else if (text == "OFF") {
                out.U8(254);
            } else {
                out.U8(u8(f(0)));
                out.U16(CompileValueRef(f(1)));
            }
            return std::nullopt;
        case Special::kDeleteSlot: {
            int v = ParseInt(f(0));
            out.U8(e.kind);
            // A negative slot such as -1 becomes 255; a slot above 255 keeps only its low byte.
            out.U8(v < 0 ? 255 : static_cast<uint8_t>(v));
            return std::nullopt;
        }
        case Special::kWeb:
            out.U8(e.kind);
            // Uses `raw`, so the operand keeps its letter case, and interns it as written.
            out.I16(out.InternAsWritten(o.raw));
            return std::nullopt;
        case Special::kFace: {
            std::string time = f(1);
            out.U8(e.kind);
            // Field 1 is the time only when it starts with a digit. Otherwise the time byte is
            // TimeOf's default of 1.
            out.U8(TimeOf(StartsWithDigit(time) ? std::string_view(time) : std::string_view()));
            out.I16(out.InternString(f(0)));
            return std::nullopt;
        }
        case Special::kObj: {
            // Three value references are always written, even for missing fields. Further fields
            // that are present and non-empty raise the count up to six, so five fields give a
            // count of 5.
            int count = 3;
            while (count < 6 && HasField(text, count) && !f(count).empty()) ++count;
            out.U8(e.kind);
            out.U8(static_cast<uint8_t>(count));
            for (int i = 0; i < count; ++i) out.U16(CompileValueRef(f(i)));
            return std::nullopt;
        }
        case Special::kScroll: {
            std::string step = f(2);
            out.U8(e.kind);
            // An empty name is allowed here. The step is read by DecimalValue and defaults to 1
            // when it is empty.
            out.I16(out.InternAllowEmpty(f(0)));
            out.U8(u8(f(1)));
            out.U8(step.empty() ? 1 : static_cast<uint8_t>(DecimalValue(step)));
            return std::nullopt;
        }
        case Special::kRollMode: {
            // A speed that parses to 0 is written as 40.
            uint8_t speed = u8(f(3));
            out.U8(e.kind);
            out.U8(u8(f(0)));
            out.I16(i16(f(1)));
            out.I16(i16(f(2)));
            out.U8(speed == 0 ? 40 : speed);
            return std::nullopt;
        }
        case Special::kUpdate:
            out.U8(e.kind);
            // An empty operand writes 0 rather than TimeOf's default of 1.
            out.U8(f(0).empty() ? 0 : TimeOf(f(0)));
            return std::nullopt;
        case Special::kChgTw:
            out.U8(e.kind);
            out.I16(out.InternAllowEmpty(f(0)));
            // Always writes ten i16 values after the name, from fields 1-10, whether or not those
            // fields are present.
            for (int i = 1; i <= 10; ++i) out.I16(i16(f(i)));
            return std::nullopt;
        case Special::kSetSpr: {
            const char first = text.empty() ? '\0' : text[0];
            // The first character picks the target: Y gives 1, A gives 2, R gives 3, and X or
            // anything else gives 0. R writes no values.
            uint8_t target = first == 'Y' ? 1 : first == 'A' ? 2 : first == 'R' ? 3 : 0;
            out.U8(e.kind);
            out.U8(target);
            if (target == 3) return std::nullopt;
            std::string_view values = text;
            // After X, Y or A, the letter and the character after it are skipped. With no target
            // letter, the values start at the first character.
            if (first == 'X' || first == 'Y' || first == 'A')
                values = text.size() >= 2 ? text.substr(2) : "";
            std::vector<int16_t> v;
            for (int i = 0; i < 5 && HasField(values, i); ++i) {
                std::string field = Field(values, i);
                // Up to five values are read; an empty field is written as 0x7FFF.
                v.push_back(field.empty() ? int16_t{0x7FFF}
                                          : static_cast<int16_t>(ParseInt(field)));
            }
            out.U8(static_cast<uint8_t>(v.size()));
            for (int16_t x : v) out.I16(x);
            return std::nullopt;
        }
        case Special::kBgAnim: {
            std::string name = f(0);
            // A leading '!' writes the repeat byte 0 and is removed from the name; without it the
            // byte is 1.
            const bool once = !text.empty() && text[0] == '!';
            if (!name.empty() && name[0] == '!') name.erase(0, 1);
            out.U8(e.kind);
            out.I16(out.InternString(name));
            out.U8(TimeOf(f(1)));
            out.U8(once ? 0 : 1);
            return std::nullopt;
        }
        case Special::kFlagSet:
            out.U8(e.kind);
            // Writes the bank letter's number, then three i16 fields.
            out.U8(FlagBank(f(0)));
            out.I16(i16(f(1)));
            out.I16(i16(f(2)));
            out.I16(i16(f(3)));
            return std::nullopt;
        case Special::kFlagSet2: {
            std::vector<int16_t> values;
            // Values are taken from field 2 onward until a field is missing or empty.
            for (int i = 2; values.size() < 256 && HasField(text, i); ++i) {
                std::string field = f(i);
                if (field.empty()) break;
                values.push_back(i16(field));
            }
            out.U8(e.kind);
            out.U8(FlagBank(f(0)));
            out.U8(static_cast<uint8_t>(values.size()));
            // Field 1 is written between the count and the values, which is what the X in
            // FLAGSET2's shape "bNXw" reads back.
            out.I16(i16(f(1)));
            for (int16_t v : values) out.I16(v);
            return std::nullopt;
        }
        case Special::kSync: {
            const int time = ParseInt(f(0));
            const std::string what = f(1);
            uint8_t kind = 0;
            // A time of 0 or an empty second field leaves the kind at 0. Otherwise its first
            // letter picks 1-6 (T, B, S, M, F, W), and any other letter gives 0.
            if (!what.empty() && time != 0) {
                switch (what[0]) {
                    case 'T':
                        kind = 1;
                        break;
                    case 'B':
                        kind = 2;
                        break;
                    case 'S':
                        kind = 3;
                        break;
                    case 'M':
                        kind = 4;
                        break;
                    case 'F':
                        kind = 5;
                        break;
                    case 'W':
                        kind = 6;
                        break;
                    default:
                        kind = 0;
                        break;
                }
            }
            out.U8(e.kind);
            out.I16(static_cast<int16_t>(time));
            out.U8(kind);
            // Operands by kind: T writes a string and two i16, B and M write a string and one i16,
            // S and F write a string, and W and 0 write nothing. kSyncShapes in DescribeShape
            // lists the same layouts and must change together with these lines.
            if (kind >= 1 && kind <= 5) out.I16(out.InternString(f(2)));
            if (kind == 1 || kind == 2 || kind == 4) out.I16(i16(f(3)));
            if (kind == 1) out.I16(i16(f(4)));
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// ---- Listings ----------------------------------------------------------------------------------

std::string Quote(const CompiledScript& script, int16_t index) {
    // Index -1 is shown as "-", an index the script has no string for as "#n?", and any other
    // index as its string in quotes.
    if (index == -1) return "-";
    const std::string* s = script.String(index);
    if (!s) return "#" + std::to_string(index) + "?";
    return "\"" + *s + "\"";
}

std::string RefText(uint16_t code) {
    struct Bank {
        uint16_t base, end;
        char letter;
    };
    // Each bank runs from its base up to the next bank's base, so a code of kRefF + 7 lists as
    // "F7".
    static constexpr Bank kBanks[] = {
        {kRefV, kRefB, 'V'}, {kRefB, kRefF, 'B'}, {kRefF, kRefE, 'F'},
        {kRefE, kRefD, 'E'}, {kRefD, kRefR, 'D'}, {kRefR, kRefS, 'R'},
        {kRefS, kRefL, 'S'}, {kRefL, kRefG, 'L'}, {kRefG, kRefQ, 'G'}};
    // kNoValueRef shows as "-". A code in no bank is shown as a number: its distance from
    // kNumberRefBase.
    if (code == kNoValueRef) return "-";
    for (const Bank& b : kBanks) {
        if (code >= b.base && code < b.end) return b.letter + std::to_string(code - b.base);
    }
    return std::to_string(code - kNumberRefBase);
}

// Decodes one operand of type `type`; false when the operands ran out.
void DescribeOne(char type, OperandReader& in, const CompiledScript& script, std::string& out) {
    // Reads one operand of the given type and appends its text; an unknown type letter reads
    // nothing. Running out of bytes is left in the reader's state, which DescribeShape and
    // DescribeOperands check.
    switch (type) {
        case 't':
            out += "t" + std::to_string(in.TimeByte());
            break;
        case 's':
            out += Quote(script, in.StringIndex());
            break;
        case 'b':
        // A 'k' constant is stored as a plain byte, so it is read the same way as 'b'.
        case 'k':
            out += std::to_string(in.U8());
            break;
        case 'w':
            out += std::to_string(in.I16());
            break;
        case 'd':
            out += std::to_string(in.I32());
            break;
        case 'r':
            out += RefText(in.ValueRef());
            break;
        case 'u':
            out += "@" + std::to_string(in.U16());
            break;
        case 'e':
            out += DescribeExpression(in.Expression());
            break;
        case 'L': {
            // The label's name follows its index only when the index is within label_names.
            uint8_t index = in.U8();
            out += std::to_string(index);
            if (index < script.label_names.size()) out += " " + script.label_names[index];
            break;
        }
        case 'C': {
            // Lists each target offset with '@', then the block end, as in "[@12 @40] end @56".
            ChoiceTable t = in.Choices();
            out += "[";
            for (size_t i = 0; i < t.targets.size(); ++i)
                out += (i ? " @" : "@") + std::to_string(t.targets[i]);
            out += "] end @" + std::to_string(t.block_end);
            break;
        }
        default:
            break;
    }
}

void Separate(std::string& out) {
    // Adds ", " before every operand but the first. Nested DescribeShape calls share `out`, so
    // their operands are separated too.
    if (!out.empty()) out += ", ";
}

// Operand shape of a record kind (see Entry::shape).
std::string ShapeOf(uint8_t kind) {
    // Non-command records have fixed shapes here. Blank, PageWait and LineWait are not listed, and
    // no table entry has their kinds, so they get the empty shape.
    switch (kind) {
        case kRecordText:
        case kRecordDefine:
        case kRecordSpeaker:
        case kRecordSyntaxError:
            return "s";
        case kRecordExpression:
            return "e";
        case kRecordLabel:
            return "L";
        case kRecordBlockOpen:
        case kRecordBlockClose:
            return "bu";
        case kRecordChoice:
            return "se";
        case kRecordSpeakerSlot:
            return "b";
        case kRecordSelect:
        case kRecordCjmp:
            return "rC";
        case kRecordClickMap:
            return "sC";
        case kRecordSwitch:
            return "C";
        default:
            break;
    }
    for (const Entry& e : kTable) {
        // The first entry of a kind gives the shape, so keywords sharing a kind must write the
        // same layout; kind 0 (EOC) never matches. Without an explicit shape, the type letters of
        // ops are used: OBJ_IN's "k0b0w1w2w3w4" gives "kbwwww".
        if (e.kind != kind || e.kind == 0) continue;
        if (*e.shape) return e.shape;
        std::string shape;
        for (const char* p = e.ops; p[0] && p[1]; p += 2) shape += p[0];
        return shape;
    }
    return "";
}

void DescribeShape(std::string_view shape, OperandReader& in, const CompiledScript& script,
                   std::string& out) {
    for (size_t i = 0; i < shape.size(); ++i) {
        const char c = shape[i];
        if (c == 'N' && i + 1 < shape.size()) {
            // A count, then that many operands of the next type. "X" stands for one operand of
            // the type after it written before the repeated ones (FLAGSET2's first index).
            uint8_t count = in.U8();
            ++i;
            if (shape[i] == 'X' && i + 1 < shape.size()) {
                ++i;
                Separate(out);
                DescribeOne(shape[i], in, script, out);
            }
            // Stops early once the reader fails, so a bad count byte cannot run on past the
            // operands.
            for (uint8_t k = 0; k < count && in.ok(); ++k) {
                Separate(out);
                DescribeOne(shape[i], in, script, out);
            }
            continue;
        }
        if (c == 'W') {  // WATCH: ON / OFF, or slot and value reference
            uint8_t v = in.U8();
            Separate(out);
            // Reads the same bytes that WriteSpecial's WATCH case writes: 255 for ON, 254 for OFF,
            // and otherwise a slot followed by a value reference.
            if (v == 255 || v == 254) {
                out += v == 255 ? "ON" : "OFF";
            } else {
                out += std::to_string(v) + ", " + RefText(in.ValueRef());
            }
            continue;
        }
        if (c == 'P') {  // SET_SPR: target, then values unless the target is R
            uint8_t target = in.U8();
            Separate(out);
            // target & 3 keeps the index inside "XYAR". Target 3 (R) has no values after it; any
            // other target has a count and that many i16 values.
            out += std::string(1, "XYAR"[target & 3]);
            if (target != 3) DescribeShape("Nw", in, script, out);
            continue;
        }
        if (c == 'Y') {  // SYNC: time, kind, then the kind's operands
            Separate(out);
            out += std::to_string(in.I16());
            uint8_t kind = in.U8();
            out += ", " + std::to_string(kind);
            static constexpr const char* kSyncShapes[] = {"", "sww", "sw", "s", "sw", "s", ""};
            // A kind beyond the table's seven entries gets no further operands read.
            // DescribeOperands then shows any leftover bytes.
            if (kind < std::size(kSyncShapes)) DescribeShape(kSyncShapes[kind], in, script, out);
            continue;
        }
        Separate(out);
        DescribeOne(c, in, script, out);
    }
}

std::string HexBytes(std::span<const uint8_t> bytes) {
    std::string out;
    char buf[4];
    for (uint8_t b : bytes) {
        // Writes two upper-case hex digits per byte, separated by single blanks. The four-byte
        // buffer holds the two digits and the terminator.
        std::snprintf(buf, sizeof buf, "%02X", b);
        if (!out.empty()) out += ' ';
        out += buf;
    }
    return out;
}

std::optional<std::string> CompileOneCommand(CompilerOutput& out, std::string_view line) {
    // Clean the line: no mark, no tabs, no trailing comment.
    std::string cleaned;
    cleaned.reserve(line.size());
    // The first character is the line's mark and is skipped. Only tabs are removed here; spaces
    // stay until RemoveBlanks.
    for (char c : line.substr(line.empty() ? 0 : 1)) {
        if (c != '\t') cleaned.push_back(c);
    }
    if (size_t cut = cleaned.find(";;"); cut != std::string::npos) cleaned.resize(cut);
    // "//" starts a comment only when the line holds no "://", so text containing "://" keeps its
    // slashes. On such a line a later "//" comment also stays in.
    if (cleaned.find("://") == std::string::npos) {
        if (size_t cut = cleaned.find("//"); cut != std::string::npos) cleaned.resize(cut);
    }
    const std::string upper = SjisUpper(cleaned);

    const int index = MatchCommandKeyword(upper);
    // CJMP matches here only when the header was not recognised as one: blanks between the mark
    // and the keyword ("@\tCJMP"), or a CJMP after an IF. It has no block to jump into, and a
    // CJMP record without its operands is one that no reader accepts, so it is a syntax error.
    if (index < 0 || kTable[index].kind == kRecordCjmp) {
        // The syntax-error record stores the line as given, with its mark, tabs and comments,
        // while the reported message shows the upper-cased cleaned text.
        out.Error("Syntax: " + upper);
        out.U8(kRecordSyntaxError);
        out.I16(out.AppendString(line));
        return std::nullopt;
    }
    const Entry& e = kTable[index];
    // The keyword's length includes its trailing blank if it has one, so `rest` starts right after
    // it. For "SE  A", the keyword "SE " leaves " A", and `raw` and `text` are "A".
    const std::string_view rest = std::string_view(cleaned).substr(e.keyword.size());
    const std::string raw = RemoveBlanks(rest);
    const std::string text = SjisUpper(raw);
    const Operands o{text, raw, rest};

    // Hand-made commands return whatever WriteSpecial returns, which only IF makes non-empty.
    if (e.special != Special::kNone) return WriteSpecial(out, e, o);
    out.U8(e.kind);
    WriteOps(out, e.ops, text);
    return std::nullopt;
}

}  // namespace

// Gives every table keyword with its kind in table order, EOC included.
std::span<const CommandKeyword> CommandKeywords() {
    return kKeywords;
}

int MatchCommandKeyword(std::string_view upper_text) {
    // The last entry, EOC, is never matched. The test is a plain prefix test, so a keyword without
    // a trailing blank, such as "STOP", matches any line that starts with those letters.
    for (size_t i = 0; i + 1 < kCommandKeywordCount; ++i) {
        if (upper_text.starts_with(kTable[i].keyword)) return static_cast<int>(i);
    }
    return -1;
}

void CompileCommand(CompilerOutput& out, std::string_view line) {
    // An IF may govern another command on its line, which may be an IF again: a loop rather
    // than recursion, so that no line can exhaust the stack.
    std::optional<std::string> next;
    // Each pass compiles one command. An IF hands back the rest of its line starting at '@', and
    // the next pass treats that text as a new line with that mark.
    while (true) {
        next = CompileOneCommand(out, line);
        if (!next) return;
        line = *next;
    }
}

std::string RecordOperandShape(uint8_t kind) {
    return ShapeOf(kind);
}

std::string RecordKindName(uint8_t kind) {
    switch (kind) {
        case kRecordNop:
            return "Nop";
        case kRecordText:
            return "Text";
        case kRecordDefine:
            return "Define";
        case kRecordBlank:
            return "Blank";
        case kRecordPageWait:
            return "PageWait";
        case kRecordLineWait:
            return "LineWait";
        case kRecordExpression:
            return "Expression";
        case kRecordLabel:
            return "Label";
        case kRecordBlockOpen:
            return "BlockOpen";
        case kRecordBlockClose:
            return "BlockClose";
        case kRecordChoice:
            return "Choice";
        case kRecordSpeakerSlot:
            return "SpeakerSlot";
        case kRecordSpeaker:
            return "Speaker";
        case kRecordSyntaxError:
            return "SyntaxError";
        case kRecordSelect:
            return "SELECT";
        case kRecordClickMap:
            return "CLICKMAP";
        case kRecordSwitch:
            return "SWITCH";
        default:
            break;
    }
    // Command kinds take the first keyword with that kind, without its trailing blank. So BG and
    // GRA both list as "BG", END and RETURN as "END", and MANPU and OBJECT as "MANPU"; CJMP is
    // named from the table too.
    for (const Entry& e : kTable) {
        if (e.kind == kind && kind != 0) {
            std::string_view k = e.keyword;
            if (k.ends_with(' ')) k.remove_suffix(1);
            return std::string(k);
        }
    }
    // A kind that nothing names lists as "Kind" followed by its number, for example "Kind98".
    return "Kind" + std::to_string(kind);
}

std::string DescribeOperands(uint8_t kind, std::span<const uint8_t> operands,
                             const CompiledScript& script) {
    // A Define whose string-index bytes are both 0xFF holds -1, which marks a comment, and it
    // lists no operands.
    if (kind == kRecordDefine && operands.size() >= 2 && operands[0] == 0xFF &&
        operands[1] == 0xFF) {
        return "";  // a comment
    }
    OperandReader in(operands);
    std::string out;
    DescribeShape(ShapeOf(kind), in, script, out);
    // If the reader ran out of bytes, all operand bytes are shown in hex instead of a partial
    // listing. Bytes left over after the shape are appended after "+".
    if (!in.ok()) return "<bad operands> " + HexBytes(operands);
    if (in.remaining() > 0) {
        Separate(out);
        out += "+ " + HexBytes(operands.subspan(in.pos()));
    }
    return out;
}

std::string DisassembleRecord(const Record& r, const CompiledScript& script) {
    std::string name = RecordKindName(r.kind);
    // The same two-byte test renames a comment Define as "Comment".
    if (r.kind == kRecordDefine && r.operands.size() >= 2 && r.operands[0] == 0xFF &&
        r.operands[1] == 0xFF) {
        name = "Comment";
    }
    // A listing line reads: source line, tab, name, and then a tab plus the operands only when
    // there are any.
    std::string out = std::to_string(r.line) + "\t" + name;
    std::string ops = DescribeOperands(r.kind, r.operands, script);
    if (!ops.empty()) out += "\t" + ops;
    return out;
}

std::string Disassemble(const CompiledScript& script) {
    std::string out;
    RecordWalker walker(script.code);
    Record r;
    while (walker.Next(r)) out += DisassembleRecord(r, script) + "\n";
    // Records are listed until the walker stops. Only a truncated record adds a note, giving the
    // offset where the walker stopped.
    if (walker.status() == RecordStatus::kTruncated) {
        out += "; truncated record at code offset " + std::to_string(walker.offset()) + "\n";
    }
    return out;
}

}  // namespace velt
