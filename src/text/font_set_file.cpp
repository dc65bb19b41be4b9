/*
 * Stores a rendered glyph atlas in a file behind a 128-byte header and reads it back.
 * PrepareFontSetAtlas tries the game folder and then the fallback folder through OpenFontSetFile,
 * which checks the header before GlyphAtlas::MapFile maps the file. When no file matches, it
 * renders into an atlas allocated with room for the header. WriteFontSetFile then writes that
 * atlas, trying the same folders in order.
 */
#include "text/font_set_file.h"

#include <algorithm>
#include <fstream>

#include "base/file_io.h"
#include "base/log.h"

namespace velt {

std::vector<uint8_t> EncodeFontSetHeader(CellSize cell, const std::string& sjisFaceName) {
    std::vector<uint8_t> header(kFontSetHeaderBytes, 0);
    // Sizes are truncated to one byte and a face name longer than 120 bytes is cut; all unused
    // bytes stay zero.
    header[0] = static_cast<uint8_t>(cell.width);
    header[1] = static_cast<uint8_t>(cell.height);
    size_t n = std::min(sjisFaceName.size(), kFontSetFaceBytes);
    std::copy_n(sjisFaceName.begin(), n, header.begin() + 2);
    return header;
}

bool FontSetHeaderMatches(std::span<const uint8_t> header, CellSize cell,
                          const std::string& sjisFaceName) {
    if (header.size() < kFontSetHeaderBytes) return false;
    std::vector<uint8_t> expected = EncodeFontSetHeader(cell, sjisFaceName);
    // Only the first 122 bytes are compared and the reserved tail is ignored. Two names sharing
    // their first 120 bytes therefore match each other.
    return std::equal(expected.begin(), expected.begin() + 2 + kFontSetFaceBytes, header.begin());
}

std::unique_ptr<GlyphAtlas> OpenFontSetFile(const std::filesystem::path& path, CellSize cell,
                                            const std::string& sjisFaceName, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "no " + path.string();
        return nullptr;
    }
    uint8_t header[kFontSetHeaderBytes] = {};
    // Only the header is read through the stream; MapFile is then passed the header length.
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // A file shorter than the header gets the same message as a mismatched one.
    if (in.gcount() != static_cast<std::streamsize>(sizeof header) ||
        !FontSetHeaderMatches(header, cell, sjisFaceName)) {
        if (error) *error = path.string() + " was made for another face or size";
        return nullptr;
    }
    in.close();
    return GlyphAtlas::MapFile(path.string(), kFontSetHeaderBytes, cell, error);
}

bool WriteFontSetFile(const std::filesystem::path& path, GlyphAtlas& atlas,
                      const std::string& sjisFaceName, std::string* error) {
    std::span<uint8_t> block = atlas.OwnedBlock();
    // The block must be the header space plus the cells, as Allocate(cell, kFontSetHeaderBytes)
    // lays it out.
    if (block.size() != kFontSetHeaderBytes + atlas.bytes().size()) {
        if (error) *error = "the atlas was not made for writing";
        return false;
    }
    std::vector<uint8_t> header = EncodeFontSetHeader(atlas.cellSize(), sjisFaceName);
    // The header goes into the atlas's own block, so header and cells are written out together.
    std::copy(header.begin(), header.end(), block.begin());
    return WriteFileAtomically(path, block, error);
}

FontSetResult PrepareFontSetAtlas(const FontSetRequest& request, GlyphRenderer& renderer) {
    FontSetResult result;
    const int s = request.settings.baseSize;
    // The accepted range is 1 to 233. error is set only on this path.
    if (s < 1 || s > kMaxAtlasBaseSize) {
        result.error = "font size " + std::to_string(s) + " is out of range";
        return result;
    }
    const CellSize cell = AtlasCellSize(s);
    std::vector<std::filesystem::path> folders{request.gameFolder};
    if (!request.fallbackFolder.empty()) folders.push_back(request.fallbackFolder);

    for (const auto& folder : folders) {
        auto path = folder / kFontSetFileName;
        // The game folder's file wins; the fallback folder's file is used only when the game
        // folder has none that matches.
        if (auto atlas = OpenFontSetFile(path, cell, request.sjisFaceName)) {
            result.atlas = std::move(atlas);
            result.file = path;
            return result;
        }
    }

    auto atlas = GlyphAtlas::Allocate(cell, kFontSetHeaderBytes);
    BuildAtlas(renderer, *atlas);
    result.rebuilt = true;
#ifdef VELT_FONT_SET_IN_MEMORY
    // Where files themselves live in memory (the browser), a written copy would only double it.
    folders.clear();
#endif
    for (const auto& folder : folders) {
        auto path = folder / kFontSetFileName;
        std::string why;
        // The first folder that accepts the write is recorded and the rest are skipped. When every
        // write fails, file stays empty and each failure is logged.
        if (WriteFontSetFile(path, *atlas, request.sjisFaceName, &why)) {
            result.file = path;
            break;
        }
        LogWarning("cannot write " + path.string() + ": " + why);
    }
    result.atlas = std::move(atlas);
    return result;
}

}  // namespace velt
