/*
 * Turns script message lines into a list of glyph items and paired text events, then reveals and
 * draws them one frame at a time. AddMessageLine and LayoutLinesAtOnce feed LayoutLine, which may
 * first insert break markers, then sends tags to ProcessTag (which adds events or changes tag
 * state in layout_) and characters to PlaceGlyph or PlaceRuby. Each item gets a counter that
 * counts down to full visibility. RevealFrame runs AdvanceReveal, which ticks the counters and
 * fires events in order through RunEvent, and then DrawGlyphs. Event items hold a 1-based index
 * into events_, and every pass starts at layout_.firstDrawn, which page breaks move forward;
 * ClearPage frees the images and files the finished page in the backlog.
 */
#include "text/message_text.h"

#include <algorithm>

#include "base/fields.h"
#include "base/sjis.h"
#include "game/game_state.h"
#include "game/installation_settings.h"
#include "platform/media_layer.h"
#include "script/state_words.h"
#include "script/variables.h"
#include "text/glyph_system.h"
#include "text/tag_scan.h"

namespace velt {

namespace {

constexpr uint16_t kFullWidthBlank = 0x8140;
constexpr uint16_t kFullWidthDollar = 0x8190;
constexpr uint16_t kFullWidthZero = 0x824F;
constexpr int kEventTick = 16;  // an event counter drops by this much per frame
// Set when a voice starts and lowered by kEventTick each frame, so a sound wait lasts at least 63
// frames after a voice begins (62 × 16 = 992, and the 63rd frame reaches 0).
constexpr int kVoiceTimerMillis = 1000;
// Reveal step given to sized glyphs and ruby characters unless they appear at once.
constexpr int kBigGlyphStep = 10;
constexpr int kMaxLayoutWord = 4096;  // columns, rows, cell width and line height
// Ceiling for layout_.row, so repeated NewLine calls cannot grow the row without bound.
constexpr int kMaxRow = 4096;

// Width in half-width columns: double-byte codes (above 0xFF) take two columns and single bytes
// take one.
int CodeWidth(uint16_t code) {
    return code > 0xFF ? 2 : 1;
}

// With indentation on, these opening brackets stay at column 0 instead of being pushed to column
// 2.
bool OpensWithoutIndent(uint16_t code) {
    return code == 0x8169 || code == 0x8175 || code == 0x8177 || code == 0x8179;  // （「『【
}

// Strips only blanks and tabs from both ends; other whitespace is kept.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Tag arguments: after the first blank, separated by commas or colons.
std::vector<std::string> SplitArguments(std::string_view args) {
    std::vector<std::string> out;
    // Input that is all blank gives no arguments at all, rather than one empty argument.
    if (Trim(args).empty()) return out;
    size_t start = 0;
    // The loop runs to i == size so that the last piece is emitted too. Empty pieces are kept, so
    // "a,,b" gives "a", "", "b". Stepping with NextCode moves over whole double-byte characters.
    for (size_t i = 0; i <= args.size();) {
        if (i == args.size() || args[i] == ',' || args[i] == ':') {
            out.emplace_back(Trim(args.substr(start, i - start)));
            start = ++i;
            continue;
        }
        NextCode(args, i);
    }
    return out;
}

// A missing or empty argument gives the fallback. For args {"a", "", "2"}, argument 1 gives the
// fallback and argument 2 is parsed.
int IntArgument(const std::vector<std::string>& args, size_t n, int fallback) {
    return n < args.size() && !args[n].empty() ? ParseInt(args[n]) : fallback;
}

// Returns -1 for any character that is not a hex digit, which callers treat as a reason to reject.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Removes every "\n" / "\N" pair and every complete tag, character by character.
std::string StripMarkup(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (IsLineBreakAt(text, i)) {
            i += 2;
            continue;
        }
        if (text[i] == '[') {
            // A "[" with no closing tag is not removed; it is copied as an ordinary character.
            const size_t end = TagEnd(text, i);
            if (end != std::string_view::npos) {
                i = end;
                continue;
            }
        }
        const size_t from = i;
        NextCode(text, i);
        out.append(text.substr(from, i - from));
    }
    return out;
}

// Moves every voice marker "[cv name]" out of the text into `voices` (comma-separated).
std::string TakeVoiceMarkers(std::string_view text, std::string& voices) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // The match is case-sensitive, so only the lower-case "[cv " prefix is moved here, while
        // ProcessTag upper-cases tag names.
        if (text.substr(i, 4) == "[cv ") {
            const size_t end = TagEnd(text, i);
            if (end != std::string_view::npos) {
                if (!voices.empty()) voices += ',';
                // TagEnd returns the offset just past "]", so the name is the text between "[cv "
                // and that bracket.
                voices.append(text.substr(i + 4, end - 1 - (i + 4)));
                i = end;
                continue;
            }
        }
        const size_t from = i;
        NextCode(text, i);
        out.append(text.substr(from, i - from));
    }
    return out;
}

}  // namespace

// Voice markers are taken out first, so their names are appended to the caller's voices while tags
// are still intact. Each pass erases one newline of a "\n\n" pair, so "\n\n\n" shrinks to a single
// "\n". Remaining tags and break markers are stripped last.
std::string PlainBacklogText(std::string_view text, std::string& voices) {
    std::string out = TakeVoiceMarkers(text, voices);
    for (size_t at; (at = out.find("\n\n")) != std::string::npos;) out.erase(at, 1);
    return StripMarkup(out);
}

