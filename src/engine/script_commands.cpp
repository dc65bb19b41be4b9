#include "engine/script_commands.h"

#include "engine/engine.h"

namespace velt {

CommandCall::CommandCall(Engine& e, ScriptInterpreter& i, int s, const Record& r)
    : engine(e), interp(i), slot(s), record(r), ops(r.operands) {}

std::string CommandCall::StringAt(int16_t index) const {
    if (index < 0) return {};
    const std::string* s = script().script.String(index);
    return s ? *s : std::string();
}

std::string CommandCall::String() { return StringAt(ops.I16()); }

int32_t CommandCall::Value() { return engine.vars().ReadValue(ops.U16()); }

CommandOutcome CommandCall::Credit() {
    engine.state().stepCredit = 1;
    return CommandOutcome::kGoOn;
}

CommandOutcome CommandCall::StopAndBreak() {
    engine.state().stepBreak = 1;
    return CommandOutcome::kStop;
}

CommandOutcome CommandRegistry::Run(CommandCall& call) const {
    const CommandHandler& h = handlers_[call.record.kind];
    return h ? h(call) : CommandOutcome::kGoOn;
}

}  // namespace velt
