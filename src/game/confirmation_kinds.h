// The kinds of confirmation panel: what the panel asks or tells, and what its yes does. The side
// menu, the window menu, the quick buttons, the screens and the script commands all ask for a
// panel by kind.
#pragma once

namespace velt {

namespace confirm {
constexpr int kName = 1;             // player-name entry
constexpr int kEndGame = 2;          // end the game
constexpr int kToTitle = 3;          // return to the title
constexpr int kOverwrite = 4;        // overwrite a saved game
constexpr int kDelete = 5;           // delete a saved game
constexpr int kQuickSaved = 6;       // notice: the quick save was written
constexpr int kLoad = 7;             // load a saved game
constexpr int kEndRecollection = 8;  // leave the recollection replay
constexpr int kOverwriteCopy = 9;    // copy a saved game over another
constexpr int kCannotSave = 10;      // notice: no saving here (also: a save that cannot be loaded)
constexpr int kKinds = 10;
}  // namespace confirm

}  // namespace velt
