// Picture files read through the image library: a PNG whose chunks do not fit its bytes is
// refused at once, from memory and from a file, instead of being read past its end.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace velt
