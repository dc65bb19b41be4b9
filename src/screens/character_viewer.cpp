/*
 * Runs the character viewer. ReadCharacterPage turns a view page's keyed lines into a
 * CharacterPage holding choice lists, layout, fixed rows, axis mode, per-character conditions,
 * bodies and faces. CharacterViewer lets the player cycle four rows (character, body, face,
 * background) for one position, or for three positions in axis mode. Every selection change goes
 * through Show, which builds sprite names, hands them to the links and redraws the row labels.
 * Input runs from CodeAt to Click, Wheel or Release. Frame advances the hide fade, dragging and
 * message-file polling, Draw composes characters, text window and controls, and Close puts the
 * earlier background back.
 */
#include "screens/character_viewer.h"

#include <algorithm>
#include <cstdlib>

#include "base/fields.h"
#include "base/sjis.h"
#include "script/state_words.h"

namespace velt {
namespace {

constexpr size_t kMaxCharacters = 40;
constexpr size_t kMaxChoices = 30;
// hide_ moves 20 per frame between 0 and 100, so a full fade in or out takes five frames.
constexpr int kHideStep = 20;
// On scrolling pages, a press within 100 pixels of the top or bottom edge jumps the picture to
// that end.
constexpr int kScrollEdge = 100;
constexpr int kWheelStep = 100;
// A pending drag only starts scrolling after the pointer moves more than 5 pixels vertically.
constexpr int kDragThreshold = 5;
// Byte limit for each message-file line. A cut may fall inside a two-byte character.
constexpr size_t kMaxMessageLine = 256;
constexpr uint32_t kLabelColour = 0xFFFFFF;

// Shift_JIS: "なし" (no character) and "？？？" (a character not yet met).
const std::string kNone = "\x82\xC8\x82\xB5";
// Shown as the name of a locked character.
const std::string kUnknown = "\x81\x48\x81\x48\x81\x48";
// Used as the speaker when the message file's first line is empty.
const std::string kFullWidthSpace = "\x81\x40";
// "メッセージ機能の説明" and the two lines that explain the message file.
const std::string kHelpName =
    "\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\x8B\x40\x94\x5C\x82\xCC\x90\xE0\x96\xBE";
const std::string kHelpLine1 =
    "\x83\x43\x83\x93\x83\x58\x83\x67\x81\x5B\x83\x8B\x83\x74\x83\x48\x83\x8B\x83\x5F\x82\xC9"
    "\x88\xC8\x89\xBA\x82\xCC\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8D\xEC\x90\xAC\x82\xB7"
    "\x82\xE9\x82\xC6";
const std::string kHelpLine2 =
    "\x81\x77\x83\x81\x83\x62\x83\x5A\x81\x5B\x83\x57\x81\x44\x82\x73\x82\x77\x82\x73\x20"
    "\x81\x78\x82\xCC\x93\xE0\x97\x65\x82\xAA\x95\x5C\x8E\xA6\x82\xB3\x82\xEA\x82\xDC\x82\xB7"
    "\x81\x42";

// Missing trailing values read as 0, so a short key line leaves its later settings at zero.
int Value(const std::vector<std::string>& v, size_t n) {
    return n < v.size() ? ParseInt(v[n]) : 0;
}

// Values are label/code pairs, and an odd last value is dropped. {"A","a","B","b","C"} gives two
// pairs. Reading stops once limit pairs are taken.
std::vector<CharacterPage::Choice> Pairs(const std::vector<std::string>& v, size_t limit) {
    std::vector<CharacterPage::Choice> out;
    for (size_t i = 0; i + 1 < v.size() && out.size() < limit; i += 2)
        out.push_back({v[i], v[i + 1]});
    return out;
}

}  // namespace

// When a key appears more than once, the later line replaces the earlier settings.
CharacterPage ReadCharacterPage(const ViewPage& view) {
    CharacterPage p;
    for (const ViewKeyLine& k : view.characterKeys) {
        const std::vector<std::string>& v = k.values;
        if (k.key == "GRA") {
            p.backgrounds = Pairs(v, kMaxChoices);
        } else if (k.key == "CHARA") {
            p.characters.clear();
            for (const CharacterPage::Choice& c : Pairs(v, kMaxCharacters))
                p.characters.push_back({c.label, c.code, -1, false, {}, {}});
            // p.axis is read here, so the trailing "no character" entry is added only when
            // AXIS_BTN came before CHARA. Open relies on this entry being last.
            if (p.axis) p.characters.push_back({kNone, kNone, -1, true, {}, {}});
        } else if (k.key == "SEL_X") {
            p.leftX = Value(v, 0);
            p.labelX = Value(v, 1);
            p.rightX = Value(v, 2);
            p.arrowWidth = Value(v, 3);
        } else if (k.key == "SEL_Y") {
            for (size_t i = 0; i < 4; ++i) p.rowY[i] = Value(v, i);
            p.rowHeight = Value(v, 4);
        } else if (k.key == "CHR_TXT_OFS") {
            p.textOffset = Value(v, 0);
        } else if (k.key == "CHR_PANEL") {
            p.panelX = Value(v, 0);
            p.panelY = Value(v, 1);
        } else if (k.key == "CHR_FIX") {
            // Values are 1-based choice numbers for character, body, face and background, with 0
            // meaning the row is free; negatives are clamped to 0. "0,2,0,3" fixes body index 1
            // and background index 2.
            for (size_t i = 0; i < 4; ++i) p.fixed[i] = std::max(0, Value(v, i));
        } else if (k.key == "AXIS_BTN") {
            p.axis = true;
            for (size_t i = 0; i < 3; ++i) p.axisX[i] = Value(v, i);
            p.axisY = Value(v, 3);
            p.axisW = Value(v, 4);
            p.axisH = Value(v, 5);
        } else if (k.key == "CHR_DARK") {
            auto c = [&](size_t i) {
                return static_cast<uint32_t>(std::clamp(Value(v, i), 0, 255));
            };
            // Values are red, green, blue and alpha, each clamped to 0..255, and are packed as
            // 0xAARRGGBB. "0,0,0,128" gives 0x80000000, and Draw uses the alpha to dim the screen.
            p.darkColour = c(3) << 24 | c(0) << 16 | c(1) << 8 | c(2);
            p.hasDark = true;
        } else if (k.key == "SCROLL") {
            p.scroll = Value(v, 0) != 0;
        } else if (k.key == "TEXTWIN") {
            // A negative first value leaves the text button absent.
            if (Value(v, 0) >= 0)
                p.textButton = {Value(v, 0), Value(v, 1), Value(v, 2), Value(v, 3), true};
        }
    }
    // Block m belongs to the m-th character.
    size_t m = 0;
    for (const ViewBlock& block : view.blocks) {
        // Blocks pair with characters in order. Extra blocks and the "no character" entry get
        // none, and characters without a block keep their defaults.
        if (m >= p.characters.size() || p.characters[m].none) break;
        CharacterPage::Character& c = p.characters[m++];
        for (const ViewKeyLine& k : block.characterLines) {
            if (k.key == "CONDITION")
                c.condition = Value(k.values, 0);
            else if (k.key == "BODY")
                c.bodies = Pairs(k.values, kMaxChoices);
            else if (k.key == "FACE")
                c.faces = Pairs(k.values, kMaxChoices);
        }
    }
    return p;
}

CharacterViewer::CharacterViewer(
    MediaLayer& media, GameState& state, VariableStore& vars, PictureLoader load,
    std::function<void(PixelView, std::string_view, int, int, uint32_t, int)> drawText,
    CharacterViewerLinks links)
    : media_(media),
      state_(state),
      vars_(vars),
      load_(std::move(load)),
      drawText_(std::move(drawText)),
      links_(std::move(links)) {}

CharacterViewer::~CharacterViewer() {
    FreePictures();
}

// At hide 100 x is unchanged. At hide 0 the span 0..w is squeezed into 0..w/2, leaving room for
// the controls: with w 800, x 400 maps to 200 and x 800 to 400.
int CharacterViewer::AxisX(int x, int hide, int w) {
    return (x - w / 2) * (hide + 100) / 200 + w / 2 - (100 - hide) * w / 400;
}

// ---- opening and leaving ----

void CharacterViewer::Open(const ViewPage& view, const std::map<int, ViewRect>& buttons) {
    // Closing first frees the previous pictures and restores the background before this page is
    // read.
    if (open_) Close();
    page_ = ReadCharacterPage(view);
    buttons_ = buttons;
    open_ = true;
    hidden_ = false;
    hide_ = 0;
    textWindow_ = false;
    offset_ = 0;
    drag_ = Drag::kNone;
    background_ = 0;
    // selected_ is 1-based. Axis mode starts on the middle position 2; other pages have only
    // position 1.
    selected_ = page_.axis ? 2 : 1;
    positions_.fill(Position{});
    // In axis mode the side places start on "no character" (when the page has that entry).
    if (page_.axis && !page_.characters.empty() && page_.characters.back().none) {
        const int none = static_cast<int>(page_.characters.size()) - 1;
        positions_[0].character = none;
        positions_[2].character = none;
    }
    // Kept so Close can put this background back.
    backgroundBefore_ = links_.currentBackground ? links_.currentBackground() : std::string();

    auto part = [&](const std::string& name) { return LoadScreenPart(media_, load_, name); };
    Pictures& p = pictures_;
    p.left = part("CHARVIEW_LEFT");
    p.leftOn = part("CHARVIEW_LEFT_ON");
    p.item = part("CHARVIEW_ITEM");
    p.right = part("CHARVIEW_RIGHT");
    p.rightOn = part("CHARVIEW_RIGHT_ON");
    p.hide = part("CHARVIEW_HIDE");
    p.hideOn = part("CHARVIEW_HIDE_ON");
    p.back = part("CHARVIEW_BACK");
    p.backOn = part("CHARVIEW_BACK_ON");
    if (page_.scroll) p.panel = part("BIGCV_PANEL");
    // An image below 0 marks a part that did not load. This falls back from the big-view panel,
    // and DrawPart skips unloaded parts.
    if (p.panel.image < 0) p.panel = part("CHARVIEW_PANEL");
    // The side and highlighted axis buttons are loaded only when the centre button exists. The
    // text-window parts below follow the same rule.
    p.axis[1] = part("CHARVIEW_AX_C");
    if (p.axis[1].image >= 0) {
        p.axis[0] = part("CHARVIEW_AX_L");
        p.axis[2] = part("CHARVIEW_AX_R");
        p.axisOn[0] = part("CHARVIEW_AX_L_ON");
        p.axisOn[1] = part("CHARVIEW_AX_C_ON");
        p.axisOn[2] = part("CHARVIEW_AX_R_ON");
    }
    p.text = part("CHARVIEW_TEXT");
    if (p.text.image >= 0) {
        p.textOn = part("CHARVIEW_TEXT_ON");
        p.textOnHover = part("CHARVIEW_TEXT_ONM");
        p.window = part("CHARVIEW_TW");
        p.window2 = part("CHARVIEW_TW2");
        p.help = part("CHARVIEW_HELP");
        p.helpOn = part("CHARVIEW_HELP_ON");
    }
    // A fixed background row shows its fixed choice.
    if (page_.fixed[3] != 0) background_ = page_.fixed[3] - 1;
    if (background_ >= 0 && background_ < static_cast<int>(page_.backgrounds.size()) &&
        links_.showBackground)
        links_.showBackground(page_.backgrounds[static_cast<size_t>(background_)].code);
    // Passing true forces the message to be read and rendered even if the file is unchanged.
    ReadMessage(true);
    Show();
}

void CharacterViewer::Close() {
    if (!open_) return;
    open_ = false;
    FreePictures();
    if (links_.showCharacters) links_.showCharacters({});
    // An empty character list clears the sprites before the saved background returns.
    if (links_.showBackground) links_.showBackground(backgroundBefore_);
    textWindow_ = false;
    shown_.clear();
}

void CharacterViewer::FreePictures() {
    Pictures& p = pictures_;
    for (ScreenPart* part :
         {&p.left, &p.leftOn, &p.item, &p.right, &p.rightOn, &p.hide, &p.hideOn, &p.back, &p.backOn,
          &p.panel, &p.text, &p.textOn, &p.textOnHover, &p.window, &p.window2, &p.help, &p.helpOn})
        FreeScreenPart(media_, *part);
    for (size_t i = 0; i < 3; ++i) {
        FreeScreenPart(media_, p.axis[i]);
        FreeScreenPart(media_, p.axisOn[i]);
    }
    for (ScreenPart& label : labels_) FreeScreenPart(media_, label);
    FreeScreenPart(media_, messagePicture_);
}

// ---- the selection ----

bool CharacterViewer::Locked(const CharacterPage::Character& c) const {
    // A condition of -1 never locks. A condition past the E bank always locks. Otherwise the
    // character stays locked until that E flag is set, so condition 12 opens once TestE(12) is
    // true.
    return c.condition >= 0 && (c.condition >= static_cast<int>(kBankESize) ||
                                !vars_.TestE(static_cast<size_t>(c.condition)));
}

// Fixed rows override the player's choice in every position.
CharacterViewer::Position CharacterViewer::Effective(const Position& p) const {
    Position e = p;
    if (page_.fixed[0]) e.character = page_.fixed[0] - 1;
    if (page_.fixed[1]) e.body = page_.fixed[1] - 1;
    if (page_.fixed[2]) e.face = page_.fixed[2] - 1;
    return e;
}

const CharacterPage::Character* CharacterViewer::CharacterOf(const Position& p) const {
    const int i = Effective(p).character;
    if (i < 0 || i >= static_cast<int>(page_.characters.size())) return nullptr;
    return &page_.characters[static_cast<size_t>(i)];
}

std::string CharacterViewer::NameOf(const Position& p) const {
    const CharacterPage::Character* c = CharacterOf(p);
    if (!c || c->none || Locked(*c)) return std::string();
    const Position e = Effective(p);
    auto code = [](const std::vector<CharacterPage::Choice>& list, int i) {
        return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].code
                                                           : std::string();
    };
    // The sprite name is character code, then body code, then face code, upper-cased. Out-of-range
    // body or face choices add nothing, so "ab", "01" and "x" give "AB01X".
    return SjisUpper(c->code + code(c->bodies, e.body) + code(c->faces, e.face));
}

