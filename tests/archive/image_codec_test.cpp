/*
 * Tests the engine image codec. Hand-built entries pin down the first-stage token format, the
 * run-length and delta stages, and the refusal of damaged headers and payloads. Random token
 * streams are checked against a plain reference decoder. ImageEntry puts a 16-byte header in front
 * of a payload, and TokenStream writes first-stage streams token by token while counting the bytes
 * they decode to. The encoder tests round-trip generated pictures through EncodeEngineImage and
 * DecodeEngineImage, and also run the three stages by hand to show that decoding reverses them.
 */
#include "archive/image_codec.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

#include "base/bytes.h"
#include "support/reference_image_decoder.h"

namespace velt {
namespace {

// The header is two zero bytes, flags at offset 2, bytes per pixel at 3, the payload size, the
// intermediate size the run-length stage reads, then width and height: 16 bytes before the
// payload. `intermediate` stays 0 and `bpp` stays 4 unless a case needs otherwise.
std::vector<uint8_t> ImageEntry(uint8_t flags, uint16_t w, uint16_t h, std::vector<uint8_t> payload,
                                uint32_t intermediate = 0, uint8_t bpp = 4) {
    ByteWriter out;
    out.Zeros(2);
    out.U8(flags);
    out.U8(bpp);
    out.U32(static_cast<uint32_t>(payload.size()));
    out.U32(intermediate);
    out.U16(w);
    out.U16(h);
    out.Bytes(payload);
    return out.Take();
}

std::vector<uint8_t> Repeat(uint8_t b, size_t n) {
    return std::vector<uint8_t>(n, b);
}
std::vector<uint8_t> Cat(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// One hand-built entry and the exact pixel bytes it must decode to; `what` labels the case in
// failure traces.
struct DecodeCase {
    const char* what;
    std::vector<uint8_t> entry;
    std::vector<uint8_t> pixels;
};

TEST(EngineImageDecoder, HandBuiltStreams) {
    // Each control byte gives one bit per token, high bit first: 0 is a literal byte, 1 is a token
    // whose first byte picks its kind (see TokenStream). In the second case, 0x40 reads 'A' as a
    // literal, then 0x80 0x0F is distance 1, length 15 + 3 = 18, then 'B': 20 bytes, the 5 x 1
    // pixels. In the delta case each byte adds the same lane of the previous pixel modulo 256, so
    // 200 + 100 gives 44 and 255 + 1 gives 0.
    const DecodeCase cases[] = {
        {"flags 0: first stage alone", ImageEntry(0, 1, 1, {0x00, 1, 2, 3, 4}), {1, 2, 3, 4}},
        {"distance 1 length 18 repeats the last byte",
         ImageEntry(0, 5, 1, {0x40, 'A', 0x80, 0x0F, 'B'}), Cat({Repeat('A', 19), {'B'}})},
        {"short back-reference: distance 2 length 4 over what it writes",
         ImageEntry(0, 2, 1, {0x20, 'a', 'b', 0x06, 'c', 'd'}),
         {'a', 'b', 'a', 'b', 'a', 'b', 'c', 'd'}},
        {"literal run of 9 bytes",
         ImageEntry(0, 3, 1, {0x80, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0x0A, 0x0B, 0x0C}},
        {"long back-reference with length byte 253 copies 256",
         ImageEntry(0, 65, 1, {0x40, 'x', 0xC0, 0x00, 253, 'y', 'y', 'y'}),
         Cat({Repeat('x', 257), Repeat('y', 3)})},
        {"long back-reference, length byte 254 copies 1024",
         ImageEntry(0, 257, 1, {0x40, 7, 0xC0, 0x00, 254, 1, 2, 3}),
         Cat({Repeat(7, 1025), {1, 2, 3}})},
        {"medium distance: 17 back",
         ImageEntry(0, 5, 1,
                    Cat({{0x00},
                         {1, 2, 3, 4, 5, 6, 7, 8},
                         {0x00},
                         {9, 10, 11, 12, 13, 14, 15, 16},
                         {0x40},
                         {17},
                         {0x81, 0x00}})),
         Cat({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, {1, 2, 3}})},
        {"a token past the end is cut short", ImageEntry(0, 1, 1, {0x40, 'a', 0x80, 0x0F}),
         Repeat('a', 4)},
        {"run-length unit 2 count 3 writes the value three times",
         ImageEntry(kImageFlagRunLength, 2, 1, {0x00, 0xA0, 0x02, 'a', 'b', 0x01, 'y', 'z'}, 7),
         {'a', 'b', 'a', 'b', 'a', 'b', 'y', 'z'}},
        {"a run crossing the end keeps the whole units that fit",
         ImageEntry(kImageFlagRunLength, 1, 1, {0x00, 0xC0, 0x04, 1, 2, 3, 0x00, 9}, 7),
         {1, 2, 3, 9}},
        {"a long unit-1 run cut to the image",
         ImageEntry(kImageFlagRunLength, 1, 1, {0x00, 0x9F, 0xFF, 5}, 3),
         {5, 5, 5, 5}},
        {"delta lanes 10, 1, 1 become 10, 11, 12",
         ImageEntry(kImageFlagDelta, 3, 1, {0x00, 10, 200, 0, 255, 1, 100, 1, 1, 0x00, 1, 0, 2, 2}),
         {10, 200, 0, 255, 11, 44, 1, 0, 12, 44, 3, 2}},
    };
    // Every case must decode; the error text is printed only when it does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto image = DecodeEngineImage(c.entry, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->pixels, c.pixels);
    }
}

TEST(EngineImageDecoder, RefusesLyingOrDamagedImages) {
    // Every entry here must be refused and leave a message. In the back-reference cases, 0x00 as
    // the first token asks for distance 1 with nothing written, and 0x08 after two literals asks
    // for distance 3. The run-length cases claim an intermediate size larger than the first stage
    // makes (9 against 4), run out before the pixels are full, read a literal past their data, or
    // claim zero.
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"shorter than the header", {0, 0, 0, 4, 0, 0, 0}},
        {"three bytes per pixel", ImageEntry(0, 1, 1, {0x00, 1, 2, 3}, 0, 3)},
        {"no pixels", ImageEntry(0, 0, 5, {0x00})},
        {"compressed size beyond the entry",
         [] {
             auto e = ImageEntry(0, 1, 1, {0x00, 1, 2, 3, 4});
             // Changes the first byte of the payload-size field, which makes the recorded size
             // larger than the 5 payload bytes actually present.
             e[4] = 6;
             return e;
         }()},
        {"sizes the payload cannot produce", ImageEntry(0, 65535, 65535, {0x00, 1, 2, 3, 4})},
        {"back-reference before the start", ImageEntry(0, 1, 1, {0x80, 0x00})},
        {"back-reference further back than written", ImageEntry(0, 2, 1, {0x20, 1, 2, 0x08})},
        {"payload ends early", ImageEntry(0, 2, 1, {0x00, 1, 2, 3, 4})},
        {"payload ends inside a literal run", ImageEntry(0, 4, 1, {0x80, 0x03, 1, 2})},
        {"payload ends inside a long token", ImageEntry(0, 4, 1, {0x40, 1, 0xC0, 0})},
        {"intermediate size larger than the first stage makes",
         ImageEntry(kImageFlagRunLength, 2, 1, {0x00, 0xA0, 0x02, 'a', 'b'}, 9)},
        {"run-length data ends early",
         ImageEntry(kImageFlagRunLength, 2, 1, {0x00, 0xA0, 0x02, 'a', 'b'}, 4)},
        {"run-length literal past its data",
         ImageEntry(kImageFlagRunLength, 1, 1, {0x00, 0x05, 1, 2}, 3)},
        {"zero intermediate size",
         ImageEntry(kImageFlagRunLength, 1, 1, {0x00, 0x03, 1, 2, 3, 4}, 0)},
    };
    for (const auto& [what, entry] : cases) {
        SCOPED_TRACE(what);
        std::string error;
        EXPECT_FALSE(DecodeEngineImage(entry, &error));
        EXPECT_FALSE(error.empty());
    }
}

// What the stages can make at most: eight long back-references per control byte (8 x 4096 bytes
// from 25), and a run of 8192 units of 4 from 6 bytes. Entries that really make that much decode;
// a header asking for more than its data can make is refused before anything is allocated.
TEST(EngineImageDecoder, HeaderSizesStayWithinWhatTheDataCanMake) {
    std::vector<uint8_t> longest = {0x7F, 0x11};  // a literal, then seven 4096-byte copies
    for (int i = 0; i < 7; ++i) longest.insert(longest.end(), {0xC0, 0x00, 0xFF});
    // An all-ones control byte followed by 24 bytes: 25 bytes, the most one group of eight
    // three-byte tokens can take, whatever they decode to.
    const std::vector<uint8_t> oneGroup = Cat({{0xFF}, Repeat(0, 24)});
    const std::vector<uint8_t> longestRun = {0x00, 0xFF, 0xFF, 1, 2, 3, 4};  // 6 literals
    // Only the header check decides acceptance here. Twenty-five bytes make at most 8 x 4096 =
    // 32768 bytes, and 16385 pixels (65540 bytes) is refused. So are 16385 pixels from a 6-byte
    // intermediate stage and 24577 pixels from 12 intermediate bytes. Twenty-nine intermediate
    // bytes for one 4-byte pixel exceed three times its size. In the first case, seven 4096-byte
    // copies plus the literal make 28673 bytes, one more than the 28672 pixel bytes. Accepted
    // cases are then decoded and must fill exactly PixelBytes.
    const struct {
        const char* what;
        std::vector<uint8_t> entry;
        bool accepted;
    } cases[] = {
        {"seven long copies", ImageEntry(0, 7168, 1, longest), true},
        {"one run of 8192 units of 4", ImageEntry(kImageFlagRunLength, 8192, 1, longestRun, 6),
         true},
        {"more than one group of 25 bytes can make", ImageEntry(0, 16385, 1, oneGroup), false},
        {"more than a 6-byte intermediate stage can make",
         ImageEntry(kImageFlagRunLength, 16385, 1, longestRun, 6), false},
        {"more than two 6-byte runs can make",
         ImageEntry(kImageFlagRunLength, 24577, 1, oneGroup, 12), false},
        {"an intermediate stage larger than three times the pixels",
         ImageEntry(kImageFlagRunLength, 1, 1, oneGroup, 29), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        auto header = ReadEngineImageHeader(c.entry, &error);
        ASSERT_EQ(header.has_value(), c.accepted) << error;
        if (!c.accepted) continue;
        auto image = DecodeEngineImage(c.entry, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->pixels.size(), header->PixelBytes());
    }
}

// A damaged picture of 416 bytes: its 8 x 1 pixels are filled by the second of two 16-byte
// literal runs, in the middle of a group of eight tokens, and enough data follows for the
// decoder's grouped loop. The tokens after the fill are never decoded.
TEST(EngineImageDecoder, WritesNothingPastAPictureFilledInsideAGroup) {
    // Eight pixels of 4 bytes, numbered 1 to 32 so any misplaced byte shows.
    std::vector<uint8_t> pixels(32);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i + 1);
    // Control 0xC0 marks the first two tokens as literal runs. 0x1F is (16 - 9) << 2 | 3, a
    // 16-byte run, so the two runs fill all 32 bytes while six literal tokens of the same group
    // remain.
    std::vector<uint8_t> payload = {0xC0, 0x1F};
    payload.insert(payload.end(), pixels.begin(), pixels.begin() + 16);
    payload.push_back(0x1F);
    payload.insert(payload.end(), pixels.begin() + 16, pixels.end());
    payload.resize(400, 0xAB);  // literals for the rest of the group, and more
    const auto entry = ImageEntry(0, 8, 1, payload);
    // 16 header bytes plus the 400-byte payload.
    ASSERT_EQ(entry.size(), 416u);

    std::string error;
    auto image = DecodeEngineImage(entry, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->pixels, pixels);
    // Into a buffer with room behind the picture, so that a stray write shows without a
    // sanitizer too.
    auto header = ReadEngineImageHeader(entry).value();
    // Only the first 32 bytes are handed to the decoder; the 64 bytes of 0xEE behind them must
    // survive.
    std::vector<uint8_t> buffer(32 + 64, 0xEE);
    ASSERT_TRUE(DecodeEngineImagePixels(entry, header, {buffer.data(), 32}, &error)) << error;
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 32), pixels);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 32, buffer.end()), Repeat(0xEE, 64))
        << "written past the picture";
}

