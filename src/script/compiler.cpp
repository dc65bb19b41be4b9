/*
 * Compiles script sources into records. ScriptCatalogue maps upper-cased script names to source
 * files, and ScriptCompiler reads a named source, splits it into lines and compiles them on its
 * CompilerOutput; CompileScript then writes the result as a container file. A file whose first
 * line starts with "#RULE" is a table, whose lines are stored as strings shaped by the last
 * section header seen. Any other file is code: defines are substituted into each line, and its
 * first character selects the record, with command lines handed to CompileCommand. Page waits,
 * label offsets and choice-table slots carry over from one line to the next in compiler fields, so
 * CompileLines resets that state and compiles the lines strictly in order.
 */
#include "script/compiler.h"

#include <algorithm>
#include <system_error>

#include "base/encoding.h"
#include "base/file_io.h"
#include "base/sjis.h"
#include "script/command_table.h"
#include "script/records.h"

namespace velt {
namespace {

// Shift_JIS characters the source format gives a meaning to.
constexpr std::string_view kBullet = "\x81\x9C";        // "●", a choice line
constexpr std::string_view kOpenBracket = "\x81\x79";   // "【"
constexpr std::string_view kCloseBracket = "\x81\x7A";  // "】"
constexpr std::string_view kFullWidthYen = "\x81\x8F";  // "￥", keeps a message on its page

struct SectionHeader {
    std::string_view name;
    int state;
    bool stored;  // the header line itself is a data line
};

// A header is recognised only when the whole line equals its name; the first two switch the
// section without storing the header line, while the others are also kept as data.
constexpr SectionHeader kSectionHeaders[] = {
    {"#RULE_SPR", 6, false}, {"#RULE_BG", 6, false},     {"#RULE_SPR2", 6, true},
    {"#RULE_BG2", 6, true},  {"#RULE_MAP_OLD", 3, true}, {"#RULE_ETC", 4, true},
    {"#RULE_ETC2", 8, true}, {"#RULE_VIEWER", 5, true},  {"#RULE_DIC", 7, true},
};
// In this section data lines keep their case; every other section upper-cases them.
constexpr int kSectionKeepCase = 8;
// In this section an empty line is stored as an empty string instead of being dropped.
constexpr int kSectionKeepEmpty = 7;

// The "#RULE" prefix test is a quick rejection before the exact comparison against each table
// entry.
const SectionHeader* FindSectionHeader(std::string_view line) {
    if (!line.starts_with("#RULE")) return nullptr;
    for (const auto& h : kSectionHeaders) {
        if (line == h.name) return &h;
    }
    return nullptr;
}

// A define line: its first space becomes a tab, and the text around the first tab is the name
// and the value. False when the line holds neither.
bool SplitDefine(std::string line, std::string& name, std::string& value) {
    // Only the first space is converted, so "#A B C" gives name "#A" and value "B C"; a line with
    // a tab and no space splits at that tab.
    if (size_t sp = line.find(' '); sp != std::string::npos) line[sp] = '\t';
    size_t tab = line.find('\t');
    if (tab == std::string::npos) return false;
    name = line.substr(0, tab);
    value = line.substr(tab + 1);
    return true;
}

void EraseAll(std::string& s, char c) {
    s.erase(std::remove(s.begin(), s.end(), c), s.end());
}

// Cuts a line at a comment: ";;" and "//" found from `from` on; "//" only when the line holds no
// "://" (an address).
void CutComments(std::string& s, size_t from) {
    // Both searches start at `from`, so a marker at an earlier offset is left in place, but the
    // "://" test looks at the whole line.
    if (size_t cut = s.find(";;", from); cut != std::string::npos) s.resize(cut);
    if (s.find("://") == std::string::npos) {
        if (size_t cut = s.find("//", from); cut != std::string::npos) s.resize(cut);
    }
}

// Offset of the last character, reading double-byte characters as one.
size_t LastCharStart(std::string_view s) {
    // For "AB\" this returns 2; a lead byte in the final position counts as a one-byte character,
    // and an empty string gives 0.
    size_t i = 0, last = 0;
    while (i < s.size()) {
        last = i;
        i += (IsSjisLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size()) ? 2 : 1;
    }
    return last;
}

// Player-name slot of a speaker text "$0".."$3" or "＄０".."＄３"; -1 otherwise.
int SpeakerSlot(std::string_view s) {
    // For "$2" the slot is 2.
    if (s.size() == 2 && s[0] == '$' && s[1] >= '0' && s[1] <= '3') return s[1] - '0';
    // The last byte maps 0x4F to slot 0 through 0x52 to slot 3.
    if (s.size() == 4 && s.substr(0, 2) == "\x81\x90" && s[2] == '\x82' && s[3] >= '\x4F' &&
        s[3] <= '\x52') {
        return s[3] - '\x4F';
    }
    return -1;
}

// Kind of a choice-block header line ("@" or "*" then SELECT, CLICKMAP, SWITCH or CJMP).
int ChoiceHeaderKind(std::string_view upper) {
    // Skips the "@" or "*", so the caller must pass a non-empty line.
    std::string_view s = upper.substr(1);
    if (s.starts_with("SELECT")) return kRecordSelect;
    if (s.starts_with("CLICKMAP")) return kRecordClickMap;
    if (s.starts_with("SWITCH")) return kRecordSwitch;
    if (s.starts_with("CJMP")) return kRecordCjmp;
    return -1;
}

// Position of `needle` starting on a character boundary of `hay`.
size_t FindSjis(std::string_view hay, std::string_view needle) {
    // Stepping by whole characters keeps the needle from matching at a trail byte.
    for (size_t i = 0; i < hay.size(); i += IsSjisLeadByte(static_cast<uint8_t>(hay[i])) ? 2 : 1) {
        if (hay.substr(i).starts_with(needle)) return i;
    }
    return std::string_view::npos;
}

// Returns an empty view when n is at or past the end, where substr would otherwise throw for n
// beyond the size.
std::string_view Tail(std::string_view s, size_t n) {
    return n < s.size() ? s.substr(n) : "";
}

}  // namespace

// ---- Catalogue ----------------------------------------------------------------------------------

bool ScriptCatalogue::FromFolder(const std::filesystem::path& folder, ScriptCatalogue& out,
                                 std::string* error) {
    // The error_code overload reports an unlistable folder through the return value, and `out`
    // stays untouched in that case.
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) {
        if (error) *error = "cannot list " + folder.string() + ": " + ec.message();
        return false;
    }
    std::vector<Entry> found;
    for (const auto& entry : it) {
        // Entries whose type cannot be read are skipped like non-files.
        if (!entry.is_regular_file(ec)) continue;
        const auto& path = entry.path();
        std::string ext = path.extension().string();
        if (ext != ".S" && ext != ".s") continue;
        std::string stem = path.stem().string();
        // A stem that does not convert from UTF-8 is used with its bytes unchanged.
        std::string name = FromUtf8(stem).value_or(stem);
        found.push_back({SjisUpper(name), path});
    }
    // Entries are sorted by upper-cased name before Add runs, so duplicates such as "a.s" and
    // "A.S" collapse into one entry holding the last path.
    std::sort(found.begin(), found.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    out.entries_.clear();
    for (auto& e : found) out.Add(e.name, std::move(e.source));
    return true;
}

// A name already present keeps its position and only takes the new source.
void ScriptCatalogue::Add(std::string_view name, std::filesystem::path source) {
    std::string upper = SjisUpper(name);
    for (auto& e : entries_) {
        if (e.name == upper) {
            e.source = std::move(source);
            return;
        }
    }
    entries_.push_back({std::move(upper), std::move(source)});
}

const ScriptCatalogue::Entry* ScriptCatalogue::Find(std::string_view name) const {
    std::string upper = SjisUpper(name);
    for (const auto& e : entries_) {
        if (e.name == upper) return &e;
    }
    return nullptr;
}

// "FOO.S" becomes "FOO.CMP": the last character is dropped and "CMP" appended; an empty path gives
// "CMP".
std::filesystem::path CompiledPathFor(const std::filesystem::path& source) {
    std::string s = source.string();
    if (!s.empty()) s.pop_back();
    return std::filesystem::path(s + "CMP");
}

// "a\r\nb\n" gives {"a", "b"}: a final newline adds no empty line, while an empty line in the
// middle is kept.
std::vector<std::string> SplitSourceLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
    return lines;
}

