// Arbitrary bytes as the "seltree" table: the tree is opened with every node reached, every
// shown node and button is pressed level by level, and each level is hovered and drawn. Nothing
// may read or write out of bounds, whatever the positions, pictures and targets say.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_lines.h"
#include "game/game_state.h"
#include "platform/headless_media.h"
#include "screens/selection_tree_screen.h"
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

    VariableStore vars;
    GameState state;
    state.screenWidth = 320;
    state.screenHeight = 240;
    SelectionTreeLinks links;
    links.loadTable = [&](std::vector<std::string>& out) {
        out = lines;
        return true;
    };
    links.loadPicture = [&](const std::string& name) -> PixelBufferHandle {
        if (name.empty() || name.size() > 12) return -1;  // some pictures are missing
        return media->CreatePixelBuffer(1 + static_cast<int>(name.size()) * 9,
                                        1 + static_cast<int>(name[0] & 63));
    };
    links.drawSmallText = [](PixelView, std::string_view, int, int, uint32_t, int, int) {};
    links.callScript = [](const std::string&) { return true; };
    SelectionTreeScreen screen(*media, state, vars, links);
    screen.MarkEveryNodeReached();
    for (int round = 0; round < 3; ++round) {
        screen.Open(round == 0 ? seltree_screen::kOpenAtChapters
                               : seltree_screen::kOpenAtKeptPlace);
        for (int step = 0; step < 8 && screen.open(); ++step) {
            for (int y = -8; y < 248; y += 40)
                for (int x = -8; x < 328; x += 40) {
                    state.mouseX = x;
                    state.mouseY = y;
                    screen.Hover();
                }
            if (step == 0 || step == 7) screen.Draw();
            // Press the first node, else whatever is under a point that moves with the step.
            state.mouseX = step * 37 % 320;
            state.mouseY = step * 53 % 240;
            if (!screen.shown().empty()) {
                const auto& node = screen.table().nodes[static_cast<size_t>(screen.shown()[0])];
                state.mouseX = node.x;
                state.mouseY = node.y;
            }
            screen.Press(step == 7 ? kMouseRight : kMouseLeft);
        }
        screen.Close();
    }
    return 0;
}