// A first-stage stream written token by token with its control bytes, counting the bytes it
// makes.
struct TokenStream {
    // The encoded stream, control bytes included.
    std::vector<uint8_t> bytes;
    // Bytes the stream decodes to; Random uses it to keep distances within what is already
    // written.
    size_t produced = 0;

    void Literal(uint8_t b) {
        Bit(false);
        bytes.push_back(b);
        produced += 1;
    }
    // 9 to 40 bytes copied from the stream.
    void LiteralRun(std::mt19937& rng, unsigned len) {
        Bit(true);
        // Length 9 to 40 becomes 0 to 31 shifted left two, with low bits 3, so the byte stays
        // below 0x80. For example, 16 gives 0x1F.
        bytes.push_back(static_cast<uint8_t>((len - 9) << 2 | 3));
        for (unsigned i = 0; i < len; ++i) bytes.push_back(static_cast<uint8_t>(rng()));
        produced += len;
    }
    // Distance 1 to 32, length 2 to 4.
    void ShortMatch(size_t dist, unsigned len) {
        Bit(true);
        // Distance 3, length 4 gives 0x0A. Low bits 0 to 2 keep this apart from a literal run's 3.
        bytes.push_back(static_cast<uint8_t>((dist - 1) << 2 | (len - 2)));
        produced += len;
    }
    // Distance 1 to 1024, length 3 to 18.
    void MediumMatch(size_t dist, unsigned len) {
        Bit(true);
        // The first byte, 0x80 to 0xBF, holds the top six bits of distance - 1. The second holds
        // its low four bits and length - 3. Distance 17, length 3 gives 0x81 0x00.
        bytes.push_back(static_cast<uint8_t>(0x80 | (dist - 1) >> 4));
        bytes.push_back(static_cast<uint8_t>(((dist - 1) & 15) << 4 | (len - 3)));
        produced += len;
    }
    // Distance 1 to 16384 and the length byte.
    void LongMatch(size_t dist, unsigned f) {
        Bit(true);
        // The first byte, 0xC0 to 0xFF, holds the top six bits of distance - 1, and the second its
        // low eight bits. Length bytes 255, 254 and 253 stand for 4096, 1024 and 256; any other
        // value stands for itself + 3.
        bytes.push_back(static_cast<uint8_t>(0xC0 | (dist - 1) >> 8));
        bytes.push_back(static_cast<uint8_t>((dist - 1) & 0xFF));
        bytes.push_back(static_cast<uint8_t>(f));
        produced += f == 255 ? 4096 : f == 254 ? 1024 : f == 253 ? 256 : f + 3;
    }
    // A token of any kind and length, mostly back-references anywhere into what is written
    // (overlapping ones included), as in pictures. With `bad` it reaches before the start.
    void Random(std::mt19937& rng, bool bad = false) {
        // With nothing produced only a literal can come, so no copy starts before the stream.
        // Draws 5 to 15 fold into kinds 2 to 4, so 14 of 16 draws are back-references, and one
        // each is a literal or a literal run.
        unsigned kind = produced == 0 ? 0 : rng() % 16;
        if (kind >= 5) kind = 2 + kind % 3;
        // A distance from 1 up to the smaller of `most` and the bytes produced so far.
        auto distUpTo = [&](size_t most) { return 1 + rng() % std::min(most, produced); };
        if (kind == 0) {
            Literal(static_cast<uint8_t>(rng()));
        } else if (kind == 1) {
            LiteralRun(rng, 9 + rng() % 32);
        } else if (kind == 2) {
            // The bad short match uses distance produced + 1, capped at 32, the farthest a short
            // token holds. It only reaches before the start while fewer than 32 bytes are written;
            // the reference decoder settles which.
            size_t dist = bad ? std::min<size_t>(produced + 1, 32) : distUpTo(32);
            ShortMatch(bad ? dist : std::min(dist, produced), 2 + rng() % 3);
        } else if (kind == 3) {
            MediumMatch(bad ? produced + 1 : distUpTo(1024), 3 + rng() % 16);
        } else {
            LongMatch(bad ? produced + 1 : distUpTo(16384),
                      rng() % 16 == 0 ? 253 + rng() % 3 : rng() % 40);
        }
    }

