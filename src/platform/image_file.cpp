#include "platform/image_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "base/bytes.h"

namespace velt {
namespace {

using SdlSurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Converts whatever format the decoder produced into B,G,R,A words; the SDL surfaces are freed
// also when the picture's memory cannot be had.
std::optional<Surface> FromSdlSurface(SDL_Surface* raw) {
    const SdlSurfacePtr loaded(raw, &SDL_FreeSurface);
    if (!loaded || !IsValidSurfaceSize(loaded->w, loaded->h)) return std::nullopt;
    const SdlSurfacePtr conv(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0),
                             &SDL_FreeSurface);
    if (!conv) return std::nullopt;
    const bool alpha =
        SDL_ISPIXELFORMAT_ALPHA(loaded->format->format) ||
        (loaded->format->palette != nullptr && SDL_HasColorKey(loaded.get()) == SDL_TRUE);
    Surface s(conv->w, conv->h, 0, true);
    s.hasAlpha = alpha;
    SDL_LockSurface(conv.get());
    for (int y = 0; y < conv->h; ++y) {
        const auto* row =
            static_cast<const uint8_t*>(conv->pixels) + static_cast<size_t>(y) * conv->pitch;
        std::memcpy(s.Row(y), row, static_cast<size_t>(conv->w) * 4);
    }
    SDL_UnlockSurface(conv.get());
    if (!alpha) {
        for (auto& p : s.pixels) p |= 0xFF000000u;
    }
    return s;
}

uint32_t BigEndian16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}
uint32_t BigEndian32(const uint8_t* p) {
    return BigEndian16(p) << 16 | BigEndian16(p + 2);
}

// Whether every chunk of a PNG file lies inside its bytes (up to the end chunk). The PNG reader
// takes a chunk's length on trust and keeps reading past the end of the data: a 234-byte file
// whose picture data claimed 268 MB kept it busy for minutes. Other formats pass.
bool PngChunksFit(const uint8_t* data, size_t size) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return true;
    size_t pos = sizeof kSignature;
    while (size - pos >= 8) {
        const size_t length = BigEndian32(data + pos);
        // Length, type, data and checksum.
        if (size - pos < 12 || length > size - pos - 12) return false;
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return true;
        pos += 12 + length;
    }
    return true;
}

enum class PictureKind { kPng, kJpeg, kBmp };

// Width and height as the file's header states them; nullopt when the header is not there. A
// JPEG's size is in its frame header, found by walking the markers as the JPEG reader does
// (stray bytes between markers skipped); a scan before any frame header has no size.
std::optional<std::pair<uint64_t, uint64_t>> DeclaredSize(PictureKind kind, const uint8_t* data,
                                                          size_t size) {
    switch (kind) {
        case PictureKind::kPng:
            if (size < 24 || std::memcmp(data + 12, "IHDR", 4) != 0) return std::nullopt;
            return std::pair{uint64_t{BigEndian32(data + 16)}, uint64_t{BigEndian32(data + 20)}};
        case PictureKind::kBmp: {
            if (size < 26) return std::nullopt;
            const uint32_t header = LoadU32(data + 14);
            if (header == 12)
                return std::pair{uint64_t{LoadU16(data + 18)}, uint64_t{LoadU16(data + 20)}};
            const auto w = static_cast<int32_t>(LoadU32(data + 18));
            const auto h = static_cast<int32_t>(LoadU32(data + 22));
            // A negative height stores the rows top down.
            return std::pair{static_cast<uint64_t>(std::abs(int64_t{w})),
                             static_cast<uint64_t>(std::abs(int64_t{h}))};
        }
        case PictureKind::kJpeg: {
            size_t pos = 2;
            while (pos < size) {
                if (data[pos] != 0xFF) {
                    ++pos;
                    continue;
                }
                while (pos < size && data[pos] == 0xFF) ++pos;
                if (pos >= size) break;
                const uint8_t marker = data[pos++];
                // Markers without a length: start and end of image, restarts, and a stuffed zero.
                if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9))
                    continue;
                if (size - pos < 2) break;
                const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                                   marker != 0xC8 && marker != 0xCC;
                if (frame) {
                    if (size - pos < 7) break;
                    return std::pair{uint64_t{BigEndian16(data + pos + 5)},
                                     uint64_t{BigEndian16(data + pos + 3)}};
                }
                if (marker == 0xDA) break;
                pos += BigEndian16(data + pos);
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The readers allocate the whole picture from the header's size before they look at the data, so
// a few damaged bytes could ask for gigabytes. Pictures past the largest surface side, or of more
// than 8192 x 8192 pixels (a picture takes four bytes a pixel, and loading holds three copies),
// are refused before a reader sees them.
constexpr uint64_t kMaxPicturePixels = uint64_t{8192} * 8192;

bool DeclaredSizeFits(PictureKind kind, const uint8_t* data, size_t size) {
    const auto wh = DeclaredSize(kind, data, size);
    return wh && wh->first > 0 && wh->second > 0 && wh->first <= kMaxSurfaceSide &&
           wh->second <= kMaxSurfaceSide && wh->first * wh->second <= kMaxPicturePixels;
}

}  // namespace

std::optional<Surface> DecodeImageFile(const std::string& utf8Path) {
    SDL_RWops* rw = SDL_RWFromFile(utf8Path.c_str(), "rb");
    if (!rw) return std::nullopt;
    size_t size = 0;
    void* bytes = SDL_LoadFile_RW(rw, &size, 1);
    if (!bytes) return std::nullopt;
    std::optional<Surface> surface = DecodeImageMemory(bytes, size);
    SDL_free(bytes);
    return surface;
}

std::optional<Surface> DecodeImageMemory(const void* data, size_t size) {
    if (!data || size == 0 || size > static_cast<size_t>(INT32_MAX)) return std::nullopt;
    if (!PngChunksFit(static_cast<const uint8_t*>(data), size)) return std::nullopt;
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw) return std::nullopt;
    // Only the three formats games ship are handed to the image library, each to its own reader:
    // left to guess, the library tries a dozen more, and some trust what their headers claim (a
    // 54-byte paint-program file asked for 12 GB for its colour map).
    const auto* bytes = static_cast<const uint8_t*>(data);
    SDL_Surface* loaded = nullptr;
    if (IMG_isPNG(rw)) {
        if (DeclaredSizeFits(PictureKind::kPng, bytes, size)) loaded = IMG_LoadPNG_RW(rw);
    } else if (IMG_isJPG(rw)) {
        if (DeclaredSizeFits(PictureKind::kJpeg, bytes, size)) loaded = IMG_LoadJPG_RW(rw);
    } else if (IMG_isBMP(rw)) {
        if (DeclaredSizeFits(PictureKind::kBmp, bytes, size)) loaded = IMG_LoadBMP_RW(rw);
    }
    SDL_RWclose(rw);
    return FromSdlSurface(loaded);
}

bool SaveSurfacePng(const Surface& surface, const std::string& utf8Path, std::string* error) {
    if (surface.empty()) {
        if (error) *error = "empty picture";
        return false;
    }
    Surface s32 = surface.To32();
    SDL_Surface* sdl = SDL_CreateRGBSurfaceWithFormatFrom(
        s32.pixels.data(), s32.width, s32.height, 32, s32.width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!sdl) {
        if (error) *error = SDL_GetError();
        return false;
    }
    const int rc = IMG_SavePNG(sdl, utf8Path.c_str());
    if (rc != 0 && error) *error = IMG_GetError();
    SDL_FreeSurface(sdl);
    return rc == 0;
}

}  // namespace velt
