/*
 * Turns Shift_JIS face names into font file paths and renders glyphs from a font file. Built
 * without fontconfig, FontResolver asks FontFolders with the name converted to UTF-8; otherwise it
 * queries a private fontconfig configuration loaded with kAliasRules. ChooseFaceName picks the
 * name, FontResolver::Resolve gives its path, and FontFace::Open reads that file with FreeType.
 * Ascent and rendering work at the size set by SetPixelSize.
 */
#include "text/font_face.h"

#include <algorithm>

#ifndef VELT_NO_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "base/cp932.h"
#include "base/encoding.h"
#include "text/font_folders.h"

namespace velt {

namespace {

#ifndef VELT_NO_FONTCONFIG
// The Windows faces games name, mapped to the IPA fonts (installed with the engine). Both the
// English and the Japanese family names are used by games.
constexpr const char kAliasRules[] = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <alias binding="same"><family>MS Gothic</family><prefer><family>IPAGothic</family></prefer></alias>
  <alias binding="same"><family>ＭＳ ゴシック</family><prefer><family>IPAGothic</family></prefer></alias>
  <alias binding="same"><family>MS Mincho</family><prefer><family>IPAMincho</family></prefer></alias>
  <alias binding="same"><family>ＭＳ 明朝</family><prefer><family>IPAMincho</family></prefer></alias>
  <alias binding="same"><family>Meiryo</family><prefer><family>IPAPGothic</family></prefer></alias>
  <alias binding="same"><family>メイリオ</family><prefer><family>IPAPGothic</family></prefer></alias>
</fontconfig>
)";

// The one character a matched font must cover to count as a Japanese font.
constexpr char32_t kHiraganaA = 0x3042;
#endif

}  // namespace

char32_t SjisCodeToUnicode(uint16_t code) {
    // A code with no CP932 mapping gives 0, which DebugFont's build skips.
    return Cp932ToUnicode(code).value_or(0);
}

namespace {
// Shift_JIS spellings of the default faces.
const std::string kMincho = "\x82\x6C\x82\x72 \x96\xBE\x92\xA9";                  // ＭＳ 明朝
const std::string kGothic = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック
const std::string kMeiryo = "\x83\x81\x83\x43\x83\x8A\x83\x49";                   // メイリオ
}  // namespace

std::string ChooseFaceName(const std::string& configuredName, int fontKind, bool preferMeiryo,
                           const FontResolver& resolver) {
    // A configured name is returned even when no such font is installed.
    if (!configuredName.empty()) return configuredName;
    if (preferMeiryo && resolver.HasFamily(kMeiryo)) return kMeiryo;
    // Any fontKind other than 1 gives the Mincho face.
    return fontKind == 1 ? kGothic : kMincho;
}

bool FaceSitsHigher(const std::string& sjisFaceName) {
    // Compares raw bytes, so only the Shift_JIS spelling of the Meiryo name matches.
    return sjisFaceName == kMeiryo;
}

#ifdef VELT_NO_FONTCONFIG
// Without fontconfig the fonts are files in known folders: VELT_FONT_PATH, else the font folder
// the build names (the web page ships its fonts there).
#ifndef VELT_FONT_DIR
#define VELT_FONT_DIR "/fonts"
#endif

struct FontResolver::Impl {
    FontFolders folders = FontFolders::FromEnvironment(VELT_FONT_DIR);
};

FontResolver::FontResolver() : impl_(std::make_unique<Impl>()) {}

FontResolver::~FontResolver() = default;

std::optional<std::string> FontResolver::Resolve(const std::string& sjisFaceName) const {
    auto face = ToUtf8(sjisFaceName, Charset::kCp932);
    // A name that does not convert from CP932 resolves to nothing; otherwise FontFolders applies
    // its aliases and its IPAGothic fallback.
    if (!face) return std::nullopt;
    return impl_->folders.Resolve(*face);
}

std::vector<std::string> FontResolver::JapaneseFamilies() const {
    std::vector<std::string> names;
    for (const std::string& family : impl_->folders.Families()) {
        auto sjis = FromUtf8(family, Charset::kCp932);
        // Names with no CP932 spelling, or converting to empty, are left out.
        if (sjis && !sjis->empty()) names.push_back(*sjis);
    }
    return names;
}

bool FontResolver::HasFamily(const std::string& sjisFaceName) const {
    auto face = ToUtf8(sjisFaceName, Charset::kCp932);
    return face && !face->empty() && impl_->folders.HasFamily(*face);
}

#else
struct FontResolver::Impl {
    FcConfig* config = nullptr;
};

FontResolver::FontResolver() : impl_(std::make_unique<Impl>()) {
    // This call may fail and leave config null; every query then answers nullopt, false or an
    // empty list.
    impl_->config = FcInitLoadConfigAndFonts();
    if (impl_->config) {
        // Adds the alias rules on top of the loaded system configuration; the result of the call
        // is not checked.
        FcConfigParseAndLoadFromMemory(impl_->config, reinterpret_cast<const FcChar8*>(kAliasRules),
                                       FcTrue);
    }
}

FontResolver::~FontResolver() {
    if (impl_->config) FcConfigDestroy(impl_->config);
}

