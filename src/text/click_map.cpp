/*
 * Builds, draws and tears down a click map laid out by a block of the "_MAP" table, and supplies
 * the selection-countdown helpers shared with the choice list. Open releases any previous map,
 * finds the block's header line, and passes each later line up to the next header to ReadLine,
 * which sorts it into type, part, picture, object or entry handling. Line order matters: entries
 * read type_, parts_, base_ and third_ as they stand when the entry line is read. Pictures are
 * held as pixel buffers, and RestoreImages makes their images on open and after a device loss.
 * Each frame UpdateHover sets pick_.hover and Draw paints by type, running pick_.countdown and
 * calling Close when it ends.
 */
#include "text/click_map.h"

#include <algorithm>

#include "base/fields.h"
#include "base/sjis.h"
#include "game/game_state.h"
#include "scene/pixel_routines.h"
#include "script/state_words.h"
#include "script/variables.h"

namespace velt {

namespace {

// System sound played by UpdateHover when the hover moves onto an entry.
constexpr int kSoundHover = 4;
// Draw multiplies the level by 16, so a full level gives 256, which DrawRegion clamps to 255.
constexpr int kFullFade = 16;
// The transition a type 2 map uses when field 5 gives zero.
constexpr int kDefaultType2Transition = 4;
constexpr std::string_view kIsMissing = "\x82\xaa\x82\xc8\x82\xa2";  // "がない"

// Positions from the table are kept where no drawing arithmetic can overflow.
int Coord(int v) {
    // 1 << 24 is 16777216, so adding a screen offset or another clamped value stays far below the
    // int limit.
    constexpr int kLimit = 1 << 24;
    return std::clamp(v, -kLimit, kLimit);
}

// The whole field is a number: an optional "-", then digits, or "$" and hexadecimal digits.
bool IsNumber(std::string_view f) {
    // Examples: "-12" and "-$1F" are numbers; "-", "$", "12a" and "$G" are not.
    size_t i = 0;
    if (i < f.size() && f[i] == '-') ++i;
    const bool hex = i < f.size() && f[i] == '$';
    if (hex) ++i;
    if (i == f.size()) return false;
    for (; i < f.size(); ++i) {
        const char c = f[i];
        const bool digit =
            (c >= '0' && c <= '9') || (hex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')));
        if (!digit) return false;
    }
    return true;
}

// Spaces and tabs go from both ends, and a trailing carriage return too, so lines ending in CR LF
// still match the header.
std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

// Any other effect value, 0 included, gives no countdown.
int SelectionCountdownFrames(int effect) {
    switch (effect) {
        case 1:
            return 20;
        case 2:
            return 40;
        case 3:
            return 30;
        case 4:
            return 50;
        default:
            return 0;
    }
}

// Effects 3 and 4 blink on bit value 8 (8 frames shown, 8 hidden); 1 and 2 on bit value 4. Effect
// 1 at countdown 20 (10100) is hidden, at 19 (10011) shown.
bool SelectionBlinkHidden(int countdown, int effect) {
    return (countdown & (effect >= 3 ? 8 : 4)) != 0;
}

ClickMap::ClickMap(MediaLayer& media, VariableStore& vars, GameState& state, PresenterHost& host)
    : media_(media), vars_(vars), state_(state), host_(host) {}

ClickMap::~ClickMap() {
    Release();
}

MapPicture ClickMap::Load(std::string_view name) {
    MapPicture p;
    // An empty picture (present() false) comes back for an empty name, no loader, a failed load or
    // a failed size query; the buffer is deleted in the last case.
    if (name.empty() || !host_.loadPicture) return p;
    p.buffer = host_.loadPicture(name);
    if (p.buffer < 0 || media_.GetPixelBufferSize(p.buffer, &p.width, &p.height) != 0) {
        if (p.buffer >= 0) media_.DeletePixelBuffer(p.buffer);
        return {};
    }
    return p;
}

void ClickMap::Free(MapPicture& p) {
    if (p.image >= 0) media_.DeleteImage(p.image);
    if (p.buffer >= 0) media_.DeletePixelBuffer(p.buffer);
    // Resetting to the defaults makes a second Free of the same picture do nothing.
    p = {};
}

void ClickMap::MakeImage(MapPicture& p) {
    if (!p.present()) return;
    // The old image is deleted first, so restoring can run again and again.
    if (p.image >= 0) media_.DeleteImage(p.image);
    p.image = media_.CreateImageFromPixels(p.buffer);
}

void ClickMap::Release() {
    Free(base_);
    Free(highlight_);
    Free(third_);
    Free(extra_);
    for (MapPicture& p : parts_) Free(p);
    for (Entry& e : entries_)
        for (MapPicture& p : e.pictures) Free(p);
    entries_.clear();
    pick_ = {};
    type_ = 0;
    transition_ = 0;
    fadeAll_ = false;
    active_ = false;
}

bool ClickMap::Open(std::string_view name) {
    Release();
    // Autosave only while the play kind is a game, before the table is read.
    if (vars_.S(sword::kPlayKind) == play_kind::kGame && host_.autoSave) host_.autoSave();

    std::vector<std::string> lines;
    const bool loaded = host_.loadTable && host_.loadTable("_MAP", lines);
    // Both sides are upper-cased, so the header ":name" matches in any letter case.
    const std::string wanted = ":" + SjisUpper(name);
    size_t at = lines.size();
    for (size_t i = 0; loaded && i < lines.size(); ++i) {
        if (SjisUpper(Trimmed(lines[i])) == wanted) {
            at = i;
            break;
        }
    }
    // Also reached when the table cannot be loaded, since the search loop then never runs.
    if (at == lines.size()) {
        if (host_.reportError)
            host_.reportError("CMAP " + std::string(name) + std::string(kIsMissing));
        return false;
    }

    // Numbers the block's choices across all entry lines, including disabled ones that are not
    // kept.
    size_t choice = 0;
    for (size_t i = at + 1; i < lines.size(); ++i) {
        const std::string line = SjisUpper(Trimmed(lines[i]));
        if (line.empty()) continue;
        if (line[0] == ':') break;
        ReadLine(line, choice);
    }

    // Places the pointer one pixel inside the first entry's top-left corner, in window
    // coordinates.
    if (vars_.G(gword::kPointerToChoice) != 0 && !entries_.empty()) {
        const PickRect& r = entries_.front().rect;
        media_.SetMousePosition(state_.screenOffsetX + r.left + 1,
                                state_.screenOffsetY + r.top + 1);
    }
    active_ = true;
    state_.gameMode = mode::kClickMap;
    // Images are made only after all lines are read, so the OBJ blends and type 2 copies into the
    // base buffer show in the base image.
    RestoreImages();
    if (host_.startTransition) host_.startTransition(transition_);
    return true;
}

void ClickMap::ReadLine(const std::string& line, size_t& choice) {
    const std::string f0 = Field(line, 0);
    if (f0 == "TYPE") {
        const int t = IntField(line, 1);
        // A TYPE outside 0..4 leaves the previous type.
        if (t >= 0 && t <= 4) type_ = t;
    } else if (f0 == "GPARTS") {
        Free(base_);
        base_ = Load(Field(line, 1));
        // Field 1 is the base and fields 2 onward parts 1..29; the first empty field stops the
        // loop, and parts not named keep their earlier picture.
        for (int k = 1; k <= kMaxMapParts; ++k) {
            const std::string f = Field(line, k + 1);
            if (f.empty()) break;
            Free(parts_[static_cast<size_t>(k)]);
            parts_[static_cast<size_t>(k)] = Load(f);
        }
    } else if (line.starts_with("GRA:")) {
        ReadPictureLine(line);
    } else if (line.starts_with("OBJ:")) {
        // An OBJ line needs a base and a true condition; the object is blended into the base
        // buffer for good and then freed.
        if (!base_.present() || !host_.evaluateCondition ||
            !host_.evaluateCondition(Field(line, 1)))
            return;
        MapPicture object = Load(Field(line, 2));
        if (object.present())
            BlendOver(media_, base_.buffer, Coord(IntField(line, 3)), Coord(IntField(line, 4)),
                      object.buffer);
        Free(object);
    } else {
        ReadEntry(line, choice);
    }
}

void ClickMap::ReadPictureLine(const std::string& line) {
    auto replace = [this](MapPicture& slot, std::string_view name) {
        Free(slot);
        slot = Load(name);
    };
    // The type read so far chooses the field layout, so TYPE must come before GRA:.
    switch (type_) {
        case 0:
        case 1: {
            replace(base_, Field(line, 1));
            replace(highlight_, Field(line, 2));
            const std::string f3 = Field(line, 3), f4 = Field(line, 4);
            // For types 0 and 1, field 3 is a transition when it is a nonzero whole number;
            // otherwise it is taken as the third picture's name.
            if (IsNumber(f3) && ParseInt(f3) != 0)
                transition_ = ParseInt(f3);
            else
                replace(third_, f3);
            if (IsNumber(f4) && ParseInt(f4) != 0) transition_ = ParseInt(f4);
            break;
        }
        case 2: {
            replace(base_, Field(line, 1));
            replace(highlight_, Field(line, 2));
            replace(third_, Field(line, 3));
            // Lines are upper-cased, so a lower-case "f" counts too.
            if (Field(line, 4).find('F') != std::string::npos) fadeAll_ = true;
            const int t = IntField(line, 5);
            transition_ = t != 0 ? t : kDefaultType2Transition;
            break;
        }
        default:  // 3 and 4: a picture that is loaded but not drawn
            replace(extra_, Field(line, 1));
            transition_ = IntField(line, 2);
            break;
    }
}

void ClickMap::ReadEntry(const std::string& line, size_t& choice) {
    // Type 4 keeps no entries, and no map keeps more than 30.
    if (type_ == 4 || entries_.size() >= static_cast<size_t>(kMaxShownEntries)) return;
    Entry e;
    // The choice number is taken before the enabled check, so skipped entries keep the block's
    // numbering.
    e.choice = choice++;
    e.enabled = host_.choiceEnabled && host_.choiceEnabled(e.choice);
    // Every map but type 3 shows only the entries of enabled choices.
    if (type_ != 3 && !e.enabled) return;
    // The count of enabled entries before this one: enabled, disabled, enabled entries of a type 3
    // map get places 0, 1, 1, and ListedChoice turns the disabled one into -1.
    e.listed = static_cast<size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& x) { return x.enabled; }));
    auto at = [&line](int n) { return Coord(IntField(line, n)); };
    auto partNumber = [](int n) { return n >= 1 && n <= kMaxMapParts ? n : 0; };

