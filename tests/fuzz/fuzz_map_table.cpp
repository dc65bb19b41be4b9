// Arbitrary bytes as the "_MAP" table, read alone: a map named by the first line (":NAME") is
// looked up and laid out with small pictures of the sizes the names ask for, then closed. The
// click_map target also hovers and draws; this one reads thousands of tables a second.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_lines.h"
#include "game/game_state.h"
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
    static VariableStore* vars = new VariableStore(1);

    const std::vector<std::string> lines = fuzzing::InputLines(data, size);
    const std::string name = lines.size() > 1 && lines[0].size() > 1 ? lines[0].substr(1) : "ROOM";
    GameState state;
    state.screenWidth = 320;
    state.screenHeight = 240;
    PresenterHost host;
    host.loadPicture = [&](std::string_view picture) -> PixelBufferHandle {
        if (picture.empty() || picture.size() > 8) return -1;  // some pictures are missing
        return media->CreatePixelBuffer(1 + static_cast<int>(picture.size()),
                                        1 + static_cast<int>(picture[0] & 7));
    };
    host.choiceEnabled = [](size_t i) { return i % 3 != 2; };
    host.loadTable = [&](std::string_view, std::vector<std::string>& out) {
        out = lines;
        return true;
    };
    host.evaluateCondition = [](std::string_view c) { return c.size() % 2 == 0; };
    ClickMap map(*media, *vars, state, host);
    if (map.Open(name)) {
        for (int entry = 0; entry <= static_cast<int>(map.entries().size()) + 1; ++entry)
            (void)map.ListedChoice(entry);
        map.Close();
    }
    return 0;
}
