// Picture archives for tests that make a game folder: pictures of one opaque colour each (or drawn
// by a function), encoded in the engine's image format and packed into a graphics archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/image_codec.h"
#include "base/file_io.h"

namespace velt::testing_support {

struct SolidPicture {
    std::string name;
    int width = 0, height = 0;
    uint32_t rgb = 0;  // 0xRRGGBB
};

// The picture's pixels (B, G, R, A), encoded; nothing when the encoder refuses them.
inline std::optional<ArchiveEntryInput> EncodeSolidPicture(const SolidPicture& p) {
    std::vector<uint8_t> pixels(static_cast<size_t>(p.width) * p.height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = p.rgb & 0xFF, pixels[i + 1] = (p.rgb >> 8) & 0xFF;
        pixels[i + 2] = (p.rgb >> 16) & 0xFF, pixels[i + 3] = 0xFF;
    }
    auto encoded = EncodeEngineImage(p.width, p.height, pixels);
    if (!encoded) return std::nullopt;
    return ArchiveEntryInput{p.name, std::move(*encoded)};
}

// A picture whose colours (0xAARRGGBB) come from `colour(x, y)`, encoded; nothing when the
// encoder refuses it.
template <class ColourAt>
std::optional<ArchiveEntryInput> EncodePicture(const std::string& name, int width, int height,
                                               const ColourAt& colour) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t* px = &pixels[(static_cast<size_t>(y) * width + x) * 4];
            px[0] = c & 0xFF, px[1] = (c >> 8) & 0xFF, px[2] = (c >> 16) & 0xFF, px[3] = c >> 24;
        }
    auto encoded = EncodeEngineImage(width, height, pixels);
    if (!encoded) return std::nullopt;
    return ArchiveEntryInput{name, std::move(*encoded)};
}

// Writes the pictures as a graphics archive at `file`; false when any step fails.
inline bool WritePictureArchive(const std::filesystem::path& file,
                                const std::vector<SolidPicture>& pictures) {
    std::vector<ArchiveEntryInput> entries;
    for (const SolidPicture& p : pictures) {
        auto entry = EncodeSolidPicture(p);
        if (!entry) return false;
        entries.push_back(std::move(*entry));
    }
    auto archive = BuildArchive(ArchiveKind::kGraphics, entries);
    return archive && WriteFileAtomically(file, *archive);
}

}  // namespace velt::testing_support
