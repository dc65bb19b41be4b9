/*
 * Reads the upper-cased lines of the system layout table into a SystemLayout, then can derive the
 * configuration screen's volume rectangles. LoadSystemLayout wraps each non-empty line in a
 * LayoutLine and matches its field 0 in two steps. First it looks for an exact match in WholeKeys,
 * then for a prefix match in PrefixKeys, and in each table the first match wins. The handlers
 * write into the shared SystemLayout, and FLT rows may also seed globals in the VariableStore. FLT
 * rows build their rectangles from FILTER_BUTTON, FILTER_VOLUME and FILTER_TEST values already
 * read, so those keys must come earlier in the table. DeriveVolumeControls runs only after the
 * last line.
 */
#include "game/system_layout.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#include "base/fields.h"
#include "base/sjis.h"
#include "script/state_words.h"
#include "script/variables.h"

namespace velt {
namespace {

// One parsed line: the key and its fields.
class LayoutLine {
  public:
    // key_ is declared after text_, so it is built from the moved-in text rather than from the
    // moved-from argument.
    explicit LayoutLine(std::string text) : text_(std::move(text)), key_(Field(text_, 0)) {}
    const std::string& key() const { return key_; }
    // Fields count from 0, so field 0 is the key and values start at 1.
    int Int(int n) const { return IntField(text_, n); }
    std::string Text(int n) const { return Field(text_, n); }
    // Reads four consecutive fields as corners, not as a width and height. For example,
    // "SAVE_DEL_RECT,10,20,110,60" gives {10,20,110,60}.
    LayoutRect Rect(int first) const {
        return {Int(first), Int(first + 1), Int(first + 2), Int(first + 3)};
    }
    LayoutSize Size(int first) const { return {Int(first), Int(first + 1)}; }
    LayoutOffset Offset(int first) const { return {Int(first), Int(first + 1)}; }

  private:
    std::string text_;
    std::string key_;
};

// Turns an origin and a size into the exclusive-corner form. RectAt(10,20,100,40) gives
// {10,20,110,60}.
LayoutRect RectAt(int x, int y, int w, int h) {
    return {x, y, x + w, y + h};
}

// The line layout is key, count, default index, w, h, and then three fields (x, y, value) for each
// button.
void ReadSpeedButtons(const LayoutLine& l, SpeedButtons& out) {
    int count = l.Int(1);
    // The count is clamped to 0..kMaxButtons. A count of 40 reads 32 buttons, and -3 reads none.
    if (count < 0) count = 0;
    if (count > SpeedButtons::kMaxButtons) count = SpeedButtons::kMaxButtons;
    out.defaultIndex = l.Int(2);
    // This is set even when the count is 0, so the given default still replaces the installation
    // default.
    out.defaultGiven = true;
    out.w = l.Int(3);
    out.h = l.Int(4);
    // Clearing first makes a repeated TEXT_SPD or AUTO_SPD line replace the buttons instead of
    // appending to them.
    out.buttons.clear();
    for (int j = 0; j < count; ++j)
        out.buttons.push_back({l.Int(5 + 3 * j), l.Int(6 + 3 * j), l.Int(7 + 3 * j)});
}

// Keeps only two-byte Shift-JIS characters. Single bytes are skipped, and a lead byte in the last
// position has no trail byte, so it is dropped.
std::vector<std::string> SplitDoubleByteCharacters(std::string_view text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsSjisLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size()) {
            out.emplace_back(text.substr(i, 2));
            // The extra step skips the trail byte, so it is never tested as a lead byte.
            ++i;
        }
    }
    return out;
}

