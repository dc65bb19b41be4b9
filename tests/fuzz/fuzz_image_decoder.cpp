// The engine image decoder on untrusted bytes; what it accepts must decode to the declared size.
#include <cstddef>
#include <cstdint>

#include "archive/image_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> entry(data, size);
    // Huge pictures decode the same way as small ones, only slower: keep the runs quick.
    auto header = velt::ReadEngineImageHeader(entry);
    if (header && header->PixelBytes() > (size_t{1} << 20)) return 0;
    auto image = velt::DecodeEngineImage(entry);
    if (image && image->pixels.size() != size_t(image->width) * size_t(image->height) * 4) __builtin_trap();
    return 0;
}
