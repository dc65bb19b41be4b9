#include "platform/image_file.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstring>
#include <memory>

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

// Whether every chunk of a PNG file lies inside its bytes (up to the end chunk). The PNG reader
// takes a chunk's length on trust and keeps reading past the end of the data: a 234-byte file
// whose picture data claimed 268 MB kept it busy for minutes. Other formats pass.
bool PngChunksFit(const uint8_t* data, size_t size) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0)
        return true;
    size_t pos = sizeof kSignature;
    while (size - pos >= 8) {
        const size_t length = size_t{data[pos]} << 24 | size_t{data[pos + 1]} << 16 |
                              size_t{data[pos + 2]} << 8 | data[pos + 3];
        // Length, type, data and checksum.
        if (size - pos < 12 || length > size - pos - 12) return false;
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return true;
        pos += 12 + length;
    }
    return true;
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
    return FromSdlSurface(IMG_Load_RW(rw, 1));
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
