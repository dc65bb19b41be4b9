// The script interpreter: the four script slots, the step that runs one record, control flow
// (jumps, calls, labels, IF/ELSE, blocks, loops, choice blocks), the waiting records and the
// error reporter. Everything outside the script language (layers, text, sound, the choice
// presenter, logs, the archives) is reached through ScriptHost, which the engine implements and
// tests fake, so the interpreter runs without a window.
//
// Decisions where the script format leaves a case open:
//  - An eleventh nested CALL is refused: "コールのネストが10段を超えた" is reported and the script
//    goes on after the CALL, as after a call to a missing script.
//  - A choice block lists at most 30 choices; later choices are never shown or enabled, but a
//    SWITCH case or a preset may still select them (those go straight to the Choice record).
//  - A preset outside 1..count shows the choices as if there were no preset.
//  - JMP, CHAIN, CALL and CALL2 to a label the script lacks report "ラベル:" + label and start
//    the script at offset 0.
//  - A block (or choice block) deeper than 10 levels reports "ブロックネストエラー。停止します。"
//    and stops the script (game mode 0), as a BlockClose without an open block does.
//  - Running off the end of the code (or into a damaged record) counts as END.
//  - RETURN whose caller can no longer be loaded reports it and stops the script.
//  - S12 = 1 holds the script only while a blocking presentation of kind 1 or 2 runs.
//  - A step that stops the script (game mode 0) also ends the frame's stepping, and a stopped
//    script runs nothing until a script is started again.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/container.h"
#include "script/records.h"
#include "script/state_words.h"

namespace velt {

class VariableStore;
class ScriptInterpreter;

inline constexpr int kScriptSlotCount = 4;
inline constexpr int kScenarioSlot = 0;
inline constexpr int kSubScriptSlot = 1;  // CALL2 sub-scripts and definition tables
inline constexpr int kConditionSlot = 3;  // scratch slot for condition texts
inline constexpr int kMaxCallDepth = 10;
inline constexpr int kMaxOpenBlocks = 10;
inline constexpr int kMaxListedChoices = 30;

// Error kinds of the script error reporter.
inline constexpr int kScriptRunTimeError = 1;
inline constexpr int kScriptCompileError = 2;

// Step's answer when the host held the script before a record (see HoldBeforeRecord).
inline constexpr int kStepHeldByHost = -1;

// Debug log channel that receives the chain of scripts loaded into slot 0.
inline constexpr int kSequenceLogChannel = 4;

struct ScriptSlot {
    CompiledScript script;
    uint32_t position = 0;  // offset of the next record to run
    uint16_t line = 0;      // source line of the record being run
    std::string name;       // upper case
};

struct CallLevel {
    std::string script;  // the caller
    uint32_t returnPosition = 0;
    int blockDepth = 0;  // block depth at the time of the call
    int32_t extra = 0;   // kept only for saves
};

struct ListedChoice {
    std::string text;     // Shift_JIS
    uint32_t target = 0;  // where the branch starts (just after its Choice record)
};

// What a choice block entered at one depth left behind.
struct ChoiceBlockState {
    uint32_t blockEnd = 0;  // offset of the block's BlockClose record; 0 = none
    std::vector<ListedChoice> listed;
};

// The frame-loop words of the engine's GameState that the interpreter reads and writes.
struct StepControls {
    int32_t& gameMode;
    int32_t& waitKind;
    int32_t& blockingPresentation;
    int32_t& stepCredit;
    int32_t& stepBreak;
    int32_t& scriptPauseMillis;
    int32_t& skipMode;
};

// What a command handler asks of the step.
enum class CommandOutcome : uint8_t {
    kGoOn,        // the position moves past the record; the next record may run this frame
    kStop,        // the position moves past the record and stepping ends for this frame
    kPositioned,  // the handler placed the script itself (a load, a jump); stepping ends
};

class ScriptHost {
  public:
    virtual ~ScriptHost() = default;

    // Reads the compiled script `name` (upper case) for `slot`; false when it is missing or
    // damaged. Loading for slot 0 also makes the script's read-flag base the current one.
    virtual bool LoadScript(std::string_view name, int slot, CompiledScript& out) = 0;
    // Script errors (kind 1 run-time, 2 compile). The engine discards them.
    virtual void ReportScriptError(int /*kind*/, std::string_view /*message*/) {}
    // A line (Shift_JIS) for a debug log channel.
    virtual void LogLine(int /*channel*/, std::string_view /*text*/) {}
    // True while something outside holds the script: a manga-symbol interaction, the system menu
    // owning input, or the message window fading in or out.
    virtual bool ScriptHeld() { return false; }
    // Asked before a record runs (one that is not being skipped): true holds the script there,
    // running nothing, and Step answers kStepHeldByHost. The script debugger's breakpoints.
    virtual bool HoldBeforeRecord(int /*slot*/, const ScriptSlot& /*s*/, const Record& /*r*/) {
        return false;
    }
    // Called before each record runs (traces, debug overlays).
    virtual void TraceStep(int /*slot*/, const ScriptSlot& /*s*/, const Record& /*r*/) {}

    // Every record that is neither control flow nor a wait (Text, Speaker, BG, ...), and Blank
    // in roll mode.
    virtual CommandOutcome RunCommand(int /*slot*/, const Record& /*r*/) {
        return CommandOutcome::kGoOn;
    }

