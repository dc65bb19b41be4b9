// velt: runs one game; with no game folder it runs the demo game built beside the executable,
// or, when there is none, the built-in test scene.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/options.h"
#include "app/test_scene.h"
#include "engine/game_runner.h"

namespace {

// The demo game that the build puts into "demo" beside the executable (build/demo for
// build/velt), when it is there.
std::string BundledDemoFolder(const char* argv0) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) exe = std::filesystem::absolute(argv0, ec);
    const std::filesystem::path demo = exe.parent_path() / "demo";
    if (std::filesystem::is_regular_file(demo / "_CONFIG.VLT", ec)) return demo.string();
    return {};
}

}  // namespace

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
    if (options.gameDir.empty() && !options.testScene)
        options.gameDir = BundledDemoFolder(argc > 0 ? argv[0] : "velt");
    if (!options.gameDir.empty()) {
        return velt::RunGameFolder({options.gameDir, options.headless, options.frames,
                                    options.screenshots, options.inputFile, options.configDir,
                                    options.saveDir, options.traceFile, options.dumpVarsFile,
                                    options.audioOut, options.scale, options.stats,
                                    options.fullCompose, options.textHook, options.debug,
                                    options.dap, options.scriptsDir});
    }
    return velt::RunTestScene(options);
}
