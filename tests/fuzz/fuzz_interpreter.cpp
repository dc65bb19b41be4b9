// Runs arbitrary bytes as the code of the scenario script: every jump, call and sub-script loads
// the same bytes again, waits are released at once and the choice presenter takes the first
// choice. The first byte sets the starting block depth. No step may read outside the code.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "script/interpreter.h"
#include "script/variables.h"

namespace {

class FuzzHost : public velt::ScriptHost {
  public:
    velt::CompiledScript script;
    bool LoadScript(std::string_view, int, velt::CompiledScript& out) override {
        out = script;
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    FuzzHost host;
    host.script.code.assign(data + 1, data + size);
    host.script.strings = {"A", "B:L", "CANCEL"};
    host.script.label_names = {"L"};
    host.script.label_offsets = {static_cast<uint16_t>(data[0] % (size + 8))};
    auto vars = std::make_unique<velt::VariableStore>(1);
    int32_t mode = 1, wait = 0, presentation = 0, credit = 0, brk = 0, pause = 0, skip = 0;
    velt::ScriptInterpreter interp(host, *vars,
                                   {mode, wait, presentation, credit, brk, pause, skip});
    if (!interp.StartScript("FUZZ", false)) return 0;
    interp.SetBlockDepth(data[0] % 11);
    for (int i = 0; i < 2000 && mode == 1; ++i) {
        wait = 0;
        brk = 0;
        interp.Step();
        if (interp.choiceBlock(interp.blockDepth()).listed.size() > 0) interp.TakeChoice(0);
    }
    return 0;
}
