// `velt GAME_DIR`: runs the game in a folder on a real window or headless.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velt {

struct GameRunOptions {
    std::string gameDir;
    bool headless = false;
    int frames = -1;  // headless: stop after this many frames (-1: when the game ends)
    std::vector<std::pair<int, std::string>> screenshots;  // headless: frame, PNG path
    std::string inputFile;                                 // headless: scripted input
    std::string configDir;  // per-user settings (and the single-instance lock) live here
    std::string saveDir;
    std::string traceFile;     // one line per interpreter step
    std::string dumpVarsFile;  // the non-zero variables at exit
    std::string audioOut;      // headless: the mixed sound as a WAV file
    // "sharp", "smooth" or "integer"; empty: the per-user value "VT_SCALE" of the engine's key,
    // else sharp.
    std::string scale;
    bool stats = false;        // frame counters and CPU time on stderr, every 5 s and at exit
    bool fullCompose = false;  // every frame drawn whole instead of only where it changed
    std::string textHook;      // each page's text as a line in this file or named pipe
    bool debug = false;        // the script debugger's console on standard input and output
    bool dap = false;          // the script debugger as a debug adapter on standard input/output
    std::string scriptsDir;    // the game's ".S" sources for script reload (empty: from the build)
};

// The process exit code: 0 after a normal run and for a second copy (which exits silently); 1
// with a line on stderr when the game folder has no settings file or the window cannot open.
int RunGameFolder(const GameRunOptions& options);

}  // namespace velt
