/*
 * Keeps decoded sounds and pulled streams under integer handles and mixes every playing, unpaused
 * one into 44.1 kHz stereo 16-bit frames. Decoded files are converted once to the output format
 * and stored as shared sample vectors. Streams are pulled chunk by chunk through an SDL audio
 * stream that converts their rate and channels. Mix sums each sound into a 32-bit accumulator with
 * a Q16 gain, applying glides and fades frame by frame, then saturates to 16 bits. AdvanceTo and
 * FeedDevice are the two ways the owner drives it, and both advance framesMixed_ through Mix.
 */
#include "platform/audio_mixer.h"

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "base/file_io.h"
#include "base/log.h"
#include "platform/audio_decode.h"

namespace velt {

namespace {

// Saturates a summed sample instead of letting it wrap, so loud overlapping sounds clip rather
// than flip sign.
int16_t Clamp16(int32_t v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

}  // namespace

AudioMixer::~AudioMixer() {
    DeleteAll();
}

// Rounds (v*v*65536)/(255*255) to the nearest integer: 255 gives 65536 and 128 gives 16513. The
// 64-bit product keeps 255*255*65536 from overflowing.
int32_t AudioMixer::VolumeGain(int volume) {
    const int v = std::clamp(volume, 0, 255);
    return static_cast<int32_t>((static_cast<int64_t>(v) * v * 65536 + 255 * 255 / 2) /
                                (255 * 255));
}

// 600 (6 dB) gives lround(65536 * 10^-0.3) = 32846, about half. Negative values count as no
// attenuation.
int32_t AudioMixer::AttenuationGain(int hundredthsDb) {
    if (hundredthsDb >= 9999) return 0;
    if (hundredthsDb <= 0) return 65536;
    return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, -hundredthsDb / 2000.0)));
}

int AudioMixer::Insert(Sound sound) {
    // Handles are never reused; once the counter reaches INT_MAX every new sound is refused with
    // -1.
    if (nextHandle_ == INT_MAX) return -1;
    const int h = nextHandle_++;
    sounds_.emplace(h, std::move(sound));
    return h;
}

AudioMixer::Sound* AudioMixer::Find(int handle) {
    auto it = sounds_.find(handle);
    return it == sounds_.end() ? nullptr : &it->second;
}

const AudioMixer::Sound* AudioMixer::Find(int handle) const {
    auto it = sounds_.find(handle);
    return it == sounds_.end() ? nullptr : &it->second;
}

int AudioMixer::LoadFile(const std::string& path) {
    auto bytes = ReadWholeFile(std::filesystem::path(path));
    if (!bytes) return -1;
    return LoadMemory(bytes->data(), bytes->size());
}

int AudioMixer::LoadMemory(const void* data, size_t size) {
    PcmAudio pcm;
    std::string error;
    // A null pointer is refused before the span is built from it.
    if (!data || !DecodeSoundFile({static_cast<const uint8_t*>(data), size}, &pcm, &error)) {
        LogWarning("sound: " + error);
        return -1;
    }
    return AddPcm(pcm);
}

int AudioMixer::AddPcm(const PcmAudio& audio) {
    Sound s;
    // The stretch in force now is baked into the stored samples, so a later SetCreateStretch
    // leaves this sound as it is.
    s.pcm = std::make_shared<const std::vector<int16_t>>(
        ConvertPcm(audio, kChannels, kRate, stretch_).samples);
    return Insert(std::move(s));
}

int AudioMixer::AddStream(std::shared_ptr<AudioSource> source) {
    // The converter below is built from these values, so a source that reports anything else is
    // refused.
    if (!source || source->channels() < 1 || source->channels() > 2 || source->sampleRate() <= 0)
        return -1;
    Sound s;
    s.convert = SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(source->channels()),
                                   source->sampleRate(), AUDIO_S16SYS, kChannels, kRate);
    if (!s.convert) return -1;
    s.source = std::move(source);
    return Insert(std::move(s));
}

int AudioMixer::Delete(int handle) {
    auto it = sounds_.find(handle);
    if (it == sounds_.end()) return -1;
    // Sound does not free its converter when destroyed, so Delete and DeleteAll free it before
    // erasing.
    if (it->second.convert) SDL_FreeAudioStream(it->second.convert);
    sounds_.erase(it);
    return 0;
}

void AudioMixer::DeleteAll() {
    for (auto& [h, s] : sounds_)
        if (s.convert) SDL_FreeAudioStream(s.convert);
    sounds_.clear();
}