// Nonzero for characters that may not start a line: 1 for small kana and 々, 2 for closing
// punctuation, 3 for other marks. The shown callers only test zero against nonzero.
int LineStartClass(uint16_t code) {
    switch (code) {
        case 0x8158:  // 々
        case 0x8340:
        case 0x8342:
        case 0x8344:
        case 0x8346:
        case 0x8348:  // ァィゥェォ
        case 0x8362:
        case 0x8383:
        case 0x8385:
        case 0x8387:
        case 0x838E:  // ッャュョヮ
        case 0x8395:
        case 0x8396:  // ヵヶ
        case 0x829F:
        case 0x82A1:
        case 0x82A3:
        case 0x82A5:
        case 0x82A7:  // ぁぃぅぇぉ
        case 0x82C1:
        case 0x82E1:
        case 0x82E3:
        case 0x82E5:
        case 0x82EC:  // っゃゅょゎ
            return 1;
        case 0x8141:
        case 0x8142:
        case 0x8176:
        case 0x8178:
        case 0x817A:  // 、。」』】
            return 2;
        case 0x8145:
        case 0x8148:
        case 0x8149:
        case 0x815B:
        case 0x815C:  // ・？！ー―
        case 0x8160:
        case 0x8163:
        case 0x817C:  // ～…－
            return 3;
        default:
            return 0;
    }
}

// Replaces full-width "$" plus full-width digit n, and half-width "$n", with names[n] for n =
// 0..3. Names are inserted before later digits are scanned, so a "$2" inside names[0] is itself
// replaced in the n = 2 passes.
std::string SubstitutePlayerNames(std::string_view sjis, const std::array<std::string, 4>& names) {
    std::string text(sjis);
    for (int n = 0; n < 4; ++n) {
        const uint16_t fullDigit = static_cast<uint16_t>(kFullWidthZero + n);
        const char digit = static_cast<char>('0' + n);
        // Full-width first, then half-width, as two passes.
        for (int pass = 0; pass < 2; ++pass) {
            std::string out;
            for (size_t i = 0; i < text.size();) {
                const size_t from = i;
                const uint16_t code = NextCode(text, i);
                // The i < size test makes sure a character follows the "$" before it is read as
                // the digit.
                if (pass == 0 && code == kFullWidthDollar && i < text.size()) {
                    size_t j = i;
                    if (NextCode(text, j) == fullDigit) {
                        out += names[n];
                        i = j;
                        continue;
                    }
                }
                // After a single-byte "$", the half-width digit is one byte, so a plain byte
                // compare suffices.
                if (pass == 1 && code == '$' && i < text.size() && text[i] == digit) {
                    out += names[n];
                    ++i;
                    continue;
                }
                out.append(text, from, i - from);
            }
            text = std::move(out);
        }
    }
    return text;
}

// Inserts two-byte "\n" break markers so each line fits columns × 2 half-width units, counting the
// indent. Tags are copied and take no width, and an existing break resets the count. For example,
// with columns 3 and indentation, the limit is 6 and a line starts at w = 2, so the third
// full-width character makes w = 8 and a break is tried before it.
std::string InsertLineBreaks(std::string_view sjis, int columns, bool indentation) {
    const int indent = indentation ? 2 : 0;
    const int limit = std::clamp(columns, 0, kMaxLayoutWord) * 2;
    struct Placed {
        size_t at;  // offset in `out`
        int width;
        uint16_t code;
    };
    std::string out;
    std::vector<Placed> line;  // characters of the current output line
    // w counts half-width units on the current line, starting at the indent.
    int w = indent;
    for (size_t i = 0; i < sjis.size();) {
        if (sjis[i] == '[') {
            const size_t end = TagEnd(sjis, i);
            if (end != std::string_view::npos) {
                out.append(sjis.substr(i, end - i));
                i = end;
                continue;
            }
        }
        if (IsLineBreakAt(sjis, i)) {
            out.append(sjis.substr(i, 2));
            i += 2;
            line.clear();
            w = indent;
            continue;
        }
        const size_t from = i;
        const uint16_t code = NextCode(sjis, i);
        const int width = CodeWidth(code);
        line.push_back({out.size(), width, code});
        out.append(sjis.substr(from, i - from));
        w += width;
        // w only grows between breaks, so once a line overflows without a break point every later
        // character retries the break.
        if (w <= limit) continue;

        // The break goes before this character, or before the nearest earlier double-byte
        // character that may start a line (never before the line's first character).
        size_t k = line.size() - 1;
        if (LineStartClass(code) != 0) {
            size_t found = 0;
            // Scans from the character before the current one down to index 1. The current
            // character is already known to be one that may not start a line, and index 0 would
            // leave an empty line.
            for (size_t j = line.size() - 1; j-- > 1;) {
                if (line[j].code > 0xFF && LineStartClass(line[j].code) == 0) {
                    found = j;
                    break;
                }
            }
            // With no place to break, the line runs past the limit; w is not reset, so the next
            // character tries again.
            if (found == 0) continue;  // nowhere to break
            k = found;
        } else if (k == 0) {
            continue;
        }
        // Inserting the marker moves every later byte by 2. That is why the carried characters'
        // offsets are bumped below, and their widths are summed again from the indent.
        out.insert(line[k].at, "\\n");
        std::vector<Placed> carried(line.begin() + static_cast<std::ptrdiff_t>(k), line.end());
        line.clear();
        w = indent;
        for (Placed p : carried) {
            p.at += 2;
            w += p.width;
            line.push_back(p);
        }
    }
    return out;
}

// Per-line layout context.
struct MessageText::LineContext {
    std::string_view text;
    size_t next = 0;  // byte after the current character
    bool instant = false;
};

MessageText::MessageText(MediaLayer& media, VariableStore& vars, GameState& state,
                         GlyphSystem& glyphs, const InstallationSettings& settings)
    : media_(media), vars_(vars), state_(state), glyphs_(glyphs), settings_(settings) {
    // Gives the first page its starting delay before any text is laid out.
    ResetTiming();
}

// Holds one full page (items, events, layout and page text) while another page is shown in its
// place; see PutPageAside and BringPageBack.
struct MessageText::AsidePage {
    std::vector<GlyphItem> items;
    std::vector<TextEvent> events;
    TextLayoutState layout;
    MessagePage page;
};

