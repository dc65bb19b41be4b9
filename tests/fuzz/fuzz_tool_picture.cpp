// Picture files as velt-tool's image encoder takes them (PNG, JPEG, BMP; anything else is
// refused), from untrusted bytes: decoded, turned into 32-bit pixels, encoded into an engine
// image that must decode to the same pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "archive/image_codec.h"
#include "base/bytes.h"
#include "platform/image_file.h"

// The image library leaks a few bytes on some damaged files; those are not ours to fix.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libSDL2\nleak:libSDL2_image\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    auto surface = DecodeImageMemory(data, size);
    if (!surface) return 0;
    const Surface s = surface->To32();
    if (s.width <= 0 || s.height <= 0 ||
        s.pixels.size() != static_cast<size_t>(s.width) * static_cast<size_t>(s.height))
        __builtin_trap();
    if (s.pixels.size() > (size_t{1} << 16)) return 0;  // large pictures only take longer
    std::vector<uint8_t> pixels(s.pixels.size() * 4);
    for (size_t i = 0; i < s.pixels.size(); ++i)
        StoreU32(&pixels[i * 4], s.hasAlpha ? s.pixels[i] : (s.pixels[i] | 0xFF000000u));
    auto encoded = EncodeEngineImage(s.width, s.height, pixels);
    if (!encoded) return 0;
    auto decoded = DecodeEngineImage(*encoded);
    if (!decoded || decoded->pixels != pixels) __builtin_trap();
    return 0;
}
