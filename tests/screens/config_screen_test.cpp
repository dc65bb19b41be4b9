// The configuration screen driven by pointer moves and clicks: which control a point finds,
// what sliders, radios and toggles write to bank G, drawing of bars and knobs, and closing with
// the values kept, restored or reset to the defaults.
#include "screens/config_screen.h"

#include <gtest/gtest.h>

#include <map>

#include "game/confirmation_kinds.h"
#include "platform/headless_media.h"
#include "script/state_words.h"

namespace velt {
namespace {

namespace cs = config_screen;

// Screen size for the tests. The font panel centring figures below are taken from it.
constexpr int kW = 640, kH = 480;
// The master slider spans x 100 to 200, so one pixel is about 2.55 of a 0 to 255 value.
constexpr Rect16 kMaster{100, 100, 200, 116};     // control 23, a 100-pixel slider
constexpr Rect16 kTextSpeed{100, 140, 200, 156};  // control 81
// This matches the width of the sys_cfg3 picture that loadPicture returns.
constexpr int kKnobWidth = 10;

class ConfigScreenTest : public ::testing::Test {
  protected:
    ConfigScreenTest() {
        media.SetScreenMode(kW, kH, 32, 60);
        media.MediaInit();
        state.screenWidth = kW;
        state.screenHeight = kH;
        Place(23, kMaster);
        Place(81, kTextSpeed);
        Place(0, {20, 20, 60, 40});
        Place(1, {70, 20, 110, 40});
        Place(2, {120, 20, 160, 40});
        Place(11, {20, 200, 60, 220});  // G65 radio 0..2
        Place(12, {70, 200, 110, 220});
        Place(13, {120, 200, 160, 220});
        Place(19, {20, 240, 60, 260});  // music mute
        Place(cs::kCloseKeep, {400, 400, 460, 430});
        Place(cs::kCloseRestore, {470, 400, 530, 430});
        Place(cs::kDefaults, {540, 400, 600, 430});
        Place(cs::kToLoad, {400, 440, 460, 470});
        // Minus 20 pixels left of the slider, plus right of it, each 16 x 16.
        settings.configControlValues = {-20, 0, 104, 0, 16, 16};
        // Defaults for three G words. Text speed 100 is used when the layout gives no default of
        // its own.
        settings.configDefaults = {{static_cast<int>(gword::kTextSpeed), 100},
                                   {static_cast<int>(gword::kWindowOpacity), 200},
                                   {static_cast<int>(gword::kSkipSetting), 0}};
        // Five default volumes. The defaults test reads the first as master (255) and the second
        // as music (200).
        settings.defaultVolumes = {255, 200, 255, 200, 200};
    }

    // A control counts only once it is marked as existing; the right-click test unsets this to
    // remove the cancel button.
    void Place(int n, Rect16 r) {
        settings.controls[static_cast<size_t>(n)].rect = r;
        settings.controls[static_cast<size_t>(n)].exists = true;
    }

    // The screen is built only on the first call. Later calls reopen the same object, so values
    // from the previous session stay in the fakes.
    void Open(int argument = 0) {
        if (!screen) {
            ConfigLinks l;
            l.playSystemSound = [this](int n) { sounds.push_back(n); };
            l.refreshWindowMenu = [this](int s) { menuStates.push_back(s); };
            l.startTransition = [this](int e) { transitions.push_back(e); };
            // sys_cfg1 is a blue full screen and sys_cfg2 a red one, which the tests read as the
            // lit picture. sys_cfg3 is a green 10 x 16 knob, returned only while knob is true. Any
            // other name gives -1.
            l.loadPicture = [this](const std::string& name) -> PixelBufferHandle {
                if (name == "sys_cfg1") return Picture(kW, kH, 0, 0, 255);
                if (name == "sys_cfg2") return Picture(kW, kH, 255, 0, 0);
                if (name == "sys_cfg3" && knob) return Picture(kKnobWidth, 16, 0, 255, 0);
                return -1;
            };
            l.applyVolumes = [this] { ++volumeCalls; };
            l.applyMutes = [this] { ++muteCalls; };
            l.screenMode = [this] { return mode; };
            l.switchScreenMode = [this](int m) { mode = m; };
            l.writeSetting = [this](const std::string& name, int value) { written[name] = value; };
            l.writeGlobalData = [this] { ++globalWrites; };
            l.openSaveLoad = [this](bool load) { saveLoadOpened = load ? 2 : 1; };
            l.askConfirmation = [this](int kind) { asked.push_back(kind); };
            l.closeScreen = [this] { screen->Close(); };
            l.fontNames = [this] { return fonts; };
            l.messageFont = [] { return std::string("F3"); };
            l.messageFontBold = [] { return false; };
            l.applyFont = [this](const std::string& name, bool bold) {
                applied = name + (bold ? " bold" : "");
            };
            screen = std::make_unique<ConfigScreen>(media, state, vars, settings, layout, l);
        }
        ASSERT_TRUE(screen->CanOpen(argument));
        state.overlayScreen = overlay::kConfig;
        screen->Open(argument);
    }

