// The message window without glyphs: layout words of the three modes, fades, the automatic-mode
// wait, the click-wait icon frames, framed boxes, the quick buttons' hit test and clicks.
#include "text/message_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/installation_settings.h"
#include "platform/headless_media.h"
#include "script/variables.h"
#include "text/glyph_system.h"

namespace velt {
namespace {

// Pictures by name (solid colours of a given size) and a record of what the window asked for.
class FakeHost : public TextWindowHost {
  public:
    explicit FakeHost(MediaLayer& media) : media_(media) {}
    struct Solid {
        int w, h;
        uint32_t argb;
    };
    // Keyed by the exact name the window asks for; a different spelling finds nothing.
    std::map<std::string, Solid> pictures;
    // Each quick-button click is recorded as "button N", in order.
    std::vector<std::string> calls;
    std::vector<int> sounds;
    // Returned unchanged by QuickButtonType.
    int type = 0;

    // An unknown name returns -1, so a missing picture looks like a failed load. A known name gets
    // a new pixel buffer of the stored size on each call. It is filled with the ARGB value split
    // into bytes: red from bits 16-23, green from 8-15, blue from 0-7 and alpha from the top byte.
    // For example, 0xFF303030 gives 0x30 in each channel with alpha 255.
    PixelBufferHandle LoadPicture(std::string_view name) override {
        auto it = pictures.find(std::string(name));
        if (it == pictures.end()) return -1;
        const Solid& s = it->second;
        PixelBufferHandle b = media_.CreatePixelBuffer(s.w, s.h);
        media_.FillPixelBuffer(b, (s.argb >> 16) & 0xFF, (s.argb >> 8) & 0xFF, s.argb & 0xFF,
                               s.argb >> 24);
        return b;
    }
    void PlaySystemSound(int n) override { sounds.push_back(n); }
    void QuickButtonClicked(int index) override {
        calls.push_back("button " + std::to_string(index));
    }
    int QuickButtonType() override { return type; }

  private:
    MediaLayer& media_;
};

class WindowTest : public ::testing::Test {
  protected:
    // Every test changes settings or host pictures before calling Make, so the window is always
    // built from the finished configuration. The normal layout's values reach S184..S193 in the
    // order seen in LayoutWordsFollowTheMode: 20 and 340 go to S184 and S185, 560 and 100 to S188
    // and S189, and 24 and 30 to S192 and S193.
    WindowTest() {
        MessageWindowLayout& n = settings.windowNormal;
        n = {24, 30, 20, 3, 600, 120, 20, 340, 560, 100, 16, 12};
        MessageWindowLayout& f = settings.windowFull;
        f = {32, 40, 30, 12, 0, 0, 0, 0, 1000, 600, 40, 50};
        // The fifth and sixth words, 5 and -40, appear as S194 and S195 in every mode but the
        // custom one.
        settings.namePlate.words = {0, 0, 5, -40, 160, 36, 8, 2};
        settings.clickIcon = {1, 4, 1, 500, 90};
        // Same size as the fifth and sixth normal-layout values.
        host.pictures["sys_tw"] = {600, 120, 0xFF303030};
    }
    void Make() {
        window = std::make_unique<TextWindow>(media, vars, state, glyphs, settings, host);
        window->LoadWindowParts();
    }
    int S(size_t n) const { return vars.S(n); }

