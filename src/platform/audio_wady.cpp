/*
 * Reads WADY headers, decodes their one-byte-per-sample data and encodes 16-bit samples back into
 * it. WadyDecoder keeps a predictor per channel and a position in the data, jumps from the loop
 * end back to the loop start with the header's predictors, and turns each byte into a sample
 * through a delta table built in Open. DecodeWadyOnce applies the same rule once from the start,
 * without looping. EncodeWady tracks the decoder's predictors while choosing, for each sample, the
 * reset or delta code that decodes closest to it. It writes a 48-byte header: 32 WADY bytes
 * followed by a 16-byte PCM format block.
 */
#include "platform/audio_wady.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/bytes.h"

namespace velt {

namespace {

constexpr std::array<int16_t, 64> kSteps = {
    0,   2,   4,   6,   8,   10,  12,  15,  18,  21,  24,  28,  32,  36,  40,  44,
    49,  54,  59,  64,  70,  76,  82,  88,  95,  102, 109, 116, 124, 132, 140, 148,
    160, 170, 180, 190, 200, 210, 220, 230, 240, 255, 270, 285, 300, 320, 340, 360,
    380, 400, 425, 450, 475, 500, 525, 550, 580, 610, 650, 700, 750, 800, 900, 1000};

constexpr uint32_t kMaxSampleRate = 384000;

// Keeps the low 16 bits as a signed value: 32768 becomes -32768.
int16_t Wrap16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v));
}
// Spans -32768 to 32256 in steps of 512: 0x80 gives 0, 0xBF gives 32256, 0xC0 gives -32768 and
// 0xFF gives -512.
int16_t ResetValue(uint8_t b) {
    return Wrap16(b * 512);
}

}  // namespace

// Indexes outside 0..127 give 0.
int WadyStep(int index) {
    if (index < 0 || index > 127) return 0;
    return index < 64 ? kSteps[index] : -kSteps[index - 64];
}

bool ParseWadyHeader(std::span<const uint8_t> entry, WadyHeader* header, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (entry.size() < kWadyHeaderSize) return fail("too short for a WADY header");
    if (std::memcmp(entry.data(), "WADY", 4) != 0) return fail("not WADY music");
    ByteReader r(entry);
    // Byte 4 is skipped. The fields then follow in order: scale, channels, rate, data size, four
    // unread bytes, loop end, loop start and the two loop predictors, ending at byte 32.
    r.Seek(5);
    WadyHeader h;
    h.stepScale = r.U8();
    h.channels = r.U16();
    h.sampleRate = r.U32();
    uint32_t dataSize = r.U32();
    r.Skip(4);
    uint32_t loopEnd = r.U32();
    uint32_t loopStart = r.U32();
    h.loopPredictors[0] = r.I16();
    h.loopPredictors[1] = r.I16();
    if (h.channels != 1 && h.channels != 2) return fail("WADY channel count is not 1 or 2");
    if (h.sampleRate == 0 || h.sampleRate > kMaxSampleRate) return fail("bad WADY sample rate");

    const uint32_t ch = static_cast<uint32_t>(h.channels);
    const uint64_t available = entry.size() - kWadyHeaderSize;
    // The data size is cut to what follows the header and rounded down to whole frames.
    h.dataSize = static_cast<uint32_t>(std::min<uint64_t>(dataSize, available));
    h.dataSize -= h.dataSize % ch;
    // Loop points are rounded down to whole frames too; for stereo a loop end of 1001 becomes
    // 1000.
    h.loopEnd = std::min(loopEnd - loopEnd % ch, h.dataSize);
    if (h.loopEnd == 0) h.loopEnd = h.dataSize;  // an empty loop would never advance
    h.loopStart = loopStart - loopStart % ch;
    // A loop start at or past the loop end loops from the start of the data.
    if (h.loopStart >= h.loopEnd) h.loopStart = 0;
    *header = h;
    return true;
}

bool WadyDecoder::Open(std::vector<uint8_t> entry, std::string* error) {
    if (!ParseWadyHeader(entry, &header_, error)) return false;
    entry_ = std::move(entry);
    // Only bytes below 128 index the table, since the others reset the predictor. The scaled step
    // wraps to 16 bits like the decoded sum.
    for (int b = 0; b < 128; ++b) delta_[b] = Wrap16(header_.stepScale * WadyStep(b));
    // At 44100 Hz, data under 176400 bytes plays once: two seconds of stereo or four of mono.
    playsOnce_ = header_.dataSize < 4ull * header_.sampleRate;
    Rewind();
    return true;
}

