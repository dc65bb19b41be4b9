// The engine's side of the interpreter: it installs the script interpreter into the frame loop,
// loads compiled scripts from the archives, hands the interpreter's requests to the subsystems,
// feeds the sequence log and, in headless runs, writes one trace line per step.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "game/subsystems.h"
#include "script/interpreter.h"

namespace velt {

class Engine;

class ScriptRunner : public Interpreter, public ScriptHost {
  public:
    // `traceFile` empty: no trace.
    ScriptRunner(Engine& engine, const std::filesystem::path& traceFile);
    ~ScriptRunner() override;
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    ScriptInterpreter& core() { return interp_; }

    // A script reloaded from its source replaces the archive's for the rest of the run (the
    // archive entry still gives its read-flag base).
    void ReplaceScript(const std::string& upperName, std::vector<uint8_t> container);
    // The container a load of `upperName` reads now; empty when there is none.
    std::vector<uint8_t> CurrentContainer(const std::string& upperName);

    // Interpreter (the frame loop's view).
    int Step() override { return interp_.Step(); }
    void ClearStacks() override { interp_.ClearStacks(); }
    bool StartScript(const std::string& sjisName) override {
        return interp_.StartScript(sjisName, false);
    }

    // ScriptHost (the interpreter's view of the engine).
    bool LoadScript(std::string_view name, int slot, CompiledScript& out) override;
    void LogLine(int channel, std::string_view text) override;
    bool ScriptHeld() override;
    bool HoldBeforeRecord(int slot, const ScriptSlot& s, const Record& r) override;
    void TraceStep(int slot, const ScriptSlot& s, const Record& r) override;
    bool VoicePlaying() override;
    bool EffectPlaying() override;
    void RollPause(int millis) override;
    CommandOutcome RunCommand(int slot, const Record& r) override;
    void RefreshSceneMemory() override;
    void ResetSpriteLayout() override;
    void EndRecollection() override;
    void ClearSaveThumbnail() override;
    void HideLeftoverNamePlate() override;
    void OpenChoices(const ChoiceBlockState& block) override;
    void OpenClickMap(std::string_view name, const ChoiceBlockState& block) override;
    void PageWaitReached() override;
    void ClickWaitReached(bool lineWait) override;
    void RunDueVoiceEvents() override;
    // The voice events are the sound part's, which reports them itself.
    int QuietFrames() override { return kQuietForever; }

  private:
    Engine& engine_;
    ScriptInterpreter interp_;
    std::FILE* trace_ = nullptr;
    std::map<std::string, std::vector<uint8_t>> replaced_;
};

// Every non-zero variable of the banks V, F, E, D, R, S, L and G as "V10=5", one per line, bank
// by bank in that order and by index within a bank.
std::string DumpNonZeroVariables(const VariableStore& vars);

}  // namespace velt
