// Compiled scripts built from a recipe: a valid container (string table, labels at record starts)
// whose code is a run of records of any kind, most with operands laid out as their kind reads
// them (string indexes inside the table, well-formed expressions, choice tables and block targets
// at record starts), some cut short, lengthened or of kinds without meaning. The script is
// scrambled and unscrambled as in a script archive, read back, listed, and run by the
// interpreter with waits released and the first choice taken; every jump, call and sub-script
// loads the same script again. Nothing may read outside the code or hang.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "base/bytes.h"
#include "fuzz/fuzz_recipe.h"
#include "script/command_table.h"
#include "script/container.h"
#include "script/interpreter.h"
#include "script/records.h"
#include "script/variables.h"

namespace {

using velt::fuzzing::Recipe;

class FuzzHost : public velt::ScriptHost {
  public:
    velt::CompiledScript script;
    bool LoadScript(std::string_view, int, velt::CompiledScript& out) override {
        out = script;
        return true;
    }
};

class CodeBuilder {
  public:
    CodeBuilder(Recipe& r, size_t strings, size_t labels)
        : r_(r), strings_(strings), labels_(labels) {}

    std::vector<uint8_t> code;
    std::vector<size_t> recordStarts;
    std::vector<size_t> targetFields;  // places of u16 targets, set once the records are laid

    void Record() {
        recordStarts.push_back(code.size());
        code.push_back(r_.Byte());  // line number
        code.push_back(r_.Chance(12) ? 0 : r_.Byte());
        const size_t lengthAt = code.size();
        code.push_back(0);
        const uint8_t kind = PickKind();
        code.push_back(kind);
        const std::string shape = velt::RecordOperandShape(kind);
        Shape(shape);
        // Now and then a body that is longer or shorter than its kind reads.
        if (r_.Chance(2)) {
            for (size_t n = r_.Range(1, 6); n > 0; --n) code.push_back(r_.Byte());
        } else if (r_.Chance(1) && code.size() > lengthAt + 1) {
            code.resize(code.size() - r_.Range(1, code.size() - lengthAt - 1));
        }
        size_t length = code.size() - lengthAt - 1;
        if (length > 255) {
            code.resize(lengthAt + 1 + 255);
            length = 255;
        }
        code[lengthAt] = static_cast<uint8_t>(length);
        for (size_t i = targetFields.size(); i-- > 0 && targetFields[i] + 2 > code.size();)
            targetFields.erase(targetFields.begin() + static_cast<std::ptrdiff_t>(i));
    }

  private:
    Recipe& r_;
    size_t strings_, labels_;

    uint8_t PickKind() {
        // Mostly kinds with operands to read; sometimes any byte.
        for (int tries = 0; tries < 4 && !r_.Chance(2); ++tries) {
            const uint8_t k = r_.Byte();
            if (!velt::RecordOperandShape(k).empty()) return k;
        }
        return r_.Byte();
    }