int AudioMixer::Start(int handle, int mode) {
    Sound* s = Find(handle);
    // A sound that is fading out cannot be restarted; it belongs to the fade until the fade ends
    // and Mix deletes it. Any mode other than 3 plays once.
    if (!s || s->fading) return -1;
    s->looping = mode == 3;
    s->playing = true;
    s->paused = false;
    s->pos = 0;
    return 0;
}

int AudioMixer::Stop(int handle) {
    Sound* s = Find(handle);
    if (!s) return -1;
    s->playing = false;
    return 0;
}

int AudioMixer::IsPlaying(int handle) const {
    const Sound* s = Find(handle);
    // A fading sound already counts as finished.
    return s && s->playing && !s->fading ? 1 : 0;
}

// A sound that is heard glides to its new gain; any other takes it at once.
void AudioMixer::SetGain(Sound& s, int32_t gain) {
    if (s.playing && !s.paused && !s.fading && gain != s.gain) {
        // Rounding the step up makes the glide reach the target within kGlideFrames (705) frames;
        // from 65536 down to 0 the step is 93 per frame.
        const int32_t step = (std::abs(gain - s.gain) + kGlideFrames - 1) / kGlideFrames;
        s.target = gain;
        s.glideStep = gain > s.gain ? step : -step;
    } else {
        s.gain = s.target = gain;
        s.glideStep = 0;
    }
}

int AudioMixer::SetVolume(int handle, int volume) {
    Sound* s = Find(handle);
    if (!s) return -1;
    SetGain(*s, VolumeGain(volume));
    return 0;
}

int AudioMixer::SetAttenuation(int handle, int hundredthsDb) {
    Sound* s = Find(handle);
    if (!s) return -1;
    SetGain(*s, AttenuationGain(hundredthsDb));
    return 0;
}

int AudioMixer::SetLoopStart(int handle, int millis) {
    Sound* s = Find(handle);
    // Only decoded sounds have a loop start; streams return -1.
    if (!s || !s->pcm || millis < 0) return -1;
    const size_t frames = s->pcm->size() / kChannels;
    // 500 ms is frame 22050. A point at or past the end falls back to the start of the sound.
    s->loopStart = std::min<size_t>(static_cast<size_t>(millis) * kRate / 1000, frames);
    if (s->loopStart >= frames) s->loopStart = 0;
    return 0;
}

int AudioMixer::SetPaused(int handle, bool paused) {
    Sound* s = Find(handle);
    if (!s) return -1;
    s->paused = paused;
    return 0;
}

int AudioMixer::FadeOutAndDelete(int handle, int millis) {
    Sound* s = Find(handle);
    if (!s) return -1;
    // At most a minute, which keeps gain x frames^2 within 64 bits.
    const int64_t frames =
        std::max<int64_t>(1, static_cast<int64_t>(std::clamp(millis, 0, 60000)) * kRate / 1000);
    // A sound that would not be heard is deleted at once instead of fading.
    if (!s->playing || s->paused || s->gain == 0) return Delete(handle);
    s->fading = true;
    s->fadeGain = s->gain;
    s->fadeLeft = s->fadeTotal = frames;
    // A glide in progress is dropped; the fade starts from the gain reached so far.
    s->glideStep = 0;
    return 0;
}

size_t AudioMixer::PullStream(Sound& s, int16_t* out, size_t frames) {
    const int want = static_cast<int>(frames * kChannels * sizeof(int16_t));
    const size_t chunk = 1024;
    // Reads the source in 1024-frame chunks until the converter holds the bytes asked for, or the
    // source has ended.
    while (!s.sourceEnded && SDL_AudioStreamAvailable(s.convert) < want) {
        sourceBuf_.resize(chunk * static_cast<size_t>(s.source->channels()));
        const size_t got = s.source->Read(sourceBuf_.data(), chunk);
        if (got > 0)
            SDL_AudioStreamPut(s.convert, sourceBuf_.data(),
                               static_cast<int>(got * s.source->channels() * sizeof(int16_t)));
        // A short read marks the source as ended, and flushing makes the converter release the
        // samples it still holds back.
        if (got < chunk) {
            s.sourceEnded = true;
            SDL_AudioStreamFlush(s.convert);
        }
    }
    const int got = SDL_AudioStreamGet(s.convert, out, want);
    // The byte count is turned back into whole frames; an error or an empty converter gives 0.
    return got > 0 ? static_cast<size_t>(got) / (kChannels * sizeof(int16_t)) : 0;
}

