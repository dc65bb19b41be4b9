#include "archive/image_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "base/bytes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velt {

namespace {

// The largest picture accepted: 1 GiB of pixels.
constexpr uint64_t kMaxPixelBytes = uint64_t{1} << 30;
// The most the stages can make of their input, which bounds the sizes a header may give: a
// first-stage group of a control byte and eight 3-byte tokens makes at most 8 x 4096 bytes, and a
// run-length token of 6 bytes at most 8192 units of 4. Any shorter piece of input makes less than
// one whole group or token.
constexpr uint64_t kLzGroupBytes = 1 + 8 * 3;
constexpr uint64_t kMaxLzGroupOutput = 8 * 4096;
constexpr uint64_t kRunTokenBytes = 2 + 4;
constexpr uint64_t kMaxRunTokenOutput = 8192 * 4;

constexpr size_t kMaxShortDistance = 32;
constexpr size_t kMaxMediumDistance = 1024;
constexpr size_t kMaxLongDistance = 16384;

bool Fail(std::string* error, const char* why) {
    if (error) *error = why;
    return false;
}

// Copies a back-reference. The result is that of a byte-by-byte copy: with a distance below the
// length the copy repeats what it has just written. Chunked copies are used where they cannot
// read a byte before it is written nor write past `end`.
inline void CopyMatch(uint8_t* dst, const uint8_t* end, size_t dist, size_t len) {
    const uint8_t* src = dst - dist;
    if (len <= 16 && dist >= 16 && static_cast<size_t>(end - dst) >= 16) {
        std::memcpy(dst, src, 16);
    } else if (dist >= len) {
        std::memcpy(dst, src, len);
    } else if (dist == 1) {
        std::memset(dst, *src, len);
    } else if (dist >= 8) {
        // Each block reads only bytes written before it.
        for (size_t i = 0; i < len; i += dist)
            std::memcpy(dst + i, src + i, std::min(dist, len - i));
    } else {
        for (size_t i = 0; i < len; ++i) dst[i] = src[i];
    }
}

// The length byte of a long back-reference: 3 to 255, or one of three long lengths.
inline size_t LongLength(unsigned f) {
    return f == 255 ? 4096 : f == 254 ? 1024 : f == 253 ? 256 : f + 3;
}

// One token of the LZ77 stage with every read and write checked; `bit` is its control bit. A
// token that would write past the end is cut short; there is none once the output is full.
inline bool CheckedToken(bool bit, const uint8_t* src, size_t inSize, size_t& ip, uint8_t* dst,
                         size_t target, size_t& op, std::string* error) {
    if (op >= target) return Fail(error, "image token past the end of the output");
    if (ip >= inSize) return Fail(error, "image data ends early");
    if (!bit) {
        dst[op++] = src[ip++];
        return true;
    }
    unsigned d = src[ip++];
    size_t len, dist;
    if (!(d & 0x80)) {
        if ((d & 3) == 3) {
            len = (d >> 2) + 9;
            if (len > inSize - ip) return Fail(error, "image data ends early");
            size_t n = std::min(len, target - op);
            std::memcpy(dst + op, src + ip, n);
            op += n;
            ip += len;
            return true;
        }
        len = (d & 3) + 2;
        dist = (d >> 2) + 1;
    } else if (!(d & 0x40)) {
        if (ip >= inSize) return Fail(error, "image data ends early");
        unsigned e = src[ip++];
        len = (e & 15) + 3;
        dist = (d & 63) * 16 + (e >> 4) + 1;
    } else {
        if (inSize - ip < 2) return Fail(error, "image data ends early");
        unsigned e = src[ip++];
        unsigned f = src[ip++];
        dist = (d & 63) * 256 + e + 1;
        len = LongLength(f);
    }
    if (dist > op) return Fail(error, "back-reference before the start of the image");
    len = std::min(len, target - op);
    CopyMatch(dst + op, dst + target, dist, len);
    op += len;
    return true;
}

// How a token is laid out, by its control bit and first byte. Its length and distance are a base
// plus a bit field of the two bytes after the first one; a token copied from the input (a literal
// or a literal run) starts `inputOffset` bytes after its first byte. Long back-references keep
// their length byte plus 3 here, so the three long lengths (256 and up) take the checked path.
struct TokenShape {
    uint16_t lenBase = 0;
    uint16_t distBase = 0;
    uint8_t lenShift = 0, lenMask = 0;
    uint8_t distShift = 0, distMask = 0;
    uint8_t size = 0;  // bytes of input, the first one included
    uint8_t fromInput = 0;
    uint8_t inputOffset = 0;
};

constexpr std::array<TokenShape, 512> MakeTokenShapes() {
    std::array<TokenShape, 512> shapes{};
    for (unsigned i = 0; i < 256; ++i) {
        // A literal: a distance equal to the length keeps it off the checked path.
        shapes[i] = {1, 1, 0, 0, 0, 0, 1, 1, 0};
        unsigned d = i;
        TokenShape& s = shapes[256 + d];
        if (d < 0x80 && (d & 3) == 3) {
            uint16_t len = static_cast<uint16_t>((d >> 2) + 9);
            s = {len, len, 0, 0, 0, 0, static_cast<uint8_t>(1 + len), 1, 1};
        } else if (d < 0x80) {
            s = {static_cast<uint16_t>((d & 3) + 2),
                 static_cast<uint16_t>((d >> 2) + 1),
                 0,
                 0,
                 0,
                 0,
                 1,
                 0,
                 0};
        } else if (d < 0xC0) {
            s = {3, static_cast<uint16_t>((d & 63) * 16 + 1), 0, 15, 4, 15, 2, 0, 0};
        } else {
            s = {3, static_cast<uint16_t>((d & 63) * 256 + 1), 8, 255, 0, 255, 3, 0, 0};
        }
    }
    return shapes;
}

constexpr std::array<TokenShape, 512> kTokenShapes = MakeTokenShapes();

// The LZ77 stage: fills `out` completely from `in`.
bool LzDecode(std::span<const uint8_t> in, std::span<uint8_t> out, std::string* error) {
    const uint8_t* src = in.data();
    const size_t inSize = in.size();
    uint8_t* dst = out.data();
    const size_t target = out.size();
    size_t ip = 0, op = 0;
    // Eight tokens per control byte. While a whole group of them cannot run out of input (the
    // longest token takes 41 bytes; literals read 16), tokens are decoded without branching on
    // their kind: every one copies 16 bytes, from the input or from the output behind, and moves
    // on by its real length; the next tokens overwrite the excess. Tokens longer than 16 bytes,
    // copies that overlap what they write, back-references before the start and tokens within
    // the last 16 bytes of the output take the checked path. So only the checked path fills the
    // output, and the decoding ends there, in the middle of a group or not.
    constexpr size_t kGroupInput = 1 + 8 * 41 + 16;
    constexpr size_t kChunk = 16;
    while (op < target && inSize - ip >= kGroupInput) {
        unsigned control = src[ip++];
        for (int i = 0; i < 8; ++i, control <<= 1) {
            unsigned bit = (control >> 7) & 1;
            const TokenShape& t = kTokenShapes[(bit << 8) | src[ip]];
            unsigned x = LoadU16(src + ip + 1);
            size_t len = t.lenBase + ((x >> t.lenShift) & t.lenMask);
            size_t dist = t.distBase + ((x >> t.distShift) & t.distMask);
            if ((len > kChunk) | (dist < len) | (dist > op) | (target - op <= kChunk)) {
                // Through copies, so that the positions of this loop can stay in registers.
                size_t inPos = ip, outPos = op;
                if (!CheckedToken(bit, src, inSize, inPos, dst, target, outPos, error))
                    return false;
                if (outPos == target) return true;
                ip = inPos;
                op = outPos;
                continue;
            }
            uintptr_t fromIn = reinterpret_cast<uintptr_t>(src + ip + t.inputOffset);
            uintptr_t fromOut = reinterpret_cast<uintptr_t>(dst + op) - dist;
            uintptr_t useIn = uintptr_t{0} - t.fromInput;
            // Loaded whole before it is stored: the source may overlap the bytes written.
            uint8_t chunk[kChunk];
            std::memcpy(chunk,
                        reinterpret_cast<const uint8_t*>((fromIn & useIn) | (fromOut & ~useIn)),
                        kChunk);
            std::memcpy(dst + op, chunk, kChunk);
            op += len;
            ip += t.size;
        }
    }
    // Near the end of the input: one token at a time.
    size_t inPos = ip, outPos = op;
    unsigned control = 0;
    int bits = 0;
    while (outPos < target) {
        if (bits == 0) {
            if (inPos >= inSize) return Fail(error, "image data ends early");
            control = src[inPos++];
            bits = 8;
        }
        bool bit = control & 0x80;
        control <<= 1;
        --bits;
        if (!CheckedToken(bit, src, inSize, inPos, dst, target, outPos, error)) return false;
    }
    return true;
}

// The run-length stage: fills `out` completely from `in`.
bool RunLengthDecode(std::span<const uint8_t> in, std::span<uint8_t> out, std::string* error) {
    const uint8_t* src = in.data();
    const size_t inSize = in.size();
    uint8_t* dst = out.data();
    const size_t target = out.size();
    size_t ip = 0, op = 0;
    while (op < target) {
        if (ip >= inSize) return Fail(error, "run-length data ends early");
        unsigned c = src[ip++];
        if (!(c & 0x80)) {
            size_t len = (c & 127) + 1;
            if (len > inSize - ip) return Fail(error, "run-length data ends early");
            size_t n = std::min(len, target - op);
            std::memcpy(dst + op, src + ip, n);
            ip += len;
            op += n;
            continue;
        }
        if (ip >= inSize) return Fail(error, "run-length data ends early");
        size_t count = (c & 31) * 256 + src[ip++] + 1;
        size_t unit = ((c >> 5) & 3) + 1;
        // A run that would pass the end is cut to the whole units that fit.
        if (count * unit > target - op) count = (target - op) / unit;
        if (unit > inSize - ip) return Fail(error, "run-length data ends early");
        const uint8_t* value = src + ip;
        ip += unit;
        if (unit == 1) {
            std::memset(dst + op, *value, count);
            op += count;
        } else {
            for (size_t k = 0; k < count; ++k, op += unit) std::memcpy(dst + op, value, unit);
        }
    }
    return true;
}

// Byte-wise addition of four lanes without carries between them.
inline uint32_t AddLanes(uint32_t a, uint32_t b) {
    return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
}
inline uint32_t SubLanes(uint32_t a, uint32_t b) {
    return ((a | 0x80808080u) - (b & 0x7F7F7F7Fu)) ^ ((a ^ ~b) & 0x80808080u);
}

// The delta stage: every byte becomes itself plus the byte four positions before it (already
// summed), per lane.
void DeltaDecode(std::span<uint8_t> data) {
    uint32_t sum = 0;
    uint8_t* p = data.data();
    size_t words = data.size() / 4;
    size_t i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: a prefix sum inside the vector, plus the last sum before it.
    __m128i carry = _mm_setzero_si128();
    for (; i + 4 <= words; i += 4, p += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi8(v, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        carry = _mm_shuffle_epi32(v, 0xFF);
    }
    sum = static_cast<uint32_t>(_mm_cvtsi128_si32(carry));
#endif
    for (; i < words; ++i, p += 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        sum = AddLanes(v, sum);
        std::memcpy(p, &sum, 4);
    }
}

}  // namespace

bool LzDecompress(std::span<const uint8_t> in, std::span<uint8_t> out, std::string* error) {
    return LzDecode(in, out, error);
}

std::optional<EngineImageHeader> ReadEngineImageHeader(std::span<const uint8_t> entry,
                                                       std::string* error) {
    auto fail = [&](const char* why) -> std::optional<EngineImageHeader> {
        if (error) *error = why;
        return std::nullopt;
    };
    ByteReader r(entry);
    r.Skip(2);
    EngineImageHeader h;
    h.flags = r.U8();
    h.bytesPerPixel = r.U8();
    h.compressedSize = r.U32();
    h.intermediateSize = r.U32();
    h.width = r.U16();
    h.height = r.U16();
    if (!r.ok()) return fail("image shorter than its header");
    if (h.bytesPerPixel != 4) return fail("image is not 4 bytes per pixel");
    if (h.width == 0 || h.height == 0) return fail("image has no pixels");
    if (h.compressedSize > r.remaining()) return fail("image data runs past the end of the entry");
    uint64_t pixelBytes = h.PixelBytes();
    if (pixelBytes > kMaxPixelBytes) return fail("image too large");
    uint64_t firstStage = (h.flags & kImageFlagRunLength) ? h.intermediateSize : pixelBytes;
    if (firstStage == 0) return fail("image has an empty intermediate stage");
    if (firstStage > (uint64_t{h.compressedSize} / kLzGroupBytes + 1) * kMaxLzGroupOutput) {
        return fail("image sizes do not match its data");
    }
    if (h.flags & kImageFlagRunLength) {
        if (pixelBytes > (firstStage / kRunTokenBytes + 1) * kMaxRunTokenOutput ||
            firstStage > 3 * pixelBytes + 16) {
            return fail("image sizes do not match its data");
        }
    }
    return h;
}

bool DecodeEngineImagePixels(std::span<const uint8_t> entry, const EngineImageHeader& header,
                             std::span<uint8_t> out, std::string* error) {
    if (out.size() != header.PixelBytes() ||
        entry.size() < kEngineImageHeaderSize + size_t{header.compressedSize}) {
        return Fail(error, "image buffer does not match its header");
    }
    auto payload = entry.subspan(kEngineImageHeaderSize, header.compressedSize);
    if (header.flags & kImageFlagRunLength) {
        // Left uninitialised: the first stage writes every byte. A picture this machine has no
        // room for is refused.
        const size_t size = header.intermediateSize;
        std::unique_ptr<uint8_t[]> intermediate(new (std::nothrow) uint8_t[size]);
        if (!intermediate) return Fail(error, "not enough memory for the image's first stage");
        std::span<uint8_t> stage(intermediate.get(), size);
        if (!LzDecode(payload, stage, error)) return false;
        if (!RunLengthDecode(stage, out, error)) return false;
    } else if (!LzDecode(payload, out, error)) {
        return false;
    }
    if (header.flags & kImageFlagDelta) DeltaDecode(out);
    return true;
}

std::optional<DecodedImage> DecodeEngineImage(std::span<const uint8_t> entry, std::string* error) {
    auto header = ReadEngineImageHeader(entry, error);
    if (!header) return std::nullopt;
    DecodedImage image;
    image.width = header->width;
    image.height = header->height;
    try {
        image.pixels.resize(header->PixelBytes());
    } catch (const std::bad_alloc&) {
        Fail(error, "not enough memory for the image");
        return std::nullopt;
    }
    if (!DecodeEngineImagePixels(entry, *header, image.pixels, error)) return std::nullopt;
    return image;
}

// ---- encoder ----

void DeltaEncode(std::span<uint8_t> data) {
    uint32_t prev = 0;
    uint8_t* p = data.data();
    size_t words = data.size() / 4;
    for (size_t i = 0; i < words; ++i, p += 4) {
        uint32_t v;
        std::memcpy(&v, p, 4);
        uint32_t d = SubLanes(v, prev);
        prev = v;
        std::memcpy(p, &d, 4);
    }
}

std::vector<uint8_t> RunLengthEncode(std::span<const uint8_t> data) {
    std::vector<uint8_t> out;
    out.reserve(data.size() + data.size() / 64 + 16);
    const size_t n = data.size();
    size_t literalStart = 0;
    auto flushLiterals = [&](size_t end) {
        while (literalStart < end) {
            size_t len = std::min<size_t>(128, end - literalStart);
            out.push_back(static_cast<uint8_t>(len - 1));
            out.insert(out.end(), data.begin() + literalStart, data.begin() + literalStart + len);
            literalStart += len;
        }
    };
    size_t p = 0;
    while (p < n) {
        size_t bestUnit = 0, bestCount = 0;
        long bestGain = 0;
        for (size_t unit = 1; unit <= 4 && p + 2 * unit <= n; ++unit) {
            size_t count = 1;
            while (count < 8192 && p + (count + 1) * unit <= n &&
                   std::memcmp(data.data() + p, data.data() + p + count * unit, unit) == 0) {
                ++count;
            }
            // A run costs its two header bytes and one value; breaking a literal costs one more.
            long gain = static_cast<long>(count * unit) - static_cast<long>(unit + 3);
            if (gain > bestGain) {
                bestGain = gain;
                bestUnit = unit;
                bestCount = count;
            }
        }
        if (bestUnit == 0) {
            ++p;
            continue;
        }
        flushLiterals(p);
        size_t c = bestCount - 1;
        out.push_back(static_cast<uint8_t>(0x80 | ((bestUnit - 1) << 5) | (c >> 8)));
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.insert(out.end(), data.begin() + p, data.begin() + p + bestUnit);
        p += bestCount * bestUnit;
        literalStart = p;
    }
    flushLiterals(n);
    return out;
}

namespace {

// Writes first-stage tokens with their control bytes.
class TokenWriter {
  public:
    explicit TokenWriter(size_t reserve) { out_.reserve(reserve); }