void WadyDecoder::Rewind() {
    predictors_ = {0, 0};
    pos_ = 0;
    loopPassed_ = false;
    ended_ = header_.dataSize == 0;
}

template <int kChannels>
void WadyDecoder::DecodeRun(const uint8_t* src, size_t frames, int16_t* out, bool silent) {
    // Predictors are worked on as local copies and stored back after the run.
    int16_t p[2] = {predictors_[0], predictors_[1]};
    for (size_t i = 0; i < frames; ++i) {
        for (int c = 0; c < kChannels; ++c) {
            const uint8_t b = src[i * kChannels + c];
            p[c] = (b & 0x80) ? ResetValue(b) : Wrap16(p[c] + delta_[b]);
            // A silenced run still updates the predictors, so the signal stays in step if the flag
            // is cleared.
            out[i * kChannels + c] = silent ? 0 : p[c];
        }
    }
    predictors_ = {p[0], p[1]};
}

size_t WadyDecoder::Read(int16_t* out, size_t frames) {
    const size_t ch = static_cast<size_t>(header_.channels);
    const uint8_t* data = entry_.data() + kWadyHeaderSize;
    size_t done = 0;
    while (done < frames && !ended_) {
        // Music that plays once runs to the end of the data and never uses the loop points.
        const size_t end = playsOnce_ ? header_.dataSize : header_.loopEnd;
        if (pos_ >= end) {
            if (playsOnce_) {
                ended_ = true;
                break;
            }
            // The header's predictors are restored before the loop-start frame is decoded,
            // matching what the encoder tracked there.
            predictors_ = header_.loopPredictors;
            pos_ = header_.loopStart;
            loopPassed_ = true;
            continue;
        }
        // Bounded by the whole frames left before the end, so a run never crosses the loop end.
        const size_t n = std::min(frames - done, (end - pos_) / ch);
        // With the play-once flag set, frames after the first loop pass are zeros but still count
        // as read, so the stream does not end.
        const bool silent = playOnceFlag_ && loopPassed_;
        if (ch == 1)
            DecodeRun<1>(data + pos_, n, out + done * ch, silent);
        else
            DecodeRun<2>(data + pos_, n, out + done * ch, silent);
        pos_ += n * ch;
        done += n;
    }
    return done;
}

bool DecodeWadyOnce(std::span<const uint8_t> entry, WadyHeader* header,
                    std::vector<int16_t>* samples, std::string* error) {
    if (!ParseWadyHeader(entry, header, error)) return false;
    const uint8_t* data = entry.data() + kWadyHeaderSize;
    const size_t ch = static_cast<size_t>(header->channels);
    samples->resize(header->dataSize);
    // Starts from zero predictors as Rewind does. A sample's channel is its index modulo the
    // channel count.
    int16_t p[2] = {0, 0};
    for (size_t i = 0; i < header->dataSize; ++i) {
        const uint8_t b = data[i];
        int16_t& q = p[i % ch];
        q = (b & 0x80) ? ResetValue(b) : Wrap16(q + header->stepScale * WadyStep(b));
        (*samples)[i] = q;
    }
    return true;
}

namespace {

struct ChannelEncoder {
    std::vector<int32_t> deltas;  // sorted scale * step values
    std::vector<uint8_t> codes;   // the code of each delta

    explicit ChannelEncoder(int scale) {
        std::vector<std::pair<int32_t, uint8_t>> d;
        for (int b = 0; b < 128; ++b) d.emplace_back(scale * WadyStep(b), static_cast<uint8_t>(b));
        // Sorting by delta lets Encode find the two deltas around a wanted change with one binary
        // search.
        std::sort(d.begin(), d.end());
        for (auto& [v, c] : d) {
            deltas.push_back(v);
            codes.push_back(c);
        }
    }

