// velt: runs one game; with no game folder it shows the built-in test scene.
#include <cstdio>
#include <string>

#include "app/options.h"
#include "app/test_scene.h"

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
        std::fprintf(stderr, "velt: running a game folder is not supported yet\n");
        return 1;
    }
    return velt::RunTestScene(options);
}
