// The SDL backend under SDL's dummy video driver: key mapping, and window events turned into the
// engine's input state.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/sdl_media.h"

namespace velt {
namespace {

// Each row pairs an SDL scancode with the engine code ScanCodeFromSdl must return. F10 is checked
// as kF1 + 9, so kF1 to F10 must be consecutive. The digit keys 1 and 0 map to the plain numbers 2
// and 11. A scancode with no engine key gives 0.
TEST(SdlMedia, ScanCodesMapToTheKeyTable) {
    const struct {
        SDL_Scancode sdl;
        int code;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, key::kEscape},
        {SDL_SCANCODE_RETURN, key::kEnter},
        {SDL_SCANCODE_KP_ENTER, key::kNumpadEnter},
        {SDL_SCANCODE_LCTRL, key::kLeftCtrl},
        {SDL_SCANCODE_RCTRL, key::kRightCtrl},
        {SDL_SCANCODE_LSHIFT, key::kLeftShift},
        {SDL_SCANCODE_RSHIFT, key::kRightShift},
        {SDL_SCANCODE_SPACE, key::kSpace},
        {SDL_SCANCODE_BACKSPACE, key::kBackspace},
        {SDL_SCANCODE_W, key::kW},
        {SDL_SCANCODE_R, key::kR},
        {SDL_SCANCODE_A, key::kA},
        {SDL_SCANCODE_S, key::kS},
        {SDL_SCANCODE_L, key::kL},
        {SDL_SCANCODE_Q, key::kQ},
        {SDL_SCANCODE_Z, key::kZ},
        {SDL_SCANCODE_UP, key::kUp},
        {SDL_SCANCODE_DOWN, key::kDown},
        {SDL_SCANCODE_LEFT, key::kLeft},
        {SDL_SCANCODE_RIGHT, key::kRight},
        {SDL_SCANCODE_PAGEUP, key::kPageUp},
        {SDL_SCANCODE_PAGEDOWN, key::kPageDown},
        {SDL_SCANCODE_F1, key::kF1},
        {SDL_SCANCODE_F10, key::kF1 + 9},
        {SDL_SCANCODE_F11, key::kF11},
        {SDL_SCANCODE_1, 2},
        {SDL_SCANCODE_0, 11},
        {SDL_SCANCODE_DELETE, key::kDelete},
        {SDL_SCANCODE_AUDIOPLAY, 0},
    };
    for (const auto& c : cases) {
        // SDL_GetScancodeName labels a failing row with the key's SDL name.
        EXPECT_EQ(SdlMedia::ScanCodeFromSdl(c.sdl), c.code) << SDL_GetScancodeName(c.sdl);
    }
}

// Events are pushed straight into SDL's queue, and a single PumpMessages call must turn all of
// them into polled state: pointer position, buttons, wheel, held keys and dropped paths.
TEST(SdlMedia, WindowEventsBecomeInputState) {
    SdlMedia media;
    media.SetScreenMode(64, 48, 32, 60);
    // A non-zero result means no usable video driver here, so the test is skipped rather than
    // failed.
    if (media.MediaInit() != 0) GTEST_SKIP() << "no video driver";
    // SDL_PushEvent copies the event into SDL's queue, so the local copy may go out of scope right
    // after the call.
    auto push = [](SDL_Event e) { SDL_PushEvent(&e); };

    // Zeroing the whole event, and again before each reuse, leaves every field not set below at 0.
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 10;
    e.button.y = 20;
    push(e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -3;
    push(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_PAGEDOWN;
    push(e);
    e = {};
    e.type = SDL_DROPFILE;
    // The path is allocated with SDL_malloc, as SDL drop events carry it, so the receiver can
    // release it with SDL_free; eight bytes hold the seven characters and the NUL.
    e.drop.file = static_cast<char*>(SDL_malloc(8));
    std::memcpy(e.drop.file, "/a/b.vl", 8);
    push(e);
    // The result stays 0 as long as no quit event was in the queue.
    ASSERT_EQ(media.PumpMessages(), 0);

    int x = 0, y = 0;
    media.GetMousePosition(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    // GetMouseButtons returns a bit mask; only the right button is down.
    EXPECT_EQ(media.GetMouseButtons(), kMouseRight);
    EXPECT_EQ(media.GetWheelDelta(), -3);
    EXPECT_TRUE(media.IsKeyDown(key::kPageDown));
    // ASSERT stops the test before PopDroppedFile when the count is wrong, so an empty queue is
    // never popped.
    ASSERT_EQ(media.GetDroppedFileCount(), 1);
    EXPECT_EQ(media.PopDroppedFile(), "/a/b.vl");

    // Typing reaches the active field as Shift_JIS; Enter finishes it.
    const int field = media.CreateTextInput(20, true);
    // The field is activated before the text event arrives, so the typed text goes into it.
    media.ActivateTextInput(field);
    e = {};
    e.type = SDL_TEXTINPUT;
    // SDL_TEXTINPUT delivers UTF-8; the bytes expected below are the field's converted form of
    // this text.
    std::strcpy(e.text.text, "x\xE3\x81\x82");
    push(e);
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    push(e);
    media.PumpMessages();
    EXPECT_EQ(media.GetTextInputText(field), "x\x82\xA0");
    // After Return the field's state reads 1.
    EXPECT_EQ(media.GetTextInputState(field), 1);

    EXPECT_EQ(media.PresentFrame(), 0);
    const auto modes = media.ListDisplayModes();
    ASSERT_FALSE(modes.empty());
    EXPECT_GT(modes[0].width, 0);
    // Even under the dummy driver a display mode and a desktop height are reported.
    EXPECT_GT(media.GetDisplayInfo().desktopHeight, 0);
    e = {};
    e.type = SDL_QUIT;
    push(e);
    // SDL_QUIT makes PumpMessages return -1 instead of 0.
    EXPECT_EQ(media.PumpMessages(), -1);
    media.MediaShutdown();
}

// A quick click or key stroke whose press and release arrive in one poll leaves the held state
// unchanged; the edges keep both, in order.
TEST(SdlMedia, PressAndReleaseInOnePollKeepTheirEdges) {
    SdlMedia media;
    media.SetScreenMode(64, 48, 32, 60);
    if (media.MediaInit() != 0) GTEST_SKIP() << "no video driver";
    auto button = [](Uint32 type, Uint8 which) {
        SDL_Event e{};
        e.type = type;
        e.button.button = which;
        e.button.x = 30;
        e.button.y = 40;
        SDL_PushEvent(&e);
    };
    auto keyEvent = [](Uint32 type, SDL_Scancode code, Uint8 repeat) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.scancode = code;
        e.key.repeat = repeat;
        SDL_PushEvent(&e);
    };
    // Edges left from initialisation are taken first, so the list below holds only the events
    // pushed here.
    media.TakeInputEdges();
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT);
    keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, 0);
    // An event with a non-zero repeat flag adds no edge and is ignored.
    keyEvent(SDL_KEYDOWN, SDL_SCANCODE_RETURN, 1);  // a repeat is no new press
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
    keyEvent(SDL_KEYUP, SDL_SCANCODE_RETURN, 0);
    // X1 has no engine button, so it adds neither an edge nor a held bit.
    button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1);  // a button the engine does not know
    ASSERT_EQ(media.PumpMessages(), 0);