void AudioMixer::MixSound(Sound& s, int32_t* acc, size_t frames) {
    const int16_t* src = nullptr;
    size_t n = 0, done = 0;
    while (done < frames && s.playing) {
        if (s.source) {
            scratch_.resize(frames * kChannels);
            n = PullStream(s, scratch_.data(), frames - done);
            src = scratch_.data();
            // A stream that delivers fewer frames than asked has run dry, so the sound stops after
            // mixing what it did deliver.
            if (n < frames - done) s.playing = false;
        } else {
            const size_t total = s.pcm->size() / kChannels;
            if (s.pos >= total) {
                // An empty sound would otherwise loop for ever without producing a frame.
                if (!s.looping || total == 0) {
                    s.playing = false;
                    break;
                }
                s.pos = s.loopStart;
            }
            n = std::min(frames - done, total - s.pos);
            src = s.pcm->data() + s.pos * kChannels;
            s.pos += n;
        }
        int32_t* a = acc + done * kChannels;
        if (s.fading) {
            const int64_t total2 = s.fadeTotal * s.fadeTotal;
            // The gain falls with the square of the frames left: halfway through it is a quarter
            // of fadeGain. Once fadeLeft reaches 0, the rest of the chunk adds nothing and the
            // sound stops.
            for (size_t i = 0; i < n && s.fadeLeft > 0; ++i) {
                const int32_t g =
                    static_cast<int32_t>(s.fadeGain * s.fadeLeft * s.fadeLeft / total2);
                a[2 * i] += (src[2 * i] * g) >> 16;
                a[2 * i + 1] += (src[2 * i + 1] * g) >> 16;
                --s.fadeLeft;
            }
            if (s.fadeLeft <= 0) s.playing = false;
        } else if (s.glideStep != 0) {
            for (size_t i = 0; i < n; ++i) {
                a[2 * i] += (src[2 * i] * s.gain) >> 16;
                a[2 * i + 1] += (src[2 * i + 1] * s.gain) >> 16;
                // The step is applied after each frame is mixed and stops exactly at the target,
                // so an overshoot on the last step is cut.
                if (s.glideStep != 0) {
                    s.gain += s.glideStep;
                    if ((s.glideStep > 0) == (s.gain >= s.target)) {
                        s.gain = s.target;
                        s.glideStep = 0;
                    }
                }
            }
        } else if (s.gain != 0) {
            const int32_t g = s.gain;
            for (size_t i = 0; i < n * kChannels; ++i) a[i] += (src[i] * g) >> 16;
        }
        // done advances by n even when the gain is zero, so a silent sound still moves through its
        // samples.
        done += n;
    }
}

void AudioMixer::Mix(int16_t* out, size_t frames) {
    acc_.assign(frames * kChannels, 0);
    std::vector<int> finished;
    // Handles of fades that ended are collected here and deleted after the loop, since erasing
    // from sounds_ while iterating it would break the iteration.
    for (auto& [h, s] : sounds_) {
        if (!s.playing || s.paused) continue;
        MixSound(s, acc_.data(), frames);
        if (s.fading && !s.playing) finished.push_back(h);
    }
    for (int h : finished) Delete(h);
    for (size_t i = 0; i < frames * kChannels; ++i) out[i] = Clamp16(acc_[i]);
    // Counts every mixed frame, silent ones included; AdvanceTo relies on this to know what is
    // owed.
    framesMixed_ += static_cast<int64_t>(frames);
}

void AudioMixer::AdvanceTo(int64_t millis) {
    // 1000 ms is frame 44100. The loop mixes the frames owed since the last call in chunks of at
    // most 4096.
    const int64_t target = millis * kRate / 1000;
    while (framesMixed_ < target) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(target - framesMixed_, 4096));
        out_.resize(n * kChannels);
        Mix(out_.data(), n);
        sink_.Write(out_.data(), out_.size());
    }
}

bool AudioMixer::OpenWavSink(const std::string& path) {
    return sink_.Open(path, kChannels, kRate);
}

bool AudioMixer::AnyPlaying() const {
    for (const auto& [handle, sound] : sounds_)
        if (sound.playing && !sound.paused) return true;
    return false;
}

void AudioMixer::FeedDevice(uint32_t device, int aheadMillis) {
    if (device == 0) return;
    // The queue size is in bytes; four bytes make one stereo frame.
    const size_t queued = SDL_GetQueuedAudioSize(device) / (kChannels * sizeof(int16_t));
    // With the default 80 ms the target is 3528 frames. Only the shortfall is mixed, so nothing is
    // mixed while the queue holds enough.
    const size_t target = static_cast<size_t>(aheadMillis) * kRate / 1000;
    if (queued >= target) return;
    const size_t n = target - queued;
    out_.resize(n * kChannels);
    Mix(out_.data(), n);
    SDL_QueueAudio(device, out_.data(), static_cast<Uint32>(out_.size() * sizeof(int16_t)));
}

}  // namespace velt