// ReleaseGlyphs only walks items_, so the aside page's items are swapped in to free their images
// as well.
MessageText::~MessageText() {
    ReleaseGlyphs();
    if (aside_) {
        std::swap(items_, aside_->items);
        ReleaseGlyphs();
    }
}

std::string MessageText::SubstituteNames(std::string_view sjis) const {
    return SubstitutePlayerNames(sjis, PlayerNames());
}

std::array<std::string, 4> MessageText::PlayerNames() const {
    // The hook, when set, takes precedence over the registry names from the installation settings.
    return hooks_.playerNames ? hooks_.playerNames() : settings_.gameRegistry.playerNames;
}

int MessageText::LayoutWord(size_t word) const {
    // Scripts may write these words; keep them to sizes a screen can have.
    return std::clamp(vars_.S(word), 0, kMaxLayoutWord);
}

int MessageText::SpeedSetting() const {
    // A value above 254 counts as instant text in ResetTiming, PlaceGlyph and PlaceRuby; the
    // result is kept within 0..255.
    const int speed = hooks_.textSpeed ? hooks_.textSpeed() : vars_.G(gword::kTextSpeed);
    return std::clamp(speed, 0, 255);
}

// Horizontal pixel offset added to every glyph and ruby x; 0 when no hook is set.
int MessageText::StartOffset() const {
    return hooks_.textStartOffset ? hooks_.textStartOffset() : 0;
}

int MessageText::BaseSize() const {
    // Falls back first to the script's cell-width word and then to 24 when that word is 0.
    if (glyphs_.ready()) return glyphs_.renderer().settings().baseSize;
    const int cellWidth = LayoutWord(sword::kCharWidth);
    return cellWidth > 0 ? cellWidth : 24;
}

void MessageText::ResetTiming() {
    // delayTotal is the running counter handed to each next glyph. Starting at 255 means the first
    // glyph begins fully transparent (DrawGlyphs skips counters of 255 and above). Instant speed
    // or skip mode starts at 0 instead.
    layout_.delayTotal = (SpeedSetting() > 254 || state_.skipMode) ? 0 : 255;
}

void MessageText::AddMessageLine(std::string_view sjis, uint32_t colour) {
    // Nothing is added while an overlay screen is open.
    if (state_.overlayScreen != overlay::kNone) return;
    const int autoRead = vars_.S(sword::kForcedAutoRead);
    // A forced auto-read value starts auto mode only when it is not already running.
    if (autoRead != 0 && state_.autoMode == 0) {
        state_.autoMode = autoRead;
        state_.autoCountdown = autoRead;
    }
    page_.lines.emplace_back(sjis);
    state_.textTyping = 1;
    // State 2 is the plate kept over from the last page by ClearPage, and it is cleared once new
    // text arrives.
    if (page_.namePlateState == 2) SetNamePlateState(0);
    if (SpeedSetting() == 255) vars_.SetS(sword::kWindowShown, 1);
    if (vars_.S(sword::kWindowShown) == 0 && hooks_.openWindowNow) hooks_.openWindowNow();
    LayoutLine(sjis, colour, false);
}

// Lines laid out with instant set get counter 0 and step 255 in PlaceGlyph and ruby placement.
// They also skip the lineLaidOut hook.
void MessageText::LayoutLinesAtOnce(uint32_t colour, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        page_.lines.push_back(line);
        LayoutLine(line, colour, true);
    }
    // Events are passed over; only the page breaks move the first drawn item.
    for (size_t k = 0; k < items_.size(); ++k) {
        GlyphItem& item = items_[k];
        if (item.kind == GlyphItemKind::kEvent && item.counter > 0) {
            item.counter = 0;
            if (events_[item.event - 1].kind == TextEventKind::kPageBreak)
                layout_.firstDrawn = static_cast<int>(k);
        }
    }
    state_.textTyping = 0;
}

void MessageText::NewLine() {
    // Column is left at 0; callers that want the indent set it afterwards.
    layout_.column = 0;
    layout_.row = std::min(layout_.row + 1, kMaxRow);
    const int rows = LayoutWord(sword::kRows);
    // Once set, overflow stays on until ClearPage or a fresh layout_, and it makes DrawGlyphs pack
    // normal-size rows tighter.
    if (rows > 0 && layout_.row >= rows) layout_.overflow = true;
}

