/*
 * Runs script records of kinds other than control flow through a table of 256 kinds, each holding
 * a handler or an unsupported pacing. CommandCall pairs a record with its engine, interpreter and
 * slot, and reads operands in order through `ops`. Run reports each unsupported kind once and
 * returns the outcome that decides whether stepping goes on.
 */
#include "engine/script_commands.h"

#include "base/encoding.h"
#include "base/log.h"
#include "engine/engine.h"
#include "script/command_table.h"

namespace velt {

CommandCall::CommandCall(Engine& e, ScriptInterpreter& i, int s, const Record& r)
    : engine(e), interp(i), slot(s), record(r), ops(r.operands) {}

std::string CommandCall::StringAt(int16_t index) const {
    // A negative index or one the script lacks yields an empty string.
    if (index < 0) return {};
    const std::string* s = script().script.String(index);
    return s ? *s : std::string();
}

std::string CommandCall::String() {
    // String and Value consume operands from `ops`, so handlers must read them in the record's own
    // operand order.
    return StringAt(ops.I16());
}

int32_t CommandCall::Value() {
    return engine.vars().ReadValue(ops.U16());
}

CommandOutcome CommandCall::Credit() {
    // Credit and StopAndBreak set a flag in the game state besides returning their outcome.
    engine.state().stepCredit = 1;
    return CommandOutcome::kGoOn;
}

CommandOutcome CommandCall::StopAndBreak() {
    engine.state().stepBreak = 1;
    return CommandOutcome::kStop;
}

CommandRegistry::CommandRegistry() {
    for (const UnsupportedCommand& c : kUnsupportedCommands) SetUnsupported(c.kind, c.pacing);
}

void CommandRegistry::Set(uint8_t kind, CommandHandler handler) {
    handlers_[kind] = std::move(handler);
    // Clearing the pacing lets Run reach the new handler, because an unsupported pacing is checked
    // first.
    unsupported_[kind].reset();
}

void CommandRegistry::SetUnsupported(uint8_t kind, UnsupportedPacing pacing) {
    // Has then reports false for this kind.
    handlers_[kind] = nullptr;
    unsupported_[kind] = pacing;
}

CommandOutcome CommandRegistry::Run(CommandCall& call) {
    const uint8_t kind = call.record.kind;
    if (const std::optional<UnsupportedPacing>& pacing = unsupported_[kind]) {
        // Each kind is reported once per registry, both to the warning log (as UTF-8) and to the
        // error channel (as Shift_JIS).
        if (!reported_[kind]) {
            reported_.set(kind);
            const std::string line =
                UnsupportedCommandMessage(kind, call.script().name, call.record.line);
            LogWarning(SjisToUtf8Lossy(line));
            call.engine.logs().LogLine(LogChannels::kErrorChannel, line);
        }
        switch (*pacing) {
            case UnsupportedPacing::kGoOn:
                return call.GoOn();
            case UnsupportedPacing::kStop:
                return call.Stop();
            case UnsupportedPacing::kStopAndBreak:
                return call.StopAndBreak();
        }
        // A pacing value outside the three listed ones goes on.
        return call.GoOn();
    }
    const CommandHandler& h = handlers_[kind];
    return h ? h(call) : CommandOutcome::kGoOn;
}

std::string UnsupportedCommandMessage(uint8_t kind, std::string_view script, uint16_t line) {
    std::string keywords;
    for (const CommandKeyword& k : CommandKeywords()) {
        if (k.kind != kind || k.kind == kRecordNop) continue;
        std::string_view word = k.keyword;
        if (word.ends_with(' ')) word.remove_suffix(1);
        if (!keywords.empty()) keywords += '/';
        keywords += word;
    }
    // A kind with no keyword is named by its number instead.
    if (keywords.empty()) keywords = "kind " + std::to_string(kind);
    return "unsupported command " + keywords + " in script " + std::string(script) + " line " +
           std::to_string(static_cast<int>(line) + 1);
}

}  // namespace velt
