/*
 * Runs the gallery screen that the view file describes, with its gallery, scene, music and
 * character pages. LoadViewFile must come first, because CanOpen and Open refuse until it has.
 * Open goes through OpenPage to ShowBlock, which recounts the seen flags, fills sets_ and renders
 * the page into a base picture and optional hover and extra pictures. Hover and Frame keep hover_
 * and the fading_ steps that Draw uses to copy lit rectangles from the hover or extra picture over
 * the base. Press dispatches clicks to sets, buttons, tabs and page jumps, and drives the music
 * and the full-screen picture view held in view_. Character pages are handed to the owned
 * CharacterViewer throughout.
 */
#include "screens/viewer_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/fields.h"
#include "base/sjis.h"
#include "screens/viewer_pixels.h"
#include "script/state_words.h"

namespace velt {
namespace {

// Frame takes one step a frame off a set's fade, so a set fades out over 16 frames. Draw uses 16
// times the steps left as the opacity, so the first frame is capped at 255.
constexpr int kSetFadeSteps = 16;
constexpr int kButtonFadeSteps = 16;  // two steps a frame
constexpr int kMusicFadeSpeed = 500;
// White marks a set whose variations are all seen, and it is also the caption colour. Grey marks a
// set with some variations still unseen.
constexpr uint32_t kCounterWhite = 0xFFFFFF, kCounterGrey = 0xC0C0C0;
// The glyph for a character is found at text[i] - '0', so ':' (the character after '9') takes the
// eleventh glyph in the strip.
constexpr int kCounterGlyphs = 11;  // "0"-"9" and ":"

}  // namespace

// The character viewer shares the media layer, the state, the variables and the picture and text
// links, and this screen owns it.
ViewerScreen::ViewerScreen(MediaLayer& media, GameState& state, VariableStore& vars,
                           ViewerLinks links)
    : media_(media), state_(state), vars_(vars), links_(std::move(links)) {
    characters_ = std::make_unique<CharacterViewer>(media_, state_, vars_, links_.loadPicture,
                                                    links_.drawText, links_.characters);
}

// The page's images are freed first, then the picture view's picture.
ViewerScreen::~ViewerScreen() {
    FreePictures();
    ClosePictureView();
}

// ---- data ----

void ViewerScreen::LoadViewFile(const std::vector<std::string>& lines) {
    // The index maps each picture name to its list of seen flags. Problems found while parsing go
    // to the report link only when one is set.
    file_ = ReadViewFile(lines);
    index_.Build(file_.galleryIndex);
    loaded_ = true;
    if (links_.report)
        for (const std::string& problem : file_.problems) links_.report(problem);
}

void ViewerScreen::MarkGraphicSeen(std::string_view name) {
    // The name is upper-cased before the lookup. An unknown name changes nothing.
    const std::vector<size_t>* flags = index_.Find(SjisUpper(name));
    if (!flags) return;
    // A known name sets the gallery-picture-seen E word and each seen flag listed for it.
    vars_.SetE(eword::kGalleryPictureSeen, true);
    for (size_t flag : *flags) vars_.SetSeenFlag(static_cast<uint32_t>(flag));
}

void ViewerScreen::OpenAll() {
    // Every seen flag the index holds, 0 through size - 1, is set.
    for (size_t flag = 0; flag < index_.size(); ++flag)
        vars_.SetSeenFlag(static_cast<uint32_t>(flag));
    for (const auto& [number, page] : file_.pages) {
        // Scene pages hold their unlock flags as E-word numbers, so the first value of each set is
        // parsed and set when it lies inside bank E.
        if (page.type != view_type::kScenes) continue;
        for (const ViewBlock& block : page.blocks)
            for (const ViewSetLine& set : block.sets)
                if (!set.values.empty()) {
                    const int flag = ParseInt(set.values[0]);
                    if (flag >= 0 && flag < static_cast<int>(kBankESize))
                        vars_.SetE(static_cast<size_t>(flag), true);
                }
    }
}

bool ViewerScreen::SetSeenRange(std::string_view first, std::string_view last, bool on) {
    const std::vector<size_t>* a = index_.Find(SjisUpper(first));
    const std::vector<size_t>* b = index_.Find(SjisUpper(last));
    // Fails when either name is unknown or the range would run backwards.
    if (!a || !b || b->back() < a->front()) return false;
    // The range runs from the first entry of the first name's list to the last entry of the last
    // name's, inclusive. For example, {4, 5} and {9} give flags 4 to 9.
    for (size_t flag = a->front(); flag <= b->back(); ++flag) {
        if (on)
            vars_.SetSeenFlag(static_cast<uint32_t>(flag));
        else
            vars_.ClearSeenFlag(static_cast<uint32_t>(flag));
    }
    return true;
}

// ---- opening and leaving ----

bool ViewerScreen::CanOpen(int argument) {
    if (!loaded_) return false;
    // An argument of 0 reopens the last page shown, or page 1 if none has been shown yet.
    const int number = argument == 0 ? (lastPage_ != 0 ? lastPage_ : 1) : argument;
    return file_.Page(number) != nullptr;
}

void ViewerScreen::Open(int argument) {
    if (!CanOpen(argument)) return;
    const int number = argument == 0 ? (lastPage_ != 0 ? lastPage_ : 1) : argument;
    // Reopening while already open drops the current picture view and the page's images first.
    if (open_) {
        ClosePictureView();
        FreePictures();
    }
    open_ = true;
    hidden_ = false;
    OpenPage(number);
    // The opened link gets the page's music, or -1 for a music page or a missing page.
    if (links_.opened) links_.opened(page_ && page_->type != view_type::kMusic ? page_->music : -1);
    // Opening cleared the scene's characters: the character page shows its own again.
    if (characters_->open()) characters_->ShowSelection();
    Sound(5);
}

// Shows a page: it frees everything from the previous page, resets the hover and the fades, and
// closes the character viewer. Answers false, with nothing changed, when the view file has no such
// page.
bool ViewerScreen::OpenPage(int number) {
    const ViewPage* page = file_.Page(number);
    if (!page) return false;
    ClosePictureView();
    FreePictures();
    page_ = page;
    pageNumber_ = number;
    lastPage_ = number;
    hover_ = 0;
    fading_.clear();
    characters_->Close();
    if (page->type == view_type::kCharacters) {
        // A character page is handed entirely to the character viewer, so no block is shown for
        // it.
        characters_->Open(*page, page->buttons);
        return true;
    }
    if (page->type == view_type::kMusic) {
        // The track titles are appended after FreePictures emptied the list, so trackTitles_[k]
        // belongs to track k + 1.
        for (const std::string& name : file_.common.tracks)
            trackTitles_.push_back(LoadScreenPart(media_, links_.loadPicture, name));
    }
    // Each page remembers its block in lastBlock_, so going back to a page shows the block it was
    // left on, or block 0.
    const auto last = lastBlock_.find(number);
    ShowBlock(last != lastBlock_.end() ? last->second : 0);
    return true;
}

void ViewerScreen::Close() {
    // Closing leaves without fading the music, unlike the back path of Press.
    if (!open_) return;
    LeaveViewer(false);
}

// Order matters here: the music fade starts first, then everything is freed and reset, and the
// left link runs last, once the screen already counts as closed.
void ViewerScreen::LeaveViewer(bool fadeMusic) {
    if (fadeMusic && links_.fadeOutMusic) links_.fadeOutMusic(kMusicFadeSpeed);
    ClosePictureView();
    FreePictures();
    characters_->Close();
    open_ = false;
    page_ = nullptr;
    hover_ = 0;
    if (links_.left) links_.left();
}

void ViewerScreen::FreePictures() {
    // The five page parts are freed here. The picture view's picture is freed separately by
    // ClosePictureView.
    for (ScreenPart* p : {&basePic_, &hoverPic_, &extraPic_, &caption_, &digits_})
        FreeScreenPart(media_, *p);
    for (ScreenPart& p : trackTitles_) FreeScreenPart(media_, p);
    trackTitles_.clear();
}

// ---- the page ----

void ViewerScreen::ComputeSets() {
    // Every slot is reset first, so a missing page, a negative block or a block past the end
    // leaves all sets in their default state.
    sets_.fill(SetInfo{});
    if (!page_ || block_ < 0) return;
    const ViewBlock* block = block_ < static_cast<int>(page_->blocks.size())
                                 ? &page_->blocks[static_cast<size_t>(block_)]
                                 : nullptr;
    for (int n = 1; n <= kViewMaxSets; ++n) {
        SetInfo& info = sets_[static_cast<size_t>(n)];
        if (page_->type == view_type::kMusic) {
            // A music page takes its slots from the page's positions, not from any block. A
            // position is locked when TrackLocked says so, and otherwise partial.
            if (!page_->positions[static_cast<size_t>(n)].given) continue;
            info.state = TrackLocked(n) ? view_state::kLocked : view_state::kPartial;
            continue;
        }
        const ViewSetLine* line = block ? block->Set(n) : nullptr;
        if (!line) continue;
        info.line = line;
        switch (page_->type) {
            case view_type::kGallery: {
                // The total counts the variations but the seen count counts the seen flags. For
                // example, 3 variations with 1 flag set give partial, none give locked, and all 3
                // give full.
                info.total = static_cast<int>(line->variations.size());
                for (size_t flag : line->flags) info.seen += Seen(flag) ? 1 : 0;
                info.state = info.seen == 0           ? view_state::kLocked
                             : info.seen < info.total ? view_state::kPartial
                                                      : view_state::kFull;
                break;
            }
            case view_type::kScenes: {
                // The set's first value is an E-word number. An empty or out-of-range number
                // leaves the set locked.
                const int flag = line->values.empty() ? -1 : ParseInt(line->values[0]);
                const bool open = flag >= 0 && flag < static_cast<int>(kBankESize) &&
                                  vars_.TestE(static_cast<size_t>(flag));
                info.state = open ? view_state::kFull : view_state::kLocked;
                break;
            }
            // Any other page type makes every listed set partial, which makes it hoverable.
            default:
                info.state = view_state::kPartial;
                break;
        }
    }
}

// Counts the whole page, every block, not just the one shown. The result feeds the percentage and
// the seen/total display.
void ViewerScreen::CountPage() {
    pageSeen_ = 0;
    pageTotal_ = 0;
    if (!page_) return;
    for (const ViewBlock& block : page_->blocks)
        for (const ViewSetLine& set : block.sets) {
            pageTotal_ += static_cast<int>(set.variations.size());
            for (size_t flag : set.flags) pageSeen_ += Seen(flag) ? 1 : 0;
        }
}

int ViewerScreen::Percent() const {
    // Integer division truncates: 7 seen of 9 give 77, and an empty page gives 0.
    return pageTotal_ > 0 ? pageSeen_ * 100 / pageTotal_ : 0;
}

void ViewerScreen::ShowBlock(int index) {
    // Character pages keep no blocks here.
    if (!page_ || characters_->open()) return;
    const int count = static_cast<int>(page_->blocks.size());
    // The index is clamped into the page's blocks. For example, asking for block 5 on a 3-block
    // page shows block 2. A page with no blocks uses block 0.
    block_ = count > 0 ? std::clamp(index, 0, count - 1) : 0;
    lastBlock_[pageNumber_] = block_;
    CountPage();
    // The counts and sets_ must be ready before Render, which reads both.
    ComputeSets();
    Render();
}

// Builds the page's pictures from scratch. The base shows locked and unseen sets greyed or plated.
// Hover and extra hold the same layout lit, and Draw copies rectangles from them.
void ViewerScreen::Render() {
    for (ScreenPart* p : {&basePic_, &hoverPic_, &extraPic_, &caption_, &digits_})
        FreeScreenPart(media_, *p);
    const ViewPage& page = *page_;
    // A non-empty percentDisplay other than "100" names a digit strip that Draw uses. "100"
    // instead selects the completion pictures blended in step 1.
    if (!page.percentDisplay.empty() && page.percentDisplay != "100")
        digits_ = LoadScreenPart(media_, links_.loadPicture, page.percentDisplay);
    const ViewBlock* block = block_ < static_cast<int>(page.blocks.size())
                                 ? &page.blocks[static_cast<size_t>(block_)]
                                 : nullptr;
    // A block's own pictures replace the page's, except on music pages. Slot 0 is the base, 1 the
    // hover picture, and 2 the extra picture.
    const std::array<std::string, 3>& gra =
        block && block->hasGra && page.type != view_type::kMusic ? block->gra : page.gra;
    auto load = [&](const std::string& name) -> PixelBufferHandle {
        if (name.empty() || !links_.loadPicture) return -1;
        return links_.loadPicture(name);
    };
    PixelBufferHandle base = load(gra[0]), hover = load(gra[1]), extra = load(gra[2]);
    // Without a base picture a blank screen-sized buffer stands in, so the later blends still have
    // a target.
    if (base < 0) base = media_.CreatePixelBuffer(state_.screenWidth, state_.screenHeight);
    auto view = [&](PixelBufferHandle b) { return PixelBufferView(media_, b); };
    // Loads a picture, blends it into dst and deletes the temporary buffer. A missing target, an
    // empty name or a failed load is skipped.
    auto blendInto = [&](PixelBufferHandle dst, const std::string& name, int x, int y) {
        if (dst < 0 || name.empty()) return;
        const PixelBufferHandle src = load(name);
        if (src < 0) return;
        viewer_pixels::Blend(media_, dst, x, y, src);
        media_.DeletePixelBuffer(src);
    };

    // 1. The completion picture.
    if (page.percentDisplay == "100" && page.percentPos.x > 0) {
        char name[16];
        // For example, 7 percent gives "PERCENT007".
        std::snprintf(name, sizeof name, "PERCENT%03d", Percent());
        blendInto(base, name, page.percentPos.x, page.percentPos.y);
    }
    // 2. Set buttons: grey until highlighted.
    if (page.hasGra && page.type != view_type::kMusic) {
        for (int n = 1; n <= kViewMaxSets; ++n) {
            const SetInfo& info = sets_[static_cast<size_t>(n)];
            const ViewPoint& at = page.positions[static_cast<size_t>(n)];
            // Only sets above locked, with a position and a set line, get a button.
            if (info.state <= view_state::kLocked || !at.given || !info.line) continue;
            std::string button = info.line->button;
            // A scene set with at least four values takes its button picture from the fourth
            // value.
            if (page.type == view_type::kScenes && info.line->values.size() > 3)
                button = ParseViewPicture(info.line->values[3]).name;
            if (button.empty()) continue;
            const PixelBufferHandle src = load(button);
            if (src < 0) continue;
            for (PixelBufferHandle dst : {hover, extra})
                if (dst >= 0) viewer_pixels::Blend(media_, dst, at.x, at.y, src);
            // The button goes in colour onto hover and extra but grey onto the base, so a set
            // shows grey until Draw copies its lit rectangle over it.
            viewer_pixels::Grey(media_, base, at.x, at.y, src);
            media_.DeletePixelBuffer(src);
        }
    }
    // 3. Plates.
    if (page.type != view_type::kMusic) {
        for (int n = 1; n <= kViewMaxSets; ++n) {
            const SetInfo& info = sets_[static_cast<size_t>(n)];
            const ViewPoint& at = page.positions[static_cast<size_t>(n)];
            if (!at.given || info.state == view_state::kNone) continue;
            // Locked sets get the plate on the base only. Partly seen gallery sets get plate2 on
            // all three pictures, so it stays visible while lit.
            if (info.state == view_state::kLocked) blendInto(base, page.plate, at.x, at.y);
            if (info.state == view_state::kPartial && page.type == view_type::kGallery)
                for (PixelBufferHandle dst : {base, hover, extra})
                    blendInto(dst, page.plate2, at.x, at.y);
        }
    }
    // 4. Variation counters.
    if (page.counterType != 0 && page.type == view_type::kGallery) {
        const PixelBufferHandle font = page.counterFont.empty() ? -1 : load(page.counterFont);
        for (int n = 1; n <= kViewMaxSets; ++n) {
            const SetInfo& info = sets_[static_cast<size_t>(n)];
            const ViewPoint& at = page.positions[static_cast<size_t>(n)];
            if (!at.given || info.state == view_state::kNone) continue;
            const int y = at.y + page.counterPos.y;
            char text[32];
            if (font < 0) {
                // Without a font picture the text is "seen/total" at an estimated 8 pixels per
                // character. For example, "2/5" starts 24 pixels left of the end point. It is
                // drawn on the base and hover pictures, never on extra.
                std::snprintf(text, sizeof text, "%d/%d", info.seen, info.total);
                const int len = static_cast<int>(std::char_traits<char>::length(text));
                const int x = page.counterType == 1 ? at.x : at.x + page.counterPos.x - 8 * len;
                const uint32_t colour = info.seen == info.total ? kCounterWhite : kCounterGrey;
                if (links_.drawText)
                    for (PixelBufferHandle dst : {base, hover})
                        if (dst >= 0)
                            links_.drawText(view(dst), text, x, y, colour, page.counterFontSize);
            } else {
                // With a font strip the text is "seen:total" and each character is cut from the
                // strip. For example, a 220-pixel strip gives 20-pixel glyphs, so '2' comes from x
                // 40 and ':' from x 200. It is drawn on the base only.
                std::snprintf(text, sizeof text, "%d:%d", info.seen, info.total);
                const PixelView strip = view(font);
                const int glyph = strip.width / kCounterGlyphs;
                const int len = static_cast<int>(std::char_traits<char>::length(text));
                int x = page.counterType == 1 ? at.x : at.x + page.counterPos.x - glyph * len;
                for (int i = 0; i < len; ++i, x += glyph)
                    viewer_pixels::BlendRect(media_, base, x, y, font, (text[i] - '0') * glyph, 0,
                                             glyph, strip.height);
            }
        }
        if (font >= 0) media_.DeletePixelBuffer(font);
    }
    // 5. The images.
    auto part = [&](PixelBufferHandle b) {
        ScreenPart p;
        if (b < 0) return p;
        p.buffer = b;
        media_.GetPixelBufferSize(b, &p.width, &p.height);
        p.image = media_.CreateImageFromPixels(b);
        return p;
    };
    basePic_ = part(base);
    hoverPic_ = part(hover);
    extraPic_ = part(extra);
}

void ViewerScreen::SetCaption(const std::string& text) {
    FreeScreenPart(media_, caption_);
    // There is no caption when the page has no caption position, the text is empty or no text
    // drawer is linked.
    if (!page_ || page_->caption.x == 0 || text.empty() || !links_.drawText) return;
    // The default of 24 only sizes the buffer. The drawer still gets the page's own font size,
    // even when that is 0.
    const int size = page_->captionFontSize > 0 ? page_->captionFontSize : 24;
    // The buffer runs from the caption's x to the screen's right edge, at least 1 pixel wide, and
    // is the font size plus 4 pixels high.
    const int width = std::max(1, state_.screenWidth - page_->caption.x);
    const PixelBufferHandle b = media_.CreatePixelBuffer(width, size + 4);
    if (b < 0) return;
    links_.drawText(PixelBufferView(media_, b), text, 0, 0, kCounterWhite, page_->captionFontSize);
    caption_.buffer = b;
    caption_.width = width;
    caption_.height = size + 4;
    caption_.image = media_.CreateImageFromPixels(b);
}

// ---- hover ----

ViewRect ViewerScreen::SetRect(int n) const {
    // Each set is a thumbWidth by thumbHeight box at its position. It counts only when the
    // position was given.
    const ViewPoint& at = page_->positions[static_cast<size_t>(n)];
    return {at.x, at.y, at.x + page_->thumbWidth, at.y + page_->thumbHeight, at.given};
}

bool ViewerScreen::SetHoverable(int n) const {
    // Only sets that are partly or fully unlocked react to the pointer.
    return sets_[static_cast<size_t>(n)].state > view_state::kLocked;
}

const ViewRect* ViewerScreen::ButtonRect(int code) const {
    if (!page_) return nullptr;
    // Page jumps 0 to 9 are shared by all pages.
    if (code >= view_code::kPageJump && code < view_code::kPageJump + 10) {
        const ViewRect& r =
            file_.common.pageJumps[static_cast<size_t>(code - view_code::kPageJump)];
        return r.given ? &r : nullptr;
    }
    // Tab codes run from kTab + 1, so tabs[k] is tab k and tabs[0] is never read.
    if (code > view_code::kTab && code <= view_code::kTab + kViewMaxTabs) {
        const ViewRect& r = page_->tabs[static_cast<size_t>(code - view_code::kTab)];
        return r.given ? &r : nullptr;
    }
    // A page's own button wins over the music room's of the same code.
    if (auto it = page_->buttons.find(code); it != page_->buttons.end()) return &it->second;
    if (auto it = file_.common.buttons.find(code); it != file_.common.buttons.end())
        return &it->second;
    return nullptr;
}

// Answers the code under the pointer, or 0 for none. Sets come first, then kNext to kHelp, then
// page jumps, then tabs, so an overlapping set wins over a button.
int ViewerScreen::CodeAt(int x, int y) const {
    if (!page_) return 0;
    if (characters_->open()) {
        // The shared buttons, then the page jumps, then the character viewer's own controls;
        // hidden controls of a scrolling page are not hit.
        if (!(characters_->hidden() && characters_->scrollMode()))
            for (int code = view_code::kNext; code <= view_code::kHelp; ++code)
                if (const ViewRect* r = ButtonRect(code); r && r->Contains(x, y)) return code;
        for (int code = view_code::kPageJump; code < view_code::kPageJump + 10; ++code)
            if (const ViewRect* r = ButtonRect(code); r && r->Contains(x, y)) return code;
        return characters_->CodeAt(x, y);
    }
    for (int n = 1; n <= kViewMaxSets; ++n)
        if (SetHoverable(n) && SetRect(n).Contains(x, y)) return n;
    for (int code = view_code::kNext; code <= view_code::kHelp; ++code)
        if (const ViewRect* r = ButtonRect(code); r && r->Contains(x, y)) return code;
    for (int code = view_code::kPageJump; code < view_code::kPageJump + 10; ++code)
        if (const ViewRect* r = ButtonRect(code); r && r->Contains(x, y)) return code;
    for (int k = 1; k <= kViewMaxTabs; ++k)
        if (const ViewRect* r = ButtonRect(view_code::kTab + k); r && r->Contains(x, y))
            return view_code::kTab + k;
    return 0;
}

void ViewerScreen::Hover() {
    // The pointer is ignored while closed or while the picture view covers the page.
    if (!open_ || view_.active) return;
    const int code = CodeAt(state_.mouseX, state_.mouseY);
    // Only a change of target refreshes the caption and plays the sound.
    if (code == hover_) return;
    // Leaving a target starts its fade out, but only when the page's fadeType is 0. A target
    // entered again drops any fade still pending for it.
    if (hover_ != 0 && page_ && page_->fadeType == 0)
        fading_[hover_] = hover_ <= kViewMaxSets ? kSetFadeSteps : kButtonFadeSteps;
    fading_.erase(code);
    hover_ = code;
    std::string caption;
    // Gallery sets show "seen / total" as their caption. Scene sets with at least three values
    // show the third value. Anything else clears the caption.
    if (code >= 1 && code <= kViewMaxSets && page_) {
        const SetInfo& info = sets_[static_cast<size_t>(code)];
        if (page_->type == view_type::kGallery) {
            char text[32];
            std::snprintf(text, sizeof text, "%d / %d", info.seen, info.total);
            caption = text;
        } else if (page_->type == view_type::kScenes && info.line && info.line->values.size() > 2) {
            caption = info.line->values[2];
        }
    }
    SetCaption(caption);
    if (code != 0) Sound(4);
}

void ViewerScreen::Frame() {
    if (!open_) return;
    if (characters_->open()) {
        characters_->Frame();
        return;
    }
    for (auto it = fading_.begin(); it != fading_.end();) {
        // Sets lose 1 step a frame and buttons lose 2, so a set fades over 16 frames and a button
        // over 8. Finished fades are removed so IsAnimating can stop.
        it->second -= it->first <= kViewMaxSets ? 1 : 2;
        it = it->second <= 0 ? fading_.erase(it) : std::next(it);
    }
    if (!view_.active || view_.picture.image < 0) return;
    // A scrolling picture follows the pointer's distance from the centre.
    auto speed = [](int d) {
        const int a = std::abs(d);
        // The step grows with the pointer's distance from the centre. For example, 60 pixels below
        // the centre moves the picture up 4 pixels a frame, and a pointer exactly at the centre
        // stops it.
        if (a < 1) return 0;
        const int step = a < 50 ? 2 : a < 70 ? 4 : a < 90 ? 8 : a < 110 ? 16 : 32;
        return d < 0 ? -step : step;
    };
    const int w = view_.picture.width, h = view_.picture.height;
    const int W = state_.screenWidth, H = state_.screenHeight;
    switch (view_.marker) {
        case ViewMarker::kUp:
        case ViewMarker::kDown:
            // The offset stays between min(0, H - h) and 0. For example, H 600 and h 1000 allow
            // -400 to 0, and a picture shorter than the screen stays at 0.
            view_.y = std::clamp(view_.y - speed(state_.mouseY - H / 2), std::min(0, H - h), 0);
            break;
        case ViewMarker::kRight:
        case ViewMarker::kLeft:
            view_.x = std::clamp(view_.x - speed(state_.mouseX - W / 2), std::min(0, W - w), 0);
            break;
        default:
            break;
    }
}

// ---- drawing ----

void ViewerScreen::Draw() {
    if (!open_) return;
    const int W = state_.screenWidth, H = state_.screenHeight;
    // Each frame starts at full opacity because the highlights below change the blend mode.
    media_.SetBlendMode(0, 255);
    if (characters_->open()) {
        characters_->Draw(hover_);
        return;
    }
    if (view_.active) {
        // The picture view covers the page with black, so a picture smaller than the screen is
        // framed by black.
        media_.DrawRect(0, 0, W, H, 0xFF000000u, true);
        if (view_.picture.image < 0) return;
        if (view_.marker == ViewMarker::kFitWidth) {
            // A fit-width picture is scaled by the zoom percentage and centred. For example, zoom
            // 50 on a 1600 by 1200 picture on an 800 by 600 screen fills it exactly at (0, 0).
            const int w = view_.picture.width * view_.zoom / 100;
            const int h = view_.picture.height * view_.zoom / 100;
            const int x = (W - w) / 2;
            const int y = (H - h) / 2;
            // Filtering is switched on only for the stretched draw and reset afterwards.
            media_.SetDrawFilter(1);
            media_.DrawImageStretched(x, y, x + w, y + h, view_.picture.image, true);
            media_.SetDrawFilter(0);
        } else {
            media_.DrawImage(view_.x, view_.y, view_.picture.image, true);
        }
        return;
    }
    // The base is drawn opaque, and everything else is layered over it.
    if (basePic_.image >= 0) media_.DrawImage(0, 0, basePic_.image, false);
    const ViewPage& page = *page_;
    const bool countsShown = page.type == view_type::kGallery || page.type == view_type::kScenes;

    // The digit-strip completion display.
    if (countsShown && page.percentPos.x > 0 && !page.percentDisplay.empty() &&
        page.percentDisplay != "100") {
        const ScreenPart& strip = digits_;
        if (strip.image >= 0) {
            // This strip holds ten glyphs, '0' to '9'.
            const int glyph = strip.width / 10;
            auto number = [&](int value, int digits, int x, int y) {
                char text[16];
                // Three-wide numbers are right-aligned with spaces, which are skipped but still
                // advance x. For example, 7 percent puts its digit two glyphs to the right.
                std::snprintf(text, sizeof text, digits == 3 ? "%3d" : "%d", value);
                for (int i = 0; text[i] != 0; ++i, x += glyph)
                    if (text[i] >= '0' && text[i] <= '9')
                        media_.DrawImageRect(x, y, (text[i] - '0') * glyph, 0, glyph, strip.height,
                                             strip.image, true);
            };
            // A totalPos.x of -1 shows the percentage. Otherwise seen and total are drawn as two
            // numbers at their own places.
            if (page.totalPos.x == -1) {
                number(Percent(), 3, page.percentPos.x, page.percentPos.y);
            } else {
                number(pageSeen_, 0, page.percentPos.x, page.percentPos.y);
                number(pageTotal_, 0, page.totalPos.x, page.totalPos.y);
            }
        }
    }
    if (countsShown && caption_.image >= 0 && page.caption.x != 0)
        media_.DrawImage(page.caption.x, page.caption.y, caption_.image, true);
    if (page.type == view_type::kMusic && track_ > 0 &&
        track_ <= static_cast<int>(trackTitles_.size())) {
        // trackTitles_[track_ - 1] is track_'s title, and only tracks with a loaded title are
        // drawn.
        const ScreenPart& title = trackTitles_[static_cast<size_t>(track_ - 1)];
        if (title.image >= 0)
            media_.DrawImage(file_.common.tracksAt.x, file_.common.tracksAt.y, title.image, true);
    }

    // Lit rectangles come from the extra picture when there is one, otherwise from the hover
    // picture.
    const ScreenPart& light = extraPic_.image >= 0 ? extraPic_ : hoverPic_;
    auto highlight = [&](const ScreenPart& from, const ViewRect& r, int opacity) {
        if (from.image < 0 || !r.given || opacity <= 0) return;
        media_.SetBlendMode(0, std::min(opacity, 255));
        // The rectangle is copied from the same coordinates in the source image, so the lit
        // picture must line up with the base.
        media_.DrawImageRect(r.x1, r.y1, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1, from.image, true);
        media_.SetBlendMode(0, 255);
    };
    auto rectOf = [&](int code) -> ViewRect {
        if (code >= 1 && code <= kViewMaxSets) return SetRect(code);
        const ViewRect* r = ButtonRect(code);
        return r ? *r : ViewRect{};
    };
    // The current block's tab and the current page's jump button.
    if (const ViewRect* tab = ButtonRect(view_code::kTab + block_ + 1))
        highlight(hoverPic_, *tab, 255);
    // Only pages 0 to 9 have jump buttons.
    if (pageNumber_ < 10)
        if (const ViewRect* jump = ButtonRect(view_code::kPageJump + pageNumber_))
            highlight(light, *jump, 255);
    if (page.type == view_type::kMusic) {
        if (track_ > 0 && track_ <= kViewMaxSets && links_.musicPlaying && links_.musicPlaying()) {
            const int t = state_.frameCounter % 64;
            // The playing track pulses over 64 frames. For example, t = 10 gives opacity 80, the
            // peak is 248 at t = 31 and t = 32, and t = 63 gives 0.
            highlight(hoverPic_, SetRect(track_), t <= 31 ? 8 * t : 8 * (63 - t));
        }
        const bool playing = links_.musicPlaying && links_.musicPlaying();
        // The play button stays lit while music plays, and the pause button while paused.
        if (playing || paused_)
            if (const ViewRect* r = ButtonRect(playing ? view_code::kPlay : view_code::kPause))
                highlight(hoverPic_, *r, 255);
    }
    // For example, 8 steps left give opacity 128. The hovered target is drawn last, at full
    // opacity.
    for (const auto& [code, steps] : fading_) highlight(light, rectOf(code), 16 * steps);
    if (hover_ != 0) highlight(light, rectOf(hover_), 255);
}

// ---- input ----

ScreenPress ViewerScreen::Press(int bits) {
    // Bit 1 is the left button and bit 2 the right.
    if (!open_) return ScreenPress::kPassed;
    const bool right = (bits & 2) != 0;
    if (characters_->open()) {
        // While the character controls are hidden, a press only brings them back. On a scrolling
        // page only a right press does that.
        if (characters_->hidden()) {
            // A click shows the controls again (on a scrolling page only a right click).
            if (!characters_->scrollMode() || right) characters_->SetHidden(false);
            return ScreenPress::kConsumed;
        }
        if (!right && (bits & 1) != 0) {
            const int code = CodeAt(state_.mouseX, state_.mouseY);
            // Left clicks on the character viewer's own controls, hide and help end here. Any
            // other code falls through to the shared handling below.
            if (code >= chara_code::kArrows && code <= chara_code::kDrag) {
                characters_->Click(code);
                return ScreenPress::kConsumed;
            }
            if (code == view_code::kHide) {
                characters_->SetHidden(true);
                return ScreenPress::kConsumed;
            }
            if (code == view_code::kHelp) return ScreenPress::kConsumed;
        }
    }
    // When the page is hidden, any press only shows it again.
    if (hidden_) {
        hidden_ = false;
        return ScreenPress::kConsumed;
    }
    if (view_.active) {
        // In the picture view a right press closes it. Any other press moves to the next seen
        // variation and closes the view when none is left.
        if (right)
            ClosePictureView();
        else if (!ShowVariationFrom(view_.index + 1))
            ClosePictureView();
        return ScreenPress::kConsumed;
    }
    if (right) {
        // A right press outside the picture view leaves the gallery, fading the music.
        Sound(6);
        if (links_.fadeOutMusic) links_.fadeOutMusic(kMusicFadeSpeed);
        return ScreenPress::kBack;
    }
    // Presses without the left button do nothing more.
    if ((bits & 1) == 0) return ScreenPress::kConsumed;
    const int code = CodeAt(state_.mouseX, state_.mouseY);
    const int type = page_->type;
    if (code >= 1 && code <= kViewMaxSets) {
        const SetInfo& info = sets_[static_cast<size_t>(code)];
        if (type == view_type::kGallery && info.line) {
            OpenPictureView(*info.line);
        } else if (type == view_type::kScenes && info.line && info.line->values.size() > 1) {
            // A scene set with at least two values starts its recollection at the second value,
            // passing the page number to return to.
            const std::string target = info.line->values[1];
            const int page = pageNumber_;
            if (links_.startRecollection) links_.startRecollection(target, page);
        } else if (type == view_type::kMusic) {
            // Clicking a track slot on a music page plays it, even a locked one.
            track_ = code;
            paused_ = false;
            if (links_.playMusic) links_.playMusic(code);
        }
        return ScreenPress::kConsumed;
    }
    const bool playing = links_.musicPlaying && links_.musicPlaying();
    switch (code) {
        case view_code::kNext:
        case view_code::kPrev: {
            const int step = code == view_code::kNext ? 1 : -1;
            if (type == view_type::kMusic) {
                // On a music page Next and Prev only move the selected track, skipping nothing and
                // playing nothing.
                StepTrack(step, false);
            } else {
                // Blocks cycle modulo setCount when it is positive, else the block count, with at
                // least 1. For example, Prev from block 0 of 3 gives (0 - 1 + 3) % 3 = 2.
                // ShowBlock clamps any setCount that exceeds the blocks.
                const int count =
                    std::max(1, page_->setCount > 0 ? page_->setCount
                                                    : static_cast<int>(page_->blocks.size()));
                ShowBlock((block_ + step + count) % count);
            }
            break;
        }
        case view_code::kExit:
            Sound(6);
            // Exit stops the music outright on a music page and fades it elsewhere.
            if (type == view_type::kMusic) {
                if (links_.playMusic) links_.playMusic(0);
            } else if (links_.fadeOutMusic) {
                links_.fadeOutMusic(kMusicFadeSpeed);
            }
            return ScreenPress::kBack;
        case view_code::kPause:
            // Pause stops playing music and remembers the pause. Pressed again while paused, it
            // restarts the same track.
            if (playing) {
                paused_ = true;
                if (links_.playMusic) links_.playMusic(0);
            } else if (paused_) {
                paused_ = false;
                if (links_.playMusic) links_.playMusic(track_);
            }
            break;
        case view_code::kPlay:
            // Play toggles: it stops playing music, and otherwise starts the selected track, or
            // track 1 when none is selected.
            if (playing) {
                if (links_.playMusic) links_.playMusic(0);
                paused_ = false;
            } else {
                if (track_ == 0) track_ = 1;
                paused_ = false;
                if (links_.playMusic) links_.playMusic(track_);
            }
            break;
        case view_code::kHide:
            hidden_ = true;
            break;
        case view_code::kTrackPrev:
        case view_code::kTrackNext:
            // These buttons skip locked tracks and start the new track at once.
            StepTrack(code == view_code::kTrackNext ? 1 : -1, true);
            if (links_.playMusic) links_.playMusic(track_);
            break;
        case view_code::kStop:
            paused_ = false;
            if (links_.playMusic) links_.playMusic(0);
            break;
        default:
            if (code >= view_code::kPageJump && code < view_code::kPageJump + 10) {
                const int page = code - view_code::kPageJump;
                // A jump to the page already shown, or to a missing page, does nothing.
                if (page != pageNumber_ && file_.Page(page)) {
                    OpenPage(page);
                    if (links_.opened)
                        links_.opened(page_->type != view_type::kMusic ? page_->music : -1);
                    if (characters_->open()) characters_->ShowSelection();
                }
            } else if (code > view_code::kTab && code <= view_code::kTab + kViewMaxTabs) {
                // A tab past the last block is ignored.
                if (code - view_code::kTab - 1 < static_cast<int>(page_->blocks.size()))
                    ShowBlock(code - view_code::kTab - 1);
            }
            break;
    }
    return ScreenPress::kConsumed;
}

void ViewerScreen::Release(int /*bits*/) {
    // Releases go to the character viewer whenever the screen is open, whether or not a character
    // page is shown.
    if (open_) characters_->Release();
}

bool ViewerScreen::Wheel(int delta) {
    // While open, every wheel turn is consumed, even when it changes nothing.
    if (!open_) return false;
    if (characters_->open()) {
        characters_->Wheel(delta);
        return true;
    }
    if (view_.active && view_.marker == ViewMarker::kFitWidth) {
        // Each notch zooms by 10 percent, between the fitted zoom and 100.
        view_.zoom = std::clamp(view_.zoom + (delta > 0 ? 10 : -10), view_.fittedZoom, 100);
        return true;
    }
    return true;
}

bool ViewerScreen::IsAnimating() const {
    if (!open_) return false;
    // Frames are needed while fades are pending, while a picture view with a marker is shown, or
    // while a track plays on a music page.
    if (characters_->open()) return characters_->IsAnimating();
    if (!fading_.empty()) return true;
    if (view_.active) return view_.marker != ViewMarker::kNone;
    return page_ && page_->type == view_type::kMusic && track_ > 0 && links_.musicPlaying &&
           links_.musicPlaying();
}

// ---- music ----

bool ViewerScreen::TrackLocked(int track) const {
    // Tracks absent from limitedTracks are never locked. A listed track unlocks only when its E
    // word is in range and set.
    auto it = file_.common.limitedTracks.find(track);
    if (it == file_.common.limitedTracks.end()) return false;
    return it->second < 0 || it->second >= static_cast<int>(kBankESize) ||
           !vars_.TestE(static_cast<size_t>(it->second));
}

// The highest slot with a position on the page, or 0 when there is none.
int ViewerScreen::HighestTrack() const {
    int highest = 0;
    for (int n = 1; n <= kViewMaxSets; ++n)
        if (page_ && page_->positions[static_cast<size_t>(n)].given) highest = n;
    return highest;
}

void ViewerScreen::StepTrack(int direction, bool skipLocked) {
    const int highest = HighestTrack();
    if (highest <= 0) return;
    // Without a selection the first step lands on track 1 going forward and on the highest track
    // going back. For example, with 5 tracks, 0 steps to 1 and 1 wraps to 5.
    int t = track_ < 1 ? (direction > 0 ? 0 : 1) : track_;
    // At most one full round is tried. When every track is locked, the round ends back on the
    // starting track.
    for (int i = 0; i < highest; ++i) {
        t += direction;
        if (t > highest) t = 1;
        if (t < 1) t = highest;
        if (!skipLocked || !TrackLocked(t)) break;
    }
    track_ = t;
}

// ---- the picture view ----

void ViewerScreen::OpenPictureView(const ViewSetLine& set) {
    // The view opens on the first seen variation, and closes at once if none is seen.
    ClosePictureView();
    view_.set = &set;
    view_.active = true;
    if (!ShowVariationFrom(0)) ClosePictureView();
}

bool ViewerScreen::ShowVariationFrom(int start) {
    const ViewSetLine& set = *view_.set;
    const int count = static_cast<int>(set.variations.size());
    // Variations without a flag, or with an unseen flag, are skipped. With the page's loop set, a
    // search that started past 0 gets a second pass from 0. For example, with only variations 0
    // and 2 seen, moving on from 2 wraps to 0.
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = start; i < count; ++i) {
            const size_t n = static_cast<size_t>(i);
            if (n >= set.flags.size() || !Seen(set.flags[n])) continue;
            FreeScreenPart(media_, view_.picture);
            view_.index = i;
            view_.name = set.variations[n].name;
            view_.marker = set.variations[n].marker;
            // A composed-picture loader, when linked, is preferred over the plain one.
            view_.picture = LoadScreenPart(
                media_,
                links_.loadComposedPicture ? links_.loadComposedPicture : links_.loadPicture,
                view_.name);
            PlacePicture();
            return true;
        }
        if (!page_->loop || start == 0) break;
        start = 0;
    }
    return false;
}

// An up-scrolling picture starts with its bottom edge on the screen's bottom, and a left-scrolling
// one with its right edge on the right edge.
void ViewerScreen::PlacePicture() {
    const int W = state_.screenWidth, H = state_.screenHeight;
    const int w = view_.picture.width, h = view_.picture.height;
    view_.x = 0;
    view_.y = 0;
    switch (view_.marker) {
        case ViewMarker::kUp:
            view_.y = H - h;
            break;
        case ViewMarker::kLeft:
            view_.x = W - w;
            break;
        case ViewMarker::kFitWidth:
            // The fitted zoom makes the width fit the screen, at most 100. For example, W 800 and
            // w 1600 give 50.
            view_.fittedZoom = w > 0 ? std::min(100, W * 100 / w) : 100;
            view_.zoom = view_.fittedZoom;
            break;
        default:
            break;
    }
}

void ViewerScreen::ClosePictureView() {
    // The picture is freed before view_ is reset, since the reset drops its handles and marks the
    // view inactive.
    FreeScreenPart(media_, view_.picture);
    view_ = PictureView{};
}

}  // namespace velt