    void Literal(uint8_t b) {
        Bit(false);
        out_.push_back(b);
    }
    // 9 to 40 bytes copied as they are.
    void LiteralRun(const uint8_t* p, size_t len) {
        Bit(true);
        out_.push_back(static_cast<uint8_t>(((len - 9) << 2) | 3));
        out_.insert(out_.end(), p, p + len);
    }
    // A back-reference of a length the chosen token can carry.
    void Match(size_t dist, size_t len) {
        Bit(true);
        size_t d = dist - 1;
        if (len <= 4 && dist <= kMaxShortDistance) {
            out_.push_back(static_cast<uint8_t>((d << 2) | (len - 2)));
        } else if (len <= 18 && dist <= kMaxMediumDistance) {
            out_.push_back(static_cast<uint8_t>(0x80 | (d >> 4)));
            out_.push_back(static_cast<uint8_t>(((d & 15) << 4) | (len - 3)));
        } else {
            out_.push_back(static_cast<uint8_t>(0xC0 | (d >> 8)));
            out_.push_back(static_cast<uint8_t>(d & 0xFF));
            out_.push_back(static_cast<uint8_t>(len == 4096   ? 255
                                                : len == 1024 ? 254
                                                : len == 256  ? 253
                                                              : len - 3));
        }
    }
    std::vector<uint8_t> Take() { return std::move(out_); }