    HeadlessMedia media;
    VariableStore vars;
    GameState state;
    GlyphSystem glyphs{media};
    InstallationSettings settings;
    FakeHost host{media};
    std::unique_ptr<TextWindow> window;
};

// The cases run in order on one window, so each step starts from the words the previous step left
// behind.
TEST_F(WindowTest, LayoutWordsFollowTheMode) {
    Make();
    struct Case {
        const char* what;
        std::function<void()> act;
        std::vector<int> words;  // S182 .. S195, S803
    };
    // S182 and S183 belong to the text (and CHG_TW); they start at 0.
    const std::vector<Case> cases = {
        {"normal", [] {}, {0, 0, 20, 340, 16, 12, 560, 100, 20, 3, 24, 30, 5, -40, 0}},
        {"full screen",
         [&] { window->SetWindowMode(1); },
         {0, 0, 0, 0, 40, 50, 1000, 600, 30, 12, 32, 40, 5, -40, 1}},
        {"custom",
         [&] {
             // The ten values are spread over the words: the first six go to S184..S189, the
             // seventh and eighth to S194 and S195, and the last two to S182 and S183.
             window->SetCustomWindow("tw_b", {100, 200, 11, 12, 300, 90, 7, -20, 250, 60});
         },
         {250, 60, 100, 200, 11, 12, 300, 90, 30, 12, 24, 30, 7, -20, 2}},
        // A second CHG_TW keeps mode 2 as it is: the stored values change, the words do not.
        {"custom again",
         [&] {
             window->SetCustomWindow("tw_c", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
         },
         {250, 60, 100, 200, 11, 12, 300, 90, 30, 12, 24, 30, 7, -20, 2}},
        {"normal again",
         [&] { window->SetWindowMode(0); },
         {250, 60, 20, 340, 16, 12, 560, 100, 20, 3, 24, 30, 5, -40, 0}},
    };
    for (const Case& c : cases) {
        c.act();
        std::vector<int> words;
        // Collects S182 through S195 inclusive, which is 14 words, then appends S803 as the
        // fifteenth.
        for (size_t n = 182; n <= 195; ++n) words.push_back(S(n));
        words.push_back(S(803));
        EXPECT_EQ(words, c.words) << c.what;
    }
    // The words stay as they were, but S117 still records that new custom values are waiting.
    EXPECT_EQ(S(117), 1);  // the second CHG_TW's values are stored for a later mode 2
}

TEST_F(WindowTest, AutomaticLayoutWorksColumnsAndRowsOutOfTheTextArea) {
    settings.autoTextLayout = true;
    Make();
    // With automatic layout, 560 / 24 = 23 columns less one gives 22. The rows are (100 - 10) / 30
    // = 3.
    EXPECT_EQ(S(190), 560 / 24 - 1);
    EXPECT_EQ(S(191), (100 - 10) / 30);
}

TEST_F(WindowTest, ClearedWordsComeBackFromTheMode) {
    Make();
    window->SetWindowMode(1);
    // ClearForNewGame zeroes the words, so EnsureLayout has to rebuild them from the mode number
    // in S803.
    vars.ClearForNewGame();  // S803 is 0 again: a new game starts in the normal layout
    window->EnsureLayout();
    EXPECT_EQ(S(184), 20);
    EXPECT_EQ(S(190), 20);
    EXPECT_EQ(window->layoutMode(), 0);
    // Setting S803 directly, as a loaded game does, makes EnsureLayout pick the full-screen words
    // (cell width 32).
    vars.SetS(803, 1);  // a loaded game brings its mode along
    window->EnsureLayout();
    EXPECT_EQ(window->layoutMode(), 1);
    EXPECT_EQ(S(192), 32);
}

TEST_F(WindowTest, FadesOpenAndCloseOverFramesOfSixtyMilliseconds) {
    Make();
    struct Case {
        bool open;
        int millis;
        int frames;  // frames until done; 0 = at once
    };
    // The fade time is counted in 60 ms frames. 600 ms gives 10 frames and 1000 ms gives 16. 119
    // ms or less, which is fewer than two frames, completes at once.
    for (Case c : {Case{true, 100, 0}, Case{true, 119, 0}, Case{true, 600, 10},
                   Case{false, 600, 10}, Case{true, 1000, 16}, Case{false, 60, 0}}) {
        // A zero-time call first puts the window in the opposite state, so the fade under test
        // always crosses the whole range.
        if (c.open) {
            window->CloseWindow(0);
            window->OpenWindow(c.millis);
        } else {
            window->OpenWindow(0);
            window->CloseWindow(c.millis);
        }
        // S14 goes off at once on closing, on only at the end of an opening fade.
        EXPECT_EQ(S(14), c.open && c.frames == 0 ? 1 : 0) << c.millis;
        int frames = 0;
        // The cap of 100 frames stops a fade that never ends from hanging the test.
        while (window->fading() && frames < 100) {
            // The script stays held for every frame of the fade.
            EXPECT_TRUE(window->HoldsScript());
            window->DrawMessageWindow();
            ++frames;
        }
        EXPECT_EQ(frames, c.frames) << c.open << " " << c.millis;
        EXPECT_EQ(S(14), c.open ? 1 : 0);
        EXPECT_EQ(window->fadeLevel(), c.open ? TextWindow::kFadeFull : 0);
    }
}

TEST_F(WindowTest, SkipModeOpensAtOnceAndAShownWindowIgnoresOpen) {
    Make();
    // In skip mode even a 1000 ms open completes immediately and sets S14.
    state.skipMode = 1;
    window->OpenWindow(1000);
    EXPECT_FALSE(window->fading());
    EXPECT_EQ(S(14), 1);
    state.skipMode = 0;
    // The window is already shown, so this open starts no fade at all.
    window->OpenWindow(1000);  // already shown
    EXPECT_FALSE(window->fading());
}

TEST(AutoWait, FramesGrowWithTheTextAndTheSpeed) {
    struct Case {
        int count, speed, frames;
    };
    // At speed 1 the wait grows from 10 frames with no text to 14 frames for 31. At speed 9 the
    // same 31 give 70, and speed 16 reaches 85 with only 10.
    for (Case c :
         {Case{31, 1, 14}, Case{20, 1, 12}, Case{0, 1, 10}, Case{31, 9, 70}, Case{10, 16, 85}})
        EXPECT_EQ(AutoWaitFrames(c.count, c.speed), c.frames) << c.count << " " << c.speed;
    // Higher settings give faster speeds: 255 maps to 1 and 0 to 16. Values below 0 are clamped to
    // 16.
    EXPECT_EQ(AutoSpeedFromSetting(255), 1);
    EXPECT_EQ(AutoSpeedFromSetting(127), 9);
    EXPECT_EQ(AutoSpeedFromSetting(0), 16);
    EXPECT_EQ(AutoSpeedFromSetting(-5), 16);  // settings out of range stay within 1-16
}

TEST_F(WindowTest, PageTimingSumsTheLinesOfThePage) {
    // In page-wait mode 1 the laid-out counts only accumulate; the countdown is set when the page
    // wait is reached, from their sum of 62.
    settings.pageWaitMode = 1;
    Make();
    state.autoMode = 1;
    window->text().hooks().lineLaidOut(31);
    window->text().hooks().lineLaidOut(31);
    EXPECT_EQ(state.autoCountdown, 0);
    window->PageWaitReached();
    EXPECT_EQ(state.autoCountdown, AutoWaitFrames(62, 1));
    // The sum is reset, so an immediate second page wait uses a count of 0.
    window->PageWaitReached();  // the count starts again with each page
    EXPECT_EQ(state.autoCountdown, AutoWaitFrames(0, 1));
}

TEST(ClickIcon, PingPongRunsBackAndForth) {
    std::vector<int> frames;
    // A 4-frame ping-pong repeats every 6 steps (0,1,2,3,2,1), so steps 6 and 7 wrap back to 0 and
    // 1.
    for (int step = 0; step < 8; ++step) frames.push_back(ClickIconFrame(step % 6, 4, true));
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1}));
}