  private:
    // Reserves a new zero control byte before every eighth token and remembers where it is, then
    // sets this token's bit from the high end, so bit order follows write order.
    void Bit(bool one) {
        if (tokens_ % 8 == 0) {
            controlPos_ = bytes.size();
            bytes.push_back(0);
        }
        if (one) bytes[controlPos_] |= static_cast<uint8_t>(0x80 >> (tokens_ % 8));
        ++tokens_;
    }
    // Index in `bytes` of the current group's control byte.
    size_t controlPos_ = 0;
    // Tokens written so far; its remainder by 8 is the next bit position.
    size_t tokens_ = 0;
};

TEST(EngineImageDecoder, MatchesAPlainDecoderOnRandomTokenStreams) {
    // A fixed seed makes every run see the same streams.
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        size_t tokens = 1 + rng() % 3000;
        // Every fifth round puts one bad back-reference at the middle token; in other rounds
        // SIZE_MAX never equals k.
        size_t badAt = round % 5 == 4 ? tokens / 2 : SIZE_MAX;
        TokenStream s;
        for (size_t k = 0; k < tokens; ++k) s.Random(rng, k == badAt);
        // Whole pixels; sometimes fewer than the tokens make, so the last ones are cut short or
        // never read, and sometimes a few more, so the data ends early.
        size_t target = s.produced / 4 * 4;
        if (round % 3 == 1 && target > 64) target -= 4 * (1 + rng() % 16);
        if (round % 7 == 6) target += 4;
        // Width is 16 bits and the picture is one row, so at most 65535 pixels.
        target = std::min<size_t>(target, 65535 * 4);
        bool delta = round % 2 == 1;
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(tokens) +
                     " tokens, " + std::to_string(target) + " bytes");
        auto entry =
            ImageEntry(delta ? kImageFlagDelta : 0, static_cast<uint16_t>(target / 4), 1, s.bytes);
        // The reference decoder returns nothing when the stream cannot fill `target`, and then
        // DecodeEngineImage must refuse too. On odd rounds the reference output is delta-decoded
        // to match the flag.
        auto expected = testing_support::ReferenceLzDecode(s.bytes, target);
        if (expected && delta) testing_support::ReferenceDeltaDecode(*expected);
        std::string error;
        auto image = DecodeEngineImage(entry, &error);
        ASSERT_EQ(image.has_value(), expected.has_value()) << error;
        if (expected) {
            EXPECT_TRUE(image->pixels == *expected);
        }
    }
}

