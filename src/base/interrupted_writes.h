// The temporary files of WriteFileAtomically's writes, and clearing those a crash or a kill left.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace velt {

// A write's temporary name: the target's name, this, and six letters or digits that make it
// unique.
inline constexpr std::string_view kTemporaryWriteSuffix = ".tmp";
inline constexpr size_t kTemporaryWriteUniqueLetters = 6;

// The name of the file a write of WriteFileAtomically was to replace, when `name` is the
// temporary name that write uses until it is whole; empty when it is not one.
std::string_view TemporaryWriteTarget(std::string_view name);

// Removes from `folder` the temporary files of writes to `target` (any target when empty) that a
// crash or a kill cut off before their rename; the file each was to replace is whole. Answers how
// many were removed.
int RemoveInterruptedWrites(const std::filesystem::path& folder, std::string_view target = {});

}  // namespace velt
