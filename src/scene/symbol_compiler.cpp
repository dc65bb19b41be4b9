/*
 * Compiles one block of the manga-symbol definition language into a byte program, together with
 * its picture, sound, table, type and chain settings, and also finds blocks and formats error
 * lines for the caller. CompileSymbol runs a Compiler: Run walks the block line by line, Line
 * dispatches on each line's prefix, and the handlers fill the CompiledSymbol held in out_. Every
 * instruction passes through Emit, so the program keeps room for its closing end command.
 * Arguments of every form are read by ReadArgument and Number, and operands are written low byte
 * first by PutByte and PutWord. Errors never stop compilation; each one records the current line
 * number and text.
 */
#include "scene/symbol_compiler.h"

#include <algorithm>
#include <cctype>

#include "base/fields.h"

namespace velt {

namespace {

constexpr std::string_view kErrorWords =
    "\x96\x9f\x95\x84\x83\x47\x83\x89\x81\x5b:";  // 漫符エラー:

// ASCII upper case through std::toupper on unsigned bytes. Keywords, names and headers are
// compared in this form.
std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Carriage returns are removed at the back as well, so lines from CRLF files still match their
// keywords.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    // Only the front of s is upper-cased, so prefix must already be upper case: "gra:x" starts
    // with "GRA:".
    return s.size() >= prefix.size() && Upper(s.substr(0, prefix.size())) == prefix;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A whole number as the definition lines write it: an optional "-", then decimal digits or "$"
// and hexadecimal digits.
std::optional<int> Number(std::string_view s) {
    // Only the shape is checked here: at most nine digits after the "-" and "$", which keeps any
    // decimal value inside int. The whole text, sign and "$" included, is then converted by
    // ParseInt.
    std::string_view digits = s;
    if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
    bool hex = false;
    if (!digits.empty() && digits[0] == '$') {
        hex = true;
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.size() > 9) return std::nullopt;
    for (char c : digits)
        if (!(IsDigit(c) || (hex && std::isxdigit(static_cast<unsigned char>(c)))))
            return std::nullopt;
    return ParseInt(s);
}

// The forms are in the order of their opcode offsets: a command's byte is base + form, and
// RegisterCommand adds the form to kRegister directly.
enum class Form { kSet, kAdd, kRef };
struct Argument {
    Form form = Form::kSet;
    int value = 0;
    // No value was written, so the command's default applies.
    bool empty = false;
    // False when the text could not be read; callers then report an error and use 0.
    bool ok = true;
};

// n, =n, empty: set; +n, -n: add; >t: table t; ?r: register r (10 + r).
Argument ReadArgument(std::string_view a) {
    // For example, ">3" gives kRef 3, "?3" gives kRef 13, "-5" gives kAdd -5, "=7" and "7" give
    // kSet 7, and "" and "=" are empty.
    Argument arg;
    if (a.empty()) {
        arg.empty = true;
        return arg;
    }
    const char c = a[0];
    if (c == '>' || c == '?') {
        arg.form = Form::kRef;
        const std::string_view rest = a.substr(1);
        // A reference takes at most one digit, so ">12" and ">x" are not ok. The value is then 0,
        // or 10 for "?".
        if (rest.size() > 1 || (rest.size() == 1 && !IsDigit(rest[0]))) arg.ok = false;
        arg.value = (rest.empty() || !arg.ok ? 0 : rest[0] - '0') + (c == '?' ? 10 : 0);
        return arg;
    }
    std::optional<int> n;
    if (c == '+' || c == '-') {
        arg.form = Form::kAdd;
        n = Number(a.substr(1));
        // The minus is applied after Number reads the digits, so "-5" adds -5.
        if (n && c == '-') *n = -*n;
    } else if (c == '=') {
        if (a.size() == 1) {
            arg.empty = true;
            return arg;
        }
        n = Number(a.substr(1));
    } else {
        n = Number(a);
    }
    if (!n) {
        arg.ok = false;
        return arg;
    }
    arg.value = *n;
    return arg;
}

void PutByte(std::vector<uint8_t>& out, int v) {
    // Keeps the low 8 bits: -1 becomes 0xFF and 300 becomes 44.
    out.push_back(static_cast<uint8_t>(static_cast<unsigned>(v) & 0xFF));
}

// Low byte first: 1000 is written E8 03, and -1 is written FF FF.
void PutWord(std::vector<uint8_t>& out, int v) {
    const auto u = static_cast<uint16_t>(static_cast<unsigned>(v) & 0xFFFF);
    out.push_back(static_cast<uint8_t>(u & 0xFF));
    out.push_back(static_cast<uint8_t>(u >> 8));
}

// letters is the one- or two-letter command name. defaultValue is the operand used for an empty
// argument, so "T" alone gives frame time 2 and "M" alone gives zoom 1000.
struct CommandInfo {
    std::string_view letters;
    uint8_t base;
    int operandBytes;  // 0, 1 or 2
    bool threeForms;   // base + 1 and base + 2 exist
    int defaultValue;
};

// Order matters. Command takes the first entry whose letters start the token, so "RY" and "RX"
// must come before "R". Index 2 must stay "P", because tokens that start with a digit use it.
constexpr CommandInfo kCommands[] = {
    {"RY", symbol_op::kTurnY, 1, true, 0},     {"RX", symbol_op::kTurnX, 1, true, 0},
    {"P", symbol_op::kPicture, 1, true, 0},    {"X", symbol_op::kX, 2, true, 0},
    {"Y", symbol_op::kY, 2, true, 0},          {"F", symbol_op::kOpacity, 1, true, 0},
    {"R", symbol_op::kRotation, 1, true, 0},   {"W", symbol_op::kWait, 1, false, 0},
    {"T", symbol_op::kFrameTime, 1, false, 2}, {"[", symbol_op::kLoopStart, 2, false, 0},
    {"]", symbol_op::kLoopEnd, 0, false, 0},   {"{", symbol_op::kLoop2Start, 2, false, 0},
    {"}", symbol_op::kLoop2End, 0, false, 0},  {"M", symbol_op::kZoom, 2, true, 1000},
    {"H", symbol_op::kHalt, 0, false, 0},      {"~", symbol_op::kYield, 0, false, 0},
    {"U", symbol_op::kLayer, 1, false, 0},     {"Q", symbol_op::kTremble, 1, false, 0},
    {"S", symbol_op::kSound, 1, false, 0},     {"D", symbol_op::kDistance, 2, false, 0},
    {"E", symbol_op::kEnd, 0, false, 0},
};

// Compiles one block; Run moves out_ to the caller as its result.
class Compiler {
  public:
    Compiler(std::span<const std::string> lines, size_t firstLine)
        : lines_(lines), firstLine_(firstLine) {}

