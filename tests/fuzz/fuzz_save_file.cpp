// Slot files and the global data file from untrusted bytes: the validating reader, a second
// write of whatever it accepted, and the start-up rules of the global file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/crc32.h"
#include "save/save_files.h"

namespace {
constexpr size_t kZeroTail = 1024;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    std::span<const uint8_t> input(data, size);

    // The input as it stands, and as the header block of a slot file of the right length. After
    // the input come enough NULs for the header's strings and a few empty backlog entries, then
    // bytes that end the backlog: zeros to the block's end made every short input with a large
    // count a backlog of 8,000 empty entries, which took nearly all of the time.
    DecodeSaveFile(input, 1, 1);
    std::vector<uint8_t> slot(SlotFileSize(1, 1), 0);
    std::copy_n(data, std::min(size, kSlotHeaderSize), slot.begin());
    if (size + kZeroTail < kSlotHeaderSize)
        std::fill(slot.begin() + size + kZeroTail, slot.begin() + kSlotHeaderSize, 0xFF);
    if (auto save = DecodeSaveFile(slot, 1, 1)) {
        if (auto again = EncodeSaveFile(*save)) {
            auto second = DecodeSaveFile(*again, 1, 1);
            if (!second) __builtin_trap();
            // The backlog may lose entries at the end (they must fit the block), nothing else.
            SaveHeader& a = save->header;
            SaveHeader& b = second->header;
            if (b.backlog.size() > a.backlog.size() ||
                !std::equal(b.backlog.begin(), b.backlog.end(), a.backlog.begin()))
                __builtin_trap();
            a.backlog.clear();
            b.backlog.clear();
            if (!(a == b)) __builtin_trap();
        }
    }

    // The global file: raw, and with a checksum that holds so the copying path runs.
    std::array<int32_t, kBankGSize> defaults{};
    VariableStore store;
    ApplyGlobalFile(store, std::vector<uint8_t>(input.begin(), input.end()), defaults);
    std::vector<uint8_t> global(kGlobalFileSize, 0);
    std::copy_n(data, std::min(size, kGlobalFileSize), global.begin());
    uint32_t crc = Crc32Update(global.data(), kGlobalChecksumOffset, 0);
    for (int i = 0; i < 4; ++i)
        global[kGlobalChecksumOffset + i] = static_cast<uint8_t>(crc >> (8 * i));
    if (ApplyGlobalFile(store, global, defaults) != GlobalLoad::kLoaded) __builtin_trap();
    if (BuildGlobalFile(store, global, true).size() != kGlobalFileSize) __builtin_trap();
    return 0;
}
