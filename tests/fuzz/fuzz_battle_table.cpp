// Arbitrary bytes as the "mapctrl" table: a battle against "FOE" is started on it and played for
// a while with the pointer sweeping over the buttons, pressing and releasing, and drawn at its
// start and end (drawing every frame made a run take a second under the sanitizers; the table
// alone is read by the mapctrl_table target). Nothing may read or write out of bounds or hang,
// whatever the numbers and names say.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_lines.h"
#include "game/battle_table.h"
#include "game/game_state.h"
#include "minigames/battle_screen.h"
#include "platform/headless_media.h"
#include "script/variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    static HeadlessMedia* media = [] {
        auto* m = new HeadlessMedia();
        m->SetScreenMode(320, 240, 32, 60);
        m->MediaInit();
        return m;
    }();

    const std::vector<std::string> lines = fuzzing::InputLines(data, size);
    (void)ReadBattleTable(lines, "");

    VariableStore vars;
    GameState state;
    state.screenWidth = 320;
    state.screenHeight = 240;
    BattleLinks links;
    links.loadTable = [&](std::vector<std::string>& out) {
        out = lines;
        return true;
    };
    // Pictures of many sizes; some are missing.
    links.loadPicture = [&](const std::string& name) -> PixelBufferHandle {
        if (name.empty() || name.size() > 14) return -1;
        if (name == "BT_MASK_L" || name == "BT_MASK_R") {
            const PixelBufferHandle mask = media->CreatePixelBuffer(320, 240);
            media->FillPixelBuffer(mask, name.back() == 'L' ? 255 : 0, 0, 0, 255);
            return mask;
        }
        return media->CreatePixelBuffer(1 + static_cast<int>(name.size()) * 23,
                                        1 + static_cast<int>(name[0] & 63) * 7);
    };
    int frame = 0;
    links.symbolRunning = [&](int slot) { return (frame + slot) % 7 != 0; };
    BattleScreen screen(*media, state, vars, links);
    if (!screen.StartBattle("FOE")) return 0;
    for (frame = 0; frame < 150 && screen.open(); ++frame) {
        state.mouseX = (frame * 37) % 340 - 10;
        state.mouseY = (frame * 53) % 260 - 10;
        state.framesLate = frame % 5 == 0 ? 3 : 0;
        screen.Hover();
        if (frame % 3 == 0) screen.Press(kMouseLeft);
        if (frame % 11 == 0) screen.Release(kMouseLeft);
        screen.Frame();
        if (frame == 0) screen.Draw();
    }
    if (screen.open()) screen.Draw();
    screen.Close();
    return 0;
}