bool CharacterViewer::Accepted(const std::string& name) const {
    if (name.empty()) return true;  // no character: nothing is shown
    // Axis pages and names starting with '#' are checked against sprite sets, others against
    // graphics. A missing link counts as rejected.
    if (page_.axis || name[0] == '#') return links_.inSpriteSets && links_.inSpriteSets(name);
    return links_.graphicExists && links_.graphicExists(name);
}

void CharacterViewer::Show() {
    std::vector<std::string> names;
    for (int k = 0; k < PositionCount(); ++k) {
        const std::string name = NameOf(positions_[static_cast<size_t>(k)]);
        // A rejected name is replaced by an empty one, so that slot shows no character.
        names.push_back(Accepted(name) ? name : std::string());
    }
    shown_ = names;
    if (links_.showCharacters) links_.showCharacters(names);
    pictureHeight_ = 0;
    // In axis mode the label rows and picture height follow the selected position; otherwise slot
    // 0 is used.
    const int slot = page_.axis ? selected_ - 1 : 0;
    if (links_.characterBox)
        if (auto box = links_.characterBox(slot)) pictureHeight_ = (*box)[3];
    // With screen height 600 and picture height 1000, offset_ stays within -400..0. A picture no
    // taller than the screen pins it at 0.
    offset_ = std::clamp(offset_, std::min(0, state_.screenHeight - pictureHeight_), 0);
    RenderLabels();
}