// ---- Compiler -------------------------------------------------------------------------------

ScriptCompiler::ScriptCompiler(const ScriptCatalogue& catalogue, CompileOptions options)
    : catalogue_(catalogue), options_(options) {}

void ScriptCompiler::SetGlobalDefines(const std::vector<std::string>& def_lines) {
    // Setting the loaded flag here keeps CompileSource from replacing these defines with the ones
    // read from "_DEF".
    global_defines_.clear();
    // Line 0 of "_DEF" is its title and never a define.
    for (size_t i = 1; i < def_lines.size(); ++i) {
        const std::string& line = def_lines[i];
        // Only lines starting with "#" are defines; a "#" line with neither a space nor a tab is
        // skipped.
        if (line.empty() || line[0] != '#') continue;
        Define d;
        if (SplitDefine(line, d.name, d.value)) global_defines_.push_back(std::move(d));
    }
    global_defines_loaded_ = true;
}

void ScriptCompiler::LoadGlobalDefines() {
    // The flag is set before the lookup, so a missing or unreadable "_DEF" is not looked up again
    // on later compiles.
    global_defines_loaded_ = true;
    // A game without "_DEF" simply has no global defines.
    const ScriptCatalogue::Entry* def = catalogue_.Find("_DEF");
    if (!def) return;
    auto bytes = ReadWholeFile(def->source);
    if (!bytes) return;
    SetGlobalDefines(SplitSourceLines(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())));
}

