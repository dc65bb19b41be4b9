/*
 * Drives the backlog rewind view: it parses a backlog entry's background and sprite fields and
 * hands the entry's text, speaker, background, characters and first voice to a RewindStage. step_
 * counts pages back from the newest entry, with 1 as the newest. Open keeps the screen with
 * KeepScreen before showing step 1. Wheel turns and clicks then move step_ and re-show the page.
 * Close puts the kept screen back, clears the rewind overlay and calls the skip-off and
 * window-menu links.
 */
#include "screens/backlog_rewind.h"

#include <algorithm>
#include <cctype>

#include "game/subsystems.h"
#include "platform/media_layer.h"
#include "script/state_words.h"

namespace velt {

namespace {

constexpr int kMaxCharacters = 5;

// Always returns at least one part: empty input gives one empty part, "a,,b" gives "a", "" and
// "b", and a trailing separator adds an empty last part. The views point into the caller's
// storage, so that string must outlive them.
std::vector<std::string_view> SplitAt(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const size_t at = s.find(separator);
        parts.push_back(s.substr(0, at));
        if (at == std::string_view::npos) return parts;
        s.remove_prefix(at + 1);
    }
}

// A decimal number with an optional "-"; digits past nine are ignored.
int Number(std::string_view s) {
    int value = 0;
    size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    // "-12a" reads 12, stops at 'a' and returns -12; a lone "-" or a non-digit start gives 0.
    // Skipping digits past nine keeps value below 1e9, so it cannot overflow int.
    for (int digits = 0; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
        if (++digits <= 9) value = value * 10 + (s[i] - '0');
    return !s.empty() && s[0] == '-' ? -value : value;
}

}  // namespace

// parts[0] always exists because SplitAt never returns an empty list. A field with two or three
// parts keeps only the name and stays unzoomed. "bg,150,-20,40" gives zoom 150, x -20, y 40 and
// zoomed; "bg,0,5,5" sets x and y but leaves zoomed false.
RewindBackground ParseRewindBackground(std::string_view field) {
    const std::vector<std::string_view> parts = SplitAt(field, ',');
    RewindBackground b;
    b.name = std::string(parts[0]);
    if (parts.size() >= 4) {
        b.zoom = Number(parts[1]);
        b.x = Number(parts[2]);
        b.y = Number(parts[3]);
        b.zoomed = b.zoom != 0;
    }
    return b;
}

RewindCharacters ParseRewindCharacters(std::string_view field) {
    RewindCharacters c;
    // Returning early keeps an empty field from producing one empty name.
    if (field.empty()) return c;
    for (std::string_view part : SplitAt(field, ',')) {
        // A later number overwrites an earlier one. "-5" starts with '-', so it is taken as a
        // name. Empty parts, as from ",,", also take name slots.
        if (!part.empty() && std::isdigit(static_cast<unsigned char>(part[0]))) {
            c.line = Number(part);
        } else if (static_cast<int>(c.names.size()) < kMaxCharacters) {
            c.names.emplace_back(part);
        }
    }
    return c;
}

BacklogRewindScreen::BacklogRewindScreen(GameState& state, VariableStore& vars, RewindStage& stage,
                                         BacklogRewindLinks links)
    : state_(state), vars_(vars), stage_(stage), links_(std::move(links)) {}

bool BacklogRewindScreen::CanOpen(int) {
    // Only over the story, and only with a page to go back to.
    const Backlog* backlog = Entries();
    // The range test relies on the mode constants from kScript to kClickMap being ordered. It also
    // refuses to open while the view is already open.
    return !open_ && state_.gameMode >= mode::kScript && state_.gameMode <= mode::kClickMap &&
           backlog && !backlog->empty();
}

void BacklogRewindScreen::Open(int) {
    if (open_) return;
    open_ = true;
    // The screen must be kept before the first Show changes it; otherwise Close would restore the
    // wrong scene.
    stage_.KeepScreen();
    step_ = 1;
    Show();
}

void BacklogRewindScreen::Close() {
    if (!open_) return;
    open_ = false;
    stage_.RestoreScreen();
    // Only the rewind overlay is cleared, so an overlay that another screen has set since is left
    // alone.
    if (state_.overlayScreen == overlay::kRewind) state_.overlayScreen = overlay::kNone;
    if (links_.skipOff) links_.skipOff();
    if (links_.refreshWindowMenu) links_.refreshWindowMenu(window_menu::kPlay);
}

void BacklogRewindScreen::Show() {
    const Backlog* backlog = Entries();
    if (!backlog || backlog->empty()) return;
    // With 10 entries, step 1 shows index 9 and step 3 shows index 7. The clamp makes any step
    // past the oldest entry show index 0.
    const int index = std::clamp(backlog->size() - step_, 0, backlog->size() - 1);
    const BacklogEntry& e = backlog->entries()[static_cast<size_t>(index)];
    // Only the low 24 bits of the variable are kept, matching the 0xRRGGBB colour the stage
    // expects.
    const uint32_t colour = static_cast<uint32_t>(vars_.S(sword::kRewindTextColour)) & 0xFFFFFFu;

    std::vector<std::string> lines;
    for (std::string_view line : SplitAt(e.text, '\n')) lines.emplace_back(line);
    // The field is the speaker, then a comma-separated voice list. Without a comma the whole field
    // is the speaker and no voice plays.
    const size_t comma = e.speakerAndVoices.find(',');
    const std::string speaker = e.speakerAndVoices.substr(0, comma);
    std::string firstVoice;
    if (comma != std::string::npos)
        firstVoice =
            std::string(SplitAt(std::string_view(e.speakerAndVoices).substr(comma + 1), ',')[0]);

    stage_.ShowMessage(lines, speaker, colour);
    stage_.ShowBackground(ParseRewindBackground(e.background));
    stage_.ShowCharacters(ParseRewindCharacters(e.sprites));
    if (!firstVoice.empty()) stage_.PlayVoice(firstVoice);
}

bool BacklogRewindScreen::StepForward() {
    // At step 1 there is no newer page, so false tells the caller to leave the view.
    if (step_ < 2) return false;
    --step_;
    Show();
    return true;
}

ScreenPress BacklogRewindScreen::Press(int bits) {
    if (!open_) return ScreenPress::kPassed;
    // A right click always leaves. A left click leaves only when already on the newest page. Other
    // buttons are consumed so they do not reach the game.
    if (bits & kMouseRight) return ScreenPress::kBack;
    if (bits & kMouseLeft) return StepForward() ? ScreenPress::kConsumed : ScreenPress::kBack;
    return ScreenPress::kConsumed;
}

bool BacklogRewindScreen::Wheel(int delta) {
    if (!open_) return false;
    if (delta > 0) {
        const Backlog* backlog = Entries();
        // step_ can grow up to size(), the oldest entry. Show runs even when step_ did not change.
        if (backlog && backlog->size() - step_ > 0) ++step_;
        Show();
    } else if (delta < 0 && !StepForward()) {
        // Wheeling forward from the newest page closes the view through the link. Any wheel input
        // while open is claimed by returning true.
        if (links_.closeScreen) links_.closeScreen();
    }
    return true;
}

}  // namespace velt
