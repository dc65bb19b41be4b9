/*
 * Gives the script interpreter line and kind breakpoints, pause and single-step. The interpreter
 * calls Gate before each record, and Gate holds the record by returning true. Continue, StepOne
 * and Pause only set flags that Gate consumes on its next call, and `onStop` hears each new stop.
 * Stack, BlockStack and Where describe the held or running slot. Read and Write address variables
 * by a bank letter and an index.
 */
#include "engine/script_debugger.h"

#include <algorithm>
#include <cctype>

#include "archive/resource_loader.h"
#include "base/sjis.h"
#include "engine/engine.h"
#include "engine/script_runner.h"
#include "script/command_table.h"
#include "script/records.h"
#include "script/variables.h"

namespace velt {
namespace {

// One bank is the half-open range of references [base, end) named by one letter.
struct Bank {
    uint16_t base, end;
    char letter;
};
// Each bank ends where the next begins. Both name functions search this table in order.
constexpr Bank kBanks[] = {{kRefV, kRefB, 'V'}, {kRefB, kRefF, 'B'}, {kRefF, kRefE, 'F'},
                           {kRefE, kRefD, 'E'}, {kRefD, kRefR, 'D'}, {kRefR, kRefS, 'R'},
                           {kRefS, kRefL, 'S'}, {kRefL, kRefG, 'L'}, {kRefG, kRefQ, 'G'}};

// The scratch slot nobody runs: reading a caller's script there changes no read-flag base.
constexpr int kInspectionSlot = 2;

std::string UpperAscii(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char keeps bytes from 0x80 upward from reaching toupper as negative
    // values.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

std::optional<uint16_t> ParseVariableName(std::string_view name) {
    // Only one to five digits may follow the letter. Example: "v007" parses to kRefV + 7, provided
    // 7 lies below the V bank's size.
    if (name.size() < 2 || name.size() > 6) return std::nullopt;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    uint32_t index = 0;
    for (char c : name.substr(1)) {
        if (c < '0' || c > '9') return std::nullopt;
        index = index * 10 + static_cast<uint32_t>(c - '0');
    }
    for (const Bank& b : kBanks)
        if (b.letter == letter && index < static_cast<uint32_t>(b.end - b.base))
            return static_cast<uint16_t>(b.base + index);
    return std::nullopt;
}

std::string VariableName(uint16_t ref) {
    for (const Bank& b : kBanks)
        if (ref >= b.base && ref < b.end) return b.letter + std::to_string(ref - b.base);
    // A reference outside every bank is shown as a number relative to kNumberRefBase.
    return std::to_string(static_cast<int>(ref) - kNumberRefBase);
}

ScriptDebugger::ScriptDebugger(Engine& engine) : engine_(engine) {}

const ScriptInterpreter* ScriptDebugger::Interp() const {
    ScriptRunner* runner = engine_.parts().runner;
    // There is no interpreter when there is no runner, and every inspector then returns an empty
    // result.
    return runner ? &runner->core() : nullptr;
}

const ScriptDebugger::Breakpoint& ScriptDebugger::AddLineBreakpoint(std::string_view sjisScript,
                                                                    int line) {
    Breakpoint b;
    b.id = nextId_++;
    // The script name is stored uppercased by SjisUpper. The returned reference lasts only until
    // `breakpoints_` next changes.
    b.script = SjisUpper(sjisScript);
    b.line = line;
    breakpoints_.push_back(b);
    return breakpoints_.back();
}

std::optional<ScriptDebugger::Breakpoint> ScriptDebugger::AddKindBreakpoint(
    std::string_view keyword) {
    const std::string wanted = UpperAscii(keyword);
    for (int kind = 0; kind < 256; ++kind) {
        const std::string name = RecordKindName(static_cast<uint8_t>(kind));
        // Names beginning with "Kind" are skipped, so only named kinds can be matched. The first
        // case-insensitive match wins.
        if (name.starts_with("Kind") || UpperAscii(name) != wanted) continue;
        Breakpoint b;
        b.id = nextId_++;
        b.kind = kind;
        breakpoints_.push_back(b);
        return b;
    }
    return std::nullopt;
}

bool ScriptDebugger::DeleteBreakpoint(int id) {
    const auto it = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                                 [id](const Breakpoint& b) { return b.id == id; });
    if (it == breakpoints_.end()) return false;
    breakpoints_.erase(it);
    return true;
}

void ScriptDebugger::DeleteLineBreakpointsOf(std::string_view sjisScript) {
    const std::string name = SjisUpper(sjisScript);
    // Only line breakpoints (kind < 0) are removed; kind breakpoints stay.
    std::erase_if(breakpoints_,
                  [&](const Breakpoint& b) { return b.kind < 0 && b.script == name; });
}

void ScriptDebugger::Continue() {
    // `allowOne_` lets the held record through once without stopping again on its own breakpoint.
    if (stopped_) allowOne_ = true;
    stopped_ = false;
    stepPending_ = false;
    pausePending_ = false;
}

void ScriptDebugger::StepOne() {
    if (stopped_) allowOne_ = true;
    stopped_ = false;
    // The held record runs and the record after it stops.
    stepPending_ = true;
    pausePending_ = false;
}

void ScriptDebugger::Pause() {
    // A pause request while already stopped is ignored.
    if (stopped_) return;
    pausePending_ = true;
    pauseReason_ = StopReason::kPause;
}

void ScriptDebugger::Detach() {
    // Gate returns false from now on; nothing here clears `detached_`.
    detached_ = true;
    breakpoints_.clear();
    stopped_ = false;
    stepPending_ = pausePending_ = allowOne_ = false;
}

std::optional<int> ScriptDebugger::MatchingBreakpoint(const ScriptSlot& s, const Record& r) const {
    const int line = static_cast<int>(r.line) + 1;
    // A line breakpoint does not fire again while the record is on the same script and line as the
    // last gated one, so a line of several records stops once. Kind breakpoints fire on every
    // matching record, and the earliest added match wins.
    const bool sameLine = s.name == lastScript_ && line == lastLine_;
    for (const Breakpoint& b : breakpoints_) {
        if (b.kind >= 0 ? b.kind == r.kind : (!sameLine && b.script == s.name && b.line == line))
            return b.id;
    }
    return std::nullopt;
}

bool ScriptDebugger::Gate(int slot, const ScriptSlot& s, const Record& r) {
    if (detached_) return false;
    if (stopped_) return true;
    std::optional<Stop> stop;
    // Releases take priority over a step, a step over a pause, and a pause over breakpoints.
    if (allowOne_) {
        allowOne_ = false;  // the record released by a resume runs
    } else if (stepPending_) {
        stop = Stop{StopReason::kStep, 0};
    } else if (pausePending_) {
        stop = Stop{pauseReason_, 0};
    } else if (std::optional<int> id = MatchingBreakpoint(s, r)) {
        stop = Stop{StopReason::kBreakpoint, *id};
    }
    // The last script and line are recorded even for a released record, so the rest of its line
    // passes.
    lastScript_ = s.name;
    lastLine_ = static_cast<int>(r.line) + 1;
    if (!stop) return false;
    stopped_ = true;
    stepPending_ = pausePending_ = false;
    heldSlot_ = slot;
    // `onStop` runs after the held state is set, so it may inspect Stack or Where.
    if (onStop) onStop(*stop);
    return true;
}

int ScriptDebugger::CallerLine(const std::string& script, uint32_t returnPosition) const {
    ResourceLoader* loader = engine_.loader();
    if (!loader) return 0;
    CompiledScriptEntry entry;
    if (loader->LoadCompiledScript(script, kInspectionSlot, &entry) != 0) return 0;
    CompiledScript compiled;
    if (!ReadContainer(entry.container, compiled).ok) return 0;
    // The call is the record that ends where the caller goes on.
    RecordWalker walker(compiled.code);
    Record r;
    while (walker.Next(r))
        if (r.next == returnPosition) return static_cast<int>(r.line) + 1;
    return 0;
}

std::vector<ScriptDebugger::Frame> ScriptDebugger::Stack() const {
    std::vector<Frame> frames;
    const ScriptInterpreter* interp = Interp();
    if (!interp) return frames;
    // The order is the running (or held) slot, then the scenario slot unless it is the same slot,
    // then call levels from the innermost outward. Only the running slot reads its line from its
    // current record.
    const int running = stopped_ ? heldSlot_ : interp->runningSlot();
    auto slotFrame = [&](int n) {
        const ScriptSlot& s = interp->slot(n);
        Frame f;
        f.script = s.name;
        f.slot = n;
        Record r;
        if (n == running && ReadRecord(s.script.code, s.position, r) == RecordStatus::kOk)
            f.line = static_cast<int>(r.line) + 1;
        else
            f.line = static_cast<int>(s.line) + 1;
        return f;
    };
    frames.push_back(slotFrame(running));
    if (running != kScenarioSlot) frames.push_back(slotFrame(kScenarioSlot));
    for (int level = interp->callDepth() - 1; level >= 0; --level) {
        const CallLevel& c = interp->callLevel(level);
        Frame f;
        f.script = c.script;
        f.line = CallerLine(c.script, c.returnPosition);
        frames.push_back(f);
    }
    return frames;
}

std::string ScriptDebugger::BlockStack() const {
    const ScriptInterpreter* interp = Interp();
    if (!interp) return "no script";
    const int depth = interp->blockDepth();
    std::string out = "block depth " + std::to_string(depth);
    const ScriptSlot& s = interp->slot(kScenarioSlot);
    for (int d = 1; d <= depth; ++d) {
        const uint32_t end = interp->choiceBlock(d).blockEnd;
        // A block end of 0 is skipped.
        if (end == 0) continue;
        Record r;
        if (ReadRecord(s.script.code, end, r) == RecordStatus::kOk)
            out += "\n  choice block " + std::to_string(d) + " ends at line " +
                   std::to_string(r.line + 1);
    }
    return out;
}

std::string ScriptDebugger::Where() const {
    const ScriptInterpreter* interp = Interp();
    if (!interp) return {};
    const int slot = stopped_ ? heldSlot_ : interp->runningSlot();
    const ScriptSlot& s = interp->slot(slot);
    Record r;
    // An unreadable current record gives an empty string.
    if (ReadRecord(s.script.code, s.position, r) != RecordStatus::kOk) return {};
    return DisassembleRecord(r, s.script);
}

std::optional<int32_t> ScriptDebugger::Read(std::string_view name) const {
    const std::optional<uint16_t> ref = ParseVariableName(name);
    if (!ref) return std::nullopt;
    return engine_.vars().ReadVariable(*ref);
}

bool ScriptDebugger::Write(std::string_view name, int32_t value) {
    const std::optional<uint16_t> ref = ParseVariableName(name);
    if (!ref) return false;
    VariableStore& vars = engine_.vars();
    if (*ref >= kRefB && *ref < kRefF) {
        // Example: the B bank keeps only the low byte, so 300 becomes 44. F and E banks store any
        // nonzero value as set.
        vars.banks().b[*ref - kRefB] = static_cast<uint8_t>(value);
    } else if (*ref >= kRefF && *ref < kRefE) {
        vars.SetF(*ref - kRefF, value != 0);
    } else if (*ref >= kRefE && *ref < kRefD) {
        vars.SetE(*ref - kRefE, value != 0);
    } else {
        vars.WriteVariable(*ref, value);
    }
    return true;
}

}  // namespace velt
