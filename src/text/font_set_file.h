// "_FONTSET.VLT": the rendered glyph atlas kept next to the game so later starts skip rendering.
// A 128-byte header (cell width, cell height, the face name in 120 NUL-padded bytes, 6 reserved
// zeros) followed by every atlas cell, value plane then alpha plane.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "text/glyph_atlas.h"

namespace velt {

constexpr const char kFontSetFileName[] = "_FONTSET.VLT";
constexpr size_t kFontSetHeaderBytes = 128;
constexpr size_t kFontSetFaceBytes = 120;

// Largest base size whose cell still fits the header's one-byte height.
constexpr int kMaxAtlasBaseSize = 255 - 22;

std::vector<uint8_t> EncodeFontSetHeader(CellSize cell, const std::string& sjisFaceName);
// Whether a header belongs to this cell size and face (the face compared over all 120 bytes).
bool FontSetHeaderMatches(std::span<const uint8_t> header, CellSize cell,
                          const std::string& sjisFaceName);

// Maps the atlas of a font set file whose header matches and whose length holds every cell;
// nullptr (and why, in `error`) otherwise.
std::unique_ptr<GlyphAtlas> OpenFontSetFile(const std::filesystem::path& path, CellSize cell,
                                            const std::string& sjisFaceName,
                                            std::string* error = nullptr);

// Writes the file atomically from an atlas made with Allocate(cell, kFontSetHeaderBytes); its
// header bytes are filled in here.
bool WriteFontSetFile(const std::filesystem::path& path, GlyphAtlas& atlas,
                      const std::string& sjisFaceName, std::string* error = nullptr);

struct FontSetRequest {
    std::filesystem::path gameFolder;
    // Used when the game folder cannot be written (the save folder's parent); may be empty.
    std::filesystem::path fallbackFolder;
    std::string sjisFaceName;
    GlyphSettings settings;
};

struct FontSetResult {
    std::unique_ptr<GlyphAtlas> atlas;
    bool rebuilt = false;
    std::filesystem::path file;  // where the atlas was read from or written to; empty if unsaved
    std::string error;           // set when no atlas could be made
};

// Uses a matching font set file from the game folder (or the fallback folder), or renders the
// atlas and writes the file. A failed write leaves no file behind; the atlas is still returned.
FontSetResult PrepareFontSetAtlas(const FontSetRequest& request, GlyphRenderer& renderer);

}  // namespace velt
