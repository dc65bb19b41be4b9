// velt: runs one game; with no game folder it shows the built-in test scene.
#include <cstdio>
#include <string>

#include "app/options.h"
#include "app/test_scene.h"
#include "engine/game_runner.h"

int main(int argc, char** argv) {
    velt::VeltOptions options;
    std::string error;
    if (!velt::ParseVeltOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "velt: %s (velt --help lists the options)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(velt::VeltUsage(), stdout);
        return 0;
    }
    if (!options.gameDir.empty()) {
        return velt::RunGameFolder({options.gameDir, options.headless, options.frames,
                                    options.screenshots, options.inputFile, options.configDir,
                                    options.saveDir, options.traceFile, options.dumpVarsFile,
                                    options.audioOut});
    }
    return velt::RunTestScene(options);
}
