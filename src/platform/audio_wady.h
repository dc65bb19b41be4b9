// "WADY" streamed music: a 48-byte header and one byte per sample and channel. A byte with bit 7
// set loads the channel's predictor with (byte * 512) as a signed 16-bit value; a byte below 128
// adds scale * step[byte] to it (16-bit wrap-around). The predictor is the output sample.
//
// Music loops from the loop end back to the loop start, where both predictors are restored from
// the header. Files with less data than four bytes per frame of a second (4 x the sample rate)
// play once and ignore the loop.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velt {

constexpr size_t kWadyHeaderSize = 48;

// Step table entry 0..127 (entries 64..127 are the negated 0..63).
int WadyStep(int index);

struct WadyHeader {
    int stepScale = 0;
    int channels = 0;  // 1 or 2
    uint32_t sampleRate = 0;
    // In data bytes, always whole frames: loopStart < loopEnd <= dataSize when dataSize > 0.
    // dataSize never exceeds what the entry holds after the header.
    uint32_t dataSize = 0;
    uint32_t loopEnd = 0;
    uint32_t loopStart = 0;
    std::array<int16_t, 2> loopPredictors{};
};

// Reads and checks a header. A lying data size or loop point is cut to what the entry holds;
// a wrong magic, channel count or sample rate is an error.
bool ParseWadyHeader(std::span<const uint8_t> entry, WadyHeader* header, std::string* error);

class WadyDecoder {
  public:
    // Takes the whole entry. false (with `error`) when it is not playable music.
    bool Open(std::vector<uint8_t> entry, std::string* error);

    const WadyHeader& header() const { return header_; }
    // Short files play their data once and end; others loop for ever.
    bool playsOnce() const { return playsOnce_; }
    // The script's play-once flag: once the loop point has been passed, the output is silence.
    void SetPlayOnceFlag(bool on) { playOnceFlag_ = on; }
    bool loopPassed() const { return loopPassed_; }
    bool ended() const { return ended_; }

    // Decodes up to `frames` frames of interleaved 16-bit samples; fewer only at the end of a
    // file that plays once (or an empty one).
    size_t Read(int16_t* out, size_t frames);
    // Back to the start of the data with fresh predictors.
    void Rewind();

  private:
    template <int kChannels>
    void DecodeRun(const uint8_t* src, size_t frames, int16_t* out, bool silent);

    std::vector<uint8_t> entry_;
    WadyHeader header_;
    std::array<int16_t, 256> delta_{};
    std::array<int16_t, 2> predictors_{};
    size_t pos_ = 0;  // data byte
    bool playsOnce_ = false;
    bool playOnceFlag_ = false;
    bool loopPassed_ = false;
    bool ended_ = false;
};

struct WadyEncodeOptions {
    int channels = 2;
    uint32_t sampleRate = 44100;
    uint32_t loopStartFrame = 0;
    uint32_t loopEndFrame = 0;  // 0 = the end of the data
    int stepScale = 0;          // 0 = pick the scale that decodes closest to the input
};

// Encodes interleaved 16-bit samples. Each sample takes the code whose decoded value is closest
// to the input, so the decoder plays back exactly what the encoder tracked.
std::vector<uint8_t> EncodeWady(std::span<const int16_t> samples, const WadyEncodeOptions& options);

// Decodes a whole entry once through the data (no looping), for tools and tests.
bool DecodeWadyOnce(std::span<const uint8_t> entry, WadyHeader* header,
                    std::vector<int16_t>* samples, std::string* error);

}  // namespace velt
