// The font set file from untrusted bytes: the header check and the length check must reject
// anything that cannot hold every cell, and an accepted atlas must keep every cell inside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "text/font_set_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace velt;
    static const std::filesystem::path file =
        std::filesystem::temp_directory_path() /
        ("velt_fuzz_fontset_" + std::to_string(::getpid()) + ".vlt");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Ask for the cell and face the header claims, so the length check is what decides.
    std::string face;
    if (size >= kFontSetHeaderBytes) {
        for (size_t i = 2; i < 2 + kFontSetFaceBytes && data[i]; ++i)
            face.push_back(static_cast<char>(data[i]));
    }
    const CellSize cell{size > 0 ? data[0] : 0, size > 1 ? data[1] : 0};
    if (auto atlas = OpenFontSetFile(file, cell, face)) {
        const size_t need = kFontSetHeaderBytes + cell.CellBytes() * kAtlasCells;
        if (size < need) __builtin_trap();
        auto last = atlas->Cell(0xF7FE);
        if (last.data() + last.size() > atlas->bytes().data() + atlas->bytes().size())
            __builtin_trap();
    }
    return 0;
}