  private:
    void Bit(bool one) {
        if (bits_ == 0) {
            controlPos_ = out_.size();
            out_.push_back(0);
            bits_ = 8;
        }
        --bits_;
        if (one) out_[controlPos_] |= static_cast<uint8_t>(1u << bits_);
    }
    std::vector<uint8_t> out_;
    size_t controlPos_ = 0;
    int bits_ = 0;
};

// How many bytes of a match of `len` at `dist` one token takes, or 0 when no token is shorter
// than the bytes it would replace.
size_t TokenTake(size_t dist, size_t len) {
    if (len < 2) return 0;
    if (dist <= kMaxShortDistance && len <= 4) return len;                   // 1 byte
    if (dist <= kMaxMediumDistance && len <= 18) return len >= 3 ? len : 0;  // 2 bytes
    if (dist > kMaxLongDistance || len < 4) return 0;                        // 3 bytes
    if (len >= 4096) return 4096;
    if (len >= 1024) return 1024;
    if (len >= 256) return 256;
    return len;
}

// A back-reference as one token: its distance, the bytes it covers and the bytes it saves
// against literals.
struct Match {
    size_t dist = 0;
    size_t take = 0;
    long gain = 0;
};

Match Evaluate(size_t dist, size_t len) {
    size_t take = TokenTake(dist, len);
    if (take == 0) return {};
    size_t cost = (dist <= kMaxShortDistance && take <= 4)     ? 1
                  : (dist <= kMaxMediumDistance && take <= 18) ? 2
                                                               : 3;
    return {dist, take, static_cast<long>(take) - static_cast<long>(cost)};
}

class MatchFinder {
  public:
    static constexpr int kHashBits = 16;
    static constexpr size_t kWindow = kMaxLongDistance;
    static constexpr int kMaxChain = 24;
    static constexpr size_t kMaxMatch = 4096;

