// The in-memory index of one archive: every record's upper-cased name and fields, in record
// order. Empty records keep their place. Lookups return the first record of a name, through a
// hash table built once when the index is read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_format.h"

namespace velt {

// What the header of an archive must say.
struct HeaderCheck {
    bool magic = false;          // "VT" at bytes 0-1
    char letter = 0;             // required byte 2, or 0 for none
    char type = 0;               // required byte 3, or 0 for none
    bool kinds = false;          // records carry a kind (append archives)
    bool readFlagBases = false;  // records carry a read-flag base (script and append archives)
};

HeaderCheck ScriptArchiveCheck();
HeaderCheck GraphicsArchiveCheck();
HeaderCheck AppendArchiveCheck();
HeaderCheck PlainArchiveCheck();  // music and movie archives: no header check

struct ArchiveRecord {
    std::string name;  // upper-cased
    int8_t kind = -1;  // append archives only; -1 elsewhere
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
                                             const HeaderCheck& check,
                                             std::string* error = nullptr);

    // Bytes needed to parse the index whose header is `header` (16 bytes); 0 for a short header.
    static size_t IndexBytes(std::span<const uint8_t> header);

    size_t size() const { return records_.size(); }
    const ArchiveRecord& record(size_t i) const { return records_[i]; }
    const std::vector<ArchiveRecord>& records() const { return records_; }
    uint16_t recordSize() const { return recordSize_; }

    // The first record named `upperName` (already upper-cased), optionally only of one kind;
    // -1 when there is none. `hash` is NameHash(upperName), computed once for many archives.
    static uint64_t NameHash(std::string_view upperName);
    int Find(std::string_view upperName) const { return Find(upperName, NameHash(upperName)); }
    int Find(std::string_view upperName, uint64_t hash) const;
    int FindOfKind(std::string_view upperName, int8_t kind) const {
        return FindOfKind(upperName, NameHash(upperName), kind);
    }
    int FindOfKind(std::string_view upperName, uint64_t hash, int8_t kind) const;

    // True when the record's data lies inside the archive file.
    bool EntryInFile(size_t i) const;

  private:
    void BuildTable();

    std::vector<ArchiveRecord> records_;
    std::vector<int32_t> nextSameName_;  // the next record with the same name, or -1
    // Open addressing over the distinct names: the first record of the name, or -1 when empty,
    // and the name's hash to skip most name comparisons.
    std::vector<int32_t> tableRecord_;
    std::vector<uint32_t> tableHash_;
    size_t tableMask_ = 0;
    uint64_t fileSize_ = 0;
    uint16_t recordSize_ = 0;
};

}  // namespace velt
