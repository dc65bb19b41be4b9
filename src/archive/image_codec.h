// The engine's own compressed picture format, as stored in graphics and append archives.
//
// A 16-byte header (2 unused bytes, flags, bytes per pixel, u32 compressed size C, u32
// intermediate size M, u16 width, u16 height) is followed by C payload bytes. Decoding runs up to
// three stages: an LZ77 stage with control bits (always), a run-length stage (flag bit 6, from M
// bytes to the raw size) and a per-channel delta stage (flag bit 7). The result is width x height
// pixels of four bytes B, G, R, A, rows top to bottom.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velt {

constexpr size_t kEngineImageHeaderSize = 16;
constexpr uint8_t kImageFlagRunLength = 0x40;
constexpr uint8_t kImageFlagDelta = 0x80;

struct EngineImageHeader {
    uint8_t flags = 0;
    uint8_t bytesPerPixel = 4;
    uint32_t compressedSize = 0;
    uint32_t intermediateSize = 0;
    uint16_t width = 0;
    uint16_t height = 0;

    size_t PixelBytes() const { return size_t{width} * height * 4; }
};

struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // B, G, R, A
};

// Reads and checks the header of an entry: four bytes per pixel, a payload that lies inside the
// entry, sizes that the payload can possibly produce. nullopt with `error` otherwise.
std::optional<EngineImageHeader> ReadEngineImageHeader(std::span<const uint8_t> entry,
                                                       std::string* error = nullptr);

// Decodes the pixels of a checked entry into `out` (exactly header.PixelBytes() bytes). Never
// reads or writes outside its buffers: a payload that ends early or a back-reference before the
// start of the output is an error; a token that would write past the end is cut short, and the
// tokens after the one that fills the output are not read. No memory for the intermediate stage
// is an error too.
bool DecodeEngineImagePixels(std::span<const uint8_t> entry, const EngineImageHeader& header,
                             std::span<uint8_t> out, std::string* error = nullptr);

// Header check and decoding in one; no memory for the pixels is an error.
std::optional<DecodedImage> DecodeEngineImage(std::span<const uint8_t> entry,
                                              std::string* error = nullptr);

struct ImageEncodeOptions {
    bool allowRunLength = true;
    bool allowDelta = true;
};

// Compresses B, G, R, A pixels (width x height x 4 bytes). Tries the stage combinations the
// options allow and keeps the smallest result. nullopt for sizes the format cannot hold.
std::optional<std::vector<uint8_t>> EncodeEngineImage(int width, int height,
                                                      std::span<const uint8_t> pixels,
                                                      const ImageEncodeOptions& options = {});

// The stages on their own, for tests and tools.
std::vector<uint8_t> LzCompress(std::span<const uint8_t> data);
// The first stage: fills `out` completely from `in`, with the checks of DecodeEngineImagePixels.
bool LzDecompress(std::span<const uint8_t> in, std::span<uint8_t> out,
                  std::string* error = nullptr);
std::vector<uint8_t> RunLengthEncode(std::span<const uint8_t> data);
void DeltaEncode(std::span<uint8_t> data);  // in place; the inverse of the delta stage

}  // namespace velt