// Returns 1 for an unknown name, which records no error, and for an unreadable file, which does; 0
// means result_ holds the compiled script even when errors_ gained entries.
int ScriptCompiler::CompileSource(std::string_view name) {
    if (!global_defines_loaded_) LoadGlobalDefines();
    const ScriptCatalogue::Entry* entry = catalogue_.Find(name);
    if (!entry) return 1;
    auto bytes = ReadWholeFile(entry->source);
    if (!bytes) {
        errors_.push_back({entry->name, 0, "cannot read " + entry->source.string()});
        return 1;
    }
    auto lines = SplitSourceLines(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    result_ = CompileLines(entry->name, lines);
    return 0;
}

int ScriptCompiler::CompileScript(std::string_view name, CompileMode mode,
                                  const std::filesystem::path& out_folder) {
    const ScriptCatalogue::Entry* entry = catalogue_.Find(name);
    if (!entry) return 1;
    std::filesystem::path target = CompiledPathFor(entry->source);
    // An output folder keeps the target's file name and replaces only its directory.
    if (!out_folder.empty()) target = out_folder / target.filename();
    if (mode == CompileMode::kIfStale) {
        std::error_code ec1, ec2;
        auto compiled_time = std::filesystem::last_write_time(target, ec1);
        auto source_time = std::filesystem::last_write_time(entry->source, ec2);
        // The compile is skipped only when both times are readable and the compiled file is
        // strictly newer; the skip returns 1, the same value as a failure.
        if (!ec1 && !ec2 && compiled_time > source_time) return 1;
    }
    if (CompileSource(entry->name) != 0) return 1;
    // Compile errors do not stop the write; only an unknown or unreadable source does.
    std::vector<uint8_t> bytes = WriteContainer(result_);
    std::string error;
    if (!WriteFileAtomically(target, bytes, &error)) {
        errors_.push_back({entry->name, 0, "cannot write " + target.string() + ": " + error});
        return 1;
    }
    return 0;
}

CompiledScript ScriptCompiler::CompileLines(std::string_view name,
                                            const std::vector<std::string>& source) {
    // The lines are copied so the implicit "@end" can be appended without changing the caller's
    // vector.
    std::vector<std::string> lines = source;
    result_is_table_ = !lines.empty() && lines[0].starts_with("#RULE");
    // Every code file ends with an implicit END command.
    if (!result_is_table_) lines.emplace_back("@end");

    out_.Reset();
    file_defines_.clear();
    // CompileChoiceHeader looks ahead through this pointer, which is valid only while the loop
    // below runs.
    lines_ = &lines;
    section_ = 0;
    page_wait_pending_ = false;
    wait_just_inserted_ = false;
    last_line_was_text_ = false;

    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        // Every header state is non-zero, so once a table section starts the rest of the file is
        // compiled as data.
        if (const SectionHeader* h = FindSectionHeader(line)) {
            section_ = h->state;
            if (h->stored) CompileDataLine(line);
            continue;
        }
        if (section_ != 0) {
            CompileDataLine(line);
        } else {
            CompileCodeLine(static_cast<int>(n), line);
        }
    }
    // An unclosed block is reported against the last line, which in a code file is the appended
    // "@end".
    if (out_.depth() != 0) {
        out_.set_line(static_cast<int>(lines.size()) - 1);
        out_.Error(std::string(kMsgBadBlock) + lines.back());
    }
    lines_ = nullptr;

    for (const auto& e : out_.errors()) errors_.push_back({SjisUpper(name), e.line, e.text});
    // The record count given to Finish is the source's own line count, without the appended
    // "@end".
    return out_.Finish(source.size());
}

