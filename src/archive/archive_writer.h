// Writing ".vlt" archives (for velt-tool and the script compiler).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_format.h"

namespace velt {

enum class ArchiveKind { kScripts, kGraphics, kAppend, kMusic, kOggMovies, kMpegMovies };

struct ArchiveEntryInput {
    std::string name;           // Shift_JIS; stored as given (lookups upper-case both sides)
    std::vector<uint8_t> data;  // plain bytes; script archives scramble them on writing
    int8_t kind = 0;            // append archives
    int32_t readFlagBase = -1;  // script and append archives
};

// The header bytes 0-3 of an archive of this kind ("VTE0", "VT 1", "VT 2", "VT  " for the
// archives that are not checked).
std::string ArchiveSignature(ArchiveKind kind);

// Builds a whole archive: header, index with a record size that fits the longest name plus its
// NUL, then the entries in order. nullopt with `error` when an entry name is too long for a
// record or the archive would exceed the format's limits (65535 records, 2 GiB offsets).
std::optional<std::vector<uint8_t>> BuildArchive(ArchiveKind kind,
                                                 const std::vector<ArchiveEntryInput>& entries,
                                                 std::string* error = nullptr);

}  // namespace velt