// The output fills with the last token of a stream prefix, at every position of a group of eight
// control bits, while hundreds of bytes of tokens follow: the decoder stops there, as the plain
// one does, and writes nothing past the output.
TEST(EngineImageDecoder, StopsWhereTheOutputFillsAtEveryPositionOfAGroup) {
    std::mt19937 rng(5);
    using Token = void (*)(TokenStream&, std::mt19937&);
    // Each last token fills the output exactly. The back-references need at most 40 bytes behind
    // them, which the opening 40-byte run supplies.
    const std::pair<const char*, Token> lastTokens[] = {
        {"literal", [](TokenStream& s, std::mt19937&) { s.Literal(0x5A); }},
        {"9-byte literal run", [](TokenStream& s, std::mt19937& r) { s.LiteralRun(r, 9); }},
        {"16-byte literal run", [](TokenStream& s, std::mt19937& r) { s.LiteralRun(r, 16); }},
        {"40-byte literal run", [](TokenStream& s, std::mt19937& r) { s.LiteralRun(r, 40); }},
        {"short back-reference", [](TokenStream& s, std::mt19937&) { s.ShortMatch(3, 4); }},
        {"16-byte back-reference", [](TokenStream& s, std::mt19937&) { s.MediumMatch(20, 16); }},
        {"overlapping 16-byte back-reference",
         [](TokenStream& s, std::mt19937&) { s.MediumMatch(5, 16); }},
        {"4096-byte back-reference", [](TokenStream& s, std::mt19937&) { s.LongMatch(40, 255); }},
    };
    constexpr size_t kGuard = 64;
    for (int position = 0; position < 8; ++position) {
        for (const auto& [what, last] : lastTokens) {
            for (bool literalNext : {true, false}) {
                for (int groups : {1, 5}) {
                    SCOPED_TRACE(std::string(what) + " at position " + std::to_string(position) +
                                 " after " + std::to_string(groups) + " groups" +
                                 (literalNext ? ", a literal next" : ""));
                    TokenStream s;
                    // Enough bytes behind for the back-references, then the prefix.
                    int prefix = 8 * groups + position;
                    s.LiteralRun(rng, 40);
                    for (int k = 1; k < prefix; ++k) s.Random(rng);
                    last(s, rng);
                    const size_t target = s.produced;
                    // In half the cases the first token after the fill is a literal, which the
                    // decoder must not read either.
                    if (literalNext) s.Literal(0xA5);
                    // At least 600 more bytes of tokens, so a grouped fast path has data to run
                    // into.
                    const size_t end = s.bytes.size() + 600;
                    while (s.bytes.size() < end) s.Random(rng);

                    auto expected = testing_support::ReferenceLzDecode(s.bytes, target);
                    ASSERT_TRUE(expected);
                    std::vector<uint8_t> buffer(target + kGuard, 0xEE);
                    std::string error;
                    // LzDecompress gets only the first `target` bytes of the buffer; the guard
                    // must stay 0xEE.
                    ASSERT_TRUE(LzDecompress(s.bytes, {buffer.data(), target}, &error)) << error;
                    EXPECT_TRUE(std::equal(expected->begin(), expected->end(), buffer.begin()));
                    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + target, buffer.end()),
                              Repeat(0xEE, kGuard))
                        << "written past the output";
                }
            }
        }
    }
}