void ScriptCompiler::CompileDataLine(std::string_view line) {
    if (line.empty()) {
        // A ";" line is dropped before any case change or comment cutting.
        if (section_ == kSectionKeepEmpty) out_.AppendString("");
        return;
    }
    if (line[0] == ';') return;
    std::string s = section_ == kSectionKeepCase ? std::string(line) : SjisUpper(line);
    EraseAll(s, '\t');
    CutComments(s, 0);
    if (!s.empty()) out_.AppendString(s);
}

void ScriptCompiler::ApplyDefines(std::string& text) const {
    // Global defines are applied before file defines, in the order they were read; each replaces
    // only the first occurrence of its name, and a later define can match text produced by an
    // earlier one.
    for (const auto* table : {&global_defines_, &file_defines_}) {
        for (const Define& d : *table) {
            if (size_t at = text.find(d.name); at != std::string::npos)
                text.replace(at, d.name.size(), d.value);
        }
    }
}

void ScriptCompiler::CompileCodeLine(int n, std::string text) {
    ApplyDefines(text);

    // The page wait of the message line before comes first, as a record of its own.
    if (page_wait_pending_) {
        page_wait_pending_ = false;
        out_.BeginRecord(n);
        out_.U8(options_.pageWaitMode == 0 ? kRecordPageWait : kRecordNop);
        out_.EndRecord();
        // Remembering the wait record's start lets a choice header on this same line turn it into
        // a no-op.
        inserted_wait_record_ = out_.record_start();
        wait_just_inserted_ = true;
    }
    // Slots registered for line n by CompileChoiceHeader are resolved here, after any inserted
    // wait record and before this line's record begins.
    out_.ResolvePendingTargets(n);

    // Spaces are stripped first and then tabs, so "\t x" keeps " x".
    size_t lead = 0;
    while (lead < text.size() && text[lead] == ' ') ++lead;
    while (lead < text.size() && text[lead] == '\t') ++lead;
    text.erase(0, lead);
    if (text.starts_with("//")) text.clear();

    out_.BeginRecord(n);
    bool new_label = false;
    int label_index = -1;
    WriteBody(n, text, new_label, label_index);
    out_.EndRecord();

    // The label's offset is the position just past its own record.
    if (new_label) out_.SetLabelOffset(label_index, out_.size());
    // A choice header with no closing "}" left its block-end slot here; it receives the offset
    // past the header's record.
    if (header_end_slot_ != SIZE_MAX)
        out_.PatchU16(header_end_slot_, static_cast<uint16_t>(out_.size()));
    header_end_slot_ = SIZE_MAX;
    out_.FinishCloseBlock();
    // Cleared after every line, so only a choice header on the line directly after the message can
    // cancel its wait.
    wait_just_inserted_ = false;
}

