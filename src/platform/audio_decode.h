// Sound files into 16-bit PCM: Ogg Vorbis, MP3 and WAV (any format SDL reads), told apart by their
// first bytes; and rate/channel conversion to the mixer's output format.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/audio_wav.h"

namespace velt {

// The lowest sample rate a sound file may have: the mixer's rate is at most 44.1 times it.
inline constexpr uint32_t kMinSoundFileRate = 1000;

// Refuses a file whose sample rate is below kMinSoundFileRate or above kMaxWavSampleRate.
bool DecodeSoundFile(std::span<const uint8_t> bytes, PcmAudio* out, std::string* error);

// Converts to `channels` channels at `rate` frames per second. `stretch` scales the length:
// 0.9 plays in nine tenths of the time (and a little higher).
PcmAudio ConvertPcm(const PcmAudio& in, int channels, uint32_t rate, double stretch = 1.0);

}  // namespace velt