    CompiledSymbol Run() {
        for (size_t i = 0; i < lines_.size(); ++i) {
            // Error lines are 1-based in the file: with firstLine 40, the 0-based index of the
            // block's first line, the block's third line is reported as 43.
            lineNumber_ = static_cast<int>(firstLine_ + i + 1);
            line_ = Trim(lines_[i]);
            // Blank and "@END" lines compile to nothing, so line_ is never empty inside Line,
            // which reads line_[0].
            if (line_.empty() || Upper(line_) == "@END") continue;
            Line();
        }
        // Emit has kept one byte free, so with this end command the program is at most
        // kSymbolProgramMax bytes.
        out_.program.push_back(symbol_op::kEnd);
        return std::move(out_);
    }

  private:
    // The message is the trimmed source line itself.
    void Error() { out_.errors.push_back({lineNumber_, std::string(line_)}); }

    // Appends one instruction unless the program would no longer have room for its end command.
    void Emit(const std::vector<uint8_t>& code) {
        // Once full_ is set, later instructions are dropped without further errors. With 995 bytes
        // written, a 5-byte instruction needs 995 + 5 + 1 = 1001 > 1000 and is refused.
        if (full_) return;
        if (out_.program.size() + code.size() + 1 > static_cast<size_t>(kSymbolProgramMax)) {
            full_ = true;
            Error();
            return;
        }
        out_.program.insert(out_.program.end(), code.begin(), code.end());
    }

