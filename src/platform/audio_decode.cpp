/*
 * Decodes a sound file held in memory into interleaved 16-bit PCM, and converts PCM to another
 * channel count and rate. DecodeSoundFile chooses the decoder by the leading bytes: "OggS" goes to
 * libvorbisfile through memory callbacks, "RIFF…WAVE" to SDL's WAV loader once chunk lengths are
 * cut to fit the file, and anything else to mpg123. It then rejects sample rates outside the
 * allowed range. Each decoder trims its samples to whole frames. ConvertPcm resamples through an
 * SDL audio stream and applies a stretch by treating the source as if it had another rate.
 */
#include "platform/audio_decode.h"

#include <SDL.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "base/bytes.h"

namespace velt {

namespace {

// A read cursor over the file's bytes, shared by the Ogg read, seek and tell callbacks.
struct MemoryFile {
    std::span<const uint8_t> bytes;
    size_t pos = 0;
};

size_t OggRead(void* ptr, size_t size, size_t count, void* source) {
    auto* f = static_cast<MemoryFile*>(source);
    if (size == 0) return 0;
    // Only whole items are copied: with size 4 and 10 bytes left, 2 items (8 bytes) are read.
    const size_t n = std::min(count, (f->bytes.size() - f->pos) / size);
    std::memcpy(ptr, f->bytes.data() + f->pos, n * size);
    f->pos += n * size;
    return n;
}

int OggSeek(void* source, ogg_int64_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(source);
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<int64_t>(f->pos)
                                        : static_cast<int64_t>(f->bytes.size());
    int64_t to = base + offset;
    // A seek outside the bytes fails and leaves the position as it was.
    if (to < 0 || to > static_cast<int64_t>(f->bytes.size())) return -1;
    f->pos = static_cast<size_t>(to);
    return 0;
}

long OggTell(void* source) {
    return static_cast<long>(static_cast<MemoryFile*>(source)->pos);
}

bool DecodeOgg(std::span<const uint8_t> bytes, PcmAudio* out, std::string* error) {
    MemoryFile file{bytes, 0};
    OggVorbis_File vf;
    // There is no close callback because the bytes belong to the caller.
    ov_callbacks cb{OggRead, OggSeek, nullptr, OggTell};
    if (ov_open_callbacks(&file, &vf, nullptr, 0, cb) != 0) {
        *error = "not a readable Ogg Vorbis file";
        return false;
    }
    vorbis_info* info = ov_info(&vf, -1);
    // Only 1 to 8 channels and a positive rate are accepted.
    if (!info || info->channels < 1 || info->channels > 8 || info->rate <= 0) {
        ov_clear(&vf);
        *error = "unsupported Ogg Vorbis stream";
        return false;
    }
    out->channels = info->channels;
    out->sampleRate = static_cast<uint32_t>(info->rate);
    out->samples.clear();
    char buf[16384];
    int section = 0;
    for (;;) {
        // Asks for little-endian (0), 16-bit (2), signed (1) samples; n is the number of bytes
        // written.
        long n = ov_read(&vf, buf, sizeof buf, 0, 2, 1, &section);
        // A hole is a gap in the stream's data; reading goes on after it.
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        // A chained stream may change its format; keep the first one's.
        vorbis_info* now = ov_info(&vf, section);
        if (now && now->channels != out->channels) break;
        const size_t at = out->samples.size();
        out->samples.resize(at + static_cast<size_t>(n) / 2);
        std::memcpy(out->samples.data() + at, buf, static_cast<size_t>(n) / 2 * 2);
    }
    ov_clear(&vf);
    // Cut to whole frames: 1001 samples in stereo become 1000.
    out->samples.resize(out->samples.size() - out->samples.size() % out->channels);
    return true;
}

bool DecodeMp3(std::span<const uint8_t> bytes, PcmAudio* out, std::string* error) {
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    if (!h) {
        *error = "cannot start the MP3 decoder";
        return false;
    }
    mpg123_param(h, MPG123_FLAGS, MPG123_QUIET, 0.0);
    // Only signed 16-bit output, mono or stereo, at the listed rates, so the samples match
    // PcmAudio's format.
    mpg123_format_none(h);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    bool ok =
        mpg123_open_feed(h) == MPG123_OK && mpg123_feed(h, bytes.data(), bytes.size()) == MPG123_OK;
    out->samples.clear();
    long rate = 0;
    int channels = 0, encoding = 0;
    unsigned char buf[16384];
    while (ok) {
        size_t done = 0;
        int rc = mpg123_read(h, buf, sizeof buf, &done);
        if (rc == MPG123_NEW_FORMAT) {
            mpg123_getformat(h, &rate, &channels, &encoding);
            continue;
        }
        // Bytes decoded together with a final return code are kept before the loop ends.
        if (done >= 2) {
            const size_t at = out->samples.size();
            out->samples.resize(at + done / 2);
            std::memcpy(out->samples.data() + at, buf, done / 2 * 2);
        }
        // Any code other than OK ends the loop, including the end of the fed data.
        if (rc != MPG123_OK) break;
    }
    mpg123_delete(h);
    // A stream that never reported a format, or gave no samples, counts as unreadable.
    if (!ok || channels < 1 || rate <= 0 || out->samples.empty()) {
        *error = "not a readable MP3 file";
        return false;
    }
    out->channels = channels;
    out->sampleRate = static_cast<uint32_t>(rate);
    out->samples.resize(out->samples.size() - out->samples.size() % out->channels);
    return true;
}

// The WAV reader allocates what a chunk declares before reading it, so a damaged length asks for
// gigabytes. A copy with every chunk cut to the bytes that follow it, when one claims more; a cut
// file then plays what it holds.
std::optional<std::vector<uint8_t>> ChunksFitted(std::span<const uint8_t> bytes) {
    std::optional<std::vector<uint8_t>> fitted;
    // Chunks start after the 12-byte RIFF header; each has an 8-byte header of id and length.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const size_t room = bytes.size() - at - 8;
        size_t length = LoadU32(bytes.data() + at + 4);
        if (length > room) {
            // The copy is made only at the first oversized chunk, so a file where every chunk fits
            // returns nothing.
            if (!fitted) fitted.emplace(bytes.begin(), bytes.end());
            length = room;
            StoreU32(fitted->data() + at + 4, static_cast<uint32_t>(length));
        }
        // An odd length is followed by one pad byte: length 7 moves on 16 bytes. In a 100-byte
        // file, a chunk at 12 claiming 1000 is cut to 80 and the walk ends at 100.
        at += 8 + length + (length & 1);
    }
    return fitted;
}

bool DecodeSdlWav(std::span<const uint8_t> file, PcmAudio* out, std::string* error) {
    const std::optional<std::vector<uint8_t>> fitted = ChunksFitted(file);
    const std::span<const uint8_t> bytes = fitted ? std::span<const uint8_t>(*fitted) : file;
    // The int cast holds because DecodeSoundFile refuses files over 0x7FFFFFFF bytes.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_AudioSpec spec{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    // Passing 1 makes SDL_LoadWAV_RW free rw itself.
    if (!rw || !SDL_LoadWAV_RW(rw, 1, &spec, &buf, &len)) {
        *error = std::string("not a readable WAV file: ") + SDL_GetError();
        return false;
    }
    PcmAudio raw;
    bool ok = spec.channels >= 1 && spec.channels <= 8 && spec.freq > 0;
    SDL_AudioCVT cvt;
    // Only the sample format changes, to signed 16-bit in system order; channels and rate stay.
    if (ok && SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS,
                                spec.channels, spec.freq) >= 0) {
        // SDL converts in place, so the buffer is len × len_mult bytes.
        std::vector<uint8_t> work(static_cast<size_t>(len) * std::max(1, cvt.len_mult));
        if (len > 0) std::memcpy(work.data(), buf, len);  // a WAV may hold no samples
        cvt.buf = work.data();
        cvt.len = static_cast<int>(len);
        ok = SDL_ConvertAudio(&cvt) == 0;
        out->channels = spec.channels;
        out->sampleRate = static_cast<uint32_t>(spec.freq);
        out->samples.resize(static_cast<size_t>(cvt.len_cvt) / 2);
        if (!out->samples.empty())
            std::memcpy(out->samples.data(), work.data(), out->samples.size() * 2);
        out->samples.resize(out->samples.size() - out->samples.size() % out->channels);
    } else {
        ok = false;
    }
    // The loaded samples are freed on every path that got past loading.
    SDL_FreeWAV(buf);
    if (!ok) *error = "unsupported WAV format";
    return ok;
}

}  // namespace