    // Creates a buffer filled with one opaque colour.
    PixelBufferHandle Picture(int w, int h, int r, int g, int b) {
        const PixelBufferHandle p = media.CreatePixelBuffer(w, h);
        media.FillPixelBuffer(p, r, g, b, 255);
        return p;
    }

    // Hover runs before Press so the screen knows which control is under the pointer. The press
    // answer is returned after the release.
    ScreenPress ClickAt(int x, int y, int bits = kMouseLeft) {
        state.mouseX = x;
        state.mouseY = y;
        screen->Hover();
        const ScreenPress answer = screen->Press(bits);
        screen->Release(bits);
        return answer;
    }
    // Clicks one pixel inside the top left corner, because the right and bottom edges fall outside
    // a control.
    ScreenPress Click(int n) {
        const Rect16& r = settings.controls[static_cast<size_t>(n)].rect;
        return ClickAt(r.x1 + 1, r.y1 + 1);
    }

    // The red byte of the composed screen at (x, y).
    int RedAt(int x, int y) {
        const PixelBufferHandle shot = media.CreatePixelBuffer(kW, kH);
        media.CaptureScreenToPixelBuffer(0, 0, kW, kH, shot);
        const uint8_t* p = media.GetPixelBufferData(shot);
        // Each pixel has four bytes and byte 2 is read as red. For example, (100, 108) is byte 4 *
        // (108 * 640 + 100) + 2.
        const int red = p[4 * (static_cast<size_t>(y) * kW + x) + 2];
        media.DeletePixelBuffer(shot);
        return red;
    }
    int GreenAt(int x, int y) {
        const PixelBufferHandle shot = media.CreatePixelBuffer(kW, kH);
        media.CaptureScreenToPixelBuffer(0, 0, kW, kH, shot);
        const uint8_t* p = media.GetPixelBufferData(shot);
        const int green = p[4 * (static_cast<size_t>(y) * kW + x) + 1];
        media.DeletePixelBuffer(shot);
        return green;
    }

