// The engine's table of script commands: every record kind that is not control flow (Text,
// Speaker, BG, CV, SAVECTRL, ...) is run by a handler that the subsystem owning it registers.
// A part registers its handlers with the part bound to them; a test that installs fake
// subsystems instead of the engine's own parts gets no handlers for them.
#pragma once

#include <array>
#include <bitset>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "script/command_kinds.h"
#include "script/interpreter.h"
#include "script/records.h"

namespace velt {

class Engine;

// One command being run: its record, the script it belongs to and a bounded reader over its
// operands, with the readers every handler needs.
class CommandCall {
  public:
    CommandCall(Engine& engine, ScriptInterpreter& interp, int slot, const Record& record);

    Engine& engine;
    ScriptInterpreter& interp;
    const int slot;
    const Record& record;
    OperandReader ops;

    const ScriptSlot& script() const { return interp.slot(slot); }
    // A string operand (Shift_JIS); "" for -1 or an index the script lacks.
    std::string String();
    std::string StringAt(int16_t index) const;
    // A value-reference operand, read through the variable banks.
    int32_t Value();
    uint8_t U8() { return ops.U8(); }
    int16_t I16() { return ops.I16(); }
    int32_t I32() { return ops.I32(); }

    // The "after" rules of a command.
    CommandOutcome GoOn() { return CommandOutcome::kGoOn; }
    CommandOutcome Credit();  // go on, and the next record runs this frame even after a stop
    CommandOutcome Stop() { return CommandOutcome::kStop; }
    CommandOutcome StopAndBreak();  // stop, and end the frame's stepping even after a credit
};

using CommandHandler = std::function<CommandOutcome(CommandCall&)>;

class CommandRegistry {
  public:
    // Starts with the commands the engine does not carry out (kUnsupportedCommands) declared.
    CommandRegistry();

    // Replaces the handler of a record kind; a kind declared unsupported is supported from then.
    void Set(uint8_t kind, CommandHandler handler);
    bool Has(uint8_t kind) const { return static_cast<bool>(handlers_[kind]); }
    // Declares a kind the engine does not carry out: running it reports it the first time (on
    // stderr and in the error log, with its keyword, script and line) and paces as given.
    void SetUnsupported(uint8_t kind, UnsupportedPacing pacing);
    bool Unsupported(uint8_t kind) const { return unsupported_[kind].has_value(); }
    // Runs the handler of the record's kind; a kind without one does nothing and goes on.
    CommandOutcome Run(CommandCall& call);

  private:
    std::array<CommandHandler, 256> handlers_;
    std::array<std::optional<UnsupportedPacing>, 256> unsupported_;
    std::bitset<256> reported_;  // unsupported kinds already reported in this game
};

// The line that reports an unsupported command (Shift_JIS, like the script name in it):
// "unsupported command MANPU/OBJECT in script NAME line N", the line counted from 1.
std::string UnsupportedCommandMessage(uint8_t kind, std::string_view script, uint16_t line);

// Registers the handlers of one part's commands with that part bound: a handler taking the part
// gets the one given here; a plain handler is registered as it is.
template <class Part>
class PartCommands {
  public:
    PartCommands(CommandRegistry& registry, Part& part) : registry_(registry), part_(part) {}
    void Set(uint8_t kind, CommandOutcome (*handler)(CommandCall&, Part&)) {
        registry_.Set(kind,
                      [handler, &part = part_](CommandCall& call) { return handler(call, part); });
    }
    void Set(uint8_t kind, CommandHandler handler) { registry_.Set(kind, std::move(handler)); }

  private:
    CommandRegistry& registry_;
    Part& part_;
};

}  // namespace velt