void MessageText::LayoutLine(std::string_view sjis, uint32_t colour, bool instant) {
    // The inserted markers are ordinary two-byte breaks, so the IsLineBreakAt branch below handles
    // them like the script's own breaks.
    const std::string broken =
        settings_.autoLineBreak
            ? InsertLineBreaks(sjis, LayoutWord(sword::kColumns), settings_.indentation)
            : std::string(sjis);
    const std::string_view text = broken;
    // Limit in half-width columns, matching the column units used by PlaceGlyph.
    const int limit = LayoutWord(sword::kColumns) * 2;
    const int indent = settings_.indentation ? 2 : 0;
    // Each line starts in its own colour, dropping any "[C]" colour left from the line before;
    // only the low 24 bits are used.
    layout_.colour = colour & 0xFFFFFF;
    LineContext line{text, 0, instant};

    for (size_t i = 0; i < text.size();) {
        if (text[i] == '[') {
            const size_t end = TagEnd(text, i);
            if (end == std::string_view::npos) {
                ++i;  // an unterminated "[" is skipped
                continue;
            }
            line.next = end;
            // The tag's inside is passed without its brackets, for example "W500" for "[W500]".
            ProcessTag(text.substr(i + 1, end - i - 2), line);
            i = end;
            continue;
        }
        if (IsLineBreakAt(text, i)) {
            NewLine();
            i += 2;
            continue;
        }
        const uint16_t code = NextCode(text, i);
        line.next = i;
        // Control characters below 32 are consumed but never placed.
        if (code < 32) continue;

        // last means this is the line's final character, with no bytes left after it.
        const bool last = i >= text.size();
        const bool mayStart = LineStartClass(code) == 0;
        // Keep a character that may not start a line from standing alone at the next line's
        // start: with one full-width cell left, move the current one down with it.
        if (!last && layout_.column + 2 == limit && mayStart && !IsLineBreakAt(text, i) &&
            text[i] != '[') {
            size_t j = i;
            if (LineStartClass(NextCode(text, j)) != 0) {
                NewLine();
                layout_.column = indent;
            }
        }
        // A final character that may not start a line may hang two units past the limit instead of
        // wrapping alone. For example, at limit 40 and column 40, a last "。" gives wrapAt 42 and
        // stays on the row.
        const int wrapAt = limit + (last && !mayStart ? 2 : 0);
        if (layout_.column >= wrapAt) {
            NewLine();
            layout_.column = indent;
        }
        // Column 0 is only reached on a page's first line, after "[P]" or after an explicit break;
        // there the indent is applied unless the character is an opening bracket.
        if (settings_.indentation && layout_.column == 0 && !OpensWithoutIndent(code))
            layout_.column = 2;
        PlaceGlyph(code, line);
    }

    // The count is the original line's byte length plus one, measured before break markers are
    // inserted.
    int count = static_cast<int>(sjis.size()) + 1;
    layout_.pageCharCount += count;
    if (!instant && hooks_.lineLaidOut) hooks_.lineLaidOut(count);
    // The next line starts at the indent; only a page's first line can open at column 0.
    NewLine();
    if (settings_.indentation) layout_.column = 2;
    vars_.SetS(sword::kIconX, 0);
    // The icon sits at the start of the new row, using the same vertical formula as the glyphs
    // (row × lineHeight + 12).
    vars_.SetS(sword::kIconY, layout_.row * LayoutWord(sword::kLineHeight) + 12);
}

void MessageText::PlaceGlyph(uint16_t code, LineContext& line) {
    const int cellWidth = LayoutWord(sword::kCharWidth);
    const int lineHeight = LayoutWord(sword::kLineHeight);
    const int size = layout_.tagSize;
    int advance = CodeWidth(code);
    // Sized glyphs advance 1, 2 or 4 extra columns for "[F1]", "[F2]" and "[F3]".
    if (size > 0) advance += size == 1 ? 1 : size == 2 ? 2 : 4;
    // At the item cap the column still advances, so later layout is unchanged even though nothing
    // is drawn.
    if (static_cast<int>(items_.size()) >= kMaxGlyphItems) {
        layout_.column += advance;
        return;
    }

    GlyphItem item;
    item.code = code;
    item.column = layout_.column;
    item.colour = layout_.colour;
    // column is in half cells: for example, column 4 with cellWidth 24 gives x = 48 plus the start
    // offset.
    item.x = layout_.column * cellWidth / 2 + StartOffset();
    item.y = layout_.row * lineHeight + 12;
    const int defaultEffect = vars_.S(sword::kDefaultAppearEffect);
    // A "[E]" effect overrides the script's default, and either is kept within 0..6 for
    // DrawGlyphs.
    item.effect = std::clamp(layout_.tagEffect != 0 ? layout_.tagEffect : defaultEffect, 0, 6);

    // Skip mode forces instant text; a nonzero "[S]" speed overrides the setting.
    const int speed =
        state_.skipMode ? 255 : (layout_.tagSpeed != 0 ? layout_.tagSpeed : SpeedSetting());
    if (speed > 254) {
        item.step = 255;
    } else {
        // For example, speed 100 gives step 33 and adds 155 / 3 + 2 = 53 to the running delay, so
        // each glyph starts 53 above the one before.
        item.step = speed / 4 + 8;
        layout_.delayTotal += (255 - speed) / 3 + 2;
    }
    item.counter = layout_.delayTotal;

    const int base = BaseSize();
    if (size == 0) {
        // Stored one-based, so DrawGlyphs' overflow placement (which needs row > 0) applies to
        // normal-size glyphs.
        item.row = layout_.row + 1;
        const CellSize cs = glyphs_.ready() ? glyphs_.atlas().cellSize() : AtlasCellSize(base);
        item.width = cs.width;
        item.height = cs.height;
    } else {
        static constexpr int kNum[] = {5, 2, 3}, kDen[] = {3, 1, 1};
        static constexpr int kRaiseNum[] = {2, 3, 5}, kRaiseDen[] = {3, 2, 2};
        // Sizes 1 to 3 scale the base by 5/3, 2 and 3, and raise the glyph by 2/3, 3/2 and 5/2 of
        // the base. For example, base 24 at size 2 gives 48 pixels, raised by 36.
        item.size = base * kNum[size - 1] / kDen[size - 1];
        item.y -= base * kRaiseNum[size - 1] / kRaiseDen[size - 1];
        if (item.step != 255) item.step = kBigGlyphStep;
        const CellSize cs = SizedCellSize(item.size);
        item.width = cs.width;
        item.height = cs.height;
    }
    if (line.instant) {
        item.counter = 0;
        item.step = 255;
    }
    // AdvanceReveal starts from the step of the most recently placed glyph.
    layout_.currentStep = item.step;

    if (glyphs_.ready()) {
        // Normal-size characters with a prebuilt hiragana image share it; ReleaseGlyphs never
        // deletes those. All other glyphs get their own pixel buffer and image.
        const int hiragana = size == 0 ? glyphs_.hiragana().ImageFor(code) : -1;
        if (hiragana >= 0) {
            item.kind = GlyphItemKind::kHiragana;
            item.image = hiragana;
        } else {
            const GlyphImage image = glyphs_.MakeImage(code, item.size);
            item.buffer = image.buffer;
            item.image = image.image;
        }
    }
    items_.push_back(item);
    layout_.column += advance;
}

