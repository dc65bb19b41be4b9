// WAV files as velt-tool's music encoder takes them, from untrusted bytes: the reader checks
// every chunk, and what it accepts encodes into a music entry that decodes to as many samples in
// the same layout.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio_wady.h"
#include "platform/audio_wav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    PcmAudio pcm;
    std::string error;
    if (!ParseWav(std::span<const uint8_t>(data, size), &pcm, &error)) return 0;
    if (pcm.channels < 1 || pcm.samples.size() % static_cast<size_t>(pcm.channels) != 0)
        __builtin_trap();
    if (pcm.channels > 2) return 0;  // the encoder refuses more, as the tool does
    WadyEncodeOptions options;
    options.channels = pcm.channels;
    options.sampleRate = pcm.sampleRate;
    const std::vector<uint8_t> wady = EncodeWady(pcm.samples, options);
    WadyHeader header;
    std::vector<int16_t> samples;
    if (!DecodeWadyOnce(wady, &header, &samples, &error)) __builtin_trap();
    if (samples.size() != pcm.samples.size()) __builtin_trap();
    // Written back as a WAV file, it reads the same.
    PcmAudio again;
    if (!ParseWav(WavBytes(pcm), &again, &error) || again.samples != pcm.samples) __builtin_trap();
    return 0;
}