TEST_F(WindowTest, ClickIconAdvancesOnlyWhileAPageClickIsAwaited) {
    settings.clickIcon = {1, 4, 2, 500, 90};  // ping-pong, 4 frames, 2 frames each
    host.pictures["sys_clickw"] = {64, 16, 0xFFFFFFFF};
    Make();
    state.gameMode = mode::kScript;
    state.waitKind = wait::kClick;  // a click without a page change shows no icon
    window->DrawClickWaitIcon();
    EXPECT_EQ(window->clickIconStep(), 0);
    state.waitKind = wait::kPageClick;
    // Reaching a page wait with wait::kPageClick is what starts the icon's steps.
    window->PageWaitReached();
    std::vector<int> shown;
    // The icon is set to 2 frames per picture, so the step advances once every two draws and each
    // picture appears twice.
    for (int i = 0; i < 14; ++i) {
        shown.push_back(ClickIconFrame(window->clickIconStep(), 4, true));
        window->DrawClickWaitIcon();
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 2, 2, 1, 1, 0, 0}));
    state.textTyping = 1;  // still typing: held
    const int step = window->clickIconStep();
    window->DrawClickWaitIcon();
    EXPECT_EQ(window->clickIconStep(), step);
}

TEST_F(WindowTest, FramedBoxTakesCornersEdgesAndMiddleFromThePieces) {
    Make();
    // Without "win_parts" a grey stand-in at half opacity is used.
    PixelBufferHandle plain = window->MakeFramedBox(40, 20);
    ASSERT_GE(plain, 0);
    const uint8_t* p = media.GetPixelBufferData(plain);
    // The plain box's first byte is 64 and its fourth byte, the opacity, is 128.
    EXPECT_EQ(p[0], 64);
    EXPECT_EQ(p[3], 128);
    media.DeletePixelBuffer(plain);

    // A 24 × 24 frame of 8 × 8 pieces: corners red, edges green, the middle blue.
    struct PartsHost : FakeHost {
        using FakeHost::FakeHost;
        PixelBufferHandle parts = -1;
        PixelBufferHandle LoadPicture(std::string_view name) override {
            return name == "win_parts" ? parts : FakeHost::LoadPicture(name);
        }
    } partsHost(media);
    // The parts picture is 24 x 24, split into 8 x 8 pieces.
    partsHost.parts = media.CreatePixelBuffer(24, 24);
    uint32_t* px = reinterpret_cast<uint32_t*>(media.GetPixelBufferData(partsHost.parts));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // A pixel is on an edge when x or y lies in the first or last 8; on both edges it is a
            // corner.
            const bool edgeX = x < 8 || x >= 16, edgeY = y < 8 || y >= 16;
            px[y * 24 + x] =
                edgeX && edgeY ? 0xFFFF0000 : (edgeX || edgeY ? 0xFF00FF00 : 0xFF0000FF);
        }
    // A second window is built because the fixture's window is tied to the fixture's host.
    TextWindow framed(media, vars, state, glyphs, settings, partsHost);
    framed.LoadWindowParts();
    // The 24 x 24 pieces are spread over 50 x 40. Each corner keeps 8 x 8 pixels, so the top-right
    // corner covers x 42..49 and contains the probe at (45,2). The edges fill the strips between
    // the corners, and the middle fills the rest.
    PixelBufferHandle box = framed.MakeFramedBox(50, 40);
    ASSERT_GE(box, 0);
    const uint32_t* b = reinterpret_cast<const uint32_t*>(media.GetPixelBufferData(box));
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    for (Probe q : {Probe{0, 0, 0xFFFF0000}, Probe{49, 39, 0xFFFF0000}, Probe{45, 2, 0xFFFF0000},
                    Probe{25, 0, 0xFF00FF00}, Probe{25, 39, 0xFF00FF00}, Probe{0, 20, 0xFF00FF00},
                    Probe{49, 20, 0xFF00FF00}, Probe{25, 20, 0xFF0000FF}})
        EXPECT_EQ(b[q.y * 50 + q.x], q.colour) << q.x << "," << q.y;
    media.DeletePixelBuffer(box);
}