// Places ruby characters above the current column without moving the column or adding delay. Each
// one takes the running delay as its counter, so it fades in with the glyph placed just before it.
void MessageText::PlaceRuby(std::string_view tag, bool instantLayout) {
    const int cellWidth = LayoutWord(sword::kCharWidth);
    const int lineHeight = LayoutWord(sword::kLineHeight);
    const int rubySize = settings_.rubySize > 0 ? settings_.rubySize : 10;
    const int rubyOffset = settings_.rubyOffset > 0 ? settings_.rubyOffset : 7;
    // For example, the default ruby size 10 gives 8-pixel characters.
    const int pixels = rubySize * 4 / 5;
    int column = layout_.column;
    if (settings_.indentation && column == 0) column = 2;
    const bool instant = state_.skipMode || SpeedSetting() > 254;
    const int counter = instantLayout ? 0 : layout_.delayTotal;
    // tag[0] is the "~"; the ruby's characters step 5 pixels per byte from there.
    for (size_t i = 1; i < tag.size();) {
        const size_t at = i;
        const uint16_t code = NextCode(tag, i);
        if (code == ' ' || code == kFullWidthBlank || code < 32) continue;
        if (static_cast<int>(items_.size()) >= kMaxGlyphItems) return;
        GlyphItem item;
        item.code = code;
        item.column = column;
        // Ruby uses the script's text-colour word, not a "[C]" colour set by a tag.
        item.colour = static_cast<uint32_t>(vars_.S(sword::kTextColour)) & 0xFFFFFF;
        // at − 1 is the byte offset after the "~", so a double-byte ruby character moves the next
        // one 10 pixels. Skipped blanks still take their space.
        item.x = column * cellWidth / 2 + StartOffset() + 5 * (static_cast<int>(at) - 1);
        // For example, row 1, line height 30 and offset 7 give y = 30 − 7 + 12 = 35.
        item.y = layout_.row * lineHeight - rubyOffset + 12;
        item.size = pixels;
        item.step = instant || instantLayout ? 255 : kBigGlyphStep;
        item.counter = counter;
        const CellSize cs = SizedCellSize(pixels);
        item.width = cs.width;
        item.height = cs.height;
        if (glyphs_.ready()) {
            const GlyphImage image = glyphs_.MakeImage(code, pixels);
            item.buffer = image.buffer;
            item.image = image.image;
        }
        items_.push_back(item);
    }
}

void MessageText::AddEvent(TextEvent event, int counter) {
    // The event and its item are dropped together when either list is full, so every event item
    // keeps a matching entry in events_.
    if (static_cast<int>(events_.size()) >= kMaxTextEvents ||
        static_cast<int>(items_.size()) >= kMaxGlyphItems)
        return;
    events_.push_back(std::move(event));
    GlyphItem item;
    item.kind = GlyphItemKind::kEvent;
    item.column = layout_.column;
    item.counter = counter;
    // Holds a 1-based index, so 0 never refers to an event; RunEvent treats any out-of-range index
    // as already done.
    item.event = static_cast<int>(events_.size());
    items_.push_back(item);
}

void MessageText::ProcessTag(std::string_view tag, LineContext& line) {
    // Ruby tags start with "~" and keep their own case and content.
    if (!tag.empty() && tag.front() == '~') {
        PlaceRuby(tag, line.instant);
        return;
    }
    const size_t blank = tag.find_first_of(" \t");
    std::string name = SjisUpper(tag.substr(0, blank));
    std::string_view rest =
        blank == std::string_view::npos ? std::string_view{} : tag.substr(blank + 1);
    static constexpr std::string_view kKnown[] = {
        "U",     "SEOFF", "CV", "SE", "BG", "FACE", "SPR", "MANP", "NAME", "FLASH",
        "SHAKE", "W",     "P",  "=",  "|",  "S",    "E",   "F",    "C"};
    std::string glued;  // "[W500]", "[S10]", "[CF00]": a one-letter tag with its argument
    // A name that is not known but starts with W, S, E, F or C is read as a one-letter tag with
    // its argument glued on. For example, "CF00" becomes name "C" with argument "F00". Known names
    // such as "SE" or "FACE" are matched first.
    if (std::find(std::begin(kKnown), std::end(kKnown), name) == std::end(kKnown)) {
        if (name.size() < 2 || std::string_view("WSEFC").find(name[0]) == std::string_view::npos)
            return;  // unknown tags are ignored
        glued = std::string(
            tag.substr(1, blank == std::string_view::npos ? tag.size() - 1 : blank - 1));
        rest = glued;
        name.resize(1);
    }
    const std::vector<std::string> args = SplitArguments(rest);
    const std::string first = args.empty() ? std::string() : args[0];

    if (name == "U") {
        // "CV" waits for the voice, "SE" waits for effects, and anything else waits for both and
        // the voice timer.
        const std::string what = SjisUpper(first);
        AddEvent({what == "CV"   ? TextEventKind::kWaitVoice
                  : what == "SE" ? TextEventKind::kWaitEffect
                                 : TextEventKind::kWaitSound,
                  0,
                  0,
                  {}},
                 1);
    } else if (name == "SEOFF") {
        AddEvent({TextEventKind::kStopEffects, 0, 0, {}}, 1);
    } else if (name == "CV") {
        AddEvent({TextEventKind::kVoice, 0, 0, first}, 1);
    } else if (name == "SE") {
        AddEvent({TextEventKind::kEffect, 0, 0, first}, 1);
    } else if (name == "BG") {
        AddEvent({TextEventKind::kBackground, IntArgument(args, 1, 4), 0, first}, 1);
    } else if (name == "FACE") {
        AddEvent({TextEventKind::kFace, IntArgument(args, 1, 4), 0, first}, 1);
    } else if (name == "SPR") {
        AddEvent({TextEventKind::kSprite, IntArgument(args, 1, 0), IntArgument(args, 2, 4), first},
                 1);
    } else if (name == "MANP") {
        AddEvent({TextEventKind::kMangaSymbol, IntArgument(args, 1, 0), 0, first}, 1);
    } else if (name == "NAME") {
        AddEvent({TextEventKind::kSpeakerName, 0, 0, std::string(Trim(rest))}, 1);
    } else if (name == "W") {
        int millis = IntArgument(args, 0, 0);
        // The wait is cut to a quarter while the right button or Ctrl is held.
        if ((state_.mouseButtons & kMouseRight) || state_.ctrlHeld) millis /= 4;
        // Used directly as the event counter, ticking 16 per frame: 500 ms runs out on the 32nd
        // frame (500 − 31 × 16 = 4, then −12).
        AddEvent({TextEventKind::kPause, millis, 0, {}}, std::max(millis, 1));
    } else if (name == "P") {
        // Layout restarts at the top now, while the drawn text only jumps when the reveal reaches
        // the event.
        layout_.column = 0;
        layout_.row = 0;
        layout_.tagSpeed = 0;
        AddEvent({TextEventKind::kPageBreak, 0, 0, {}}, 1);
    } else if (name == "=") {
        AddEvent({TextEventKind::kClickWait, 0, 0, {}}, 1);
    } else if (name == "S") {
        layout_.tagSpeed = std::clamp(IntArgument(args, 0, 0), 0, 255);
    } else if (name == "E") {
        layout_.tagEffect = std::clamp(IntArgument(args, 0, 0), 0, 6);
    } else if (name == "F") {
        layout_.tagSize = std::clamp(IntArgument(args, 0, 0), 0, 3);
    } else if (name == "C") {
        // Exactly three hex digits, each making one byte of the colour times 16. For example,
        // "F80" gives 0xF08000; any other length or a non-hex digit leaves the colour as it was.
        if (first.size() != 3) return;
        uint32_t colour = 0;
        for (char c : first) {
            const int d = HexDigit(c);
            if (d < 0) return;
            colour = colour << 8 | static_cast<uint32_t>(d * 16);
        }
        layout_.colour = colour;
    }
    // FLASH, SHAKE and "|" are accepted and do nothing.
}

