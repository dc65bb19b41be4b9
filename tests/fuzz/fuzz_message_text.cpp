// Message text from untrusted script bytes: name substitution, line breaking, layout of every
// tag, the reveal with its events, a click wait released, and the page handed to the backlog.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "game/game_state.h"
#include "game/installation_settings.h"
#include "platform/headless_media.h"
#include "script/variables.h"
#include "text/glyph_system.h"
#include "text/message_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    if (size < 2) return 0;
    // The first two bytes choose the page size and the switches.
    const int columns = data[0] % 40;
    const uint8_t flags = data[1];
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    const std::array<std::string, 4> names = {"$1", "\x81\x90\x82\x4F", "", "name"};
    const std::string substituted = SubstitutePlayerNames(text, names);
    const std::string broken = InsertLineBreaks(substituted, columns, flags & 1);
    // Breaking only adds "\n" pairs.
    if (broken.size() < substituted.size()) __builtin_trap();

    // One media layer and one glyph system (not prepared: layout without pictures, which leaves
    // it unchanged) for every run: making them per input took most of the time, the glyph
    // system's font lookup loading the whole font configuration each time.
    static HeadlessMedia* media = new HeadlessMedia();
    // Destroyed at exit, so that the font configuration is released before the leak check.
    static const std::unique_ptr<GlyphSystem> glyphs = std::make_unique<GlyphSystem>(*media);
    VariableStore vars;
    GameState state;
    InstallationSettings settings;
    settings.indentation = flags & 1;
    settings.autoLineBreak = flags & 2;
    state.skipMode = (flags & 4) ? 1 : 0;
    vars.SetS(1, 1);
    vars.SetS(190, columns);
    vars.SetS(191, flags >> 5);
    vars.SetS(192, 24);
    vars.SetS(193, 30);
    vars.SetG(58, (flags & 8) ? 255 : 100);
    MessageText message(*media, vars, state, *glyphs, settings);
    message.ClearPage();
    size_t start = 0;
    for (size_t i = 0; i <= substituted.size(); ++i) {
        if (i == substituted.size() || substituted[i] == '\n') {
            message.AddMessageLine(std::string_view(substituted).substr(start, i - start),
                                   0xFFFFFF);
            start = i + 1;
        }
    }
    for (int frame = 0; frame < 400 && !message.revealComplete(); ++frame) {
        message.RevealFrame(255, 0, 0);
        if (message.clickWaitPending()) message.FireNextEvent();
        if (frame == 200) message.CompleteReveal();
    }
    message.LayoutLinesAtOnce(0xFF0000, {substituted});
    message.ClearPage();
    if (message.backlog().size() > 1) __builtin_trap();
    return 0;
}