    HeadlessMedia media;
    GameState state;
    VariableStore vars;
    InstallationSettings settings;
    SystemLayout layout;
    std::unique_ptr<ConfigScreen> screen;
    bool knob = true;
    int mode = 0;
    std::vector<int> sounds, menuStates, transitions, asked;
    std::map<std::string, int> written;
    int volumeCalls = 0, muteCalls = 0, globalWrites = 0, saveLoadOpened = 0;
    std::vector<std::string> fonts;
    std::string applied;
};

// Bar cases: x 150 is 50 of 100 pixels, and 50 * 255 / 100 = 127.5 gives 127, while 199 gives 252.
// Knob cases use 105 to 195, so 150 is 45 of 90 pixels, again 127. Points outside the range clamp
// to 0 or 255.
TEST(ConfigSliderMath, ValueFromPointerAtTheEndsAndTheMiddle) {
    struct Case {
        int x, knob, value;
    } cases[] = {
        // Bar style: the whole width is the range.
        {99, 0, 0},
        {100, 0, 0},
        {150, 0, 127},
        {199, 0, 252},
        {200, 0, 255},
        // Knob of 10: half a knob at each end gives the end value.
        {104, 10, 0},
        {105, 10, 0},
        {150, 10, 127},
        {194, 10, 252},
        {195, 10, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SliderValueAt(c.x, 100, 200, c.knob), c.value) << c.x << " knob " << c.knob;
}

TEST(ConfigSliderMath, BarWidthInWholeStepsAndKnobPosition) {
    // Step 8 cases: 128 * 100 / 256 = 50, cut down to 48; 255 gives 99.6, cut to 96. Step 0 gives
    // 99. Value 1 is lifted to a whole pixel.
    EXPECT_EQ(SliderBarWidth(0, 100, 8), 0);
    EXPECT_EQ(SliderBarWidth(1, 100, 8), 1);  // at least a pixel above 0
    EXPECT_EQ(SliderBarWidth(128, 100, 8), 48);
    EXPECT_EQ(SliderBarWidth(255, 100, 8), 96);
    EXPECT_EQ(SliderBarWidth(255, 100, 0), 99);
    // Knob edge = 100 + v * 90 / 256. So 128 gives 145, and 255 gives 89.6, which becomes 189.
    EXPECT_EQ(SliderKnobX(0, 100, 200, 10), 100);
    EXPECT_EQ(SliderKnobX(128, 100, 200, 10), 145);
    EXPECT_EQ(SliderKnobX(255, 100, 200, 10), 189);
}

// The slider buttons come from configControlValues. Minus covers x 80 to 96, twenty pixels left of
// x1. Plus covers 204 to 220, x1 plus 104.
TEST_F(ConfigScreenTest, HitTestingFindsControlsAndTheSliderButtons) {
    Open();
    int sub = -1;
    EXPECT_EQ(screen->ControlAt(150, 105, &sub), 23);
    EXPECT_EQ(sub, cs::kNoSub);
    EXPECT_EQ(screen->ControlAt(85, 105, &sub), 23);
    EXPECT_EQ(sub, cs::kMinus);
    EXPECT_EQ(screen->ControlAt(210, 105, &sub), 23);
    EXPECT_EQ(sub, cs::kPlus);
    EXPECT_EQ(screen->ControlAt(150, 145, &sub), 81);
    EXPECT_EQ(screen->ControlAt(25, 25), 0);
    EXPECT_EQ(screen->ControlAt(159, 39), 2);
    EXPECT_EQ(screen->ControlAt(160, 40), -1);  // right and bottom edges are outside
    EXPECT_EQ(screen->ControlAt(300, 300), -1);
    // Sliders take the installation's buttons; other controls stay plain.
    EXPECT_EQ(screen->control(23).kind, cs::kSliderButtonsFromSettings);
    EXPECT_EQ(screen->control(0).kind, cs::kPlain);
    EXPECT_EQ(screen->control(24).kind, cs::kAbsent);
}

// Plus and minus move by 16 and clamp at the ends, for example 250 to 255 and 5 to 0. A volumeKnob
// of 8 selects bar style and 0 selects knob style.
TEST_F(ConfigScreenTest, SliderPressesSetValuesAtTheEndsAndTheMiddle) {
    struct Case {
        const char* what;
        int before, x, y;
        bool bar;
        int after;
    } cases[] = {
        {"plus at 250", 250, 210, 105, false, 255},  {"plus at 100", 100, 210, 105, false, 116},
        {"minus at 5", 5, 85, 105, false, 0},        {"minus at 10", 10, 85, 105, false, 0},
        {"minus at 200", 200, 85, 105, false, 184},  {"knob: left end", 77, 104, 105, false, 0},
        {"knob: middle", 77, 150, 105, false, 127},  {"knob: right end", 77, 195, 105, false, 255},
        {"bar: left end", 77, 100, 105, true, 0},    {"bar: middle", 77, 150, 105, true, 127},
        {"bar: right end", 77, 199, 105, true, 252},
    };
    for (const Case& c : cases) {
        layout.volumeKnob = c.bar ? 8 : 0;
        vars.SetG(gword::kMasterVolume, c.before);
        Open();
        const int calls = volumeCalls;
        ClickAt(c.x, c.y);
        EXPECT_EQ(vars.G(gword::kMasterVolume), c.after) << c.what;
        EXPECT_EQ(volumeCalls, calls + 1) << c.what << ": the volume is applied at once";
        // Closing after each case makes the next Open start a new session from the case's starting
        // value.
        screen->CloseScreen(false);
    }
}

// A press on the text speed slider at x 150 sets 127. Hovering follows the pointer only until the
// release.
TEST_F(ConfigScreenTest, DraggingMovesTheSliderUntilTheRelease) {
    Open();
    state.mouseX = 150;
    state.mouseY = 145;
    screen->Hover();
    screen->Press(kMouseLeft);
    EXPECT_EQ(vars.G(gword::kTextSpeed), 127);
    state.mouseX = 190;
    screen->Hover();
    EXPECT_EQ(vars.G(gword::kTextSpeed), SliderValueAt(190, 100, 200, kKnobWidth));
    screen->Release(kMouseLeft);
    state.mouseX = 120;
    screen->Hover();
    EXPECT_EQ(vars.G(gword::kTextSpeed), SliderValueAt(190, 100, 200, kKnobWidth));
}

TEST_F(ConfigScreenTest, BarAndKnobStylesDrawTheValue) {
    // Bar style, step 8: value 128 over 100 pixels lights 48 of them from the "on" picture.
    layout.volumeKnob = 8;
    // 128 lights 48 pixels, x 100 to 147, so x 148 shows the unlit picture.
    vars.SetG(gword::kMasterVolume, 128);
    Open();
    screen->Draw();
    EXPECT_EQ(RedAt(100, 108), 255);
    EXPECT_EQ(RedAt(147, 108), 255);
    EXPECT_EQ(RedAt(148, 108), 0);
    screen->CloseScreen(false);
    // Value 1 lights exactly one pixel, at x 100.
    vars.SetG(gword::kMasterVolume, 1);
    Open();
    screen->Draw();
    EXPECT_EQ(RedAt(100, 108), 255);
    EXPECT_EQ(RedAt(101, 108), 0);
    screen->CloseScreen(false);

    // Knob style: the knob picture's left edge at x1 + v * (width - knob) / 256.
    layout.volumeKnob = 0;
    // The knob's left edge is 100 + 128 * 90 / 256 = 145, so green covers 145 to 154.
    vars.SetG(gword::kMasterVolume, 128);
    Open();
    screen->Draw();
    EXPECT_EQ(GreenAt(144, 108), 0);
    EXPECT_EQ(GreenAt(145, 108), 255);
    EXPECT_EQ(GreenAt(154, 108), 255);
    EXPECT_EQ(GreenAt(155, 108), 0);
    EXPECT_EQ(RedAt(120, 108), 0);  // no bar in knob style
}

// Skip setting 1 lights radio 12 only. Screen mode 0 lights control 0, and music mute 0 lights
// control 19.
TEST_F(ConfigScreenTest, LitControlsCopyTheOnPicture) {
    vars.SetG(gword::kSkipSetting, 1);
    Open();
    screen->Draw();
    EXPECT_EQ(RedAt(75, 205), 255);  // control 12 = G65 1
    EXPECT_EQ(RedAt(25, 205), 0);    // control 11
    EXPECT_EQ(RedAt(25, 25), 255);   // screen mode 0
    EXPECT_EQ(RedAt(25, 245), 255);  // music mute 0 = the lamp byte 0
}

TEST_F(ConfigScreenTest, RadiosTogglesAndScreenModesWriteTheirSettings) {
    Open();
    Click(13);
    EXPECT_EQ(vars.G(gword::kSkipSetting), 2);
    EXPECT_TRUE(screen->Lit(13));
    EXPECT_FALSE(screen->Lit(11));
    Click(19);
    EXPECT_EQ(vars.G(gword::kMusicMute), 1);
    EXPECT_EQ(muteCalls, 1);
    // The mute lamp lights at value 0, so setting the mute to 1 turns it off.
    EXPECT_FALSE(screen->Lit(19));

    Click(1);
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(screen->Lit(1));
    // Busy for ten frames after the mode change: presses are ignored.
    Click(2);
    EXPECT_EQ(mode, 1);
    // After kBusyFrames frames the screen accepts presses again.
    for (int i = 0; i < cs::kBusyFrames; ++i) screen->Frame();
    Click(2);
    EXPECT_EQ(mode, 2);
}

// Opening starts transition 1. Cancel should then bring back each value from the opening,
// including the screen mode.
TEST_F(ConfigScreenTest, CancelRestoresAndKeepKeeps) {
    vars.SetG(gword::kMasterVolume, 200);
    vars.SetG(gword::kTextSpeed, 50);
    Open();
    EXPECT_EQ(transitions, std::vector<int>{1});
    ClickAt(85, 105);  // master minus
    Click(13);
    Click(1);  // full screen
    for (int i = 0; i < cs::kBusyFrames; ++i) screen->Frame();
    muteCalls = 0;
    sounds.clear();
    Click(cs::kCloseRestore);
    EXPECT_FALSE(screen->open());
    EXPECT_EQ(state.overlayScreen, overlay::kNone);
    EXPECT_EQ(vars.G(gword::kMasterVolume), 200);
    EXPECT_EQ(vars.G(gword::kSkipSetting), 0);
    EXPECT_EQ(mode, 0) << "the screen mode is switched back";
    EXPECT_EQ(muteCalls, 1) << "mutes are applied again";
    EXPECT_EQ(sounds, (std::vector<int>{4, 2})) << "hover, then the sound of cancelling";
    // Cancelling writes no CFG_SCR setting, but global data is still written once.
    EXPECT_EQ(written.count("CFG_SCR"), 0u);
    EXPECT_EQ(globalWrites, 1);

    Open();
    ClickAt(85, 105);
    Click(1);
    for (int i = 0; i < cs::kBusyFrames; ++i) screen->Frame();
    sounds.clear();
    Click(cs::kCloseKeep);
    EXPECT_FALSE(screen->open());
    EXPECT_EQ(vars.G(gword::kMasterVolume), 184);
    EXPECT_EQ(mode, 1);
    // Keeping writes the new screen mode as CFG_SCR and keeps the lowered volume, 200 - 16 = 184.
    EXPECT_EQ(written["CFG_SCR"], 1);
    EXPECT_EQ(sounds, (std::vector<int>{4, 3})) << "hover, then the sound of keeping";
    EXPECT_EQ(globalWrites, 2);
}

TEST_F(ConfigScreenTest, RightClickRestoresOnlyWhenTheScreenHasACancelButton) {
    vars.SetG(gword::kMasterVolume, 200);
    Open();
    ClickAt(85, 105);
    EXPECT_EQ(ClickAt(300, 300, kMouseRight), ScreenPress::kBack);
    screen->Close();  // as the engine does for "back"
    EXPECT_EQ(vars.G(gword::kMasterVolume), 200);

    // Without a cancel control, a right press keeps the changes, so 184 stays.
    settings.controls[cs::kCloseRestore].exists = false;
    Open();
    ClickAt(85, 105);
    EXPECT_EQ(ClickAt(300, 300, kMouseRight), ScreenPress::kBack);
    screen->Close();
    EXPECT_EQ(vars.G(gword::kMasterVolume), 184);
}

// Every listed G word goes back to its default. Volumes and mutes are applied straight away, and
// the screen stays open.
TEST_F(ConfigScreenTest, DefaultsResetTheSettingsAndApplyThemAtOnce) {
    layout.textSpeed.defaultGiven = false;
    vars.SetG(gword::kTextSpeed, 7);
    vars.SetG(gword::kWindowOpacity, 3);
    vars.SetG(gword::kSkipSetting, 2);
    vars.SetG(gword::kMasterVolume, 1);
    vars.SetG(gword::kMusicMute, 1);
    vars.SetG(gword::kShortenEffects, 1);
    vars.SetG(gword::kFiltersOff, 5);
    Open();
    Click(cs::kDefaults);
    EXPECT_EQ(vars.G(gword::kTextSpeed), 100);
    EXPECT_EQ(vars.G(gword::kWindowOpacity), 200);
    EXPECT_EQ(vars.G(gword::kSkipSetting), 0);
    EXPECT_EQ(vars.G(gword::kMasterVolume), 255);
    EXPECT_EQ(vars.G(gword::kMusicVolume), 200);
    EXPECT_EQ(vars.G(gword::kMusicMute), 0);
    EXPECT_EQ(vars.G(gword::kShortenEffects), 0);
    EXPECT_EQ(vars.G(gword::kFiltersOff), 0);
    EXPECT_GE(volumeCalls, 1);
    EXPECT_GE(muteCalls, 1);
    EXPECT_TRUE(screen->open());
    // Cancelling afterwards brings back what was there when the screen opened.
    Click(cs::kCloseRestore);
    EXPECT_EQ(vars.G(gword::kTextSpeed), 7);
    EXPECT_EQ(vars.G(gword::kMasterVolume), 1);
}

// Group 1 is tied to V5. Opening copies V5 into the G word, a click sets it to 1, and leaving for
// load writes it back to V5.
TEST_F(ConfigScreenTest, SaveAndLoadButtonsCloseFirstAndOptionGroupsGoBackToTheGame) {
    settings.optionGroupVariables[1] = 5;  // V5
    Place(53, {300, 300, 320, 320});       // group 1, value 1
    vars.WriteVariable(5, 3);
    Open();
    EXPECT_EQ(vars.G(gword::kOptionGroups + 1), 3) << "read from the game on opening";
    Click(53);
    EXPECT_EQ(vars.G(gword::kOptionGroups + 1), 1);
    Click(cs::kToLoad);
    EXPECT_FALSE(screen->open());
    EXPECT_EQ(saveLoadOpened, 2);
    EXPECT_EQ(vars.ReadVariable(5), 1);
}

// Filter rows are hit only on their own page, and the main controls are hit only off it.
TEST_F(ConfigScreenTest, VoiceFilterPageShowsOnlyItsControls) {
    layout.filterPage = {500, 20, 560, 40};
    FilterRow& row = layout.filters[0];
    row.defined = true;
    row.text = "AKI";
    row.hasVolume = true;
    row.volume = {100, 300, 200, 316};
    row.buttons = {LayoutRect{220, 300, 240, 316}, LayoutRect{250, 300, 270, 316}};
    FilterRow& hidden = layout.filters[3];
    hidden.defined = true;
    hidden.hidden = true;
    hidden.link = 0;
    Open();
    EXPECT_EQ(screen->ControlAt(150, 305), -1) << "filter rows are on their own page";
    EXPECT_EQ(screen->ControlAt(510, 25), cs::kFilterPage);
    ClickAt(510, 25);
    EXPECT_TRUE(screen->filterPage());
    EXPECT_EQ(screen->ControlAt(150, 105), -1) << "the main page's controls are gone";
    EXPECT_EQ(screen->ControlAt(150, 305), 100);
    ClickAt(255, 305);  // row 0 off, and the hidden row linked to it
    // Bit 0 is row 0 and bit 3 is the hidden row linked to row 0, so one press sets 0b1001.
    EXPECT_EQ(vars.G(gword::kFiltersOff), 0b1001);
    EXPECT_TRUE(screen->Lit(165));
    EXPECT_FALSE(screen->Lit(164));
    ClickAt(150, 305);
    // x 150 lies halfway along the 100 to 200 volume bar, which gives 127.
    EXPECT_EQ(vars.G(gword::kFilterVolumes), 127);
    // A right press leaves the page, a second one the screen.
    EXPECT_EQ(ClickAt(0, 0, kMouseRight), ScreenPress::kConsumed);
    EXPECT_FALSE(screen->filterPage());
    EXPECT_EQ(ClickAt(0, 0, kMouseRight), ScreenPress::kBack);
}

// Up to 20 fonts use 2 columns, and above that 3. Rows follow the count up to 16, and a page holds
// 48 in 3 columns. So 60 fonts need 2 pages and 100 need 3.
TEST(ConfigFontPanel, ColumnsRowsAndPagesFollowTheFontCount) {
    struct Case {
        int count, columns, rows, pages;
    } cases[] = {{5, 2, 5, 1},   {16, 2, 16, 1}, {17, 2, 16, 1}, {20, 2, 16, 1},
                 {40, 3, 16, 1}, {47, 3, 16, 1}, {60, 3, 16, 2}, {100, 3, 16, 3}};
    for (const Case& c : cases) {
        const FontPanelLayout l = FontPanelFor(c.count);
        EXPECT_EQ(l.columns, c.columns) << c.count;
        EXPECT_EQ(l.rows, c.rows) << c.count;
        EXPECT_EQ(l.pages, c.pages) << c.count;
    }
    // Each column is 200 wide. The height is a 32-pixel header plus 16 rows of 20.
    EXPECT_EQ(FontPanelFor(20).width(), 400);
    EXPECT_EQ(FontPanelFor(20).height(), 32 + 16 * 20);
}

// The panel starts on the current message font, F3, at index 3.
TEST_F(ConfigScreenTest, FontPanelChoosesAndAppliesAFont) {
    namespace fp = font_panel;
    for (int i = 0; i < 20; ++i) fonts.push_back("F" + std::to_string(i));
    Place(cs::kFontPanel, {300, 300, 340, 320});
    Open();
    Click(cs::kFontPanel);
    ASSERT_TRUE(screen->fontPanelOpen());
    EXPECT_EQ(screen->chosenFont(), 3) << "the message font now";
    // The 400 x 352 panel is centred: its top left at (120, 64).
    constexpr int kX = 120, kY = 64;
    EXPECT_EQ(screen->FontPanelCodeAt(kX + 10, kY + 32 + 5), 1);
    // Codes are index + 1. Column 1 row 3 is index 19, code 20, and row 4 would be index 20, past
    // the last font.
    EXPECT_EQ(screen->FontPanelCodeAt(kX + 210, kY + 32 + 3 * 20 + 5), 16 + 3 + 1);
    EXPECT_EQ(screen->FontPanelCodeAt(kX + 210, kY + 32 + 4 * 20 + 5), 0) << "past the last font";
    EXPECT_EQ(screen->FontPanelCodeAt(kX + 260, kY + 10), fp::kBold);
    EXPECT_EQ(screen->FontPanelCodeAt(kX + 300, kY + 10), fp::kApply);
    EXPECT_EQ(screen->FontPanelCodeAt(kX + 360, kY + 10), 0) << "one page: no arrows";

    // A right press leaves the panel without changing the font.
    ClickAt(kX + 210, kY + 32 + 5);
    EXPECT_EQ(screen->chosenFont(), 16);
    ClickAt(kX + 10, kY + 5, kMouseRight);
    EXPECT_FALSE(screen->fontPanelOpen());
    EXPECT_EQ(applied, "");
    EXPECT_TRUE(screen->open());

    Click(cs::kFontPanel);
    ClickAt(kX + 210, kY + 32 + 5);
    ClickAt(kX + 260, kY + 10);
    EXPECT_TRUE(screen->panelBold());
    ClickAt(kX + 300, kY + 10);
    // Apply uses the chosen font and the bold toggle, then closes the panel.
    EXPECT_EQ(applied, "F16 bold");
    EXPECT_FALSE(screen->fontPanelOpen());
}

// With 100 fonts there are 3 columns, 600 wide, centred at x (640 - 600) / 2 = 20.
TEST_F(ConfigScreenTest, FontPanelPagesWrapAround) {
    namespace fp = font_panel;
    for (int i = 0; i < 100; ++i) fonts.push_back("F" + std::to_string(i));
    Place(cs::kFontPanel, {300, 300, 340, 320});
    Open();
    Click(cs::kFontPanel);
    // 600 x 352, centred at (20, 64).
    constexpr int kX = 20, kY = 64;
    EXPECT_EQ(screen->FontPanelCodeAt(kX + 360, kY + 10), fp::kPreviousPage);
    EXPECT_EQ(screen->FontPanelCodeAt(kX + 380, kY + 10), fp::kNextPage);
    ClickAt(kX + 360, kY + 10);
    // Previous from page 0 wraps to the last page, 2. That page starts at index 96, so only rows 0
    // to 3 of column 0 hold fonts.
    EXPECT_EQ(screen->fontPage(), 2);
    EXPECT_EQ(screen->FontPanelCodeAt(kX + 10, kY + 32 + 5), 96 + 1);
    EXPECT_EQ(screen->FontPanelCodeAt(kX + 10, kY + 32 + 4 * 20 + 5), 0);
    ClickAt(kX + 380, kY + 10);
    // Next from page 2 wraps back to page 0.
    EXPECT_EQ(screen->fontPage(), 0);
    // A left press on nothing leaves the panel too.
    ClickAt(kX + 100, kY + 10);
    EXPECT_FALSE(screen->fontPanelOpen());
}

}  // namespace
}  // namespace velt
