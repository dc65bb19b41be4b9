// Arbitrary bytes as the lines of "_sprset" and "_bgset": the generator blocks are expanded into
// the set tables and the set names collected, in the start-up order (sprites, then backgrounds
// extending the prefix list). Nothing may fail hard or grow without bound.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_lines.h"
#include "game/definition_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    if (size > 8192) return 0;
    // A NUL byte splits the two tables; without one both are the same lines.
    size_t split = 0;
    while (split < size && data[split] != 0) ++split;
    const std::vector<std::string> sprites = fuzzing::InputLines(data, split);
    const std::vector<std::string> backgrounds =
        split < size ? fuzzing::InputLines(data + split + 1, size - split - 1) : sprites;
    DefinitionTables tables;
    tables.ExpandDefinitions(sprites, DefinitionMode::kSprites);
    tables.CollectSetNames(DefinitionMode::kSprites);
    tables.ExpandDefinitions(backgrounds, DefinitionMode::kBackgrounds);
    tables.CollectSetNames(DefinitionMode::kBackgrounds);
    for (DefinitionMode m : {DefinitionMode::kSprites, DefinitionMode::kBackgrounds})
        if (tables.setNames(m).size() > tables.setTable(m).size()) __builtin_trap();
    return 0;
}
