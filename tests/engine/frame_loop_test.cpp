// The frame loop's pacing on the headless backend's virtual clock.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/test_subsystems.h"
#include "platform/headless_media.h"

namespace velt {
namespace {

struct LoopFixture {
    HeadlessMedia media;
    std::unique_ptr<Engine> engine;
    CountingScene* scene = nullptr;
    RecordingSaveService* save = nullptr;
    int debugWrites = 0;

    explicit LoopFixture(int refreshRate, InstallationSettings settings = {}) {
        DisplayInfo display;
        display.refreshRate = refreshRate;
        media.SetDisplayInfo(display);
        engine = std::make_unique<Engine>(media, std::move(settings));
        auto s = std::make_unique<CountingScene>(media);
        scene = s.get();
        engine->Install(std::move(s));
        auto o = std::make_unique<RecordingSaveService>();
        save = o.get();
        engine->Install(std::move(o));
        engine->SetUpWindow();
        EXPECT_EQ(media.MediaInit(), 0);
        engine->UpdateRefreshRate();
    }
    int Now() { return media.GetMillis(); }
};

TEST(FrameLoop, RefreshRateChoosesTheWaitMode) {
    struct Case {
        int hz, storedRate, mode;
    } cases[] = {{10, 20, 5}, {23, 23, 5},   {24, 24, 4},   {28, 28, 4},
                 {29, 29, 3}, {58, 58, 3},   {59, 59, 2},   {60, 60, 2},
                 {61, 61, 1}, {119, 119, 1}, {120, 120, 0}, {144, 144, 0}};
    for (const auto& c : cases) {
        LoopFixture f(c.hz);
        EXPECT_EQ(f.engine->state().refreshRate, c.storedRate) << c.hz;
        EXPECT_EQ(f.engine->state().frameWaitMode, c.mode) << c.hz;
    }
}

TEST(FrameLoop, PacingPerDisplay) {
    struct Case {
        const char* name;
        int hz;
        int composeMillis;  // time each game frame takes
        int passes;
        int wantGameFrames, wantPresents, wantClock, wantFramesLate;
    } cases[] = {
        // One game frame and one present per pass, nothing else.
        {"60 Hz", 60, 5, 3, 3, 3, 15, 0},
        // A 7 ms pass on a fast display sleeps the same 7 ms again.
        {"144 Hz, 7 ms", 144, 7, 1, 1, 1, 14, 0},
        // Exactly 16 ms neither sleeps nor counts as late; 1 ms is too short to sleep.
        {"144 Hz, 16 ms", 144, 16, 1, 1, 1, 16, 1},
        {"144 Hz, 1 ms", 144, 1, 1, 1, 1, 1, 0},
        // Two game frames per present; the second already caught up one period.
        {"30 Hz", 30, 20, 1, 2, 1, 40, 1},
        // A third game frame on every fourth pass.
        {"25 Hz", 25, 1, 8, 18, 8, 18, 0},
        // A 200 ms stall: 12 periods exceed 10, so nothing tries to catch up ...
        {"60 Hz stall", 60, 200, 1, 1, 1, 200, 0},
        {"30 Hz stall", 30, 200, 1, 2, 1, 400, 0},
        // ... except on fast displays, where the measurement after presenting adds 12 again.
        {"144 Hz stall", 144, 200, 1, 1, 1, 200, 12},
        {"20 Hz stall", 20, 200, 1, 1, 1, 200, 12},
    };
    for (const auto& c : cases) {
        LoopFixture f(c.hz);
        f.scene->composeMillis = c.composeMillis;
        for (int i = 0; i < c.passes; ++i) ASSERT_TRUE(f.engine->RunPass());
        EXPECT_EQ(f.scene->composed, c.wantGameFrames) << c.name;
        EXPECT_EQ(f.media.FramesPresented(), c.wantPresents) << c.name;
        EXPECT_EQ(f.Now(), c.wantClock) << c.name;
        EXPECT_EQ(f.engine->state().framesLate, c.wantFramesLate) << c.name;
        EXPECT_EQ(f.engine->state().frameCounter, c.passes) << c.name;
    }
}

TEST(FrameLoop, LatenessOfTheFirstMeasurement) {
    // 50 ms late on a 60 Hz display: three whole periods.
    LoopFixture f(60);
    f.scene->composeMillis = 50;
    f.engine->RunPass();
    EXPECT_EQ(f.engine->state().framesLate, 3);
    // 170 ms is ten periods and still counts; 176 ms is eleven and is dropped.
    f.scene->composeMillis = 170;
    f.engine->RunPass();
    EXPECT_EQ(f.engine->state().framesLate, 10);
    f.scene->composeMillis = 176;
    f.engine->RunPass();
    EXPECT_EQ(f.engine->state().framesLate, 0);
}

TEST(FrameLoop, InlineFrames) {
    struct Case {
        int elapsed, late;
    } cases[] = {{0, 0}, {15, 0}, {16, 1}, {47, 2}, {143, 8}, {144, 0}, {1000, 0}};
    for (const auto& c : cases) EXPECT_EQ(InlineFramesLate(c.elapsed), c.late) << c.elapsed;

    LoopFixture f(60);
    f.scene->composeMillis = 40;
    EXPECT_EQ(f.engine->RunInlineFrame(), 2);
    EXPECT_EQ(f.media.FramesPresented(), 1);
    f.media.AdvanceClock(30);  // the viewer drew by itself since that frame started
    EXPECT_EQ(f.engine->PresentInlineFrame(), 4);
    EXPECT_EQ(f.media.FramesPresented(), 2);
}

TEST(FrameLoop, SmallWorkAreaShrinksTheWindow) {
    struct Case {
        int workAreaHeight, sizeMode;
        double scale;
    } cases[] = {{700, 0, 700.0 / 784.0}, {784, 0, 1.0}, {700, 1, 1.0}, {700, 2, 1.0}};
    for (const auto& c : cases) {
        HeadlessMedia media;
        DisplayInfo display;
        display.workAreaHeight = c.workAreaHeight;
        media.SetDisplayInfo(display);
        InstallationSettings settings;
        settings.screenWidth = 1280;
        settings.screenHeight = 720;
        settings.windowSizeMode = c.sizeMode;
        Engine engine(media, settings);
        engine.SetUpWindow();
        EXPECT_DOUBLE_EQ(engine.state().windowScale, c.scale) << c.workAreaHeight;
        double x = 0, y = 0;
        media.GetWindowScale(&x, &y);
        EXPECT_DOUBLE_EQ(x, c.scale);
    }
}

TEST(FrameLoop, ClosingTheWindowTakesTheExitPath) {
    LoopFixture f(60);
    f.scene->composeMillis = 16;
    f.scene->closeAfter = 3;  // the window closes during the third game frame
    f.engine->RunMainLoop();
    EXPECT_EQ(f.scene->composed, 3);
    EXPECT_EQ(f.media.FramesPresented(), 2);  // the closing pass neither presents nor counts
    EXPECT_EQ(f.engine->state().frameCounter, 2);
    EXPECT_EQ(f.save->globalDataWrites, 1);

    LoopFixture quitting(60);
    quitting.engine->state().quitRequested = 1;  // a fatal start-up error
    quitting.engine->RunMainLoop();
    EXPECT_EQ(quitting.scene->composed, 0);
    EXPECT_EQ(quitting.save->globalDataWrites, 1);
}

}  // namespace
}  // namespace velt
