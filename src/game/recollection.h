// A recollection replay (S1 = 2): a scene of the story played again from the gallery's scene list
// or from the selection tree. Whoever starts one says where the game goes back to when it ends;
// the engine keeps that until the replay ends (EXIT_KAISO, the last RETURN, a JMP during the
// replay, or the end-recollection confirmation).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace velt {

// Which screen started the replay.
enum class RecollectionOrigin : uint8_t {
    kViewer,         // the gallery's scene list: the viewer opens again at its page
    kSelectionTree,  // a result of the selection tree: the script goes back to the tree's point
};

// Where the game goes back to. The engine restarts `script` as a jump and puts slot 0 at
// `position` with `blockDepth`, then calls `reopen` (which may be empty) to show the screen the
// replay came from.
struct RecollectionReturn {
    RecollectionOrigin origin = RecollectionOrigin::kViewer;
    std::string script;  // upper case, Shift_JIS
    uint32_t position = 0;
    int blockDepth = 0;
    std::function<void()> reopen;
};

}  // namespace velt
