// The battle mini-game in the engine: the battle screen of game mode 4 wired to the script
// archive ("mapctrl"), the graphics, the manga symbols, the sound effects and the message font;
// the MAP command that starts it.
#include <memory>
#include <string>

#include "archive/resource_loader.h"
#include "base/encoding.h"
#include "base/log.h"
#include "base/sjis.h"
#include "engine/engine.h"
#include "engine/script_runner.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "minigames/battle_screen.h"
#include "scene/scene.h"
#include "script/run_states.h"
#include "script/state_words.h"
#include "sound/sound.h"
#include "text/glyph_system.h"

namespace velt {
namespace {

// Name of the script that loadTable reads into the sub-script slot; its strings become the
// battle's table lines.
constexpr const char* kTable = "mapctrl";
// Passed to ClearSprites both when the battle opens and when it ends.
constexpr int kNoTransition = -1;

void RefreshWindowMenu(Engine& e, int state) {
    if (SystemScreens* screens = SystemScreensOf(e)) screens->RefreshWindowMenu(state);
}

// Every callback captures the engine by reference, so the engine must outlive the BattleScreen;
// each looks its part up at call time and does nothing, or returns false or -1, when that part is
// absent.
BattleLinks LinksFor(Engine& e) {
    BattleLinks l;
    l.loadTable = [&e](std::vector<std::string>& lines) {
        ScriptRunner* r = e.parts().runner;
        CompiledScript table;
        // On failure the caller's lines are left as they were; on success they are replaced by the
        // table's strings.
        if (!r || !r->LoadScript(kTable, kSubScriptSlot, table)) return false;
        lines = std::move(table.strings);
        return true;
    };
    l.loadPicture = [&e](const std::string& name) -> PixelBufferHandle {
        ResourceLoader* loader = e.loader();
        // An empty name or a missing image gives -1 before any load is tried.
        if (name.empty() || !loader || !loader->ImageExists(name)) return -1;
        return loader->LoadImage(name);
    };
    l.report = [&e](const std::string& message) {
        // The message goes out twice: converted from Shift-JIS to UTF-8 for the warning log, and
        // unchanged to the engine's error channel.
        LogWarning(SjisToUtf8Lossy(message));
        e.logs().LogLine(LogChannels::kErrorChannel, message);
    };
    l.playSymbol = [&e](int slot, const std::string& symbol) {
        if (Scene* scene = e.parts().scene) {
            // A symbol of the same name that halted would not start again: end it first.
            scene->symbols().Start("", slot, false);
            scene->symbols().Start(symbol, slot, false);
        }
    };
    l.symbolRunning = [&e](int slot) {
        Scene* scene = e.parts().scene;
        return scene && scene->symbols().view(slot).state == MangaSymbols::SlotState::kRunning;
    };
    l.interactionActive = [&e] {
        Scene* scene = e.parts().scene;
        return scene && scene->MangaInteractionActive();
    };
    l.drawSymbols = [&e](int layer, int x0, int y0) {
        if (Scene* scene = e.parts().scene) scene->symbols().Draw(layer, x0, y0);
    };
    l.endSymbols = [&e] {
        if (Scene* scene = e.parts().scene) scene->symbols().End(-1);
    };
    l.playSound = [&e](const std::string& name) {
        if (Sound* sound = e.parts().sound) sound->PlayEffect(name);
    };
    l.drawText = [&e](uint8_t* pixels, int width, int height, std::string_view text, int x, int y,
                      uint32_t colour, int size) {
        if (!e.glyphs().ready()) return;
        GlyphWriter& writer = e.glyphs().writer();
        const PixelView view{pixels, width, height};
        // A lead byte followed by another byte makes one two-byte code a full size wide; any other
        // byte, even a lead byte at the very end, is one code half as wide. With size 24, x 0 and
        // width 100, two wide and two narrow characters reach x 72, a third wide one ends at 96
        // and fits, but a following narrow one would end at 108, so the loop stops: text is cut,
        // never wrapped.
        for (size_t i = 0; i < text.size();) {
            const uint8_t lead = static_cast<uint8_t>(text[i]);
            const bool wide = IsSjisLeadByte(lead) && i + 1 < text.size();
            const int advance = wide ? size : size / 2;
            if (x + advance > width) break;
            const uint16_t code =
                wide ? static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(text[i + 1])) : lead;
            // The top byte is forced to 0xFF, so the glyph is drawn fully opaque whatever alpha
            // the colour carried.
            writer.DrawSizedGlyph(code, 0xFF000000u | colour, x, y, size, view);
            x += advance;
            i += wide ? 2 : 1;
        }
    };
    // Opening limits the save control and the window menu to ending only; ended puts both back to
    // free play.
    l.opened = [&e] {
        if (Scene* scene = e.parts().scene) scene->ClearSprites(kNoTransition);
        e.vars().SetS(sword::kSaveControl, save_control::kEndOnly);
        RefreshWindowMenu(e, window_menu::kEndOnly);
    };
    l.ended = [&e] {
        if (Scene* scene = e.parts().scene) scene->ClearSprites(kNoTransition);
        e.vars().SetS(sword::kSaveControl, save_control::kFree);
        RefreshWindowMenu(e, window_menu::kPlay);
    };
    return l;
}

}  // namespace

// The engine owns the screen once it is registered; parts().battle, the remaker and the MAP
// command all refer to that one object, which moving the unique_ptr does not relocate.
void InstallBattlePart(Engine& engine) {
    auto screen = std::make_unique<BattleScreen>(engine.media(), engine.state(), engine.vars(),
                                                 LinksFor(engine));
    BattleScreen& battle = *screen;
    engine.parts().battle = &battle;
    // The image remaker is added only when a scene was installed before this part.
    if (Scene* scene = engine.parts().scene)
        scene->AddImageRemaker([&battle] { battle.RemakeImages(); });
    engine.RegisterGameModeScreen(mode::kBattle, std::move(screen));
    // MAP reads the opponent's string operand, closes an open side menu first, then starts the
    // battle and ends the command with Stop rather than GoOn.
    engine.commands().Set(cmd::kMap, [&battle](CommandCall& call) {
        const std::string opponent = call.String();
        SystemMenu& menu = call.engine.systemMenu();
        if (menu.SideMenuOpen()) menu.Close();
        battle.StartBattle(opponent);
        return call.Stop();
    });
}

}  // namespace velt