    switch (type_) {
        case 0: {
            const std::string f0 = Field(line, 0);
            // Fields 1 to 4 are left, top, right and bottom; the highlight source defaults to the
            // region's own corner.
            if (f0 == "*") e.fade = true;
            if (f0 == "0") e.fade = false;
            e.rect = {at(1), at(2), at(3), at(4)};
            e.highlightX = Field(line, 5).empty() ? e.rect.left : at(5);
            e.highlightY = Field(line, 6).empty() ? e.rect.top : at(6);
            break;
        }
        case 1: {
            // A part number out of range becomes 0; slot 0 is never loaded, so its zero size makes
            // a region the pointer never hits.
            e.part = partNumber(IntField(line, 2));
            const MapPicture& p = parts_[static_cast<size_t>(e.part)];
            e.rect = {at(0), at(1), at(0) + p.width, at(1) + p.height};
            e.hoverX = at(3);
            e.hoverY = at(4);
            e.hoverPart = partNumber(IntField(line, 5));
            break;
        }
        case 2:
            e.rect = {at(0), at(1), at(2), at(3)};
            e.highlightX = e.rect.left;
            e.highlightY = e.rect.top;
            // The third picture's rectangle is copied into the same place of the base buffer while
            // the table is read.
            if (base_.present() && third_.present())
                CopyPixelRect(media_, base_.buffer, e.rect.left, e.rect.top, third_.buffer,
                              e.rect.left, e.rect.top, e.rect.right, e.rect.bottom);
            break;
        default:  // 3
            // Fields 2 to 5 are the four state pictures; the region takes the normal picture's
            // size, zero when it is missing.
            for (int k = 0; k < 4; ++k)
                e.pictures[static_cast<size_t>(k)] = Load(Field(line, k + 2));
            e.rect = {at(0), at(1), at(0) + e.pictures[0].width, at(1) + e.pictures[0].height};
            break;
    }
    entries_.push_back(std::move(e));
}