// The key is "FLT" followed by the row number, and the values are text, x, y and default. Only the
// first character after FLT is checked as a digit. "FLT05" gives row 5, while "FLTX" and rows 32
// and above are ignored.
void ReadFilterRow(const LayoutLine& l, SystemLayout& layout, VariableStore& vars) {
    const std::string number = l.key().substr(3);
    if (number.empty() || number[0] < '0' || number[0] > '9') return;
    const int row = ParseInt(number);
    if (row < 0 || row >= SystemLayout::kFilterRows) return;
    FilterRow& f = layout.filters[static_cast<size_t>(row)];
    // Resetting the row stops a repeated FLT line for the same row from piling more buttons onto
    // the old ones.
    f = FilterRow{};
    f.defined = true;
    f.text = l.Text(1);
    f.x = l.Int(2);
    f.y = l.Int(3);
    f.defaultValue = l.Int(4);
    const size_t setting = gword::kFilterVolumes + static_cast<size_t>(row);
    // The row's setting is seeded only while it is 0, so a stored non-zero value survives a
    // reload.
    if (vars.G(setting) == 0) vars.SetG(setting, f.defaultValue);
    // An x of -1 marks a hidden row. Its y then holds the linked row, and no controls are built
    // for it.
    if (f.x == -1) {
        f.hidden = true;
        f.link = f.y;
        return;
    }
    // The filter keys read so far give the row's controls.
    if (layout.filterButtonW != 0) {
        const LayoutOffset& a = layout.filterButton1;
        const LayoutOffset& b = layout.filterButton2;
        f.buttons.push_back(
            RectAt(f.x + a.dx, f.y + a.dy, layout.filterButtonW, layout.filterButtonH));
        // The second button is added only when its offset differs from the first. Equal offsets
        // give a single button.
        if (a.dx != b.dx || a.dy != b.dy)
            f.buttons.push_back(
                RectAt(f.x + b.dx, f.y + b.dy, layout.filterButtonW, layout.filterButtonH));
    }
    // Only the width is tested. A FILTER_VOLUME with width 0 leaves the row without a volume
    // control, whatever the height.
    if (layout.filterVolumeSize.w != 0) {
        f.hasVolume = true;
        f.volume = RectAt(f.x + layout.filterVolumeOffset.dx, f.y + layout.filterVolumeOffset.dy,
                          layout.filterVolumeSize.w, layout.filterVolumeSize.h);
    }
    if (layout.filterTestSize.w != 0) {
        f.hasTest = true;
        f.test = RectAt(f.x + layout.filterTestOffset.dx, f.y + layout.filterTestOffset.dy,
                        layout.filterTestSize.w, layout.filterTestSize.h);
    }
}

// Reads x and y, then up to `names` sound names from field 3 on. Empty names are skipped, and if
// none remain the fallback is used. For example, VOL_TEST_SE with an empty field 3 gives
// {"TEST_SE"}.
void ReadTestButton(const LayoutLine& l, TestButtonSettings& t, std::string_view fallback,
                    int names) {
    t.x = l.Int(1);
    t.y = l.Int(2);
    t.sounds.clear();
    for (int n = 0; n < names; ++n) {
        std::string name = l.Text(3 + n);
        if (!name.empty()) t.sounds.push_back(std::move(name));
    }
    if (t.sounds.empty()) t.sounds.emplace_back(fallback);
}

using Handler = std::function<void(const LayoutLine&, SystemLayout&, VariableStore&)>;

// Pairs a key with its handler. Each handler gets the parsed line, the layout and the variable
// store.
struct KeyHandler {
    std::string_view key;
    Handler handle;
};

