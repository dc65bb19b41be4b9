// The numbered states of the frame that the interpreter reads and sets, and the rest of the
// engine with it: the game mode, what the script waits for and what presentation holds it. The
// numbers are the ones scripts and save files see (the save keeps the game mode and wait kind).
#pragma once

namespace velt {

// What drives the frame when no overlay is open.
namespace mode {
constexpr int kStopped = 0;
constexpr int kScript = 1;
constexpr int kChoice = 2;
constexpr int kClickMap = 3;
constexpr int kBattle = 4;
constexpr int kViewer = 5;
constexpr int kUnused6 = 6;
constexpr int kRoll = 7;
constexpr int kUnused8 = 8;
constexpr int kSelectionTree = 9;
constexpr int kUnused10 = 10;  // drawn as a screen of its own, but nothing enters it
}  // namespace mode

// What the script waits for in game mode 1.
namespace wait {
constexpr int kNone = 0;
constexpr int kPageClick = 1;  // end of a text page
constexpr int kClick = 2;      // a click without a page change
constexpr int kVoice = 3;
constexpr int kEffect = 4;
constexpr int kVoiceAndEffect = 5;
constexpr int kCountdown = 7;  // a graphics countdown; a press does not end it
}  // namespace wait

// What holds the script while it runs (`blockingPresentation`).
namespace presentation {
constexpr int kNone = 0;
constexpr int kMovie = 1;         // a full-screen movie or animation (a press stops it), or an
                                  // effect that runs even in fast-forward (nothing ends it)
constexpr int kEffect = 2;        // a transition; a press ends it
constexpr int kSpriteEffect = 3;  // the transition of a sprite change
}  // namespace presentation

}  // namespace velt
