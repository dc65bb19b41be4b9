// Arbitrary bytes as the "_MAP" table: a map named ROOM is read, laid out, hovered at a few
// points and drawn through its whole picking animation. Nothing may read or write out of bounds,
// and every picture it loads is a small buffer of the size the data asks for, capped.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_lines.h"
#include "game/game_state.h"
#include "game/installation_settings.h"
#include "platform/headless_media.h"
#include "script/variables.h"
#include "text/click_map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    static HeadlessMedia* media = [] {
        auto* m = new HeadlessMedia();
        m->SetScreenMode(320, 240, 32, 60);
        m->MediaInit();
        return m;
    }();

    const std::vector<std::string> lines = fuzzing::InputLines(data, size, {":ROOM"});

    VariableStore vars;
    GameState state;
    state.screenWidth = 320;
    state.screenHeight = 240;
    PresenterHost host;
    std::vector<PixelBufferHandle> made;
    host.loadPicture = [&](std::string_view name) -> PixelBufferHandle {
        if (name.empty() || name.size() > 8) return -1;  // some pictures are missing
        const int w = 1 + static_cast<int>(name.size()) * 7, h = 1 + static_cast<int>(name[0] & 31);
        const PixelBufferHandle b = media->CreatePixelBuffer(w, h);
        made.push_back(b);
        return b;
    };
    host.takeChoice = [&](size_t) {
        state.gameMode = mode::kScript;
        return true;
    };
    host.choiceEnabled = [](size_t i) { return i % 3 != 2; };
    host.loadTable = [&](std::string_view, std::vector<std::string>& out) {
        out = lines;
        return true;
    };
    host.evaluateCondition = [](std::string_view c) { return c.size() % 2 == 0; };

    ClickMap map(*media, vars, state, host);
    if (map.Open("ROOM")) {
        const int points[][2] = {{0, 0}, {100, 100}, {319, 239}, {-5, 50}};
        for (const auto& p : points) {
            media->InjectMouseMove(p[0], p[1]);
            state.mouseX = p[0];
            state.mouseY = p[1];
            map.UpdateHover();
            map.Draw();
        }
        for (int entry = 0; entry <= static_cast<int>(map.entries().size()) + 1; ++entry)
            (void)map.ListedChoice(entry);
        map.pick().selection = map.entries().empty() ? 0 : 1;
        map.pick().countdown = 3;
        for (int i = 0; i < 5 && map.active(); ++i) map.Draw();
        map.RestoreImages();
        map.Close();
    }
    return 0;
}