// Built once, on the first call. LoadSystemLayout compares these keys by exact equality before it
// tries any prefix key.
const std::vector<KeyHandler>& WholeKeys() {
    static const std::vector<KeyHandler> keys = {
        {"VOLUME_KNOB",
         [](const LayoutLine& l, SystemLayout& s, VariableStore&) { s.volumeKnob = l.Int(1); }},
        {"TW_SAMPLE_TYPE", [](const LayoutLine& l, SystemLayout& s,
                              VariableStore&) { s.windowSampleType = l.Int(1); }},
        {"SAVE_DEL_RECT", [](const LayoutLine& l, SystemLayout& s,
                             VariableStore&) { s.saveDeleteRect = l.Rect(1); }},
        {"TEXT_SPD", [](const LayoutLine& l, SystemLayout& s,
                        VariableStore&) { ReadSpeedButtons(l, s.textSpeed); }},
        {"AUTO_SPD", [](const LayoutLine& l, SystemLayout& s,
                        VariableStore&) { ReadSpeedButtons(l, s.autoSpeed); }},
        {"GAIJI",
         [](const LayoutLine& l, SystemLayout& s, VariableStore&) {
             s.specialCharacters = SplitDoubleByteCharacters(l.Text(1));
         }},
        {"QB_TYPE", [](const LayoutLine& l, SystemLayout& s,
                       VariableStore&) { s.quickButtonType = l.Int(1); }},
        {"QB_OM_OFS", [](const LayoutLine& l, SystemLayout& s,
                         VariableStore&) { s.quickButtonHoverOffset = l.Offset(1); }},
        {"CFG_OM",
         [](const LayoutLine& l, SystemLayout& s, VariableStore&) {
             // Only the items that exist: any count, however large, ends at the last one.
             const int64_t first = l.Int(1), count = l.Int(2);
             // `first + count` is summed in 64 bits, so large values cannot overflow before the
             // clamp to 0..kConfigItems. For example, first 250 with count 10 fills items 250 to
             // 255, and first -2 with count 5 fills items 0 to 2.
             const int64_t from = std::max<int64_t>(first, 0);
             const int64_t to = std::min<int64_t>(first + count, SystemLayout::kConfigItems);
             for (int64_t item = from; item < to; ++item)
                 s.configHover[static_cast<size_t>(item)] = {l.Int(3), l.Int(4), l.Int(5)};
         }},
        {"BLOG_DARK",
         [](const LayoutLine& l, SystemLayout& s, VariableStore&) {
             // Fields 1 to 4 fill the four darkening values in order.
             for (int i = 0; i < 4; ++i) s.backlogDarkening[static_cast<size_t>(i)] = l.Int(1 + i);
         }},
        {"BLOG_TYPE",
         [](const LayoutLine& l, SystemLayout& s, VariableStore&) { s.backlogType = l.Int(1); }},
        {"BLOG_EXIT",
         [](const LayoutLine& l, SystemLayout& s, VariableStore&) { s.backlogExit = l.Rect(1); }},
        {"FILTER_PAGE",
         [](const LayoutLine& l, SystemLayout& s, VariableStore&) { s.filterPage = l.Rect(1); }},
        {"FILTER_BUTTON",
         [](const LayoutLine& l, SystemLayout& s, VariableStore&) {
             // The layout is width, height, then the first offset at fields 3–4 and the second at
             // fields 5–6. FLT lines read after this one use these values.
             s.filterButtonW = l.Int(1);
             s.filterButtonH = l.Int(2);
             s.filterButton1 = l.Offset(3);
             s.filterButton2 = l.Offset(5);
         }},
        {"FILTER_VOLUME",
         [](const LayoutLine& l, SystemLayout& s, VariableStore&) {
             s.filterVolumeSize = l.Size(1);
             s.filterVolumeOffset = l.Offset(3);
         }},
        {"FILTER_TEST",
         [](const LayoutLine& l, SystemLayout& s, VariableStore&) {
             s.filterTestSize = l.Size(1);
             s.filterTestOffset = l.Offset(3);
         }},
        {"FILTER_REVERSE", [](const LayoutLine& l, SystemLayout& s,
                              VariableStore&) { s.filterReverse = l.Int(1) != 0; }},
        {"FILTER_MATCH", [](const LayoutLine& l, SystemLayout& s,
                            VariableStore&) { s.filterMatchPrefix = l.Int(1) == 1; }},
    };
    return keys;
}

// The returned handler stores field 1 under the captured role.
Handler SetRole(VolumeRole role) {
    return [role](const LayoutLine& l, SystemLayout& s, VariableStore&) {
        s.volumeRoles[static_cast<size_t>(role)] = l.Int(1);
    };
}

// `names` defaults to 1. VOL_TEST_CV passes 10, so up to ten voice names are read.
Handler SetTest(TestSound which, std::string_view fallback, int names = 1) {
    return [which, fallback, names](const LayoutLine& l, SystemLayout& s, VariableStore&) {
        ReadTestButton(l, s.testButtons[static_cast<size_t>(which)], fallback, names);
    };
}

// Field 1 onward is read as corners into the captured slot.
Handler SetSideButton(int slot) {
    return [slot](const LayoutLine& l, SystemLayout& s, VariableStore&) {
        s.sideButtons[static_cast<size_t>(slot)] = l.Rect(1);
    };
}

