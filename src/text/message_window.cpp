/*
 * Runs the message window: it loads the window's pictures, keeps the current layout (window, text
 * and plate positions, columns, rows and character size) in S variable words for one of three
 * modes, fades the window in and out, and draws it once per frame. It owns the MessageText object,
 * passes message lines to it, and sets four of its hooks so that laying out text can open the
 * window, redraw the name plate, feed the automatic-mode wait and read the text speed. Each drawn
 * frame runs in a fixed order: EnsureLayout, one fade step, the frame picture, the text reveal,
 * the face, the overlay pictures, the name plate, then the quick buttons. The quick buttons keep
 * per-button states (pressed 2, hovered 1, idle 0, negative is skipped), which UpdateButtonHover
 * and ClickButtons set and DrawQuickButtons reads.
 */
#include "text/message_window.h"

#include <algorithm>
#include <cstdio>

#include "base/sjis.h"
#include "game/game_state.h"
#include "game/installation_settings.h"
#include "script/state_words.h"
#include "script/variables.h"
#include "text/glyph_system.h"

namespace velt {
namespace {

// System sound number passed to the host when the pointer moves onto a different quick button.
constexpr int kSoundHover = 4;

// The size of "win_parts" stand-in when the game has none.
constexpr int kPartsFallbackSize = 48;

}  // namespace

// Whole frames in a fade of `millis` milliseconds, e.g. 1000 gives 16 and 500 gives 8. Anything
// under 120 ms gives fewer than 2 frames, which OpenWindow and CloseWindow treat as instant.
int FadeFrames(int millis) {
    return millis / 60;
}

// E.g. count 45 at speed 3: (45 / 15 + 5) * 4 = 32 frames.
int AutoWaitFrames(int count, int speed) {
    return (count / 15 + 5) * (speed + 1);
}

// Inverts the 0-255 setting into 16 steps, so a higher setting gives a smaller multiplier and a
// shorter wait: 255 gives 1, 0 gives 255 / 16 + 1 = 16.
int AutoSpeedFromSetting(int setting) {
    return (255 - std::clamp(setting, 0, 255)) / 16 + 1;
}

// Maps an animation step to a strip frame. With ping-pong and 4 frames the steps 0..5 give frames
// 0,1,2,3,2,1 (step 4: 8 - 4 - 2 = 2). A count below 1 always gives frame 0.
int ClickIconFrame(int step, int count, bool pingPong) {
    if (count < 1) return 0;
    if (!pingPong || step < count) return step;
    return count * 2 - step - 2;
}

// The MessageText object gets the same engine references. Only four of its hooks are set here, and
// each one calls back into this window.
TextWindow::TextWindow(MediaLayer& media, VariableStore& vars, GameState& state,
                       GlyphSystem& glyphs, const InstallationSettings& settings,
                       TextWindowHost& host)
    : media_(media),
      vars_(vars),
      state_(state),
      glyphs_(glyphs),
      settings_(settings),
      host_(host),
      text_(std::make_unique<MessageText>(media, vars, state, glyphs, settings)) {
    MessageTextHooks& hooks = text_->hooks();
    hooks.openWindowNow = [this] { OpenWindow(0); };
    hooks.namePlateChanged = [this] { RedrawNamePlate(); };
    hooks.lineLaidOut = [this](int count) { LineLaidOut(count); };
    hooks.textSpeed = [this] { return TextSpeed(); };
}

// Glyph images go first, then every window picture, while the media layer still exists.
TextWindow::~TextWindow() {
    text_->ReleaseGlyphs();
    FreeAll();
}

int TextWindow::S(size_t n) const {
    return vars_.S(n);
}
void TextWindow::SetS(size_t n, int value) {
    vars_.SetS(n, value);
}

// ---------------------------------------------------------------------------------------------
// Pictures and layout

TextWindow::Picture TextWindow::LoadPicture(std::string_view name) {
    // The host returns a pixel-buffer handle, and a negative one gives an empty Picture. If making
    // the image fails, the buffer is freed too, so callers only need to test `image` (or `buffer`)
    // for >= 0.
    Picture p;
    p.buffer = host_.LoadPicture(name);
    if (p.buffer < 0) return Picture{};
    media_.GetPixelBufferSize(p.buffer, &p.width, &p.height);
    p.image = media_.CreateImageFromPixels(p.buffer);
    if (p.image < 0) FreePicture(p);
    return p;
}

// Deletes only the handles that exist, then resets the picture, so freeing twice does nothing
// more.
void TextWindow::FreePicture(Picture& p) {
    if (p.image >= 0) media_.DeleteImage(p.image);
    if (p.buffer >= 0) media_.DeletePixelBuffer(p.buffer);
    p = Picture{};
}

void TextWindow::FreeAll() {
    for (Picture* p : {&window_, &overText_, &faceFrame_, &plateFrame_, &clickIcon_, &parts_,
                       &plate_, &indicator_, &indicator2_})
        FreePicture(*p);
    for (QuickButton& b : buttons_) {
        FreePicture(b.normal);
        FreePicture(b.hover);
        FreePicture(b.pressed);
    }
    if (cover_ >= 0) media_.DeleteImage(cover_);
    cover_ = -1;
}

// Used after the media layer dropped its images: each picture gets a new image from the buffer it
// kept, and a picture without a buffer gets -1.
void TextWindow::RemakeImages() {
    auto remake = [&](Picture& p) {
        p.image = p.buffer >= 0 ? media_.CreateImageFromPixels(p.buffer) : -1;
    };
    for (Picture* p : {&window_, &overText_, &faceFrame_, &plateFrame_, &clickIcon_, &parts_,
                       &plate_, &indicator_, &indicator2_})
        remake(*p);
    for (QuickButton& b : buttons_) {
        remake(b.normal);
        remake(b.hover);
        remake(b.pressed);
    }
    cover_ = -1;  // read from its file, not kept: the cover closes with the next click anyway
    text_->RemakeGlyphImages();
}

// Reloads every part picture. The window picture itself comes later, from SetWindowMode.
void TextWindow::LoadWindowParts() {
    FreeAll();
    overText_ = LoadPicture("sys_tw2");
    faceFrame_ = LoadPicture("sys_tw_face");
    plateFrame_ = LoadPicture("sys_np");
    clickIcon_ = LoadPicture("sys_clickw");
    parts_ = LoadPicture("win_parts");
    // Without "win_parts", a translucent grey 48 × 48 buffer lets MakeFramedBox still produce
    // boxes (thirds of 16 pixels).
    if (parts_.buffer < 0) {
        parts_.buffer = media_.CreatePixelBuffer(kPartsFallbackSize, kPartsFallbackSize);
        if (parts_.buffer >= 0) {
            media_.FillPixelBuffer(parts_.buffer, 64, 64, 64, 128);
            parts_.width = parts_.height = kPartsFallbackSize;
        }
    }

    // Buttons are named SYS_QB01A, SYS_QB01B, and so on, and take their positions from the
    // settings. Only a button whose normal picture loaded gets state 0. Drawing, hit tests and
    // targets skip any negative state.
    for (int i = 0; i < kQuickButtons; ++i) {
        char base[16];
        std::snprintf(base, sizeof base, "SYS_QB%02d", i + 1);
        QuickButton& b = buttons_[static_cast<size_t>(i)];
        b = QuickButton{};
        b.x = settings_.quickButtons[static_cast<size_t>(i)].first;
        b.y = settings_.quickButtons[static_cast<size_t>(i)].second;
        b.normal = LoadPicture(std::string(base) + "A");
        if (b.normal.image < 0) continue;  // a button without its picture does not exist
        b.hover = LoadPicture(std::string(base) + "B");  // drawn with button type 0 only
        b.pressed = LoadPicture(std::string(base) + "C");
        b.state = 0;
    }
    // The indicators of button type 1 (the type is known only once the system layout is read).
    indicator_ = LoadPicture("SYS_QB_ON");
    indicator2_ = LoadPicture("SYS_QB_ON2");
    hovered_ = 0;

    // mode_ -1 makes SetWindowMode(0) pass its same-mode check, so the layout words and window
    // picture are always rebuilt.
    mode_ = -1;
    SetWindowMode(0);
    text_->ClearPage();
    pageCount_ = 0;
}

// Returns -1 while tinting is off, otherwise the colour packed as 0xRRGGBB (red 255, green 128,
// blue 0 gives 0xFF8000). -1 can never equal a packed value, so EnsureLayout's comparison notices
// any switch on or off.
int TextWindow::TintKey() const {
    if (!vars_.G(gword::kWindowTint)) return -1;
    return (vars_.G(gword::kWindowBlue) & 0xFF) | (vars_.G(gword::kWindowGreen) & 0xFF) << 8 |
           (vars_.G(gword::kWindowRed) & 0xFF) << 16;
}

// The key is recorded even when there is nothing to tint, so that EnsureLayout does not reload
// every frame. Every pixel's blue, green and red bytes are overwritten and its fourth byte is
// kept, so the tinted window keeps only the shape given by that byte.
void TextWindow::TintWindowPicture() {
    tintKey_ = TintKey();
    if (window_.buffer < 0 || tintKey_ < 0) return;
    uint8_t* p = media_.GetPixelBufferData(window_.buffer);
    if (!p) return;
    const uint8_t blue = static_cast<uint8_t>(tintKey_);
    const uint8_t green = static_cast<uint8_t>(tintKey_ >> 8);
    const uint8_t red = static_cast<uint8_t>(tintKey_ >> 16);
    const size_t pixels = static_cast<size_t>(window_.width) * static_cast<size_t>(window_.height);
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        p[0] = blue;
        p[1] = green;
        p[2] = red;
    }
    media_.UpdateImageFromPixels(window_.image, window_.buffer);
}