    using D = InputEdge::Device;
    // The edges keep the order of the events: Enter's press falls between the left release and the
    // right press.
    const std::vector<InputEdge> want = {
        {D::kMouse, kMouseLeft, true}, {D::kMouse, kMouseLeft, false},
        {D::kKey, key::kEnter, true},  {D::kMouse, kMouseRight, true},
        {D::kKey, key::kEnter, false},
    };
    EXPECT_EQ(media.TakeInputEdges(), want);
    EXPECT_EQ(media.GetMouseButtons(), kMouseRight);
    // Enter was pressed and released within this poll, so it is not held, though both edges were
    // recorded.
    EXPECT_FALSE(media.IsKeyDown(key::kEnter));
    // TakeInputEdges empties the list, so a second call right after returns nothing.
    EXPECT_TRUE(media.TakeInputEdges().empty());  // taken once

    // Losing the focus lets go of what is held.
    for (Uint8 event : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED}) {
        // Only focus loss releases held input; the focus gain that follows adds no edge.
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        SDL_PushEvent(&e);
    }
    media.PumpMessages();
    // The right button, still held from before, gets a release edge.
    EXPECT_EQ(media.TakeInputEdges(), (std::vector<InputEdge>{{D::kMouse, kMouseRight, false}}));
    EXPECT_EQ(media.GetMouseButtons(), 0);
    media.MediaShutdown();
}