// Body and face rows count 0 for an out-of-range or locked character. Any other row number counts
// backgrounds.
int CharacterViewer::ChoiceCount(int row) const {
    const Position& p = positions_[static_cast<size_t>(page_.axis ? selected_ - 1 : 0)];
    const CharacterPage::Character* c = CharacterOf(p);
    switch (row) {
        case 0:
            return static_cast<int>(page_.characters.size());
        case 1:
            return c && !Locked(*c) ? static_cast<int>(c->bodies.size()) : 0;
        case 2:
            return c && !Locked(*c) ? static_cast<int>(c->faces.size()) : 0;
        default:
            return static_cast<int>(page_.backgrounds.size());
    }
}

void CharacterViewer::StepChoice(int row, int direction) {
    Position& p = Selected();
    const int count = ChoiceCount(row);
    if (count <= 0) return;
    // The double modulo keeps results in range when stepping back: count 5, v 0, direction -1
    // gives ((-1 % 5) + 5) % 5 = 4.
    auto wrap = [&](int v) { return ((v + direction) % count + count) % count; };
    switch (row) {
        case 0:
            p.character = wrap(p.character);
            // Body and face are reset to 0 when the new character's current combination is
            // rejected.
            if (!Accepted(NameOf(p))) p.body = p.face = 0;
            break;
        case 1:
        case 2: {
            int& index = row == 1 ? p.body : p.face;
            bool found = false;
            // Each choice is tried at most once, skipping rejected combinations. If none is
            // accepted, both body and face fall back to 0.
            for (int tries = 0; tries < count && !found; ++tries) {
                index = wrap(index);
                found = Accepted(NameOf(p));
            }
            if (!found) p.body = p.face = 0;
            break;
        }
        default:
            // A background change does not alter sprite names, so this branch returns without
            // calling Show.
            background_ = wrap(background_);
            if (links_.showBackground)
                links_.showBackground(page_.backgrounds[static_cast<size_t>(background_)].code);
            return;
    }
    Show();
}

