// Archive headers and indexes from untrusted bytes: parsing, every lookup and the entry bounds.
#include <cstddef>
#include <cstdint>

#include "archive/archive_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    std::span<const uint8_t> bytes(data, size);
    for (const HeaderCheck& check : {ScriptArchiveCheck(), GraphicsArchiveCheck(),
                                     AppendArchiveCheck(), PlainArchiveCheck()}) {
        auto index = ArchiveIndex::Parse(bytes, size, check);
        if (!index) continue;
        for (size_t i = 0; i < index->size(); ++i) {
            const ArchiveRecord& r = index->record(i);
            int first = index->Find(r.name);
            if (first < 0 || static_cast<size_t>(first) > i) __builtin_trap();
            if (index->FindOfKind(r.name, r.kind) < 0) __builtin_trap();
            if (index->EntryInFile(i)) {
                // An entry said to be inside the file must be readable from it.
                volatile uint8_t sum = 0;
                for (int32_t k = 0; k < r.size; k += 4096)
                    sum = static_cast<uint8_t>(sum + data[r.offset + k]);
            }
        }
        index->Find("NOT THERE");
    }
    return 0;
}
