/*
 * Builds the bytes of a ".vlt" archive: BuildArchive writes the header, then one fixed-size record
 * per entry, then the entry data in the same order. Every record has the same size, so each
 * entry's offset can be worked out before any data is written.
 */
#include "archive/archive_writer.h"

#include <algorithm>
#include <limits>

#include "base/bytes.h"

namespace velt {

// The music and movie kinds fall through to the default "VT  ".
std::string ArchiveSignature(ArchiveKind kind) {
    switch (kind) {
        case ArchiveKind::kScripts:
            return "VTE0";
        case ArchiveKind::kGraphics:
            return "VT 1";
        case ArchiveKind::kAppend:
            return "VT 2";
        default:
            return "VT  ";
    }
}

std::optional<std::vector<uint8_t>> BuildArchive(ArchiveKind kind,
                                                 const std::vector<ArchiveEntryInput>& entries,
                                                 std::string* error) {
    auto fail = [&](std::string why) -> std::optional<std::vector<uint8_t>> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (entries.size() > std::numeric_limits<uint16_t>::max())
        return fail("more than 65535 entries");
    size_t longest = 0;
    for (const auto& e : entries) {
        if (e.name.find('\0') != std::string::npos) return fail("entry name holds a NUL byte");
        longest = std::max(longest, e.name.size());
    }
    // For example, a longest name of 10 bytes gives records of 11 + kRecordTrailerSize bytes.
    size_t recordSize = longest + 1 + kRecordTrailerSize;
    if (recordSize > std::numeric_limits<uint16_t>::max()) return fail("entry name too long");

    // The first entry's data starts right after the index.
    uint64_t offset = kArchiveHeaderSize + recordSize * entries.size();
    ByteWriter out;
    out.Bytes(ArchiveSignature(kind));
    out.U16(static_cast<uint16_t>(recordSize));
    out.U16(static_cast<uint16_t>(entries.size()));
    out.Zeros(8);
    bool flags = kind == ArchiveKind::kScripts || kind == ArchiveKind::kAppend;
    for (const auto& e : entries) {
        // Checked before the record is written: the end of every entry must fit a signed 32-bit
        // offset.
        if (offset + e.data.size() > uint64_t(std::numeric_limits<int32_t>::max())) {
            return fail("archive larger than 2 GiB");
        }
        out.FixedString(e.name, recordSize - kRecordTrailerSize);
        out.U8(kind == ArchiveKind::kAppend ? static_cast<uint8_t>(e.kind) : 0);
        out.I32(flags ? e.readFlagBase : 0);
        out.I32(static_cast<int32_t>(e.data.size()));
        out.I32(static_cast<int32_t>(offset));
        offset += e.data.size();
    }
    // Here offset equals the finished archive size.
    out.buffer().reserve(offset);
    for (const auto& e : entries) {
        size_t start = out.size();
        out.Bytes(e.data);
        // Scrambled in place after copying; the length does not change, so the recorded offsets
        // stay valid.
        if (kind == ArchiveKind::kScripts) {
            ScrambleScript(std::span<uint8_t>(out.buffer().data() + start, e.data.size()));
        }
    }
    return out.Take();
}

}  // namespace velt
