// The headless backend: scripted input by frame, the virtual clock and captures.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/headless_media.h"
#include "platform/image_file.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

TEST(InputScript, ParsesEveryEventAndRejectsMalformedLines) {
    std::vector<ScriptedEvent> ev;
    std::string err;
    ASSERT_TRUE(
        ParseInputScript("# comment\n\n0 click 10 20\n3 rclick 1 2\r\n4 move -5 7\n"
                         "5 key Esc\n5 key pgdn\n6 wheel -2\n7 hold-ctrl 30\n"
                         "8 text \xE3\x81\x82 b\n9 menu Save Game\n10 close\n"
                         "11 tap 3 4\n11 rtap 5 6\n12 tap-key enter\n",
                         &ev, &err))
        << err;
    // The comment line and the blank line give no event, and the line ending in \r\n still parses,
    // so 15 lines yield 13 events.
    ASSERT_EQ(ev.size(), 13u);
    EXPECT_EQ(ev[0].kind, ScriptedEvent::Kind::kClick);
    EXPECT_EQ(ev[0].y, 20);
    EXPECT_EQ(ev[3].value, key::kEscape);
    EXPECT_EQ(ev[4].value, key::kPageDown);
    EXPECT_EQ(ev[5].value, -2);
    // A text event takes everything after its keyword, spaces and multibyte characters included. A
    // menu event does the same.
    EXPECT_EQ(ev[7].text, "\xE3\x81\x82 b");
    EXPECT_EQ(ev[8].text, "Save Game");
    EXPECT_EQ(ev[10].kind, ScriptedEvent::Kind::kTap);
    EXPECT_EQ(ev[10].x, 3);
    EXPECT_EQ(ev[11].kind, ScriptedEvent::Kind::kRightTap);
    EXPECT_EQ(ev[12].kind, ScriptedEvent::Kind::kKeyTap);
    EXPECT_EQ(ev[12].value, key::kEnter);

    // Rejected lines include a bad or negative frame, a wrong number of arguments, an unknown key
    // or command, a hold of zero frames, and a coordinate beyond the int range.
    const char* bad[] = {
        "x click 1 2", "-1 click 1 2",  "1 click 1", "1 click 1 2 3",       "1 key nosuchkey",
        "1 wheel",     "1 hold-ctrl 0", "1 jump 3",  "1 move 9999999999 0", "2 text",
        "1 tap 1",     "1 rtap",        "1 tap-key", "1 tap-key enter esc"};
    for (const char* line : bad) {
        ev.clear();
        err.clear();
        EXPECT_FALSE(ParseInputScript(std::string("0 move 1 1\n") + line, &ev, &err)) << line;
        EXPECT_EQ(err.rfind("line 2: ", 0), 0u) << err;
    }
}

TEST(HeadlessMedia, ScriptedEventsHoldForTheirFrames) {
    HeadlessMedia m;
    std::vector<ScriptedEvent> ev;
    std::string err;
    // hold-ctrl 3 keeps Ctrl down for frames 2, 3 and 4. The wheel delta exists only in frame 2.
    // After close, PumpMessages returns -1 in every later frame.
    ASSERT_TRUE(ParseInputScript("0 click 5 6\n1 key space\n2 hold-ctrl 3\n2 wheel 2\n4 close\n",
                                 &ev, &err));
    m.AddScriptedEvents(ev);
    ASSERT_EQ(m.MediaInit(), 0);
    struct Expect {
        int buttons;
        bool space, ctrl;
        int wheel, pump;
    } frames[] = {
        {kMouseLeft, false, false, 0, 0}, {0, true, false, 0, 0},  {0, false, true, 2, 0},
        {0, false, true, 0, 0},           {0, false, true, 0, -1}, {0, false, false, 0, -1},
    };
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(m.GetMouseButtons(), frames[f].buttons);
        EXPECT_EQ(m.IsKeyDown(key::kSpace), frames[f].space);
        EXPECT_EQ(m.IsKeyDown(key::kLeftCtrl), frames[f].ctrl);
        EXPECT_EQ(m.GetWheelDelta(), frames[f].wheel);
        EXPECT_EQ(m.PumpMessages(), frames[f].pump);
        // Each PresentFrame moves the script on to the next frame.
        m.PresentFrame();
    }
    // The cursor stays where the click put it, after the button is released.
    int x = 0, y = 0;
    m.GetMousePosition(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
}