// Pictures of the kinds games hold.
std::vector<uint8_t> Picture(const std::string& kind, int w, int h, uint32_t seed) {
    // The seed makes each picture repeatable.
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            // Noise is random bytes. Gradient is bytes that change slowly with x and y plus a
            // small random wobble. Sprite fills a disc-like area, where the squared distance to
            // the centre is below (w/3)(h/3), and leaves the rest zero. Tiles repeat with x and y
            // modulo 8.
            if (kind == "noise") {
                for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(rng());
            } else if (kind == "gradient") {
                p[0] = static_cast<uint8_t>(x + (rng() % 3));
                p[1] = static_cast<uint8_t>(y * 2 + (rng() % 3));
                p[2] = static_cast<uint8_t>(x + y);
                p[3] = 255;
            } else if (kind == "sprite") {
                int dx = x - w / 2, dy = y - h / 2;
                bool inside = dx * dx + dy * dy < (w / 3) * (h / 3);
                uint32_t v =
                    inside ? 0xFF000000u | uint32_t(x + (rng() % 2)) << 16 | uint32_t(y) << 8 | 0x40
                           : 0;
                // memcpy stores the 32-bit value in the host's byte order.
                std::memcpy(p, &v, 4);
            } else {  // tiles: a repeated 8x8 pattern
                // 217 xor at most 119 stays below 256, so multiplying by 0x010101 copies one grey
                // byte into three without carry.
                uint32_t v = 0xFF000000u | uint32_t(((x & 7) * 31) ^ ((y & 7) * 17)) * 0x010101u;
                std::memcpy(p, &v, 4);
            }
        }
    }
    return px;
}

