// Arbitrary bytes as the lines of "seltree", read alone (the selection_tree target drives the
// screen on them): with and without every node reached, and each node's text split into lines.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_lines.h"
#include "game/selection_tree_table.h"
#include "script/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    const std::vector<std::string> lines = fuzzing::InputLines(data, size);
    static VariableStore* vars = new VariableStore(1);
    for (bool markAll : {false, true}) {
        const SelectionTreeTable table = ReadSelectionTreeTable(lines, *vars, markAll);
        for (const auto& node : table.nodes) (void)SplitSelectionTreeText(node.text);
    }
    return 0;
}