// Mode 1 (full screen) has no window picture. Mode 2 has one only after SetCustomWindow named a
// picture. The window size follows whatever picture was loaded.
void TextWindow::LoadWindowPicture() {
    FreePicture(window_);
    if (mode_ == 0) window_ = LoadPicture("sys_tw");
    if (mode_ == 2 && !customPicture_.empty()) window_ = LoadPicture(customPicture_);
    TintWindowPicture();
    windowWidth_ = window_.width;
    windowHeight_ = window_.height;
}

// Values outside 0-2 are ignored. The layout words are written before the plate redraw, so the
// plate uses the new character width.
void TextWindow::SetWindowMode(int mode, bool force) {
    if (mode < 0 || mode > 2) return;
    if (mode == mode_ && !force) return;
    mode_ = mode;
    ApplyLayoutWords();
    LoadWindowPicture();
    RedrawNamePlate();
}

// Writes the layout words for mode_. Mode 1 leaves the plate and icon words as they were, and mode
// 2 leaves the column and row words as they were.
void TextWindow::ApplyLayoutWords() {
    SetS(sword::kWindowLayoutMode, mode_);
    const MessageWindowLayout& normal = settings_.windowNormal;
    const MessageWindowLayout& full = settings_.windowFull;
    // Columns and rows, worked out from the text area when the settings ask for it.
    auto columns = [&](const MessageWindowLayout& l) {
        // With automatic layout, e.g. a 640-pixel area with 24-pixel characters gives 640 / 24 - 1
        // = 25 columns.
        return settings_.autoTextLayout && l.charWidth > 0 ? l.textAreaWidth / l.charWidth - 1
                                                           : l.columns;
    };
    auto rows = [&](const MessageWindowLayout& l) {
        // E.g. a 130-pixel area with 30-pixel lines gives (130 - 10) / 30 = 4 rows.
        return settings_.autoTextLayout && l.lineHeight > 0 ? (l.textAreaHeight - 10) / l.lineHeight
                                                            : l.rows;
    };
    // Each X word is followed by its Y word (or width by height, columns by rows), so a pair is
    // written as n and n + 1.
    auto set2 = [&](size_t n, int a, int b) {
        SetS(n, a);
        SetS(n + 1, b);
    };
    switch (mode_) {
        case 0:
            set2(sword::kWindowX, normal.windowX, normal.windowY);
            set2(sword::kTextX, normal.textX, normal.textY);
            set2(sword::kTextWidth, normal.textAreaWidth, normal.textAreaHeight);
            set2(sword::kColumns, columns(normal), rows(normal));
            set2(sword::kCharWidth, normal.charWidth, normal.lineHeight);
            set2(sword::kPlateX, settings_.namePlate.words[2], settings_.namePlate.words[3]);
            break;
        case 1:
            set2(sword::kWindowX, 0, 0);
            set2(sword::kTextX, full.textX, full.textY);
            set2(sword::kTextWidth, full.textAreaWidth, full.textAreaHeight);
            set2(sword::kColumns, columns(full), rows(full));
            set2(sword::kCharWidth, full.charWidth, full.lineHeight);
            break;
        case 2: {
            // The custom words hold window X/Y, text X/Y, text width/height and plate X/Y in that
            // order, as SetCustomWindow stored them.
            const size_t c = sword::kCustomWindow;
            set2(sword::kWindowX, S(c), S(c + 1));
            set2(sword::kTextX, S(c + 2), S(c + 3));
            set2(sword::kTextWidth, S(c + 4), S(c + 5));
            set2(sword::kCharWidth, normal.charWidth, normal.lineHeight);
            set2(sword::kPlateX, S(c + 6), S(c + 7));
            set2(sword::kIconX, S(sword::kCustomIconX), S(sword::kCustomIconY));
            break;
        }
        default:
            break;
    }
}

