// The headless backend: scripted input by frame, the virtual clock and captures.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/headless_media.h"
#include "platform/image_file.h"
#include "temp_dir.h"

namespace velt {
namespace {

TEST(InputScript, ParsesEveryEventAndRejectsMalformedLines) {
    std::vector<ScriptedEvent> ev;
    std::string err;
    ASSERT_TRUE(ParseInputScript("# comment\n\n0 click 10 20\n3 rclick 1 2\r\n4 move -5 7\n"
                                 "5 key Esc\n5 key pgdn\n6 wheel -2\n7 hold-ctrl 30\n"
                                 "8 text \xE3\x81\x82 b\n9 menu Save Game\n10 close\n",
                                 &ev, &err))
        << err;
    ASSERT_EQ(ev.size(), 10u);
    EXPECT_EQ(ev[0].kind, ScriptedEvent::Kind::kClick);
    EXPECT_EQ(ev[0].y, 20);
    EXPECT_EQ(ev[3].value, key::kEscape);
    EXPECT_EQ(ev[4].value, key::kPageDown);
    EXPECT_EQ(ev[5].value, -2);
    EXPECT_EQ(ev[7].text, "\xE3\x81\x82 b");
    EXPECT_EQ(ev[8].text, "Save Game");

    const char* bad[] = {"x click 1 2", "-1 click 1 2", "1 click 1", "1 click 1 2 3",
                         "1 key nosuchkey", "1 wheel", "1 hold-ctrl 0", "1 jump 3",
                         "1 move 9999999999 0", "2 text"};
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
    ASSERT_TRUE(ParseInputScript("0 click 5 6\n1 key space\n2 hold-ctrl 3\n2 wheel 2\n4 close\n",
                                 &ev, &err));
    m.AddScriptedEvents(ev);
    ASSERT_EQ(m.MediaInit(), 0);
    struct Expect {
        int buttons;
        bool space, ctrl;
        int wheel, pump;
    } frames[] = {
        {kMouseLeft, false, false, 0, 0}, {0, true, false, 0, 0}, {0, false, true, 2, 0},
        {0, false, true, 0, 0},           {0, false, true, 0, -1}, {0, false, false, 0, -1},
    };
    for (int f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(m.GetMouseButtons(), frames[f].buttons);
        EXPECT_EQ(m.IsKeyDown(key::kSpace), frames[f].space);
        EXPECT_EQ(m.IsKeyDown(key::kLeftCtrl), frames[f].ctrl);
        EXPECT_EQ(m.GetWheelDelta(), frames[f].wheel);
        EXPECT_EQ(m.PumpMessages(), frames[f].pump);
        m.PresentFrame();
    }
    int x = 0, y = 0;
    m.GetMousePosition(&x, &y);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
}

TEST(HeadlessMedia, ClockMovesOnlyWhenTold) {
    HeadlessMedia m;
    m.MediaInit();
    EXPECT_EQ(m.GetMillis(), 0);
    m.PresentFrame();
    EXPECT_EQ(m.GetMillis(), 0);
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
    m.RequestScreenshot(1, (dir / "f1.png").string());
    m.RequestScreenshot(5, (dir / "never.png").string());
    m.RequestScreenshot(0, (dir / "no-such-dir" / "x.png").string());
    for (int f = 0; f < 3; ++f) {
        m.ClearRenderTarget();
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