// Returns true when the event is finished; false makes AdvanceReveal set the counter back to 1 so
// the event is tried again next frame.
bool MessageText::RunEvent(GlyphItem& item) {
    if (item.event < 1 || item.event > static_cast<int>(events_.size())) return true;
    const TextEvent& event = events_[item.event - 1];
    // A missing hook counts as "not playing" or "not holding".
    auto query = [](const std::function<bool()>& f) { return f && f(); };
    switch (event.kind) {
        case TextEventKind::kWaitSound:
            return layout_.voiceTimerMillis <= 0 && !query(hooks_.voicePlaying) &&
                   !query(hooks_.effectPlaying);
        case TextEventKind::kWaitVoice:
            return !query(hooks_.voicePlaying);
        case TextEventKind::kWaitEffect:
            return !query(hooks_.effectPlaying);
        case TextEventKind::kStopEffects:
            if (hooks_.stopEffects) hooks_.stopEffects();
            return true;
        case TextEventKind::kVoice:
            // The voice timer starts only when the hook reports that the voice played, and never
            // in skip mode.
            if (!state_.skipMode && hooks_.playVoice && hooks_.playVoice(event.name))
                layout_.voiceTimerMillis = kVoiceTimerMillis;
            return true;
        case TextEventKind::kEffect:
            if (hooks_.playEffect) hooks_.playEffect(event.name);
            return true;
        case TextEventKind::kBackground:
            if (hooks_.setBackground) hooks_.setBackground(event.name, event.a);
            return true;
        case TextEventKind::kFace:
            if (hooks_.setFace) hooks_.setFace(event.name, event.a);
            return true;
        case TextEventKind::kSprite:
            if (hooks_.setSprite) hooks_.setSprite(event.name, event.a, event.b);
            return true;
        case TextEventKind::kMangaSymbol:
            // Started once; the item's step marks that, then the reveal waits while the symbol
            // holds the text.
            if (item.step == 0) {
                item.step = 1;
                if (hooks_.startMangaSymbol) hooks_.startMangaSymbol(event.name, event.a);
            }
            return !query(hooks_.mangaSymbolHoldsText);
        case TextEventKind::kSpeakerName:
            SetSpeakerName(event.name);
            return true;
        case TextEventKind::kPause:
            return true;
        case TextEventKind::kPageBreak:
            // From this item on is drawn; all earlier glyphs stop being drawn or revealed.
            layout_.firstDrawn = static_cast<int>(&item - items_.data());
            SetNamePlateState(0);
            return true;
        case TextEventKind::kClickWait:
            // The first run blocks and sets state 1; FireNextEvent moves it to 2, and the next run
            // clears it and lets the reveal go on.
            if (layout_.clickWait == 2) {
                layout_.clickWait = 0;
                return true;
            }
            layout_.clickWait = 1;
            return false;
    }
    return true;
}

void MessageText::AdvanceReveal() {
    if (layout_.voiceTimerMillis > 0)
        layout_.voiceTimerMillis = std::max(0, layout_.voiceTimerMillis - kEventTick);
    // Defaults to 100 until a glyph sets its own step.
    if (layout_.currentStep == 0) layout_.currentStep = 100;
    const size_t count = items_.size();
    // Called once per frame; the loop stops at the first event still pending, so nothing after it
    // advances.
    for (size_t k = static_cast<size_t>(layout_.firstDrawn); k < count; ++k) {
        GlyphItem& item = items_[k];
        if (item.kind == GlyphItemKind::kEvent) {
            if (item.counter <= 0) continue;
            // An event only starts ticking once the item before it has fully appeared.
            if (k > 0 && items_[k - 1].counter > 0) break;
            item.counter -= kEventTick;
            if (item.counter < 0) {
                item.counter = 0;
                if (!RunEvent(item)) item.counter = 1;
            }
            break;
        }
        if (item.counter >= 1) {
            // Every glyph that is not yet fully shown drops by the same step, so their spacing
            // from the running delay is kept.
            item.counter -= layout_.currentStep;
            if (item.counter < 1) item.counter = 0;
            // When a glyph enters the first 55 units of its fade-in (counter 201..255), the shared
            // step switches to that glyph's step.
            if (item.counter >= 201 && item.counter <= 255) layout_.currentStep = item.step;
        }
    }
    if (revealComplete()) state_.textTyping = 0;
}

