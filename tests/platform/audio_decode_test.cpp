// Sound files from a game folder into PCM: each kind decodes whole, and every cut of it either
// decodes to whole frames or is refused with a reason (a cut voice once reached the MP3 decoder's
// copy with no samples and a null buffer).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "base/file_io.h"
#include "platform/audio_decode.h"

namespace velt {
namespace {

void PutLittleEndian(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 16-bit mono WAV of `frames` samples of a ramp.
std::vector<uint8_t> Wav(uint32_t frames) {
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    PutLittleEndian(b, 36 + frames * 2, 4);
    for (char c : std::string("WAVEfmt ")) b.push_back(static_cast<uint8_t>(c));
    PutLittleEndian(b, 16, 4);
    PutLittleEndian(b, 1, 2);  // PCM
    PutLittleEndian(b, 1, 2);  // mono
    PutLittleEndian(b, 22050, 4);
    PutLittleEndian(b, 44100, 4);
    PutLittleEndian(b, 2, 2);
    PutLittleEndian(b, 16, 2);
    for (char c : std::string("data")) b.push_back(static_cast<uint8_t>(c));
    PutLittleEndian(b, frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i) PutLittleEndian(b, i * 64, 2);
    return b;
}

// Silent MPEG-1 layer III frames: 32 kbit/s, 32 kHz, mono, 144 bytes each, all side information
// zero.
std::vector<uint8_t> SilentMp3(int frames) {
    std::vector<uint8_t> b;
    for (int f = 0; f < frames; ++f) {
        b.insert(b.end(), {0xFF, 0xFB, 0x18, 0xC0});
        b.resize(b.size() + 140, 0);
    }
    return b;
}

TEST(AudioDecode, EachKindDecodesAndEveryCutDecodesWholeFramesOrIsRefused) {
    const std::vector<uint8_t> ogg =
        ReadWholeFile(std::string(VELT_SOURCE_DIR) + "/games/demo/effects/SSE03.ogg").value();
    struct Kind {
        const char* name;
        std::vector<uint8_t> bytes;
        int channels;
        uint32_t rate;
    };
    const Kind kinds[] = {
        {"wav", Wav(500), 1, 22050},
        {"mp3", SilentMp3(12), 1, 32000},
        {"ogg", ogg, 0, 0},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        PcmAudio whole;
        std::string error;
        ASSERT_TRUE(DecodeSoundFile(k.bytes, &whole, &error)) << error;
        EXPECT_FALSE(whole.samples.empty());
        if (k.channels) {
            EXPECT_EQ(whole.channels, k.channels);
            EXPECT_EQ(whole.sampleRate, k.rate);
        }

        for (size_t cut : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{11}, size_t{12},
                           size_t{44}, size_t{100}, k.bytes.size() / 2, k.bytes.size() - 1}) {
            SCOPED_TRACE(cut);
            const std::vector<uint8_t> part(k.bytes.begin(),
                                            k.bytes.begin() + std::min(cut, k.bytes.size()));
            PcmAudio pcm;
            error.clear();
            if (DecodeSoundFile(part, &pcm, &error)) {
                ASSERT_GE(pcm.channels, 1);
                EXPECT_EQ(pcm.samples.size() % static_cast<size_t>(pcm.channels), 0u);
                EXPECT_LE(pcm.samples.size(), whole.samples.size());
            } else {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

// A damaged header can claim any rate: above what the music reader plays, or so low (one hertz)
// that a few kilobytes of WAV would grow past a gigabyte at the mixer's rate, the file is refused;
// the lowest rate that passes converts, and so does the highest, played at half speed.
TEST(AudioDecode, RatesOutsideTheResamplersRangeAreRefusedAndTheEndsConvert) {
    std::vector<uint8_t> wav = Wav(2000);
    const auto setRate = [&](uint32_t rate) {
        for (int i = 0; i < 4; ++i) wav[24 + i] = static_cast<uint8_t>(rate >> (8 * i));
    };
    for (uint32_t rate : {4019746u, kMaxWavSampleRate + 1, kMinSoundFileRate - 1, 1u}) {
        setRate(rate);
        PcmAudio pcm;
        std::string error;
        EXPECT_FALSE(DecodeSoundFile(wav, &pcm, &error)) << rate;
        EXPECT_NE(error.find("sample rate"), std::string::npos) << error;
        EXPECT_TRUE(pcm.samples.empty()) << rate;
    }
    setRate(kMinSoundFileRate);
    PcmAudio lowest;
    ASSERT_TRUE(DecodeSoundFile(wav, &lowest, nullptr));
    EXPECT_FALSE(ConvertPcm(lowest, 2, 44100).samples.empty());
    PcmAudio highest;
    highest.channels = 1;
    highest.sampleRate = kMaxWavSampleRate;
    highest.samples.assign(4000, 1000);
    for (const auto& [channels, rate, stretch] :
         {std::tuple{2, 44100u, 1.0}, std::tuple{1, 22050u, 0.5}, std::tuple{2, 8000u, 0.5}}) {
        const PcmAudio out = ConvertPcm(highest, channels, rate, stretch);
        EXPECT_FALSE(out.samples.empty()) << rate << " " << stretch;
    }
}

}  // namespace
}  // namespace velt
