#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/bytes.h"
#include "platform/audio_wady.h"
#include "platform/audio_wav.h"

namespace velt {
namespace {

struct HeaderFields {
    int scale = 1;
    int channels = 1;
    uint32_t rate = 1;  // a tiny rate keeps hand-built files at or above the play-once size
    uint32_t dataSize = 0xFFFFFFFF;  // default: the real size
    uint32_t loopEnd = 0, loopStart = 0;
    int16_t left = 0, right = 0;
};

std::vector<uint8_t> Wady(const std::vector<uint8_t>& data, HeaderFields f = {}) {
    ByteWriter w;
    w.Bytes(std::string_view("WADY"));
    w.U8(0);
    w.U8(static_cast<uint8_t>(f.scale));
    w.U16(static_cast<uint16_t>(f.channels));
    w.U32(f.rate);
    w.U32(f.dataSize == 0xFFFFFFFF ? static_cast<uint32_t>(data.size()) : f.dataSize);
    w.U32(0);
    w.U32(f.loopEnd);
    w.U32(f.loopStart);
    w.I16(f.left);
    w.I16(f.right);
    w.Zeros(16);
    w.Bytes(data);
    return w.Take();
}

std::vector<int16_t> ReadFrames(WadyDecoder& d, size_t frames) {
    std::vector<int16_t> out(frames * d.header().channels, 12345);
    out.resize(d.Read(out.data(), frames) * d.header().channels);
    return out;
}

TEST(WadyDecoder, StepTableResetsAndWrapAround) {
    struct Case {
        const char* what;
        int scale;
        std::vector<uint8_t> data;
        std::vector<int16_t> expected;
    };
    const Case cases[] = {
        {"0x80 resets to 0, 0xFF to -512", 1, {0x05, 0x80, 0xFF}, {10, 0, -512}},
        {"steps add, negative half subtracts", 1, {0x01, 0x3F, 0x41, 0x7F}, {2, 1002, 1000, 0}},
        {"the scale multiplies each step", 3, {0x07, 0x47}, {45, 0}},
        {"16-bit wrap-around", 1, {0xBF, 0x3F, 0x3F}, {32256, -32280, -31280}},
        {"reset to the most negative value", 1, {0xC0, 0x7F}, {-32768, 31768}},
    };
    for (const Case& c : cases) {
        WadyDecoder d;
        HeaderFields f;
        f.scale = c.scale;
        ASSERT_TRUE(d.Open(Wady(c.data, f), nullptr)) << c.what;
        EXPECT_EQ(ReadFrames(d, c.data.size()), c.expected) << c.what;
    }
}

TEST(WadyDecoder, LoopRestoresPredictorsAndInterleavesChannels) {
    HeaderFields f;
    f.channels = 2;
    f.loopStart = 2;  // the second frame
    f.loopEnd = 6;
    f.left = 100;
    f.right = -100;
    // Frames: (+2, +4) (+2, +4) (+2, +4) then data past the loop end that never plays.
    WadyDecoder d;
    ASSERT_TRUE(d.Open(Wady({0x01, 0x02, 0x01, 0x02, 0x01, 0x02, 0xFF, 0xFF}, f), nullptr));
    EXPECT_FALSE(d.playsOnce());
    EXPECT_EQ(ReadFrames(d, 5), (std::vector<int16_t>{2, 4, 4, 8, 6, 12, 102, -96, 104, -92}));
    EXPECT_TRUE(d.loopPassed());

    // The script's play-once flag turns everything after the loop point into silence.
    WadyDecoder once;
    ASSERT_TRUE(once.Open(Wady({0x01, 0x02, 0x01, 0x02, 0x01, 0x02}, f), nullptr));
    once.SetPlayOnceFlag(true);
    EXPECT_EQ(ReadFrames(once, 5), (std::vector<int16_t>{2, 4, 4, 8, 6, 12, 0, 0, 0, 0}));
}

TEST(WadyDecoder, ShortFilesPlayOnceAndEnd) {
    HeaderFields f;
    f.rate = 44100;  // three bytes are far below four bytes per sample-per-second
    f.loopStart = 1;
    WadyDecoder d;
    ASSERT_TRUE(d.Open(Wady({0x01, 0x01, 0x01}, f), nullptr));
    EXPECT_TRUE(d.playsOnce());
    EXPECT_EQ(ReadFrames(d, 10), (std::vector<int16_t>{2, 4, 6}));
    EXPECT_TRUE(d.ended());
    EXPECT_TRUE(ReadFrames(d, 10).empty());
}

TEST(WadyDecoder, MalformedHeadersAreRefusedOrCut) {
    std::string error;
    WadyDecoder d;
    auto bad = Wady({1, 2, 3});
    bad[0] = 'X';
    EXPECT_FALSE(d.Open(bad, &error));
    EXPECT_NE(error.find("WADY"), std::string::npos);
    auto header = Wady({});
    header.resize(20);
    EXPECT_FALSE(d.Open(header, &error));
    HeaderFields three;
    three.channels = 3;
    EXPECT_FALSE(d.Open(Wady({1, 2, 3}, three), &error));
    HeaderFields noRate;
    noRate.rate = 0;
    EXPECT_FALSE(d.Open(Wady({1, 2, 3}, noRate), &error));

    // A data size and loop points that lie past the entry are cut to what it holds; the loop
    // start falls back to 0 when it is not before the loop end.
    HeaderFields lying;
    lying.channels = 2;
    lying.dataSize = 1000000;
    lying.loopEnd = 999999;
    lying.loopStart = 500000;
    ASSERT_TRUE(d.Open(Wady({0x01, 0x01, 0x01, 0x01, 0x01}, lying), &error));
    EXPECT_EQ(d.header().dataSize, 4u);
    EXPECT_EQ(d.header().loopEnd, 4u);
    EXPECT_EQ(d.header().loopStart, 0u);
    EXPECT_EQ(ReadFrames(d, 3), (std::vector<int16_t>{2, 2, 4, 4, 2, 2}));

    // A loop end inside the first frame means the whole data, not an empty loop.
    lying.dataSize = 4;
    lying.loopEnd = 1;
    ASSERT_TRUE(d.Open(Wady({0x01, 0x01, 0x01, 0x01}, lying), &error));
    EXPECT_EQ(d.header().loopEnd, 4u);
    EXPECT_EQ(ReadFrames(d, 3).size(), 6u);

    // No data at all plays nothing and never spins.
    ASSERT_TRUE(d.Open(Wady({}), &error));
    EXPECT_TRUE(ReadFrames(d, 4).empty());
}

std::vector<int16_t> SineSweep(int channels, size_t frames, uint32_t rate) {
    std::vector<int16_t> s(frames * channels);
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double freq = 50.0 + 2000.0 * static_cast<double>(i) / frames;
        phase += 2 * M_PI * freq / rate;
        for (int c = 0; c < channels; ++c)
            s[i * channels + c] = static_cast<int16_t>(std::lround(20000 * std::sin(phase + c)));
    }
    return s;
}

TEST(WadyEncoder, WavSampleRatesTheMusicCannotPlayAreRefused) {
    // The music encoder takes what the WAV reader accepts: a rate the music format refuses would
    // make a file that never plays.
    for (uint32_t rate : {1u, 44100u, kMaxWavSampleRate, kMaxWavSampleRate + 1, 838882850u}) {
        SCOPED_TRACE(rate);
        PcmAudio pcm{1, rate, {0, 100, -100, 2000}};
        PcmAudio read;
        const bool accepted = ParseWav(WavBytes(pcm), &read, nullptr);
        EXPECT_EQ(accepted, rate <= kMaxWavSampleRate);
        if (!accepted) continue;
        WadyEncodeOptions options;
        options.channels = 1;
        options.sampleRate = read.sampleRate;
        WadyHeader header;
        std::vector<int16_t> samples;
        EXPECT_TRUE(DecodeWadyOnce(EncodeWady(read.samples, options), &header, &samples, nullptr));
    }
}

TEST(WadyEncoder, DecodesCloseToTheInputAndLoopsSeamlessly) {
    const uint32_t rate = 44100;
    const size_t frames = rate * 5;
    for (int channels : {1, 2}) {
        auto input = SineSweep(channels, frames, rate);
        WadyEncodeOptions o;
        o.channels = channels;
        o.sampleRate = rate;
        o.loopStartFrame = rate;
        auto file = EncodeWady(input, o);
        WadyHeader h;
        std::vector<int16_t> once;
        ASSERT_TRUE(DecodeWadyOnce(file, &h, &once, nullptr));
        ASSERT_EQ(once.size(), input.size());
        int maxErr = 0;
        double sq = 0;
        for (size_t i = 0; i < input.size(); ++i) {
            const int e = std::abs(once[i] - input[i]);
            maxErr = std::max(maxErr, e);
            sq += double(e) * e;
        }
        EXPECT_LE(maxErr, 256) << channels;
        EXPECT_LT(std::sqrt(sq / input.size()), 40.0) << channels;

        // After the loop end the decoder plays the loop-start samples exactly again.
        WadyDecoder d;
        ASSERT_TRUE(d.Open(file, nullptr));
        auto played = ReadFrames(d, frames + 100);
        for (size_t i = 0; i < 100u * channels; ++i)
            ASSERT_EQ(played[frames * channels + i], once[rate * channels + i]) << i;
    }
}

}  // namespace
}  // namespace velt