    void U16(uint16_t v) {
        code.push_back(static_cast<uint8_t>(v));
        code.push_back(static_cast<uint8_t>(v >> 8));
    }
    void Target() {
        targetFields.push_back(code.size());
        U16(0);
    }
    void StringIndex() {
        if (r_.Chance(1)) return U16(static_cast<uint16_t>(r_.Chance(8) ? 0xFFFF : r_.U16()));
        U16(static_cast<uint16_t>(r_.Range(0, strings_ - 1)));
    }
    void ValueRef() {
        static constexpr uint16_t kBanks[] = {velt::kRefV, velt::kRefB, velt::kRefF,
                                              velt::kRefE, velt::kRefD, velt::kRefR,
                                              velt::kRefS, velt::kRefL, velt::kRefG};
        switch (r_.Byte() % 5) {
            case 0:
                return U16(velt::kNoValueRef);
            case 1:
                return U16(static_cast<uint16_t>(velt::kNumberRefBase + r_.Range(0, 9000)));
            case 2:
                return U16(r_.U16());
            default:
                return U16(static_cast<uint16_t>(kBanks[r_.Byte() % 9] + r_.Range(0, 999)));
        }
    }
    void Operand() {
        if (r_.Chance(8)) {
            ValueRef();  // a variable reference is two bytes, high byte first
            std::swap(code[code.size() - 2], code[code.size() - 1]);
            if (code[code.size() - 2] > velt::kTokLastRefByte) code[code.size() - 2] = 0;
            return;
        }
        switch (r_.Byte() % 3) {
            case 0:
                code.push_back(velt::kTokConst8);
                code.push_back(r_.Byte());
                break;
            case 1:
                code.push_back(velt::kTokConst16);
                U16(r_.U16());
                break;
            default:
                code.push_back(velt::kTokConst32);
                U16(r_.U16());
                U16(r_.U16());
                break;
        }
    }
    void Expression(int depth = 0) {
        const size_t terms = r_.Range(1, 4);
        for (size_t i = 0; i < terms; ++i) {
            if (i > 0) code.push_back(static_cast<uint8_t>(velt::kTokAdd + r_.Byte() % 15));
            if (depth < 3 && r_.Chance(2)) {
                code.push_back(velt::kTokOpen);
                Expression(depth + 1);
                code.pop_back();  // the end token
                code.push_back(velt::kTokClose);
            } else {
                Operand();
            }
        }
        if (r_.Chance(1)) code.push_back(r_.Byte());  // a token out of place
        code.push_back(velt::kTokEnd);
    }
    void Choices() {
        const size_t n = r_.Range(0, r_.Chance(1) ? 40 : 6);
        code.push_back(static_cast<uint8_t>(n));
        for (size_t i = 0; i <= n; ++i) Target();
    }
    void One(char c) {
        switch (c) {
            case 's':
                return StringIndex();
            case 'e':
                return Expression();
            case 'L':
                code.push_back(
                    static_cast<uint8_t>(r_.Chance(1) ? r_.Byte() : r_.Range(0, labels_)));
                return;
            case 'r':
                return ValueRef();
            case 'u':
                return Target();
            case 'C':
                return Choices();
            case 'w':
                return U16(r_.Chance(8) ? static_cast<uint16_t>(r_.Range(0, 2000)) : r_.U16());
            case 'd':
                U16(r_.U16());
                return U16(r_.U16());
            default:  // 't', 'b', 'k' and the rest: one byte
                code.push_back(r_.Chance(8) ? static_cast<uint8_t>(r_.Range(0, 12)) : r_.Byte());
                return;
        }
    }
    void Shape(const std::string& shape) {
        for (size_t i = 0; i < shape.size(); ++i) {
            const char c = shape[i];
            if (c == 'N' && i + 1 < shape.size()) {
                const size_t n = r_.Range(0, r_.Chance(1) ? 255 : 5);
                code.push_back(static_cast<uint8_t>(n));
                ++i;
                if (shape[i] == 'X' && i + 1 < shape.size()) One(shape[++i]);
                for (size_t k = 0; k < n && code.size() < recordStarts.back() + 300; ++k)
                    One(shape[i]);
            } else if (c == 'W') {
                const uint8_t v = r_.Byte();
                code.push_back(v);
                if (v < 254) {
                    code.push_back(r_.Byte());
                    ValueRef();
                }
            } else if (c == 'P') {
                const uint8_t target = r_.Byte() & 3;
                code.push_back(target);
                if (target != 3) Shape("Nw");
            } else if (c == 'Y') {
                U16(r_.U16());
                const uint8_t kind = static_cast<uint8_t>(r_.Range(0, 7));
                code.push_back(kind);
                static constexpr const char* kSyncShapes[] = {"", "sww", "sw", "s", "sw", "s", ""};
                if (kind < std::size(kSyncShapes)) Shape(kSyncShapes[kind]);
            } else {
                One(c);
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    if (size > 8192) return 0;
    Recipe r(data, size);
    CompiledScript script;
    // Strings that the commands look for: names, label targets, choice texts, empty ones.
    static constexpr const char* kWords[] = {"L0",     "L1",   "FUZZ", "A",    "",        "B:L0",
                                             "CANCEL", "#SET", "1",    "S001", "\x82\xA0"};
    for (size_t n = r.Range(1, 24); n > 0; --n) {
        std::string s = kWords[r.Byte() % std::size(kWords)];
        for (size_t k = r.Chance(4) ? r.Range(1, 12) : 0; k > 0; --k)
            s.push_back(static_cast<char>(r.Byte()));
        script.strings.push_back(s);
    }
    const size_t labels = r.Range(0, 8);
    CodeBuilder b(r, script.strings.size(), labels);
    const size_t records = r.Range(1, r.Chance(2) ? 1500 : 120);
    for (size_t i = 0; i < records && b.code.size() < kMaxCodeSize - 600; ++i) b.Record();
    b.code.push_back(0);  // end of code
    for (size_t at : b.targetFields) {
        const size_t t = r.Chance(1) ? r.Range(0, b.code.size() - 1)
                                     : b.recordStarts[r.Range(0, b.recordStarts.size() - 1)];
        StoreU16(&b.code[at], static_cast<uint16_t>(t));
    }
    script.code = std::move(b.code);
    for (size_t i = 0; i < labels; ++i) {
        script.label_names.push_back("L" + std::to_string(i));
        script.label_offsets.push_back(
            static_cast<uint16_t>(b.recordStarts[r.Range(0, b.recordStarts.size() - 1)]));
    }

    // Through an archive entry's scrambling and the container reader.
    std::vector<uint8_t> entry = WriteContainer(script);
    ScrambleScript(entry);
    DescrambleScript(entry);
    CompiledScript read;
    if (!ReadContainer(entry, read).ok) return 0;
    (void)Disassemble(read);

    FuzzHost host;
    host.script = std::move(read);
    auto vars = std::make_unique<VariableStore>(1);
    int32_t mode = 1, wait = 0, presentation = 0, credit = 0, brk = 0, pause = 0, skip = 0;
    ScriptInterpreter interp(host, *vars, {mode, wait, presentation, credit, brk, pause, skip});
    if (!interp.StartScript("FUZZ", false)) return 0;
    for (int i = 0; i < 3000 && mode == 1; ++i) {
        wait = 0;
        brk = 0;
        interp.Step();
        if (interp.choiceBlock(interp.blockDepth()).listed.size() > 0) interp.TakeChoice(0);
    }
    return 0;
}