// Tried in this order; the first key that field 0 begins with wins.
const std::vector<KeyHandler>& PrefixKeys() {
    // Built once by an immediately-invoked lambda, so the side-button entries can be appended in a
    // loop.
    static const std::vector<KeyHandler> keys = [] {
        // Because matching is by prefix, a key such as "VOL_BGM2" still reaches the VOL_BGM
        // handler. A longer key must be listed before any shorter key that it begins with.
        std::vector<KeyHandler> k = {
            {"FLT", ReadFilterRow},
            {"VOL_BAR_SIZE", [](const LayoutLine& l, SystemLayout& s,
                                VariableStore&) { s.volumeBarSize = l.Size(1); }},
            {"VOL_MUTE_SIZE",
             [](const LayoutLine& l, SystemLayout& s, VariableStore&) { s.muteSize = l.Size(1); }},
            {"VOL_BTN_SIZE", [](const LayoutLine& l, SystemLayout& s,
                                VariableStore&) { s.plusMinusSize = l.Size(1); }},
            {"VOL_BTN+", [](const LayoutLine& l, SystemLayout& s,
                            VariableStore&) { s.plusOffset = l.Offset(1); }},
            {"VOL_BTN-", [](const LayoutLine& l, SystemLayout& s,
                            VariableStore&) { s.minusOffset = l.Offset(1); }},
            {"VOL_SET",
             [](const LayoutLine& l, SystemLayout& s, VariableStore&) {
                 // Field 1 is the row. The next nine fields fill x, y, max, mx, my, mx2, my2, mw
                 // and mh in declaration order, and an out-of-range row is ignored.
                 const int row = l.Int(1);
                 if (row < 0 || row >= SystemLayout::kVolumeRows) return;
                 VolumeRowSettings& v = s.volumeRows[static_cast<size_t>(row)];
                 v = {l.Int(2), l.Int(3), l.Int(4), l.Int(5), l.Int(6),
                      l.Int(7), l.Int(8), l.Int(9), l.Int(10)};
                 // A max of 0 reads as 255.
                 if (v.max == 0) v.max = 255;
             }},
            {"VOL_MASTER", SetRole(VolumeRole::kMaster)},
            {"VOL_BGM", SetRole(VolumeRole::kMusic)},
            {"VOL_CV", SetRole(VolumeRole::kVoice)},
            {"VOL_SE", SetRole(VolumeRole::kEffect)},
            {"VOL_LPSE", SetRole(VolumeRole::kLoopEffect)},
            {"VOL_SYS", SetRole(VolumeRole::kSystem)},
            {"VOL_BGCV", SetRole(VolumeRole::kBackgroundVoice)},
            {"VOL_TEST_SIZE",
             [](const LayoutLine& l, SystemLayout& s, VariableStore&) { s.testSize = l.Size(1); }},
            {"VOL_TEST_CV", SetTest(TestSound::kVoice, "TEST_CV", 10)},
            {"VOL_TEST_SE", SetTest(TestSound::kEffect, "TEST_SE")},
            {"VOL_TEST_LPSE", SetTest(TestSound::kLoopEffect, "TEST_LPSE")},
            {"VOL_TEST_SYS", SetTest(TestSound::kSystem, "TEST_SYS")},
            {"VOL_TEST_BGCV", SetTest(TestSound::kBackgroundVoice, "TEST_BGCV")},
            {"SIDE_MENU",
             [](const LayoutLine& l, SystemLayout& s, VariableStore&) { s.sideMenu = l.Rect(1); }},
            {"SIDE_POS",
             [](const LayoutLine& l, SystemLayout& s, VariableStore&) {
                 s.sideX = l.Int(1);
                 s.sideY = l.Int(2);
             }},
        };
        // A key's position in this list is its slot in sideButtons, from SDB_CLOSE at slot 0 to
        // SDB_EXPAND at slot 16.
        static constexpr std::string_view kSideKeys[SystemLayout::kSideButtons] = {
            "SDB_CLOSE", "SDB_END", "SDB_TITLE", "SDB_VW_EXIT", "SDB_CG_EXIT", "SDB_SAVE",
            "SDB_LOAD",  "SDB_QSV", "SDB_QLD",   "SDB_BLOG",    "SDB_AUTO",    "SDB_SKIP",
            "SDB_CFG",   "SDB_WIN", "SDB_FULL",  "SDB_VFULL",   "SDB_EXPAND"};
        for (int i = 0; i < SystemLayout::kSideButtons; ++i)
            k.push_back({kSideKeys[i], SetSideButton(i)});
        return k;
    }();
    return keys;
}