// The picture as the window shows it, read back from the renderer: integer scaling repeats
// every pixel exactly inside black bars; sharp scaling keeps every pixel's middle and blends
// fewer pixels than smooth.
TEST(SdlMedia, TheWindowShowsThePictureAsTheScalingChoiceSays) {
    constexpr int kW = 8, kH = 6;
    // Output colours are compared with the alpha byte masked off, so the palette holds 24-bit
    // values.
    constexpr uint32_t kPalette[] = {0xFF2040, 0x40FF20, 0x2040FF, 0xFFFFFF};
    // (x + 2y) % 4 gives horizontal neighbours different colours and vertical neighbours colours
    // two entries apart.
    auto colour = [&](int x, int y) { return kPalette[(x + 2 * y) % 4]; };
    struct Case {
        ScaleMode mode;
        double scaleX, scaleY;
    };
    int mixed[3] = {};
    // An 8 x 6 picture at 30/8 and 20/6 asks for a 30 x 20 output; integer scaling takes factor 3
    // and centres 24 x 18 at (3, 1).
    for (const Case c : {Case{ScaleMode::kInteger, 30.0 / kW, 20.0 / kH},
                         Case{ScaleMode::kSharp, 3.5, 3.5}, Case{ScaleMode::kSmooth, 3.5, 3.5}}) {
        // SCOPED_TRACE names the scaling mode in every failure inside this iteration.
        SCOPED_TRACE(ScaleModeName(c.mode));
        SdlMedia media;
        // The scale mode, screen mode and window scale are set before MediaInit creates the
        // window.
        media.SetScaleMode(c.mode);
        media.SetScreenMode(kW, kH, 32, 60);
        media.SetWindowScale(c.scaleX, c.scaleY);
        if (media.MediaInit() != 0) GTEST_SKIP() << "no video driver";
        // KeepPresentedPictures(true) comes before PresentFrame, so presentedPicture holds the
        // frame shown.
        media.KeepPresentedPictures(true);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                media.DrawRect(x, y, x + 1, y + 1, 0xFF000000u | colour(x, y), true);
        ASSERT_EQ(media.PresentFrame(), 0);
        const WindowGeometry& g = media.windowGeometry();
        const PresentLayout& layout = media.presentLayout();
        const std::vector<uint32_t>& shown = media.presentedPicture();
        // The captured picture holds one value per drawable pixel, row by row.
        ASSERT_EQ(shown.size(), static_cast<size_t>(g.outputW) * g.outputH);
        const PresentRect& d = layout.dest;
        for (int y = 0; y < g.outputH; ++y) {
            for (int x = 0; x < g.outputW; ++x) {
                const uint32_t got = shown[static_cast<size_t>(y) * g.outputW + x] & 0xFFFFFF;
                // The destination rectangle is half-open: d.x + d.width is already outside it.
                const bool inside = x >= d.x && x < d.x + d.width && y >= d.y && y < d.y + d.height;
                if (c.mode == ScaleMode::kInteger) {
                    // Inside the rectangle, dividing the offset by prescale gives the source
                    // pixel; outside, the bars must be black.
                    const uint32_t want =
                        inside ? colour((x - d.x) / layout.prescale, (y - d.y) / layout.prescale)
                               : 0u;
                    ASSERT_EQ(got, want) << x << "," << y;
                } else if (inside && std::find(std::begin(kPalette), std::end(kPalette), got) ==
                                         std::end(kPalette)) {
                    ++mixed[static_cast<int>(c.mode)];
                }
            }
        }
        // Sharp and integer scaling show the middle of every picture pixel in its own colour.
        for (int y = 0; c.mode != ScaleMode::kSmooth && y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // (2x + 1) x width / (2 x kW) is the middle of picture pixel x; with d.x 3 and
                // width 24, x = 0 gives 3 + 24/16 = 4, inside the block 3-5.
                const int ox = d.x + (2 * x + 1) * d.width / (2 * kW);
                const int oy = d.y + (2 * y + 1) * d.height / (2 * kH);
                EXPECT_EQ(shown[static_cast<size_t>(oy) * g.outputW + ox] & 0xFFFFFF, colour(x, y))
                    << x << "," << y;
            }
        if (c.mode == ScaleMode::kInteger) {
            // 3 is the largest whole factor for which 8 x 6 fits in 30 x 20.
            EXPECT_EQ(layout.prescale, 3);
            EXPECT_EQ(d, (PresentRect{3, 1, 24, 18}));
        }
        media.MediaShutdown();
    }
    const int sharp = mixed[static_cast<int>(ScaleMode::kSharp)];
    const int smooth = mixed[static_cast<int>(ScaleMode::kSmooth)];
    // Smooth scaling must blend some pixels, and sharp scaling fewer; integer scaling is never
    // counted because its colours are checked exactly.
    EXPECT_GT(smooth, 0);
    EXPECT_LT(sharp, smooth) << sharp << " blended pixels sharp, " << smooth << " smooth";
}

}  // namespace
}  // namespace velt