void ScriptCompiler::WriteBody(int n, std::string& text, bool& new_label, int& label_index) {
    // The flag is cleared at once; only a message line sets it again, so page-wait mode 2 reacts
    // only to a blank line directly after a message.
    const bool after_text = last_line_was_text_;
    last_line_was_text_ = false;
    if (text.empty()) {
        out_.U8(options_.pageWaitMode == 2 && after_text ? kRecordPageWait : kRecordBlank);
        return;
    }
    // Starting at offset 1 leaves a marker at the line's first character uncut, so the ";" and "/"
    // cases below still see it.
    CutComments(text, 1);
    if (text.starts_with(kBullet)) text.replace(0, kBullet.size(), "<");
    // A line emptied by comment cutting is always a plain blank, even in page-wait mode 2.
    if (text.empty()) {
        out_.U8(kRecordBlank);
        return;
    }
    if (options_.nameBracketMode != 0 && text.starts_with(kOpenBracket)) {
        // "【Name】rest" becomes ">Name"; without a closing bracket the whole rest is taken, since
        // substr with npos reads to the end.
        if (options_.nameBracketMode == 1) {
            std::string_view name = std::string_view(text).substr(kOpenBracket.size());
            size_t close = FindSjis(name, kCloseBracket);
            text = ">" + std::string(name.substr(0, close));
        } else {
            // Other non-zero modes keep the brackets and the whole line as the speaker text.
            text.insert(0, ">");
        }
    }

    switch (text[0]) {
        case '!':
            out_.U8(kRecordExpression);
            out_.CompileExpression(std::string_view(text).substr(1));
            return;
        case '#': {
            out_.U8(kRecordDefine);
            // The text was not upper-cased, and the new define applies only to later lines because
            // this line's defines were already substituted.
            out_.I16(out_.InternString(text));
            Define d;
            if (SplitDefine(text, d.name, d.value)) file_defines_.push_back(std::move(d));
            return;
        }
        case '@':
        case '*': {
            std::string upper = SjisUpper(text);
            if (ChoiceHeaderKind(upper) >= 0) {
                CompileChoiceHeader(n, upper);
            } else {
                // Commands receive the text in its original case; only choice headers are matched
                // upper-cased.
                CompileCommand(out_, text);
            }
            return;
        }
        case '/':
        case ';':
            // Lines starting with "/" or ";" still take a record: a define kind with string index
            // -1.
            out_.U8(kRecordDefine);
            out_.I16(-1);
            return;
        case ':': {
            std::string_view name = std::string_view(text).substr(1);
            int existing = -1;
            // AddLabel gives a new index, or -1 with `existing` set for a known name, or -1 with
            // `existing` left at -1.
            label_index = out_.AddLabel(name, existing);
            if (label_index >= 0) {
                new_label = true;
                out_.U8(kRecordLabel);
                // The label index is stored in a single byte.
                out_.U8(static_cast<uint8_t>(label_index));
            } else if (existing >= 0) {
                // A duplicate keeps the earlier definition in force.
                out_.U8(kRecordLabel);
                out_.U8(static_cast<uint8_t>(existing));
            } else {
                out_.U8(kRecordNop);  // past the label limit
            }
            return;
        }
        case '<':
            CompileChoiceLine(text);
            return;
        case '=':
            out_.U8(kRecordLineWait);
            return;
        case '>': {
            std::string_view speaker = std::string_view(text).substr(1);
            if (int slot = SpeakerSlot(speaker); slot >= 0) {
                out_.U8(kRecordSpeakerSlot);
                out_.U8(static_cast<uint8_t>(slot));
            } else {
                out_.U8(kRecordSpeaker);
                out_.I16(out_.InternAsWritten(speaker));
            }
            return;
        }
        case '\\':
            out_.U8(kRecordPageWait);
            return;
        case '{':
            out_.OpenBlock(text);
            return;
        case '}':
            out_.CloseBlock(text);
            return;
        default:
            break;
    }

    // A message line. A final "\" or "￥" keeps the next line on the same page; otherwise a page
    // wait follows.
    std::string_view message = text;
    // "Hello\" is stored as "Hello" with no wait; "Hello" sets the pending wait, which the next
    // code line, at the latest the appended "@end", writes first.
    size_t last = LastCharStart(message);
    if (message.substr(last) == "\\" || message.substr(last) == kFullWidthYen) {
        message = message.substr(0, last);
    } else {
        page_wait_pending_ = true;
    }
    out_.U8(kRecordText);
    out_.I16(out_.InternAsWritten(message));
    last_line_was_text_ = true;
}