int ClickMap::ListedChoice(int entry) const {
    // Entry numbers are 1-based, as in PickState.
    if (entry < 1 || static_cast<size_t>(entry) > entries_.size()) return -1;
    const Entry& e = entries_[static_cast<size_t>(entry - 1)];
    return e.enabled ? static_cast<int>(e.listed) : -1;
}

void ClickMap::UpdateHover() {
    // The hover is frozen while the picking animation runs.
    if (!active_ || pick_.countdown > 0) return;
    int found = 0;
    for (size_t k = 0; k < entries_.size(); ++k) {
        const Entry& e = entries_[k];
        // Disabled type 3 entries are drawn but never hovered; where regions overlap the first
        // entry wins.
        if (type_ == 3 && !e.enabled) continue;
        if (e.rect.Contains(state_.mouseX, state_.mouseY)) {
            found = static_cast<int>(k) + 1;
            break;
        }
    }
    if (found == pick_.hover) return;
    pick_.hover = found;
    // No sound when the pointer leaves all entries.
    if (found != 0 && host_.playSystemSound) host_.playSystemSound(kSoundHover);
}

void ClickMap::DrawPicture(const MapPicture& p, int x, int y) {
    if (p.image >= 0)
        media_.DrawImage(state_.screenOffsetX + x, state_.screenOffsetY + y, p.image, true);
}