    explicit MatchFinder(std::span<const uint8_t> data)
        : data_(data), head_(size_t{1} << kHashBits, -1), prev_(kWindow, -1), last2_(65536, -1) {}

    void Insert(size_t pos) {
        if (pos + 2 <= data_.size())
            last2_[LoadU16(data_.data() + pos)] = static_cast<int32_t>(pos);
        if (pos + 3 > data_.size()) return;
        uint32_t h = Hash(pos);
        prev_[pos & (kWindow - 1)] = head_[h];
        head_[h] = static_cast<int32_t>(pos);
    }

    // The match for `pos` within the window that saves the most bytes; gain 0 when none.
    Match Find(size_t pos) const {
        Match best;
        const size_t maxLen = std::min(kMaxMatch, data_.size() - pos);
        const uint8_t* cur = data_.data() + pos;
        auto consider = [&](size_t c) {
            const uint8_t* ref = data_.data() + c;
            size_t len = 0;
            while (len < maxLen && ref[len] == cur[len]) ++len;
            Match m = Evaluate(pos - c, len);
            if (m.gain > best.gain) best = m;
        };
        // Short matches close by cost one byte: the last place of the same two bytes.
        if (maxLen >= 2) {
            int32_t c = last2_[LoadU16(cur)];
            if (c >= 0 && pos - static_cast<size_t>(c) <= kMaxShortDistance)
                consider(static_cast<size_t>(c));
        }
        if (maxLen < 3) return best;
        int32_t cand = head_[Hash(pos)];
        for (int chain = 0; chain < kMaxChain && cand >= 0; ++chain) {
            size_t c = static_cast<size_t>(cand);
            if (c >= pos || pos - c > kWindow) break;
            const uint8_t* ref = data_.data() + c;
            // Only a match longer than the best one so far can save more.
            if (best.take < maxLen && ref[best.take] == cur[best.take] && ref[0] == cur[0]) {
                consider(c);
                if (best.take >= maxLen || best.take == kMaxMatch) break;
            }
            int32_t next = prev_[c & (kWindow - 1)];
            if (next >= cand) break;  // the slot was reused by a newer position
            cand = next;
        }
        return best;
    }