    void Line() {
        // Prefixes match case-insensitively. "TABLE" has no colon because the digit and mode
        // letter follow it directly. Lines starting with none of the prefixes or "#" are command
        // lists.
        if (StartsWith(line_, "GRA_C:")) {
            PictureLine();
            const std::string name = Field(line_, 1);
            // "GRA_C:NAME,12" loads NAME01 to NAME12: numbers are zero-padded to the digit count
            // of the total, and the total is clamped to 0..255.
            const int count = std::clamp(IntField(line_, 2), 0, kSymbolPicturesMax);
            const int width = count <= 9 ? 1 : count <= 99 ? 2 : 3;
            for (int n = 1; n <= count; ++n) {
                std::string number = std::to_string(n);
                number.insert(0, static_cast<size_t>(width) - number.size(), '0');
                AddPicture({name + number, 0, 0});
            }
        } else if (StartsWith(line_, "GRA_S:")) {
            PictureLine();
            const int columns = IntField(line_, 2), rows = IntField(line_, 3);
            // The product is taken in 64 bits, so huge counts cannot overflow before the 255
            // check.
            if (columns < 1 || rows < 1 ||
                static_cast<int64_t>(columns) * rows > kSymbolPicturesMax) {
                Error();
                return;
            }
            // The whole sheet is one entry that uses columns × rows picture numbers.
            AddPicture({Field(line_, 1), columns, rows});
        } else if (StartsWith(line_, "GRA:")) {
            PictureLine();
            for (int n = 1;; ++n) {
                const std::string f = FieldOrEnd(line_, n);
                if (f == "_EOL_") break;
                // Empty fields between commas are skipped, so they take no picture number.
                if (!f.empty()) AddPicture({std::string(Trim(f)), 0, 0});
            }
        } else if (StartsWith(line_, "TYPE:")) {
            TypeLine();
        } else if (StartsWith(line_, "SE:")) {
            // A later SE line replaces the list. Unlike GRA, empty fields are kept as empty names,
            // so the sounds after them stay at their written positions; fields past the tenth are
            // ignored.
            out_.soundsGiven = true;
            out_.sounds.clear();
            for (int n = 1; n <= kSymbolSoundsMax; ++n) {
                const std::string f = FieldOrEnd(line_, n);
                if (f == "_EOL_") break;
                out_.sounds.emplace_back(Trim(f));
            }
        } else if (StartsWith(line_, "TABLE")) {
            TableLine();
        } else if (StartsWith(line_, "CHAIN:")) {
            // Only the first field is kept, upper-cased; a later CHAIN line overrides it.
            out_.chain = Upper(Trim(Field(line_, 1)));
        } else if (line_[0] == '#') {
            SecondaryLine();
        } else {
            CommandLine();
        }
    }

    void PictureLine() {
        // Only the first picture line after a TYPE line without CONT asks for the reset. Picture
        // lines before any TYPE line never do.
        if (afterType_ && !out_.type.cont && !out_.picturesGiven) out_.resetBeforePictures = true;
        out_.picturesGiven = true;
    }

    void AddPicture(SymbolPictureLoad load) {
        // A plain picture uses one number and a sheet uses columns × rows. pictureCount_ totals
        // these over the block, and an entry that would pass 255 is dropped whole with an error.
        const int count = load.columns > 0 ? load.columns * load.rows : 1;
        if (pictureCount_ + count > kSymbolPicturesMax) {
            Error();
            return;
        }
        pictureCount_ += count;
        out_.pictures.push_back(std::move(load));
    }

    void TypeLine() {
        // Only fields 1 to 3 are read. Flags accumulate over several TYPE lines and are never
        // cleared, and each unknown word reports its own error.
        afterType_ = true;
        SymbolTypeWords& t = out_.type;
        t.given = true;
        for (int n = 1; n <= 3; ++n) {
            const std::string word = Upper(Trim(Field(line_, n)));
            if (word.empty()) continue;
            if (word == "ABS")
                t.abs = true;
            else if (word == "ABS2")
                t.abs2 = true;
            else if (word == "FACE")
                t.face = true;
            else if (word == "TOP")
                t.top = true;
            else if (word == "BACK")
                t.back = true;
            else if (word == "DEVOTE")
                t.devote = true;
            else if (word == "CLICK")
                t.click = true;
            else if (word == "CONT")
                t.cont = true;
            else if (word == "OFF_MEM")
                t.offMem = true;
            else
                Error();
        }
    }

