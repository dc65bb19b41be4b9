/*
 * Tests of the scene's screen transitions and shakes on a 320x240 headless screen, checked through
 * the transition and shake state, the game state's blocking flag and composed pixels. Each
 * transition test first composes a white screen and then asks for a black background with an
 * effect, so a kOld pixel means the old screen still shows there. Frame composes and presents one
 * frame, so the number of Frame calls gives a transition's length. Variables 11, 19 and 3, global
 * 62, and the state's skipMode and framesLate steer speed, skipping and catch-up.
 */
#include <string>
#include <vector>

#include "scene_fixture.h"

namespace velt::testing {
namespace {

// Each test starts from a white screen that is being replaced by a black one.
class TransitionTest : public SceneTest {
  protected:
    // The SFFF colour is 0xF0F0F0, not white, so a full-screen WHITE picture is shown and composed
    // next; the new background's effect then starts from pure white.
    TransitionStart Change(int effect) {
        scene->SetBackground("SFFF", 0, false);
        Frame();
        Add("WHITE", kW, kH, 0xFFFFFFFF);
        scene->SetBackground("WHITE", 0, false);
        Frame();
        return scene->SetBackground("S000", effect, false);
    }
    static constexpr uint32_t kOld = 0xFFFFFF;
};

// Repeats one byte in all three channels: 127 gives 0x7F7F7F.
uint32_t Grey(uint32_t v) {
    return v << 16 | v << 8 | v;
}

TEST_F(TransitionTest, EffectsThatStartNothing) {
    struct Case {
        int effect;
        TransitionStart start;
    };
    // None of these sets a transition kind or blocks presentation, even though effect 4 still
    // returns kAfterNextFrame.
    for (const Case& c :
         {Case{0, TransitionStart::kGoOn}, Case{4, TransitionStart::kAfterNextFrame},
          Case{-1, TransitionStart::kNothing}}) {
        EXPECT_EQ(scene->StartTransition(c.effect), c.start) << c.effect;
        EXPECT_EQ(scene->transitionKind(), 0);
        EXPECT_EQ(state.blockingPresentation, 0);
    }
}

TEST_F(TransitionTest, CrossFadeMidway) {
    EXPECT_EQ(Change(2), TransitionStart::kAfterNextFrame);
    EXPECT_EQ(state.blockingPresentation, 2);
    EXPECT_EQ(vars.S(19), 0);
    Frames(8);
    // Effect 2 lowers progress from 255 by 16 a frame: after 8 frames it is 127, and the
    // white-to-black mix is grey 127.
    EXPECT_EQ(scene->transitionProgress(), 255 - 8 * 16);
    EXPECT_EQ(At(10, 10), Grey(127));
    Frames(7);
    EXPECT_EQ(scene->transitionKind(), 2);
    Frame();  // 255 - 256: drawn at 0, then over
    EXPECT_EQ(scene->transitionKind(), 0);
    EXPECT_EQ(state.blockingPresentation, 0);
    EXPECT_EQ(At(10, 10), 0u);
}

TEST_F(TransitionTest, LateFramesCatchUp) {
    Change(2);
    // Two late frames make the next Frame advance three steps, 255 - 3 * 16 = 207.
    state.framesLate = 2;
    Frame();
    EXPECT_EQ(scene->transitionProgress(), 255 - 48);
    EXPECT_EQ(state.framesLate, 0);  // composing resets it
    Frame();
    EXPECT_EQ(scene->transitionProgress(), 255 - 64);
}

TEST_F(TransitionTest, FrameCountsOfTheFades) {
    struct Case {
        int effect;
        int frames;  // frames until the transition is over
    };
    // Effect 1 steps eight times as fast as effect 3, 8 frames against 64; 50 and 125 are over
    // after a single frame.
    const Case cases[] = {{1, 8}, {2, 16}, {3, 64}, {130, 18}, {128, 6}, {50, 1}, {125, 1}};
    for (const Case& c : cases) {
        Change(c.effect);
        int frames = 0;
        while (scene->transitionKind() != 0 && frames < 1000) Frame(), ++frames;
        EXPECT_EQ(frames, c.frames) << "effect " << c.effect;
    }
}

TEST_F(TransitionTest, TimedCrossFade) {
    Change(130);  // 300 ms
    EXPECT_EQ(scene->transitionKind(), 127);
    Frame();
    // One frame takes 17 off the 300, and the old screen's share becomes 283 * 255 / 300 = 240.
    EXPECT_EQ(scene->transitionProgress(), 283);
    EXPECT_EQ(At(0, 0), Grey(283 * 255 / 300));
}

TEST_F(TransitionTest, BlindsAfterSomeFrames) {
    struct Case {
        int kind, speed, frames;
        int x, y;
        uint32_t colour;
    };
    // v = frames (speed 0) or 3 * frames (speed 1). Columns are 32 wide, rows 24 high.
    const Case cases[] =
        {
            {11, 0, 5, 26, 100, kOld},  // column 0 keeps 32 - 5 = 27 pixels from its left
            {11, 0, 5, 27, 100, 0},
            {11, 0, 5, 32 + 27, 100, kOld},  // column 1 keeps 28
            {11, 0, 5, 32 + 28, 100, 0},
            {11, 1, 5, 16, 100, kOld},  // v = 15
            {11, 1, 5, 17, 100, 0},
            {13, 0, 5, kW - 27, 100, kOld},  // from the right: the rightmost 27 stay
            {13, 0, 5, kW - 28, 100, 0},
            {12, 0, 5, 100, 18, kOld},  // row 0 keeps 24 - 5 = 19 lines from its top
            {12, 0, 5, 100, 19, 0},
            {14, 0, 5, 100, kH - 19, kOld},
            {14, 0, 5, 100, kH - 20, 0},
        };
    for (const Case& c : cases) {
        Change(c.kind);
        // Set anew for each case because a finished blinds transition resets variable 11 to 0.
        vars.SetS(11, c.speed);
        Frames(c.frames);
        EXPECT_EQ(At(c.x, c.y), c.colour) << "kind " << c.kind << " at " << c.x << "," << c.y;
    }
}

TEST_F(TransitionTest, FastBlindsAndTheSpeedIsReset) {
    for (int speed : {0, 1}) {
        Change(11);
        vars.SetS(11, speed);
        // At speed 0, v grows by 1 a frame, so 43 frames pass 42; at speed 1 it grows by 3, and 15
        // frames reach 45.
        int frames = 0;
        while (scene->transitionKind() != 0) Frame(), ++frames;
        // Over once v passes W / 32 + 32 = 42.
        EXPECT_EQ(frames, speed == 0 ? 43 : 15);
        EXPECT_EQ(vars.S(11), 0);
    }
}

TEST_F(TransitionTest, Iris) {
    Change(17);  // opening: r = 20 after a frame; the old screen stays outside
    Frame();
    EXPECT_EQ(At(kW / 2, kH / 2), 0u);
    EXPECT_EQ(At(kW / 2 + 19, kH / 2), 0u);
    EXPECT_EQ(At(kW / 2 + 21, kH / 2), kOld);
    EXPECT_EQ(At(kW / 2, kH / 2 - 21), kOld);
    EXPECT_EQ(At(kW / 2 + 15, kH / 2 + 15), kOld);  // outside the circle, inside its square
    EXPECT_EQ(At(0, 0), kOld);

    Change(18);  // closing: the old screen only inside r = 3W/5 - 20 = 172
    Frame();
    EXPECT_EQ(At(kW / 2, kH / 2), kOld);
    EXPECT_EQ(At(kW - 1, kH / 2), kOld);
    EXPECT_EQ(At(kW / 2 + 100, kH / 2 + 100), kOld);  // 141 from the centre
    EXPECT_EQ(At(kW / 2 + 140, kH / 2 + 110), 0u);    // 178 from the centre
    EXPECT_EQ(At(0, 0), 0u);                          // 200 from the centre
    int frames = 1;
    while (scene->transitionKind() != 0) Frame(), ++frames;
    // The closing radius starts at 3 * 320 / 5 = 192 and loses 20 a frame: 192 / 20 = 9 frames,
    // plus one more to finish, gives 10.
    EXPECT_EQ(frames, 3 * kW / 5 / 20 + 1);
}

TEST_F(TransitionTest, RuleTransitions) {
    Add("RULE", kW, kH, 0xFF808080);
    scene->LoadRule("rule");
    Change(5);
    Frame();
    EXPECT_EQ(At(0, 0), kOld);  // threshold 16: the mid-grey rule still shows the old screen
    // With the threshold rising by 16 a frame, sixteen frames in all end the rule transition.
    Frames(15);
    EXPECT_EQ(At(0, 0), 0u);
    EXPECT_EQ(scene->transitionKind(), 0);

    // With an empty rule name, effect 15 builds its own rows and takes 32 frames.
    scene->LoadRule("");
    Change(15);  // generated rows
    int frames = 0;
    while (scene->transitionKind() != 0) Frame(), ++frames;
    EXPECT_EQ(frames, 32);
}

TEST_F(TransitionTest, MaskFadeRunsOverItsDuration) {
    Add("RULE", kW, kH, 0xFF808080);
    scene->SetBackground("SFFF", 0, false);
    Frame();
    // Kind 126 is the mask fade; a length of 170 is used up in 10 frames.
    scene->MaskFade(170, "RULE");
    EXPECT_EQ(scene->transitionKind(), 126);
    int frames = 0;
    while (scene->transitionKind() != 0) Frame(), ++frames;
    EXPECT_EQ(frames, 10);
    scene->MaskFade(0, "RULE");  // no length: over at the next frame, no division by zero
    Frame();
    EXPECT_EQ(scene->transitionKind(), 0);
    // In fast-forward the mask fade does not start at all.
    state.skipMode = 1;
    scene->MaskFade(170, "RULE");
    EXPECT_EQ(scene->transitionKind(), 0);
}

TEST_F(TransitionTest, AClickCutsItShort) {
    Change(3);
    // A non-zero speed is set here so the checks below show that EndTransition clears it.
    vars.SetS(11, 2);
    Frame();
    scene->EndTransition();
    EXPECT_EQ(scene->transitionKind(), 0);
    EXPECT_EQ(vars.S(19), 1);
    EXPECT_EQ(vars.S(11), 0);
    EXPECT_EQ(state.blockingPresentation, 0);
    // The next frame shows the new black screen with nothing of the fade left.
    Frame();
    EXPECT_EQ(At(0, 0), 0u);
}

TEST_F(TransitionTest, SkippedInFastForwardUnlessForced) {
    state.skipMode = 1;
    EXPECT_EQ(Change(2), TransitionStart::kGoOn);
    EXPECT_EQ(scene->transitionKind(), 0);
    state.skipMode = 0;
    // Global 62 skips effects even outside fast-forward.
    vars.SetG(62, 1);
    EXPECT_EQ(Change(2), TransitionStart::kGoOn);
    vars.SetS(3, 1);  // effects run anyway, and cannot be clicked away
    EXPECT_EQ(Change(2), TransitionStart::kAfterNextFrame);
    // A forced fade blocks presentation with 1, where an unforced one used 2.
    EXPECT_EQ(state.blockingPresentation, 1);
}

TEST_F(TransitionTest, SideMenuEndsItAtOnce) {
    Change(2);
    // The hook is checked while composing, so returning true finishes the transition within this
    // frame.
    scene->hooks().sideMenuOpen = [] { return true; };
    Frame();
    EXPECT_EQ(scene->transitionKind(), 0);
    EXPECT_EQ(At(0, 0), 0u);
}

TEST_F(TransitionTest, SpriteCommandDuringATransitionHoldsIt) {
    Change(2);
    // A sprite command during the fade raises the blocking value to 3.
    scene->SetSprites(std::vector<std::string>{""}, 0);
    EXPECT_EQ(state.blockingPresentation, 3);
}

TEST_F(TransitionTest, ShakeDefaults) {
    scene->SetBackground("SFFF", 0, false);
    scene->Shake(0, 0, 0);  // horizontal, 10 pixels, 8 steps
    EXPECT_EQ(state.blockingPresentation, 1);
    std::vector<int> xs;
    int frames = 0;
    while (scene->shakeKind() != 0 && frames < 100) {
        Frame();
        ++frames;
        xs.push_back(scene->shakeOffsets()[0]);
    }
    EXPECT_EQ(frames, 24);  // one step every third frame
    EXPECT_EQ(state.blockingPresentation, 0);
    // The amplitude starts at 10, flips sign and shrinks on each step, and every step lasts three
    // frames.
    const std::vector<int> expected = {10, 10, 10, -8, -8, -8, 7, 7, 7, -6, -6, -6,
                                       5,  5,  5,  -3, -3, -3, 2, 2, 2, -1, -1, -1};
    EXPECT_EQ(xs, expected);
    EXPECT_EQ(At(9, 0), 0xF0F0F0u);  // the last frame drew the background 1 pixel left
    // The rightmost column, uncovered by the shift, stays black.
    EXPECT_EQ(At(kW - 1, 0), 0u);
}

TEST_F(TransitionTest, ShakeKinds) {
    scene->SetBackground("SFFF", 0, false);
    scene->Shake(1, 4, 200);  // vertical
    // Here the step count is the third argument divided by 10: 200 gives 20.
    EXPECT_EQ(scene->shakeStepsLeft(), 20);
    Frame();
    // Kind 1 writes only index 1 of the four offsets, with the full amplitude 4 on its first step.
    EXPECT_EQ(scene->shakeOffsets(), (std::array<int, 4>{0, 4, 0, 0}));
    scene->Shake(3, 5, 100);  // background only, random
    for (int i = 0; i < 20; ++i) {
        Frame();
        const auto o = scene->shakeOffsets();
        // Kind 3 moves only index 2, within -5 to 4.
        EXPECT_EQ(o[0], 0);
        EXPECT_EQ(o[1], 0);
        EXPECT_GE(o[2], -5);
        EXPECT_LT(o[2], 5);
    }
    state.skipMode = 1;
    scene->Shake(2, 3, 30);  // fast-forward halves the steps, never below 2
    // 30 would give 3 steps, halved to 1 in fast-forward and then raised to the minimum of 2.
    EXPECT_EQ(scene->shakeStepsLeft(), 2);
}

TEST_F(TransitionTest, CapturesOfTheGameScreen) {
    scene->SetBackground("SF00", 0, false);
    Frame();
    const PixelBufferHandle pixels = scene->CaptureGameScreenPixels();
    ASSERT_GE(pixels, 0);
    int w = 0, h = 0;
    media.GetPixelBufferSize(pixels, &w, &h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    // In the byte order the fixture writes, byte 2 is red, which SF00 sets to 0xF0.
    EXPECT_EQ(media.GetPixelBufferData(pixels)[2], 0xF0);
    const ImageHandle image = scene->CaptureGameScreen();
    ASSERT_GE(image, 0);
    // The test deletes the captured image itself.
    media.DeleteImage(image);
}

TEST_F(TransitionTest, WaitForEffectComposesUntilItEnds) {
    Change(1);
    const int before = media.FramesPresented();
    scene->WaitForEffect();
    // WaitForEffect composes and presents frames itself until effect 1 has run its 8 frames.
    EXPECT_EQ(media.FramesPresented() - before, 8);
    EXPECT_EQ(state.blockingPresentation, 0);
}

}  // namespace
}  // namespace velt::testing
