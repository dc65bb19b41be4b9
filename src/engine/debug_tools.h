// The debug tools a game's scripts and its maker use: the watch display (WATCH), the debug mode
// value with its sprite highlight (DBG_MODE), and the script debugger's front ends.
//
// What the watch display looks like (the script language leaves it open):
//  - 16 watch slots, 0-15; "WATCH n,VAR" puts a variable into slot n ("WATCH n" with no variable
//    empties it; slot numbers above 15 are ignored), "WATCH ON" shows the display, "WATCH OFF"
//    hides it. The slots keep their variables while hidden.
//  - The display is a box in the top right corner of the game screen, 8 pixels from its edges,
//    drawn over everything (menus, screens and transitions included): translucent black
//    (alpha 192) with one line per filled slot in slot order, "V10=5", the name in light green
//    and the value in white, written with the plain system font (8 pixels per character, 16 per
//    line). Nothing is drawn while no slot is filled.
//  - The value is read each frame; a number reference shows its number (never a random one).
//
// DBG_MODE n sets the debug mode value; it is also the debug-highlight word: the group sprite
// slot whose index plus 3 equals it blinks (drawn only on frames whose counter has bit 3 or 4
// set), unless blinking is switched off (the debugger's `blink off`).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/records.h"

namespace velt {

class Engine;

class DebugTools {
  public:
    static constexpr int kWatchSlots = 16;
    static constexpr int kBoxMargin = 8;
    static constexpr int kBoxPadding = 4;
    static constexpr int kLineHeight = 16;
    static constexpr int kCharWidth = 8;
    static constexpr int kMaxLineChars = 24;
    static constexpr uint32_t kBoxColour = 0xC0000000u;
    static constexpr uint32_t kNameColour = 0xFF80FF80u;
    static constexpr uint32_t kValueColour = 0xFFFFFFFFu;

    explicit DebugTools(Engine& engine) : engine_(engine) { watched_.fill(kNoValueRef); }
    ~DebugTools();
    DebugTools(const DebugTools&) = delete;
    DebugTools& operator=(const DebugTools&) = delete;

    // WATCH: 255 shows the display, 254 hides it; otherwise slot `value` watches `ref`.
    void Watch(uint8_t value, uint16_t ref);
    void SetDebugMode(int value);
    int debugMode() const { return debugMode_; }
    void SetBlink(bool on);
    bool blink() const { return blink_; }
    bool watchShown() const { return shown_; }
    uint16_t watched(int slot) const { return watched_.at(static_cast<size_t>(slot)); }

    // The lines of the display, as drawn ("V10=5").
    std::vector<std::string> WatchLines() const;
    // Draws the display (the scene's debug layer).
    void Draw();
    // The display's picture is made again on the next Draw (after the device was lost).
    void ForgetImage();

  private:
    Engine& engine_;
    std::array<uint16_t, kWatchSlots> watched_;
    bool shown_ = false;
    int debugMode_ = 0;
    bool blink_ = true;
    int buffer_ = -1, image_ = -1;
    int width_ = 0, height_ = 0;
    std::vector<std::string> drawn_;  // the lines in the picture
};

// Registers WATCH and DBG_MODE and the watch display's layer (part of the standard subsystems).
void InstallDebugToolsPart(Engine& engine);
// The engine's debug tools (null when they were not installed).
DebugTools* DebugToolsOf(Engine& engine);

// The script debugger of a run: the console reading commands line by line, or the debug adapter
// speaking the Debug Adapter Protocol; input from standard input (or `input`, for tests),
// output to `output` (standard output when empty).
struct DebuggerSetup {
    enum class Front { kConsole, kAdapter } front = Front::kConsole;
    // Headless: commands are only read while the script is held, waiting for them, so that a
    // command file gives the same run every time. On a window they are read once per frame.
    bool headless = false;
    // Where the game's ".S" sources are (empty: found from the build, see ScriptReloader).
    std::string scriptsDir;
};

}  // namespace velt
