#include <memory>

#include "engine/engine.h"
#include "engine/script_runner.h"
#include "engine/standard_subsystems.h"
#include "scene/scene.h"
#include "script/expression.h"
#include "sound/sound.h"
#include "text/choices.h"
#include "text/glyph_system.h"
#include "text/message_window.h"

namespace velt {

namespace {

// Every piece is looked up when it is used: the interpreter is made after the game-data hooks,
// and tests may replace any subsystem after this part was installed.
ScriptRunner* Runner(Engine& e) {
    return dynamic_cast<ScriptRunner*>(&e.interpreter());
}
ChoicePresenter* Presenter(Engine& e) {
    return dynamic_cast<ChoicePresenter*>(&e.choices());
}

PresenterHost MakeHost(Engine& e) {
    PresenterHost h;
    h.loadPicture = [&e](std::string_view name) -> PixelBufferHandle {
        return e.loader() ? e.loader()->LoadImage(name) : -1;
    };
    h.makeFramedBox = [&e](int width, int height) -> PixelBufferHandle {
        auto* window = dynamic_cast<TextWindow*>(&e.messageWindow());
        return window ? window->MakeFramedBox(width, height) : -1;
    };
    h.playSystemSound = [&e](int n) {
        if (auto* sound = dynamic_cast<Sound*>(&e.sound())) sound->PlaySystemSound(n);
    };
    h.startTransition = [&e](int effect) {
        if (auto* scene = dynamic_cast<Scene*>(&e.scene())) scene->StartTransition(effect);
    };
    h.autoSave = [&e] { e.saveService().ChoiceShown(); };
    h.endTextPage = [&e] { e.messageWindow().EndTextPage(); };
    h.takeChoice = [&e](size_t index) {
        ScriptRunner* r = Runner(e);
        return r && r->core().TakeChoice(index);
    };
    h.takeCancel = [&e] {
        ScriptRunner* r = Runner(e);
        return r && r->core().TakeCancel();
    };
    h.hasCancel = [&e] {
        ScriptRunner* r = Runner(e);
        return r && r->core().cancelTarget() != 0;
    };
    h.continueAt = [&e](uint32_t offset) {
        if (ScriptRunner* r = Runner(e)) r->core().SetPosition(r->core().runningSlot(), offset);
    };
    h.choiceEnabled = [&e](size_t i) {
        ScriptRunner* r = Runner(e);
        return r && r->core().choiceEnabled(i);
    };
    h.loadTable = [&e](std::string_view name, std::vector<std::string>& lines) {
        ScriptRunner* r = Runner(e);
        CompiledScript table;
        if (!r || !r->LoadScript(name, kSubScriptSlot, table)) return false;
        lines = std::move(table.strings);
        return true;
    };
    h.evaluateCondition = [&e](std::string_view text) {
        return EvaluateConditionText(text, e.vars());
    };
    h.reportError = [&e](std::string_view message) {
        if (ScriptRunner* r = Runner(e)) r->core().ReportScriptError(kScriptRunTimeError, message);
    };
    h.glyphs = [&e]() -> GlyphWriter* {
        return e.glyphs().ready() ? &e.glyphs().writer() : nullptr;
    };
    return h;
}

void SetSceneHooks(Engine& engine) {
    auto* scene = dynamic_cast<Scene*>(&engine.scene());
    if (!scene) return;
    SceneHooks& hooks = scene->hooks();
    Engine* e = &engine;
    hooks.drawChoices = [e] {
        if (ChoicePresenter* p = Presenter(*e)) p->DrawChoices();
    };
    hooks.clickMapOverScene = [e] {
        ChoicePresenter* p = Presenter(*e);
        return p && p->ClickMapOverScene();
    };
    hooks.drawClickMap = [e] {
        if (ChoicePresenter* p = Presenter(*e)) p->DrawClickMap();
    };
    // Other parts remake their images through the same hook.
    hooks.remakeOtherImages = [e, before = std::move(hooks.remakeOtherImages)] {
        if (before) before();
        if (ChoicePresenter* p = Presenter(*e)) p->RestoreChoiceImages();
    };
}

}  // namespace

void InstallChoicesPart(Engine& engine) {
    engine.Install(std::make_unique<ChoicePresenter>(engine.media(), engine.vars(), engine.state(),
                                                     engine.settings(), MakeHost(engine)));
    // The scene may be made only once the archives are open, so its hooks are set from then on.
    engine.AddGameDataHook([](Engine& e) { SetSceneHooks(e); });
}

}  // namespace velt
