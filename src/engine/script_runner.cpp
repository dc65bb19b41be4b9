/*
 * Adapts the engine to the script interpreter. The runner builds its ScriptInterpreter with itself
 * as host and the engine state's step fields as controls, and most host calls forward to a single
 * engine part. Loading checks the containers left by a reload before the archive's, but still asks
 * the loader first, since the archive entry keeps giving the read-flag base. The trace file opened
 * in the constructor is written once per step and closed by the destructor.
 */
#include "engine/script_runner.h"

#include "base/encoding.h"
#include "engine/engine.h"
#include "engine/player_aids.h"
#include "engine/script_commands.h"
#include "script/command_table.h"
#include "script/container.h"

namespace velt {

ScriptRunner::ScriptRunner(Engine& engine, const std::filesystem::path& traceFile)
    : engine_(engine),
      interp_(*this, engine.vars(),
              StepControls{engine.state().gameMode, engine.state().waitKind,
                           engine.state().blockingPresentation, engine.state().stepCredit,
                           engine.state().stepBreak, engine.state().scriptPauseMillis,
                           engine.state().skipMode}) {
    // If fopen fails, trace_ stays null and no trace is written.
    if (!traceFile.empty()) trace_ = std::fopen(traceFile.c_str(), "w");
}

ScriptRunner::~ScriptRunner() {
    if (trace_) std::fclose(trace_);
}

bool ScriptRunner::LoadScript(std::string_view name, int slot, CompiledScript& out) {
    ResourceLoader* loader = engine_.loader();
    if (!loader) return false;
    CompiledScriptEntry entry;
    // The loader is asked even for a replaced script. Zero means found.
    const bool found = loader->LoadCompiledScript(name, slot, &entry) == 0;
    if (!replaced_.empty()) {
        const auto it = replaced_.find(std::string(name));
        // A replaced container that cannot be read fails the load rather than falling back to the
        // archive.
        if (it != replaced_.end()) return ReadContainer(it->second, out).ok;
    }
    if (!found) return false;
    const ContainerReadResult read = ReadContainer(entry.container, out);
    // Only archive containers are reported as damaged, with the loader's entry and the read error.
    if (!read.ok) loader->ReportDamaged(entry.entry, read.error);
    return read.ok;
}

void ScriptRunner::ReplaceScript(const std::string& upperName, std::vector<uint8_t> container) {
    // A later reload of the same name overwrites the earlier one.
    replaced_[upperName] = std::move(container);
}

std::vector<uint8_t> ScriptRunner::CurrentContainer(const std::string& upperName) {
    const auto it = replaced_.find(upperName);
    // Returned as a copy, so the caller may move it away.
    if (it != replaced_.end()) return it->second;
    ResourceLoader* loader = engine_.loader();
    CompiledScriptEntry entry;
    // The scratch slot nobody runs: no read-flag base changes.
    if (!loader || loader->LoadCompiledScript(upperName, 2, &entry) != 0) return {};
    return std::move(entry.container);
}

void ScriptRunner::LogLine(int channel, std::string_view text) {
    engine_.logs().LogLine(channel, text);
}

bool ScriptRunner::ScriptHeld() {
    // The script is held while any one of the three parts wants it held.
    return engine_.scene().MangaInteractionActive() || engine_.systemMenu().SideMenuOpen() ||
           engine_.messageWindow().HoldsScript();
}

// The host's "held" code must equal the interpreter's, as the values pass between them unchanged.
static_assert(kStepHeldByHost == kStepHeld);

bool ScriptRunner::HoldBeforeRecord(int slot, const ScriptSlot& s, const Record& r) {
    const Engine::RecordGate& gate = engine_.recordGate();
    // With no gate installed, nothing is ever held.
    return gate && gate(slot, s, r);
}

void ScriptRunner::TraceStep(int slot, const ScriptSlot& s, const Record& r) {
    if (!trace_) return;
    // One line per step: frame, slot, script name as UTF-8, the record's line as stored, and kind
    // name, e.g. "120 0 START 5 Text".
    std::fprintf(trace_, "%d %d %s %u %s\n", engine_.state().frameCounter, slot,
                 SjisToUtf8Lossy(s.name).c_str(), static_cast<unsigned>(r.line),
                 RecordKindName(r.kind).c_str());
}

bool ScriptRunner::VoicePlaying() {
    return engine_.sound().IsVoicePlaying();
}
bool ScriptRunner::EffectPlaying() {
    return engine_.sound().IsEffectPlaying();
}
// The duration is not used; roll mode decides the pause itself.
void ScriptRunner::RollPause(int /*millis*/) {
    engine_.rollMode().RollPause();
}

CommandOutcome ScriptRunner::RunCommand(int slot, const Record& r) {
    // A CommandCall is built per record and the command registry dispatches it by kind.
    CommandCall call(engine_, interp_, slot, r);
    return engine_.commands().Run(call);
}

void ScriptRunner::RefreshSceneMemory() {
    // Background voices are released along with the scene memory.
    engine_.scene().RefreshSceneMemory();
    engine_.sound().ReleaseBackgroundVoices();
}
void ScriptRunner::ResetSpriteLayout() {
    engine_.scene().ResetSpriteLayout();
}
void ScriptRunner::EndRecollection() {
    engine_.EndRecollection();
}
void ScriptRunner::ClearSaveThumbnail() {
    engine_.saveService().ClearSaveThumbnail();
}
void ScriptRunner::HideLeftoverNamePlate() {
    engine_.messageWindow().HideLeftoverNamePlate();
}
void ScriptRunner::OpenChoices(const ChoiceBlockState& block) {
    engine_.choices().Open(block);
}
void ScriptRunner::OpenClickMap(std::string_view name, const ChoiceBlockState& block) {
    engine_.choices().OpenClickMap(name, block);
}
void ScriptRunner::PageWaitReached() {
    engine_.messageWindow().PageWaitReached();
    // Player aids are told a page was shown, after the message window.
    engine_.aids().PageShown();
}
void ScriptRunner::ClickWaitReached(bool lineWait) {
    engine_.messageWindow().ClickWaitReached(lineWait);
}
void ScriptRunner::RunDueVoiceEvents() {
    engine_.sound().RunDueVoiceEvents();
}

std::string DumpNonZeroVariables(const VariableStore& vars) {
    // Zero values are skipped, so a cleared store dumps as "". F and E go through TestF/TestE,
    // reading the flag result as 0 or 1.
    const VariableBanks& b = vars.banks();
    std::string out;
    auto line = [&](char bank, size_t index, int64_t value) {
        // E.g. V10 holding 5 appends "V10=5\n".
        if (value != 0) out += bank + std::to_string(index) + "=" + std::to_string(value) + "\n";
    };
    for (size_t i = 0; i < b.v.size(); ++i) line('V', i, b.v[i]);
    for (size_t i = 0; i < kBankFSize; ++i) line('F', i, vars.TestF(i));
    for (size_t i = 0; i < kBankESize; ++i) line('E', i, vars.TestE(i));
    for (size_t i = 0; i < b.d.size(); ++i) line('D', i, b.d[i]);
    for (size_t i = 0; i < b.r.size(); ++i) line('R', i, b.r[i]);
    for (size_t i = 0; i < b.s.size(); ++i) line('S', i, b.s[i]);
    for (size_t i = 0; i < b.l.size(); ++i) line('L', i, b.l[i]);
    for (size_t i = 0; i < b.g.size(); ++i) line('G', i, b.g[i]);
    return out;
}

}  // namespace velt
