// Arbitrary bytes as the lines of "mapctrl", read alone (the battle_table target plays a battle on
// them): the definition of an opponent named by the first line, or of "FOE".
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_lines.h"
#include "game/battle_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    const std::vector<std::string> lines = fuzzing::InputLines(data, size);
    (void)ReadBattleTable(lines, "FOE");
    if (lines.size() > 1 && lines[0].size() > 1) (void)ReadBattleTable(lines, lines[0].substr(1));
    return 0;
}
