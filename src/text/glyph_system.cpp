#include "text/glyph_system.h"

#include "base/encoding.h"

namespace velt {

namespace {
const std::string kGothicFace =
    "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック
}  // namespace

GlyphSystem::GlyphSystem(MediaLayer& media)
    : media_(media), debugFont_([this]() -> std::unique_ptr<FontFace> {
          const std::optional<std::string> path = resolver_.Resolve(kGothicFace);
          return path ? FontFace::Open(*path) : nullptr;
      }) {}

GlyphSystem::~GlyphSystem() {
    hiragana_.Release(media_);
}

const GreyPicture* GlyphSystem::PictureFor(uint16_t code) const {
    if (code == kHeartCode) return &heart_;  // used only when the renderer's settings ask
    if (auto it = gaiji_.find(code); it != gaiji_.end()) return &it->second;
    return pictures_ ? pictures_(code) : nullptr;
}

void GlyphSystem::SetGaiji(uint16_t code, GreyPicture picture) {
    gaiji_[code] = std::move(picture);
    if (!atlas_) return;
    DrawGaijiCell(code);
    if (hiragana_.ImageFor(code) >= 0) hiragana_.Prepare(media_, *atlas_, *renderer_, 2);
}

// The atlas cell of a gaiji drawn from its picture (into a mapped atlas too: its pages are a
// private copy, the font set file is not changed).
void GlyphSystem::DrawGaijiCell(uint16_t code) {
    std::span<uint8_t> cell = atlas_->MutableCell(code);
    if (!cell.empty()) renderer_->Render(code, 0, cell);
}

void GlyphSystem::RemakeImages() {
    if (atlas_) hiragana_.Prepare(media_, *atlas_, *renderer_, 1);
}

void GlyphSystem::SetPictureHook(GlyphPictureHook hook) {
    pictures_ = std::move(hook);
}

bool GlyphSystem::Prepare(const FontChoice& choice, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const std::string face =
        ChooseFaceName(choice.faceName, choice.installFontKind, choice.preferMeiryo, resolver_);
    auto path = resolver_.Resolve(face);
    if (!path) return fail("no installed font with kana for " + SjisToUtf8Lossy(face));
    std::string why;
    auto font = FontFace::Open(*path, &why);
    if (!font) return fail(why);

    GlyphSettings settings;
    settings.baseSize = choice.installBaseSize + choice.sizeAdjust;
    settings.yAdjust = choice.yAdjust;
    settings.plain = choice.plain;
    settings.bold = choice.bold;
    settings.raiseByThird = FaceSitsHigher(face);
    settings.heartFromPicture = choice.heartFromPicture;
    auto renderer = std::make_unique<GlyphRenderer>(*font, settings);
    renderer->SetPictureHook([this](uint16_t code) { return PictureFor(code); });

    FontSetRequest request{choice.gameFolder, choice.fallbackFolder, face, settings};
    FontSetResult result = PrepareFontSetAtlas(request, *renderer);
    if (!result.atlas) return fail(result.error);

    // Swap in the new glyphs only once they exist, then remake the hiragana from them.
    const bool first = atlas_ == nullptr;
    face_ = face;
    fontSetFile_ = result.file;
    rebuilt_ = result.rebuilt;
    writer_.reset();
    atlas_ = std::move(result.atlas);
    renderer_ = std::move(renderer);
    font_ = std::move(font);
    writer_ = std::make_unique<GlyphWriter>(*atlas_, *renderer_);
    // A freshly built atlas drew the gaiji already; a file may have been made before them.
    if (!rebuilt_)
        for (const auto& [code, picture] : gaiji_) DrawGaijiCell(code);
    hiragana_.Prepare(media_, *atlas_, *renderer_, first ? 0 : 2);
    return true;
}

}  // namespace velt