  private:
    uint32_t Hash(size_t pos) const {
        uint32_t v = data_[pos] | (data_[pos + 1] << 8) | (data_[pos + 2] << 16);
        return (v * 2654435761u) >> (32 - kHashBits);
    }
    std::span<const uint8_t> data_;
    std::vector<int32_t> head_;
    std::vector<int32_t> prev_;
    std::vector<int32_t> last2_;
};

}  // namespace

std::vector<uint8_t> LzCompress(std::span<const uint8_t> data) {
    TokenWriter w(data.size() + data.size() / 8 + 16);
    MatchFinder finder(data);
    const size_t n = data.size();
    size_t literalStart = 0;
    auto flushLiterals = [&](size_t end) {
        while (end - literalStart >= 9) {
            size_t len = std::min<size_t>(40, end - literalStart);
            w.LiteralRun(data.data() + literalStart, len);
            literalStart += len;
        }
        while (literalStart < end) w.Literal(data[literalStart++]);
    };
    size_t p = 0;
    std::optional<Match> next;  // the match already found for p, when the last step looked ahead
    while (p < n) {
        Match m = next ? *next : finder.Find(p);
        next.reset();
        finder.Insert(p);
        if (m.gain <= 0) {
            ++p;
            continue;
        }
        // Lazy matching: a better match one byte later is worth a literal.
        if (m.take < 32 && p + 1 < n) {
            Match later = finder.Find(p + 1);
            if (later.gain > m.gain + 1) {
                next = later;
                ++p;
                continue;
            }
        }
        flushLiterals(p);
        w.Match(m.dist, m.take);
        for (size_t i = 1; i < m.take; ++i) finder.Insert(p + i);
        p += m.take;
        literalStart = p;
    }
    flushLiterals(n);
    return w.Take();
}

namespace {

// The first-stage payload and intermediate size of one stage combination.
struct StageResult {
    std::vector<uint8_t> payload;
    size_t intermediateSize = 0;
};

StageResult RunStages(std::span<const uint8_t> pixels, uint8_t flags) {
    std::vector<uint8_t> delta, intermediate;
    std::span<const uint8_t> data = pixels;
    if (flags & kImageFlagDelta) {
        delta.assign(pixels.begin(), pixels.end());
        DeltaEncode(delta);
        data = delta;
    }
    if (flags & kImageFlagRunLength) {
        intermediate = RunLengthEncode(data);
        data = intermediate;
    }
    return {LzCompress(data), (flags & kImageFlagRunLength) ? data.size() : 0};
}

// Rows sampled to choose the stages of a large picture: three bands of 32 rows.
constexpr int kSampleBandRows = 32;

std::vector<uint8_t> SampleRows(int width, int height, std::span<const uint8_t> pixels) {
    std::vector<uint8_t> sample;
    size_t rowBytes = size_t(width) * 4;
    for (int band = 1; band <= 3; ++band) {
        int first = height * band / 4 - kSampleBandRows / 2;
        auto begin = pixels.begin() + static_cast<ptrdiff_t>(first * rowBytes);
        sample.insert(sample.end(), begin,
                      begin + static_cast<ptrdiff_t>(kSampleBandRows * rowBytes));
    }
    return sample;
}

}  // namespace

std::optional<std::vector<uint8_t>> EncodeEngineImage(int width, int height,
                                                      std::span<const uint8_t> pixels,
                                                      const ImageEncodeOptions& options) {
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) return std::nullopt;
    size_t size = size_t(width) * size_t(height) * 4;
    if (pixels.size() != size || size > kMaxPixelBytes) return std::nullopt;

