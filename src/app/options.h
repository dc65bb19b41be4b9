// Command-line options of velt.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace velt {

struct VeltOptions {
    std::string gameDir;     // empty: the bundled demo game, else the built-in test scene
    bool testScene = false;  // --test-scene: the built-in test scene even when the demo is there
    bool headless = false;
    int frames = -1;  // headless: stop after this many frames (-1: not given)
    std::vector<std::pair<int, std::string>> screenshots;  // frame, PNG path
    std::string inputFile;
    std::string traceFile;
    std::string dumpVarsFile;
    std::string audioOut;
    std::string configDir;
    std::string saveDir;
    std::string scale;   // --scale: "sharp", "smooth" or "integer"; empty: the per-user setting
    bool stats = false;  // --stats: frame counters and CPU time on stderr
    bool fullCompose = false;  // --full-compose: every frame drawn whole (no damage tracking)
    std::string textHook;      // --text-hook: each page's text as a line in this file or pipe
    bool debug = false;        // --debug: the script debugger's console on stdin/stdout
    bool dap = false;          // --dap: the script debugger as a debug adapter on stdin/stdout
    std::string scriptsDir;    // --scripts: the game's ".S" sources, for reloading them
    bool help = false;
};

// false with a message in `error` for unknown options, missing or malformed values.
bool ParseVeltOptions(int argc, const char* const* argv, VeltOptions* options, std::string* error);

const char* VeltUsage();

}  // namespace velt