// The edges each frame hands over: a click is pressed for its frame and let go at the next, a
// tap is pressed and let go before its frame, and a release comes before the frame's presses.
TEST(HeadlessMedia, ClicksAndTapsBecomeEdgesInOrder) {
    HeadlessMedia m;
    std::vector<ScriptedEvent> ev;
    std::string err;
    ASSERT_TRUE(
        ParseInputScript("0 click 5 6\n1 click 7 8\n3 tap 9 9\n3 tap-key a\n"
                         "4 rtap 1 1\n4 key esc\n",
                         &ev, &err));
    m.AddScriptedEvents(ev);
    ASSERT_EQ(m.MediaInit(), 0);
    using D = InputEdge::Device;
    const InputEdge leftDown{D::kMouse, kMouseLeft, true}, leftUp{D::kMouse, kMouseLeft, false};
    const struct {
        std::vector<InputEdge> edges;
        int buttons;
    } frames[] = {
        {{leftDown}, kMouseLeft},
        {{leftUp, leftDown}, kMouseLeft},  // the second click is not lost in the first
        {{leftUp}, 0},
        {{leftDown, leftUp, {D::kKey, key::kA, true}, {D::kKey, key::kA, false}}, 0},
        {{{D::kMouse, kMouseRight, true},
          {D::kMouse, kMouseRight, false},
          {D::kKey, key::kEscape, true}},
         0},
        {{{D::kKey, key::kEscape, false}}, 0},
        {{}, 0},
    };
    for (size_t f = 0; f < std::size(frames); ++f) {
        SCOPED_TRACE(f);
        // In frame 1, the first click's release comes before the second click's press. A tap gives
        // both edges in one frame, so the buttons read 0 there. The Esc key is released one frame
        // after it was pressed.
        EXPECT_EQ(m.TakeInputEdges(), frames[f].edges);
        EXPECT_EQ(m.GetMouseButtons(), frames[f].buttons);
        m.PresentFrame();
    }
    EXPECT_FALSE(m.IsKeyDown(key::kA));

    // Edges nobody takes (a loop that holds the frame) are kept up to a bound, the newest.
    for (int i = 0; i < 1000; ++i) m.InjectMouseButton(kMouseLeft, i % 2 == 0);
    const auto kept = m.TakeInputEdges();
    ASSERT_GE(kept.size(), 2u);
    EXPECT_LT(kept.size(), 1000u);
    EXPECT_EQ(kept.back(), leftUp);
}

// Pad buttons are edges of their own device, held for their frame like keys; the window's focus
// goes and comes back, and leaving lets go of what was held.
TEST(HeadlessMedia, PadButtonsAndTheWindowFocusFollowTheScript) {
    HeadlessMedia m;
    std::vector<ScriptedEvent> ev;
    std::string err;
    ASSERT_TRUE(
        ParseInputScript("0 pad a\n1 pad LB\n1 pad down\n2 focus out\n2 key space\n"
                         "4 focus in\n",
                         &ev, &err))
        << err;
    m.AddScriptedEvents(ev);
    ASSERT_EQ(m.MediaInit(), 0);
    using D = InputEdge::Device;
    const struct {
        std::vector<InputEdge> edges;
        bool active;
    } frames[] = {
        {{{D::kPad, pad::kA, true}}, true},
        {{{D::kPad, pad::kA, false},
          {D::kPad, pad::kLeftShoulder, true},
          {D::kPad, pad::kDown, true}},
         true},
        {{{D::kPad, pad::kLeftShoulder, false},
          {D::kPad, pad::kDown, false},
          {D::kKey, key::kSpace, true}},
         false},
        {{{D::kKey, key::kSpace, false}}, false},
        {{}, true},
    };
    for (size_t f = 0; f < std::size(frames); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(m.TakeInputEdges(), frames[f].edges);
        // The window is inactive from the focus out in frame 2 until the focus in at frame 4. A
        // key pressed while it is inactive still gives its edges.
        EXPECT_EQ(m.IsWindowActive(), frames[f].active);
        m.PresentFrame();
    }
    // Rejected lines include an unknown pad button, a missing or extra argument, and a focus
    // direction other than in or out.
    for (const char* bad : {"1 pad z", "1 pad", "1 pad a b", "1 focus", "1 focus sideways"}) {
        ev.clear();
        EXPECT_FALSE(ParseInputScript(bad, &ev, &err)) << bad;
    }
}

TEST(HeadlessMedia, ClockMovesOnlyWhenTold) {
    HeadlessMedia m;
    m.MediaInit();
    EXPECT_EQ(m.GetMillis(), 0);
    m.PresentFrame();
    EXPECT_EQ(m.GetMillis(), 0);
    // The clock moves only by Sleep and AdvanceClock: 7 + 16 = 23. Once a step of 16 per present
    // is set, the next frame brings it to 39.
    m.Sleep(7);
    m.AdvanceClock(16);
    EXPECT_EQ(m.GetMillis(), 23);
    m.SetClockStepPerPresent(16);
    m.PresentFrame();
    EXPECT_EQ(m.GetMillis(), 39);
    EXPECT_EQ(m.FramesPresented(), 2);
}

TEST(HeadlessMedia, CapturesTheRequestedFrames) {
    TempDir tmp;
    const auto& dir = tmp.path();
    HeadlessMedia m;
    m.SetScreenMode(16, 8, 32, 60);
    m.MediaInit();
    // Frame 5 is never reached in three frames. The frame 0 capture targets a directory that does
    // not exist, so it becomes the one failed screenshot.
    m.RequestScreenshot(1, (dir / "f1.png").string());
    m.RequestScreenshot(5, (dir / "never.png").string());
    m.RequestScreenshot(0, (dir / "no-such-dir" / "x.png").string());
    for (int f = 0; f < 3; ++f) {
        m.ClearRenderTarget();
        // The rectangle is f x 4 pixels wide, so frame 1 whitens columns 0 to 3. The colour is
        // given without alpha, yet the capture reads fully opaque white.
        m.DrawRect(0, 0, f * 4, 8, 0xFFFFFF, true);
        m.PresentFrame();
    }
    auto shot = DecodeImageFile((dir / "f1.png").string());
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 16);
    EXPECT_EQ(shot->height, 8);
    EXPECT_EQ(shot->At(3, 4), 0xFFFFFFFFu);
    EXPECT_EQ(shot->At(4, 4), 0xFF000000u);
    EXPECT_FALSE(std::filesystem::exists(dir / "never.png"));
    EXPECT_EQ(m.FailedScreenshots().size(), 1u);
}

}  // namespace
}  // namespace velt
