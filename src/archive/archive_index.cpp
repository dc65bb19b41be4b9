#include "archive/archive_index.h"

#include "base/bytes.h"
#include "base/sjis.h"

namespace velt {

HeaderCheck ScriptArchiveCheck() {
    return {.magic = true, .letter = 'E', .type = '0', .kinds = false, .readFlagBases = true};
}
HeaderCheck GraphicsArchiveCheck() {
    return {.magic = true, .letter = 0, .type = '1', .kinds = false, .readFlagBases = false};
}
HeaderCheck AppendArchiveCheck() {
    return {.magic = true, .letter = 0, .type = '2', .kinds = true, .readFlagBases = true};
}
HeaderCheck PlainArchiveCheck() { return {}; }

void DescrambleScript(std::span<uint8_t> entry) {
    for (size_t p = kScriptPlainHeaderSize; p < entry.size(); ++p) {
        entry[p] = static_cast<uint8_t>(entry[p] + kScriptScrambleKey[p % kScriptScrambleKey.size()]);
    }
}

void ScrambleScript(std::span<uint8_t> entry) {
    for (size_t p = kScriptPlainHeaderSize; p < entry.size(); ++p) {
        entry[p] = static_cast<uint8_t>(entry[p] - kScriptScrambleKey[p % kScriptScrambleKey.size()]);
    }
}

size_t ArchiveIndex::IndexBytes(std::span<const uint8_t> header) {
    if (header.size() < kArchiveHeaderSize) return 0;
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
    if (!header.ok() || fileSize < kArchiveHeaderSize) return fail("file shorter than the archive header");
    if (check.magic && (head[0] != 'V' || head[1] != 'T')) return fail("no \"VT\" magic");
    if (check.letter && head[2] != static_cast<uint8_t>(check.letter)) return fail("wrong letter at byte 2");
    if (check.type && head[3] != static_cast<uint8_t>(check.type)) return fail("wrong archive type");
    uint16_t recordSize = LoadU16(head.data() + 4);
    uint16_t count = LoadU16(head.data() + 6);
    if (count > 0 && recordSize < kRecordTrailerSize) return fail("record size below 13 bytes");
    uint64_t indexEnd = kArchiveHeaderSize + uint64_t{recordSize} * count;
    if (indexEnd > fileSize || indexEnd > data.size()) return fail("index runs past the end of the file");

    ArchiveIndex index;
    index.fileSize_ = fileSize;
    index.recordSize_ = recordSize;
    index.records_.reserve(count);
    index.nextSameName_.assign(count, -1);
    index.first_.reserve(count);
    std::unordered_map<std::string_view, int32_t> last;
    last.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* rec = data.data() + kArchiveHeaderSize + i * recordSize;
        size_t nameBytes = recordSize - kRecordTrailerSize;
        ArchiveRecord r;
        ByteReader name(rec, nameBytes);
        r.name = SjisUpper(name.FixedString(nameBytes));
        const uint8_t* tail = rec + nameBytes;
        if (check.kinds) r.kind = static_cast<int8_t>(tail[0]);
        if (check.readFlagBases) r.readFlagBase = static_cast<int32_t>(LoadU32(tail + 1));
        r.size = static_cast<int32_t>(LoadU32(tail + 5));
        r.offset = static_cast<int32_t>(LoadU32(tail + 9));
        index.records_.push_back(std::move(r));
    }
    // Chain the records of each name in record order, so the first one of a name (of a kind)
    // is found first.
    for (size_t i = 0; i < count; ++i) {
        const std::string& n = index.records_[i].name;
        index.first_.try_emplace(n, static_cast<int32_t>(i));
        auto [prev, isFirst] = last.try_emplace(n, static_cast<int32_t>(i));
        if (!isFirst) {
            index.nextSameName_[prev->second] = static_cast<int32_t>(i);
            prev->second = static_cast<int32_t>(i);
        }
    }
    return index;
}

int ArchiveIndex::Find(std::string_view upperName) const {
    auto it = first_.find(upperName);
    return it == first_.end() ? -1 : it->second;
}

int ArchiveIndex::FindOfKind(std::string_view upperName, int8_t kind) const {
    int i = Find(upperName);
    while (i >= 0 && records_[i].kind != kind) i = nextSameName_[i];
    return i;
}

bool ArchiveIndex::EntryInFile(size_t i) const {
    const ArchiveRecord& r = records_[i];
    return r.size >= 0 && r.offset >= 0 &&
           uint64_t(r.offset) + uint64_t(r.size) <= fileSize_;
}

}  // namespace velt