TEST(EngineImageEncoder, RoundTripsBitExactly) {
    // The sizes include 1 x 1, a 9000-pixel column and a 5000-pixel row, all within the 16-bit
    // width and height.
    const struct {
        const char* kind;
        int w, h;
    } cases[] = {{"noise", 1, 1},       {"noise", 3, 5},      {"noise", 200, 100},
                 {"gradient", 257, 64}, {"sprite", 300, 200}, {"tiles", 640, 16},
                 {"sprite", 1, 9000},   {"tiles", 5000, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.w) + "x" + std::to_string(c.h));
        auto pixels = Picture(c.kind, c.w, c.h, 42);
        // Each picture is encoded with the default options and with {false, false}; both must
        // decode to the same size and bytes.
        for (ImageEncodeOptions options :
             {ImageEncodeOptions{}, ImageEncodeOptions{false, false}}) {
            auto encoded = EncodeEngineImage(c.w, c.h, pixels, options);
            ASSERT_TRUE(encoded);
            std::string error;
            auto decoded = DecodeEngineImage(*encoded, &error);
            ASSERT_TRUE(decoded) << error;
            EXPECT_EQ(decoded->width, c.w);
            EXPECT_EQ(decoded->height, c.h);
            EXPECT_TRUE(decoded->pixels == pixels);
        }
    }
}

