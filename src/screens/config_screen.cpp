/*
 * Runs the settings screen: a table of numbered controls, built from the installation settings and
 * the system layout, maps the pointer to a control, and each press changes global words in the
 * variable store, which Draw then shows as lit parts, sliders and hover highlights. CanOpen must
 * run before Open, which snapshots the globals, loads the pictures and rebuilds the table. Hover,
 * Press, Release and Frame then run while it is open, and Close either writes the settings out or
 * puts the snapshot back. While the font panel is up it takes over hover, presses and drawing, and
 * the filter page switches which band of controls is shown.
 */
#include "screens/config_screen.h"

#include <algorithm>
#include <cstdio>

#include "game/confirmation_kinds.h"
#include "game/subsystems.h"
#include "script/state_words.h"

namespace velt {

namespace cs = config_screen;

namespace {

// Sound numbers for Sound(): click on most left presses, back on leaving the filter page or on a
// restoring close, keep on a keeping close, hover when the pointer reaches a new enabled control,
// open from Open.
constexpr int kSoundClick = 1;
constexpr int kSoundBack = 2;
constexpr int kSoundKeep = 3;
constexpr int kSoundHover = 4;
constexpr int kSoundOpen = 5;
// Transition number for startTransition, used only when the screen is not opened from the window
// menu.
constexpr int kOpenEffect = 1;
constexpr int kHoverOpacity = 128;  // the "on" picture standing in for the hover picture
// Filter row r owns the controls 100 + r (volume), 132 + r (test) and 164 + 2r / 165 + 2r
// (buttons), so 32 rows fill 100..227.
constexpr int kFilterRows = 32;
// Volume row i owns the controls 240 + i (bar), 250 + 2i and 251 + 2i (mutes), 280 + i (plus) and
// 290 + i (minus).
constexpr int kVolumeRows = 10;

// Half-open test: x2 and y2 are outside, so a rectangle with x1 == x2 never holds a point.
bool Inside(const Rect16& r, int x, int y) {
    return x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

Rect16 FromLayout(const LayoutRect& r) {
    return {r.x1, r.y1, r.x2, r.y2};
}

// Turns an origin and a size into corners; e.g. (10, 20, 30, 8) gives {10, 20, 40, 28}.
Rect16 Sized(int x, int y, int w, int h) {
    return {x, y, x + w, y + h};
}

// Both ends are included; e.g. InRange(22, 19, 22) is true.
bool InRange(int n, int first, int last) {
    return n >= first && n <= last;
}

// Radio groups: controls first..first + count - 1 light at first + value and set value on a press.
struct Radio {
    int first, count;
    size_t g;
};
// No two ranges overlap, so at most one group matches any control. E.g. {14, 5, kRightClick}
// covers controls 14..18: pressing 16 stores 2, and 16 is lit while the word is 2. The four
// option-group rows use four consecutive words.
constexpr Radio kRadios[] = {
    {3, 2, gword::kConfigOption61},
    {5, 2, gword::kShortenEffects},
    {7, 2, gword::kKeepVoiceAcrossClicks},
    {9, 2, gword::kMemorySaving},
    {11, 3, gword::kSkipSetting},
    {14, 5, gword::kRightClick},
    {48, 4, gword::kOptionGroups},
    {52, 4, gword::kOptionGroups + 1},
    {56, 4, gword::kOptionGroups + 2},
    {60, 4, gword::kOptionGroups + 3},
    {73, 2, gword::kMarkReadText},
    {75, 2, gword::kKeepSkipAfterChoice},
    {77, 2, gword::kBacklogList},
    {79, 2, gword::kSoundWhileInactive},
    {90, 5, gword::kTextSpeed},
    {95, 5, gword::kAutoSpeed},
    {228, 2, gword::kPointerToChoice},
    {231, 2, gword::kConfigOption82},
    {233, 4, gword::kMovieType},
};

// Linear scan; returns nullptr for any control outside every group.
const Radio* RadioOf(int n) {
    for (const Radio& r : kRadios)
        if (n >= r.first && n < r.first + r.count) return &r;
    return nullptr;
}

// Mute toggles lit when the value equals the installation's lamp byte.
size_t MuteWord(int n) {
    // 19..22 select four consecutive mute words; any other number gives the all-sound-off word,
    // and callers pass only numbers that IsMuteToggle accepts.
    if (InRange(n, 19, 22)) return gword::kMusicMute + static_cast<size_t>(n - 19);
    return gword::kAllSoundOff;  // control 230
}

bool IsMuteToggle(int n) {
    return InRange(n, 19, 22) || n == 230;
}

// Shift binds tighter than &, so this reads bit `bit`; e.g. word 0b100 with bit 2 gives true.
bool Bit(int32_t word, int bit) {
    return (word >> bit & 1) != 0;
}

// The font panel's title strip (Shift_JIS): "太字", "適用終了", "←", "→" and their hover zones.
constexpr const char* kBoldText = "\x91\xBE\x8E\x9A";
constexpr const char* kApplyText = "\x93\x4B\x97\x70\x8F\x49\x97\xB9";
constexpr const char* kLeftText = "\x81\xA9";
constexpr const char* kRightText = "\x81\xA8";
// Title-strip zones in panel coordinates: bold 250..289, apply 290..355, previous page 356..373,
// next page 374..399, nothing beyond.
constexpr int kBoldX = 250, kApplyX = 290, kLeftX = 356, kRightX = 374, kTitleEnd = 400;
// Where a font name starts inside its column, and the width its text may take.
constexpr int kFontTextX = 8, kFontTextWidth = 180;
// The list shows a hovered entry over a chosen one, but the bold title shows its chosen colour
// over the hover colour.
constexpr uint32_t kPanelHovered = 0xFFFFFF00;  // yellow
constexpr uint32_t kPanelChosen = 0xFF00FF00;   // green
constexpr uint32_t kPanelPlain = 0xFFC0C0C0;    // light grey

}  // namespace

// Up to 16 fonts use two columns and one row per font, e.g. 10 fonts give 10 rows. From 17 on
// there are 16 rows and count / 16 + 1 columns, capped at 3, e.g. 20 fonts give 2 columns and 40
// give 3. A negative count is taken as zero.
FontPanelLayout FontPanelFor(int count) {
    FontPanelLayout l;
    if (count < 17) {
        l.columns = 2;
        l.rows = std::max(count, 0);
    } else {
        l.columns = std::min(count / 16 + 1, 3);
        l.rows = 16;
    }
    l.pages = std::max(count, 0) / FontPanelLayout::kPerPage + 1;
    return l;
}

// Keeps half a knob of margin at each end; e.g. x1 100, x2 356, knob 16 gives span 240. x below
// 108 gives 0, x 228 gives 120 * 255 / 240 = 127, and x 348 or more gives 255. With no span,
// anything past the left margin gives 255.
int SliderValueAt(int x, int x1, int x2, int knob) {
    if (x < x1 + knob / 2) return 0;
    if (x >= x2 - knob / 2) return 255;
    const int span = x2 - x1 - knob;
    if (span <= 0) return 255;
    return std::clamp((x - x1 - knob / 2) * 255 / span, 0, 255);
}

// Bar proportional to value / 256, rounded down to a multiple of step, but at least 1 pixel once
// value is positive. E.g. value 128, width 200, step 10 gives 100; value 3 gives 0, raised to 1.
int SliderBarWidth(int value, int width, int step) {
    if (value <= 0 || width <= 0) return 0;
    if (step <= 0) step = 1;
    const int w = step * (value * width / 256 / step);
    return std::max(w, 1);
}

// Left edge of the knob; at value 255 it stops just short of x2 - knob, e.g. x1 100, x2 356, knob
// 16 gives 339.
int SliderKnobX(int value, int x1, int x2, int knob) {
    return x1 + value * (x2 - x1 - knob) / 256;
}

// Keeps references to the media layer, state, variables, settings and layout, so those must
// outlive the screen; the links are moved in.
ConfigScreen::ConfigScreen(MediaLayer& media, GameState& state, VariableStore& vars,
                           const InstallationSettings& settings, const SystemLayout& layout,
                           ConfigLinks links)
    : media_(media),
      state_(state),
      vars_(vars),
      settings_(settings),
      layout_(layout),
      links_(std::move(links)) {}

// Releases the loaded pictures in case the screen is destroyed while still open.
ConfigScreen::~ConfigScreen() {
    FreeParts();
}

// ---------------------------------------------------------------------------------------------
// The control table

void ConfigScreen::BuildControls() {
    // Clears the whole table before rebuilding it; Open calls this on every opening, so the table
    // always matches the current settings and layout.
    controls_.fill(ConfigControl{});
    // Each source below marks a control present with a plain kind; a later source naming the same
    // number replaces its rectangle.
    auto set = [&](int n, const Rect16& r) {
        ConfigControl& c = controls_[static_cast<size_t>(n)];
        c.rect = r;
        c.kind = cs::kPlain;
    };
    for (int k = 0; k < kControlCount; ++k)
        if (settings_.controls[static_cast<size_t>(k)].exists)
            set(k, settings_.controls[static_cast<size_t>(k)].rect);

    // A filter-page rectangle with x1 of 0 counts as no filter page at all.
    if (layout_.filterPage.x1 != 0) set(cs::kFilterPage, FromLayout(layout_.filterPage));
    // Speed buttons become controls 90..94 (text) and 95..99 (auto), at most five each, all of one
    // shared size.
    const struct {
        int first;
        const SpeedButtons& buttons;
    } speeds[] = {{90, layout_.textSpeed}, {95, layout_.autoSpeed}};
    for (const auto& s : speeds) {
        const size_t count = std::min<size_t>(s.buttons.buttons.size(), 5);
        for (size_t j = 0; j < count; ++j) {
            const SpeedButton& b = s.buttons.buttons[j];
            set(s.first + static_cast<int>(j), Sized(b.x, b.y, s.buttons.w, s.buttons.h));
        }
    }
    for (int r = 0; r < kFilterRows; ++r) {
        const FilterRow& f = layout_.filters[static_cast<size_t>(r)];
        // Hidden rows get no controls; SetFilter still moves their bits with the row they are
        // linked to.
        if (!f.defined || f.hidden) continue;
        if (f.hasVolume) set(100 + r, FromLayout(f.volume));
        if (f.hasTest) set(132 + r, FromLayout(f.test));
        // A row has at most two filter buttons, the pair 164 + 2r and 165 + 2r.
        for (size_t b = 0; b < f.buttons.size() && b < 2; ++b)
            set(164 + 2 * r + static_cast<int>(b), FromLayout(f.buttons[b]));
    }
    for (int i = 0; i < kVolumeRows; ++i) {
        const VolumeRowControls& v = layout_.volumeControls[static_cast<size_t>(i)];
        if (!v.exists) continue;
        set(240 + i, FromLayout(v.bar));
        if (v.hasMute) set(250 + 2 * i, FromLayout(v.mute));
        if (v.hasMute2) set(251 + 2 * i, FromLayout(v.mute2));
        if (v.hasPlusMinus) {
            set(280 + i, FromLayout(v.plus));
            set(290 + i, FromLayout(v.minus));
        }
    }
    // Test buttons become 270..274; Act turns n - 270 into a TestSound.
    for (int j = 0; j < 5; ++j)
        if (layout_.hasTestButton[static_cast<size_t>(j)])
            set(270 + j, FromLayout(layout_.testRects[static_cast<size_t>(j)]));

    // Sliders with minus and plus buttons of their own.
    const auto& w = settings_.configControlValues;
    if (w[4] != 0) {
        for (int n : {23, 24, 25, 26, 27, 29, 71, 81, 238, 239}) {
            ConfigControl& c = controls_[static_cast<size_t>(n)];
            // Only sliders that exist get buttons; the kind switch makes ControlAt test the
            // buttons before the slider body.
            if (c.kind == cs::kAbsent) continue;
            c.kind = cs::kSliderButtonsFromSettings;
            c.minus = Sized(c.rect.x1 + w[0], c.rect.y1 + w[1], w[4], w[5]);
            c.plus = Sized(c.rect.x1 + w[2], c.rect.y1 + w[3], w[4], w[5]);
        }
    }
    // Filter volume sliders 100..131 get their buttons from the layout instead; no number in the
    // list above falls in this band.
    if (layout_.plusMinusSize.w != 0) {
        for (int n = 100; n < 132; ++n) {
            ConfigControl& c = controls_[static_cast<size_t>(n)];
            if (c.kind == cs::kAbsent) continue;
            c.kind = cs::kSliderButtonsFromLayout;
            const LayoutSize size = layout_.plusMinusSize;
            c.minus = Sized(c.rect.x1 + layout_.minusOffset.dx, c.rect.y1 + layout_.minusOffset.dy,
                            size.w, size.h);
            c.plus = Sized(c.rect.x1 + layout_.plusOffset.dx, c.rect.y1 + layout_.plusOffset.dy,
                           size.w, size.h);
        }
    }
}

// Out-of-range numbers, negative ones included, count as absent, so callers may pass hover_ - 1 or
// -1 unchecked.
bool ConfigScreen::Exists(int n) const {
    return n >= 0 && n < cs::kControls && controls_[static_cast<size_t>(n)].kind != cs::kAbsent;
}

// With no filter-page control every control is shown. With one, the filter page shows only the
// filter band and the switch control, and the main page shows everything outside the band.
bool ConfigScreen::Shown(int n) const {
    if (!Exists(cs::kFilterPage)) return true;
    const bool filterControl = InRange(n, cs::kFirstFilterControl, cs::kLastFilterControl);
    if (filterPage_) return filterControl || n == cs::kFilterPage;
    return !filterControl;
}

// 71 and 81 are sliders only when the auto (95) or text (90) speed buttons are absent, because
// with buttons the same words hold button indexes. 84..86 are colour sliders only when the tint
// toggle 83 exists.
bool ConfigScreen::IsSlider(int n) const {
    if (!Exists(n)) return false;
    if (InRange(n, 23, 27) || n == 29 || InRange(n, 100, 131) || n == 238 || n == 239 ||
        InRange(n, 240, 249))
        return true;
    if (n == 71) return !Exists(95);
    if (n == 81) return !Exists(90);
    if (InRange(n, 84, 86)) return Exists(83);
    return false;
}

namespace {
// Word behind each slider; numbers not caught above fall to the group volumes, so call it only for
// numbers IsSlider accepts.
size_t SliderWord(int n) {
    if (InRange(n, 23, 27)) return gword::kMasterVolume + static_cast<size_t>(n - 23);
    if (n == 29) return gword::kWindowOpacity;
    if (n == 71) return gword::kAutoSpeed;
    if (n == 81) return gword::kTextSpeed;
    if (n == 84) return gword::kWindowRed;
    if (n == 85) return gword::kWindowGreen;
    if (n == 86) return gword::kWindowBlue;
    if (InRange(n, 100, 131)) return gword::kFilterVolumes + static_cast<size_t>(n - 100);
    if (n == 238) return gword::kVoiceStretch;
    if (n == 239) return gword::kVoiceStretchMarked;
    return gword::kGroupVolumes + static_cast<size_t>(n - 240);
}
}  // namespace

// Returns -1 for non-sliders; stored words outside 0..255 are clamped for drawing and stepping.
int ConfigScreen::SliderValue(int n) const {
    if (!IsSlider(n)) return -1;
    return std::clamp(vars_.G(SliderWord(n)), 0, 255);
}

bool ConfigScreen::Lit(int n) const {
    if (!Exists(n)) return false;
    const VariableStore& v = vars_;
    // Screen-mode buttons 0..2 are lit when the current mode equals their number; without the link
    // none is lit.
    if (InRange(n, 0, 2)) return links_.screenMode && links_.screenMode() == n;
    if (const Radio* r = RadioOf(n)) return v.G(r->g) == n - r->first;
    // A mute toggle is lit only when its word equals the settings' option value, not merely when
    // it is nonzero.
    if (IsMuteToggle(n)) return v.G(MuteWord(n)) == settings_.configScreenOptions;
    if (n == 31) return v.G(gword::kConfigOption68) != 0;
    // Voice toggles 32..47 each read one bit; filterReverse inverts what a set bit means.
    if (InRange(n, 32, 47)) return Bit(v.G(gword::kVoicesOff), n - 32) != layout_.filterReverse;
    if (n == 72) return v.G(gword::kNoSecondVoiceFolder) == 0;
    if (n == 83) return v.G(gword::kWindowTint) == 0;
    // A single filter button is lit while its row is on. In a pair the even button is lit when on
    // and the odd one when off; e.g. 171 is row 3, and with bit 3 set and no reverse the odd
    // button 171 is lit.
    if (InRange(n, 164, 227)) {
        const int row = (n - 164) / 2;
        const bool off = Bit(v.G(gword::kFiltersOff), row) != layout_.filterReverse;
        const bool pair = Exists(164 + 2 * row) && Exists(165 + 2 * row);
        if (!pair) return !off;
        return (n % 2 == 0) ? !off : off;
    }
    // Group mutes work like filters but without reverse: a single toggle is lit while muted, and
    // in a pair the even button is lit when not muted.
    if (InRange(n, 250, 269)) {
        const int row = (n - 250) / 2;
        const bool muted = Bit(v.G(gword::kGroupMutes), row);
        const bool pair = Exists(250 + 2 * row) && Exists(251 + 2 * row);
        if (!pair) return muted;
        return (n % 2 == 0) ? !muted : muted;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

bool ConfigScreen::CanOpen(int /*argument*/) {
    // Refuses a second opening or one during a movie. It also records whether the message window
    // was hidden, which Open uses to show it again, so it must run before Open.
    if (open_) return false;
    if (links_.movieRunning && links_.movieRunning()) return false;
    windowWasHidden_ = state_.overlayScreen == overlay::kWindowHidden;
    return true;
}

void ConfigScreen::Open(int argument) {
    if (open_) return;
    fromWindowMenu_ = (argument & cs::kOpenFromWindowMenu) != 0;
    if (windowWasHidden_ && links_.showMessageWindow) links_.showMessageWindow();
    windowWasHidden_ = false;
    // The running loop effect and background voice are remembered so Close can restart them.
    keptLoop_ = links_.loopEffectName ? links_.loopEffectName() : std::string();
    keptBackgroundVoice_ = links_.backgroundVoice ? links_.backgroundVoice() : std::string();
    if (!fromWindowMenu_ && links_.startTransition) links_.startTransition(kOpenEffect);
    Sound(kSoundOpen);
    LoadParts();
    // Snapshot of globals 0..kept_.size() - 1; a restoring Close writes them all back.
    for (size_t g = 0; g < kept_.size(); ++g) kept_[g] = vars_.G(g);
    keptScreenMode_ = links_.screenMode ? links_.screenMode() : 0;
    // The option groups as the game has them now.
    for (size_t g = 0; g < settings_.optionGroupVariables.size(); ++g) {
        const int ref = settings_.optionGroupVariables[g];
        if (ref != 0)
            vars_.SetG(gword::kOptionGroups + g, vars_.ReadVariable(static_cast<uint16_t>(ref)));
    }
    BuildControls();
    // Drag, hover, busy count and page are reset so nothing carries over from the last opening.
    drag_ = false;
    hover_ = hoverSub_ = 0;
    busy_ = 0;
    filterPage_ = false;
    open_ = true;
    state_.overlayScreen = overlay::kConfig;
    if (links_.refreshWindowMenu) links_.refreshWindowMenu(window_menu::kEndOnly);
}

// Close reads restoreOnClose_ whenever it runs, whether through the closeScreen link or directly
// here.
void ConfigScreen::CloseScreen(bool restore) {
    if (!open_) return;
    restoreOnClose_ = restore;
    if (links_.closeScreen)
        links_.closeScreen();
    else
        Close();
}

void ConfigScreen::Close() {
    if (!open_) return;
    // The flag is taken and cleared at once so a later close does not inherit it.
    const bool restore = restoreOnClose_;
    restoreOnClose_ = false;
    if (fontPanel_) CloseFontPanel();
    FreeParts();
    open_ = false;
    drag_ = false;
    hover_ = hoverSub_ = 0;
    // The overlay is cleared only if it still names this screen.
    if (state_.overlayScreen == overlay::kConfig) state_.overlayScreen = overlay::kNone;
    auto write = [&](const char* name, int value) {
        if (links_.writeSetting) links_.writeSetting(name, value);
    };
    // Written on both paths.
    write("SOUND_GLOBAL", vars_.G(gword::kSoundWhileInactive));
    if (restore) {
        Sound(kSoundBack);
        // Restoring puts back every snapshotted word, switches the screen mode back only if it
        // changed, then re-applies volumes and mutes.
        for (size_t g = 0; g < kept_.size(); ++g) vars_.SetG(g, kept_[g]);
        if (links_.screenMode && links_.switchScreenMode && links_.screenMode() != keptScreenMode_)
            links_.switchScreenMode(keptScreenMode_);
        if (links_.applyVolumes) links_.applyVolumes();
        if (links_.applyMutes) links_.applyMutes();
    } else {
        Sound(kSoundKeep);
        // Keeping writes the screen mode and movie type out as settings.
        write("CFG_SCR", links_.screenMode ? links_.screenMode() : 0);
        write("MOVIE_TYPE", vars_.G(gword::kMovieType));
    }
    // Runs on both paths, after any restore, so the variables get the option-group words as they
    // now stand.
    for (size_t g = 0; g < settings_.optionGroupVariables.size(); ++g) {
        const int ref = settings_.optionGroupVariables[g];
        if (ref != 0)
            vars_.WriteVariable(static_cast<uint16_t>(ref), vars_.G(gword::kOptionGroups + g));
    }
    if (links_.restartSounds) links_.restartSounds(keptLoop_, keptBackgroundVoice_);
    if (links_.stopVoiceAndEffect) links_.stopVoiceAndEffect();
    if (links_.writeGlobalData) links_.writeGlobalData();
    if (links_.refreshWindowMenu) links_.refreshWindowMenu(0);
}

void ConfigScreen::ResetDefaults() {
    // Scans every default pair; a word changes only if listed, and when it is listed twice the
    // last pair wins.
    auto setFromSettings = [&](size_t g) {
        for (const auto& [index, value] : settings_.configDefaults)
            if (index == static_cast<int>(g)) vars_.SetG(g, value);
    };
    for (size_t g : {gword::kRightClick, gword::kKeepVoiceAcrossClicks, gword::kMarkReadText,
                     gword::kKeepSkipAfterChoice, gword::kBacklogList, gword::kWindowRed,
                     gword::kWindowGreen, gword::kWindowBlue, gword::kAutoSpeed, gword::kTextSpeed,
                     gword::kSkipSetting, gword::kWindowOpacity})
        setFromSettings(g);
    vars_.SetG(gword::kSoundWhileInactive, settings_.defaultSoundGlobal);
    // With speed buttons the speeds are button indexes, and the layout names the default.
    if (layout_.textSpeed.defaultGiven)
        vars_.SetG(gword::kTextSpeed, layout_.textSpeed.defaultIndex);
    if (layout_.autoSpeed.defaultGiven)
        vars_.SetG(gword::kAutoSpeed, layout_.autoSpeed.defaultIndex);
    for (size_t g : {gword::kConfigOption61, gword::kShortenEffects, gword::kMemorySaving,
                     gword::kConfigOption68, gword::kAllSoundOff, gword::kMovieType})
        vars_.SetG(g, 0);
    for (size_t i = 0; i < 4; ++i) vars_.SetG(gword::kMusicMute + i, 0);
    for (size_t i = 0; i < gword::kVolumeCount; ++i)
        vars_.SetG(gword::kMasterVolume + i, settings_.defaultVolumes[i]);
    if (settings_.groupedVolumes) {
        for (size_t i = 0; i < gword::kGroupVolumeCount; ++i) {
            // A group volume defaults to its layout row's maximum, or 255 when none is given.
            const int max = layout_.volumeRows[i].max;
            vars_.SetG(gword::kGroupVolumes + i, max > 0 ? max : 255);
        }
        vars_.SetG(gword::kGroupMutes, 0);
    }
    for (size_t i = 0; i < gword::kFilterCount; ++i) {
        int value = settings_.defaultFilterVolumes[i];
        const FilterRow& row = layout_.filters[i];
        // A filter default of 0 falls back to the layout row's own default when that row is
        // defined.
        if (value == 0 && row.defined) value = row.defaultValue;
        vars_.SetG(gword::kFilterVolumes + i, value);
    }
    vars_.SetG(gword::kVoicesOff, 0);
    for (size_t g = 0; g < gword::kOptionGroupCount; ++g) vars_.SetG(gword::kOptionGroups + g, 0);
    vars_.SetG(gword::kFiltersOff, 0);
    if (links_.applyVolumes) links_.applyVolumes();
    if (links_.applyMutes) links_.applyMutes();
}

// ---------------------------------------------------------------------------------------------
// Pointer and presses

void ConfigScreen::Frame() {
    // Counts frames down after a screen-mode switch; Press swallows presses until it reaches 0.
    if (busy_ > 0) --busy_;
}

// On the filter page the switch control is tested first and the scan starts at the filter band.
// Otherwise the lowest-numbered shown control under the point wins. Slider buttons are tested
// before the slider body and report kMinus or kPlus in *sub; -1 means nothing.
int ConfigScreen::ControlAt(int x, int y, int* sub) const {
    if (sub) *sub = cs::kNoSub;
    if (filterPage_ && Exists(cs::kFilterPage) && Inside(controls_[cs::kFilterPage].rect, x, y))
        return cs::kFilterPage;
    const int first = filterPage_ ? cs::kFirstFilterControl : 0;
    for (int n = first; n < cs::kControls; ++n) {
        if (!Exists(n) || !Shown(n)) continue;
        const ConfigControl& c = controls_[static_cast<size_t>(n)];
        if (c.kind == cs::kSliderButtonsFromSettings || c.kind == cs::kSliderButtonsFromLayout) {
            if (Inside(c.minus, x, y)) {
                if (sub) *sub = cs::kMinus;
                return n;
            }
            if (Inside(c.plus, x, y)) {
                if (sub) *sub = cs::kPlus;
                return n;
            }
        }
        if (Inside(c.rect, x, y)) return n;
    }
    return -1;
}

void ConfigScreen::Hover() {
    if (!open_) return;
    // In the font panel, hover only redraws the panel when the hovered code changes.
    if (fontPanel_) {
        const int code = FontPanelCodeAt(state_.mouseX, state_.mouseY);
        if (code != fontHover_) {
            fontHover_ = code;
            RenderFontPanel();
        }
        return;
    }
    int sub = cs::kNoSub;
    const int n = ControlAt(state_.mouseX, state_.mouseY, &sub);
    // hover_ stores n + 1, so 0 means nothing is hovered.
    const int code = n + 1;
    if (code != hover_ || sub != hoverSub_) {
        if (code != 0 && !(n >= 0 && controls_[static_cast<size_t>(n)].disabled))
            Sound(kSoundHover);
        hover_ = code;
        hoverSub_ = sub;
    }
    // While the button is held over a slider body, the value follows the pointer; the minus and
    // plus buttons are not dragged.
    if (drag_ && n >= 0 && sub == cs::kNoSub && IsSlider(n) &&
        !controls_[static_cast<size_t>(n)].disabled) {
        const Rect16& r = controls_[static_cast<size_t>(n)].rect;
        const int value = SliderValueAt(state_.mouseX, r.x1, r.x2, Knob());
        if (value != SliderValue(n)) SetSlider(n, value);
    }
}

// Checks in order: busy frames, font panel, right button (leave the filter page first, otherwise
// back, restoring only if a restoring close control exists), then left. Hover is run again so the
// press acts on the control under the pointer now.
ScreenPress ConfigScreen::Press(int bits) {
    if (!open_) return ScreenPress::kPassed;
    if (busy_ > 0) return ScreenPress::kConsumed;
    if (fontPanel_) {
        FontPanelPress(bits);
        return ScreenPress::kConsumed;
    }
    if (bits & kMouseRight) {
        if (filterPage_) {
            Sound(kSoundBack);
            filterPage_ = false;
            return ScreenPress::kConsumed;
        }
        restoreOnClose_ = Exists(cs::kCloseRestore);
        return ScreenPress::kBack;
    }
    if (!(bits & kMouseLeft)) return ScreenPress::kConsumed;
    Hover();
    const int n = hover_ - 1;
    if (n < 0 || controls_[static_cast<size_t>(n)].disabled) return ScreenPress::kConsumed;
    // Set for any control, but Hover only uses it on slider bodies; Release clears it.
    drag_ = true;
    // Click sound for controls below 87 except voice test and the two close buttons, and for the
    // filter and mute buttons 164..269.
    if ((n < 87 && n != cs::kVoiceTest && n != cs::kCloseKeep && n != cs::kCloseRestore) ||
        InRange(n, 164, 269))
        Sound(kSoundClick);
    Act(n, hoverSub_);
    return ScreenPress::kConsumed;
}

void ConfigScreen::Release(int /*bits*/) {
    drag_ = false;
}

// Clamps to 0..255 before storing, then applies the side effects.
void ConfigScreen::SetSlider(int n, int value) {
    vars_.SetG(SliderWord(n), std::clamp(value, 0, 255));
    AfterSlider(n);
}

void ConfigScreen::AfterSlider(int n) {
    // The message window follows the speed, opacity and tint words by itself.
    if (InRange(n, 23, 27) || InRange(n, 100, 131) || InRange(n, 240, 249))
        if (links_.applyVolumes) links_.applyVolumes();
}

// Sets or clears the row's bit in the filters-off word, then does the same for every defined
// hidden row linked to it; e.g. turning row 2 off with hidden row 5 linked to 2 sets bits 2 and 5.
void ConfigScreen::SetFilter(int row, bool off) {
    auto apply = [&](int r) {
        int32_t bits = vars_.G(gword::kFiltersOff);
        bits = off ? (bits | 1 << r) : (bits & ~(1 << r));
        vars_.SetG(gword::kFiltersOff, bits);
    };
    apply(row);
    // Hidden rows follow the row they are linked to.
    for (int r = 0; r < kFilterRows; ++r) {
        const FilterRow& f = layout_.filters[static_cast<size_t>(r)];
        if (f.defined && f.hidden && f.link == row) apply(r);
    }
}

// Cycles through the layout's voice test names, with a turn counter that carries across openings.
// With none it uses the first filter row's text plus "_TEST", or "CV_TEST" when that text is
// empty.
void ConfigScreen::VoiceTest() {
    const auto& names = layout_.testButtons[static_cast<size_t>(TestSound::kVoice)].sounds;
    std::string name;
    if (!names.empty()) {
        name = names[voiceTestTurn_ % names.size()];
        ++voiceTestTurn_;
    } else {
        const std::string& text = layout_.filters[0].text;
        name = text.empty() ? "CV_TEST" : text + "_TEST";
    }
    if (links_.playTest) links_.playTest(TestSound::kVoice, name);
}

void ConfigScreen::Act(int n, int sub) {
    VariableStore& v = vars_;
    auto test = [&](TestSound which, const std::string& name) {
        if (links_.playTest) links_.playTest(which, name);
    };
    // Sliders come first, so 71 and 81 act as sliders when there are no speed buttons. Minus and
    // plus step by kPlusMinusStep within 0..255, and a press on the body jumps to the pointer.
    if (IsSlider(n)) {
        const int now = SliderValue(n);
        if (sub == cs::kMinus)
            SetSlider(n, std::max(now - cs::kPlusMinusStep, 0));
        else if (sub == cs::kPlus)
            SetSlider(n, std::min(now + cs::kPlusMinusStep, 255));
        else {
            const Rect16& r = controls_[static_cast<size_t>(n)].rect;
            SetSlider(n, SliderValueAt(state_.mouseX, r.x1, r.x2, Knob()));
        }
        return;
    }
    if (InRange(n, 0, 2)) {
        if (links_.switchScreenMode) links_.switchScreenMode(n);
        // Presses are ignored for kBusyFrames frames while the mode switch settles.
        busy_ = cs::kBusyFrames;
        return;
    }
    if (const Radio* r = RadioOf(n)) {
        v.SetG(r->g, n - r->first);
        return;
    }
    if (IsMuteToggle(n)) {
        const size_t g = MuteWord(n);
        v.SetG(g, v.G(g) ? 0 : 1);
        if (links_.applyMutes) links_.applyMutes();
        return;
    }
    if (InRange(n, 32, 47)) {
        v.SetG(gword::kVoicesOff, v.G(gword::kVoicesOff) ^ (1 << (n - 32)));
        return;
    }
    if (InRange(n, 132, 163)) {
        const std::string& text = layout_.filters[static_cast<size_t>(n - 132)].text;
        test(TestSound::kVoice, text + "_TEST");
        return;
    }
    // A single button flips its row. In a pair the odd button stores the bit as set and the even
    // one as clear, with filterReverse inverting both, which matches what Lit shows. E.g. pressing
    // 165 without reverse turns row 0 off.
    if (InRange(n, 164, 227)) {
        const int row = (n - 164) / 2;
        const bool pair = Exists(164 + 2 * row) && Exists(165 + 2 * row);
        const bool offNow = Bit(v.G(gword::kFiltersOff), row);
        bool off = !offNow;  // one toggle flips
        if (pair) off = (n % 2 == 1) != layout_.filterReverse;
        SetFilter(row, off);
        if (links_.applyVolumes) links_.applyVolumes();
        return;
    }
    // In a pair the odd button mutes and the even one unmutes; a single button flips the row's
    // mute bit.
    if (InRange(n, 250, 269)) {
        const int row = (n - 250) / 2;
        const bool pair = Exists(250 + 2 * row) && Exists(251 + 2 * row);
        int32_t bits = v.G(gword::kGroupMutes);
        const bool muted = pair ? n % 2 == 1 : !Bit(bits, row);
        bits = muted ? (bits | 1 << row) : (bits & ~(1 << row));
        v.SetG(gword::kGroupMutes, bits);
        if (links_.applyMutes) links_.applyMutes();
        return;
    }
    // The voice test cycles through its names; other tests play their first listed name, or an
    // empty name when none is listed.
    if (InRange(n, 270, 274)) {
        const TestSound which = static_cast<TestSound>(n - 270);
        if (which == TestSound::kVoice) {
            VoiceTest();
            return;
        }
        const auto& names = layout_.testButtons[static_cast<size_t>(which)].sounds;
        test(which, names.empty() ? std::string() : names.front());
        return;
    }
    // 280..289 raise and 290..299 lower the group volume of row n - 280 or n - 290, in steps of
    // kPlusMinusStep within 0..255.
    if (InRange(n, 280, 299)) {
        const size_t g = gword::kGroupVolumes + static_cast<size_t>(n < 290 ? n - 280 : n - 290);
        const int now = v.G(g);
        v.SetG(g, n < 290 ? std::min(now + cs::kPlusMinusStep, 255)
                          : std::max(now - cs::kPlusMinusStep, 0));
        if (links_.applyVolumes) links_.applyVolumes();
        return;
    }
    switch (n) {
        case cs::kVoiceTest:
            VoiceTest();
            break;
        case 31:
            v.SetG(gword::kConfigOption68, v.G(gword::kConfigOption68) ? 0 : 1);
            break;
        case cs::kCloseKeep:
        case cs::kCloseRestore:
            CloseScreen(n == cs::kCloseRestore);
            break;
        case cs::kDefaults:
            ResetDefaults();
            break;
        // The screen closes keeping the changes before the confirmation or the save/load screen is
        // asked for.
        case cs::kToTitle:
        case cs::kEndGame:
            CloseScreen(false);
            if (links_.askConfirmation)
                links_.askConfirmation(n == cs::kToTitle ? confirm::kToTitle : confirm::kEndGame);
            break;
        case cs::kToSave:
        case cs::kToLoad:
            CloseScreen(false);
            if (links_.openSaveLoad) links_.openSaveLoad(n == cs::kToLoad);
            break;
        case 72:
            v.SetG(gword::kNoSecondVoiceFolder, v.G(gword::kNoSecondVoiceFolder) ? 0 : 1);
            break;
        case 83:
            v.SetG(gword::kWindowTint, v.G(gword::kWindowTint) ? 0 : 1);
            break;
        case 87:
            test(TestSound::kEffect, "SE_TEST");
            break;
        case 88:
            test(TestSound::kLoopEffect, "LPSE_TEST");
            break;
        case cs::kFilterPage:
            filterPage_ = !filterPage_;
            // Hover is cleared so no highlight stays on a control the other page hides.
            hover_ = hoverSub_ = 0;
            break;
        case 237:
            v.SetG(gword::kWindowOpacity, 0);
            break;
        // One press sets five words at once: tint on, shortened effects, skip kept after choices,
        // skip setting 1 and text speed 255.
        case 275:
            v.SetG(gword::kWindowTint, 1);
            v.SetG(gword::kShortenEffects, 1);
            v.SetG(gword::kKeepSkipAfterChoice, 1);
            v.SetG(gword::kSkipSetting, 1);
            v.SetG(gword::kTextSpeed, 255);
            break;
        case cs::kFontPanel:
            OpenFontPanel();
            break;
        default:
            break;  // drawn only
    }
}

// ---------------------------------------------------------------------------------------------
// The font panel

void ConfigScreen::OpenFontPanel() {
    // chosenFont_ ends at the last entry equal to the current font, or -1 when it is absent. The
    // pixel buffer is sized from the layout; only a successful buffer records its size.
    fonts_ = links_.fontNames ? links_.fontNames() : std::vector<std::string>{};
    fontLayout_ = FontPanelFor(static_cast<int>(fonts_.size()));
    const std::string now = links_.messageFont ? links_.messageFont() : std::string();
    chosenFont_ = -1;
    for (size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == now) chosenFont_ = static_cast<int>(i);
    panelBold_ = links_.messageFontBold && links_.messageFontBold();
    fontPage_ = 0;
    fontHover_ = 0;
    drag_ = false;
    fontPanel_ = true;
    FreeScreenPart(media_, panel_);
    const int w = fontLayout_.width(), h = fontLayout_.height();
    panel_.buffer = media_.CreatePixelBuffer(w, h);
    if (panel_.buffer >= 0) {
        panel_.width = w;
        panel_.height = h;
    }
    // The hover is taken from the pointer at once so the first render highlights the right entry.
    fontHover_ = FontPanelCodeAt(state_.mouseX, state_.mouseY);
    RenderFontPanel();
}

void ConfigScreen::CloseFontPanel() {
    fontPanel_ = false;
    FreeScreenPart(media_, panel_);
    hover_ = hoverSub_ = 0;
}

// The panel is centred on the screen. Codes are 0 for nothing, a font_panel constant for title
// zones, and index + 1 for fonts. Entries run down a column first: index = page * kPerPage +
// column * rows + row, e.g. 16 rows, page 0, column 1, row 3 gives index 19, code 20.
int ConfigScreen::FontPanelCodeAt(int x, int y) const {
    namespace fp = font_panel;
    const FontPanelLayout& l = fontLayout_;
    const int rx = x - (state_.screenWidth - l.width()) / 2;
    const int ry = y - (state_.screenHeight - l.height()) / 2;
    if (rx < 0 || ry < 0 || rx >= l.width() || ry >= l.height()) return 0;
    if (ry < FontPanelLayout::kTitleHeight) {
        if (rx >= kBoldX && rx < kApplyX) return fp::kBold;
        if (rx >= kApplyX && rx < kLeftX) return fp::kApply;
        // The page arrows answer only when there is more than one page.
        if (l.pages > 1 && rx >= kLeftX && rx < kRightX) return fp::kPreviousPage;
        if (l.pages > 1 && rx >= kRightX && rx < kTitleEnd) return fp::kNextPage;
        return 0;
    }
    const int column = rx / FontPanelLayout::kColumnWidth;
    const int row = (ry - FontPanelLayout::kTitleHeight) / FontPanelLayout::kRowHeight;
    if (row >= l.rows || column >= l.columns) return 0;
    const int index = fontPage_ * FontPanelLayout::kPerPage + column * l.rows + row;
    return index < static_cast<int>(fonts_.size()) ? index + 1 : 0;
}

void ConfigScreen::FontPanelPress(int bits) {
    namespace fp = font_panel;
    // A right press, or a left one on nothing, leaves the font as it was.
    const int code = FontPanelCodeAt(state_.mouseX, state_.mouseY);
    // A press with neither button bit, over an entry, does nothing.
    if ((bits & kMouseRight) || !(bits & kMouseLeft) || code == 0) {
        if ((bits & kMouseRight) || code == 0) CloseFontPanel();
        return;
    }
    const int pages = fontLayout_.pages;
    switch (code) {
        case fp::kBold:
            panelBold_ = !panelBold_;
            break;
        case fp::kPreviousPage:
            // Pages wrap around; previous from page 0 goes to the last page.
            fontPage_ = (fontPage_ + pages - 1) % pages;
            break;
        case fp::kNextPage:
            fontPage_ = (fontPage_ + 1) % pages;
            break;
        case fp::kApply: {
            // With no entry chosen, Apply passes the current font again, so only the bold setting
            // can change.
            const std::string name =
                chosenFont_ >= 0 ? fonts_[static_cast<size_t>(chosenFont_)]
                                 : (links_.messageFont ? links_.messageFont() : std::string());
            if (links_.applyFont) links_.applyFont(name, panelBold_);
            CloseFontPanel();
            return;
        }
        default:
            // Choosing an entry only marks it; nothing is applied until Apply.
            chosenFont_ = code - 1;
            break;
    }
    fontHover_ = FontPanelCodeAt(state_.mouseX, state_.mouseY);
    RenderFontPanel();
}

void ConfigScreen::RenderFontPanel() {
    namespace fp = font_panel;
    if (panel_.buffer < 0) return;
    // Fills the buffer with a dark, partly transparent grey before each full redraw.
    media_.FillPixelBuffer(panel_.buffer, 64, 64, 64, 208);
    const PixelView view = PixelBufferView(media_, panel_.buffer);
    auto text = [&](std::string_view s, int x, int y, uint32_t colour, int width) {
        if (links_.drawPlainText && view.data) links_.drawPlainText(view, s, x, y, colour, width);
    };
    const int titleY = (FontPanelLayout::kTitleHeight - 16) / 2;
    text(kBoldText, kBoldX, titleY,
         panelBold_ ? kPanelChosen : (fontHover_ == fp::kBold ? kPanelHovered : kPanelPlain),
         kApplyX - kBoldX + 16);
    text(kApplyText, kApplyX, titleY, fontHover_ == fp::kApply ? kPanelHovered : kPanelPlain,
         kLeftX - kApplyX + 16);
    if (fontLayout_.pages > 1) {
        text(kLeftText, kLeftX, titleY,
             fontHover_ == fp::kPreviousPage ? kPanelHovered : kPanelPlain, 32);
        text(kRightText, kRightX, titleY, fontHover_ == fp::kNextPage ? kPanelHovered : kPanelPlain,
             32);
    }
    const int first = fontPage_ * FontPanelLayout::kPerPage;
    // A floor of 1 keeps the division below defined when there are no fonts; the loop uses the
    // same column-first order as FontPanelCodeAt.
    const int rows = std::max(fontLayout_.rows, 1);
    for (int j = 0; j < FontPanelLayout::kPerPage; ++j) {
        const int index = first + j;
        if (index >= static_cast<int>(fonts_.size())) break;
        const int column = j / rows, row = j % rows;
        if (column >= fontLayout_.columns) break;
        const uint32_t colour = fontHover_ == index + 1 ? kPanelHovered
                                : index == chosenFont_  ? kPanelChosen
                                                        : kPanelPlain;
        text(fonts_[static_cast<size_t>(index)],
             column * FontPanelLayout::kColumnWidth + kFontTextX,
             FontPanelLayout::kTitleHeight + row * FontPanelLayout::kRowHeight, colour,
             kFontTextWidth);
    }
    // The image is made on the first render and updated after that; RemakeImages sets the handle
    // to -1 to force a new one.
    if (panel_.image < 0)
        panel_.image = media_.CreateImageFromPixels(panel_.buffer);
    else
        media_.UpdateImageFromPixels(panel_.image, panel_.buffer);
}

// ---------------------------------------------------------------------------------------------
// Pictures and drawing

void ConfigScreen::LoadParts() {
    auto load = [&](const std::string& name) {
        return LoadScreenPart(media_, links_.loadPicture, name);
    };
    base_ = load("sys_cfg1");
    on_ = load("sys_cfg2");
    knob_ = load("sys_cfg3");
    hoverPicture_ = load("sys_cfg4");
    filterBase_ = load("sys_pv1");
    filterOn_ = load("sys_pv2");
    filterHover_ = load("sys_pv4");
    // Slot i holds CFG_OM(i + 1), matching the 1-based picture numbers of configHover that Draw
    // reads.
    for (size_t i = 0; i < itemHover_.size(); ++i) {
        itemHover_[i] = load("CFG_OM" + std::to_string(i + 1));
    }
}

// The font panel's picture is not freed here; CloseFontPanel frees it.
void ConfigScreen::FreeParts() {
    for (ScreenPart* p :
         {&base_, &on_, &knob_, &hoverPicture_, &filterBase_, &filterOn_, &filterHover_})
        FreeScreenPart(media_, *p);
    for (ScreenPart& p : itemHover_) FreeScreenPart(media_, p);
}

void ConfigScreen::RemakeImages() {
    if (!open_) return;
    FreeParts();
    LoadParts();
    if (fontPanel_) {
        panel_.image = -1;  // dropped with the others; made again from its buffer
        RenderFontPanel();
    }
}

// Copies the same rectangle from a full-screen picture to the same place on screen, shifted by the
// screen offset. It does nothing for a missing image or an empty rectangle.
void ConfigScreen::CopyRect(const ScreenPart& from, const Rect16& r) {
    if (from.image < 0 || r.x2 <= r.x1 || r.y2 <= r.y1) return;
    media_.DrawImageRect(state_.screenOffsetX + r.x1, state_.screenOffsetY + r.y1, r.x1, r.y1,
                         r.x2 - r.x1, r.y2 - r.y1, from.image, true);
}

// With volumeKnob set, the bar is drawn as a lit strip from the left edge in steps of volumeKnob
// pixels. Otherwise the knob picture is drawn, centred vertically. On the filter page the filter's
// on-picture is used when loaded.
void ConfigScreen::DrawSlider(int n) {
    const ConfigControl& c = controls_[static_cast<size_t>(n)];
    const int value = SliderValue(n);
    const ScreenPart& on = filterPage_ && filterOn_.image >= 0 ? filterOn_ : on_;
    const Rect16& r = c.rect;
    if (layout_.volumeKnob > 0) {
        const int w = SliderBarWidth(value, r.x2 - r.x1, layout_.volumeKnob);
        if (w > 0) CopyRect(on, {r.x1, r.y1, r.x1 + w, r.y2});
    } else if (knob_.image >= 0) {
        const int x = SliderKnobX(value, r.x1, r.x2, knob_.width);
        const int y = r.y1 + (r.y2 - r.y1 - knob_.height) / 2;
        media_.DrawImage(state_.screenOffsetX + x, state_.screenOffsetY + y, knob_.image, true);
    }
    // The minus and plus buttons light only while the pointer is on them.
    if (c.kind == cs::kSliderButtonsFromSettings || c.kind == cs::kSliderButtonsFromLayout) {
        if (hover_ == n + 1 && hoverSub_ == cs::kMinus) CopyRect(on, c.minus);
        if (hover_ == n + 1 && hoverSub_ == cs::kPlus) CopyRect(on, c.plus);
    }
}

// Drawing order: base picture, then the font panel alone if it is up, then the hover highlight,
// then every shown control. Lit parts are drawn over the highlight.
void ConfigScreen::Draw() {
    if (!open_) return;
    const bool pv = filterPage_ && filterBase_.image >= 0;
    const ScreenPart& base = pv ? filterBase_ : base_;
    const ScreenPart& on = pv && filterOn_.image >= 0 ? filterOn_ : on_;
    const ScreenPart& hoverPic = pv ? filterHover_ : hoverPicture_;
    // Everything is drawn at the game picture's place in the back buffer.
    const int x0 = state_.screenOffsetX, y0 = state_.screenOffsetY;
    media_.SetBlendMode(0, 255);
    if (base.image >= 0)
        media_.DrawImage(x0, y0, base.image, false);
    else
        media_.DrawRect(x0, y0, state_.screenWidth, state_.screenHeight, 0xFF000000, true);
    if (fontPanel_) {
        if (panel_.image >= 0)
            media_.DrawImage(x0 + (state_.screenWidth - panel_.width) / 2,
                             y0 + (state_.screenHeight - panel_.height) / 2, panel_.image, true);
        return;
    }

    const int hovered = hover_ - 1;
    // A missing hover picture falls back to the on-picture at half opacity. The first kConfigItems
    // controls may add an item picture at a layout offset.
    if (hovered >= 0 && !controls_[static_cast<size_t>(hovered)].disabled) {
        const Rect16& r = controls_[static_cast<size_t>(hovered)].rect;
        if (hoverPic.image >= 0) {
            CopyRect(hoverPic, r);
        } else {
            media_.SetBlendMode(0, kHoverOpacity);
            CopyRect(on, r);
            media_.SetBlendMode(0, 255);
        }
        if (hovered < SystemLayout::kConfigItems) {
            const ConfigHover& h = layout_.configHover[static_cast<size_t>(hovered)];
            if (h.picture >= 1 && h.picture <= static_cast<int>(itemHover_.size())) {
                const ScreenPart& p = itemHover_[static_cast<size_t>(h.picture - 1)];
                if (p.image >= 0)
                    media_.DrawImage(x0 + r.x1 + h.dx, y0 + r.y1 + h.dy, p.image, true);
            }
        }
    }
    for (int n = 0; n < cs::kControls; ++n) {
        if (!Exists(n) || !Shown(n)) continue;
        const Rect16& area = controls_[static_cast<size_t>(n)].rect;
        if (area.x2 <= area.x1 || area.y2 <= area.y1) continue;  // present without a place
        if (IsSlider(n)) {
            DrawSlider(n);
        } else if (n == cs::kWindowSample) {
            const Rect16& r = controls_[static_cast<size_t>(n)].rect;
            const int opacity = std::clamp(vars_.G(gword::kWindowOpacity), 0, 255);
            media_.SetBlendMode(0, opacity);
            if (layout_.windowSampleType == 1) {
                CopyRect(on, r);
            } else if (links_.windowPicture) {
                const ImageHandle image = links_.windowPicture();
                if (image >= 0)
                    media_.DrawImageRect(x0 + r.x1, y0 + r.y1, 0, 0, r.x2 - r.x1, r.y2 - r.y1,
                                         image, true);
            }
            media_.SetBlendMode(0, 255);
        } else if (Lit(n)) {
            CopyRect(on, controls_[static_cast<size_t>(n)].rect);
        }
    }
}

}  // namespace velt
