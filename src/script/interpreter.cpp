/*
 * Runs compiled scripts one record per Step, in one of two slots: the scenario slot, and a
 * sub-script slot that takes over while a status word flags it. Step checks the host's holds and
 * waits, reads the record at the slot's position and hands it to RunRecord, which handles flow
 * records itself (expressions, IF/ELSE and blocks, jumps, calls and returns, choices, waits) and
 * passes the rest to the host. Calls push the caller's name, return position and block depth on
 * callStack_, while blockDepth_ counts open blocks, each with choice state in blocks_. skip_
 * carries a false IF to the record that follows, and handlers set the next position before
 * returning 0 to go on or 1 to stop stepping.
 */
#include "script/interpreter.h"

#include "base/sjis.h"
#include "script/expression.h"
#include "script/run_states.h"
#include "script/variables.h"

namespace velt {
namespace {

// Messages of the error reporter (Shift_JIS, like the names they carry).
// "ブロックネストエラー。停止します。"
constexpr std::string_view kBlockNestError =
    "\x83\x75\x83\x8d\x83\x62\x83\x4e\x83\x6c\x83\x58\x83\x67\x83\x47\x83\x89\x81\x5b\x81\x42"
    "\x92\xe2\x8e\x7e\x82\xb5\x82\xdc\x82\xb7\x81\x42";
// "ネストエラーでリターンできない"
constexpr std::string_view kReturnNestError =
    "\x83\x6c\x83\x58\x83\x67\x83\x47\x83\x89\x81\x5b\x82\xc5\x83\x8a\x83\x5e\x81\x5b\x83\x93"
    "\x82\xc5\x82\xab\x82\xc8\x82\xa2";
// "コールのネストが10段を超えた"
constexpr std::string_view kCallNestError =
    "\x83\x52\x81\x5b\x83\x8b\x82\xcc\x83\x6c\x83\x58\x83\x67\x82\xaa"
    "10"
    "\x92\x69\x82\xf0"
    "\x92\xb4\x82\xa6\x82\xbd";
constexpr std::string_view kScriptWord =
    "\x83\x58\x83\x4e\x83\x8a\x83\x76\x83\x67";                       // "スクリプト"
constexpr std::string_view kIsMissing = "\x82\xaa\x82\xc8\x82\xa2";   // "がない"
constexpr std::string_view kLabelWord = "\x83\x89\x83\x78\x83\x8b:";  // "ラベル:"

// The arrow between the names of the call chain ("→").
constexpr std::string_view kChainArrow = "\x81\xA8";

// "スクリプト(NAME)がない": a script asked for by a jump, call or sub-script is missing.
std::string MissingScript(std::string_view name) {
    return std::string(kScriptWord) + "(" + std::string(name) + ")" + std::string(kIsMissing);
}

// "スクリプトNAMEがない": the loader found no such script.
std::string ScriptNotFound(std::string_view name) {
    return std::string(kScriptWord) + std::string(name) + std::string(kIsMissing);
}

// "ラベル:LABEL"
std::string MissingLabel(std::string_view label) {
    return std::string(kLabelWord) + std::string(label);
}

// Index of a label whose offset the script holds; -1 when there is none. Operand texts are
// upper-cased by the compiler while label names keep their letters, so case is ignored.
int FindLabelIndex(const CompiledScript& script, std::string_view label) {
    // An exact match from FindLabel is tried first; the case-insensitive scan takes the first name
    // that matches, and an index with no stored offset counts as missing.
    int index = script.FindLabel(label);
    if (index < 0) {
        const std::string upper = SjisUpper(label);
        for (size_t i = 0; i < script.label_names.size() && index < 0; ++i)
            if (SjisUpper(script.label_names[i]) == upper) index = static_cast<int>(i);
    }
    if (index < 0 || static_cast<size_t>(index) >= script.label_offsets.size()) return -1;
    return index;
}

// Offset of the first operand of a record.
size_t OperandStart(const Record& r) {
    // Expression and condition tokens start one byte after the record header.
    return r.offset + kRecordHeaderSize + 1;
}

}  // namespace

// Lists exactly the kinds that RunRecord's first switch handles; any other kind goes to the host's
// RunCommand, as does a Blank record in roll mode.
bool InterpreterRunsKind(uint8_t kind) {
    switch (kind) {
        case kRecordNop:
        case kRecordLabel:
        case kRecordSyntaxError:
        case kRecordBlank:
        case kRecordDefine:
        case kRecordExpression:
        case kRecordBlockOpen:
        case kRecordBlockClose:
        case kRecordChoice:
        case kRecordSelect:
        case kRecordClickMap:
        case kRecordSwitch:
        case kRecordCjmp:
        case kRecordPageWait:
        case kRecordLineWait:
        case cmd::kIf:
        case cmd::kLoop:
        case cmd::kElse:
        case cmd::kBreak:
        case cmd::kGo:
        case cmd::kJmp:
        case cmd::kCall:
        case cmd::kEnd:
        case cmd::kCall2:
        case cmd::kStop:
        case cmd::kClick:
        case cmd::kSleep:
        case cmd::kUntil:
        case cmd::kGame:
            return true;
        default:
            return false;
    }
}

// Splits at the first colon: "SCENE:START" gives name "SCENE" and label "START", "A:B:C" gives "A"
// and "B:C", and text without a colon is all name with an empty label, which LabelOffset turns
// into offset 0.
void SplitScriptTarget(std::string_view text, std::string& name, std::string& label) {
    const size_t colon = text.find(':');
    name = std::string(text.substr(0, colon));
    label = colon == std::string_view::npos ? std::string() : std::string(text.substr(colon + 1));
}

ScriptInterpreter::ScriptInterpreter(ScriptHost& host, VariableStore& vars, StepControls controls)
    : host_(host), vars_(vars), c_(controls) {
    // Errors raised in the variable store, including bad expressions from Evaluate, reach the host
    // as run-time script errors; the lambda holds this, so the store must not call it after the
    // interpreter is gone.
    vars_.SetErrorSink(
        [this](std::string_view message) { ReportScriptError(kScriptRunTimeError, message); });
}

void ScriptInterpreter::ReportScriptError(int kind, std::string_view message) {
    host_.ReportScriptError(kind, message);
}

// The sub-script slot runs whenever the flag is nonzero; RunSubScript sets it and RunReturn clears
// it.
int ScriptInterpreter::runningSlot() const {
    return vars_.S(sword::kSubScriptFlag) != 0 ? kSubScriptSlot : kScenarioSlot;
}

// Clamps to the range 0 through kMaxCallDepth, so -3 gives 0; SetBlockDepth does the same with
// kMaxOpenBlocks.
void ScriptInterpreter::SetCallDepth(int depth) {
    callDepth_ = depth < 0 ? 0 : (depth > kMaxCallDepth ? kMaxCallDepth : depth);
}

void ScriptInterpreter::SetBlockDepth(int depth) {
    blockDepth_ = depth < 0 ? 0 : (depth > kMaxOpenBlocks ? kMaxOpenBlocks : depth);
}

void ScriptInterpreter::ClearStacks() {
    callDepth_ = 0;
    blockDepth_ = 0;
}

// ---- the step ----------------------------------------------------------------------------------

int ScriptInterpreter::Step() {
    // A stopped script stays put until something starts a script again.
    if (c_.gameMode == mode::kStopped) return 1;
    // Each of these early returns leaves the position untouched, so the same record runs on a
    // later call.
    if (host_.ScriptHeld()) return 1;
    // In roll mode a wait does not hold the script.
    if (c_.waitKind != wait::kNone && c_.gameMode != mode::kRoll) return 1;
    // The presentation-hold word picks which presentations block: 0 any, 1 only a movie or effect,
    // any other value none.
    switch (vars_.S(sword::kPresentationHold)) {
        case 0:
            if (c_.blockingPresentation != presentation::kNone) return 1;
            break;
        case 1:
            if (c_.blockingPresentation == presentation::kMovie ||
                c_.blockingPresentation == presentation::kEffect)
                return 1;
            break;
        default:
            break;
    }

    const int slotIndex = runningSlot();
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    // working_ and the status word expose the offset of the record about to run.
    working_ = s.position;
    vars_.SetS(sword::kWorkingPosition, static_cast<int32_t>(working_));

    Record r;
    if (ReadRecord(s.script.code, working_, r) != RecordStatus::kOk) {
        // The end of the code (or a damaged record): the script ends here as with END.
        r = Record{};
        r.offset = working_;
        r.line = s.line;
        r.kind = cmd::kEnd;
        // next equals the offset, so an END that fails here leaves the position at the end.
        r.next = working_;
        host_.TraceStep(slotIndex, s, r);
        return RunReturn(slotIndex, r);
    }
    s.line = r.line;
    // A false IF or LOOP sets skip_ to 1: a following BlockOpen still runs so RunBlockOpen can
    // jump over the block, while any other record is skipped alone and the host is not asked to
    // hold before it.
    const bool skipped = skip_ == 1 && r.kind != kRecordBlockOpen;
    if (!skipped && host_.HoldBeforeRecord(slotIndex, s, r)) return kStepHeldByHost;
    host_.TraceStep(slotIndex, s, r);

    if (skipped) {
        skip_ = 0;
        s.position = r.next;
        return 0;
    }
    return RunRecord(slotIndex, r);
}

// Returns 1 instead of 0 when the single-step word is set, so each record ends the run of steps.
int ScriptInterpreter::Finish(ScriptSlot& s, uint32_t position) {
    s.position = position;
    return vars_.S(sword::kSingleStep) != 0 ? 1 : 0;
}

int ScriptInterpreter::Stop(ScriptSlot& s, uint32_t position) {
    s.position = position;
    return 1;
}

// Setting kStopped makes every later Step return 1 until gameMode changes.
int ScriptInterpreter::StopScript(ScriptSlot& s, uint32_t position, std::string_view message) {
    ReportScriptError(kScriptRunTimeError, message);
    c_.gameMode = mode::kStopped;
    s.position = position;
    return 1;
}

bool ScriptInterpreter::EvaluateCondition(const ScriptSlot& s, const Record& r, size_t at) {
    // The expression is read from the record alone, never beyond it.
    std::span<const uint8_t> code(s.script.code.data(), r.next);
    // A condition without its end token inside the record is reported as a bad expression.
    return Evaluate(EvalMode::kCondition, code, at, vars_);
}

std::string ScriptInterpreter::StringOperand(const ScriptSlot& s, int32_t index) const {
    const std::string* text = s.script.String(index);
    // An index with no string gives empty text instead of failing.
    return text ? *text : std::string();
}

int ScriptInterpreter::RunRecord(int slotIndex, const Record& r) {
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    switch (r.kind) {
        case kRecordNop:
        case kRecordLabel:
        case kRecordSyntaxError:
            return Finish(s, r.next);
        case kRecordBlank:
            // In roll mode a Blank record is passed to the host like an unhandled command.
            if (c_.gameMode == mode::kRoll) break;
            return Finish(s, r.next);
        case kRecordDefine:
            // A Define record runs nothing here; it only sets the step credit.
            c_.stepCredit = 1;
            return Finish(s, r.next);
        case kRecordExpression: {
            // The span ends at the record's next offset, so the assignment cannot read into the
            // following record.
            std::span<const uint8_t> code(s.script.code.data(), r.next);
            size_t at = OperandStart(r);
            Evaluate(EvalMode::kAssign, code, at, vars_);
            return Finish(s, r.next);
        }
        case cmd::kIf:
        case cmd::kLoop:
            // A true condition clears skip_; a false one skips the next record or block, as Step
            // and RunBlockOpen show.
            skip_ = EvaluateCondition(s, r, OperandStart(r)) ? 0 : 1;
            return Finish(s, r.next);
        case cmd::kElse:
            // skip_ is 2 only when the IF's block was jumped over, which lets the ELSE branch run;
            // after a true IF it is 0 here, and the ELSE branch is skipped.
            skip_ = skip_ == 2 ? 0 : 1;
            return Finish(s, r.next);
        case kRecordBlockOpen:
            return RunBlockOpen(slotIndex, r);
        case kRecordBlockClose:
            return RunBlockClose(slotIndex, r);
        case kRecordChoice:
        case cmd::kBreak:
            return RunBlockExit(slotIndex, r);
        case cmd::kGo:
            return RunGo(slotIndex, r);
        case cmd::kJmp:
            return RunJump(slotIndex, r);
        case cmd::kCall:
            return RunCall(slotIndex, r);
        case cmd::kEnd:
            return RunReturn(slotIndex, r);
        case cmd::kCall2:
            return RunSubScript(slotIndex, r);
        case cmd::kStop:
            // STOP leaves skip mode in both the controls and its mirrored status word, and halts
            // stepping without changing gameMode.
            c_.skipMode = 0;
            vars_.SetS(sword::kSkipMirror, 0);
            return Stop(s, r.next);
        case kRecordSelect:
        case kRecordClickMap:
        case kRecordSwitch:
        case kRecordCjmp:
            return RunChoiceBlock(slotIndex, r);
        case kRecordPageWait:
            host_.PageWaitReached();
            // Both waits hold later Steps through waitKind until it is cleared, except in roll
            // mode.
            c_.waitKind = wait::kPageClick;
            return Stop(s, r.next);
        case kRecordLineWait:
        case cmd::kClick:
            c_.waitKind = wait::kClick;
            host_.ClickWaitReached(r.kind == kRecordLineWait);
            return Stop(s, r.next);
        case cmd::kSleep:
            return RunSleep(slotIndex, r);
        case cmd::kUntil:
            return RunUntil(slotIndex, r);
        case cmd::kGame:
            return Stop(s, r.next);
        default:
            break;
    }

    const uint32_t next = r.next;
    // kPositioned means the host has set the position itself, so none is written here.
    switch (host_.RunCommand(slotIndex, r)) {
        case CommandOutcome::kGoOn:
            return Finish(s, next);
        case CommandOutcome::kStop:
            return Stop(s, next);
        case CommandOutcome::kPositioned:
            return 1;
    }
    return Finish(s, next);
}

// ---- blocks ------------------------------------------------------------------------------------

int ScriptInterpreter::RunBlockOpen(int slotIndex, const Record& r) {
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    // The first operand byte is not used here; the next two give the offset a skipped block jumps
    // to.
    OperandReader in(r.operands);
    in.U8();
    const uint16_t target = in.U16();
    // Jumping over the block leaves blockDepth_ unchanged and sets skip_ to 2 so a following ELSE
    // runs its branch.
    if (skip_ == 1) {
        skip_ = 2;
        return Finish(s, target);
    }
    if (blockDepth_ >= kMaxOpenBlocks) return StopScript(s, r.next, kBlockNestError);
    blockDepth_ += 1;
    return Finish(s, r.next);
}

int ScriptInterpreter::RunBlockClose(int slotIndex, const Record& r) {
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    // A close with no open block is a nesting error that stops the script.
    if (blockDepth_ < 1) return StopScript(s, r.next, kBlockNestError);
    blockDepth_ -= 1;
    OperandReader in(r.operands);
    const uint8_t kind = in.U8();
    const uint16_t loop = in.U16();
    // A loop block jumps back to its stored offset once its depth is counted off; a short operand
    // list falls through to the next record.
    if (kind == static_cast<uint8_t>(BlockKind::kLoop) && in.ok()) return Finish(s, loop);
    return Finish(s, r.next);
}

// A Choice record reached while running a branch, and BREAK: leave the choice block of the
// current depth through its BlockClose record.
int ScriptInterpreter::RunBlockExit(int slotIndex, const Record& r) {
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    // blocks_ is indexed by depth, and RunChoiceBlock filled the entry of the depth it opened; a
    // block end of 0 means none was stored, so execution just moves on.
    const uint32_t end = blocks_[static_cast<size_t>(blockDepth_)].blockEnd;
    return Finish(s, end != 0 ? end : r.next);
}

// ---- jumps and calls ---------------------------------------------------------------------------

uint32_t ScriptInterpreter::LabelOffset(const ScriptSlot& s, std::string_view label) {
    // An empty label means the start of the script; a missing one is reported and also gives
    // offset 0.
    if (label.empty()) return 0;
    const int index = FindLabelIndex(s.script, label);
    if (index < 0) {
        ReportScriptError(kScriptRunTimeError, MissingLabel(label));
        return 0;
    }
    return s.script.label_offsets[static_cast<size_t>(index)];
}

bool ScriptInterpreter::LoadScriptIntoSlot(std::string_view name, int slotIndex) {
    if (slotIndex < 0 || slotIndex >= kScriptSlotCount) return false;
    // Names are upper-cased here, so slot names and call-stack names are stored in upper case.
    const std::string upper = SjisUpper(name);
    CompiledScript loaded;
    // The slot changes only after a successful load, so on failure it keeps its old script and
    // position.
    if (upper.empty() || !host_.LoadScript(upper, slotIndex, loaded)) {
        ReportScriptError(kScriptRunTimeError, ScriptNotFound(upper));
        return false;
    }
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    s.script = std::move(loaded);
    s.position = 0;
    s.name = upper;
    // For the scenario slot the call chain is logged: callers A and B followed by the new script C
    // give A, arrow, B, arrow, C.
    if (slotIndex == kScenarioSlot) {
        std::string chain;
        for (int i = 0; i < callDepth_; ++i) {
            chain += callStack_[static_cast<size_t>(i)].script;
            chain += kChainArrow;
        }
        chain += upper;
        host_.LogLine(kSequenceLogChannel, chain);
    }
    return true;
}

bool ScriptInterpreter::StartScript(std::string_view text, bool asCall) {
    // These three status words are cleared on every jump or call, even one that then fails.
    vars_.SetS(sword::kColourTint, 0);
    vars_.SetS(sword::kForcedAutoRead, 0);
    vars_.SetS(sword::kColourNegative, 0);

    std::string name, label;
    SplitScriptTarget(text, name, label);
    ScriptSlot& s = slots_[kScenarioSlot];

    const int savedCallDepth = callDepth_;
    const int savedBlockDepth = blockDepth_;
    // A call saves the caller's name, its current position and its block depth; RunCall moves that
    // position past the CALL before calling here.
    if (asCall) {
        if (callDepth_ >= kMaxCallDepth) {
            ReportScriptError(kScriptRunTimeError, kCallNestError);
            return false;
        }
        CallLevel& level = callStack_[static_cast<size_t>(callDepth_)];
        level.script = s.name;
        level.returnPosition = s.position;
        level.blockDepth = blockDepth_;
        callDepth_ += 1;
    } else {
        // A plain jump discards all call levels and open blocks.
        callDepth_ = 0;
        blockDepth_ = 0;
    }

    // LoadScriptIntoSlot has already reported the load failure; this adds the message naming the
    // missing script.
    if (!LoadScriptIntoSlot(name, kScenarioSlot)) {
        ReportScriptError(kScriptRunTimeError, MissingScript(SjisUpper(name)));
        // A failed jump or call leaves the stacks as they were.
        callDepth_ = savedCallDepth;
        blockDepth_ = savedBlockDepth;
        return false;
    }
    s.position = LabelOffset(s, label);
    // waitKind is cleared so the new script is not held by a wait set before the jump.
    c_.waitKind = wait::kNone;
    return true;
}

bool ScriptInterpreter::GoToLabel(std::string_view label) {
    ScriptSlot& s = slots_[kScenarioSlot];
    const int index = FindLabelIndex(s.script, label);
    if (index < 0) {
        ReportScriptError(kScriptRunTimeError, MissingLabel(label));
        return false;
    }
    s.position = s.script.label_offsets[static_cast<size_t>(index)];
    return true;
}

void ScriptInterpreter::FindRecordByLine(uint16_t line) {
    ScriptSlot& s = slots_[kScenarioSlot];
    RecordWalker walker(s.script.code);
    Record r;
    while (walker.Next(r)) {
        if (r.line >= line) {
            s.position = r.offset;
            return;
        }
    }
    s.position = static_cast<uint32_t>(walker.offset());
}

int ScriptInterpreter::RunJump(int slotIndex, const Record& r) {
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    OperandReader in(r.operands);
    // A zero flag byte refreshes the scene memory before the jump.
    const bool chain = in.U8() != 0;
    const std::string target = StringOperand(s, in.StringIndex());
    if (!chain) host_.RefreshSceneMemory();
    // The position moves past the JMP first, so a failed jump or a recollection end continues
    // after it.
    s.position = r.next;
    if (vars_.S(sword::kPlayKind) == play_kind::kRecollection) {
        host_.EndRecollection();
        return 1;
    }
    // Jumps always load into the scenario slot, whichever slot ran the record; only a successful
    // start resets the line.
    if (StartScript(target, false)) slots_[kScenarioSlot].line = 0;
    host_.ResetSpriteLayout();
    return Finish(slots_[kScenarioSlot], slots_[kScenarioSlot].position);
}

int ScriptInterpreter::RunCall(int slotIndex, const Record& r) {
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    OperandReader in(r.operands);
    const std::string target = StringOperand(s, in.StringIndex());
    // This must precede StartScript, which saves the slot's position as the return point.
    s.position = r.next;
    StartScript(target, true);
    host_.ResetSpriteLayout();
    return Finish(slots_[kScenarioSlot], slots_[kScenarioSlot].position);
}

int ScriptInterpreter::RunGo(int slotIndex, const Record& r) {
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    OperandReader in(r.operands);
    const std::string label = StringOperand(s, in.StringIndex());
    // The label is looked up in the running script only; a missing one is reported and execution
    // moves on.
    const int index = FindLabelIndex(s.script, label);
    if (index < 0) {
        ReportScriptError(kScriptRunTimeError, MissingLabel(label));
        return Finish(s, r.next);
    }
    // The block depth goes back to the one the current script was entered with.
    // (A call level restored from a save may hold any depth: SetBlockDepth keeps it in range.)
    SetBlockDepth(callDepth_ > 0 ? callStack_[static_cast<size_t>(callDepth_ - 1)].blockDepth : 0);
    return Finish(s, s.script.label_offsets[static_cast<size_t>(index)]);
}

int ScriptInterpreter::RunReturn(int slotIndex, const Record& r) {
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    // An END in the sub-script slot only clears the flag; the next Step then runs the scenario
    // slot from its saved position.
    if (vars_.S(sword::kSubScriptFlag) != 0) {
        subScriptName_.clear();
        vars_.SetS(sword::kSubScriptFlag, 0);
        return 0;
    }
    // In recollection play, returning from the first call level ends the recollection instead.
    if (callDepth_ == 1 && vars_.S(sword::kPlayKind) == play_kind::kRecollection) {
        host_.EndRecollection();
        return 1;
    }
    host_.ClearSaveThumbnail();
    // An END with no call level is a nesting error and stops the script.
    if (callDepth_ == 0) return StopScript(s, r.next, kReturnNestError);

    const CallLevel level = callStack_[static_cast<size_t>(callDepth_ - 1)];
    // Both depths drop before the reload, so the logged chain ends with the caller.
    SetBlockDepth(level.blockDepth);
    callDepth_ -= 1;
    if (!LoadScriptIntoSlot(level.script, kScenarioSlot)) {
        // The caller is gone: there is nowhere sound to return to.
        c_.gameMode = mode::kStopped;
        return 1;
    }
    // The reload puts the position at 0, so the saved return position is set after it.
    slots_[kScenarioSlot].position = level.returnPosition;
    return 1;
}

int ScriptInterpreter::RunSubScript(int slotIndex, const Record& r) {
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    OperandReader in(r.operands);
    const std::string text = StringOperand(s, in.StringIndex());
    // The running slot moves past CALL2 first; on a failed load, 0 is returned and that slot goes
    // on from there.
    s.position = r.next;
    subScriptName_ = text;
    std::string name, label;
    SplitScriptTarget(text, name, label);
    if (!LoadScriptIntoSlot(name, kSubScriptSlot)) {
        ReportScriptError(kScriptRunTimeError, MissingScript(SjisUpper(name)));
        subScriptName_.clear();
        return 0;
    }
    ScriptSlot& sub = slots_[kSubScriptSlot];
    sub.position = LabelOffset(sub, label);
    // The flag set last makes the next Step run the sub-script slot.
    vars_.SetS(sword::kSubScriptFlag, 1);
    return 0;
}

// ---- choice blocks -----------------------------------------------------------------------------

int ScriptInterpreter::RunChoiceBlock(int slotIndex, const Record& r) {
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    host_.HideLeftoverNamePlate();
    cancelTarget_ = 0;
    enabled_.fill(false);
    if (blockDepth_ >= kMaxOpenBlocks) return StopScript(s, r.next, kBlockNestError);
    // The block's BlockOpen record is never run; its depth is added here.
    blockDepth_ += 1;
    ChoiceBlockState& block = blocks_[static_cast<size_t>(blockDepth_)];
    block.listed.clear();

    OperandReader in(r.operands);
    int32_t preset = 0;
    std::string clickMap;
    // Select and Cjmp may name a variable whose value preselects a choice, 1-based, with 0 leaving
    // the choice to the player; Cjmp adds one so its value is 0-based, and a value of 2 picks the
    // third table entry.
    if (r.kind == kRecordSelect || r.kind == kRecordCjmp) {
        const uint16_t ref = in.ValueRef();
        if (ref != kNoValueRef) preset = vars_.ReadVariable(ref);
        if (r.kind == kRecordCjmp) preset += 1;
    } else if (r.kind == kRecordClickMap) {
        clickMap = StringOperand(s, in.StringIndex());
    }
    const ChoiceTable table = in.Choices();

    int firstHeld = -1;
    // Each table entry must lead to a Choice record; its condition follows the choice text's
    // string index, and a condition that is only the end token holds without being evaluated.
    for (size_t i = 0; i < table.targets.size(); ++i) {
        Record choice;
        if (ReadRecord(s.script.code, table.targets[i], choice) != RecordStatus::kOk ||
            choice.kind != kRecordChoice) {
            continue;  // a damaged table entry is a disabled choice
        }
        OperandReader ops(choice.operands);
        const std::string text = StringOperand(s, ops.StringIndex());
        const size_t condition = OperandStart(choice) + 2;
        const bool bareEnd =
            ops.ok() && ops.remaining() > 0 && choice.operands[ops.pos()] == kTokEnd;
        const bool holds = bareEnd || EvaluateCondition(s, choice, condition);
        if (!holds) continue;
        // firstHeld counts entries beyond the listing limit too, so a Switch can still branch to
        // them.
        if (firstHeld < 0) firstHeld = static_cast<int>(i);
        // Entries past kMaxListedChoices are not listed, nor is one whose text reads CANCEL in any
        // case, which becomes the cancel target instead.
        if (i >= static_cast<size_t>(kMaxListedChoices)) continue;
        if (SjisUpper(text) == "CANCEL") {
            cancelTarget_ = choice.next;
            continue;
        }
        // enabled_ is indexed by table position, while listed holds only the listed entries in
        // order, so their indexes differ once one is left out.
        enabled_[i] = true;
        block.listed.push_back({text, choice.next});
    }
    block.blockEnd = table.block_end;

    // A Switch never asks the player: it takes the first choice whose condition holds, or leaves
    // the block when none does; firstHeld only names entries whose record read as a Choice.
    if (r.kind == kRecordSwitch) {
        if (firstHeld < 0) return Finish(s, table.block_end);
        Record choice;
        ReadRecord(s.script.code, table.targets[static_cast<size_t>(firstHeld)], choice);
        return Finish(s, choice.next);
    }
    // A preset picks a table entry by position regardless of its condition; an index out of range
    // or a damaged entry falls through to asking the player.
    if (preset != 0) {
        const int64_t index = static_cast<int64_t>(preset) - 1;
        Record choice;
        if (index >= 0 && static_cast<uint64_t>(index) < table.targets.size() &&
            ReadRecord(s.script.code, table.targets[static_cast<size_t>(index)], choice) ==
                RecordStatus::kOk &&
            choice.kind == kRecordChoice) {
            return Finish(s, choice.next);
        }
    }

    // The position rests after the block record until TakeChoice or TakeCancel sets a branch and
    // puts gameMode back to kScript.
    s.position = r.next;
    if (r.kind == kRecordClickMap)
        host_.OpenClickMap(clickMap, block);
    else
        host_.OpenChoices(block);
    c_.stepCredit = 0;
    c_.stepBreak = 1;
    return 1;
}

bool ScriptInterpreter::TakeChoice(size_t index) {
    // The index counts entries of the listed order in the block at the current depth, not table
    // positions, so this must be called while the choice block is still innermost.
    const ChoiceBlockState& block = blocks_[static_cast<size_t>(blockDepth_)];
    if (index >= block.listed.size()) return false;
    slot(runningSlot()).position = block.listed[index].target;
    c_.gameMode = mode::kScript;
    return true;
}

bool ScriptInterpreter::TakeCancel() {
    // A target of 0 means the block had no CANCEL choice.
    if (cancelTarget_ == 0) return false;
    slot(runningSlot()).position = cancelTarget_;
    c_.gameMode = mode::kScript;
    return true;
}

// ---- waits
// ---------------------------------------------------------------------------------------

int ScriptInterpreter::RunSleep(int slotIndex, const Record& r) {
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    OperandReader in(r.operands);
    const int millis = in.I16();
    // The pause is skipped while fast-forwarding, by skip mode or the shorten-effects setting,
    // unless the effects-in-fast-forward word keeps it; the script stops either way.
    const bool fastForward = c_.skipMode != 0 || vars_.G(gword::kShortenEffects) != 0;
    if (vars_.S(sword::kEffectsInFastForward) != 0 || !fastForward) {
        c_.scriptPauseMillis = millis;
        if (c_.gameMode == mode::kRoll) host_.RollPause(millis);
    }
    return Stop(s, r.next);
}

int ScriptInterpreter::RunUntil(int slotIndex, const Record& r) {
    ScriptSlot& s = slots_[static_cast<size_t>(slotIndex)];
    // In skip mode the wait is dropped and the next record runs at once.
    if (c_.skipMode != 0) return Finish(s, r.next);
    OperandReader in(r.operands);
    const bool zooming = vars_.S(sword::kBgSteps) != 0;
    // Mode 0 always sets a wait, the countdown while the background-steps word is nonzero and
    // otherwise voice and effect; modes 1 to 3 wait only while their voice, effect or countdown is
    // active, and other values set none. Every mode stops stepping.
    switch (in.U8()) {
        case 0:
            c_.waitKind = zooming ? wait::kCountdown : wait::kVoiceAndEffect;
            break;
        case 1:
            if (host_.VoicePlaying()) c_.waitKind = wait::kVoice;
            break;
        case 2:
            if (host_.EffectPlaying()) c_.waitKind = wait::kEffect;
            break;
        case 3:
            if (zooming) c_.waitKind = wait::kCountdown;
            break;
        default:
            break;
    }
    return Stop(s, r.next);
}

}  // namespace velt