    void TableLine() {
        // "TABLE" digit [R or S], then the values.
        const std::string head = Upper(Trim(Field(line_, 0)));
        // Accepts "TABLE3", "TABLE3R" and "TABLE3S" after upper-casing. The single digit is the
        // table index, so it always fits the ten table slots.
        if (head.size() < 6 || !IsDigit(head[5]) ||
            (head.size() == 7 && head[6] != 'R' && head[6] != 'S') || head.size() > 7) {
            Error();
            return;
        }
        const int t = head[5] - '0';
        const char mode = head.size() == 7 ? head[6] : 0;
        SymbolTable table;
        for (int n = 1;; ++n) {
            const std::string f = FieldOrEnd(line_, n);
            if (f == "_EOL_") break;
            const std::string_view v = Trim(f);
            if (v.empty()) continue;
            const std::optional<int> value = Number(v);
            // A non-number abandons the whole line, so the table slot keeps whatever it held
            // before.
            if (!value) {
                Error();
                return;
            }
            // Past 200 values the rest of the line is dropped with one error, but the values read
            // so far are still stored.
            if (table.values.size() >= static_cast<size_t>(kSymbolTableMax)) {
                Error();
                break;
            }
            table.values.push_back(*value);
        }
        if (mode == 'R') {
            // a b c d becomes the cycle a b c d c b.
            const size_t n = table.values.size();
            // i runs from n - 2 down to 1, so with n = 4 it appends values[2] and then values[1].
            // With fewer than three values nothing is added, and the copies also stop at 200
            // values.
            for (size_t i = n >= 2 ? n - 2 : 0; i >= 1 && i < n; --i) {
                if (table.values.size() >= static_cast<size_t>(kSymbolTableMax)) break;
                table.values.push_back(table.values[i]);
            }
        } else if (mode == 'S' && !table.values.empty()) {
            // With S, the cursor goes back to the last value at the end instead of the position 0
            // used otherwise.
            table.loopPosition = static_cast<int>(table.values.size()) - 1;
        }
        // A later TABLE line with the same digit replaces the earlier table.
        out_.tables[static_cast<size_t>(t)] = std::move(table);
    }

    void SecondaryLine() {
        // "#" digit k, then picture, x, y, opacity, zoom, rotation.
        const std::string head(Trim(Field(line_, 0)));
        // Only "#" plus one digit is accepted. A bad head reports an error and compiles to the end
        // command, as an unknown command does.
        if (head.size() != 2 || !IsDigit(head[1])) {
            Error();
            Emit({symbol_op::kEnd});
            return;
        }
        // The instruction is always 14 bytes: the opcode, the digit and six words. For example,
        // "#2,5,>1,,?3" gives the words 5, 31001, 32000, 31013, 32000, 32000.
        std::vector<uint8_t> code{symbol_op::kSecondary, static_cast<uint8_t>(head[1] - '0')};
        for (int n = 1; n <= 6; ++n) {
            const std::string f = FieldOrEnd(line_, n);
            const std::string_view v = f == "_EOL_" ? std::string_view{} : Trim(f);
            int value = kSecondaryUnchanged;
            if (!v.empty()) {
                const Argument a = ReadArgument(v);
                if (!a.ok) {
                    Error();
                    // An unreadable value becomes 0, not the unchanged marker.
                    value = 0;
                } else if (a.form == Form::kRef) {
                    value = a.value >= 10 ? kSecondaryFromRegister + a.value - 10
                                          : kSecondaryFromTable + a.value;
                } else {
                    // Values here are plain numbers: a sign is part of the number.
                    value = a.empty ? kSecondaryUnchanged : a.value;
                }
            }
            PutWord(code, value);
        }
        Emit(code);
    }

