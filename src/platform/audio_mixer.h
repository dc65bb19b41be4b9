// The mixer behind the media layer's sound handles: decoded sounds and pulled streams mixed into
// 44.1 kHz stereo 16-bit output.
//
// Volume curve: a handle volume v (0..255) scales the samples by (v / 255)^2, so 255 is unchanged,
// 128 is about -12 dB, 64 about -24 dB and 0 silent. Streams may instead be given an attenuation
// in hundredths of a decibel (gain 10^(-a / 2000); 9999 and above is silence).
//
// Volume changes of a sound that is playing glide to the new gain over one game frame (16 ms),
// sample by sample, so a volume stepped once a frame (fades, the master ramp after the window
// comes back) sounds as a smooth ramp without clicks. A fade-out follows the volume curve: the
// volume falls in a straight line, the gain as its square.
//
// The mixer has no thread of its own: the owner pulls samples, headless from the virtual clock
// (exactly the samples of the elapsed game time) and on screen into the SDL device's queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/audio_source.h"
#include "platform/audio_wav.h"

struct _SDL_AudioStream;  // SDL_AudioStream

namespace velt {

class AudioMixer {
  public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;
    static constexpr int kGlideFrames = kRate * 16 / 1000;

    AudioMixer() = default;
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // ---- handles ----
    int LoadFile(const std::string& path);
    int LoadMemory(const void* data, size_t size);
    int AddPcm(const PcmAudio& audio);  // converted to the output format
    int AddStream(std::shared_ptr<AudioSource> source);
    int Delete(int handle);
    void DeleteAll();
    // mode 1 plays once, 3 loops (from the loop start); sounds start from their beginning,
    // streams go on from where their source stands.
    int Start(int handle, int mode);
    int Stop(int handle);
    int IsPlaying(int handle) const;
    int SetVolume(int handle, int volume);
    int SetAttenuation(int handle, int hundredthsDb);
    int SetLoopStart(int handle, int millis);
    int SetPaused(int handle, bool paused);
    // Ramps the sound down to silence over `millis` as it plays, then deletes it.
    int FadeOutAndDelete(int handle, int millis);
    // Length stretch applied to sounds loaded from now on.
    void SetCreateStretch(double factor) { stretch_ = factor; }
    int Count() const { return static_cast<int>(sounds_.size()); }
    // Some sound plays (and is not paused): the output is not silence.
    bool AnyPlaying() const;

    static int32_t VolumeGain(int volume);             // Q16
    static int32_t AttenuationGain(int hundredthsDb);  // Q16

    // ---- output ----
    // Mixes `frames` frames of interleaved stereo into `out`.
    void Mix(int16_t* out, size_t frames);
    // Headless: mixes every frame owed up to `millis` of the clock, into the WAV sink when open.
    void AdvanceTo(int64_t millis);
    bool OpenWavSink(const std::string& path);
    void CloseWavSink() { sink_.Close(); }
    // On screen: keeps about `aheadMillis` of sound queued on an SDL audio device.
    void FeedDevice(uint32_t device, int aheadMillis = 80);
    int64_t framesMixed() const { return framesMixed_; }

  private:
    struct Sound {
        std::shared_ptr<const std::vector<int16_t>> pcm;  // output format
        std::shared_ptr<AudioSource> source;
        _SDL_AudioStream* convert = nullptr;
        bool sourceEnded = false;
        size_t pos = 0;  // frames into pcm
        size_t loopStart = 0;
        bool playing = false, looping = false, paused = false;
        int32_t gain = 65536;
        // Glide: the gain moves by glideStep per frame until it reaches target.
        int32_t target = 65536, glideStep = 0;
        // Fade-out from fadeGain over fadeTotal frames; at the end the sound is deleted.
        bool fading = false;
        int32_t fadeGain = 0;
        int64_t fadeLeft = 0, fadeTotal = 1;
    };

    int Insert(Sound sound);
    Sound* Find(int handle);
    const Sound* Find(int handle) const;
    void MixSound(Sound& s, int32_t* acc, size_t frames);
    static void SetGain(Sound& s, int32_t gain);
    size_t PullStream(Sound& s, int16_t* out, size_t frames);

    std::unordered_map<int, Sound> sounds_;
    int nextHandle_ = 0;
    double stretch_ = 1.0;
    std::vector<int32_t> acc_;
    std::vector<int16_t> scratch_, out_;
    std::vector<int16_t> sourceBuf_;
    WavFileSink sink_;
    int64_t framesMixed_ = 0;
};

}  // namespace velt
