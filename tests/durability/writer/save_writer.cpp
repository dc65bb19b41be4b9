// Quick saves as fast as it can, with the engine's own save code, until killed: the kill-mid-write
// test stops it at random moments and checks what is left on disk.
//   velt_save_writer FOLDER FIRST COUNT
// Save n (FIRST <= n < FIRST + COUNT) holds n in V0 and in G99, so the test can tell the saves
// apart and order them.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/game_state.h"
#include "game/installation_settings.h"
#include "save/save_game.h"
#include "script/variables.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: velt_save_writer FOLDER FIRST COUNT\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int first = std::atoi(argv[2]), count = std::atoi(argv[3]);
    velt::VariableStore vars{1};
    velt::GameState state;
    velt::InstallationSettings settings;
    settings.saveLoad.thumbnailWidth = 160;
    settings.saveLoad.thumbnailHeight = 120;
    settings.saveLoad.quickSavePage = 1;  // slots 1-10
    velt::SaveParts parts;
    velt::SaveGame save(vars, state, settings, parts);
    save.SetFolder([&] { return std::filesystem::path(folder); });
    vars.SetS(1, 1);  // a game in progress
    int failed = 0;
    for (int n = first; n < first + count; ++n) {
        vars.banks().v[0] = static_cast<int16_t>(n);
        vars.banks().g[99] = n;
        if (!save.QuickSave()) ++failed;
    }
    return failed == 0 ? 0 : 1;
}