void ClickMap::DrawRegion(const Entry& e, int opacity) {
    const int w = e.rect.right - e.rect.left, h = e.rect.bottom - e.rect.top;
    // A highlight image is needed, and an empty or inverted rectangle draws nothing.
    if (highlight_.image < 0 || w <= 0 || h <= 0) return;
    media_.SetBlendMode(0, std::min(opacity, 255));
    media_.DrawImageRect(state_.screenOffsetX + e.rect.left, state_.screenOffsetY + e.rect.top,
                         e.highlightX, e.highlightY, w, h, highlight_.image, true);
    // The blend mode goes back to opaque for the drawing that follows.
    media_.SetBlendMode(0, 255);
}

void ClickMap::Draw() {
    if (!active_) return;
    const int effect = vars_.S(sword::kSelectionEffect);
    const bool blinkOff = pick_.countdown > 0 && SelectionBlinkHidden(pick_.countdown, effect);
    media_.SetBlendMode(0, 255);
    // Types 3 and 4 draw no base, so the scene shows beneath them.
    if (type_ <= 2) DrawPicture(base_, 0, 0);

    for (size_t k = 0; k < entries_.size(); ++k) {
        Entry& e = entries_[k];
        const bool hovered = pick_.hover == static_cast<int>(k) + 1;
        switch (type_) {
            case 0:
            case 2:
                // A hovered region stays at full level even in hidden blink frames. After the
                // pointer leaves, a fading entry draws at 255, 240 and so on down to 16 over 16
                // frames; any other entry draws once more and then drops to 0.
                if (hovered) {
                    e.fadeLevel = kFullFade;
                    if (!blinkOff) DrawRegion(e, 255);
                } else if (e.fadeLevel > 0) {
                    DrawRegion(e, e.fadeLevel * 16);
                    e.fadeLevel = e.fade || fadeAll_ ? e.fadeLevel - 1 : 0;
                }
                break;
            case 1:
                DrawPicture(parts_[static_cast<size_t>(e.part)], e.rect.left, e.rect.top);
                if (hovered && e.hoverPart != 0 && !blinkOff)
                    DrawPicture(parts_[static_cast<size_t>(e.hoverPart)], e.hoverX, e.hoverY);
                break;
            case 3: {
                const MapPicture* p = &e.pictures[0];
                const bool picked =
                    pick_.countdown > 0 && pick_.selection == static_cast<int>(k) + 1;
                // Order: disabled picture, then picked picture outside hidden blink frames, then
                // hover picture when not picked, else normal.
                if (!e.enabled && e.pictures[3].present())
                    p = &e.pictures[3];
                else if (picked && !blinkOff && e.pictures[2].present())
                    p = &e.pictures[2];
                else if (!picked && hovered && e.pictures[1].present())
                    p = &e.pictures[1];
                DrawPicture(*p, e.rect.left, e.rect.top);
                break;
            }
            default:
                break;
        }
    }
    // The countdown is run only here, so a map that is not drawn never closes.
    if (pick_.countdown > 0 && --pick_.countdown == 0) Close();
}

void ClickMap::Close() {
    Release();
    state_.gameMode = mode::kScript;
}

void ClickMap::RestoreImages() {
    // The third picture and the picture of types 3 and 4 are never drawn.
    MakeImage(base_);
    MakeImage(highlight_);
    for (MapPicture& p : parts_) MakeImage(p);
    for (Entry& e : entries_)
        for (MapPicture& p : e.pictures) MakeImage(p);
}

}  // namespace velt
