// Picture files read through the image library: a PNG whose chunks do not fit its bytes is
// refused at once, from memory and from a file, instead of being read past its end; formats other
// than PNG, JPEG and BMP are refused before any reader sees them.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/file_io.h"
#include "platform/image_file.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

// The first chunk after the signature is the 13-byte header; the cases damage the chunk after it.
constexpr size_t kDataChunk = 8 + 12 + 13;

void PutBigEndian(std::vector<uint8_t>& png, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

TEST(ImageFileTest, PngWhoseChunksRunPastTheEndIsRefused) {
    TempDir tmp;
    Surface picture(6, 4, 0xFF204080u, true);
    ASSERT_TRUE(SaveSurfacePng(picture, tmp / "ok.png"));
    const std::vector<uint8_t> good = ReadWholeFile(tmp / "ok.png").value();
    ASSERT_GT(good.size(), kDataChunk + 12);

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        bool decodes;
    };
    const Case cases[] = {
        {"whole", [](std::vector<uint8_t>&) {}, true},
        {"bytes after the end chunk",
         [](std::vector<uint8_t>& p) {
             p.insert(p.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9});
         },
         true},
        {"data length of 268 MB",
         [](std::vector<uint8_t>& p) { PutBigEndian(p, kDataChunk, 0x100000B1u); }, false},
        {"data length one past the end",
         [](std::vector<uint8_t>& p) {
             PutBigEndian(p, kDataChunk, static_cast<uint32_t>(p.size() - kDataChunk - 11));
         },
         false},
        {"cut inside the data", [](std::vector<uint8_t>& p) { p.resize(kDataChunk + 14); }, false},
        {"cut inside a chunk's header", [](std::vector<uint8_t>& p) { p.resize(kDataChunk + 10); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> png = good;
        c.damage(png);
        const auto fromMemory = DecodeImageMemory(png.data(), png.size());
        EXPECT_EQ(fromMemory.has_value(), c.decodes);
        ASSERT_TRUE(WriteFileAtomically(tmp.path() / "damaged.png", png));
        const auto fromFile = DecodeImageFile(tmp / "damaged.png");
        EXPECT_EQ(fromFile.has_value(), c.decodes);
        if (fromFile) {
            EXPECT_EQ(fromFile->width, 6);
            EXPECT_EQ(fromFile->height, 4);
            EXPECT_EQ(fromFile->To32().pixels, picture.To32().pixels);
        }
    }
}

// Two pixels, red then blue, as a 24-bit BMP (rows padded to four bytes).
std::vector<uint8_t> TwoPixelBmp() {
    return {'B', 'M', 62, 0, 0, 0, 0,    0,    0,    0,    54,   0,    0,  0, 40, 0,
            0,   0,   2,  0, 0, 0, 1,    0,    0,    0,    1,    0,    24, 0, 0,  0,
            0,   0,   8,  0, 0, 0, 0x13, 0x0B, 0,    0,    0x13, 0x0B, 0,  0, 0,  0,
            0,   0,   0,  0, 0, 0, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0,  0};
}

// An 8 x 8 JPEG from the image library's own writer, and the offset of its frame header.
std::vector<uint8_t> SmallJpeg(const TempDir& tmp, size_t* frame) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0xFF808080u);
    const std::string path = tmp / "small.jpg";
    const int rc = IMG_SaveJPG(s, path.c_str(), 90);
    SDL_FreeSurface(s);
    if (rc != 0) return {};
    std::vector<uint8_t> jpeg = ReadWholeFile(path).value();
    for (size_t i = 2; i + 4 <= jpeg.size();) {
        if (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2) {
            *frame = i;
            return jpeg;
        }
        i += 2 + (size_t{jpeg[i + 2]} << 8 | jpeg[i + 3]);
    }
    return {};
}

TEST(ImageFileTest, OnlyPngJpegAndBmpOfASaneSizeAreHandedToTheReaders) {
    TempDir tmp;
    size_t frame = 0;
    const std::vector<uint8_t> jpeg = SmallJpeg(tmp, &frame);
    ASSERT_FALSE(jpeg.empty());
    const auto jpegSized = [&](uint16_t w, uint16_t h) {
        std::vector<uint8_t> j = jpeg;
        j[frame + 5] = h >> 8, j[frame + 6] = h & 255, j[frame + 7] = w >> 8,
                  j[frame + 8] = w & 255;
        return j;
    };
    const auto bmpSized = [](int32_t w, int32_t h) {
        std::vector<uint8_t> b = TwoPixelBmp();
        StoreU32(&b[18], static_cast<uint32_t>(w));
        StoreU32(&b[22], static_cast<uint32_t>(h));
        return b;
    };
    // A whole one-pixel GIF, which the image library could read, and a paint-program file whose
    // header claims a colour map of four billion entries.
    const std::vector<uint8_t> gif = {'G', 'I',  'F',  '8',  '9',  'a', 1, 0,    1,    0, 0x80, 0,
                                      0,   0xFF, 0xFF, 0xFF, 0,    0,   0, 0x21, 0xF9, 4, 1,    0,
                                      0,   0,    0,    0,    0x2C, 0,   0, 0,    0,    1, 0,    1,
                                      0,   0,    2,    2,    0x44, 1,   0, 0x3B};
    std::vector<uint8_t> xcf = {'g', 'i', 'm', 'p', ' ', 'x', 'c', 'f', ' ',  'f',  'i',  'l', 'e',
                                0,   0,   0,   0,   1,   0,   0,   0,   1,    0,    0,    0,   0,
                                0,   0,   0,   1,   0,   0,   0,   4,   0xFF, 0xFF, 0xFF, 0xF0};
    xcf.resize(xcf.size() + 16, 0);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int width;  // 0: refused
    };
    const Case cases[] = {
        {"BMP", TwoPixelBmp(), 2},
        {"BMP stored top down", bmpSized(2, -1), 2},
        {"BMP of 9000 x 9000", bmpSized(9000, 9000), 0},
        {"JPEG", jpeg, 8},
        {"JPEG of 65000 x 65000", jpegSized(65000, 65000), 0},
        {"JPEG wider than the largest side", jpegSized(16385, 1), 0},
        {"JPEG of 16384 x 4097 pixels", jpegSized(16384, 4097), 0},
        {"JPEG of zero height", jpegSized(8, 0), 0},
        {"GIF", gif, 0},
        {"paint-program file", xcf, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto decoded = DecodeImageMemory(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(decoded.has_value(), c.width != 0);
        if (!decoded) continue;
        EXPECT_EQ(decoded->width, c.width);
        if (c.width == 2) {
            EXPECT_EQ(decoded->To32().pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu}));
        }
    }
}

}  // namespace
}  // namespace velt
