// The backlog's screens in the engine: the list view and the rewind view, reading the message
// text's backlog, drawing with the message font and playing voices through the sound part.
#include <memory>
#include <string>

#include "archive/resource_loader.h"
#include "base/sjis.h"
#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "engine/system_commands.h"
#include "screens/backlog_list.h"
#include "sound/sound.h"
#include "text/glyph_system.h"
#include "text/message_window.h"

namespace velt {

namespace {

BacklogListLinks ListLinksFor(Engine& e) {
    BacklogListLinks l;
    l.playSystemSound = [&e](int n) {
        if (Sound* sound = e.parts().sound) sound->PlaySystemSound(n);
    };
    l.refreshWindowMenu = [&e](int state) {
        if (SystemScreens* screens = SystemScreensOf(e)) screens->RefreshWindowMenu(state);
    };
    l.skipOff = [&e] {
        e.state().skipMode = 0;
        e.state().secondSkipFlag = 0;
        e.vars().SetS(8, 0);
    };
    l.loadPicture = [&e](const std::string& name) -> PixelBufferHandle {
        ResourceLoader* loader = e.loader();
        if (!loader || !loader->ImageExists(name)) return -1;
        return loader->LoadImage(name);
    };
    l.backlog = [&e]() -> const Backlog* {
        TextWindow* window = e.parts().window;
        return window ? &window->text().backlog() : nullptr;
    };
    l.playVoice = [&e](const std::string& name) {
        if (Sound* sound = e.parts().sound) sound->PlayVoice(name);
    };
    l.fontSize = [&e] {
        if (e.glyphs().ready()) return e.glyphs().renderer().settings().baseSize;
        return e.settings().messageFontSize > 0 ? e.settings().messageFontSize : 24;
    };
    l.drawText = [&e](PixelView view, std::string_view text, int x, int y, uint32_t colour) {
        if (!e.glyphs().ready()) return;
        const int size = e.glyphs().renderer().settings().baseSize;
        GlyphWriter& writer = e.glyphs().writer();
        for (size_t i = 0; i < text.size();) {
            const uint8_t lead = static_cast<uint8_t>(text[i]);
            const bool wide = IsSjisLeadByte(lead) && i + 1 < text.size();
            const int advance = wide ? size : size / 2;
            if (x + advance > view.width) break;
            const uint16_t code =
                wide ? static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(text[i + 1])) : lead;
            writer.DrawGlyph(code, colour, x, y, view);
            x += advance;
            i += wide ? 2 : 1;
        }
    };
    return l;
}

}  // namespace

void InstallBacklogPart(Engine& engine) {
    engine.RegisterOverlayScreen(
        overlay::kBacklog, std::make_unique<BacklogListScreen>(
                               engine.media(), engine.state(), engine.vars(), engine.settings(),
                               engine.systemLayout(), ListLinksFor(engine)));
}

}  // namespace velt
