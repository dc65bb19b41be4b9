// The system layout: the "_system" definition table that places the engine's system screens
// (configuration controls, backlog look, quick-button type, side menu, save-screen delete
// highlight, text- and auto-speed buttons, special-character pictures). Read once at start-up;
// afterwards the values are read-only data for the screens that use them.
//
// Each line is upper-cased and split into fields ("," and ":" both separate); field 0 is the
// key. Most keys are compared whole; a second group matches by prefix, tried in a fixed order
// ("VOL_SET" before "VOL_SE"; "FLT" followed by a two-digit row number). Unknown keys are
// ignored and a later line with the same key overwrites the earlier values.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace velt {

class VariableStore;

struct LayoutRect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // right and bottom exclusive
    bool operator==(const LayoutRect&) const = default;
};

struct LayoutSize {
    int w = 0, h = 0;
};

struct LayoutOffset {
    int dx = 0, dy = 0;
};

struct SpeedButton {
    int x = 0, y = 0, value = 0;
};

// The text-speed (TEXT_SPD) or auto-speed (AUTO_SPD) buttons.
struct SpeedButtons {
    static constexpr int kMaxButtons = 32;
    int defaultIndex = 0;
    bool defaultGiven = false;  // the default replaces the installation default
    int w = 0, h = 0;
    std::vector<SpeedButton> buttons;  // at most kMaxButtons
};

struct VolumeRowSettings {
    int x = 0, y = 0, max = 0;
    int mx = 0, my = 0, mx2 = 0, my2 = 0, mw = 0, mh = 0;
};

struct TestButtonSettings {
    int x = 0, y = 0;
    std::vector<std::string> sounds;
};

struct FilterRow {
    bool defined = false;
    std::string text;  // matched against voice names
    int x = 0, y = 0, defaultValue = 0;
    bool hidden = false;  // x = -1: no controls
    int link = 0;         // hidden rows: the row the configuration screen switches to
    // Controls, relative to the row (none when the matching key had width 0).
    std::vector<LayoutRect> buttons;  // one or two
    bool hasVolume = false, hasTest = false;
    LayoutRect volume, test;
};

// The configuration screen's hover picture of one item (CFG_OM).
struct ConfigHover {
    int picture = 0;  // 0 = none
    int dx = 0, dy = 0;
};

// Rectangles derived for one volume row.
struct VolumeRowControls {
    bool exists = false;
    LayoutRect bar;
    bool hasMute = false, hasMute2 = false, hasPlusMinus = false;
    LayoutRect mute, mute2, plus, minus;
};

enum class VolumeRole { kMaster, kMusic, kVoice, kEffect, kLoopEffect, kSystem, kBackgroundVoice };
enum class TestSound { kVoice, kEffect, kLoopEffect, kSystem, kBackgroundVoice };

struct SystemLayout {
    static constexpr int kVolumeRows = 10;
    static constexpr int kFilterRows = 32;
    static constexpr int kSideButtons = 17;
    static constexpr int kConfigItems = 256;

    int volumeKnob = 0;
    int windowSampleType = 0;
    LayoutRect saveDeleteRect;
    SpeedButtons textSpeed, autoSpeed;
    std::vector<std::string> specialCharacters;  // GAIJI: two-byte characters, each a picture name
    int quickButtonType = 0;
    LayoutOffset quickButtonHoverOffset;
    std::array<ConfigHover, kConfigItems> configHover{};
    std::array<int, 4> backlogDarkening{};
    int backlogType = 0;
    LayoutRect backlogExit;
    LayoutRect filterPage;
    int filterButtonW = 0, filterButtonH = 0;
    LayoutOffset filterButton1, filterButton2;
    LayoutSize filterVolumeSize, filterTestSize;
    LayoutOffset filterVolumeOffset, filterTestOffset;
    bool filterReverse = false;
    bool filterMatchPrefix = false;  // FILTER_MATCH 1: a voice name begins with the filter text
    std::array<FilterRow, kFilterRows> filters{};

    LayoutSize volumeBarSize, muteSize, plusMinusSize, testSize;
    LayoutOffset plusOffset, minusOffset;
    std::array<VolumeRowSettings, kVolumeRows> volumeRows{};
    std::array<int, 7> volumeRoles{};  // by VolumeRole: the row index
    std::array<TestButtonSettings, 5> testButtons{};

    LayoutRect sideMenu;  // a side menu exists when x1 is not 0
    int sideX = 0, sideY = 0;
    std::array<LayoutRect, kSideButtons> sideButtons{};  // relative to the side menu's position

    // Derived configuration-screen controls (only with the volume layout on).
    std::array<VolumeRowControls, kVolumeRows> volumeControls{};
    std::array<bool, 5> hasTestButton{};
    std::array<LayoutRect, 5> testRects{};

    bool HasSideMenu() const { return sideMenu.x1 != 0; }
    int Role(VolumeRole role) const { return volumeRoles[static_cast<size_t>(role)]; }
};

// Reads the lines of "_system" (as stored in its compiled table) into `layout`. With
// `volumeLayout` the configuration screen's volume rectangles are derived and the volume settings
// G71-G80, when all are 0, start at their rows' maxima. FLT rows set their voice-filter setting
// G(10 + row) to the row's default when it is 0.
void LoadSystemLayout(const std::vector<std::string>& lines, bool volumeLayout, VariableStore& vars,
                      SystemLayout& layout);

}  // namespace velt
