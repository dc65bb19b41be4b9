// The selection tree in the engine: game mode 9's screen with the engine's parts behind it, the
// SELTREE command and the way back from a replay started in the tree.
//
// SELTREE's operand: "" keeps the return point (the script, its block depth and the record after
// the command) and opens the tree; "CONTINUE" puts the script back at the return point and opens
// the tree where the player last picked a result; "FULL" marks every node reached and opens
// nothing; any other text opens the tree.
//
// A replay picked in the tree is a recollection: it ends by EXIT_KAISO, the last RETURN, a JMP
// or the player's "end recollection", and then comes back to the return point with the tree
// open where it was left. "CONTINUE" run by the replayed script itself ends the replay the same
// way.
#pragma once

#include <cstdint>
#include <string>

#include "screens/selection_tree_screen.h"

namespace velt {

class CommandRegistry;
class Engine;

class SelectionTreeMode : public SelectionTreeScreen {
  public:
    explicit SelectionTreeMode(Engine& engine);

    // The SELTREE command; `nextRecord` is the offset of the record after it in slot 0. True
    // when the script was placed (at the return point).
    bool RunCommand(const std::string& operand, uint32_t nextRecord);

    // The kept return point.
    struct ReturnPoint {
        std::string script;  // "" none kept
        int blockDepth = 0;
        uint32_t position = 0;
    };
    const ReturnPoint& returnPoint() const { return return_; }

    // The script back at the return point and the tree opened at the kept place. False (and
    // nothing changed) when no return point is kept or its script is missing.
    bool ReturnToTree();

    // A result's script called as a recollection replay that comes back to the return point
    // with the tree at the kept place; false when the script is missing.
    bool StartReplay(const std::string& script);
    // The rest of a replay's start once the tree has closed for it: the label to go to ("" from
    // the script's start), the music stopped and neither saving nor loading.
    void StartReplayAfterClose(const std::string& label);

  private:
    ReturnPoint CurrentPoint(uint32_t position) const;

    Engine& engine_;
    ReturnPoint return_;
};

void InstallSelectionTreePart(Engine& engine);

}  // namespace velt