class QuickButtons : public WindowTest {
  protected:
    void SetUp() override {
        // Buttons 1 and 4 to 8 each get a 20 x 10 picture, placed at x = 30 * i, y = 100 relative
        // to the window.
        for (int i : {1, 4, 5, 6, 7, 8}) {
            char name[16];
            // For i = 4 this gives "SYS_QB04A".
            std::snprintf(name, sizeof name, "SYS_QB%02dA", i);
            host.pictures[name] = {20, 10, 0xFFFFFFFF};
            settings.quickButtons[static_cast<size_t>(i - 1)] = {30 * i, 100};
        }
        Make();
        // Opening with 0 shows the window at once; a hidden window does not update its hover.
        window->OpenWindow(0);
        state.gameMode = mode::kScript;
        vars.SetS(1, 1);  // in a game
    }
    // Points at button i (relative to the window at 20, 340).
    void PointAt(int i) {
        // For button 4 this gives (145, 445), 5 pixels inside its picture.
        state.mouseX = 20 + 30 * i + 5;
        state.mouseY = 340 + 100 + 5;
    }
};

TEST_F(QuickButtons, HoverOffersButtonsByTheRules) {
    struct Case {
        const char* what;
        int button;
        int s0, s1, g65, s809, s20;
        bool offered;
    };
    // The fields set S0, S1, G65, S809 and S20. Skip needs S809 = 1 unless G65 is 1. S0 = 2 blocks
    // quick save and S0 = 1 blocks quick load. S1 must be 1. S20 = 1 blocks auto.
    const Case cases[] = {
        {"skip on read text", 1, 0, 1, 0, 1, 0, true},
        {"skip on unread text with read-only skipping", 1, 0, 1, 0, 0, 0, false},
        {"skip on unread text with skipping of all", 1, 0, 1, 1, 0, 0, true},
        {"auto", 4, 0, 1, 0, 0, 0, true},
        {"quick save", 5, 0, 1, 0, 0, 0, true},
        {"quick save with saves off", 5, 2, 1, 0, 0, 0, false},
        {"quick save outside a game", 5, 0, 0, 0, 0, 0, false},
        {"quick load with save control 1", 6, 1, 1, 0, 0, 0, false},
        {"save in a recollection", 7, 0, 2, 0, 0, 0, false},
        {"load", 8, 0, 1, 0, 0, 0, true},
        {"auto while the script reads automatically", 4, 0, 1, 0, 0, 1, false},
    };
    // The cases share one window, so every case sets all five values again.
    for (const Case& c : cases) {
        vars.SetS(0, c.s0);
        vars.SetS(1, c.s1);
        vars.SetG(65, c.g65);
        vars.SetS(809, c.s809);
        vars.SetS(20, c.s20);
        PointAt(c.button);
        window->UpdateButtonHover();
        EXPECT_EQ(window->hoveredButton(), c.offered ? c.button : 0) << c.what;
        // Button state 1 marks an offered button under the pointer.
        EXPECT_EQ(window->buttonState(c.button), c.offered ? 1 : 0) << c.what;
    }
}

