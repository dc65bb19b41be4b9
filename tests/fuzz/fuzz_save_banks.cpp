// Slot files of the right length built from a recipe: a valid header (script names, scene names,
// text, backlog) and banks that are random where the load reads them back into the engine: the
// state words of bank S that place the interpreter (call depth, block depth, return positions,
// block ends, working position, line) and the rest. The file is written, loaded as a slot with
// the interpreter restored, and the script then runs for a while. A save from another version
// or a damaged disk must never put the interpreter outside its code or its tables.
//
// Recipe: byte 0 the switches (bit 0 damage a few bytes of the file), then the header strings,
// the bank values and the damage.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_recipe.h"
#include "game/game_state.h"
#include "game/installation_settings.h"
#include "save/save_files.h"
#include "save/save_game.h"
#include "script/compiler.h"
#include "script/interpreter.h"
#include "script/variables.h"

namespace {

using velt::fuzzing::Recipe;

// A script with blocks, a choice, a loop-like jump, calls and labels, so that saved positions
// land inside and outside its blocks.
const std::vector<std::string> kSource = {
    "!V1=1",        "@SELECT",   "{",          "<A",   "!V10=1", "@IF V10=1", "{",
    "!V2=V2+1",     "@GOSUB L1", "}",          "<B",   "!V10=2", "@JMP FUZZ", "}",
    "*L1",          "text",      "@CALL FUZZ", "@RET", "*L2",    "@IF V2<3",  "{",
    "@JMP FUZZ:L2", "}",         "@END",
};

class FuzzHost : public velt::ScriptHost {
  public:
    velt::CompiledScript script;
    bool LoadScript(std::string_view name, int, velt::CompiledScript& out) override {
        if (name != "FUZZ") return false;
        out = script;
        return true;
    }
};

class Parts : public velt::SaveParts {
  public:
    velt::ScriptInterpreter* interp = nullptr;
    velt::ScriptInterpreter* Interpreter() override { return interp; }
};

int32_t Word(Recipe& r) {
    static constexpr int32_t kEdges[] = {-1,
                                         0,
                                         1,
                                         2,
                                         9,
                                         10,
                                         11,
                                         255,
                                         256,
                                         4096,
                                         59999,
                                         60000,
                                         65535,
                                         65536,
                                         std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max()};
    switch (r.Byte() % 4) {
        case 0:
            return kEdges[r.Byte() % std::size(kEdges)];
        case 1:
            return static_cast<int32_t>(r.Range(0, 40));
        case 2:
            return static_cast<int32_t>(r.Range(0, 400));
        default:
            return static_cast<int32_t>(r.U32());
    }
}

std::string Text(Recipe& r, size_t most) {
    static constexpr const char* kWords[] = {"FUZZ",    "", "BG01", "#YUI", "A,1,2,255,0,0,0",
                                             "\x82\xA0"};
    std::string s = kWords[r.Byte() % std::size(kWords)];
    for (size_t n = r.Chance(3) ? r.Range(1, most) : 0; n > 0; --n)
        s.push_back(static_cast<char>(r.Byte()));
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    if (size > 16384) return 0;
    static const std::filesystem::path folder = [] {
        auto dir = std::filesystem::temp_directory_path() /
                   ("velt_fuzz_save_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }();
    static const CompiledScript* compiled = [] {
        ScriptCatalogue none;
        ScriptCompiler compiler(none);
        return new CompiledScript(compiler.CompileLines("FUZZ", kSource));
    }();
    constexpr int kThumbWidth = 4, kThumbHeight = 3;

    Recipe r(data, size);
    const uint8_t switches = r.Byte();
    SaveFile save;
    save.width = kThumbWidth;
    save.height = kThumbHeight;
    save.thumbnail.assign(size_t{kThumbWidth} * kThumbHeight * 4, 0x80);
    SaveHeader& h = save.header;
    h.description = "2024/01/01 00:00:00\n" + Text(r, 8);
    h.script = r.Chance(14) ? "FUZZ" : Text(r, 4);
    for (std::string& s : h.call_scripts) s = r.Chance(8) ? "FUZZ" : r.Chance(8) ? "" : Text(r, 4);
    h.background = Text(r, 6);
    for (size_t n = r.Range(0, 3); n > 0; --n) h.characters[r.Range(0, 39)] = Text(r, 12);
    for (size_t n = r.Range(0, 3); n > 0; --n) h.message_lines.push_back(Text(r, 20));
    for (size_t n = r.Range(0, 3); n > 0; --n)
        h.backlog.push_back({Text(r, 4), Text(r, 4), Text(r, 4), Text(r, 20)});

    // Bank S, where the load reads the interpreter's place, gets the most values.
    VariableBanks& b = save.banks;
    for (size_t n = r.Range(0, 64); n > 0; --n) b.s[r.Range(0, 999)] = Word(r);
    for (size_t n = r.Range(0, 8); n > 0; --n)
        b.v[r.Range(0, b.v.size() - 1)] = static_cast<int16_t>(Word(r));
    for (size_t n = r.Range(0, 8); n > 0; --n) b.d[r.Range(0, b.d.size() - 1)] = Word(r);
    for (size_t n = r.Range(0, 8); n > 0; --n)
        b.l[r.Range(0, b.l.size() - 1)] = static_cast<int16_t>(Word(r));
    for (size_t n = r.Range(0, 8); n > 0; --n) b.b[r.Range(0, b.b.size() - 1)] = r.Byte();

    auto bytes = EncodeSaveFile(save);
    if (!bytes) return 0;
    if (bytes->size() != SlotFileSize(kThumbWidth, kThumbHeight)) __builtin_trap();
    if (switches & 1)
        for (size_t n = r.Range(1, 8); n > 0; --n)
            (*bytes)[r.Range(0, bytes->size() - 1)] = r.Byte();
    // A plain write: the atomic one flushes the file and the folder to the disk, which took a
    // good part of each run and is not what this target checks.
    {
        std::ofstream out(folder / "save01.sav", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes->data()),
                  static_cast<std::streamsize>(bytes->size()));
        if (!out) return 0;
    }

    FuzzHost host;
    host.script = *compiled;
    auto vars = std::make_unique<VariableStore>(1);
    GameState state;
    InstallationSettings settings;
    settings.saveLoad.thumbnailWidth = kThumbWidth;
    settings.saveLoad.thumbnailHeight = kThumbHeight;
    int32_t mode = 1, wait = 0, presentation = 0, credit = 0, brk = 0, pause = 0, skip = 0;
    ScriptInterpreter interp(host, *vars, {mode, wait, presentation, credit, brk, pause, skip});
    Parts parts;
    parts.interp = &interp;
    SaveGame game(*vars, state, settings, parts);
    game.SetFolder([] { return folder; });
    if (game.LoadSlot(1) != SlotLoad::kLoaded) return 0;
    for (int i = 0; i < 500 && mode == 1; ++i) {
        wait = 0;
        brk = 0;
        interp.Step();
        if (interp.choiceBlock(interp.blockDepth()).listed.size() > 0) interp.TakeChoice(0);
    }
    return 0;
}
