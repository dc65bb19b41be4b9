// A source of samples that the mixer pulls as it plays (streamed music).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velt {

class AudioSource {
  public:
    virtual ~AudioSource() = default;
    virtual int channels() const = 0;    // 1 or 2
    virtual int sampleRate() const = 0;  // frames per second
    // Interleaved 16-bit samples; fewer frames than asked means the source has ended.
    virtual size_t Read(int16_t* out, size_t frames) = 0;
};

}  // namespace velt