// ---- input ----

int CharacterViewer::CodeAt(int x, int y) const {
    // The tests run in priority order: row arrows, then position buttons, then the text button,
    // then scroll zones. Arrows on fixed rows and the already-selected position button are never
    // reported.
    if (!open_) return 0;
    auto inside = [&](int x1, int y1, int w, int h) {
        return x >= x1 && x < x1 + w && y >= y1 && y < y1 + h;
    };
    if (!hidden_) {
        for (int row = 0; row < 4; ++row) {
            if (RowFixed(row)) continue;
            const int ry = page_.rowY[static_cast<size_t>(row)];
            if (inside(page_.leftX, ry, page_.arrowWidth, page_.rowHeight))
                return chara_code::kArrows + 2 * row;
            if (inside(page_.rightX, ry, page_.arrowWidth, page_.rowHeight))
                return chara_code::kArrows + 2 * row + 1;
        }
    }
    if (page_.axis && !page_.scroll) {
        for (int k = 0; k < 3; ++k)
            if (k + 1 != selected_ &&
                inside(page_.axisX[static_cast<size_t>(k)], page_.axisY, page_.axisW, page_.axisH))
                return chara_code::kPositions + k;
    }
    if (!hidden_ && page_.textButton.Contains(x, y)) return chara_code::kTextWindow;
    // On scrolling pages every other point is a scroll or drag zone, so 0 is returned only on
    // non-scrolling pages.
    if (page_.scroll) {
        if (y < kScrollEdge) return chara_code::kScrollTop;
        if (y >= state_.screenHeight - kScrollEdge) return chara_code::kScrollBottom;
        return chara_code::kDrag;
    }
    return 0;
}

