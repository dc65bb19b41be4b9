// The movie decoder built on FFmpeg. It lives in its own loadable module (libvelt_movie), so that
// FFmpeg and everything it pulls in are mapped only once a game opens its first movie; the engine
// reaches it through MovieDecoder::OpenFile / OpenMemory. Tests link it directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/movie_decoder.h"

namespace velt {

std::unique_ptr<MovieDecoder> OpenFfmpegMovieFile(const std::string& path, int64_t offset,
                                                  int64_t size, std::string* error);
std::unique_ptr<MovieDecoder> OpenFfmpegMovieMemory(std::vector<uint8_t> bytes, std::string* error);

}  // namespace velt
