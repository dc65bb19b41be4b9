// The font set file from untrusted bytes: the header check and the length check must reject
// anything that cannot hold every cell, and an accepted atlas must keep every cell inside it and
// read any cell asked for from the file.
//
// Byte 0 chooses the file's length, the rest is the file: bit 0 clear, the bytes as they stand;
// set, the bytes extended (with zeros) or cut to the length the header's cell size needs, give or
// take a byte (bits 1-2), when that is at most a few megabytes. A whole atlas is at least 48 KiB,
// longer than the inputs the fuzzer makes, so without this the atlas was never opened. Up to 64
// bytes after the header, in pairs, are character codes whose cells are then read.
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
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    const size_t inputSize = size;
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
    const size_t need = kFontSetHeaderBytes + cell.CellBytes() * kAtlasCells;
    if ((mode & 1) && need <= (size_t{4} << 20)) {
        std::error_code ec;
        std::filesystem::resize_file(file, need - 1 + (mode >> 1) % 3, ec);
        if (ec) return 0;
        size = need - 1 + (mode >> 1) % 3;
    }
    if (auto atlas = OpenFontSetFile(file, cell, face)) {
        if (size < need) __builtin_trap();
        const auto inside = [&](std::span<const uint8_t> c) {
            if (c.empty()) return;
            if (c.size() != cell.CellBytes() || c.data() < atlas->bytes().data() ||
                c.data() + c.size() > atlas->bytes().data() + atlas->bytes().size())
                __builtin_trap();
        };
        inside(atlas->Cell(0xF7FE));
        inside(atlas->Cell(0x20));
        const size_t given = std::min<size_t>(inputSize, kFontSetHeaderBytes + 64);
        for (size_t i = kFontSetHeaderBytes; i + 1 < given; i += 2)
            inside(atlas->Cell(static_cast<uint16_t>(data[i] << 8 | data[i + 1])));
    }
    return 0;
}
