// The glyph atlas: one cell per Shift_JIS code, each a value plane (brightness) and an alpha
// plane (the soft outline), rendered once and kept in the font set file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "text/font_face.h"

namespace velt {

constexpr int kAtlasCells = 24768;
constexpr uint16_t kHeartCode = 0x819F;  // ◆

// Cell of a code in the atlas: single bytes 32..223 first, then 191 trail bytes per lead byte
// 0x81..0xF7. -1 for a code outside those ranges.
int AtlasCellIndex(uint16_t code);

struct CellSize {
    int width = 0;
    int height = 0;
    size_t PlaneBytes() const { return static_cast<size_t>(width) * height; }
    size_t CellBytes() const { return PlaneBytes() * 2; }
};
// Atlas cells for base size s: (s + 12) × (s + 22). Sized glyphs use (n + 12) × (n + 20).
inline CellSize AtlasCellSize(int s) {
    return {s + 12, s + 22};
}
inline CellSize SizedCellSize(int n) {
    return {n + 12, n + 20};
}

// A grey picture (the blue byte of each pixel) used in place of the font for the heart and for
// gaiji characters. The graphics side supplies them.
struct GreyPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> grey;
    uint8_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return 0;
        return grey[static_cast<size_t>(y) * width + x];
    }
};
// The grey picture of a 32-bit B,G,R,A pixel block (rows packed): its blue bytes. Empty when the
// block is smaller than width × height pixels.
GreyPicture GreyPictureFromPixels(std::span<const uint8_t> bgra, int width, int height);
// Returns the picture drawn for a code instead of the font glyph, or nullptr.
using GlyphPictureHook = std::function<const GreyPicture*(uint16_t code)>;

struct GlyphSettings {
    int baseSize = 24;  // s, after the size adjustment
    int yAdjust = 0;    // subtracted from every glyph's top
    bool plain = false;
    bool bold = false;
    bool raiseByThird = false;  // the face is "メイリオ": glyphs sit higher
    bool heartFromPicture = false;
};

// Writes a glyph into a cell (value plane then alpha plane, `cell` holds CellBytes()).
// Font, picture and placement rules live here so atlas and sized glyphs behave alike.
class GlyphRenderer {
  public:
    GlyphRenderer(FontFace& font, GlyphSettings settings) : font_(font), settings_(settings) {}
    void SetPictureHook(GlyphPictureHook hook) { pictures_ = std::move(hook); }
    const GlyphSettings& settings() const { return settings_; }

    // size 0 = atlas size; n > 0 = a sized glyph in a (n + 12) × (n + 20) cell.
    void Render(uint16_t code, int size, std::span<uint8_t> cell);

  private:
    FontFace& font_;
    GlyphSettings settings_;
    GlyphPictureHook pictures_;
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> canvas_;
};

// The outline filter on one plane: every pixel except the outermost row and column becomes
// k × (weighted 3×3 sum) >> 11, 255 when the product reaches 0x80000. Corners weigh half (each
// halved term rounded down), edges 1, the centre 2.
void OutlineFilterPass(std::span<const uint8_t> src, std::span<uint8_t> dst, int width, int height,
                       int k);
// The four passes turning a value plane into the alpha plane (scratch holds one plane).
void BuildOutlineAlpha(std::span<const uint8_t> value, std::span<uint8_t> alpha,
                       std::span<uint8_t> scratch, int width, int height);

// Atlas storage: either owned memory (freshly built) or a private mapping of the font set file,
// so only the cells a game actually shows are read from disk.
class GlyphAtlas {
  public:
    // `headerBytes` of zeros are kept in front of the cells, so the font set file can be written
    // from this one block without copying the atlas.
    static std::unique_ptr<GlyphAtlas> Allocate(CellSize cell, size_t headerBytes = 0);
    // The cells at `offset` of a file, each read when first asked for and then kept (changes stay
    // in memory); nullptr when the file cannot be opened or is too short.
    static std::unique_ptr<GlyphAtlas> MapFile(const std::string& path, size_t offset,
                                               CellSize cell, std::string* error = nullptr);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    CellSize cellSize() const { return cell_; }
    bool mapped() const { return mapBase_ != nullptr; }
    // The whole block, kAtlasCells cells (of a file's atlas, only the cells asked for are read).
    std::span<const uint8_t> bytes() const { return {data_, size_}; }
    // One cell of a code; empty for a code without a cell.
    std::span<const uint8_t> Cell(uint16_t code) const;
    std::span<uint8_t> MutableCell(uint16_t code);
    // Header bytes then the cells; empty for a mapped atlas.
    std::span<uint8_t> OwnedBlock() { return owned_; }

  private:
    GlyphAtlas() = default;
    CellSize cell_;
    std::vector<uint8_t> owned_;
    void* mapBase_ = nullptr;
    size_t mapLength_ = 0;
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
    // A file's atlas: the open file and which cells have been read from it.
    void LoadCell(int index) const;
    int fd_ = -1;
    size_t fileOffset_ = 0;
    mutable std::vector<uint8_t> loaded_;
};

// Every code the atlas is built for, in build order: 32-126, 161-223, then leads 0x81-0xF7 with
// trails 0x40-0xFE except 0x7F.
std::vector<uint16_t> AtlasBuildCodes();
void BuildAtlas(GlyphRenderer& renderer, GlyphAtlas& atlas);

}  // namespace velt