void CharacterViewer::Click(int code) {
    if (!open_) return;
    // This relies on kArrows < kPositions < kTextWindow. Arrow codes go two per row, so kArrows +
    // 5 is row 2's right arrow.
    if (code >= chara_code::kArrows && code < chara_code::kPositions) {
        const int row = (code - chara_code::kArrows) / 2;
        if (RowFixed(row)) return;
        StepChoice(row, (code - chara_code::kArrows) % 2 == 0 ? -1 : 1);
    } else if (code >= chara_code::kPositions && code < chara_code::kTextWindow) {
        if (!page_.axis) return;
        selected_ = code - chara_code::kPositions + 1;
        Show();
    } else if (code == chara_code::kTextWindow) {
        textWindow_ = !textWindow_;
        if (textWindow_) ReadMessage(false);
    } else if (code == chara_code::kScrollTop) {
        offset_ = 0;
    } else if (code == chara_code::kScrollBottom) {
        offset_ = std::min(0, state_.screenHeight - pictureHeight_);
    } else if (code == chara_code::kDrag) {
        // A drag only records where it started; Frame turns it into scrolling. The early return
        // skips redrawing labels.
        drag_ = Drag::kPending;
        dragFromY_ = state_.mouseY;
        return;
    } else {
        return;
    }
    RenderLabels();
}

