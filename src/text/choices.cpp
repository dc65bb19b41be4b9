/*
 * Shows a script's choice block as a column of buttons or through a click map, and turns mouse
 * presses into a taken branch. Open builds one Button per listed entry, each with pre-rendered
 * normal and highlighted text pictures drawn over the shared sys_sel and sys_sel2 backgrounds.
 * ChoiceHover and Press keep the hovered row and the blink countdown in pick_. DrawChoices draws
 * the rows and closes the list when the blink ends. While the game mode is the click-map mode,
 * Press and Close work on map_ and its own pick state instead.
 */
#include "text/choices.h"

#include <algorithm>

#include "game/game_state.h"
#include "script/state_words.h"
#include "script/variables.h"
#include "text/glyph_text.h"

namespace velt {

namespace {

// System sound numbers handed to the host for a pick and for a newly hovered row.
constexpr int kSoundPick = 3;
constexpr int kSoundHover = 4;
constexpr int kOpenTransition = 2;
constexpr int kDefaultSpacing = 20;
constexpr int kStandInWidth = 500, kStandInHeight = 40;

// Bytes of text that take room: colour tags "[C" + 3 hex digits + "]" take none.
int VisibleBytes(std::string_view text) {
    auto hex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    int n = 0;
    for (size_t i = 0; i < text.size();) {
        // A tag needs six bytes in all, so "[C0F0]Yes" counts as 3 visible bytes.
        if (i + 6 <= text.size() && text[i] == '[' && (text[i + 1] == 'C' || text[i + 1] == 'c') &&
            hex(text[i + 2]) && hex(text[i + 3]) && hex(text[i + 4]) && text[i + 5] == ']') {
            i += 6;
            continue;
        }
        ++n;
        ++i;
    }
    return n;
}

}  // namespace

ChoicePresenter::ChoicePresenter(MediaLayer& media, VariableStore& vars, GameState& state,
                                 const InstallationSettings& settings, PresenterHost host)
    : media_(media),
      vars_(vars),
      state_(state),
      settings_(settings),
      host_(std::move(host)),
      map_(media, vars, state, host_),
      choiceX_(settings.choiceX) {}

// The per-list pictures go first; the shared backgrounds' buffers outlive FreeList and are only
// released here.
ChoicePresenter::~ChoicePresenter() {
    FreeList();
    for (MapPicture* p : {&sel_, &sel2_}) {
        if (p->image >= 0) media_.DeleteImage(p->image);
        if (p->buffer >= 0) media_.DeletePixelBuffer(p->buffer);
    }
}

int ChoicePresenter::CellWidth() const {
    // Falls back from the window's character width to the message font size to 24, then adds 4, so
    // a 24-pixel font gives a 28-pixel cell.
    const int w = settings_.windowNormal.charWidth > 0 ? settings_.windowNormal.charWidth
                  : settings_.messageFontSize > 0      ? settings_.messageFontSize
                                                       : 24;
    return w + 4;
}

void ChoicePresenter::LoadButtonPictures() {
    // Runs once per presenter; later opens only rebuild the images from the kept buffers.
    if (buttonPicturesLoaded_) return;
    buttonPicturesLoaded_ = true;
    auto load = [this](std::string_view name) {
        MapPicture p;
        if (!host_.loadPicture) return p;
        p.buffer = host_.loadPicture(name);
        // A picture whose size cannot be read is deleted and treated as absent.
        if (p.buffer >= 0 && media_.GetPixelBufferSize(p.buffer, &p.width, &p.height) != 0) {
            media_.DeletePixelBuffer(p.buffer);
            p = {};
        }
        return p;
    };
    sel_ = load("sys_sel");
    sel2_ = load("sys_sel2");
    if (!sel_.present()) {
        sel_.buffer = host_.makeFramedBox ? host_.makeFramedBox(kStandInWidth, kStandInHeight) : -1;
        if (sel_.buffer < 0) {
            sel_.buffer = media_.CreatePixelBuffer(kStandInWidth, kStandInHeight);
            // Last resort is a half-transparent dark grey box.
            media_.FillPixelBuffer(sel_.buffer, 64, 64, 64, 128);
        }
        sel_.width = kStandInWidth;
        sel_.height = kStandInHeight;
    }
}

void ChoicePresenter::MakeTextPictures(Button& b, int width, int height) {
    GlyphWriter* writer = host_.glyphs ? host_.glyphs() : nullptr;
    // Without a glyph writer both pictures stay absent, and DrawChoices then writes the text with
    // DrawTextSimple.
    if (!writer) return;
    const int cell = CellWidth();
    // Each byte takes half a cell, so "Yes" in a 28-pixel cell needs 3 * 28 / 2 = 42 pixels; text
    // that does not fit leaves the picture blank but still gives it an image, so no text is drawn
    // for that row.
    const bool fits = VisibleBytes(b.text) * cell / 2 <= width;
    // Only the low 24 bits of the colour words reach the writer.
    const uint32_t colours[2] = {
        static_cast<uint32_t>(vars_.S(sword::kChoiceTextColour)) & 0xFFFFFF,
        static_cast<uint32_t>(vars_.S(sword::kChoiceHoverColour)) & 0xFFFFFF};
    MapPicture* pictures[2] = {&b.normal, &b.highlighted};
    for (int k = 0; k < 2; ++k) {
        MapPicture& p = *pictures[k];
        p.buffer = media_.CreatePixelBuffer(width, height);
        // A failed buffer leaves just this variant absent.
        if (p.buffer < 0) continue;
        p.width = width;
        p.height = height;
        media_.FillPixelBuffer(p.buffer, 0, 0, 0, 0);
        if (fits)
            writer->DrawCentredText(b.text, settings_.choiceTextY, cell,
                                    PixelView{media_.GetPixelBufferData(p.buffer), width, height},
                                    colours[k]);
        p.image = media_.CreateImageFromPixels(p.buffer);
    }
}

bool ChoicePresenter::NothingToPick(size_t entries) const {
    // No entries counts as nothing to pick only when the host offers no cancel.
    return entries == 0 && !(host_.hasCancel && host_.hasCancel());
}

void ChoicePresenter::SkipBlock(const ChoiceBlockState& block) {
    // The block's closing record lowers the block depth again.
    if (block.blockEnd != 0 && host_.continueAt) host_.continueAt(block.blockEnd);
}

void ChoicePresenter::Open(const ChoiceBlockState& block) {
    FreeList();
    const size_t n = std::min(block.listed.size(), static_cast<size_t>(kMaxShownEntries));
    // With nothing to pick the script jumps past the block, and no transition or mode change
    // happens.
    if (NothingToPick(n)) {
        SkipBlock(block);
        return;
    }
    if (host_.startTransition) host_.startTransition(kOpenTransition);

    LoadButtonPictures();
    // FreeList deleted these images but kept their buffers, so they are rebuilt here.
    for (MapPicture* p : {&sel_, &sel2_})
        if (p->present() && p->image < 0) p->image = media_.CreateImageFromPixels(p->buffer);
    const int w = sel_.width, h = sel_.height;

    const int screenW = state_.screenWidth > 0 ? state_.screenWidth : settings_.screenWidth;
    const int screenH = state_.screenHeight > 0 ? state_.screenHeight : settings_.screenHeight;
    int centre = settings_.choiceCentreY;
    // A zero setting centres the list on half the window's top edge while the window is shown,
    // else on half the screen height.
    if (centre == 0)
        centre =
            vars_.S(sword::kWindowShown) != 0 ? settings_.windowNormal.windowY / 2 : screenH / 2;
    // Computed once from the first button width and kept for later opens.
    if (choiceX_ == 0) choiceX_ = (screenW - w) / 2;
    const int gap = settings_.choiceSpacing != 0 ? settings_.choiceSpacing : kDefaultSpacing;
    const int count = static_cast<int>(n);

    buttons_.resize(n);
    for (int i = 0; i < count; ++i) {
        Button& b = buttons_[static_cast<size_t>(i)];
        b.text = block.listed[static_cast<size_t>(i)].text;
        // With h = 40, gap = 20, three entries and centre 300, the offset is 60 * 3 / 2 = 90, so
        // the tops are 210, 270 and 330.
        const int top = centre + (h + gap) * i - (h + gap) * count / 2;
        b.rect = {choiceX_, top, choiceX_ + w, top + h};
        MakeTextPictures(b, w, h);
    }

    if (vars_.G(gword::kPointerToChoice) != 0 && !buttons_.empty()) {
        const PickRect& r = buttons_.front().rect;
        // Rects have no screen offset, so it is added to put the pointer just inside the first
        // button.
        media_.SetMousePosition(state_.screenOffsetX + r.left + 1,
                                state_.screenOffsetY + r.top + 1);
    }
    pick_ = {};
    state_.gameMode = mode::kChoice;
    if (host_.autoSave) host_.autoSave();
}

void ChoicePresenter::OpenClickMap(std::string_view name, const ChoiceBlockState& block) {
    if (!map_.Open(name)) return SkipBlock(block);
    const auto& entries = map_.entries();
    const size_t pickable = static_cast<size_t>(std::count_if(
        entries.begin(), entries.end(), [](const ClickMap::Entry& e) { return e.enabled; }));
    if (NothingToPick(pickable)) {
        map_.Close();
        SkipBlock(block);
    }
}

// Hover numbers are 1-based with 0 for none, and the hover does not change while a pick blinks.
void ChoicePresenter::ChoiceHover() {
    if (pick_.countdown > 0) return;
    int found = 0;
    for (size_t k = 0; k < buttons_.size(); ++k) {
        if (buttons_[k].rect.Contains(state_.mouseX, state_.mouseY)) {
            found = static_cast<int>(k) + 1;
            break;
        }
    }
    if (found == pick_.hover) return;
    pick_.hover = found;
    // The sound plays only when the pointer enters a different row, not when it leaves all rows.
    if (found != 0 && host_.playSystemSound) host_.playSystemSound(kSoundHover);
}

bool ChoicePresenter::ClickMapHover() {
    map_.UpdateHover();
    return map_.active();
}

// Returns whether the press was consumed.
bool ChoicePresenter::Press(int bits) {
    const bool onMap = state_.gameMode == mode::kClickMap;
    PickState& p = onMap ? map_.pick() : pick_;
    const bool left = (bits & kMouseLeft) != 0, right = (bits & kMouseRight) != 0;
    // Taking a branch returns the game mode to 1, so the one to close is known from here.
    auto close = [this, onMap] { onMap ? CloseClickMap() : CloseChoices(); };

    if (p.countdown > 0) {
        if (right) {
            p.countdown = 0;  // the list stays for another pick
        } else if (left) {
            close();  // the script goes on at the branch already taken
        }
        return left || right;
    }
    if (right) {
        // A right click outside a blink closes the list only when the host accepts the cancel.
        if (!host_.takeCancel || !host_.takeCancel()) return false;
        close();
        return true;
    }
    if (!left || p.hover == 0) return false;
    // A button's hover number is its listed index plus one; the map translates its own hover
    // number and may give a negative index for none.
    const int listed = onMap ? map_.ListedChoice(p.hover) : p.hover - 1;
    if (listed < 0) return false;
    if (host_.playSystemSound) host_.playSystemSound(kSoundPick);
    p.selection = p.hover;
    if (host_.takeChoice) host_.takeChoice(static_cast<size_t>(listed));
    // The mode is set again after takeChoice so the list keeps showing while it blinks; a zero
    // countdown closes at once.
    p.countdown = SelectionCountdownFrames(vars_.S(sword::kSelectionEffect));
    if (p.countdown > 0)
        state_.gameMode = onMap ? mode::kClickMap : mode::kChoice;  // stays while it blinks
    else
        close();
    return true;
}

void ChoicePresenter::Close() {
    // The current game mode decides which of the two presentations is shut.
    if (state_.gameMode == mode::kClickMap)
        CloseClickMap();
    else
        CloseChoices();
}

void ChoicePresenter::DrawChoices() {
    const int effect = vars_.S(sword::kSelectionEffect);
    // The blink hides only the texts; the button backgrounds keep being drawn.
    const bool textsHidden = pick_.countdown > 0 && SelectionBlinkHidden(pick_.countdown, effect);
    const int x0 = state_.screenOffsetX, y0 = state_.screenOffsetY;
    media_.SetBlendMode(0, 255);
    for (size_t k = 0; k < buttons_.size(); ++k) {
        const Button& b = buttons_[k];
        const bool hovered = pick_.hover == static_cast<int>(k) + 1;
        const ImageHandle button = hovered && sel2_.image >= 0 ? sel2_.image : sel_.image;
        if (button >= 0) media_.DrawImage(x0 + b.rect.left, y0 + b.rect.top, button, true);
        if (textsHidden) continue;
        const MapPicture& text = hovered ? b.highlighted : b.normal;
        if (text.image >= 0) {
            media_.DrawImage(x0 + b.rect.left, y0 + b.rect.top, text.image, true);
        } else if (!text.present()) {
            const uint32_t colour = static_cast<uint32_t>(
                vars_.S(hovered ? sword::kChoiceHoverColour : sword::kChoiceTextColour));
            media_.DrawTextSimple(x0 + b.rect.left + 8, y0 + b.rect.top + settings_.choiceTextY,
                                  b.text, colour);
        }
    }
    // The countdown falls once per drawn frame, so the blink length is counted in draws.
    if (pick_.countdown > 0 && --pick_.countdown == 0) CloseChoices();
}

void ChoicePresenter::DrawClickMap() {
    map_.Draw();
}

void ChoicePresenter::FreeList() {
    for (Button& b : buttons_) {
        for (MapPicture* p : {&b.normal, &b.highlighted}) {
            if (p->image >= 0) media_.DeleteImage(p->image);
            if (p->buffer >= 0) media_.DeletePixelBuffer(p->buffer);
        }
    }
    buttons_.clear();
    // Only the shared images are dropped here; their buffers stay for the next Open and are freed
    // by the destructor.
    for (MapPicture* p : {&sel_, &sel2_}) {
        if (p->image >= 0) media_.DeleteImage(p->image);
        p->image = -1;
    }
    pick_ = {};
}

void ChoicePresenter::CloseChoices() {
    FreeList();
    // Skip mode ends with the choice unless the keep-skip word is set; the mirror word is cleared
    // with it.
    if (vars_.G(gword::kKeepSkipAfterChoice) == 0) {
        state_.skipMode = 0;
        vars_.SetS(sword::kSkipMirror, 0);
    }
    if (host_.endTextPage) host_.endTextPage();
    state_.gameMode = mode::kScript;
}

void ChoicePresenter::RestoreChoiceImages() {
    // Pictures without a buffer or without an image are left alone; every other one gets a new
    // image made from its kept pixels.
    auto remake = [this](MapPicture& p) {
        if (!p.present() || p.image < 0) return;
        media_.DeleteImage(p.image);
        p.image = media_.CreateImageFromPixels(p.buffer);
    };
    remake(sel_);
    remake(sel2_);
    for (Button& b : buttons_) {
        remake(b.normal);
        remake(b.highlighted);
    }
    map_.RestoreImages();
}

}  // namespace velt
