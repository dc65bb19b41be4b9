/*
 * Reads the header and index of a .vlt archive into ArchiveIndex, answers name lookups on it, and
 * applies or undoes the script scrambling. Parse checks the header against a HeaderCheck, decodes
 * each fixed-size record and then calls BuildTable. BuildTable hashes each name into an
 * open-addressing table and chains later records of the same name behind the first. Find probes
 * that table, and FindOfKind follows the chain to the first record of a wanted kind.
 */
#include "archive/archive_index.h"

#include "base/bytes.h"
#include "base/sjis.h"

namespace velt {

HeaderCheck ScriptArchiveCheck() {
    // The checks differ only in what they demand; the plain check demands nothing, and its records
    // get only size and offset.
    return {.magic = true, .letter = 'E', .type = '0', .kinds = false, .readFlagBases = true};
}
HeaderCheck GraphicsArchiveCheck() {
    return {.magic = true, .letter = 0, .type = '1', .kinds = false, .readFlagBases = false};
}
HeaderCheck AppendArchiveCheck() {
    return {.magic = true, .letter = 0, .type = '2', .kinds = true, .readFlagBases = true};
}
HeaderCheck PlainArchiveCheck() {
    return {};
}

void DescrambleScript(std::span<uint8_t> entry) {
    // The cast wraps the sum modulo 256, so ScrambleScript's subtraction undoes it exactly. Byte
    // 16 uses key[16], and byte 17 wraps back to key[0].
    for (size_t p = kScriptPlainHeaderSize; p < entry.size(); ++p) {
        entry[p] =
            static_cast<uint8_t>(entry[p] + kScriptScrambleKey[p % kScriptScrambleKey.size()]);
    }
}

void ScrambleScript(std::span<uint8_t> entry) {
    for (size_t p = kScriptPlainHeaderSize; p < entry.size(); ++p) {
        entry[p] =
            static_cast<uint8_t>(entry[p] - kScriptScrambleKey[p % kScriptScrambleKey.size()]);
    }
}

size_t ArchiveIndex::IndexBytes(std::span<const uint8_t> header) {
    if (header.size() < kArchiveHeaderSize) return 0;
    // Widening before multiplying keeps two 16-bit values from overflowing int: 45-byte records
    // times 100 give 16 + 4500 = 4516 bytes.
    return kArchiveHeaderSize + size_t{LoadU16(header.data() + 4)} * LoadU16(header.data() + 6);
}

std::optional<ArchiveIndex> ArchiveIndex::Parse(std::span<const uint8_t> data, uint64_t fileSize,
                                                const HeaderCheck& check, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<ArchiveIndex> {
        if (error) *error = why;
        return std::nullopt;
    };
    ByteReader header(data);
    auto head = header.Bytes(kArchiveHeaderSize);
    if (!header.ok() || fileSize < kArchiveHeaderSize)
        return fail("file shorter than the archive header");
    if (check.magic && (head[0] != 'V' || head[1] != 'T')) return fail("no \"VT\" magic");
    if (check.letter && head[2] != static_cast<uint8_t>(check.letter))
        return fail("wrong letter at byte 2");
    if (check.type && head[3] != static_cast<uint8_t>(check.type))
        return fail("wrong archive type");
    uint16_t recordSize = LoadU16(head.data() + 4);
    uint16_t count = LoadU16(head.data() + 6);
    // When there are records, a record size below 13 would make the name length negative; an empty
    // index accepts any record size.
    if (count > 0 && recordSize < kRecordTrailerSize) return fail("record size below 13 bytes");
    // Computed in 64 bits and checked against both the file and the bytes given, so the loop never
    // reads past data.
    uint64_t indexEnd = kArchiveHeaderSize + uint64_t{recordSize} * count;
    if (indexEnd > fileSize || indexEnd > data.size())
        return fail("index runs past the end of the file");

    ArchiveIndex index;
    index.fileSize_ = fileSize;
    index.recordSize_ = recordSize;
    index.records_.reserve(count);
    index.nextSameName_.assign(count, -1);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* rec = data.data() + kArchiveHeaderSize + i * recordSize;
        // For 45-byte records the name takes 32 bytes, then the kind at +0, the read-flag base at
        // +1, the size at +5 and the offset at +9.
        size_t nameBytes = recordSize - kRecordTrailerSize;
        ArchiveRecord r;
        ByteReader name(rec, nameBytes);
        r.name = SjisUpper(name.FixedString(nameBytes));
        const uint8_t* tail = rec + nameBytes;
        if (check.kinds) r.kind = static_cast<int8_t>(tail[0]);
        if (check.readFlagBases) r.readFlagBase = static_cast<int32_t>(LoadU32(tail + 1));
        // Size and offset are not checked against the file here; EntryInFile and
        // ArchiveSet::OpenEntry check them on use.
        r.size = static_cast<int32_t>(LoadU32(tail + 5));
        r.offset = static_cast<int32_t>(LoadU32(tail + 9));
        index.records_.push_back(std::move(r));
    }
    index.BuildTable();
    return index;
}

