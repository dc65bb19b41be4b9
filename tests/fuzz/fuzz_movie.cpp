// Movie files from untrusted bytes, read through the decoder's own I/O: opening (format and codec
// checks), pictures up to a time, sound, and a rewind. Nothing may crash, hang or read outside
// the bytes, and a picture always has the size the decoder announced.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/movie/ffmpeg_movie_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    std::string error;
    auto d = OpenFfmpegMovieMemory(std::vector<uint8_t>(data, data + size), &error);
    if (!d) return 0;
    const size_t pixels = static_cast<size_t>(d->width()) * static_cast<size_t>(d->height());
    if (d->width() <= 0 || d->height() <= 0 || d->width() > MovieDecoder::kMaxDimension ||
        d->height() > MovieDecoder::kMaxDimension)
        __builtin_trap();
    d->AdvanceVideoTo(300);
    if (d->picture().size() != pixels) __builtin_trap();
    std::vector<int16_t> pcm(4096 * MovieDecoder::kAudioChannels);
    for (int i = 0; i < 4; ++i) {
        if (d->ReadAudio(pcm.data(), 4096) < 4096) break;
    }
    if (d->Rewind()) d->AdvanceVideoTo(100);
    if (d->picture().size() != pixels) __builtin_trap();
    return 0;
}
