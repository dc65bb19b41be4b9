// 16-bit PCM WAV files: reading (for the music encoder and tests), writing, and a file sink that
// appends samples and fixes the header sizes when it closes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace velt {

struct PcmAudio {
    int channels = 2;
    uint32_t sampleRate = 44100;
    std::vector<int16_t> samples;  // interleaved
};

// The highest sample rate read: the most the streamed music format plays.
inline constexpr uint32_t kMaxWavSampleRate = 384000;

// Reads a RIFF WAVE file of 16-bit PCM (8-bit PCM is widened). Every chunk size is checked, and
// a sample rate of 0 or above kMaxWavSampleRate is refused.
bool ParseWav(std::span<const uint8_t> bytes, PcmAudio* out, std::string* error);
std::vector<uint8_t> WavBytes(const PcmAudio& audio);

class WavFileSink {
  public:
    WavFileSink() = default;
    ~WavFileSink() { Close(); }
    WavFileSink(const WavFileSink&) = delete;
    WavFileSink& operator=(const WavFileSink&) = delete;

    bool Open(const std::string& path, int channels, uint32_t sampleRate);
    void Write(const int16_t* samples, size_t count);
    // Writes the final sizes into the header; safe to call twice.
    void Close();
    bool isOpen() const { return file_ != nullptr; }

  private:
    std::FILE* file_ = nullptr;
    uint64_t dataBytes_ = 0;
};

}  // namespace velt