void CharacterViewer::Wheel(int delta) {
    if (!open_ || !page_.scroll || delta == 0) return;
    const int lowest = std::min(0, state_.screenHeight - pictureHeight_);
    // A positive delta moves 100 pixels toward the picture's top (offset 0), and a negative one
    // toward its bottom.
    offset_ = std::clamp(offset_ + (delta > 0 ? kWheelStep : -kWheelStep), lowest, 0);
}

void CharacterViewer::Release() {
    drag_ = Drag::kNone;
}

void CharacterViewer::Frame() {
    if (!open_) return;
    hide_ = hidden_ ? std::min(100, hide_ + kHideStep) : std::max(0, hide_ - kHideStep);
    // A press becomes a drag only once the pointer has moved past the threshold; until then Frame
    // leaves offset_ alone.
    if (drag_ == Drag::kPending && std::abs(state_.mouseY - dragFromY_) > kDragThreshold)
        drag_ = Drag::kDragging;
    if (drag_ == Drag::kDragging) {
        const int h = std::max(1, state_.screenHeight);
        const int y = std::clamp(state_.mouseY, 0, h);
        // Pointer height maps linearly onto the offset range: the bottom gives 0 and the top gives
        // h - pictureHeight_. With h 600, picture 1000 and y 150: 450*1000/600 = 750, then
        // 750*(-400)/1000 = -300. Scaling by 1000 keeps precision in integer maths.
        offset_ = ((h - y) * 1000 / h) * (h - pictureHeight_) / 1000;
        offset_ = std::clamp(offset_, std::min(0, h - pictureHeight_), 0);
    }
    // Re-reading each frame while the window is open picks up changes to the message file.
    if (textWindow_) ReadMessage(false);
}

// Also true while the text window is open, so frames keep coming and the message file keeps being
// polled.
bool CharacterViewer::IsAnimating() const {
    if (!open_) return false;
    return (hidden_ && hide_ < 100) || (!hidden_ && hide_ > 0) || drag_ == Drag::kDragging ||
           textWindow_;
}

// ---- the message file ----

void CharacterViewer::ReadMessage(bool opening) {
    std::optional<MessageFile> file =
        links_.readMessageFile ? links_.readMessageFile() : std::nullopt;
    if (file) {
        // Once the file has been shown, it is re-rendered only when its stamp grows or the view is
        // opening.
        if (!opening && messageFromFile_ && file->stamp <= messageStamp_) return;
        std::array<std::string, 3> lines;
        size_t start = 0;
        // Takes at most three lines; missing ones stay empty. "Ann\r\nHi\n" gives "Ann", "Hi" and
        // "". Once the text runs out, start passes the size and the loop stops.
        for (size_t n = 0; n < lines.size() && start <= file->bytes.size(); ++n) {
            size_t end = file->bytes.find('\n', start);
            if (end == std::string::npos) end = file->bytes.size();
            std::string line = file->bytes.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() > kMaxMessageLine) line.resize(kMaxMessageLine);
            lines[n] = std::move(line);
            start = end + 1;
        }
        speaker_ = lines[0].empty() ? kFullWidthSpace : lines[0];
        message_ = {lines[1], lines[2]};
        messageFromFile_ = true;
        messageStamp_ = file->stamp;
    } else {
        // Without a file the help text is shown. It is not rebuilt when it is already the text on
        // screen.
        if (!opening && !messageFromFile_) return;
        speaker_ = kHelpName;
        message_ = {kHelpLine1, kHelpLine2};
        messageFromFile_ = false;
        messageStamp_ = 0;
    }
    RenderMessage();
}

