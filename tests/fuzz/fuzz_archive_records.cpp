// Archives built from a recipe: a valid header of one of the archive kinds, then records with
// names of any bytes (repeated, differing in letter case, filling their field without a NUL),
// kinds, read-flag bases, and sizes and offsets that mostly point at entries inside the file,
// now and then past it. Entries hold what the kind of archive holds, mostly well-formed, some
// damaged: scrambled compiled scripts, engine pictures, raw bytes. The index is parsed with the
// archive's own check and every entry inside the file is read the way the loaders read it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_index.h"
#include "archive/image_codec.h"
#include "base/bytes.h"
#include "fuzz/fuzz_recipe.h"
#include "script/container.h"

namespace {

using velt::fuzzing::Recipe;

std::vector<uint8_t> ScriptEntry(Recipe& r) {
    velt::CompiledScript s;
    for (size_t n = r.Range(0, 4); n > 0; --n) s.strings.push_back(std::string(r.Range(0, 6), 'A'));
    for (size_t n = r.Range(1, 20); n > 0; --n) {
        const uint8_t length = static_cast<uint8_t>(r.Range(0, 6));
        s.code.insert(s.code.end(), {r.Byte(), 0, length});
        for (uint8_t k = 0; k < length; ++k) s.code.push_back(r.Byte());
    }
    s.code.push_back(0);
    std::vector<uint8_t> bytes = velt::WriteContainer(s);
    velt::ScrambleScript(bytes);
    return bytes;
}

// Pictures of a few sizes and stage combinations, encoded once: the encoder's tables make every
// encoding costly, and the decoder is fuzzed on its own elsewhere.
std::vector<uint8_t> PictureEntry(Recipe& r) {
    static const std::vector<std::vector<uint8_t>>* pictures = [] {
        auto* all = new std::vector<std::vector<uint8_t>>;
        for (int k = 0; k < 8; ++k) {
            const int w = 1 + k * 5, h = 1 + (k * 3) % 7;
            std::vector<uint8_t> pixels(size_t(w) * h * 4);
            for (size_t i = 0; i < pixels.size(); ++i)
                pixels[i] = static_cast<uint8_t>(k & 1 ? i * 7 : i / 16);
            velt::ImageEncodeOptions options;
            options.allowRunLength = k & 2;
            options.allowDelta = k & 4;
            all->push_back(velt::EncodeEngineImage(w, h, pixels, options).value());
        }
        return all;
    }();
    return (*pictures)[r.Byte() % pictures->size()];
}

void Damage(Recipe& r, std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    if (r.Chance(2)) bytes.resize(r.Range(0, bytes.size() - 1));
    for (size_t n = r.Chance(3) ? r.Range(1, 4) : 0; n > 0 && !bytes.empty(); --n)
        bytes[r.Range(0, bytes.size() - 1)] = r.Byte();
}

// Reads an entry the way the loaders do and checks what must hold of it.
void ReadEntry(std::span<const uint8_t> entry, char type, int8_t kind) {
    if (type == '0' || (type == '2' && kind == velt::kEntryScript)) {
        std::vector<uint8_t> plain(entry.begin(), entry.end());
        velt::DescrambleScript(plain);
        velt::CompiledScript script;
        if (velt::ReadContainer(plain, script).ok && script.code.size() > velt::kMaxCodeSize)
            __builtin_trap();
    } else if (type == '1' || (type == '2' && kind == velt::kEntryImage)) {
        auto header = velt::ReadEngineImageHeader(entry);
        if (!header || header->PixelBytes() > (size_t{1} << 20)) return;
        auto image = velt::DecodeEngineImage(entry);
        if (image && image->pixels.size() != header->PixelBytes()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    if (size > 8192) return 0;
    Recipe r(data, size);
    static const HeaderCheck kChecks[] = {ScriptArchiveCheck(), GraphicsArchiveCheck(),
                                          AppendArchiveCheck(), PlainArchiveCheck()};
    static constexpr char kTypes[] = {'0', '1', '2', '0'};
    const size_t which = r.Byte() % 4;
    const char type = kTypes[which];
    const size_t nameBytes = r.Chance(12) ? r.Range(1, 40) : r.Range(0, 255);
    const size_t recordSize = nameBytes + kRecordTrailerSize;
    const size_t count = r.Range(0, r.Chance(2) ? 600 : 40);

    std::vector<uint8_t> file(kArchiveHeaderSize + recordSize * count);
    file[0] = 'V';
    file[1] = 'T';
    file[2] = which == 0 ? 'E' : r.Byte();
    file[3] = static_cast<uint8_t>(type);
    StoreU16(&file[4], static_cast<uint16_t>(recordSize));
    StoreU16(&file[6], static_cast<uint16_t>(count));

    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* rec = &file[kArchiveHeaderSize + i * recordSize];
        std::string name;
        if (!names.empty() && r.Chance(3)) {
            name = names[r.Range(0, names.size() - 1)];
            if (!name.empty() && r.Chance(8)) name[0] = static_cast<char>(name[0] ^ 0x20);
        } else {
            for (size_t k = r.Range(0, std::min<size_t>(nameBytes, 12)); k > 0; --k)
                name.push_back(static_cast<char>(r.Chance(12) ? 'A' + r.Byte() % 26 : r.Byte()));
        }
        names.push_back(name);
        std::copy_n(name.begin(), std::min(name.size(), nameBytes), rec);
        uint8_t* tail = rec + nameBytes;
        const int8_t kind = static_cast<int8_t>(r.Chance(12) ? r.Range(0, 7) : r.Byte());
        tail[0] = static_cast<uint8_t>(kind);
        StoreU32(tail + 1, r.Chance(12) ? static_cast<uint32_t>(r.Range(0, 100000)) : r.U32());

        // The entry, appended to the file, or a place anywhere.
        std::vector<uint8_t> entry;
        if (type == '0' || (type == '2' && kind == kEntryScript))
            entry = ScriptEntry(r);
        else if (type == '1' || (type == '2' && kind == kEntryImage))
            entry = PictureEntry(r);
        else
            for (size_t k = r.Range(0, 64); k > 0; --k) entry.push_back(r.Byte());
        Damage(r, entry);
        uint32_t offset = static_cast<uint32_t>(file.size()),
                 length = static_cast<uint32_t>(entry.size());
        if (r.Chance(1)) {
            offset = r.Chance(8) ? static_cast<uint32_t>(r.Range(0, file.size() + 64)) : r.U32();
            length = r.Chance(8) ? static_cast<uint32_t>(r.Range(0, 256)) : r.U32();
        } else {
            file.insert(file.end(), entry.begin(), entry.end());
        }
        // `file` may have moved: write through an index.
        uint8_t* t = &file[kArchiveHeaderSize + i * recordSize + nameBytes];
        StoreU32(t + 5, length);
        StoreU32(t + 9, offset);
    }
    // The file may be cut short of its last entries.
    if (r.Chance(1)) file.resize(r.Range(kArchiveHeaderSize, file.size()));

    auto index = ArchiveIndex::Parse(file, file.size(), kChecks[which]);
    if (!index) return 0;
    for (size_t i = 0; i < index->size(); ++i) {
        const ArchiveRecord& rec = index->record(i);
        const int first = index->Find(rec.name);
        if (first < 0 || static_cast<size_t>(first) > i) __builtin_trap();
        if (index->FindOfKind(rec.name, rec.kind) < 0) __builtin_trap();
        if (!index->EntryInFile(i)) continue;
        ReadEntry(std::span<const uint8_t>(file).subspan(static_cast<size_t>(rec.offset),
                                                         static_cast<size_t>(rec.size)),
                  type, rec.kind);
    }
    return 0;
}