    std::vector<uint8_t> candidates = {0};
    if (options.allowRunLength) candidates.push_back(kImageFlagRunLength);
    if (options.allowDelta) candidates.push_back(kImageFlagDelta);
    if (options.allowRunLength && options.allowDelta)
        candidates.push_back(kImageFlagDelta | kImageFlagRunLength);

    // Tall pictures choose their stages on a sample of rows, so that only one full pass runs.
    std::optional<StageResult> chosen;
    uint8_t flags = 0;
    if (height > 6 * kSampleBandRows && candidates.size() > 1) {
        auto sample = SampleRows(width, height, pixels);
        size_t bestSize = SIZE_MAX;
        for (uint8_t c : candidates) {
            size_t size = RunStages(sample, c).payload.size();
            if (size < bestSize) {
                bestSize = size;
                flags = c;
            }
        }
        chosen = RunStages(pixels, flags);
    } else {
        for (uint8_t c : candidates) {
            StageResult r = RunStages(pixels, c);
            if (!chosen || r.payload.size() < chosen->payload.size()) {
                chosen = std::move(r);
                flags = c;
            }
        }
    }
    ByteWriter out;
    out.Zeros(2);
    out.U8(flags);
    out.U8(4);
    out.U32(static_cast<uint32_t>(chosen->payload.size()));
    out.U32(static_cast<uint32_t>(chosen->intermediateSize));
    out.U16(static_cast<uint16_t>(width));
    out.U16(static_cast<uint16_t>(height));
    out.Bytes(chosen->payload);
    return out.Take();
}

}  // namespace velt
