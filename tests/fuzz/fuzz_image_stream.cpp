// Engine images built from a recipe, against the plain decoder: a long first-stage stream of
// tokens of every kind whose back-references mostly reach valid data, ending in a tail that holds
// every kind of token, so that the last tokens meet the end of the output at every kind and
// every offset. With the run-length flag the first stage's output is read as run-length tokens
// and the picture ends at or near the end of one of them. Random bytes rarely get this far: a
// fault that needs thousands of valid tokens before it is reached in the fast path.
//
// Recipe: byte 0 the switches (bit 0 run-length stage, bit 1 delta stage, bits 2-5 where the
// output ends relative to the last token, bit 6 back-references that may reach before the
// start, bit 7 a long stream), bytes 1-2 the length of the stream before its tail, then the tokens.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/image_codec.h"
#include "base/bytes.h"
#include "fuzz/fuzz_recipe.h"
#include "support/reference_image_decoder.h"

namespace {

using velt::fuzzing::Recipe;

enum Kind { kLiteral, kLiteralRun, kShortRef, kMediumRef, kLongRef, kLongLengthRef, kKinds };

// Writes first-stage tokens with their control bytes and counts the output they make.
class StreamWriter {
  public:
    std::vector<uint8_t> bytes;
    size_t output = 0;
    std::vector<size_t> tokenEnds;

    void Token(Kind kind, Recipe& r, bool wild) {
        if (kind != kLiteral && kind != kLiteralRun && output == 0) kind = kLiteral;
        switch (kind) {
            case kLiteral:
                Bit(false);
                bytes.push_back(r.Byte());
                output += 1;
                break;
            case kLiteralRun: {
                const size_t n = r.Range(9, 40);
                Bit(true);
                bytes.push_back(static_cast<uint8_t>((n - 9) << 2 | 3));
                for (size_t i = 0; i < n; ++i) bytes.push_back(r.Byte());
                output += n;
                break;
            }
            case kShortRef: {
                const size_t len = r.Range(2, 4), dist = Distance(r, 32, wild);
                Bit(true);
                bytes.push_back(static_cast<uint8_t>((dist - 1) << 2 | (len - 2)));
                output += len;
                break;
            }
            case kMediumRef: {
                const size_t len = r.Range(3, 18), dist = Distance(r, 1024, wild);
                Bit(true);
                bytes.push_back(static_cast<uint8_t>(0x80 | (dist - 1) >> 4));
                bytes.push_back(static_cast<uint8_t>(((dist - 1) & 15) << 4 | (len - 3)));
                output += len;
                break;
            }
            case kLongRef:
            case kLongLengthRef: {
                const unsigned f = kind == kLongRef ? static_cast<unsigned>(r.Range(0, 252))
                                                    : static_cast<unsigned>(r.Range(253, 255));
                const size_t dist = Distance(r, 16384, wild);
                Bit(true);
                bytes.push_back(static_cast<uint8_t>(0xC0 | (dist - 1) >> 8));
                bytes.push_back(static_cast<uint8_t>((dist - 1) & 255));
                bytes.push_back(static_cast<uint8_t>(f));
                output += f == 255 ? 4096 : f == 254 ? 1024 : f == 253 ? 256 : f + 3;
                break;
            }
            case kKinds:
                break;
        }
        tokenEnds.push_back(output);
    }

  private:
    size_t control_ = 0;
    int bits_ = 8;

