// Arbitrary bytes as the lines of "_view": reading never fails hard, every set line's flags stay
// inside the gallery index and the index never passes the size of the seen-picture flag set.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/view_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(static_cast<char>(data[i]));
    }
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
