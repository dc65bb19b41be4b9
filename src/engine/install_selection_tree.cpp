// The selection tree's screen wired to the engine's parts: the table from the script archive,
// pictures from the graphics, text in the message font, the replay started through the
// interpreter.
#include <memory>

#include "archive/resource_loader.h"
#include "base/sjis.h"
#include "engine/engine.h"
#include "engine/script_runner.h"
#include "engine/selection_tree.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "scene/scene.h"
#include "script/state_words.h"
#include "sound/sound.h"
#include "text/glyph_system.h"
#include "text/message_window.h"

namespace velt {

namespace {

constexpr const char* kTable = "seltree";
constexpr int kReplayMusic = -500;  // stops the music and plays nothing

// The script runner is made by the start-up after this part was installed.
ScriptRunner* Runner(Engine& e) {
    return e.parts().runner;
}

void RefreshWindowMenu(Engine& e, int state) {
    if (SystemScreens* screens = SystemScreensOf(e)) screens->RefreshWindowMenu(state);
}

// Builds the tree's callbacks. Each captures the engine or the tree by reference only, so it can
// be built while the tree is still being constructed, but no callback may run before construction
// ends.
SelectionTreeLinks LinksFor(Engine& e, SelectionTreeMode& tree) {
    SelectionTreeLinks l;
    l.loadTable = [&e](std::vector<std::string>& lines) {
        ScriptRunner* r = Runner(e);
        CompiledScript table;
        // Returns false, leaving lines untouched, when there is no runner yet or the table does
        // not load into the sub-script slot.
        if (!r || !r->LoadScript(kTable, kSubScriptSlot, table)) return false;
        lines = std::move(table.strings);
        return true;
    };
    l.reportError = [&e](const std::string& message) {
        if (ScriptRunner* r = Runner(e)) r->core().ReportScriptError(kScriptRunTimeError, message);
    };
    l.loadPicture = [&e](const std::string& name) -> PixelBufferHandle {
        ResourceLoader* loader = e.loader();
        // Returns -1 for an empty name, before the loader exists, or when the image is absent, so
        // a missing picture never reaches LoadImage.
        if (name.empty() || !loader || !loader->ImageExists(name)) return -1;
        return loader->LoadImage(name);
    };
    l.playSystemSound = [&e](int n) {
        if (Sound* sound = e.parts().sound) sound->PlaySystemSound(n);
    };
    l.refreshWindowMenu = [&e](int state) { RefreshWindowMenu(e, state); };
    l.startTransition = [&e](int effect) {
        if (Scene* scene = e.parts().scene) scene->StartTransition(effect);
    };
    l.playMusic = [&e](int track) {
        if (Sound* sound = e.parts().sound) sound->PlayMusic(track);
    };
    l.endTextPage = [&e] { e.messageWindow().EndTextPage(); };
    l.restoreScene = [&e] {
        e.scene().RestoreAllImages();
        // Skip mode and its mirror word are cleared unless the keep-skip global word is nonzero.
        if (e.vars().G(gword::kKeepSkipAfterChoice) == 0) {
            e.state().skipMode = 0;
            e.state().secondSkipFlag = 0;
            e.vars().SetS(sword::kSkipMirror, 0);
        }
        if (Sound* sound = e.parts().sound) sound->StopLoopEffect(0);
        e.media().ShowMouseCursor(true);
    };
    l.cellWidth = [&e] {
        const InstallationSettings& s = e.settings();
        // Uses the normal window's character width, then the message font size, then 24. For
        // example, charWidth 0 and font size 20 give 20; both at 0 give 24.
        if (s.windowNormal.charWidth > 0) return s.windowNormal.charWidth;
        return s.messageFontSize > 0 ? s.messageFontSize : 24;
    };
    l.drawText = [&e](PixelView view, std::string_view text, int x, int y, int cellWidth) {
        // Drawing is silently skipped until the glyph system is ready.
        if (e.glyphs().ready()) e.glyphs().writer().DrawText(text, x, y, cellWidth, view);
    };
    l.drawSmallText = [&e](PixelView view, std::string_view text, int x, int y, uint32_t colour,
                           int size, int cellWidth) {
        if (e.glyphs().ready())
            e.glyphs().writer().DrawSmallText(text, x, y, colour, size, cellWidth, view);
    };
    // These two callbacks lead back into the tree itself rather than into other engine parts.
    l.callScript = [&tree](const std::string& script) { return tree.StartReplay(script); };
    l.startReplay = [&tree](const std::string& label) { tree.StartReplayAfterClose(label); };
    return l;
}

}  // namespace

// LinksFor gets *this before the SelectionTreeScreen base exists; its lambdas only store the
// reference.
SelectionTreeMode::SelectionTreeMode(Engine& engine)
    : SelectionTreeScreen(engine.media(), engine.state(), engine.vars(), LinksFor(engine, *this)),
      engine_(engine) {}

// Returning true means the script position was already set; returning false makes the command stop
// the script. The operand arrives upper-cased.
bool SelectionTreeMode::RunCommand(const std::string& operand, uint32_t nextRecord) {
    if (operand == "FULL") {
        // FULL only marks nodes and does not open the screen.
        MarkEveryNodeReached();
        return false;
    }
    if (operand == "CONTINUE") {
        // Run by the replayed scene itself: the replay ends, which brings the tree back.
        const RecollectionReturn* back = engine_.recollectionReturn();
        if (engine_.PlayKind() == play_kind::kRecollection && back &&
            back->origin == RecollectionOrigin::kSelectionTree) {
            engine_.EndRecollection();
            return true;
        }
        // Outside a replay started from the tree, the kept return point is resumed; without one,
        // the tree opens at its kept place and the script stays put.
        if (ReturnToTree()) return true;
        Open(seltree_screen::kOpenAtKeptPlace);
        return false;
    }
    // Only an empty operand records a new return point. Any other unknown operand keeps the old
    // one and opens at the chapters.
    if (operand.empty()) return_ = CurrentPoint(nextRecord);
    Open(seltree_screen::kOpenAtChapters);
    return false;
}

SelectionTreeMode::ReturnPoint SelectionTreeMode::CurrentPoint(uint32_t position) const {
    ReturnPoint point;
    // Without a runner the point stays default, with an empty script, which ReturnToTree treats as
    // no point.
    if (ScriptRunner* r = Runner(engine_)) {
        point.script = r->core().slot(kScenarioSlot).name;
        point.blockDepth = r->core().blockDepth();
        point.position = position;
    }
    return point;
}

bool SelectionTreeMode::ReturnToTree() {
    ScriptRunner* r = Runner(engine_);
    // Gives up without a runner, without a kept script, or when that script fails to start. Block
    // depth and position are restored only after it starts.
    if (!r || return_.script.empty() || !r->core().StartScript(return_.script, false)) return false;
    r->core().SetBlockDepth(return_.blockDepth);
    r->core().SetPosition(kScenarioSlot, return_.position);
    Open(seltree_screen::kOpenAtKeptPlace);
    return true;
}

bool SelectionTreeMode::StartReplay(const std::string& script) {
    // A tree opened without keeping a return point comes back to where the script waits now,
    // just after the command that opened it.
    ScriptRunner* r = Runner(engine_);
    // Records the return point lazily from the scenario slot's current position.
    if (return_.script.empty() && r) return_ = CurrentPoint(r->core().slot(kScenarioSlot).position);
    RecollectionReturn back;
    back.origin = RecollectionOrigin::kSelectionTree;
    back.script = return_.script;
    back.position = return_.position;
    back.blockDepth = return_.blockDepth;
    // Reopening calls back into this tree, which the engine owns as a game-mode screen.
    back.reopen = [this] { Open(seltree_screen::kOpenAtKeptPlace); };
    return engine_.StartRecollection(script, std::move(back));
}

void SelectionTreeMode::StartReplayAfterClose(const std::string& label) {
    Engine& e = engine_;
    // Jumps to the label only when one is given, then stops the music, forbids loading and
    // refreshes the window menu to match.
    if (ScriptRunner* r = Runner(e); r && !label.empty()) r->core().GoToLabel(label);
    if (Sound* sound = e.parts().sound) sound->PlayMusic(kReplayMusic);
    e.vars().SetS(sword::kSaveControl, save_control::kNoLoading);
    RefreshWindowMenu(e, window_menu::kNoSavingOrLoading);
}

void InstallSelectionTreePart(Engine& engine) {
    auto tree = std::make_unique<SelectionTreeMode>(engine);
    SelectionTreeMode& part = *tree;
    engine.parts().selectionTree = &part;
    if (Scene* scene = engine.parts().scene)
        scene->AddImageRemaker([&part] { part.RemakeImages(); });
    // Ownership moves to the engine; part stays valid because the tree lives on the heap.
    engine.RegisterGameModeScreen(mode::kSelectionTree, std::move(tree));
    engine.commands().Set(cmd::kSelTree, [&part](CommandCall& call) {
        const std::string operand = SjisUpper(call.String());
        // From the scenario slot the next record is used; from another slot it is the scenario
        // slot's current position, where the script resumes.
        const uint32_t next = call.slot == kScenarioSlot ? call.record.next
                                                         : call.interp.slot(kScenarioSlot).position;
        if (part.RunCommand(operand, next)) return CommandOutcome::kPositioned;
        return call.Stop();
    });
}

}  // namespace velt