bool DecodeSoundFile(std::span<const uint8_t> bytes, PcmAudio* out, std::string* error) {
    std::string dummy;
    // The error text is optional; without a place for it, messages go into a local string.
    if (!error) error = &dummy;
    if (bytes.size() > 0x7FFFFFFF) {
        *error = "sound file too large";
        return false;
    }
    bool ok;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
        ok = DecodeOgg(bytes, out, error);
    else if (bytes.size() >= 12 && std::memcmp(bytes.data(), "RIFF", 4) == 0 &&
             std::memcmp(bytes.data() + 8, "WAVE", 4) == 0)
        ok = DecodeSdlWav(bytes, out, error);
    else
        ok = DecodeMp3(bytes, out, error);
    // A damaged header can claim megahertz, which the resampler cannot take, or a few hertz, which
    // would turn a few kilobytes into gigabytes at the mixer's rate.
    if (ok && (out->sampleRate > kMaxWavSampleRate || out->sampleRate < kMinSoundFileRate)) {
        *error = "sample rate " + std::to_string(out->sampleRate) + " Hz is too " +
                 (out->sampleRate < kMinSoundFileRate ? "low" : "high");
        out->samples.clear();
        return false;
    }
    return ok;
}

PcmAudio ConvertPcm(const PcmAudio& in, int channels, uint32_t rate, double stretch) {
    PcmAudio out;
    out.channels = channels;
    out.sampleRate = rate;
    if (in.samples.empty()) return out;
    // A stretch outside 0.05 to 20, or NaN, becomes 1.
    if (!(stretch > 0.05 && stretch < 20.0)) stretch = 1.0;
    // Playing the source as if it had been recorded at rate / stretch changes its length by
    // `stretch`.
    const int srcRate = std::max(1, static_cast<int>(std::lround(in.sampleRate / stretch)));
    if (srcRate > static_cast<int>(kMaxWavSampleRate) * 2) return out;  // beyond the resampler
    // The same rate and channels need only a copy.
    if (srcRate == static_cast<int>(rate) && in.channels == channels) {
        out.samples = in.samples;
        return out;
    }
    SDL_AudioStream* s =
        SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(in.channels), srcRate, AUDIO_S16SYS,
                           static_cast<Uint8>(channels), static_cast<int>(rate));
    if (!s) return out;
    SDL_AudioStreamPut(s, in.samples.data(), static_cast<int>(in.samples.size() * 2));
    // Flushing makes the stream hand over the last resampled samples too.
    SDL_AudioStreamFlush(s);
    out.samples.resize(static_cast<size_t>(SDL_AudioStreamAvailable(s)) / 2);
    int got = SDL_AudioStreamGet(s, out.samples.data(), static_cast<int>(out.samples.size() * 2));
    // A negative count from a failed read leaves the result empty.
    out.samples.resize(static_cast<size_t>(std::max(got, 0)) / 2);
    out.samples.resize(out.samples.size() - out.samples.size() % channels);
    SDL_FreeAudioStream(s);
    return out;
}

}  // namespace velt