    // Pieces of other subsystems that control records use.
    virtual void RefreshSceneMemory() {}     // JMP, before the jump
    virtual void ResetSpriteLayout() {}      // after JMP, CHAIN and CALL
    virtual void EndRecollection() {}        // JMP or the last RETURN of a recollection replay
    virtual void ClearSaveThumbnail() {}     // RETURN
    virtual void HideLeftoverNamePlate() {}  // entering a choice block
    // The choice presenter (SELECT) and the click map (CLICKMAP). They later place slot 0 with
    // TakeChoice / TakeCancel (or SetPosition) and return to game mode 1.
    virtual void OpenChoices(const ChoiceBlockState& /*block*/) {}
    virtual void OpenClickMap(std::string_view /*name*/, const ChoiceBlockState& /*block*/) {}
    // Page and click waits prime the automatic-mode countdown (message window).
    virtual void PageWaitReached() {}
    virtual void ClickWaitReached(bool /*lineWait*/) {}
    virtual bool VoicePlaying() { return false; }
    virtual bool EffectPlaying() { return false; }
    virtual void RollPause(int /*millis*/) {}
};

class ScriptInterpreter {
  public:
    ScriptInterpreter(ScriptHost& host, VariableStore& vars, StepControls controls);
    ScriptInterpreter(const ScriptInterpreter&) = delete;
    ScriptInterpreter& operator=(const ScriptInterpreter&) = delete;

    // Runs one record of slot 0 (slot 1 while a sub-script runs). 1: stop stepping this frame.
    int Step();

    // Starts `text` ("NAME" or "NAME:LABEL") in slot 0, as a jump (the call stack and block
    // depth are emptied) or as a call (the current script, position and block depth are pushed).
    // False when the script is missing (or the call stack is full); nothing changes then.
    bool StartScript(std::string_view text, bool asCall);
    // Loads a script into a slot at position 0; false when missing. Loading into slot 0 logs the
    // call chain on the sequence channel.
    bool LoadScriptIntoSlot(std::string_view name, int slot);
    // Places slot 0 at a label; false (reported) when the script has no such label.
    bool GoToLabel(std::string_view label);
    // Places slot 0 at the first record whose line is at least `line`.
    void FindRecordByLine(uint16_t line);
    void ReportScriptError(int kind, std::string_view message);

    // The presenter's answer: continue at listed choice `index` of the open block, or at its
    // cancel target. False when there is no such choice (or no cancel target).
    bool TakeChoice(size_t index);
    bool TakeCancel();

    // Empties the call stack and the block state (a dropped script file).
    void ClearStacks();

    // ---- state, for saves, the debug overlay and tests ----
    ScriptSlot& slot(int n) { return slots_.at(static_cast<size_t>(n)); }
    const ScriptSlot& slot(int n) const { return slots_.at(static_cast<size_t>(n)); }
    // The slot that Step runs.
    int runningSlot() const;
    void SetPosition(int slotIndex, uint32_t position) { slot(slotIndex).position = position; }
    uint32_t workingPosition() const { return working_; }

    int callDepth() const { return callDepth_; }
    CallLevel& callLevel(int n) { return callStack_.at(static_cast<size_t>(n)); }
    const CallLevel& callLevel(int n) const { return callStack_.at(static_cast<size_t>(n)); }
    void SetCallDepth(int depth);
    int blockDepth() const { return blockDepth_; }
    void SetBlockDepth(int depth);
    ChoiceBlockState& choiceBlock(int depth) { return blocks_.at(static_cast<size_t>(depth)); }
    const ChoiceBlockState& choiceBlock(int depth) const {
        return blocks_.at(static_cast<size_t>(depth));
    }
    bool choiceEnabled(size_t i) const { return i < enabled_.size() && enabled_[i]; }
    uint32_t cancelTarget() const { return cancelTarget_; }
    int skipState() const { return skip_; }
    const std::string& subScriptName() const { return subScriptName_; }

  private:
    int RunRecord(int slotIndex, const Record& r);
    int Finish(ScriptSlot& s, uint32_t position);
    int Stop(ScriptSlot& s, uint32_t position);
    int StopScript(ScriptSlot& s, uint32_t position, std::string_view message);
    bool EvaluateCondition(const ScriptSlot& s, const Record& r, size_t at);
    std::string StringOperand(const ScriptSlot& s, int32_t index) const;
    // Offset of `label` in a slot's script; reports and gives 0 when it is missing.
    uint32_t LabelOffset(const ScriptSlot& s, std::string_view label);

    int RunJump(int slotIndex, const Record& r);
    int RunCall(int slotIndex, const Record& r);
    int RunGo(int slotIndex, const Record& r);
    int RunReturn(int slotIndex, const Record& r);
    int RunSubScript(int slotIndex, const Record& r);
    int RunChoiceBlock(int slotIndex, const Record& r);
    int RunBlockOpen(int slotIndex, const Record& r);
    int RunBlockClose(int slotIndex, const Record& r);
    int RunBlockExit(int slotIndex, const Record& r);
    int RunSleep(int slotIndex, const Record& r);
    int RunUntil(int slotIndex, const Record& r);

    ScriptHost& host_;
    VariableStore& vars_;
    StepControls c_;

    std::array<ScriptSlot, kScriptSlotCount> slots_;
    uint32_t working_ = 0;
    int skip_ = 0;  // 0 run, 1 skip the next record or block, 2 a block was just skipped

    int callDepth_ = 0;
    std::array<CallLevel, kMaxCallDepth> callStack_;

    int blockDepth_ = 0;
    std::array<ChoiceBlockState, kMaxOpenBlocks + 1> blocks_;
    std::array<bool, kMaxListedChoices> enabled_{};
    uint32_t cancelTarget_ = 0;

    std::string subScriptName_;
};

// True for the record kinds the interpreter runs itself: control flow, blocks, choice-block
// headers and waits. Every other kind (and Blank in roll mode) goes to ScriptHost::RunCommand.
bool InterpreterRunsKind(uint8_t kind);

// Splits "NAME:LABEL" at the first ":"; the label is empty when there is none.
void SplitScriptTarget(std::string_view text, std::string& name, std::string& label);

}  // namespace velt