    // The code whose decoded value from `p` lies closest to `x`; updates p.
    uint8_t Encode(int16_t& p, int32_t x) const {
        // Rounds x to the nearest multiple of 512 within the reset range: x = 1000 gives 1024 and
        // code 0x82. This reset is the first candidate, and a delta replaces it only if it is
        // strictly closer.
        int32_t reset = std::clamp((x + (x >= 0 ? 256 : -256)) / 512 * 512, -32768, 32256);
        uint8_t best = static_cast<uint8_t>(0x80 | ((reset >> 9) & 0x7F));
        int32_t bestValue = ResetValue(best);
        int32_t bestErr = std::abs(bestValue - x);
        const int32_t target = x - p;
        auto it = std::lower_bound(deltas.begin(), deltas.end(), target);
        const size_t at = static_cast<size_t>(it - deltas.begin());
        // Checks the deltas just below and at the wanted change. A sum that wraps past 16 bits
        // lands far away and loses on error.
        for (size_t i = at > 0 ? at - 1 : 0; i <= at && i < deltas.size(); ++i) {
            int32_t v = Wrap16(p + deltas[i]);
            int32_t err = std::abs(v - x);
            if (err < bestErr) {
                bestErr = err;
                bestValue = v;
                best = codes[i];
            }
        }
        // p is left at what the decoder will produce for this code, not at x, so the encoder's
        // state never drifts from the decoder's.
        p = static_cast<int16_t>(bestValue);
        return best;
    }
};

// Encodes the data bytes with one step scale; returns the squared error and the predictors as
// they stand before the loop-start frame.
uint64_t EncodeData(std::span<const int16_t> samples, int channels, int scale,
                    size_t loopStartFrame, std::vector<uint8_t>* data,
                    std::array<int16_t, 2>* loopPredictors) {
    ChannelEncoder enc(scale);
    std::array<int16_t, 2> p{0, 0};
    data->resize(samples.size());
    uint64_t err = 0;
    const size_t frames = samples.size() / channels;
    for (size_t f = 0; f < frames; ++f) {
        // Captured before the loop-start frame is encoded, which is the state the decoder restores
        // at the loop.
        if (f == loopStartFrame) *loopPredictors = p;
        for (int c = 0; c < channels; ++c) {
            const size_t i = f * channels + c;
            (*data)[i] = enc.Encode(p[c], samples[i]);
            const int64_t e = static_cast<int64_t>(p[c]) - samples[i];
            // Squared error is measured against the tracked predictor, the value the decoder will
            // output.
            err += static_cast<uint64_t>(e * e);
        }
    }
    return err;
}

}  // namespace

std::vector<uint8_t> EncodeWady(std::span<const int16_t> samples, const WadyEncodeOptions& o) {
    const int ch = o.channels == 1 ? 1 : 2;
    // A trailing partial frame is dropped.
    samples = samples.first(samples.size() - samples.size() % ch);
    const size_t frames = samples.size() / ch;
    const size_t loopEnd =
        (o.loopEndFrame == 0 || o.loopEndFrame > frames) ? frames : o.loopEndFrame;
    // A loop start that is not before the loop end falls back to frame 0.
    const size_t loopStart = o.loopStartFrame < loopEnd ? o.loopStartFrame : 0;

    std::vector<uint8_t> data;
    std::array<int16_t, 2> loopPredictors{};
    int scale = o.stepScale;
    // A scale outside 1..255 tries 1, 2, 4 and 8 and keeps the encoding with the smallest squared
    // error; a tie keeps the smaller scale.
    if (scale <= 0 || scale > 255) {
        uint64_t bestErr = std::numeric_limits<uint64_t>::max();
        for (int k : {1, 2, 4, 8}) {
            std::vector<uint8_t> d;
            std::array<int16_t, 2> lp{};
            uint64_t e = EncodeData(samples, ch, k, loopStart, &d, &lp);
            if (e < bestErr) {
                bestErr = e;
                scale = k;
                data = std::move(d);
                loopPredictors = lp;
            }
        }
    } else {
        EncodeData(samples, ch, scale, loopStart, &data, &loopPredictors);
    }

    ByteWriter w;
    w.Bytes(std::string_view("WADY"));
    w.U8(0);
    w.U8(static_cast<uint8_t>(scale));
    w.U16(static_cast<uint16_t>(ch));
    w.U32(o.sampleRate);
    w.U32(static_cast<uint32_t>(data.size()));
    w.U32(0);
    // Loop points are stored in data bytes (frames times channels), as ParseWadyHeader reads them.
    w.U32(static_cast<uint32_t>(loopEnd * ch));
    w.U32(static_cast<uint32_t>(loopStart * ch));
    w.I16(loopPredictors[0]);
    // Mono files store 0 for the unused second predictor.
    w.I16(ch == 2 ? loopPredictors[1] : 0);
    // The output format of the sound buffer: 16-bit PCM.
    w.U16(1);
    w.U16(static_cast<uint16_t>(ch));
    w.U32(o.sampleRate);
    // Bytes per second, then bytes per frame, then bits per sample.
    w.U32(o.sampleRate * static_cast<uint32_t>(ch) * 2);
    w.U16(static_cast<uint16_t>(ch * 2));
    w.U16(16);
    w.Bytes(data);
    return w.Take();
}

}  // namespace velt
