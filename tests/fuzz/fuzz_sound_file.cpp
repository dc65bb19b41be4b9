// Sound files as a game folder holds them (Ogg Vorbis, MP3, WAV), decoded and converted to the
// mixer's format: every input is either refused or gives whole frames.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/audio_decode.h"

// The Ogg reader keeps the serial numbers it has seen when a damaged stream fails to open, a few
// bytes each time; that leak is the library's, not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbisfile\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    PcmAudio pcm;
    std::string error;
    if (!DecodeSoundFile(std::span<const uint8_t>(data, size), &pcm, &error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    if (pcm.channels < 1 || pcm.samples.size() % static_cast<size_t>(pcm.channels) != 0)
        __builtin_trap();
    // The mixer's own format, and a stretched voice; long decodes only once.
    const PcmAudio mixed = ConvertPcm(pcm, 2, 44100);
    if (mixed.samples.size() % 2 != 0) __builtin_trap();
    if (pcm.samples.size() < 200000) ConvertPcm(pcm, 1, 22050, size % 2 ? 0.9 : 1.3);
    return 0;
}
