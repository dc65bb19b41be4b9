/*
 * Builds and runs the backlog list screen: the free functions turn backlog entries into blank,
 * header and wrapped text lines, and BacklogListScreen shows a window of those lines over a
 * darkened or pictured background. Open loads the pictures, creates the text buffer, works out how
 * many rows fit and builds lines_ once. After that, SetPosition re-renders the visible slice into
 * the text buffer and refills voiceSlots_ whenever position_ changes. Frame, Press, Wheel and
 * Release act on hover_ as computed by CodeAt, and Draw only places the prepared parts. Every
 * entry point checks open_, and Close frees all parts and resets the state.
 */
#include "screens/backlog_list.h"

#include <algorithm>

#include "base/log.h"
#include "base/sjis.h"
#include "game/subsystems.h"
#include "script/state_words.h"
#include "text/message_text.h"

namespace velt {

namespace bl = backlog_list;

namespace {

// System sound numbers passed through links_.playSystemSound on a hover change, on opening and on
// closing.
constexpr int kSoundHover = 4;
constexpr int kSoundOpen = 5;
constexpr int kSoundClose = 6;
constexpr int kSeparatorDrop = 16;  // below the line before the header
// Largest side accepted for a pixel buffer made here; a larger or non-positive size means no
// buffer is created at all.
constexpr int kMaxBufferSide = 4096;

// Half-open rectangle: x1 and y1 are inside, x2 and y2 are not.
bool Inside(int x, int y, int x1, int y1, int x2, int y2) {
    return x >= x1 && x < x2 && y >= y1 && y < y2;
}

// Bytes of the character at `at`.
size_t CharBytes(std::string_view s, size_t at) {
    // A lead byte that is the last byte counts as one byte, so scanning never steps past the end.
    return IsSjisLeadByte(static_cast<uint8_t>(s[at])) && at + 1 < s.size() ? 2 : 1;
}

}  // namespace

// The limit is 2 × columns − 2 bytes, for example 38 bytes for 20 columns; columns of 0 or 1 give
// a limit of 1, which puts one character on each line.
std::vector<std::string> WrapBacklogText(std::string_view rest, int columns) {
    std::vector<std::string> out;
    const size_t limit = static_cast<size_t>(std::max(2 * columns - 2, 1));
    while (!rest.empty()) {
        // Whole characters up to the limit, at least one.
        size_t cut = 0;
        while (cut < rest.size()) {
            const size_t next = cut + CharBytes(rest, cut);
            // The cut > 0 test takes at least one character, so a two-byte character under a
            // one-byte limit still makes progress instead of looping forever.
            if (next > limit && cut > 0) break;
            cut = next;
        }
        // A character that may not start a line joins this one.
        if (cut + 1 < rest.size() && IsSjisLeadByte(static_cast<uint8_t>(rest[cut]))) {
            const uint16_t code = static_cast<uint16_t>(static_cast<uint8_t>(rest[cut]) << 8 |
                                                        static_cast<uint8_t>(rest[cut + 1]));
            if (LineStartClass(code) != 0) cut += 2;
        }
        // A line feed ends the line (and is dropped); the rest is wrapped again.
        size_t skip = 0;
        // The search steps by whole characters, so a trailing byte equal to '\n' is never taken as
        // a line feed, and a feed beyond the cut is found on a later pass.
        for (size_t i = 0; i < cut; i += CharBytes(rest, i)) {
            if (rest[i] == '\n') {
                cut = i;
                skip = 1;
                break;
            }
        }
        out.emplace_back(rest.substr(0, cut));
        // Either cut is at least 1 or a feed at index 0 gives skip 1, so every pass shortens rest.
        rest.remove_prefix(cut + skip);
    }
    return out;
}

// For example "Name,v1,v2" gives the header "Name" with voices "v1,v2", and a string without a
// comma is all speaker. ",v1" keeps its header because it has voices. The blank lines come before
// every entry, including the first.
std::vector<BacklogLine> BuildBacklogLines(const std::vector<BacklogEntry>& entries, int columns,
                                           int blankLines) {
    std::vector<BacklogLine> lines;
    for (const BacklogEntry& e : entries) {
        for (int i = 0; i < blankLines; ++i) lines.push_back({BacklogLine::Kind::kBlank, {}, {}});
        const size_t comma = e.speakerAndVoices.find(',');
        BacklogLine header{BacklogLine::Kind::kHeader, e.speakerAndVoices.substr(0, comma), {}};
        if (comma != std::string::npos) header.voices = e.speakerAndVoices.substr(comma + 1);
        if (!header.text.empty() || !header.voices.empty()) lines.push_back(std::move(header));
        std::string ignored;
        // The second output of PlainBacklogText is not used here.
        for (std::string& piece : WrapBacklogText(PlainBacklogText(e.text, ignored), columns))
            lines.push_back({BacklogLine::Kind::kText, std::move(piece), {}});
    }
    return lines;
}

// layout_ refers to settings.backlog and system_ to layout, so both objects must outlive the
// screen.
BacklogListScreen::BacklogListScreen(MediaLayer& media, GameState& state, VariableStore& vars,
                                     const InstallationSettings& settings,
                                     const SystemLayout& layout, BacklogListLinks links)
    : media_(media),
      state_(state),
      vars_(vars),
      layout_(settings.backlog),
      system_(layout),
      links_(std::move(links)) {}

// Releases whatever Open loaded, even if Close was never called.
BacklogListScreen::~BacklogListScreen() {
    FreeParts();
}

// ---------------------------------------------------------------------------------------------
// Pictures

void BacklogListScreen::FreeParts() {
    // Every picture member, including background_ and text_ that Open builds from pixel buffers,
    // goes through FreePart.
    for (Part* p : {&background_, &text_, &bar_, &thumb_, &up_, &upHover_, &down_, &downHover_,
                    &voice_, &voiceHover_, &exit_, &exitHover_, &separator_, &hoverFrame_})
        FreePart(*p);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

bool BacklogListScreen::CanOpen(int) {
    // The argument is unused; the list cannot open a second time or while the save control word is
    // kEndOnly.
    return !open_ && vars_.S(sword::kSaveControl) != save_control::kEndOnly;
}

void BacklogListScreen::Open(int) {
    if (open_) return;
    open_ = true;
    // The window menu is switched to its end-only state here, and Close switches it back to play.
    if (links_.refreshWindowMenu) links_.refreshWindowMenu(window_menu::kEndOnly);
    Sound(kSoundOpen);
    // Position 1 shows the newest lines at the bottom.
    position_ = 1;
    hover_ = 0;
    dragging_ = false;

    bar_ = LoadPart("sys_bl_bar");
    thumb_ = LoadPart("sys_bl_cur");
    up_ = LoadPart("sys_bl_up1");
    upHover_ = LoadPart("sys_bl_up2");
    down_ = LoadPart("sys_bl_down1");
    downHover_ = LoadPart("sys_bl_down2");
    voice_ = LoadPart("sys_bl_vr1");
    voiceHover_ = LoadPart("sys_bl_vr2");
    exit_ = LoadPart("sys_bl_end1");
    exitHover_ = LoadPart("sys_bl_end2");
    separator_ = LoadPart("sys_bl_line");
    // Draw uses the hover frame only when the layout type is 1.
    if (system_.backlogType != 0) hoverFrame_ = LoadPart("sys_bl_om");

    // The darkening colour over the game screen, or the backlog's own background.
    const auto& dark = system_.backlogDarkening;
    // A non-zero fourth darkening component gives a screen-sized buffer filled with the darkening
    // colour; zero means the sys_bl_base picture is used instead.
    if (dark[3] != 0) {
        const int w = state_.screenWidth, h = state_.screenHeight;
        if (w > 0 && h > 0 && w <= kMaxBufferSide && h <= kMaxBufferSide) {
            background_.buffer = media_.CreatePixelBuffer(w, h);
            if (background_.buffer >= 0) {
                background_.width = w;
                background_.height = h;
                media_.FillPixelBuffer(background_.buffer, dark[0], dark[1], dark[2], dark[3]);
                background_.image = media_.CreateImageFromPixels(background_.buffer);
            }
        }
    } else {
        background_ = LoadPart("sys_bl_base");
        if (background_.buffer < 0) LogWarning("backlog: no picture sys_bl_base");
    }
    // The text buffer is cleared to zero here and again by each Render before drawing.
    const int tw = layout_.textAreaWidth, th = layout_.textAreaHeight;
    if (tw > 0 && th > 0 && tw <= kMaxBufferSide && th <= kMaxBufferSide) {
        text_.buffer = media_.CreatePixelBuffer(tw, th);
        if (text_.buffer >= 0) {
            text_.width = tw;
            text_.height = th;
            media_.FillPixelBuffer(text_.buffer, 0, 0, 0, 0);
            text_.image = media_.CreateImageFromPixels(text_.buffer);
        }
    }

    const int fontSize = links_.fontSize ? links_.fontSize() : 0;
    // For example a 600-pixel area with a 24-pixel font gives 25 columns, which is 48 bytes per
    // line. A missing or zero font size gives 0 columns, which is one character per line.
    const int columns = fontSize > 0 ? layout_.textAreaWidth / fontSize : 0;
    const int lineHeight = std::max(layout_.lineHeight, 1);
    // For example (420 − 20) / 24 gives 16 rows; the line height is clamped to 1 so the division
    // never divides by zero.
    visible_ = std::max((layout_.textAreaHeight - 20) / lineHeight, 0);
    const Backlog* backlog = links_.backlog ? links_.backlog() : nullptr;
    // The lines are built only here, so entries added while the list is open do not appear until
    // it is opened again.
    lines_ = backlog ? BuildBacklogLines(backlog->entries(), columns, layout_.blankLines)
                     : std::vector<BacklogLine>{};
    Render();
}

void BacklogListScreen::Close() {
    if (!open_) return;
    Sound(kSoundClose);
    FreeParts();
    lines_.clear();
    shownText_.clear();
    // With the voice slots cleared, CodeAt and Draw show no replay buttons.
    voiceSlots_.fill({});
    open_ = false;
    hover_ = 0;
    dragging_ = false;
    if (links_.skipOff) links_.skipOff();
    // The overlay is cleared only if it still names the backlog.
    if (state_.overlayScreen == overlay::kBacklog) state_.overlayScreen = overlay::kNone;
    if (links_.refreshWindowMenu) links_.refreshWindowMenu(window_menu::kPlay);
}

// ---------------------------------------------------------------------------------------------
// Scrolling and rendering

int BacklogListScreen::FirstShown() const {
    return std::max(static_cast<int>(lines_.size()) - visible_ - position_ + 1, 0);
}

// The position that shows the first line at the top: scrolling further back shows nothing new.
int BacklogListScreen::TopPosition() const {
    // The result is at least 1, so the clamp in SetPosition always has a valid range.
    return std::max(static_cast<int>(lines_.size()) - visible_ + 1, 1);
}

int BacklogListScreen::ThumbOffset() const {
    const int lines = static_cast<int>(lines_.size());
    if (lines <= visible_) return 0;
    // Proportional to FirstShown: with 50 lines, 16 rows and a 200-pixel track, position 1 (first
    // shown 34) puts the thumb at 200, and the top position puts it at 0.
    return FirstShown() * (layout_.thumbBottom - layout_.thumbTop) / (lines - visible_);
}

const std::string& BacklogListScreen::VoiceOfLine(int i) const {
    // A static empty string lets out-of-range indices still return a reference.
    static const std::string kNone;
    if (i < 0 || i >= bl::kVoiceSlots) return kNone;
    return voiceSlots_[static_cast<size_t>(i)];
}

void BacklogListScreen::SetPosition(int position) {
    position = std::clamp(position, 1, TopPosition());
    // An unchanged position skips rendering, so holding a button at either end does no work.
    if (position == position_) return;
    position_ = position;
    Render();
}

void BacklogListScreen::Render() {
    // Voice slots are indexed by visible row, so they must be rebuilt whenever the slice moves.
    voiceSlots_.fill({});
    shownText_.assign(static_cast<size_t>(visible_), std::string());
    PixelView view;
    if (text_.buffer >= 0) {
        media_.FillPixelBuffer(text_.buffer, 0, 0, 0, 0);
        view = {media_.GetPixelBufferData(text_.buffer), text_.width, text_.height};
    }
    const int lineHeight = layout_.lineHeight;
    // Only the low 24 bits are kept, giving the 0xRRGGBB colour that drawText expects.
    const uint32_t colour = static_cast<uint32_t>(vars_.S(sword::kBacklogTextColour)) & 0xFFFFFFu;
    auto draw = [&](int i, const std::string& text) {
        shownText_[static_cast<size_t>(i)] = text;
        if (view.data && links_.drawText) links_.drawText(view, text, 0, i * lineHeight, colour);
    };
    const int first = FirstShown();
    const int lines = static_cast<int>(lines_.size());
    // Row i shows list line first + i; the loop stops early when the list is shorter than the
    // window.
    for (int i = 0; i < visible_ && first + i < lines; ++i) {
        const BacklogLine& line = lines_[static_cast<size_t>(first + i)];
        if (line.kind == BacklogLine::Kind::kBlank) continue;
        if (line.kind == BacklogLine::Kind::kText) {
            if (!line.text.empty()) draw(i, line.text);
            continue;
        }
        // A header in row 0 or 1 gets no separator. Otherwise it sits at (i − 1) × lineHeight +
        // 16, so row 5 with 24-pixel lines draws at y 112, and the height is clipped to the
        // buffer's bottom.
        if (i > 1 && separator_.buffer >= 0 && text_.buffer >= 0) {
            const int y = (i - 1) * lineHeight + kSeparatorDrop;
            const int w = std::min(separator_.width, text_.width);
            const int h = std::min(separator_.height, text_.height - y);
            if (w > 0 && h > 0 && y >= 0)
                media_.BlitPixelBuffer(separator_.buffer, 0, 0, w, h, text_.buffer, 0, y);
        }
        if (!line.text.empty()) draw(i, line.text);
        // One voice per line, from the header down.
        std::string_view voices = line.voices;
        // For example voices "a,b,c" on a header in row 3 fill slots 3, 4 and 5. Voices past the
        // last row or the last slot are dropped.
        for (int slot = i; !voices.empty() && slot < std::min(visible_, bl::kVoiceSlots); ++slot) {
            const size_t comma = voices.find(',');
            voiceSlots_[static_cast<size_t>(slot)] = std::string(voices.substr(0, comma));
            voices =
                comma == std::string_view::npos ? std::string_view() : voices.substr(comma + 1);
        }
    }
    // The image is updated once, after all the drawing into the buffer.
    if (text_.image >= 0) media_.UpdateImageFromPixels(text_.image, text_.buffer);
}

// For example, with a 200-pixel track, 50 lines and 16 rows, g = 0 gives 36, which SetPosition
// clamps to 35, and g = 200 gives position 1.
void BacklogListScreen::DragTo(int mouseY) {
    const int lines = static_cast<int>(lines_.size());
    if (lines <= visible_ || layout_.thumbBottom <= 0) return;
    const int g = std::min(mouseY - layout_.scrollY - layout_.thumbTop - thumb_.height / 2,
                           layout_.thumbBottom);
    SetPosition(
        (layout_.thumbBottom - std::max(g, 0)) * (lines - visible_ + 1) / layout_.thumbBottom + 1);
}

// ---------------------------------------------------------------------------------------------
// Input

int BacklogListScreen::CodeAt(int x, int y) const {
    // The whole button column uses up_'s width. The thumb track is tested first, so it wins
    // wherever it overlaps a button.
    const int cx = layout_.scrollX + layout_.buttonX, cy = layout_.scrollY;
    const int buttonWidth = up_.width;
    if (x >= cx && x < cx + buttonWidth) {
        if (y >= cy + layout_.thumbTop && y < cy + layout_.thumbBottom + thumb_.height)
            return bl::kThumb;
        if (Inside(x, y, cx, cy + layout_.upButtonY, cx + up_.width,
                   cy + layout_.upButtonY + up_.height))
            return bl::kUp;
        if (Inside(x, y, cx, cy + layout_.downButtonY, cx + down_.width,
                   cy + layout_.downButtonY + down_.height))
            return bl::kDown;
    }
    const LayoutRect& exit = system_.backlogExit;
    if (Inside(x, y, exit.x1, exit.y1, exit.x2, exit.y2)) return bl::kExit;
    // A replay button's code is kVoice plus its row (row 3 gives 13); rows with an empty slot have
    // no button.
    for (int i = 0; i < std::min(visible_, bl::kVoiceSlots); ++i) {
        if (voiceSlots_[static_cast<size_t>(i)].empty()) continue;
        const int vy = layout_.textAreaY + i * layout_.lineHeight;
        if (Inside(x, y, layout_.voiceButtonX, vy, layout_.voiceButtonX + voice_.width,
                   vy + voice_.height))
            return bl::kVoice + i;
    }
    // 0 means no control is under the point.
    return 0;
}

void BacklogListScreen::UpdateHover() {
    // While dragging, hover_ stays frozen and only the mouse's height moves the list.
    if (dragging_) {
        DragTo(state_.mouseY);
        return;
    }
    const int code = CodeAt(state_.mouseX, state_.mouseY);
    if (code != hover_) {
        // The hover sound plays only on entering a control, not on moving to empty space.
        if (code != 0) Sound(kSoundHover);
        hover_ = code;
    }
}

void BacklogListScreen::Hover() {
    if (open_) UpdateHover();
}

void BacklogListScreen::Frame() {
    if (!open_) return;
    UpdateHover();
    // A held button scrolls one line per frame.
    if (!(state_.mouseButtons & kMouseLeft)) return;
    // Up raises position_, which scrolls further back.
    if (hover_ == bl::kUp) SetPosition(position_ + 1);
    if (hover_ == bl::kDown) SetPosition(position_ - 1);
}

ScreenPress BacklogListScreen::Press(int bits) {
    if (!open_) return ScreenPress::kPassed;
    // A right press asks to go back. A press without the left button is still consumed.
    if (bits & kMouseRight) return ScreenPress::kBack;
    if (!(bits & kMouseLeft)) return ScreenPress::kConsumed;
    // Hover is refreshed first so the press acts on the current pointer position; voice codes are
    // tested first because they lie above every other code.
    UpdateHover();
    if (hover_ >= bl::kVoice) {
        const std::string& voice = VoiceOfLine(hover_ - bl::kVoice);
        if (!voice.empty() && links_.playVoice) links_.playVoice(voice);
    } else if (hover_ == bl::kExit) {
        return ScreenPress::kBack;
    } else if (hover_ == bl::kThumb) {
        // The drag applies at once and lasts until Release sees the left button.
        dragging_ = true;
        DragTo(state_.mouseY);
    }
    return ScreenPress::kConsumed;
}

void BacklogListScreen::Release(int bits) {
    if (bits & kMouseLeft) dragging_ = false;
}

bool BacklogListScreen::Wheel(int delta) {
    if (!open_) return false;
    // Wheel up scrolls back one line and wheel down forward one line, each through SetPosition's
    // clamp.
    if (delta > 0) SetPosition(position_ + 1);
    if (delta < 0) SetPosition(position_ - 1);
    return true;  // the wheel never closes the list
}

// ---------------------------------------------------------------------------------------------
// Drawing

void BacklogListScreen::Draw() {
    if (!open_) return;
    // Blending is reset to full opacity before any part is drawn.
    media_.SetBlendMode(0, 255);
    // Layout positions are the game screen's, which starts at the screen offset.
    const int ox = state_.screenOffsetX, oy = state_.screenOffsetY;
    if (background_.image >= 0) media_.DrawImage(ox, oy, background_.image, true);
    const int cx = ox + layout_.scrollX, cy = oy + layout_.scrollY;
    if (bar_.image >= 0) media_.DrawImage(cx, cy, bar_.image, true);

    const int bx = cx + layout_.buttonX;
    auto button = [&](int code, int y, const Part& normal, const Part& hovered) {
        // Layout type 1 draws only the hover frame, 2 pixels up and left of the button, and never
        // the button pictures.
        if (system_.backlogType == 1) {
            if (hover_ == code && hoverFrame_.image >= 0)
                media_.DrawImage(bx - 2, y - 2, hoverFrame_.image, true);
            return;
        }
        // The hovered picture is used only when it loaded; otherwise the normal one is drawn.
        const Part& p = hover_ == code && hovered.image >= 0 ? hovered : normal;
        if (p.image >= 0) media_.DrawImage(bx, y, p.image, true);
    };
    button(bl::kUp, cy + layout_.upButtonY, up_, upHover_);
    button(bl::kDown, cy + layout_.downButtonY, down_, downHover_);
    // The thumb's offset from ThumbOffset is added to the top of the track.
    if (thumb_.image >= 0)
        media_.DrawImage(cx + layout_.thumbX, cy + layout_.thumbTop + ThumbOffset(), thumb_.image,
                         true);
    if (text_.image >= 0)
        media_.DrawImage(ox + layout_.textAreaX, oy + layout_.textAreaY, text_.image, true);

    const LayoutRect& exit = system_.backlogExit;
    // The exit picture is placed at the exit rectangle's top-left corner.
    const Part& exitPart = hover_ == bl::kExit && exitHover_.image >= 0 ? exitHover_ : exit_;
    if (exitPart.image >= 0) media_.DrawImage(ox + exit.x1, oy + exit.y1, exitPart.image, true);

    // Each replay button is drawn at its row's height, matching the hit test in CodeAt.
    for (int i = 0; i < std::min(visible_, bl::kVoiceSlots); ++i) {
        if (voiceSlots_[static_cast<size_t>(i)].empty()) continue;
        const Part& p = hover_ == bl::kVoice + i && voiceHover_.image >= 0 ? voiceHover_ : voice_;
        if (p.image >= 0)
            media_.DrawImage(ox + layout_.voiceButtonX,
                             oy + layout_.textAreaY + i * layout_.lineHeight, p.image, true);
    }
}

}  // namespace velt
