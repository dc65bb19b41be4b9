// GameState: the engine-wide record of the current frame — timing, window scale, pointer, keys,
// the open overlay screen, the game mode, what the script waits for, and the interpreter's
// per-frame step controls. The numeric codes are the ones scripts and save files see; the game
// modes, wait kinds and presentation kinds are named in script/run_states.h, where the
// interpreter reads and sets them.
#pragma once

#include <array>
#include <cstdint>

#include "script/run_states.h"

namespace velt {

// The full-screen overlay that owns input.
namespace overlay {
constexpr int kNone = 0;
constexpr int kWindowHidden = 1;  // message window hidden by the player
constexpr int kBacklog = 2;
constexpr int kRewind = 3;  // backlog rewind view
constexpr int kConfig = 4;
constexpr int kSaveLoad = 5;
constexpr int kUnused6 = 6;       // has handlers, but nothing opens it
constexpr int kCoverPicture = 7;  // "PANIC.BMP", shown until a press
}  // namespace overlay

// Answers of one interpreter step.
constexpr int kStepGoOn = 0;
constexpr int kStepBlocked = 1;
// The script debugger holds the script before a record: nothing ran, and the frame's stepping
// ends whatever credits are left.
constexpr int kStepHeld = -1;

constexpr int kGameFrameMillis = 16;
constexpr int kStepBudgetMillis = 12;
constexpr int kMaxStepsPerFrame = 10000;  // also ends the step loop when no time passes

struct GameState {
    // ---- timing and window ----
    int32_t frameStartMillis = 0;
    int32_t frameCounter = 0;
    int32_t framesLate = 0;
    int32_t frameWaitMode = 0;
    int32_t refreshRate = 0;
    int32_t quitRequested = 0;
    double windowScale = 1.0;
    int32_t screenWidth = 0, screenHeight = 0;
    int32_t windowSizeMode = 0;

    // ---- pointer and keys ----
    int32_t mouseButtons = 0;        // bit 0 left, 1 right, 2 middle; mirrored in S5
    int32_t mouseX = 0, mouseY = 0;  // game-screen pixels; negative above/left of the picture
    int32_t windowMouseX = 0, windowMouseY = 0;
    int32_t screenOffsetX = 0, screenOffsetY = 0;
    int32_t wheelDelta = 0;
    int32_t shiftHeld = 0, ctrlHeld = 0;
    uint8_t windowActive = 0;
    // The keys as the handlers last saw them (1 = down), by scan code.
    std::array<uint8_t, 256> keysSeen{};

    // ---- what owns the frame ----
    int32_t overlayScreen = overlay::kNone;
    int32_t previousOverlayScreen = overlay::kNone;
    int32_t gameMode = mode::kStopped;
    int32_t waitKind = wait::kNone;
    int32_t blockingPresentation = 0;  // presentation:: kinds
    int32_t scriptPauseMillis = 0;
    int32_t stepCredit = 0;
    int32_t stepBreak = 0;

    // ---- message-window flags read by the dispatch ----
    int32_t skipMode = 0;
    int32_t secondSkipFlag = 0;
    int32_t ctrlSkip = 0;  // fast-forward forced by holding Ctrl
    int32_t autoMode = 0;
    int32_t autoCountdown = 0;
    int32_t textTyping = 0;
};

}  // namespace velt
