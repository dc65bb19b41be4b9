// Arbitrary bytes as the source text of a script (and, after a NUL byte, of the global defines):
// the compiler never fails hard, in any of its page-wait and name-bracket modes, and what it
// writes is a container that its own reader accepts as the same script, with code that walks
// to its end.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/compiler.h"
#include "script/container.h"
#include "script/records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    if (size < 1 || size > 16384) return 0;
    // The first byte chooses the modes.
    CompileOptions options;
    options.pageWaitMode = data[0] % 3;
    options.nameBracketMode = data[0] / 3 % 3;
    std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string_view defines;
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) {
        defines = text.substr(nul + 1);
        text = text.substr(0, nul);
    }
    static const ScriptCatalogue* none = new ScriptCatalogue();
    ScriptCompiler compiler(*none, options);
    if (!defines.empty()) compiler.SetGlobalDefines(SplitSourceLines(defines));
    const CompiledScript script = compiler.CompileLines("FUZZ", SplitSourceLines(text));

    const std::vector<uint8_t> bytes = WriteContainer(script);
    CompiledScript again;
    if (script.code.size() <= kMaxCodeSize && script.label_names.size() <= kMaxLabels &&
        script.strings.size() <= kMaxStrings) {
        if (!ReadContainer(bytes, again).ok) __builtin_trap();
        if (again.code != script.code || again.strings != script.strings ||
            again.label_names != script.label_names)
            __builtin_trap();
    }
    RecordWalker walker(script.code);
    Record r;
    while (walker.Next(r)) {
    }
    if (walker.status() != RecordStatus::kEndOfCode) __builtin_trap();
    return 0;
}