TEST(EngineImageEncoder, UsesTheStagesThatPayOff) {
    // Reports the flags byte at offset 2 of the encoded header along with the encoded size.
    auto sizeOf = [](const std::string& kind, int w, int h, uint8_t* flags) {
        auto px = Picture(kind, w, h, 7);
        auto encoded = EncodeEngineImage(w, h, px).value();
        *flags = encoded[2];
        return encoded.size();
    };
    uint8_t flags = 0;
    // Noise cannot shrink, and literal runs keep the overhead small.
    EXPECT_LT(sizeOf("noise", 128, 128, &flags), 128u * 128 * 4 * 103 / 100);
    // Smooth colour changes compress through the delta stage.
    size_t gradient = sizeOf("gradient", 256, 256, &flags);
    EXPECT_TRUE(flags & kImageFlagDelta);
    EXPECT_LT(gradient, 256u * 256 * 4 / 2);
    // Large transparent areas shrink to almost nothing.
    EXPECT_LT(sizeOf("sprite", 512, 512, &flags), 512u * 512 * 4 / 8);
    EXPECT_LT(sizeOf("tiles", 512, 512, &flags), 512u * 512 * 4 / 50);
}

TEST(EngineImageEncoder, StagesInvertEachOther) {
    auto px = Picture("gradient", 64, 64, 3);
    auto delta = px;
    // Encoding runs delta, then run-length, then LZ. The entry gives rle.size() as the
    // intermediate size, and the decoder undoes LZ, run-length and delta in turn.
    DeltaEncode(delta);
    auto rle = RunLengthEncode(delta);
    auto lz = LzCompress(rle);
    auto entry = ImageEntry(kImageFlagDelta | kImageFlagRunLength, 64, 64, lz,
                            static_cast<uint32_t>(rle.size()));
    auto decoded = DecodeEngineImage(entry);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(decoded->pixels == px);
}

TEST(EngineImageEncoder, RefusesSizesTheFormatCannotHold) {
    std::vector<uint8_t> px(4);
    // A zero width; 2 x 1 needing 8 bytes but given 4; and a width of 65536, which the 16-bit
    // field cannot hold.
    EXPECT_FALSE(EncodeEngineImage(0, 1, {}));
    EXPECT_FALSE(EncodeEngineImage(2, 1, px));
    EXPECT_FALSE(EncodeEngineImage(65536, 1, std::vector<uint8_t>(65536 * 4)));
}

}  // namespace
}  // namespace velt