    void CommandLine() {
        // Tokens are split at every comma and trimmed, and empty tokens such as the one in
        // "P1,,W5" are skipped. Each token is one instruction, so "P1,W5,E" yields three.
        std::string_view rest = line_;
        while (true) {
            const size_t comma = rest.find(',');
            const std::string_view token = Trim(rest.substr(0, comma));
            if (!token.empty()) Command(token);
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }

    void Command(std::string_view token) {
        // A token such as "?3+5" is a register command. token is never empty here because
        // CommandLine skips empty tokens.
        if (token[0] == '?') {
            RegisterCommand(token.substr(1));
            return;
        }
        const CommandInfo* info = nullptr;
        std::string_view argText;
        // A bare number is a picture command: "5" compiles like "P5".
        if (IsDigit(token[0])) {
            info = &kCommands[2];  // P
            argText = token;
        } else {
            // Only the first two characters are compared, and the argument starts right after the
            // matched letters. "RY30" takes "30", and "R30" also takes "30" because "R3" matches
            // neither "RY" nor "RX".
            const std::string upper = Upper(token.substr(0, std::min<size_t>(2, token.size())));
            for (const CommandInfo& c : kCommands) {
                if (upper.compare(0, c.letters.size(), c.letters) == 0) {
                    info = &c;
                    argText = token.substr(c.letters.size());
                    break;
                }
            }
        }
        if (!info) {
            Error();
            Emit({symbol_op::kEnd});
            return;
        }
        std::vector<uint8_t> code;
        if (info->operandBytes == 0) {
            // A command without operands still compiles when an argument is given, and the error
            // is reported.
            if (!argText.empty()) Error();
            code.push_back(info->base);
            Emit(code);
            return;
        }
        Argument a = ReadArgument(argText);
        // A command without three forms accepts only a set value. "W+5", or any unreadable
        // argument, reports an error and compiles as the set form with 0.
        if (!a.ok || (!info->threeForms && a.form != Form::kSet)) {
            Error();
            a = Argument{};
        }
        // An empty argument takes the default: "T" gives bytes 17, 2 and "M" gives 22, 0xE8, 0x03.
        if (a.empty) a.value = info->defaultValue;
        switch (a.form) {
            case Form::kSet:
                code.push_back(info->base);
                break;
            case Form::kAdd:
                code.push_back(static_cast<uint8_t>(info->base + 1));
                break;
            case Form::kRef:
                // A reference always has a one-byte operand, the table index or 10 + register,
                // whatever size the other forms use: "X>3" gives 6, 3.
                code.push_back(static_cast<uint8_t>(info->base + 2));
                PutByte(code, a.value);
                Emit(code);
                return;
        }
        if (info->operandBytes == 1)
            PutByte(code, a.value);
        else
            PutWord(code, a.value);
        Emit(code);
    }

    // "?" r, then the value: =n or n, +n or -n, >t or ?r'.
    void RegisterCommand(std::string_view text) {
        // The register digit is optional and defaults to 0. "?3+5" compiles to 31, 3, 5, 0 and
        // "?3>2" compiles to 32, 3, 2.
        int r = 0;
        if (!text.empty() && IsDigit(text[0])) {
            r = text[0] - '0';
            text.remove_prefix(1);
        }
        Argument a = ReadArgument(text);
        if (!a.ok) {
            Error();
            a = Argument{};
        }
        std::vector<uint8_t> code{
            static_cast<uint8_t>(symbol_op::kRegister + static_cast<int>(a.form)),
            static_cast<uint8_t>(r)};
        if (a.form == Form::kRef)
            PutByte(code, a.value);
        else
            PutWord(code, a.value);
        Emit(code);
    }

    std::span<const std::string> lines_;
    size_t firstLine_;
    // The number and text of the line being compiled, used by Error.
    int lineNumber_ = 0;
    std::string_view line_;
    CompiledSymbol out_;
    // Picture numbers used so far in the block, counted as AddPicture does.
    int pictureCount_ = 0;
    // Set once a TYPE line is read; PictureLine uses it to decide on the reset.
    bool afterType_ = false;
    // Set when the program reaches its size limit; Emit then drops everything.
    bool full_ = false;
};

}  // namespace

std::optional<SymbolBlock> FindSymbolBlock(std::span<const std::string> lines,
                                           std::string_view name, bool preferSkipVariant) {
    auto find = [&](const std::string& header) -> std::optional<SymbolBlock> {
        for (size_t i = 0; i < lines.size(); ++i) {
            // Headers are compared trimmed and upper-cased. A block runs to the next line whose
            // trimmed text starts with ":", or to the end, so a ":$" block and its plain twin are
            // separate blocks.
            if (Upper(Trim(lines[i])) != header) continue;
            size_t end = i + 1;
            while (end < lines.size() && !Trim(lines[end]).starts_with(':')) ++end;
            // i + 1 is the 0-based index of the first body line, which is the firstLine that
            // CompileSymbol expects.
            return SymbolBlock{lines.subspan(i + 1, end - i - 1), i + 1};
        }
        return std::nullopt;
    };
    const std::string upper = Upper(name);
    if (upper.empty()) return std::nullopt;
    // The ":$" block wins when present; otherwise the plain block is the fallback.
    if (preferSkipVariant)
        if (auto block = find(":$" + upper)) return block;
    return find(":" + upper);
}

CompiledSymbol CompileSymbol(std::span<const std::string> lines, size_t firstLine) {
    return Compiler(lines, firstLine).Run();
}

std::string SymbolErrorText(std::string_view file, const SymbolCompileError& error) {
    // The error words, the source line, then the file name and the 1-based line number in
    // parentheses.
    return std::string(kErrorWords) + error.message + " (" + std::string(file) + " " +
           std::to_string(error.line) + ")";
}

}  // namespace velt
