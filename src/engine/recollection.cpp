// Recollection replays: a scene played again from the gallery or the selection tree, and the way
// back when it ends.
#include <string>
#include <utility>

#include "engine/engine.h"
#include "engine/script_runner.h"
#include "engine/system_commands.h"
#include "scene/scene.h"
#include "script/run_states.h"
#include "script/state_words.h"
#include "text/message_window.h"

namespace velt {

bool Engine::StartRecollection(const std::string& target, RecollectionReturn back) {
    ScriptRunner* runner = parts_.runner;
    if (!runner) return false;
    const size_t dot = target.find('.');
    const std::string name = target.substr(0, dot);
    if (!runner->core().StartScript(name, true)) return false;
    if (TextWindow* window = parts_.window) window->text().backlog().Clear();
    SetPlayKind(play_kind::kRecollection);
    vars_.SetS(sword::kWindowShown, 0);
    if (dot != std::string::npos) runner->core().GoToLabel(target.substr(dot + 1));
    state_.waitKind = wait::kNone;
    if (Scene* scene = parts_.scene) scene->SetBackground("S000", 3, false);
    recollection_ = std::move(back);
    systemMenu_->BuildWindowMenu();
    return true;
}

void Engine::EndRecollection() {
    std::optional<RecollectionReturn> back = std::move(recollection_);
    recollection_.reset();
    ScriptRunner* runner = parts_.runner;
    if (!back || !runner) {
        // A replay nobody started (S1 written by a script): there is no place to go back to.
        GoToTitle(*this);
        return;
    }
    ScriptInterpreter& core = runner->core();
    core.SetCallDepth(0);
    ResetScene();
    SetPlayKind(play_kind::kNone);
    if (Scene* scene = parts_.scene) {
        scene->SetBackground("S000", 0, false);
        scene->ClearSprites(1);
    }
    vars_.SetS(sword::kSkipMirror, 0);
    if (core.StartScript(back->script, false)) {
        core.SetBlockDepth(back->blockDepth);
        core.SetPosition(kScenarioSlot, back->position);
    }
    state_.waitKind = wait::kNone;
    vars_.SetS(sword::kWindowShown, 0);
    systemMenu_->BuildWindowMenu();
    if (back->reopen) back->reopen();
}

}  // namespace velt