bool MessageText::revealComplete() const {
    // Only items from firstDrawn on count, so text before a page break does not hold the reveal.
    for (size_t k = static_cast<size_t>(layout_.firstDrawn); k < items_.size(); ++k)
        if (items_[k].counter > 0) return false;
    return true;
}

void MessageText::DrawGlyphs(int opacity, int originX, int originY) {
    const int lineHeight = LayoutWord(sword::kLineHeight);
    bool drew = false;
    for (size_t k = static_cast<size_t>(layout_.firstDrawn); k < items_.size(); ++k) {
        const GlyphItem& item = items_[k];
        if (item.kind == GlyphItemKind::kEvent) {
            // Text after a pending event is never drawn, even if its counter has already reached
            // 0.
            if (item.counter > 0) break;  // the reveal has not passed it yet
            continue;
        }
        // Counters of 255 or more are still fully hidden.
        if (item.image < 0 || item.counter >= 255) continue;
        const int h = item.counter;
        // For example, opacity 255 and counter 55 give alpha 200.
        const int alpha = opacity * (255 - h) / 255;
        if (alpha <= 0) continue;
        int y = item.y;
        // With overflow, normal-size rows are packed 8 pixels closer and start at 4. For example,
        // line height 30 puts layout row 3 at 70 instead of 102.
        if (layout_.overflow && item.row > 0) y = (item.row - 1) * (lineHeight - 8) + 4;
        const int x = originX + item.x;
        y += originY;
        const int w = item.width, ht = item.height;
        media_.SetDrawBrightness(static_cast<int>(item.colour >> 16 & 0xFF),
                                 static_cast<int>(item.colour >> 8 & 0xFF),
                                 static_cast<int>(item.colour & 0xFF));
        media_.SetBlendMode(0, alpha);
        drew = true;
        const int cx = x + w / 2, cy = y + ht / 2;
        auto stretched = [&](int halfW, int halfH) {
            if (halfW > 0 && halfH > 0)
                media_.DrawImageStretched(cx - halfW, cy - halfH, cx + halfW, cy + halfH,
                                          item.image, true);
        };
        // A fully shown glyph (counter 0) is always drawn plainly, whatever its effect.
        switch (h == 0 ? 0 : item.effect) {
            case 1: {
                // Effect 1: the drawn height grows from 0 to the full height as the counter falls,
                // offset down by the hidden part.
                const int rows = ht * (255 - h) / 255;
                if (rows > 0)
                    media_.DrawImageRect(x, y + ht * h / 255, 0, 0, w, rows, item.image, true);
                break;
            }
            case 2: {
                // Effect 2: the left edge moves from the right side back to 0.
                const int from = w * h / 255;
                if (from < w)
                    media_.DrawImageRect(x + from, y, from, 0, w - from, ht, item.image, true);
                break;
            }
            case 3:
                // Effect 3: grows from nothing to full size around the centre.
                stretched(w * (255 - h) / 255 / 2, ht * (255 - h) / 255 / 2);
                break;
            case 4:
            case 5:
            case 6: {
                const int m = item.effect - 3;  // 1, 2, 3 times h
                // Effects 4 to 6 start at 2, 3 or 4 times the size and shrink to full size. For
                // example, effect 6 at counter 255 gives half-width (765 + 255) × w / 255 / 2 =
                // 2w.
                stretched((m * h + 255) * w / 255 / 2, (m * h + 255) * ht / 255 / 2);
                break;
            }
            default:
                media_.DrawImage(x, y, item.image, true);
                break;
        }
    }
    if (drew) {
        // Blend and brightness are restored only when something changed them.
        media_.SetBlendMode(0, 255);
        media_.SetDrawBrightness(255, 255, 255);
    }
}

void MessageText::RevealFrame(int opacity, int originX, int originY) {
    // The counters move first, so this frame draws the newly advanced state.
    AdvanceReveal();
    DrawGlyphs(opacity, originX, originY);
}

void MessageText::CompleteReveal() {
    // Every glyph up to the first in-text click wait is shown; pauses on the way end at once.
    for (size_t k = static_cast<size_t>(layout_.firstDrawn); k < items_.size(); ++k) {
        GlyphItem& item = items_[k];
        if (item.kind == GlyphItemKind::kEvent) {
            if (item.counter > 0 && events_[item.event - 1].kind == TextEventKind::kClickWait)
                break;
            // Pauses are set to 1 so they end on the next tick; other pending events keep counter
            // 1 and still run one per frame through AdvanceReveal.
            if (item.counter > 1 && events_[item.event - 1].kind == TextEventKind::kPause)
                item.counter = 1;
            continue;
        }
        // Glyphs beyond a pending non-click event are marked shown, but DrawGlyphs still waits for
        // that event before drawing them.
        item.counter = 0;
    }
}

void MessageText::FireNextEvent() {
    // Acknowledges a click wait, so the blocked kClickWait run returns true on its next try.
    if (layout_.clickWait == 1) layout_.clickWait = 2;
    for (size_t k = static_cast<size_t>(layout_.firstDrawn); k < items_.size(); ++k) {
        GlyphItem& item = items_[k];
        if (item.kind == GlyphItemKind::kEvent && item.counter > 0) {
            // Counter 1 runs the event on the next AdvanceReveal tick (1 − 16 < 0), provided the
            // item before it has finished.
            item.counter = 1;
            return;
        }
    }
}

