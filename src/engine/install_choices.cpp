/*
 * Builds the choice presenter with a host of callbacks into the engine, hands it to the engine and
 * records it in the parts. Each host callback looks up the script runner, scene, sound or window
 * when it is called, so parts made after this one are still found; with a part missing, a callback
 * does nothing or returns false, -1 or nullptr. ChoicesSetUpWindow runs later, once scene and
 * presenter both exist, and points the scene's choice drawing and click-map hooks at the
 * presenter. It also chains the presenter's image restore after whatever remake hook was already
 * there.
 */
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

// The script runner is made by the start-up after this part was installed, so the host looks
// it up when it is used.
ScriptRunner* Runner(Engine& e) {
    return e.parts().runner;
}

PresenterHost MakeHost(Engine& e) {
    PresenterHost h;
    h.loadPicture = [&e](std::string_view name) -> PixelBufferHandle {
        // Gives -1 when no loader is installed.
        return e.loader() ? e.loader()->LoadImage(name) : -1;
    };
    h.makeFramedBox = [&e](int width, int height) -> PixelBufferHandle {
        TextWindow* window = e.parts().window;
        return window ? window->MakeFramedBox(width, height) : -1;
    };
    h.playSystemSound = [&e](int n) {
        if (Sound* sound = e.parts().sound) sound->PlaySystemSound(n);
    };
    h.startTransition = [&e](int effect) {
        if (Scene* scene = e.parts().scene) scene->StartTransition(effect);
    };
    h.autoSave = [&e] { e.saveService().ChoiceShown(); };
    h.endTextPage = [&e] { e.messageWindow().EndTextPage(); };
    // takeChoice and takeCancel report false with no runner; hasCancel is true only while the
    // runner's cancel target is nonzero.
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
        // Moves the running slot's read position to the offset; with no runner nothing happens.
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
        // No writer is handed out until the glyph system is ready.
        return e.glyphs().ready() ? &e.glyphs().writer() : nullptr;
    };
    return h;
}

}  // namespace

void ChoicesSetUpWindow(Engine& engine) {
    Scene* scene = engine.parts().scene;
    ChoicePresenter* presenter = engine.parts().choices;
    // Needs both the scene and the presenter installed first; otherwise the hooks are left as they
    // were.
    if (!scene || !presenter) return;
    SceneHooks& hooks = scene->hooks();
    ChoicePresenter& p = *presenter;
    hooks.drawChoices = [&p] { p.DrawChoices(); };
    hooks.clickMapOverScene = [&p] { return p.ClickMapOverScene(); };
    hooks.drawClickMap = [&p] { p.DrawClickMap(); };
    // Other parts remake their images through the same hook.
    hooks.remakeOtherImages = [&p, before = std::move(hooks.remakeOtherImages)] {
        if (before) before();
        p.RestoreChoiceImages();
    };
}

void InstallChoicesPart(Engine& engine) {
    auto presenter = std::make_unique<ChoicePresenter>(
        engine.media(), engine.vars(), engine.state(), engine.settings(), MakeHost(engine));
    ChoicePresenter& part = *presenter;
    // Ownership passes to the engine as a Choices; the reference taken before the move still names
    // the same object, which parts().choices then keeps.
    engine.Install(std::unique_ptr<Choices>(std::move(presenter)));
    engine.parts().choices = &part;
}

}  // namespace velt
