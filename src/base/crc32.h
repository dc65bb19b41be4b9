#pragma once

#include <cstddef>
#include <cstdint>

namespace velt {

// Reflected CRC-32 (polynomial 0xEDB88320) without initial or final inversion: the caller passes
// the start value (0 for save files) and gets the running value back.
uint32_t Crc32Update(const void* data, size_t length, uint32_t crc);

}  // namespace velt