std::optional<std::string> FontResolver::Resolve(const std::string& sjisFaceName) const {
    if (!impl_->config) return std::nullopt;
    auto family = ToUtf8(sjisFaceName, Charset::kCp932);
    if (!family) return std::nullopt;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family->c_str()));
    FcCharSet* kana = FcCharSetCreate();
    FcCharSetAddChar(kana, kHiraganaA);
    FcPatternAddCharSet(pattern, FC_CHARSET, kana);
    FcCharSetDestroy(kana);
    // Applies the alias rules to the pattern, so a request for a Windows face asks for its IPA
    // family. FcDefaultSubstitute then fills in the remaining defaults before matching.
    FcConfigSubstitute(impl_->config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcFontMatch returns the closest font even when it belongs to another family. That is why the
    // match's charset is checked for kana below.
    FcPattern* match = FcFontMatch(impl_->config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return std::nullopt;
    std::optional<std::string> path;
    FcCharSet* charset = nullptr;
    FcChar8* file = nullptr;
    if (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch &&
        FcCharSetHasChar(charset, kHiraganaA) &&
        FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // file points into match, so it is copied into the string before match is destroyed.
        path = reinterpret_cast<const char*>(file);
    }
    FcPatternDestroy(match);
    return path;
}

std::vector<std::string> FontResolver::JapaneseFamilies() const {
    std::vector<std::string> names;
    if (!impl_->config) return names;
    FcPattern* pattern = FcPatternCreate();
    FcCharSet* kana = FcCharSetCreate();
    FcCharSetAddChar(kana, kHiraganaA);
    FcPatternAddCharSet(pattern, FC_CHARSET, kana);
    FcCharSetDestroy(kana);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // Lists the fonts whose charset includes kana, reporting only their family names.
    FcFontSet* fonts = FcFontList(impl_->config, pattern, objects);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        // A font can carry several family names, for instance a Latin and a Japanese one; index n
        // walks them all.
        for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch;
             ++n) {
            auto sjis = FromUtf8(reinterpret_cast<const char*>(family), Charset::kCp932);
            if (sjis && !sjis->empty() && (*sjis)[0] != '@') names.push_back(*sjis);
        }
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    std::sort(names.begin(), names.end());
    // Several files of one family give duplicate names, which are removed after sorting.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

bool FontResolver::HasFamily(const std::string& sjisFaceName) const {
    if (!impl_->config) return false;
    auto family = ToUtf8(sjisFaceName, Charset::kCp932);
    if (!family || family->empty()) return false;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family->c_str()));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    // FcFontList matches the family name as given, without alias substitution. An aliased Windows
    // name therefore counts only when a font of that exact name is installed.
    FcFontSet* fonts = FcFontList(impl_->config, pattern, objects);
    bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}
#endif  // VELT_NO_FONTCONFIG

struct FontFace::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

std::unique_ptr<FontFace> FontFace::Open(const std::string& path, std::string* error) {
    // Each face owns its own FreeType library. On a failed step the returned nullptr drops font,
    // whose destructor releases whatever was already initialised.
    std::unique_ptr<FontFace> font(new FontFace());
    font->impl_ = std::make_unique<Impl>();
    if (FT_Init_FreeType(&font->impl_->library) != 0) {
        if (error) *error = "cannot start FreeType";
        return nullptr;
    }
    if (FT_New_Face(font->impl_->library, path.c_str(), 0, &font->impl_->face) != 0) {
        if (error) *error = "cannot open font " + path;
        return nullptr;
    }
    return font;
}

FontFace::~FontFace() {
    if (!impl_) return;
    if (impl_->face) FT_Done_Face(impl_->face);
    if (impl_->library) FT_Done_FreeType(impl_->library);
}

bool FontFace::SetPixelSize(int pixels) {
    // Accepts 1-1000 pixels; a refused size leaves pixelSize_ as it was.
    if (pixels <= 0 || pixels > 1000) return false;
    if (FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixels)) != 0) return false;
    pixelSize_ = pixels;
    return true;
}

int FontFace::Ascent() const {
    // The ascender is in 26.6 fixed point, and adding 32 before the shift rounds to the nearest
    // pixel: 928 (14.5 px) gives 15.
    return static_cast<int>((impl_->face->size->metrics.ascender + 32) >> 6);
}

GreyGlyph FontFace::RenderGrey(char32_t codePoint) const {
    return Render(codePoint, false);
}
GreyGlyph FontFace::RenderMono(char32_t codePoint) const {
    return Render(codePoint, true);
}

GreyGlyph FontFace::Render(char32_t codePoint, bool mono) const {
    GreyGlyph out;
    FT_Face face = impl_->face;
    FT_UInt index = FT_Get_Char_Index(face, codePoint);
    // Index 0 is FreeType's missing glyph, so an uncovered code point gives an empty glyph.
    if (index == 0) return out;
    FT_Int32 flags = FT_LOAD_DEFAULT | (mono ? FT_LOAD_TARGET_MONO : 0);
    if (FT_Load_Glyph(face, index, flags) != 0) return out;
    FT_GlyphSlot slot = face->glyph;
    if (bold_ && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Only outline glyphs are emboldened. At 16 ppem the strength is 64 in 26.6 units, which
        // is one pixel.
        FT_Outline_Embolden(&slot->outline, face->size->metrics.x_ppem * 4);  // 1/16 em
    }
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return out;
    const FT_Bitmap& bm = slot->bitmap;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    out.originX = slot->bitmap_left;
    out.originY = slot->bitmap_top;
    out.levels.assign(static_cast<size_t>(out.width) * out.height, 0);
    for (int y = 0; y < out.height; ++y) {
        // Stepping by pitch rather than width skips any padding at the end of each source row.
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < out.width; ++x) {
            uint8_t v;
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                // 1-bit rows pack eight pixels a byte, leftmost in the high bit: x = 10 tests byte
                // 1 with mask 0x20. Such pixels become 255 rather than a 0..64 level, whichever
                // Render* was called.
                v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            } else {
                // In mono mode on a grey bitmap, any nonzero coverage becomes 255; grey mode
                // quantises the coverage to 0..64.
                v = mono ? (row[x] ? 255 : 0) : QuantiseCoverage(row[x]);
            }
            out.levels[static_cast<size_t>(y) * out.width + x] = v;
        }
    }
    return out;
}

}  // namespace velt
