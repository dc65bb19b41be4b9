// Sound files as a game folder holds them (Ogg Vorbis, MP3, WAV), decoded and converted to the
// mixer's format: every input is either refused or gives whole frames.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/audio_decode.h"

// The Ogg libraries leak a few bytes to a few kilobytes when a damaged stream fails to open inside
// them (the serial numbers seen, the half-read stream's setup); those leaks are theirs, not ours to
// fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbis\n";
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