// Called before layout and before drawing. It picks up a mode word changed outside this class,
// layout words that were cleared, and a changed tint, which reloads the picture.
void TextWindow::EnsureLayout() {
    const int wanted = S(sword::kWindowLayoutMode);
    if (wanted != mode_ && wanted >= 0 && wanted <= 2) {
        SetWindowMode(wanted, true);
        return;
    }
    if (mode_ < 0) return;
    const int charWidth =
        mode_ == 1 ? settings_.windowFull.charWidth : settings_.windowNormal.charWidth;
    if (S(sword::kCharWidth) == 0 && charWidth != 0) {
        // The words were cleared (a new game): the columns, rows and positions come back too. In
        // mode 2 the custom values went with them, so the window returns to the normal layout.
        if (mode_ == 2) {
            SetWindowMode(0, true);
        } else {
            ApplyLayoutWords();
            RedrawNamePlate();
        }
    }
    if (TintKey() != tintKey_) LoadWindowPicture();
}

// v[0] to v[kCustomWindowCount - 1] go to the custom words. v[8] and v[9] give the click icon
// position.
void TextWindow::SetCustomWindow(std::string_view picture, const std::array<int, 10>& v) {
    customPicture_ = std::string(picture);
    for (size_t i = 0; i < sword::kCustomWindowCount; ++i) SetS(sword::kCustomWindow + i, v[i]);
    SetS(sword::kCustomIconX, v[8]);
    SetS(sword::kCustomIconY, v[9]);
    SetWindowMode(2);
}

// Builds a box of any size from the parts picture split into thirds (f × e cells). The caller owns
// the returned buffer. Returns -1 on a bad size, on parts smaller than 3 pixels, or when the
// buffer cannot be made. Edge pieces are tiled in f or e steps, and any overrun into the corners
// is covered because the corners are copied last.
PixelBufferHandle TextWindow::MakeFramedBox(int width, int height) {
    if (parts_.buffer < 0 || width <= 0 || height <= 0) return -1;
    const int c = parts_.width, d = parts_.height;
    const int f = c / 3, e = d / 3;
    if (f <= 0 || e <= 0) return -1;
    const PixelBufferHandle box = media_.CreatePixelBuffer(width, height);
    if (box < 0) return -1;
    media_.FillPixelBuffer(box, 0, 0, 0, 0);
    const PixelBufferHandle src = parts_.buffer;
    auto copy = [&](int x, int y, int x1, int y1, int x2, int y2) {
        media_.BlitPixelBuffer(src, x1, y1, x2 - x1, y2 - y1, box, x, y);
    };
    // The inner area from the 8 × 8 block at (8, 8), then the edges, then the corners on top.
    for (int y = e; y < height - e; y += e)
        for (int x = f; x < width - f; x += f) copy(x, y, 8, 8, 16, 16);
    for (int x = f; x < width - f; x += f) {
        copy(x, 0, f, 0, 2 * c / 3, e);
        copy(x, height - e, f, 2 * d / 3, 2 * c / 3, d);
    }
    for (int y = e; y < height - e; y += e) {
        copy(0, y, 0, e, f, 2 * d / 3);
        copy(width - f, y, 2 * c / 3, e, c, 2 * d / 3);
    }
    copy(0, 0, 0, 0, f, e);
    copy(width - f, 0, c - f, 0, c, e);
    copy(0, height - e, 0, d - e, f, d);
    copy(width - f, height - e, c - f, d - e, c, d);
    return box;
}

