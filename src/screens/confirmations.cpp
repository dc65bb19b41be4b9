/*
 * Shows modal confirmation panels over the game screen: yes/no questions, the cannot-save notice
 * with one button, a fading quick-save notice and a player-name entry. Show loads the panel
 * pictures, Place positions the panel and buttons, and the text is either rendered into a pixel
 * buffer or, when it starts with '>', replaced by a picture. Each Frame advances the opening
 * stretch, the notice fade, the blink after a yes, or polls the name input, while Hover and Click
 * find buttons through ButtonAt and Answer runs the linked action. Close frees every part and the
 * text input and gives the window menu back.
 */
#include "screens/confirmations.h"

#include <algorithm>

#include "base/fields.h"
#include "base/sjis.h"
#include "game/subsystems.h"
#include "script/state_words.h"

namespace velt {
namespace {

// System sound numbers passed to Sound for a no, a yes, a change of hovered button and the panel
// opening.
constexpr int kSoundYes = 1;
constexpr int kSoundNo = 2;
constexpr int kSoundHover = 4;
constexpr int kSoundOpen = 5;

// Pairs the key that a system-message line uses to override a kind's text with that kind's
// built-in text.
struct DefaultText {
    const char* key;
    const char* text;
};
// By kind, from 1. Panel text is drawn with the Shift_JIS glyphs, so every default is Japanese
// Shift_JIS text; a game's "_sys_mes" may still replace any of them.
constexpr DefaultText kDefaults[confirm::kKinds] = {
    // 名前を変更しますか？
    {"CONFIRM_CHANGE_NAME",
     "\x96\xBC\x91\x4F\x82\xF0\x95\xCF\x8D\x58\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81\x48"},
    // ゲームを終了しますか？
    {"CONFIRM_EXIT",
     "\x83\x51\x81\x5B\x83\x80\x82\xF0\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81\x48"},
    // タイトルに戻りますか？
    {"CONFIRM_TITLE",
     "\x83\x5E\x83\x43\x83\x67\x83\x8B\x82\xC9\x96\xDF\x82\xE8\x82\xDC\x82\xB7\x82\xA9\x81\x48"},
    // 上書きしますか？
    {"CONFIRM_OVERSAVE", "\x8F\xE3\x8F\x91\x82\xAB\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81\x48"},
    // 削除しますか？
    {"CONFIRM_DELETE", "\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81\x48"},
    // クイックセーブしました
    {"CONFIRM_QS",
     "\x83\x4E\x83\x43\x83\x62\x83\x4E\x83\x5A\x81\x5B\x83\x75\x82\xB5\x82\xDC\x82\xB5\x82\xBD"},
    // ロードしますか？
    {"CONFIRM_LOAD", "\x83\x8D\x81\x5B\x83\x68\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81\x48"},
    // 回想を終了しますか？
    {"CONFIRM_KAISO",
     "\x89\xF1\x91\x7A\x82\xF0\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81\x48"},
    // 上書きコピーしますか？
    {"CONFIRM_OVERCOPY",
     "\x8F\xE3\x8F\x91\x82\xAB\x83\x52\x83\x73\x81\x5B\x82\xB5\x82\xDC\x82\xB7\x82\xA9\x81\x48"},
    // 通常セーブ不可ページです
    {"CONFIRM_CANTSAVE",
     "\x92\xCA\x8F\xED\x83\x5A\x81\x5B\x83\x75\x95\x73\x89\xC2\x83\x79\x81\x5B\x83\x57\x82\xC5\x82"
     "\xB7"},
};

// Always returns at least one line: empty text gives one empty line, and a trailing '\n' adds an
// empty last line; "a\nb" gives {"a", "b"}.
std::vector<std::string> SplitAtLineBreaks(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            return lines;
        }
        lines.emplace_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

// True for every kind except the quick-save notice, the cannot-save notice and the name entry;
// HasYesButton uses it, so those three kinds answer only through the second button position, or
// not at all for the notice.
bool HasNoButton(int kind) {
    return kind != confirm::kQuickSaved && kind != confirm::kCannotSave && kind != confirm::kName;
}

}  // namespace

// Texts are indexed by kind from 1, so slot 0 is left untouched.
ConfirmationTexts DefaultConfirmationTexts() {
    ConfirmationTexts t;
    for (int k = 1; k <= confirm::kKinds; ++k) t.text[k] = kDefaults[k - 1].text;
    return t;
}

// Empty lines and unknown keys are skipped; CONFIRM_GRA sets the picture offset and centring from
// fields 1 to 3, and a later line with the same key overrides an earlier one.
void ApplySystemMessages(const std::vector<std::string>& lines, ConfirmationTexts& texts) {
    for (const std::string& line : lines) {
        if (line.empty()) continue;
        const std::string key = Field(line, 0);
        if (key == "CONFIRM_GRA") {
            texts.pictureX = IntField(line, 1);
            texts.pictureY = IntField(line, 2);
            texts.pictureCentred = IntField(line, 3) != 0;
            continue;
        }
        for (int k = 1; k <= confirm::kKinds; ++k)
            if (key == kDefaults[k - 1].key) texts.text[k] = Field(line, 1);
    }
}

// Accepts only whole two-byte Shift_JIS characters: each even offset must be a lead byte followed
// by a trail byte in 0x40..0xFC other than 0x7F. Any single-byte character or an odd length fails,
// and an empty string passes.
bool ValidPlayerName(std::string_view s) {
    for (size_t i = 0; i < s.size(); i += 2) {
        if (!IsSjisLeadByte(static_cast<uint8_t>(s[i])) || i + 1 >= s.size()) return false;
        const uint8_t trail = static_cast<uint8_t>(s[i + 1]);
        if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
    }
    return true;
}

// The names-changed word is always set; writing is skipped without a link. Entries are written
// from the edited one to the end, so edited = 2 writes NAME3 onward, and a negative value is
// clamped so every entry is written.
void StoreNames(const NameTable& names, int edited, VariableStore& vars,
                const std::function<void(const std::string&, const std::string&)>& write) {
    vars.SetS(sword::kNamesChanged, names.PlayerNamesChanged() ? 1 : 0);
    if (!write) return;
    for (int i = std::clamp(edited, 0, kPlayerNameEntries); i < kPlayerNameEntries; ++i)
        write("NAME" + std::to_string(i + 1), names.names[i]);
}

Confirmations::Confirmations(MediaLayer& media, GameState& state, VariableStore& vars,
                             const InstallationSettings& settings, NameTable& names,
                             ConfirmationLinks links)
    : media_(media),
      state_(state),
      vars_(vars),
      settings_(settings),
      names_(names),
      links_(std::move(links)),
      texts_(DefaultConfirmationTexts()) {}

// Frees the parts even if no panel is open, since Close may not have run.
Confirmations::~Confirmations() {
    for (Part* p :
         {&back_, &panel_, &single1_, &single2_, &yes1_, &yes2_, &no1_, &no2_, &picture_, &text_})
        FreePart(*p);
    if (input_ >= 0) media_.DeleteTextInput(input_);
}

bool Confirmations::HasYesButton() const {
    return HasNoButton(kind_);
}

// Screen size comes from the game state and falls back to the installation settings while that is
// 0.
void Confirmations::Place() {
    const int sw = state_.screenWidth > 0 ? state_.screenWidth : settings_.screenWidth;
    const int sh = state_.screenHeight > 0 ? state_.screenHeight : settings_.screenHeight;
    if (panel_.width <= 0) {
        // Without a panel picture the panel is a plain box of a quarter of the screen.
        panel_.width = sw / 2;
        panel_.height = sh / 4;
    }
    // Button size comes from the no picture, else the single-button picture.
    const Part& sizeFrom = no1_.width > 0 ? no1_ : single1_;
    // Without button pictures the buttons are plain boxes, so the panel can still be answered.
    buttonW_ = sizeFrom.width > 0 ? sizeFrom.width : kPlainButtonWidth;
    buttonH_ = sizeFrom.height > 0 ? sizeFrom.height : kPlainButtonHeight;
    const int pw = panel_.width, ph = panel_.height;
    panelX_ = (sw - pw) / 2;
    panelY_ = (sh - ph) / 2;
    // The yes button is centred at a quarter of the panel width and the no button at three
    // quarters, both 16 pixels above the panel bottom. With sw 800, pw 400, buttons 100 wide and
    // zero offsets: panelX 200, yesX 250, noX 450.
    yesX_ = settings_.confirmYesX + pw / 4 + panelX_ - buttonW_ / 2;
    yesY_ = settings_.confirmYesY + panelY_ + ph - buttonH_ - 16;
    noX_ = panelX_ + 3 * pw / 4 + settings_.confirmNoX - buttonW_ / 2;
    noY_ = settings_.confirmNoY + panelY_ + ph - buttonH_ - 16;
    // The cannot-save notice has only the second button, moved to the midpoint: (250 + 450) / 2 =
    // 350, centred on the panel at 400.
    if (kind_ == confirm::kCannotSave) {
        noX_ = (yesX_ + noX_) / 2;
        noY_ = (yesY_ + noY_) / 2;
    }
}

// If the buffer cannot be made, nothing is drawn and text_ keeps no image, so Draw shows no text.
void Confirmations::RenderText(const std::string& text) {
    const std::vector<std::string> lines = SplitAtLineBreaks(text);
    const int pw = panel_.width, ph = panel_.height;
    text_.buffer = media_.CreatePixelBuffer(pw, ph);
    if (text_.buffer < 0) return;
    text_.width = pw;
    text_.height = ph;
    const int size = settings_.messageFontSize > 0 ? settings_.messageFontSize : 24;
    const int centre = settings_.confirmTextX != 0 ? settings_.confirmTextX : ph / 4;
    const int n = static_cast<int>(lines.size());
    for (int i = 0; i < n; ++i) {
        const int bytes = static_cast<int>(lines[i].size());
        // Each byte counts as half the font size wide, so a two-byte character is one full square;
        // 20 bytes at size 24 in a 400-pixel panel start at x = (400 - 240) / 2 = 80.
        const int x = (pw - bytes * size / 2) / 2;
        // Lines are 32 pixels apart around `centre`: with two lines and centre 40, they sit at y
        // 24 and 56.
        const int y = 32 * i + centre - 16 * n + 16;
        if (links_.drawText) links_.drawText(text_.buffer, lines[i], x, y);
    }
    text_.image = media_.CreateImageFromPixels(text_.buffer);
}

// Bad kinds and calls while a movie runs are ignored; an open panel is closed first so its parts
// are freed before new ones are loaded.
void Confirmations::Show(std::string_view text, int kind) {
    if (kind < 1 || kind > confirm::kKinds) return;
    if (links_.movieRunning && links_.movieRunning()) return;
    if (open()) Close();
    Sound(kSoundOpen);
    if (links_.refreshWindowMenu) links_.refreshWindowMenu(window_menu::kEndOnly);
    if (links_.skipOff) links_.skipOff();

    kind_ = kind;
    // Empty text falls back to the kind's current text, default or overridden.
    const std::string shown = text.empty() ? texts_.text[kind] : std::string(text);
    back_ = LoadPart("sys_panel_back");
    panel_ = LoadPart("sys_panel");
    single1_ = LoadPart("sys_panel_o1");
    single2_ = LoadPart("sys_panel_o2");
    yes1_ = LoadPart("sys_panel_y1");
    yes2_ = LoadPart("sys_panel_y2");
    no1_ = LoadPart("sys_panel_n1");
    no2_ = LoadPart("sys_panel_n2");
    Place();
    // A leading '>' makes the rest a picture name instead of text.
    if (!shown.empty() && shown[0] == '>')
        picture_ = LoadPart(shown.substr(1));
    else
        RenderText(shown);

    // When the pointer-to-choice word is set, the pointer jumps to the yes button's centre,
    // shifted by the screen offset into window coordinates.
    if (vars_.G(gword::kPointerToChoice) != 0 && HasYesButton())
        media_.SetMousePosition(yesX_ + buttonW_ / 2 + state_.screenOffsetX,
                                yesY_ + buttonH_ / 2 + state_.screenOffsetY);
    // The first frame after this one draws the first step of the opening.
    openingFrame_ = (kind == confirm::kName || kind == confirm::kQuickSaved) ? kNoOpening : 0;
    counter_ = 0;
    blinkLeft_ = 0;
    hovered_ = 0;
    if (kind == confirm::kName) ResetNameInput();
}

// The entry is stored before Show, since ConfirmName and the cancel path in Frame index the names
// with it.
void Confirmations::AskName(int entry, std::string_view prompt) {
    if (entry < 0 || entry >= kPlayerNameEntries) return;
    nameEntry_ = entry;
    Show(prompt, confirm::kName);
}

// Replaces any existing input with a fresh, empty one; this is also how rejected text is cleared.
void Confirmations::ResetNameInput() {
    if (input_ >= 0) media_.DeleteTextInput(input_);
    input_ = media_.CreateTextInput(kNameBytes, true);
    if (input_ >= 0) media_.ActivateTextInput(input_);
}

// Returns 1 for yes, 2 for the second button, 0 for none; rectangles are half-open. The quick-save
// notice never reports a button.
int Confirmations::ButtonAt(int x, int y) const {
    auto inside = [&](int bx, int by) {
        return x >= bx && x < bx + buttonW_ && y >= by && y < by + buttonH_;
    };
    if (HasYesButton() && inside(yesX_, yesY_)) return 1;
    if (kind_ != confirm::kQuickSaved && inside(noX_, noY_)) return 2;
    return 0;
}

// The hover sound plays on any change, including leaving a button for none; hovering is frozen
// while the yes button blinks.
void Confirmations::Hover() {
    if (!open() || blinkLeft_ > 0 || kind_ == confirm::kQuickSaved) return;
    const int now = ButtonAt(state_.mouseX, state_.mouseY);
    if (now != hovered_) {
        hovered_ = now;
        Sound(kSoundHover);
    }
}

// A right click acts as no on every kind, closing the quick-save notice silently; a left click on
// the second button of the name entry confirms the name instead of cancelling.
void Confirmations::Click(int bits) {
    if (!open()) return;
    openingFrame_ = kNoOpening;  // a click ends the opening and counts as usual
    if (blinkLeft_ > 0) return;
    const bool right = (bits & kMouseRight) != 0;
    if (kind_ == confirm::kQuickSaved) {
        if (right) Close();
        return;
    }
    if (right) {
        Sound(kSoundNo);
        Close();
        return;
    }
    if (!(bits & kMouseLeft)) return;
    const int button = ButtonAt(state_.mouseX, state_.mouseY);
    if (button == 1) {
        Answer(true);
    } else if (button == 2) {
        if (kind_ == confirm::kName) {
            ConfirmName();
            return;
        }
        Answer(false);
    }
}

// A yes starts the blink, and Frame closes the panel when it runs out; going to the title is the
// one yes that closes at once.
void Confirmations::Answer(bool yes) {
    if (!yes) {
        Sound(kSoundNo);
        Close();
        return;
    }
    switch (kind_) {
        case confirm::kEndGame:
            if (links_.endGame) links_.endGame();
            break;
        case confirm::kToTitle:
            // The title is reached through frames of its own; the panel goes at once.
            Sound(kSoundYes);
            Close();
            if (links_.goToTitle) links_.goToTitle();
            return;
        case confirm::kOverwrite:
        case confirm::kDelete:
        case confirm::kLoad:
        case confirm::kOverwriteCopy: {
            const int asked = kind_;
            if (links_.confirmedSaveAction) links_.confirmedSaveAction(asked);
            // The action put up a panel of its own (a save that cannot be loaded): that one
            // stays, and does not blink away as this one would.
            if (kind_ != asked) return;
            break;
        }
        case confirm::kEndRecollection:
            if (links_.endRecollection) links_.endRecollection();
            break;
        default:
            break;
    }
    Sound(kSoundYes);
    blinkLeft_ = kBlinkFrames;
}

// Empty input takes the entry's default name; invalid input is discarded and the panel stays open
// for another try.
void Confirmations::ConfirmName() {
    std::string name = input_ >= 0 ? media_.GetTextInputText(input_) : std::string();
    if (name.empty()) {
        name = names_.defaults[nameEntry_];
    } else if (!ValidPlayerName(name)) {
        ResetNameInput();
        return;
    }
    names_.names[nameEntry_] = name;
    StoreNames(names_, nameEntry_, vars_, links_.writeSetting);
    Close();
}

// During the blink the button toggles every four frames: elapsed frames 0 to 3 shown, 4 to 7
// hidden, and so on.
bool Confirmations::YesVisible() const {
    if (!HasYesButton()) return false;
    return blinkLeft_ == 0 || ((kBlinkFrames - blinkLeft_) & 4) == 0;
}

// Fades in over counts 0 to 7 (0, 32, ..., 224), holds 255 through 23, then fades out: 24 gives
// 255, 31 gives 31, 32 gives 0, and Frame closes the notice.
int Confirmations::NoticeOpacity() const {
    if (counter_ <= 7) return 32 * counter_;
    if (counter_ <= 23) return 255;
    return std::max(0, 1023 - 32 * counter_);
}

void Confirmations::Frame() {
    if (!open()) return;
    if (openingFrame_ != kNoOpening && ++openingFrame_ > kOpeningFrames) openingFrame_ = kNoOpening;
    if (kind_ == confirm::kQuickSaved) {
        ++counter_;
        if (NoticeOpacity() == 0) Close();
        return;
    }
    if (blinkLeft_ > 0) {
        if (--blinkLeft_ == 0) Close();
        return;
    }
    // Input state 1 confirms the typed name and 2 cancels.
    if (kind_ == confirm::kName && input_ >= 0) {
        const int st = media_.GetTextInputState(input_);
        if (st == 1) {
            ConfirmName();
        } else if (st == 2) {
            // Cancelling gives the entry its default name back, not the previous one.
            names_.names[nameEntry_] = names_.defaults[nameEntry_];
            StoreNames(names_, nameEntry_, vars_, links_.writeSetting);
            Close();
        }
    }
}

// Drawing order: background, panel, picture or text, then buttons and the name input on top.
void Confirmations::Draw() {
    if (!open()) return;
    const int pw = panel_.width, ph = panel_.height;
    // Panel positions are the game screen's, which starts at the screen offset.
    const int ox = state_.screenOffsetX, oy = state_.screenOffsetY;
    const int panelX = ox + panelX_, panelY = oy + panelY_;
    if (openingFrame_ != kNoOpening) {
        if (openingFrame_ == 0) return;  // not started: nothing is shown before the first frame
        // The panel opens as a band stretched from its vertical centre: with ph 160 at frame 3,
        // half is 30, a band 60 pixels tall.
        const int half = openingFrame_ * ph / 16;
        const int cy = panelY + ph / 2;
        if (panel_.image >= 0)
            media_.DrawImageStretched(panelX, cy - half, panelX + pw, cy + half, panel_.image,
                                      true);
        return;
    }
    const bool notice = kind_ == confirm::kQuickSaved;
    // Only the notice is drawn with the fade opacity, and it is reset to 255 before returning so
    // later drawing is unaffected.
    if (notice) media_.SetBlendMode(0, NoticeOpacity());
    if (back_.image >= 0) media_.DrawImage(ox, oy, back_.image, true);
    if (panel_.image >= 0)
        media_.DrawImage(panelX, panelY, panel_.image, true);
    else
        media_.DrawRect(panelX, panelY, panelX + pw, panelY + ph, 0xFF404040, true);
    if (picture_.image >= 0) {
        const int x = panelX + texts_.pictureX - (texts_.pictureCentred ? picture_.width / 2 : 0);
        media_.DrawImage(x, panelY + texts_.pictureY, picture_.image, true);
    } else if (text_.image >= 0) {
        media_.DrawImage(panelX, panelY, text_.image, true);
    }
    if (notice) {
        media_.SetBlendMode(0, 255);
        return;
    }
    if (HasYesButton() && YesVisible()) {
        const Part& normal = yes1_.image >= 0 ? yes1_ : single1_;
        const Part& hover = yes2_.image >= 0 ? yes2_ : single2_;
        const Part& p = hovered_ == 1 ? hover : normal;
        if (p.image >= 0)
            media_.DrawImage(ox + yesX_, oy + yesY_, p.image, true);
        else
            DrawPlainButton(ox + yesX_, oy + yesY_, hovered_ == 1);
    }
    // Kinds without a yes button draw the single-button pictures at the second button position.
    const bool single = !HasYesButton();
    const Part& normal = single ? single1_ : no1_;
    const Part& hover = single ? single2_ : no2_;
    const Part& p = hovered_ == 2 ? hover : normal;
    if (p.image >= 0)
        media_.DrawImage(ox + noX_, oy + noY_, p.image, true);
    else
        DrawPlainButton(ox + noX_, oy + noY_, hovered_ == 2);
    if (kind_ == confirm::kName && input_ >= 0) {
        media_.DrawTextInput(panelX + 80, panelY + 3 * ph / 4 - 20, input_);
        media_.DrawTextInputMode(panelX + 30, panelY + ph - 30);
    }
}

void Confirmations::DrawPlainButton(int x, int y, bool hover) {
    media_.DrawRect(x, y, x + buttonW_, y + buttonH_, hover ? 0xFFC0C0C0 : 0xFF808080, true);
}

// Does nothing when no panel is open. The window menu goes back to play mode only if no system
// screen is still open.
void Confirmations::Close() {
    if (!open()) return;
    for (Part* p :
         {&back_, &panel_, &single1_, &single2_, &yes1_, &yes2_, &no1_, &no2_, &picture_, &text_})
        FreePart(*p);
    if (input_ >= 0) {
        media_.DeleteTextInput(input_);
        input_ = -1;
    }
    kind_ = 0;
    hovered_ = 0;
    blinkLeft_ = 0;
    openingFrame_ = kNoOpening;
    const bool screenOpen = links_.systemScreenOpen && links_.systemScreenOpen();
    if (!screenOpen && links_.refreshWindowMenu) links_.refreshWindowMenu(window_menu::kPlay);
}

}  // namespace velt