    void Bit(bool set) {
        if (bits_ == 8) {
            control_ = bytes.size();
            bytes.push_back(0);
            bits_ = 0;
        }
        if (set) bytes[control_] = static_cast<uint8_t>(bytes[control_] | 0x80 >> bits_);
        ++bits_;
    }
    // Mostly a distance inside what was written; now and then one past it when `wild`.
    size_t Distance(Recipe& r, size_t most, bool wild) {
        const size_t reach = std::min(most, output);
        if (wild && r.Chance(1)) return std::min(most, output + 1 + r.Range(0, 3));
        // Short distances are the ones that overlap what they write.
        return r.Chance(6) ? r.Range(1, std::min<size_t>(reach, 16)) : r.Range(1, reach);
    }
};

// The output size after each whole run-length token of `data`.
std::vector<size_t> RunLengthTokenEnds(const std::vector<uint8_t>& data) {
    std::vector<size_t> ends;
    size_t ip = 0, op = 0;
    while (ip < data.size()) {
        const unsigned c = data[ip++];
        if (!(c & 0x80)) {
            ip += (c & 127) + 1;
            op += (c & 127) + 1;
        } else {
            if (ip >= data.size()) break;
            const size_t count = (c & 31) * 256 + data[ip++] + 1;
            const size_t unit = ((c >> 5) & 3) + 1;
            ip += unit;
            op += count * unit;
        }
        if (ip > data.size()) break;
        ends.push_back(op);
    }
    return ends;
}

// Moves `end` by the recipe's offset (-8 to +7), keeping it at least `least`.
size_t Around(size_t end, unsigned offset, size_t least) {
    const size_t moved = end + offset >= 8 ? end + offset - 8 : 0;
    return std::max(moved, least);
}

void PutHeader(std::vector<uint8_t>& entry, uint8_t flags, uint32_t intermediate, size_t pixels) {
    // Width times height must be the pixel count: a single row when it fits, else the largest
    // height up to 64 that divides it.
    uint16_t height = 1;
    if (pixels > 0xFFFF) {
        for (uint16_t h = 64; h > 1; --h)
            if (pixels % h == 0 && pixels / h <= 0xFFFF) {
                height = h;
                break;
            }
    }
    const uint16_t width = static_cast<uint16_t>(std::min<size_t>(pixels / height, 0xFFFF));
    entry[2] = flags;
    entry[3] = 4;
    velt::StoreU32(&entry[4], static_cast<uint32_t>(entry.size() - velt::kEngineImageHeaderSize));
    velt::StoreU32(&entry[8], intermediate);
    velt::StoreU16(&entry[12], width);
    velt::StoreU16(&entry[14], height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    using namespace velt::testing_support;
    if (size > 4096) return 0;  // the recipe only grows the stream after it ends
    Recipe r(data, size);
    const uint8_t switches = r.Byte();
    const bool runLength = switches & 1, delta = switches & 2, wild = switches & 64;
    const unsigned offset = (switches >> 2) & 15;
    // Mostly a few thousand bytes; now and then tens of thousands.
    const size_t headLength = switches & 128 ? r.U16() % 40000 : r.U16() % 4096;

    StreamWriter w;
    while (w.output < headLength) w.Token(static_cast<Kind>(r.Byte() % kKinds), r, wild);
    // The tail: every kind of token, in the recipe's order, once or twice.
    const int rounds = r.Chance(8) ? 2 : 1;
    for (int round = 0; round < rounds; ++round) {
        Kind kinds[kKinds] = {kLiteral,   kLiteralRun, kShortRef,
                              kMediumRef, kLongRef,    kLongLengthRef};
        for (int i = kKinds - 1; i > 0; --i) std::swap(kinds[i], kinds[r.Range(0, i)]);
        for (Kind k : kinds) w.Token(k, r, wild);
    }
    // Now and then bytes after the stream, which the decoder must not need.
    const size_t extra = r.Chance(4) ? r.Range(1, 64) : 0;
    for (size_t i = 0; i < extra; ++i) w.bytes.push_back(r.Byte());

    // The first stage alone, ending at or near the end of one of the last tokens.
    const size_t pick =
        w.tokenEnds.size() - 1 - r.Range(0, std::min<size_t>(w.tokenEnds.size() - 1, 7));
    const size_t target = Around(w.tokenEnds[pick], offset, 1);
    {
        auto expected = ReferenceLzDecode(w.bytes, target);
        std::vector<uint8_t> out(target);  // exactly: a write past it is caught
        const bool ok = LzDecompress(w.bytes, out);
        if (ok != expected.has_value()) __builtin_trap();
        if (ok && out != *expected) __builtin_trap();
    }

    // A whole picture entry.
    std::vector<uint8_t> entry(kEngineImageHeaderSize);
    entry.insert(entry.end(), w.bytes.begin(), w.bytes.end());
    size_t pixelBytes = target;
    uint32_t intermediate = 0;
    if (runLength) {
        auto stage = ReferenceLzDecode(w.bytes, target);
        if (!stage) return 0;
        const std::vector<size_t> ends = RunLengthTokenEnds(*stage);
        if (ends.empty()) return 0;
        const size_t last = ends.size() - 1 - r.Range(0, std::min<size_t>(ends.size() - 1, 7));
        pixelBytes = Around(ends[last], r.Byte() & 15, 4);
        intermediate = static_cast<uint32_t>(target);
    }
    // Larger pictures decode the same way, only slower (twice, the plain decoder being slow).
    pixelBytes = std::min<size_t>(pixelBytes / 4, size_t{1} << 14) * 4;
    if (pixelBytes == 0) return 0;
    PutHeader(
        entry,
        static_cast<uint8_t>((runLength ? kImageFlagRunLength : 0) | (delta ? kImageFlagDelta : 0)),
        intermediate, pixelBytes / 4);
    auto header = ReadEngineImageHeader(entry);
    if (!header) return 0;
    auto image = DecodeEngineImage(entry);
    auto expected = ReferenceDecodeEntry(entry, *header);
    if (image.has_value() != expected.has_value()) __builtin_trap();
    if (image && image->pixels != *expected) __builtin_trap();
    return 0;
}
