// Arbitrary bytes as the lines of the system tables: "_system" read into the system layout (with
// and without the grouped volume rows) and "_sys_mes" into the confirmation texts. Reading never
// fails hard, and what the layout keeps stays inside its tables.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_lines.h"
#include "game/system_layout.h"
#include "screens/confirmations.h"
#include "script/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    const std::vector<std::string> lines = fuzzing::InputLines(data, size);
    static VariableStore* vars = new VariableStore(1);
    for (bool grouped : {false, true}) {
        SystemLayout layout;
        LoadSystemLayout(lines, grouped, *vars, layout);
        for (int role = 0; role <= static_cast<int>(VolumeRole::kBackgroundVoice); ++role)
            (void)layout.Role(static_cast<VolumeRole>(role));
    }
    ConfirmationTexts texts = DefaultConfirmationTexts();
    ApplySystemMessages(lines, texts);
    return 0;
}