// Every row is rebuilt from scratch, and a row with x and y both 0 counts as absent. For a row at
// (100,50) with a 200×10 bar, the bar is {100,50,300,60}. Plus and minus are placed relative to
// that same origin.
void DeriveVolumeControls(SystemLayout& s, VariableStore& vars) {
    for (int i = 0; i < SystemLayout::kVolumeRows; ++i) {
        const VolumeRowSettings& v = s.volumeRows[static_cast<size_t>(i)];
        VolumeRowControls& c = s.volumeControls[static_cast<size_t>(i)];
        c = VolumeRowControls{};
        if (v.x == 0 && v.y == 0) continue;
        c.exists = true;
        c.bar = RectAt(v.x, v.y, s.volumeBarSize.w, s.volumeBarSize.h);
        if (v.mx != 0 || v.my != 0) {
            c.hasMute = true;
            // When the row gives its own mute width, both mute boxes use the row's mw and mh, the
            // second at (mx2,my2). Otherwise one box uses the shared VOL_MUTE_SIZE.
            if (v.mw != 0) {
                c.mute = RectAt(v.mx, v.my, v.mw, v.mh);
                c.hasMute2 = true;
                c.mute2 = RectAt(v.mx2, v.my2, v.mw, v.mh);
            } else {
                c.mute = RectAt(v.mx, v.my, s.muteSize.w, s.muteSize.h);
            }
        }
        // Both dimensions must be non-zero, unlike the width-only tests for the filter controls.
        if (s.plusMinusSize.w != 0 && s.plusMinusSize.h != 0) {
            c.hasPlusMinus = true;
            c.plus = RectAt(v.x + s.plusOffset.dx, v.y + s.plusOffset.dy, s.plusMinusSize.w,
                            s.plusMinusSize.h);
            c.minus = RectAt(v.x + s.minusOffset.dx, v.y + s.minusOffset.dy, s.plusMinusSize.w,
                             s.plusMinusSize.h);
        }
    }
    for (size_t j = 0; j < s.testButtons.size(); ++j) {
        const TestButtonSettings& t = s.testButtons[j];
        // A test button exists when x or y is non-zero. Otherwise its rectangle is zeroed, so no
        // stale rectangle remains.
        s.hasTestButton[j] = t.x != 0 || t.y != 0;
        s.testRects[j] =
            s.hasTestButton[j] ? RectAt(t.x, t.y, s.testSize.w, s.testSize.h) : LayoutRect{};
    }
    // A first run: every volume starts at its row's maximum.
    bool allZero = true;
    // If even one group volume is non-zero, none of them is overwritten.
    for (int i = 0; i < SystemLayout::kVolumeRows; ++i)
        allZero = allZero && vars.G(gword::kGroupVolumes + static_cast<size_t>(i)) == 0;
    if (allZero) {
        for (int i = 0; i < SystemLayout::kVolumeRows; ++i) {
            const int max = s.volumeRows[static_cast<size_t>(i)].max;
            // VOL_SET already turns a max of 0 into 255. Rows that no VOL_SET line defined still
            // have max 0, and this fallback covers them.
            vars.SetG(gword::kGroupVolumes + static_cast<size_t>(i), max == 0 ? 255 : max);
        }
    }
}

}  // namespace

// Only the speed-button lists are cleared. Any other field that the table does not mention keeps
// the value `layout` already held.
void LoadSystemLayout(const std::vector<std::string>& lines, bool volumeLayout, VariableStore& vars,
                      SystemLayout& layout) {
    layout.textSpeed.buttons.clear();
    layout.autoSpeed.buttons.clear();
    for (const std::string& raw : lines) {
        if (raw.empty()) continue;
        // Upper-casing happens before the split, so keys match whatever case the table uses.
        const LayoutLine line(SjisUpper(raw));
        const std::string& key = line.key();
        bool handled = false;
        for (const KeyHandler& k : WholeKeys()) {
            if (key == k.key) {
                k.handle(line, layout, vars);
                handled = true;
                break;
            }
        }
        // A whole-key match skips the prefix scan, so each line is handled at most once. A line
        // that matches neither table is ignored.
        if (handled) continue;
        for (const KeyHandler& k : PrefixKeys()) {
            if (key.starts_with(k.key)) {
                k.handle(line, layout, vars);
                break;
            }
        }
    }
    // Derivation waits for the end of the table, so VOL_BAR_SIZE and the other shared sizes may
    // come after the VOL_SET rows, unlike the filter keys.
    if (volumeLayout) DeriveVolumeControls(layout, vars);
}

}  // namespace velt
