// The in-memory index of one archive: every record's upper-cased name and fields, in record
// order. Empty records keep their place. Lookups return the first record of a name, through a
// hash table built once when the index is read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/archive_format.h"

namespace velt {

// What the header of an archive must say.
struct HeaderCheck {
    bool magic = false;       // "VT" at bytes 0-1
    char letter = 0;          // required byte 2, or 0 for none
    char type = 0;            // required byte 3, or 0 for none
    bool kinds = false;       // records carry a kind (append archives)
    bool readFlagBases = false;  // records carry a read-flag base (script and append archives)
};

HeaderCheck ScriptArchiveCheck();
HeaderCheck GraphicsArchiveCheck();
HeaderCheck AppendArchiveCheck();
HeaderCheck PlainArchiveCheck();  // music and movie archives: no header check

struct ArchiveRecord {
    std::string name;        // upper-cased
    int8_t kind = -1;        // append archives only; -1 elsewhere
    int32_t readFlagBase = -1;
    int32_t size = 0;
    int32_t offset = 0;
};

class ArchiveIndex {
public:
    // Parses the header and index at the start of `data` (which may hold just the header and
    // index). `fileSize` is the size of the whole archive file: an index that does not fit in it
    // is refused. nullopt with `error` set when the header check fails or the index is cut short.
    static std::optional<ArchiveIndex> Parse(std::span<const uint8_t> data, uint64_t fileSize,
                                             const HeaderCheck& check, std::string* error = nullptr);

    // Bytes needed to parse the index whose header is `header` (16 bytes); 0 for a short header.
    static size_t IndexBytes(std::span<const uint8_t> header);

    size_t size() const { return records_.size(); }
    const ArchiveRecord& record(size_t i) const { return records_[i]; }
    const std::vector<ArchiveRecord>& records() const { return records_; }
    uint16_t recordSize() const { return recordSize_; }

    // The first record named `upperName` (already upper-cased), optionally only of one kind;
    // -1 when there is none.
    int Find(std::string_view upperName) const;
    int FindOfKind(std::string_view upperName, int8_t kind) const;

    // True when the record's data lies inside the archive file.
    bool EntryInFile(size_t i) const;

private:
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<ArchiveRecord> records_;
    std::vector<int32_t> nextSameName_;  // the next record with the same name, or -1
    std::unordered_map<std::string, int32_t, NameHash, std::equal_to<>> first_;
    uint64_t fileSize_ = 0;
    uint16_t recordSize_ = 0;
};

}  // namespace velt
