// The entry point of libvelt_movie: the one symbol the engine looks up after loading the module.
#include "platform/movie/ffmpeg_movie_decoder.h"

namespace velt {
namespace {

MovieDecoder* OpenFile(const std::string& path, int64_t offset, int64_t size, std::string* error) {
    return OpenFfmpegMovieFile(path, offset, size, error).release();
}

MovieDecoder* OpenMemory(std::vector<uint8_t>* bytes, std::string* error) {
    return OpenFfmpegMovieMemory(std::move(*bytes), error).release();
}

constexpr MovieModuleApi kApi{kMovieModuleAbi, &OpenFile, &OpenMemory};

}  // namespace
}  // namespace velt

extern "C" __attribute__((visibility("default"))) const velt::MovieModuleApi* velt_movie_module() {
    return &velt::kApi;
}
