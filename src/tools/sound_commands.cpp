// velt-tool wady: WAV <-> streamed music.
#include <cstdlib>
#include <string>

#include "base/fields.h"
#include "base/file_io.h"
#include "platform/audio_wady.h"
#include "platform/audio_wav.h"
#include "tools/commands.h"

namespace velt::tool {

namespace {

constexpr const char* kWadyUsage =
    "velt-tool wady encode IN.wav OUT [--loop-start S] [--loop-end E] [--scale K]\n"
    "velt-tool wady decode IN OUT.wav\n"
    "  IN.wav is 8- or 16-bit PCM, mono or stereo. S and E are sample frames (E = 0: the end);\n"
    "  the music loops from E back to S. K is the step scale 1..255 (default: the best fit).\n"
    "  decode writes the data once through, without looping.";

// The whole text must be one decimal number. A leading '-' is refused because strtoull would turn
// "-1" into a huge value, and anything above 4294967295 is refused.
bool ParseCount(const std::string& text, uint32_t* out) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || text[0] == '-' || v > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(v);
    return true;
}

// args[0] is "encode", so scanning starts at 1. Options may be mixed in among the two paths; a
// third path prints usage.
int Encode(const Args& args) {
    std::string in, out;
    WadyEncodeOptions options;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--loop-start" || a == "--loop-end" || a == "--scale") {
            uint32_t v = 0;
            if (i + 1 >= args.size() || !ParseCount(args[i + 1], &v))
                return Fail(a + " needs a number");
            if (a == "--loop-start") options.loopStartFrame = v;
            if (a == "--loop-end") options.loopEndFrame = v;
            if (a == "--scale") {
                if (v < 1 || v > 255) return Fail("--scale must be 1..255");
                options.stepScale = static_cast<int>(v);
            }
            // Skips the option's value, which was read above.
            ++i;
        } else if (in.empty()) {
            in = a;
        } else if (out.empty()) {
            out = a;
        } else {
            return Usage(kWadyUsage);
        }
    }
    // An empty out also covers a missing input path, since in is filled first.
    if (out.empty()) return Usage(kWadyUsage);
    auto bytes = ReadWholeFile(in);
    if (!bytes) return Fail("cannot read " + in);
    PcmAudio pcm;
    std::string error;
    if (!ParseWav(*bytes, &pcm, &error)) return Fail(in + ": " + error);
    // Samples are interleaved, so 88200 stereo samples make 44100 frames.
    const uint32_t frames = static_cast<uint32_t>(pcm.samples.size() / pcm.channels);
    if (options.loopEndFrame > frames) return Fail("--loop-end lies past the end of the sound");
    // A loop end of 0 stands for the last frame.
    const uint32_t loopEnd = options.loopEndFrame == 0 ? frames : options.loopEndFrame;
    // A start of 0 is always accepted; any other start must lie before the loop end, so with an
    // end of 1000 a start of 1000 is refused.
    if (options.loopStartFrame >= loopEnd && options.loopStartFrame != 0)
        return Fail("--loop-start must lie before the loop end");
    // Channel count and rate come from the WAV file and cannot be set on the command line.
    options.channels = pcm.channels;
    options.sampleRate = pcm.sampleRate;
    auto wady = EncodeWady(pcm.samples, options);
    if (!WriteFileAtomically(out, wady)) return Fail("cannot write " + out);
    return 0;
}

// Takes exactly "decode IN OUT"; the header supplies the channel count and rate of the WAV that is
// written.
int Decode(const Args& args) {
    if (args.size() != 3) return Usage(kWadyUsage);
    auto bytes = ReadWholeFile(args[1]);
    if (!bytes) return Fail("cannot read " + args[1]);
    WadyHeader header;
    PcmAudio pcm;
    std::string error;
    if (!DecodeWadyOnce(*bytes, &header, &pcm.samples, &error)) return Fail(args[1] + ": " + error);
    pcm.channels = header.channels;
    pcm.sampleRate = header.sampleRate;
    if (!WriteFileAtomically(args[2], WavBytes(pcm))) return Fail("cannot write " + args[2]);
    return 0;
}

}  // namespace

// The verb stays in args, which is why Encode starts at index 1 and Decode expects three
// arguments.
int RunWady(const Args& args) {
    if (args.empty()) return Usage(kWadyUsage);
    if (args[0] == "encode") return Encode(args);
    if (args[0] == "decode") return Decode(args);
    return Usage(kWadyUsage);
}

}  // namespace velt::tool
