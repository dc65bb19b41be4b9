/*
 * Reads RIFF WAVE bytes into interleaved 16-bit samples and writes them back out, either whole
 * into a byte vector or streamed to a file. WriteHeader lays out the 44-byte header of a 16-bit
 * PCM file, and both writers use it. The sink writes that header with a data size of 0 on Open and
 * appends samples in Write. On Close it patches the RIFF size at offset 4 and the data size at
 * offset 40.
 */
#include "platform/audio_wav.h"

#include <algorithm>
#include <cstring>

#include "base/bytes.h"

namespace velt {

namespace {

void WriteHeader(ByteWriter& w, int channels, uint32_t rate, uint32_t dataBytes) {
    w.Bytes(std::string_view("RIFF"));
    // The RIFF size counts everything after this field: the 36 header bytes that follow plus the
    // data.
    w.U32(36 + dataBytes);
    w.Bytes(std::string_view("WAVEfmt "));
    w.U32(16);
    w.U16(1);
    w.U16(static_cast<uint16_t>(channels));
    w.U32(rate);
    // Byte rate and block align assume 2 bytes per sample, so stereo at 44100 Hz gives 176400 and
    // 4.
    w.U32(rate * static_cast<uint32_t>(channels) * 2);
    w.U16(static_cast<uint16_t>(channels * 2));
    w.U16(16);
    w.Bytes(std::string_view("data"));
    w.U32(dataBytes);
}

}  // namespace

// On failure `out` may already hold a channel count and rate from a format chunk; only the return
// value says the result is usable.
bool ParseWav(std::span<const uint8_t> bytes, PcmAudio* out, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    ByteReader r(bytes);
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return fail("not a RIFF WAVE file");
    r.Seek(12);
    int bits = 0;
    bool haveFormat = false;
    while (r.remaining() >= 8) {
        auto id = r.Bytes(4);
        const uint32_t size = r.U32();
        const size_t body = r.pos();
        const size_t take = std::min<size_t>(size, r.remaining());  // a last chunk may be cut
        if (std::memcmp(id.data(), "fmt ", 4) == 0) {
            // Unlike data, a format chunk must fit whole; bytes beyond its first 16 are passed
            // over by the seek at the bottom of the loop.
            if (size < 16 || size > r.remaining()) return fail("bad WAV format chunk");
            const uint16_t tag = r.U16();
            out->channels = r.U16();
            out->sampleRate = r.U32();
            // Skips the byte rate and block align, which are not used.
            r.Skip(6);
            bits = r.U16();
            if (tag != 1 || (bits != 16 && bits != 8)) return fail("only 8- and 16-bit PCM WAV");
            if (out->channels < 1 || out->channels > 2) return fail("WAV must be mono or stereo");
            if (out->sampleRate == 0 || out->sampleRate > kMaxWavSampleRate)
                return fail("bad WAV sample rate");
            haveFormat = true;
        } else if (std::memcmp(id.data(), "data", 4) == 0) {
            if (!haveFormat) return fail("WAV data before its format");
            auto data = r.Bytes(take);
            out->samples.clear();
            if (bits == 16) {
                out->samples.resize(data.size() / 2);
                for (size_t i = 0; i < out->samples.size(); ++i)
                    out->samples[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
            } else {
                // 8-bit samples are unsigned around 128, so 0 maps to -32768, 128 to 0 and 255 to
                // 32512.
                for (uint8_t b : data) out->samples.push_back(static_cast<int16_t>((b - 128) << 8));
            }
            // Drops a trailing partial frame, so a stereo chunk of 5 samples keeps 4.
            out->samples.resize(out->samples.size() - out->samples.size() % out->channels);
            return true;
        }
        // Chunks are padded to even length, so a 3-byte body at offset 20 is followed by the next
        // chunk at 24; a seek that fails ends the scan.
        if (!r.Seek(body + take + (take & 1 && body + take < bytes.size() ? 1 : 0))) break;
    }
    return fail(haveFormat ? "WAV has no data chunk" : "WAV has no format chunk");
}

std::vector<uint8_t> WavBytes(const PcmAudio& audio) {
    ByteWriter w;
    WriteHeader(w, audio.channels, audio.sampleRate,
                static_cast<uint32_t>(audio.samples.size() * 2));
    for (int16_t s : audio.samples) w.I16(s);
    return w.Take();
}

bool WavFileSink::Open(const std::string& path, int channels, uint32_t sampleRate) {
    // Finalises any file already open before reusing the sink.
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return false;
    ByteWriter w;
    WriteHeader(w, channels, sampleRate, 0);
    std::fwrite(w.buffer().data(), 1, w.buffer().size(), file_);
    dataBytes_ = 0;
    return true;
}

void WavFileSink::Write(const int16_t* samples, size_t count) {
    if (!file_ || count == 0) return;
    ByteWriter w;
    for (size_t i = 0; i < count; ++i) w.I16(samples[i]);
    // Counts only what fwrite reports as written, so the patched header matches the bytes in the
    // file.
    dataBytes_ += std::fwrite(w.buffer().data(), 1, w.buffer().size(), file_);
}

void WavFileSink::Close() {
    if (!file_) return;
    // Caps the data size so that 36 plus it still fits in 32 bits.
    const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(dataBytes_, 0xFFFFFFFFu - 36));
    uint8_t b[4];
    StoreU32(b, 36 + data);
    std::fseek(file_, 4, SEEK_SET);
    std::fwrite(b, 1, 4, file_);
    StoreU32(b, data);
    std::fseek(file_, 40, SEEK_SET);
    std::fwrite(b, 1, 4, file_);
    std::fclose(file_);
    file_ = nullptr;
}

}  // namespace velt
