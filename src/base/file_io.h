// Whole-file reading and crash-safe writing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velt {

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::filesystem::path& path);

// Writes to a temporary name in the same folder, flushes it to disk, renames it into place and
// flushes the folder, so a crash or a full disk never leaves a half-written file. On failure the
// old file is untouched and `error` (when given) says why.
bool WriteFileAtomically(const std::filesystem::path& path, std::span<const uint8_t> data,
                         std::string* error = nullptr);

// Flushes a folder's entries (renames, new and removed names) to disk.
bool SyncFolder(const std::filesystem::path& folder);

}  // namespace velt