// ---- drawing ----

void CharacterViewer::RenderLabels() {
    // Old labels are freed even when there is no text drawer, so stale labels never stay on
    // screen.
    for (ScreenPart& label : labels_) FreeScreenPart(media_, label);
    if (!drawText_) return;
    const Position& p = positions_[static_cast<size_t>(page_.axis ? selected_ - 1 : 0)];
    const Position e = Effective(p);
    const CharacterPage::Character* c = CharacterOf(p);
    const bool locked = c && Locked(*c);
    auto label = [](const std::vector<CharacterPage::Choice>& list, int i) {
        return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)].label
                                                           : std::string();
    };
    // The four texts follow row order: character name (the unknown mark when locked), body label,
    // face label, background label. Empty texts get no label.
    const std::array<std::string, 4> texts = {
        c ? (locked ? kUnknown : c->name) : std::string(),
        c && !locked ? label(c->bodies, e.body) : std::string(),
        c && !locked ? label(c->faces, e.face) : std::string(),
        label(page_.backgrounds, background_)};
    const int size = links_.fontSize ? links_.fontSize() : 24;
    const int width = std::max(1, page_.rightX - page_.labelX);
    for (size_t i = 0; i < labels_.size(); ++i) {
        if (texts[i].empty()) continue;
        const PixelBufferHandle b = media_.CreatePixelBuffer(width, size + 8);
        if (b < 0) continue;
        // Centred in the space between the arrows.
        const int textWidth = static_cast<int>(texts[i].size()) * size / 2;
        drawText_(PixelBufferView(media_, b), texts[i], std::max(0, (width - textWidth) / 2), 2,
                  kLabelColour, size);
        labels_[i] = {b, media_.CreateImageFromPixels(b), width, size + 8};
    }
}

void CharacterViewer::RenderMessage() {
    FreeScreenPart(media_, messagePicture_);
    if (!drawText_) return;
    const int size = links_.fontSize ? links_.fontSize() : 24;
    // The picture spans from the window's x to the right screen edge. Its height fits three rows
    // of size + 12, so size 24 gives 116.
    const int width = std::max(1, state_.screenWidth - vars_.S(sword::kWindowX));
    const int height = 3 * (size + 12) + 8;
    const PixelBufferHandle b = media_.CreatePixelBuffer(width, height);
    if (b < 0) return;
    const PixelView view = PixelBufferView(media_, b);
    drawText_(view, speaker_, 24, 8, 0xFFE080, size);
    drawText_(view, message_[0], 24, 8 + size + 12, kLabelColour, size);
    drawText_(view, message_[1], 24, 8 + 2 * (size + 12), kLabelColour, size);
    messagePicture_ = {b, media_.CreateImageFromPixels(b), width, height};
}

void CharacterViewer::DrawPart(const ScreenPart& part, int x, int y) {
    if (part.image >= 0) media_.DrawImage(x, y, part.image, true);
}

