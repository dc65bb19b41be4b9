// Arbitrary bytes as the lines of a manga-symbol definition file: finding and compiling a block
// never fails hard, the program stays within its limit and ends with the end command, and every
// error names a line of the block.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_lines.h"
#include "scene/symbol_compiler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines = velt::fuzzing::InputLines(data, size);
    const std::string name = lines.size() > 1 && lines[0].size() > 1 ? lines[0].substr(1) : "A";
    for (bool skip : {false, true}) {
        const auto block = velt::FindSymbolBlock(lines, name, skip);
        const velt::CompiledSymbol s = block ? velt::CompileSymbol(block->lines, block->firstLine)
                                             : velt::CompileSymbol(lines);
        if (s.program.empty() || s.program.size() > velt::kSymbolProgramMax) std::abort();
        if (s.program.back() != velt::symbol_op::kEnd) std::abort();
        size_t pictures = 0;
        for (const velt::SymbolPictureLoad& p : s.pictures)
            pictures += p.columns > 0 ? static_cast<size_t>(p.columns * p.rows) : 1;
        if (pictures > velt::kSymbolPicturesMax) std::abort();
        for (const auto& t : s.tables)
            if (t &&
                (t->values.size() > velt::kSymbolTableMax ||
                 (!t->values.empty() && static_cast<size_t>(t->loopPosition) >= t->values.size())))
                std::abort();
        for (const velt::SymbolCompileError& e : s.errors)
            if (e.line < 1 || static_cast<size_t>(e.line) > lines.size()) std::abort();
    }
    return 0;
}
