// Font lookup (fontconfig) and one FreeType face rendered as 65-level grey bitmaps, the form the
// glyph renderer expects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velt {

// Resolves a face name (Shift_JIS, as game settings store it) to a font file. The Windows names
// the games ask for are mapped to installed Japanese fonts by alias rules loaded into a private
// fontconfig configuration; a match is accepted only when it has kana.
class FontResolver {
  public:
    FontResolver();
    ~FontResolver();
    FontResolver(const FontResolver&) = delete;
    FontResolver& operator=(const FontResolver&) = delete;

    // Path of the font file for the face; nullopt when no installed font with kana matches.
    std::optional<std::string> Resolve(const std::string& sjisFaceName) const;
    // Whether a font family of that name itself (not a fallback) is installed.
    bool HasFamily(const std::string& sjisFaceName) const;
    // The installed Japanese font families (those with kana) as Shift_JIS names, sorted, without
    // vertical variants ("@" names). Every name a family goes by is listed, Latin ones too: the
    // Japanese fonts of most systems are known by Latin names only.
    std::vector<std::string> JapaneseFamilies() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The face to render with: the configured name, or by the installation's font kind "ＭＳ 明朝"
// (0) or "ＭＳ ゴシック" (1), or "メイリオ" when the installation prefers it and it is installed.
// Names are Shift_JIS.
std::string ChooseFaceName(const std::string& configuredName, int fontKind, bool preferMeiryo,
                           const FontResolver& resolver);
// Whether glyphs of this face sit a third of the size higher.
bool FaceSitsHigher(const std::string& sjisFaceName);

// A glyph in 65 grey levels (0..64), rows packed (no padding), with its placement relative to the
// pen position on the baseline: originX right of the pen, originY above the baseline.
struct GreyGlyph {
    int width = 0;
    int height = 0;
    int originX = 0;
    int originY = 0;
    std::vector<uint8_t> levels;
};

class FontFace {
  public:
    // Opens a font file; nullptr when FreeType cannot read it.
    static std::unique_ptr<FontFace> Open(const std::string& path, std::string* error = nullptr);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    bool SetPixelSize(int pixels);
    int pixelSize() const { return pixelSize_; }
    // Distance from the top of the line to the baseline at the current size.
    int Ascent() const;
    void SetBold(bool bold) { bold_ = bold; }
    // The outline glyph for a Unicode code point; an empty glyph when the font has none.
    GreyGlyph RenderGrey(char32_t codePoint) const;
    // Plain bitmap text: 1-bit coverage as 0 or 255 (hard edges), same placement as above.
    GreyGlyph RenderMono(char32_t codePoint) const;

  private:
    FontFace() = default;
    GreyGlyph Render(char32_t codePoint, bool mono) const;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int pixelSize_ = 0;
    bool bold_ = false;
};

// FreeType's 8-bit coverage to the 65 levels 0..64, rounding to nearest.
inline uint8_t QuantiseCoverage(uint8_t coverage) {
    return static_cast<uint8_t>((coverage * 64 + 127) / 255);
}

// The Unicode code point of a Shift_JIS code (single byte below 0x100, else lead << 8 | trail);
// 0 when the code has no character.
char32_t SjisCodeToUnicode(uint16_t code);

}  // namespace velt