void CharacterViewer::Draw(int hover) {
    if (!open_) return;
    const int w = state_.screenWidth;
    media_.SetBlendMode(0, 255);
    if (links_.drawBackground) links_.drawBackground();

    // The characters.
    const int controls = (100 - hide_) * 255 / 100;
    auto drawSlot = [&](int slot) {
        if (!links_.characterBox || !links_.drawCharacter) return;
        const auto box = links_.characterBox(slot);
        if (!box) return;
        if (page_.scroll)
            links_.drawCharacter(slot, (*box)[0], offset_, 255);
        else if (page_.axis)
            links_.drawCharacter(slot, AxisX((*box)[0], hide_, w), (*box)[1], 255);
        else
            links_.drawCharacter(slot, (*box)[0], (*box)[1], 255);
    };
    if (page_.axis && !page_.scroll) {
        // Indexed by selected_ - 1. The selected slot is always drawn last, above the dark layer;
        // selecting position 1 draws slots 2, 1 and then 0.
        static constexpr std::array<std::array<int, 3>, 3> kOrder = {
            {{2, 1, 0}, {0, 2, 1}, {0, 1, 2}}};
        const std::array<int, 3>& order = kOrder[static_cast<size_t>(selected_ - 1)];
        drawSlot(order[0]);
        drawSlot(order[1]);
        // controls is 255 at hide 0 and 0 at hide 100; hide 40 gives 153. The dimming alpha is
        // scaled by it, so alpha 128 becomes 76 and the dark layer fades with the controls.
        const int darkness = controls * static_cast<int>(page_.darkColour >> 24) / 255;
        if (page_.hasDark && darkness > 0) {
            media_.SetBlendMode(0, darkness);
            // The rectangle is drawn opaque, and the blend mode set above supplies its
            // transparency.
            media_.DrawRect(0, 0, w, state_.screenHeight, page_.darkColour | 0xFF000000u, true);
            media_.SetBlendMode(0, 255);
        }
        drawSlot(order[2]);
    } else {
        drawSlot(0);
    }

    // The text window.
    if (textWindow_) {
        // The window frame uses the window-opacity variable, clamped to 0..255, while the message
        // picture is drawn at full strength.
        const int x = vars_.S(sword::kWindowX), y = vars_.S(sword::kWindowY);
        media_.SetBlendMode(0, std::clamp(vars_.G(gword::kWindowOpacity), 0, 255));
        DrawPart(pictures_.window, x, y);
        DrawPart(pictures_.window2, x, y);
        media_.SetBlendMode(0, 255);
        DrawPart(messagePicture_, x, y);
    }

    // Once hiding is complete, no controls are drawn at all.
    if (controls <= 0) return;
    media_.SetBlendMode(0, controls);
    DrawPart(pictures_.panel, page_.panelX, page_.panelY);
    for (int row = 0; row < 4; ++row) {
        if (RowFixed(row)) continue;
        const int y = page_.rowY[static_cast<size_t>(row)];
        DrawPart(pictures_.item, page_.labelX, y);
        DrawPart(labels_[static_cast<size_t>(row)], page_.labelX, y + page_.textOffset);
        // Body and face rows with at most one choice get no arrows. A highlighted picture is used
        // only when it loaded.
        if ((row == 1 || row == 2) && ChoiceCount(row) <= 1) continue;
        const int back = chara_code::kArrows + 2 * row;
        const ScreenPart& left =
            hover == back && pictures_.leftOn.image >= 0 ? pictures_.leftOn : pictures_.left;
        const ScreenPart& right =
            hover == back + 1 && pictures_.rightOn.image >= 0 ? pictures_.rightOn : pictures_.right;
        DrawPart(left, page_.leftX, y);
        DrawPart(right, page_.rightX, y);
    }
    auto button = [&](int code, const ScreenPart& normal, const ScreenPart& on) {
        const auto it = buttons_.find(code);
        if (it == buttons_.end()) return;
        DrawPart(hover == code && on.image >= 0 ? on : normal, it->second.x1, it->second.y1);
    };
    button(view_code::kHide, pictures_.hide, pictures_.hideOn);
    button(view_code::kExit, pictures_.back, pictures_.backOn);
    button(view_code::kHelp, pictures_.help, pictures_.helpOn);
    if (page_.axis && !page_.scroll) {
        for (int k = 0; k < 3; ++k) {
            const size_t i = static_cast<size_t>(k);
            // A position button is lit while hovered or selected.
            const bool lit = hover == chara_code::kPositions + k || selected_ == k + 1;
            DrawPart(
                lit && pictures_.axisOn[i].image >= 0 ? pictures_.axisOn[i] : pictures_.axis[i],
                page_.axisX[i], page_.axisY);
        }
    }
    if (page_.textButton.given) {
        // Hover takes precedence over the open-window picture, which takes precedence over the
        // plain one.
        const ScreenPart& b = hover == chara_code::kTextWindow && pictures_.textOnHover.image >= 0
                                  ? pictures_.textOnHover
                              : textWindow_ && pictures_.textOn.image >= 0 ? pictures_.textOn
                                                                           : pictures_.text;
        DrawPart(b, page_.textButton.x1, page_.textButton.y1);
    }
    media_.SetBlendMode(0, 255);
}

}  // namespace velt
