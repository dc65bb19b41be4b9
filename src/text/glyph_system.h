// Everything glyphs need, prepared together at start-up and again after a font change: the face,
// the renderer, the atlas (from the font set file when it fits) and the hiragana images.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "text/debug_font.h"
#include "text/font_face.h"
#include "text/font_set_file.h"
#include "text/glyph_atlas.h"
#include "text/glyph_text.h"
#include "text/heart_picture.h"

namespace velt {

class MediaLayer;

struct FontChoice {
    std::string faceName;  // the font name setting, Shift_JIS; empty = the installation default
    bool bold = false;
    int sizeAdjust = 0;  // added to the installation's base size
    int yAdjust = 0;
    bool plain = false;
    int installBaseSize = 24;
    int installFontKind = 0;  // 0 = Mincho, 1 = Gothic
    bool preferMeiryo = false;
    bool heartFromPicture = false;
    std::filesystem::path gameFolder;
    std::filesystem::path fallbackFolder;  // the save folder's parent
};

class GlyphSystem {
  public:
    explicit GlyphSystem(MediaLayer& media);
    ~GlyphSystem();
    GlyphSystem(const GlyphSystem&) = delete;
    GlyphSystem& operator=(const GlyphSystem&) = delete;

    // Resolves the face, then reads or builds the atlas and makes the hiragana images. On failure
    // the previous glyphs stay in use and `error` says why.
    bool Prepare(const FontChoice& choice, std::string* error = nullptr);
    // The picture hook for gaiji (kept across Prepare). The heart comes from the engine's own
    // picture when the font choice asks for it.
    void SetPictureHook(GlyphPictureHook hook);
    // Gaiji: a character drawn from its picture instead of the font. Its atlas cell is drawn
    // from the picture at once when the atlas exists, and again by every Prepare, so an atlas
    // read from the font set file shows it too.
    void SetGaiji(uint16_t code, GreyPicture picture);
    // After the media layer dropped every image: the hiragana images made again from their
    // buffers.
    void RemakeImages();

    bool ready() const { return atlas_ != nullptr; }
    // The plain system font, in the installation's Gothic face whatever the message font is.
    DebugFont& debugFont() { return debugFont_; }
    const FontResolver& fonts() const { return resolver_; }
    const std::string& faceName() const { return face_; }
    const std::filesystem::path& fontSetFile() const { return fontSetFile_; }
    bool lastPrepareRebuilt() const { return rebuilt_; }
    const GlyphAtlas& atlas() const { return *atlas_; }
    GlyphRenderer& renderer() { return *renderer_; }
    GlyphWriter& writer() { return *writer_; }
    const HiraganaImages& hiragana() const { return hiragana_; }
    GlyphImage MakeImage(uint16_t code, int size) {
        return MakeGlyphImage(media_, *atlas_, *renderer_, code, size);
    }

  private:
    const GreyPicture* PictureFor(uint16_t code) const;
    void DrawGaijiCell(uint16_t code);

    MediaLayer& media_;
    FontResolver resolver_;
    GlyphPictureHook pictures_;
    GreyPicture heart_ = MakeHeartPicture();
    std::map<uint16_t, GreyPicture> gaiji_;
    std::string face_;
    std::filesystem::path fontSetFile_;
    bool rebuilt_ = false;
    std::unique_ptr<FontFace> font_;
    std::unique_ptr<GlyphRenderer> renderer_;
    std::unique_ptr<GlyphAtlas> atlas_;
    std::unique_ptr<GlyphWriter> writer_;
    HiraganaImages hiragana_;
    DebugFont debugFont_;
};

}  // namespace velt
