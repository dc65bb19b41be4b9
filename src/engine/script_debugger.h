// The script debugger's core, shared by the console (`velt --debug`) and the debug adapter
// (`velt --dap`): breakpoints on source lines and on command kinds, holding the script before
// a record, stepping one record, the call and block stacks, and reading and writing variables.
// It only reads and writes variables and breakpoints; the game goes on drawing and playing while
// the script is held, since only the interpreter's steps are held.
//
// Lines are source lines counted from 1, as an editor and the compiler's messages count them
// (records carry the zero-based line of the ".S" file they came from). A line breakpoint holds the
// script before the first record of that line, not again before further records of the same line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/container.h"
#include "script/interpreter.h"

namespace velt {

class Engine;

class ScriptDebugger {
  public:
    enum class StopReason { kEntry, kBreakpoint, kStep, kPause };

    struct Breakpoint {
        int id = 0;
        std::string script;  // Shift_JIS, upper case; empty for a command-kind breakpoint
        int line = 0;        // from 1
        int kind = -1;       // record kind of a command-kind breakpoint
    };

    struct Stop {
        StopReason reason = StopReason::kEntry;
        int breakpoint = 0;  // the breakpoint's id for kBreakpoint
    };

    struct Frame {
        std::string script;  // Shift_JIS
        int line = 0;        // from 1; 0 when unknown
        int slot = 0;
    };

    // Holds the script before its first record (reason kEntry) until told to go on.
    explicit ScriptDebugger(Engine& engine);
    ScriptDebugger(const ScriptDebugger&) = delete;
    ScriptDebugger& operator=(const ScriptDebugger&) = delete;

    // ---- breakpoints ----
    const Breakpoint& AddLineBreakpoint(std::string_view sjisScript, int line);
    // A keyword as `velt-tool disasm` names record kinds (SELECT, BG, Text, ...), any case;
    // nullopt when no kind has that name.
    std::optional<Breakpoint> AddKindBreakpoint(std::string_view keyword);
    bool DeleteBreakpoint(int id);
    void DeleteLineBreakpointsOf(std::string_view sjisScript);
    const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }

    // ---- running ----
    bool stopped() const { return stopped_; }
    bool detached() const { return detached_; }
    // The held record runs and the script goes on.
    void Continue();
    // The held record runs, and the script is held again before the next one.
    void StepOne();
    // Holds the script before the next record.
    void Pause();
    // Lets the game run on for good: breakpoints are dropped and nothing is held any more.
    void Detach();
    // Called when the script is held (inside the interpreter's step).
    std::function<void(const Stop&)> onStop;

    // The record gate the engine asks before each record.
    bool Gate(int slot, const ScriptSlot& s, const Record& r);

    // ---- what the script stands at ----
    // The innermost frame first: the running slot, slot 0 below a sub-script, then the callers.
    std::vector<Frame> Stack() const;
    // The block depth and, per open choice block, the line of its block end.
    std::string BlockStack() const;
    // The record about to run, as `velt-tool disasm` lists it; empty when none can be read.
    std::string Where() const;

    // ---- variables: "V10", "S808", "G90", "F3", any bank of the language ----
    std::optional<int32_t> Read(std::string_view name) const;
    // False when the name is no variable. V and L keep the low 16 bits, B the low 8, F and E
    // are set by any value but 0.
    bool Write(std::string_view name, int32_t value);

  private:
    const ScriptInterpreter* Interp() const;
    std::optional<int> MatchingBreakpoint(const ScriptSlot& s, const Record& r) const;
    int CallerLine(const std::string& script, uint32_t returnPosition) const;

    Engine& engine_;
    std::vector<Breakpoint> breakpoints_;
    int nextId_ = 1;
    bool stopped_ = false;
    bool detached_ = false;
    bool allowOne_ = false;     // the held record runs before anything is held again
    bool stepPending_ = false;  // hold before the record after that
    bool pausePending_ = true;  // hold before the next record
    StopReason pauseReason_ = StopReason::kEntry;
    int heldSlot_ = 0;
    // The script and line of the last record that ran (a line breakpoint holds once per visit).
    std::string lastScript_;
    int lastLine_ = -1;
};

// A variable name ("V10", "s808") as a value reference; nullopt when the bank letter is unknown
// or the index lies outside the bank.
std::optional<uint16_t> ParseVariableName(std::string_view name);
// The name of a value reference ("V10"; a number reference as its number).
std::string VariableName(uint16_t ref);

}  // namespace velt
