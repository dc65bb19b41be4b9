// Streamed music from untrusted bytes: the header checks, looping decoding that must stay inside
// the entry and never spin, and the one-pass decoder used by the tool. Also WAV parsing.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio_wady.h"
#include "platform/audio_wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    std::vector<uint8_t> entry(data, data + size);
    WadyDecoder d;
    if (d.Open(entry, nullptr)) {
        const WadyHeader& h = d.header();
        if (h.dataSize > size - kWadyHeaderSize || h.loopEnd > h.dataSize ||
            (h.dataSize > 0 && h.loopStart >= h.loopEnd))
            __builtin_trap();
        d.SetPlayOnceFlag(size & 1);
        std::vector<int16_t> out(4096 * 2);
        size_t total = 0;
        for (int i = 0; i < 8; ++i) {
            const size_t got = d.Read(out.data(), 4096);
            if (got < 4096 && !d.playsOnce() && h.dataSize > 0) __builtin_trap();
            total += got;
        }
        (void)total;
    }
    WadyHeader header;
    std::vector<int16_t> samples;
    DecodeWadyOnce(entry, &header, &samples, nullptr);
    PcmAudio pcm;
    ParseWav(entry, &pcm, nullptr);
    return 0;
}