uint64_t ArchiveIndex::NameHash(std::string_view upperName) {
    uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (unsigned char c : upperName) h = (h ^ c) * 0x100000001b3ull;
    // The slot comes from the low bits and the stored tag from the top 32, so folding the high
    // bits down makes both depend on the whole hash.
    return h ^ (h >> 29);
}

// Chains the records of each name in record order, so the first one of a name (of a kind) is
// found first, and fills the hash table with the first record of each name.
void ArchiveIndex::BuildTable() {
    size_t capacity = 16;
    while (capacity < records_.size() * 2) capacity *= 2;
    tableRecord_.assign(capacity, -1);
    tableHash_.assign(capacity, 0);
    tableMask_ = capacity - 1;
    std::vector<int32_t> lastOfName(capacity, -1);
    for (size_t i = 0; i < records_.size(); ++i) {
        uint64_t h = NameHash(records_[i].name);
        size_t slot = h & tableMask_;
        while (tableRecord_[slot] >= 0 &&
               !(tableHash_[slot] == uint32_t(h >> 32) &&
                 records_[tableRecord_[slot]].name == records_[i].name)) {
            slot = (slot + 1) & tableMask_;
        }
        if (tableRecord_[slot] < 0) {
            tableRecord_[slot] = static_cast<int32_t>(i);
            tableHash_[slot] = uint32_t(h >> 32);
        } else {
            // A repeated name extends its chain's tail, found through lastOfName keyed by the
            // name's slot. If records 3 and 7 are both named A, the slot keeps 3 and
            // nextSameName_[3] becomes 7.
            nextSameName_[lastOfName[slot]] = static_cast<int32_t>(i);
        }
        lastOfName[slot] = static_cast<int32_t>(i);
    }
}

int ArchiveIndex::Find(std::string_view upperName, uint64_t hash) const {
    // A default-constructed index has no table, so probing would index an empty vector.
    if (records_.empty()) return -1;
    for (size_t slot = hash & tableMask_;; slot = (slot + 1) & tableMask_) {
        int32_t r = tableRecord_[slot];
        if (r < 0) return -1;
        if (tableHash_[slot] == uint32_t(hash >> 32) && records_[r].name == upperName) return r;
    }
}

int ArchiveIndex::FindOfKind(std::string_view upperName, uint64_t hash, int8_t kind) const {
    int i = Find(upperName, hash);
    while (i >= 0 && records_[i].kind != kind) i = nextSameName_[i];
    return i;
}

bool ArchiveIndex::EntryInFile(size_t i) const {
    const ArchiveRecord& r = records_[i];
    // Summed in 64 bits so that offset plus size cannot wrap.
    return r.size >= 0 && r.offset >= 0 && uint64_t(r.offset) + uint64_t(r.size) <= fileSize_;
}

}  // namespace velt
