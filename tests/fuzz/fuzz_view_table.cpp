// Arbitrary bytes as the lines of "_view": reading never fails hard, every set line's flags stay
// inside the gallery index and the index never passes the size of the seen-picture flag set.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_lines.h"
#include "game/view_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines = velt::fuzzing::InputLines(data, size);
    const velt::ViewFile file = velt::ReadViewFile(lines);
    if (file.galleryIndex.size() > velt::kGalleryMaxPictures) std::abort();
    for (const auto& [number, page] : file.pages)
        for (const velt::ViewBlock& block : page.blocks)
            for (const velt::ViewSetLine& set : block.sets) {
                if (set.number < 1 || set.number > velt::kViewMaxSets) std::abort();
                for (size_t flag : set.flags)
                    if (flag >= file.galleryIndex.size()) std::abort();
            }
    return 0;
}
