// The engine's side of the movie module: it is loaded on the first movie, from the executable's
// own folder only (never the game folder or the working directory), and stays loaded. The web
// build has no shared libraries: there the module is linked into the program.
#include "platform/movie_decoder.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#ifdef __EMSCRIPTEN__
// The movie module's entry point, linked in (src/platform/movie/movie_module.cpp).
extern "C" const velt::MovieModuleApi* velt_movie_module();
#endif

namespace velt {
namespace {

struct LoadedModule {
    const MovieModuleApi* api = nullptr;
    std::string error;  // why there is no api
};

#ifdef __EMSCRIPTEN__
LoadedModule LoadModule() {
    LoadedModule m;
    m.api = velt_movie_module();
    return m;
}
#else
LoadedModule LoadModule() {
    LoadedModule m;
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        m.error = "movie support is unavailable: the program's own folder is unknown";
        return m;
    }
    const std::string path = (exe.parent_path() / kMovieModuleFile).string();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        m.error = "movie support is unavailable: cannot load " + path + " (" +
                  (why ? why : "unknown error") + ")";
        return m;
    }
    using Entry = const MovieModuleApi* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, kMovieModuleEntry));
    const MovieModuleApi* api = entry ? entry() : nullptr;
    if (!api || api->abi != kMovieModuleAbi || !api->openFile || !api->openMemory) {
        dlclose(handle);
        m.error = "movie support is unavailable: " + path + " belongs to another build";
        return m;
    }
    m.api = api;  // the module stays loaded for the rest of the run
    return m;
}
#endif

// Loaded once, on first use, and never changed afterwards.
const LoadedModule& Module() {
    static const LoadedModule module = LoadModule();
    return module;
}

}  // namespace

std::unique_ptr<MovieDecoder> MovieDecoder::OpenFile(const std::string& path, int64_t offset,
                                                     int64_t size, std::string* error) {
    const LoadedModule& m = Module();
    if (!m.api) {
        if (error) *error = m.error;
        return nullptr;
    }
    return std::unique_ptr<MovieDecoder>(m.api->openFile(path, offset, size, error));
}

std::unique_ptr<MovieDecoder> MovieDecoder::OpenMemory(std::vector<uint8_t> bytes,
                                                       std::string* error) {
    const LoadedModule& m = Module();
    if (!m.api) {
        if (error) *error = m.error;
        return nullptr;
    }
    return std::unique_ptr<MovieDecoder>(m.api->openMemory(&bytes, error));
}

}  // namespace velt