// ---------------------------------------------------------------------------------------------
// Fades

void TextWindow::OpenWindow(int millis) {
    // An already shown window stays as it is. A fade starts from the current level_, so an open
    // that arrives during a close fade continues from the level already reached. The shown word is
    // set only when the fade ends in DrawMessageWindow.
    if (S(sword::kWindowShown)) return;
    const int n = FadeFrames(millis);
    if (n < 2 || state_.skipMode) {
        SetS(sword::kWindowShown, 1);
        level_ = kFadeFull;
        fadeFrames_ = 0;
        return;
    }
    // Integer division can leave a remainder short of the target, and the last fade frame snaps to
    // fadeTarget_.
    fadeDelta_ = (kFadeFull - level_) / n;
    fadeFrames_ = n;
    fadeTarget_ = kFadeFull;
}

// Jumps straight to fully shown or fully hidden and cancels any running fade.
void TextWindow::SetShown(bool shown) {
    SetS(sword::kWindowShown, shown ? 1 : 0);
    level_ = shown ? kFadeFull : 0;
    fadeFrames_ = 0;
}

void TextWindow::CloseWindow(int millis) {
    // The shown word is cleared at once, so the rest of the engine treats the window as hidden
    // while it fades out. Drawing continues because fading() stays true.
    if (!S(sword::kWindowShown) && !fading()) return;
    SetS(sword::kWindowShown, 0);
    const int n = FadeFrames(millis);
    if (n < 2 || state_.skipMode) {
        level_ = 0;
        fadeFrames_ = 0;
        return;
    }
    fadeDelta_ = -level_ / n;
    fadeFrames_ = n;
    fadeTarget_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Text, name plate and the automatic-mode wait

void TextWindow::AddMessageLine(std::string_view sjis, uint32_t colour) {
    // Brings the column and row words up to date before MessageText lays out the line.
    EnsureLayout();
    text_->AddMessageLine(sjis, colour);
}

void TextWindow::SetSpeaker(std::string_view sjis, uint32_t colour) {
    // The speaker colour is kept as 24-bit 0xRRGGBB. An empty name sets plate state 0, which hides
    // the plate.
    speakerColour_ = colour & 0xFFFFFFu;
    text_->SetSpeakerName(sjis);
    text_->SetNamePlateState(sjis.empty() ? 0 : 1);
    RedrawNamePlate();
}

void TextWindow::PutPageAside() {
    // A second put-aside is ignored, so the saved colour and page count stay those of the real
    // page.
    if (text_->pageAside()) return;
    asideSpeakerColour_ = speakerColour_;
    asidePageCount_ = pageCount_;
    text_->PutPageAside();
}

void TextWindow::ShowInstead(const std::vector<std::string>& lines, std::string_view speaker,
                             uint32_t colour) {
    text_->ShowLinesInstead(colour & 0xFFFFFFu, lines);
    SetSpeaker(speaker, colour);
}

// Restores the speaker colour and page count that this window keeps for itself. MessageText
// restores the rest.
void TextWindow::BringPageBack() {
    if (!text_->pageAside()) return;
    speakerColour_ = asideSpeakerColour_;
    pageCount_ = asidePageCount_;
    text_->BringPageBack();
}

// Renders the speaker name into a transparent plate buffer. The buffer is recreated only when the
// plate size changes.
void TextWindow::RedrawNamePlate() {
    const std::string& name = text_->speakerName();
    const int cw = S(sword::kCharWidth);
    int pw = settings_.namePlate.words[4], ph = settings_.namePlate.words[5];
    // Without a plate size in the settings the plate is wide enough for twelve characters.
    if (pw <= 0 || ph <= 0) {
        // E.g. with 24-pixel characters the plate is 288 × 48.
        pw = std::max(cw, 8) * 12;
        ph = std::max(cw, 8) + 24;
    }
    pw = std::min(pw, 4096);
    ph = std::min(ph, 1024);
    if (plate_.buffer < 0 || plate_.width != pw || plate_.height != ph) {
        FreePicture(plate_);
        plate_.buffer = media_.CreatePixelBuffer(pw, ph);
        if (plate_.buffer < 0) return;
        plate_.width = pw;
        plate_.height = ph;
    }
    media_.FillPixelBuffer(plate_.buffer, 0, 0, 0, 0);
    if (!name.empty() && glyphs_.ready() && cw > 0) {
        PixelView view{media_.GetPixelBufferData(plate_.buffer), pw, ph};
        const int length = static_cast<int>(name.size());
        // Centring counts bytes as half cells, so length * cw / 4 is half the text width. For
        // example, pw 288, a 6-byte name and cw 24 give x = 144 - 36 - 12 = 96.
        int x = settings_.namePlate.centred ? pw / 2 - length * cw / 4 - cw / 2 : 0;
        GlyphWriter& writer = glyphs_.writer();
        for (size_t i = 0; i < name.size();) {
            const uint8_t lead = static_cast<uint8_t>(name[i]);
            // A lead byte at the very end of the name has no trail byte, so it is drawn as a
            // single-byte code.
            const bool wide = IsSjisLeadByte(lead) && i + 1 < name.size();
            const uint16_t code =
                wide ? static_cast<uint16_t>(lead << 8 | static_cast<uint8_t>(name[i + 1])) : lead;
            if (view.data) writer.DrawSizedGlyph(code, speakerColour_, x, 0, cw, view);
            x += wide ? cw : cw / 2;
            i += wide ? 2 : 1;
        }
    }
    if (plate_.image < 0)
        plate_.image = media_.CreateImageFromPixels(plate_.buffer);
    else
        media_.UpdateImageFromPixels(plate_.image, plate_.buffer);
}

int TextWindow::AutoSpeed() {
    const int s = vars_.G(gword::kAutoSpeed);
    // The host may map the setting word to another value. Without that mapping the word itself is
    // used.
    if (auto value = host_.AutoSpeedValue(s)) return AutoSpeedFromSetting(*value);
    return AutoSpeedFromSetting(s);
}

// This is the MessageText text-speed hook: the host's mapped value or the raw word, clamped to
// 0-255.
int TextWindow::TextSpeed() {
    const int s = vars_.G(gword::kTextSpeed);
    if (auto value = host_.TextSpeedValue(s)) return std::clamp(*value, 0, 255);
    return std::clamp(s, 0, 255);
}

void TextWindow::AutoWait(int count) {
    // The auto-mode value is passed as the speed, so a larger value lengthens the wait. Outside
    // automatic mode nothing is set.
    if (state_.autoMode) state_.autoCountdown = AutoWaitFrames(count, state_.autoMode);
}

// In page-wise mode the counts are summed until PageWaitReached. Otherwise each line sets a new
// countdown that replaces the previous one.
void TextWindow::LineLaidOut(int count) {
    if (settings_.pageWaitMode != 0)
        pageCount_ += count;
    else
        AutoWait(count);
}

// Starts a fresh page sum and restarts the click icon at its first frame.
void TextWindow::PageWaitReached() {
    if (settings_.pageWaitMode != 0) AutoWait(pageCount_);
    pageCount_ = 0;
    iconStep_ = iconTick_ = 0;
}

// A click wait uses a fixed count of 20, i.e. 6 * (speed + 1) frames. A line wait also restarts
// the page sum, so the next wait counts only the text after it.
void TextWindow::ClickWaitReached(bool lineWait) {
    AutoWait(20);
    if (lineWait) pageCount_ = 0;
}

void TextWindow::EndTextPage() {
    text_->ClearPage();
}

void TextWindow::CompleteTyping() {
    // Typing that automatic mode handed back (2) runs to its end by itself.
    if (state_.textTyping == 1) text_->CompleteReveal();
}

void TextWindow::ReleaseClickWait() {
    // Acts only while MessageText is stopped at an in-text click wait.
    if (text_->clickWaitPending()) text_->FireNextEvent();
}

void TextWindow::HideLeftoverNamePlate() {
    // Plate state 2 means the plate is shown only until the next message line. States 0 and 1 are
    // left alone.
    if (text_->namePlateState() != 2) return;
    ClearNamePlate();
}

void TextWindow::ClearNamePlate() {
    text_->SetSpeakerName("");
    text_->SetNamePlateState(0);
    RedrawNamePlate();
}

void TextWindow::OnHidden() {
    // The menu is refreshed before a 1000 ms (16-frame) fade-out.
    host_.RefreshWindowMenu();
    CloseWindow(1000);
}

void TextWindow::OnRestored() {
    OpenWindow(500);
}

// Hides the window at once without a fade. Hover and pressed states drop to idle, while negative
// (absent) buttons stay absent.
void TextWindow::Reset() {
    fadeFrames_ = 0;
    level_ = 0;
    SetS(sword::kWindowShown, 0);
    pageCount_ = 0;
    hovered_ = 0;
    for (QuickButton& b : buttons_)
        if (b.state > 0) b.state = 0;
    ClearNamePlate();
    text_->ClearPage();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TextWindow::DrawMessageWindow() {
    // The backlog overlay hides the window completely. Neither the fade nor the text reveal
    // advances during it.
    if (state_.overlayScreen == overlay::kBacklog) return;
    EnsureLayout();
    const int opacitySetting = std::clamp(vars_.G(gword::kWindowOpacity), 0, 255);
    const bool fadeRan = fading();
    int frameOpacity = opacitySetting, textOpacity = 255;
    if (fadeRan) {
        // One fade step per drawn frame. On the last one the level snaps to the target, and an
        // opening fade marks the window shown.
        level_ += fadeDelta_;
        if (--fadeFrames_ == 0) {
            level_ = fadeTarget_;
            if (fadeTarget_ == kFadeFull) SetS(sword::kWindowShown, 1);
        }
        level_ = std::clamp(level_, 0, kFadeFull);
        // Without a fade, the frame keeps the full opacity setting and the text stays at 255.
        frameOpacity = static_cast<int>(static_cast<int64_t>(level_) * opacitySetting / 65536);
        textOpacity = level_ / 256;
    }
    // The last frame of a closing fade is still drawn, at level 0. The frames after it return
    // here.
    if (!S(sword::kWindowShown) && !fadeRan) return;

    // Window coordinates are the game screen's; the game screen starts at the screen offset.
    const int wx = state_.screenOffsetX + S(sword::kWindowX);
    const int wy = state_.screenOffsetY + S(sword::kWindowY);
    if (mode_ != 1 && window_.image >= 0) {
        media_.SetBlendMode(0, frameOpacity);
        media_.DrawImage(wx, wy, window_.image, true);
    }
    media_.SetBlendMode(0, 255);
    text_->RevealFrame(textOpacity, wx + S(sword::kTextX), wy + S(sword::kTextY));
    // Glyphs are drawn with brightness and blend changes for their colour and fade, so both are
    // reset before the face and frames are drawn.
    media_.SetBlendMode(0, 255);
    media_.SetDrawBrightness(255, 255, 255);
    host_.DrawFace();
    if (mode_ != 1) {
        if (host_.FaceShown() && faceFrame_.image >= 0)
            media_.DrawImage(wx, wy, faceFrame_.image, true);
        // The picture over the text fades with the text. It is skipped while the frame is fully
        // transparent.
        if (frameOpacity != 0 && overText_.image >= 0) {
            media_.SetBlendMode(0, textOpacity);
            media_.DrawImage(wx, wy, overText_.image, true);
        }
    }

    // The name plate fades with the window it belongs to.
    if (text_->namePlateState() != 0 && plate_.image >= 0) {
        // Settings words 6 and 7 place the name text inside the plate frame. Without a frame they
        // are offsets from the window, and the plate position words are not used.
        const int tx = settings_.namePlate.words[6], ty = settings_.namePlate.words[7];
        if (!settings_.namePlate.noFrame) {
            const int px = wx + S(sword::kPlateX), py = wy + S(sword::kPlateY);
            if (plateFrame_.image >= 0) {
                media_.SetBlendMode(0, frameOpacity);
                media_.DrawImage(px, py, plateFrame_.image, true);
            }
            media_.SetBlendMode(0, textOpacity);
            media_.DrawImage(px + tx, py + ty, plate_.image, true);
        } else {
            media_.SetBlendMode(0, textOpacity);
            media_.DrawImage(wx + tx, wy + ty, plate_.image, true);
        }
    }
    media_.SetBlendMode(0, 255);
    DrawQuickButtons();
    host_.GameFrameHook();
}

// The icon shows only while the script waits for a page click with no overlay, skip or text still
// typing.
bool TextWindow::ClickWaitIconShown() const {
    return state_.overlayScreen == overlay::kNone && state_.gameMode == mode::kScript &&
           state_.waitKind == wait::kPageClick && !state_.skipMode && !state_.textTyping;
}

// Each frame counts `tick` up to the frame delay, then moves to the next step. A delay of 0 or
// less advances every frame. Ping-pong with 4 frames cycles through 6 steps.
void TextWindow::AdvanceIcon(int& tick, int& step) const {
    const ClickIconSettings& c = settings_.clickIcon;
    const int count = std::max(c.frameCount, 1);
    const bool pingPong = c.pingPong != 0 && count > 1;
    if (++tick >= c.frameDelay) {
        tick = 0;
        const int steps = pingPong ? 2 * count - 2 : count;
        step = (step + 1) % steps;
    }
}

void TextWindow::DrawClickWaitIcon() {
    // drawnIconFrame_ stays -1 unless a frame is actually drawn, and QuietFrames relies on that.
    drawnIconFrame_ = -1;
    if (!ClickWaitIconShown()) return;
    const ClickIconSettings& c = settings_.clickIcon;
    const int count = std::max(c.frameCount, 1);
    const bool pingPong = c.pingPong != 0 && count > 1;
    const int frame = ClickIconFrame(iconStep_, count, pingPong);
    if (clickIcon_.image >= 0) {
        // The frames lie side by side. E.g. a 128-pixel strip with 4 frames has 32-pixel frames,
        // and frame 2 starts at x 64.
        const int fw = clickIcon_.width / count;
        int x = c.x, y = c.y;
        // Only mode 0 uses the settings position. The other modes read the icon position words.
        if (mode_ != 0) x = S(sword::kIconX), y = S(sword::kIconY);
        media_.SetBlendMode(0, 255);
        media_.DrawImageRect(state_.screenOffsetX + S(sword::kWindowX) + x,
                             state_.screenOffsetY + S(sword::kWindowY) + y, frame * fw, 0, fw,
                             clickIcon_.height, clickIcon_.image, true);
        drawnIconFrame_ = frame;
    }
    // Advancing after drawing means the frame just drawn is the step that was current when the
    // frame began.
    AdvanceIcon(iconTick_, iconStep_);
}

// Counts how many coming frames look identical to this one: 0 while a fade, typing, reveal, voice
// timer or unstarted reveal can change the picture. With the icon shown, copies of its counters
// are stepped until another frame would appear. E.g. delay 10, tick 3 and an unchanged step gives
// 7.
int TextWindow::QuietFrames() {
    if (fading() || state_.textTyping || !text_->revealComplete() ||
        text_->layout().voiceTimerMillis > 0 || text_->layout().currentStep == 0)
        return 0;
    if (!ClickWaitIconShown() || drawnIconFrame_ < 0) return kQuietForever;
    const ClickIconSettings& c = settings_.clickIcon;
    const int count = std::max(c.frameCount, 1);
    // With one frame, returning here also makes the later pingPong test agree with AdvanceIcon,
    // which needs count > 1.
    if (count == 1) return kQuietForever;  // one picture: the counters never show
    const bool pingPong = c.pingPong != 0;
    // The icon's delay is at most 255 frames, so a change comes within a few hundred frames.
    constexpr int kLookAhead = 1024;
    int tick = iconTick_, step = iconStep_;
    for (int frame = 0; frame < kLookAhead; ++frame) {
        if (ClickIconFrame(step, count, pingPong) != drawnIconFrame_) return frame;
        AdvanceIcon(tick, step);
    }
    return kLookAhead;
}

// Advances the icon counters as if the skipped frames had been drawn, so the animation keeps its
// timing.
void TextWindow::SkipQuietFrames(int frames) {
    if (!ClickWaitIconShown()) return;
    for (int i = 0; i < frames; ++i) AdvanceIcon(iconTick_, iconStep_);
}

// Draws every present button at its position, relative to the window unless the settings say
// otherwise. Buttons 5-8 are hidden or half transparent in recollection play, and button 11 is
// hidden in normal game play.
void TextWindow::DrawQuickButtons() {
    const int zoomLimit = settings_.quickButtonZoom;
    const auto [ox, oy] = host_.QuickButtonHoverOffset();
    const bool typeOne = host_.QuickButtonType() == 1;
    const bool relative = !settings_.quickButtonsRelativeToScreen;
    const int baseX = state_.screenOffsetX + (relative ? S(sword::kWindowX) : 0);
    const int baseY = state_.screenOffsetY + (relative ? S(sword::kWindowY) : 0);
    const int playKind = S(sword::kPlayKind);
    for (int i = 1; i <= kQuickButtons; ++i) {
        QuickButton& b = buttons_[static_cast<size_t>(i - 1)];
        if (b.state < 0 || (b.x == 0 && b.y == 0)) continue;
        int opacity = 255;
        if (i >= 5 && i <= 8 && playKind == play_kind::kRecollection) {
            if (settings_.quickButtonsInRecollection == 1) continue;
            if (settings_.quickButtonsInRecollection == 2) opacity = 128;
        }
        if (i == 11 && playKind == play_kind::kGame) continue;

        const Picture* pic = &b.normal;
        int dx = 0, dy = 0;
        // Button type 1 has no hover picture or hover offset, only the pressed picture. Its hover
        // is shown by the indicator drawn after all buttons (the second indicator for button 2).
        if (typeOne) {
            if (b.state == 2 && b.pressed.image >= 0) pic = &b.pressed;
        } else if (b.state == 1 && b.hover.image >= 0) {
            pic = &b.hover;
            dx = ox, dy = oy;
        } else if (b.state == 2 && b.pressed.image >= 0) {
            pic = &b.pressed;
        }
        const int x = baseX + b.x, y = baseY + b.y;
        media_.SetBlendMode(0, opacity);
        if (zoomLimit > 0) {
            // While hovered, zoom grows by 10 per frame up to the limit. Otherwise it shrinks by 5
            // per frame down to 0.
            b.zoom = b.state == 1 ? std::min(b.zoom + 10, zoomLimit) : std::max(b.zoom - 5, 0);
        }
        if (b.zoom > 0) {
            const int cx = x + pic->width / 2, cy = y + pic->height / 2;
            // Scales about the centre: a 64-pixel picture at zoom 20 gets hw = 64 * 120 / 200 =
            // 38, i.e. 76 pixels wide. The hover offset is not applied while zoomed.
            const int hw = pic->width * (100 + b.zoom) / 200,
                      hh = pic->height * (100 + b.zoom) / 200;
            media_.DrawImageStretched(cx - hw, cy - hh, cx + hw, cy + hh, pic->image, true);
        } else {
            media_.DrawImage(x + dx, y + dy, pic->image, true);
        }
    }
    if (typeOne && hovered_ > 0) {
        const QuickButton& b = buttons_[static_cast<size_t>(hovered_ - 1)];
        const Picture& mark = hovered_ == 2 ? indicator2_ : indicator_;
        if (mark.image >= 0) {
            media_.SetBlendMode(0, 255);
            media_.DrawImage(baseX + b.x + ox, baseY + b.y + oy, mark.image, true);
        }
    }
    media_.SetBlendMode(0, 255);
}

void TextWindow::DrawCoverPicture() {
    // The cover image is deleted as soon as the cover overlay is gone.
    if (state_.overlayScreen != overlay::kCoverPicture) {
        if (cover_ >= 0) media_.DeleteImage(cover_);
        cover_ = -1;
        return;
    }
    if (cover_ < 0) return;
    media_.SetBlendMode(0, 255);
    media_.DrawImage(state_.screenOffsetX, state_.screenOffsetY, cover_, false);
}

// ---------------------------------------------------------------------------------------------
// Quick buttons

int TextWindow::buttonState(int index) const {
    // Buttons are numbered from 1. Numbers outside the range answer -1.
    if (index < 1 || index > kQuickButtons) return -1;
    return buttons_[static_cast<size_t>(index - 1)].state;
}

// Forced auto-read offers no button. Button 1 needs the skip setting or read-before text. Buttons
// 5 and 7 need loading allowed in game play, and buttons 6 and 8 need free saving in game play.
bool TextWindow::ButtonOffered(int i) const {
    const int playKind = S(sword::kPlayKind), saveControl = S(sword::kSaveControl);
    if (S(sword::kForcedAutoRead)) return false;
    if (i >= 5 && i <= 8 && playKind == play_kind::kRecollection) return false;
    if (i == 1 && vars_.G(gword::kSkipSetting) == 0 && S(sword::kReadBefore) == 0) return false;
    if ((i == 5 || i == 7) &&
        (saveControl == save_control::kNoLoading || playKind != play_kind::kGame))
        return false;
    if ((i == 6 || i == 8) && (saveControl != save_control::kFree || playKind != play_kind::kGame))
        return false;
    return true;
}

// Returns the first button, in number order, whose normal picture contains the mouse, or 0 for
// none. The mouse is made window-relative when buttons are placed relative to the window.
int TextWindow::HitTest() const {
    const bool relative = !settings_.quickButtonsRelativeToScreen;
    const int mx = state_.mouseX - (relative ? S(sword::kWindowX) : 0);
    const int my = state_.mouseY - (relative ? S(sword::kWindowY) : 0);
    for (int i = 1; i <= kQuickButtons; ++i) {
        const QuickButton& b = buttons_[static_cast<size_t>(i - 1)];
        if (b.state < 0 || (b.x == 0 && b.y == 0) || !ButtonOffered(i)) continue;
        if (mx >= b.x && my >= b.y && mx < b.x + b.normal.width && my < b.y + b.normal.height)
            return i;
    }
    return 0;
}

// Rectangles in game-screen coordinates (without the screen offset) for the buttons offered now.
// The list is empty while the window is hidden.
std::vector<FocusRect> TextWindow::QuickButtonTargets() const {
    std::vector<FocusRect> out;
    if (!S(sword::kWindowShown)) return out;
    const bool relative = !settings_.quickButtonsRelativeToScreen;
    const int ox = relative ? S(sword::kWindowX) : 0, oy = relative ? S(sword::kWindowY) : 0;
    for (int i = 1; i <= kQuickButtons; ++i) {
        const QuickButton& b = buttons_[static_cast<size_t>(i - 1)];
        if (b.state < 0 || (b.x == 0 && b.y == 0) || !ButtonOffered(i)) continue;
        out.push_back({ox + b.x, oy + b.y, b.normal.width, b.normal.height});
    }
    return out;
}

void TextWindow::HoverTest(bool withSound) {
    const int found = HitTest();
    if (found > 0) buttons_[static_cast<size_t>(found - 1)].state = 1;
    // The sound plays only when the pointer moves onto a different button. hovered_ is updated
    // even when the result is 0.
    if (withSound && found != 0 && found != hovered_) host_.PlaySystemSound(kSoundHover);
    hovered_ = found;
}

// Order matters. Transient states are cleared first, then skip (button 1) and auto (button 4) are
// marked pressed, and a hover found last overwrites that with state 1.
void TextWindow::UpdateButtonHover() {
    if (state_.overlayScreen >= overlay::kRewind || !S(sword::kWindowShown)) return;
    for (QuickButton& b : buttons_)
        if (b.state > 0) b.state = 0;
    if ((state_.skipMode || state_.secondSkipFlag) && buttons_[0].state >= 0) buttons_[0].state = 2;
    if (state_.autoMode && buttons_[3].state >= 0) buttons_[3].state = 2;
    const int gm = state_.gameMode;
    const bool modeTakesButtons = gm == mode::kScript || gm == mode::kChoice ||
                                  (gm == mode::kClickMap && host_.ClickMapAllowsButtons());
    if (modeTakesButtons && state_.blockingPresentation == presentation::kNone) HoverTest(true);
}

bool TextWindow::ClickButtons() {
    const int gm = state_.gameMode;
    const bool modeTakesButtons = gm == mode::kScript || gm == mode::kChoice ||
                                  (gm == mode::kClickMap && host_.ClickMapAllowsButtons());
    if (!modeTakesButtons || state_.blockingPresentation == presentation::kMovie ||
        !S(sword::kWindowShown))
        return false;
    // During a blocking effect the button hovered before it stays the one clicked.
    if (state_.blockingPresentation != presentation::kEffect) {
        for (QuickButton& b : buttons_)
            if (b.state == 1) b.state = 0;
        hovered_ = HitTest();
    }
    if (hovered_ == 0) return false;
    QuickButton& b = buttons_[static_cast<size_t>(hovered_ - 1)];
    // Only a button with a pressed picture shows state 2, but the host hears of the click either
    // way.
    if (b.pressed.image >= 0) b.state = 2;
    host_.QuickButtonClicked(hovered_);
    return true;
}

bool TextWindow::ButtonPress(int bits) {
    if (!(bits & kMouseLeft)) return false;
    return ClickButtons();
}

void TextWindow::ForgetHover() {
    hovered_ = 0;
    UpdateButtonHover();
}

// Takes ownership of the image, deleting any cover shown before.
void TextWindow::ShowCoverPicture(ImageHandle image) {
    if (cover_ >= 0) media_.DeleteImage(cover_);
    cover_ = image;
}

}  // namespace velt