void ScriptCompiler::CompileChoiceHeader(int n, std::string_view upper) {
    const int kind = ChoiceHeaderKind(upper);
    // Layout: kind byte, one kind-specific operand (none for SWITCH), a choice count byte, one U16
    // slot per choice, then a U16 block-end slot.
    out_.U8(static_cast<uint8_t>(kind));
    switch (kind) {
        case kRecordSelect:
            // Offset 8 skips "@SELECT" and one following character; CJMP skips 6 and CLICKMAP 10
            // the same way.
            out_.U16(CompileValueRef(Tail(upper, 8)));
            break;
        case kRecordCjmp: {
            std::string_view preset = Tail(upper, 6);
            out_.U16(CompileValueRef(preset.empty() ? "S6" : preset));
            break;
        }
        case kRecordClickMap:
            out_.I16(out_.InternString(Tail(upper, 10)));
            break;
        default:
            break;
    }
    // Choices appear under the last message without waiting for a click.
    if (wait_just_inserted_) out_.PatchU8(inserted_wait_record_ + kRecordHeaderSize, kRecordNop);
    out_.MarkBlock(BlockKind::kChoice);

    // Find the choices of the block that follows: the lines starting with "<" directly inside
    // its braces, and the "}" that closes it. Each gets a slot in the table that receives the
    // offset of its record when that line is compiled.
    const size_t count_pos = out_.size();
    out_.U8(0);
    int count = 0;
    int depth = 0;
    bool block_end_pending = false;
    const auto& lines = *lines_;
    // This scan reads the raw following lines, with tabs removed and bullets converted; it does
    // not strip spaces, apply defines or cut comments.
    for (size_t i = static_cast<size_t>(n) + 1; i < lines.size(); ++i) {
        std::string line = lines[i];
        EraseAll(line, '\t');
        if (line.starts_with(kBullet)) line.replace(0, kBullet.size(), "<");
        if (line.empty()) continue;
        const int at = static_cast<int>(i);
        if (depth == 0) {
            // The first non-empty line after the header must open the block, otherwise the table
            // stays empty.
            if (line[0] != '{') break;  // no block: no choices
            depth = 1;
        } else if (line[0] == '{') {
            ++depth;
        } else if (line[0] == '}') {
            if (--depth == 0) {
                block_end_pending = out_.AddPendingTarget(at, out_.size());
                break;
            }
        } else if (line[0] == '<' && depth == 1) {
            // A slot is written and counted only when its pending target is accepted.
            if (out_.AddPendingTarget(at, out_.size())) {
                out_.U16(0);
                ++count;
            }
        }
    }
    // The block end slot is always there; without a closing "}" it points past the header.
    if (!block_end_pending) header_end_slot_ = out_.size();
    out_.U16(0);
    // The count is patched afterwards because it is known only once the scan ends.
    out_.PatchU8(count_pos, static_cast<uint8_t>(count));
}

void ScriptCompiler::CompileChoiceLine(std::string_view text) {
    out_.U8(kRecordChoice);
    const size_t text_slot = out_.size();
    // The text index is written as a placeholder because the label is interned only after the
    // condition is compiled.
    out_.I16(-1);
    std::string_view rest = text.substr(1);
    std::string_view label = rest;
    if (rest.starts_with("(")) {
        std::string_view cond = rest.substr(1);
        // For "<(X)Yes", cond is "X)Yes"; if the expression stops at 1, the ")" moves it to 2 and
        // the label is "Yes".
        size_t stop = out_.CompileExpression(cond);
        if (stop < cond.size() && cond[stop] == ')') ++stop;
        // When the expression consumes everything, the choice label is empty.
        label = stop < cond.size() ? cond.substr(stop) : std::string_view();
    } else {
        // A choice without a parenthesised condition gets a fixed condition, and its whole text
        // after "<" becomes the label.
        out_.Bytes(kAlwaysTrueCondition);
    }
    auto index = out_.InternAsWritten(label);
    out_.PatchU16(text_slot, static_cast<uint16_t>(index));
}

}  // namespace velt
