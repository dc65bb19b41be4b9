// Streamed-music decoding and mixing speed. The "x_realtime" counter is seconds of sound produced
// per second of work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio_mixer.h"
#include "platform/audio_wady.h"

namespace velt {
namespace {

constexpr int kRate = 44100;

std::vector<int16_t> Music(int seconds) {
    // Interleaved stereo, two samples per frame, so 8 seconds is 44100 * 8 * 2 = 705 600 samples.
    std::vector<int16_t> s(size_t(kRate) * seconds * 2);
    for (size_t i = 0; i < s.size() / 2; ++i) {
        const double t = double(i) / kRate;
        // The left channel mixes 220 Hz and 1760 Hz with a peak of at most 12000 + 6000 = 18000,
        // which fits in int16; the right channel is a 330 Hz tone shifted in phase.
        s[2 * i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 220 * t) +
                                        6000 * std::sin(2 * M_PI * 1760 * t));
        s[2 * i + 1] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 330 * t + 1));
    }
    return s;
}

std::vector<uint8_t> MusicFile() {
    WadyEncodeOptions o;
    o.channels = 2;
    o.sampleRate = kRate;
    // The loop start is set at frame 44100, one second into the music.
    o.loopStartFrame = kRate;
    return EncodeWady(Music(8), o);
}

void BM_WadyDecodeStereo44k(benchmark::State& state) {
    WadyDecoder d;
    d.Open(MusicFile(), nullptr);
    std::vector<int16_t> out(4096 * 2);
    for (auto _ : state) {
        // 4096 frames, about 93 ms of sound, per iteration; the returned count is not checked.
        d.Read(out.data(), 4096);
        benchmark::DoNotOptimize(out.data());
    }
    // kIsRate divides the seconds of sound by the seconds of work, e.g. 100 iterations give 100 *
    // 4096 / 44100 = 9.3 s of sound.
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * 4096 / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WadyDecodeStereo44k);

// Presents a decoder to the mixer with a fixed channel count and rate that match MusicFile.
class WadySource : public AudioSource {
  public:
    explicit WadySource(std::vector<uint8_t> file) { d_.Open(std::move(file), nullptr); }
    int channels() const override { return 2; }
    int sampleRate() const override { return kRate; }
    size_t Read(int16_t* out, size_t frames) override { return d_.Read(out, frames); }

  private:
    WadyDecoder d_;
};

// Music stream, voice, two background voices, effect, eight looping effects, four system sounds
// and eight multi sounds: 24 channels, all playing.
void BM_Mix24Channels(benchmark::State& state) {
    AudioMixer m;
    // The music stream plus the 23 PCM sounds below make the 24 channels.
    const int music = m.AddStream(std::make_shared<WadySource>(MusicFile()));
    m.Start(music, 1);
    PcmAudio pcm;
    pcm.channels = 2;
    pcm.sampleRate = kRate;
    pcm.samples = Music(3);
    for (int i = 0; i < 23; ++i) {
        const int h = m.AddPcm(pcm);
        // Volumes step from 100 up to 100 + 22 * 5 = 210.
        m.SetVolume(h, 100 + i * 5);
        m.Start(h, 3);
    }
    std::vector<int16_t> out(1024 * 2);
    for (auto _ : state) {
        // 1024 frames of mixed output per iteration, about 23 ms of sound.
        m.Mix(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * 1024 / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Mix24Channels);

void BM_WadyEncodeStereo44k(benchmark::State& state) {
    auto music = Music(2);
    WadyEncodeOptions o;
    // The options are left at their defaults, unlike MusicFile; the 2 seconds of input are encoded
    // again each iteration.
    for (auto _ : state) benchmark::DoNotOptimize(EncodeWady(music, o));
    state.counters["x_realtime"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WadyEncodeStereo44k);

}  // namespace
}  // namespace velt