void MessageText::SetSpeakerName(std::string_view sjis) {
    page_.speaker = std::string(sjis);
    // Plate state 1 shows the plate; an empty name hides it.
    page_.namePlateState = page_.speaker.empty() ? 0 : 1;
    if (hooks_.namePlateChanged) hooks_.namePlateChanged();
}

void MessageText::SetNamePlateState(int state) {
    // The hook fires only on a real change.
    if (page_.namePlateState == state) return;
    page_.namePlateState = state;
    if (hooks_.namePlateChanged) hooks_.namePlateChanged();
}

void MessageText::AddPageVoice(std::string_view name) {
    // Names are kept comma-separated, and empty names are skipped.
    if (name.empty()) return;
    if (!page_.voices.empty()) page_.voices += ',';
    page_.voices.append(name);
}

void MessageText::ReleaseGlyphs() {
    for (GlyphItem& item : items_) {
        // Shared hiragana images are left alone. Indices are set to −1 so a second call deletes
        // nothing.
        if (item.kind != GlyphItemKind::kHiragana) {
            if (item.image >= 0) media_.DeleteImage(item.image);
            if (item.buffer >= 0) media_.DeletePixelBuffer(item.buffer);
        }
        item.image = item.buffer = -1;
    }
}

void MessageText::RemakeGlyphImages() {
    // Kinds other than hiragana and glyph, such as events, are left unchanged. Glyph images are
    // rebuilt from the pixel buffers the items still hold.
    auto remake = [&](std::vector<GlyphItem>& items) {
        for (GlyphItem& item : items) {
            if (item.kind == GlyphItemKind::kHiragana)
                item.image = glyphs_.hiragana().ImageFor(item.code);
            else if (item.kind == GlyphItemKind::kGlyph)
                item.image = item.buffer >= 0 ? media_.CreateImageFromPixels(item.buffer) : -1;
        }
    };
    remake(items_);
    if (aside_) remake(aside_->items);  // the page put aside gets its images back too
}

void MessageText::PutPageAside() {
    // Only one page can be aside at a time; further calls do nothing until BringPageBack.
    if (aside_) return;
    aside_ = std::make_unique<AsidePage>();
    aside_->items = std::move(items_);
    aside_->events = std::move(events_);
    aside_->layout = layout_;
    aside_->page = std::move(page_);
    items_.clear();
    events_.clear();
    page_ = MessagePage{};
    // The aside page keeps its images alive; the new page starts with fresh layout and timing.
    layout_ = TextLayoutState{};
    ResetTiming();
}

void MessageText::ShowLinesInstead(uint32_t colour, const std::vector<std::string>& lines) {
    ReleaseGlyphs();
    items_.clear();
    events_.clear();
    // The name plate survives the swap, while the lines, voices and reveal state start afresh.
    const std::string speaker = page_.speaker;
    const int plate = page_.namePlateState;
    page_ = MessagePage{};
    page_.speaker = speaker;
    page_.namePlateState = plate;
    layout_ = TextLayoutState{};
    ResetTiming();
    LayoutLinesAtOnce(colour, lines);
}

void MessageText::BringPageBack() {
    if (!aside_) return;
    // The current page's images are freed before the aside page replaces it, reveal progress
    // included.
    ReleaseGlyphs();
    items_ = std::move(aside_->items);
    events_ = std::move(aside_->events);
    layout_ = aside_->layout;
    page_ = std::move(aside_->page);
    aside_.reset();
    // Fires unconditionally, since the restored speaker may differ from the one just shown.
    if (hooks_.namePlateChanged) hooks_.namePlateChanged();
}

void MessageText::ClearPage() {
    ReleaseGlyphs();
    items_.clear();
    events_.clear();
    // Only these fields are reset; the colour and "[F]" size carry over to the next page.
    layout_.column = 0;
    layout_.row = 0;
    layout_.tagSpeed = 0;
    layout_.tagEffect = 0;
    layout_.overflow = false;
    layout_.clickWait = 0;
    layout_.firstDrawn = 0;
    layout_.currentStep = 0;
    layout_.pageCharCount = 0;
    ResetTiming();

    // The finished page goes to the backlog only when a play kind is set and the game is not in
    // battle mode.
    if (vars_.S(sword::kPlayKind) != play_kind::kNone && state_.gameMode != mode::kBattle) {
        std::string joined;
        for (const std::string& line : page_.lines) {
            if (line.empty()) continue;
            if (!joined.empty()) joined += '\n';
            joined += line;
        }
        std::string voices = page_.voices;
        std::string text = PlainBacklogText(joined, voices);
        // A page whose text is empty or only newlines is not filed.
        if (text.find_first_not_of('\n') != std::string::npos) {
            BacklogEntry entry;
            entry.text = std::move(text);
            if (hooks_.backlogScene) {
                BacklogSceneFields scene = hooks_.backlogScene();
                entry.background = std::move(scene.background);
                entry.sprites = std::move(scene.sprites);
            }
            // For example, speaker "A" and voices "v1,v2" give "A,v1,v2"; an empty speaker gives
            // ",v1,v2".
            entry.speakerAndVoices = page_.speaker + "," + voices;
            backlog_.Add(std::move(entry));
        }
    }

    page_.lines.clear();
    page_.voices.clear();
    page_.speaker.clear();
    // A shown plate is kept over as state 2 unless the plate has no frame or the hide word is 1;
    // AddMessageLine clears state 2 on the next line.
    if (page_.namePlateState != 0) {
        if (!settings_.namePlate.noFrame && vars_.S(sword::kPlateHide) != 1)
            SetNamePlateState(2);
        else
            SetNamePlateState(0);
    }
}

}  // namespace velt
