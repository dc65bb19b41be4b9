// Image files (PNG, JPEG, BMP) to and from 32-bit surfaces.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/surface.h"

namespace velt {

// nullopt for a missing, unreadable, truncated or oversized picture.
std::optional<Surface> DecodeImageFile(const std::string& utf8Path);
std::optional<Surface> DecodeImageMemory(const void* data, size_t size);

// Writes a surface as PNG with its alpha channel (8-bit surfaces through their palette).
bool SaveSurfacePng(const Surface& surface, const std::string& utf8Path,
                    std::string* error = nullptr);

}  // namespace velt