TEST_F(QuickButtons, HoverSoundPlaysOnceAndOnlyWithTheWindowShown) {
    PointAt(4);
    window->UpdateButtonHover();
    // Hovering over the same button again plays no second sound.
    window->UpdateButtonHover();
    EXPECT_EQ(host.sounds, std::vector<int>{4});
    window->CloseWindow(0);
    PointAt(5);
    window->UpdateButtonHover();
    EXPECT_EQ(window->hoveredButton(), 4);  // a hidden window keeps its buttons as they were
}

TEST_F(QuickButtons, ClickReportsTheButtonAndAMissIsNotConsumed) {
    PointAt(7);
    // A hit is consumed and reported to the host.
    EXPECT_TRUE(window->ButtonPress(kMouseLeft));
    EXPECT_EQ(host.calls, std::vector<std::string>{"button 7"});
    // x = 5 lies left of every button, so the press falls through.
    state.mouseX = 5;
    EXPECT_FALSE(window->ButtonPress(kMouseLeft));
    PointAt(7);
    // Only the left button clicks a quick button.
    EXPECT_FALSE(window->ButtonPress(kMouseRight));
    // While a blocking presentation runs, even a hit is not consumed.
    state.blockingPresentation = 1;
    EXPECT_FALSE(window->ButtonPress(kMouseLeft));
}

}  // namespace
}  // namespace velt
