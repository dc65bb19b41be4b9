/*
 * Draws a fixed demonstration picture through the media layer, in a window or headless. Load
 * builds four images pixel by pixel. Draw composes them onto the back buffer for one frame number.
 * RunTestScene sets up the media layer, calls Load once, and then calls Draw, PumpMessages and
 * PresentFrame for each frame.
 */
#include "app/test_scene.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>

#include "platform/headless_media.h"
#include "platform/sdl_media.h"
#include "platform/surface.h"

namespace velt {
namespace {

// Builds an image from a function of (x, y) giving 0xAARRGGBB.
template <typename F>
int MakeImage(MediaLayer& media, int w, int h, F colourAt) {
    // The pixel buffer is scratch only: it is filled row by row, with (x, y) at y * w + x, turned
    // into an image and deleted either way, so Load sees only the returned handle.
    const int buf = media.CreatePixelBufferARGB(w, h);
    if (buf < 0) return -1;
    auto* px = reinterpret_cast<uint32_t*>(media.GetPixelBufferData(buf));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[y * w + x] = colourAt(x, y);
    const int img = media.CreateImageFromPixels(buf);
    media.DeletePixelBuffer(buf);
    return img;
}

constexpr int kHeadlessDefaultFrames = 60;

}  // namespace

bool TestScene::Load() {
    const int W = kTestSceneWidth, H = kTestSceneHeight;
    // Background: a blue-to-teal gradient with a faint grid.
    background_ = MakeImage(media_, W, H, [&](int x, int y) {
        const bool grid = x % 80 == 0 || y % 80 == 0;
        // For W = 1280, g runs from 40 to 159, and for H = 720, b runs from 90 to 209. Grid pixels
        // on every 80th row and column add 40 to both, reaching at most 199 and 249.
        const int g = 40 + 120 * x / W, b = 90 + 120 * y / H;
        return grid ? PackColour(255, 90, g + 40, b + 40) : PackColour(255, 20, g, b);
    });
    // A square with four coloured quarters and a see-through hole, to show rotation and alpha.
    spinner_ = MakeImage(media_, 200, 200, [](int x, int y) {
        const int dx = x - 100, dy = y - 100;
        if (dx * dx + dy * dy < 30 * 30) return PackColour(0, 0, 0, 0);
        const uint32_t quarter[4] = {PackColour(255, 230, 60, 60), PackColour(255, 250, 210, 40),
                                     PackColour(255, 60, 200, 90), PackColour(255, 70, 110, 240)};
        // Bit 0 of the index is the right half and bit 1 the bottom half: pixel (150, 50) picks
        // entry 1, and pixel (50, 150) picks entry 2.
        return quarter[(x >= 100 ? 1 : 0) + (y >= 100 ? 2 : 0)];
    });
    // A warm striped picture and a diagonal rule for it to fade through.
    faded_ = MakeImage(media_, 400, 300, [](int x, int y) {
        return (x + y) / 20 % 2 ? PackColour(255, 240, 150, 60) : PackColour(255, 200, 80, 40);
    });
    rule_ = MakeImage(media_, 400, 300, [](int x, int y) {
        // Averages x and y, each scaled to 0..255: 0 at the top-left, 127 at (399, 0) and 255 at
        // the bottom-right, so the fade moves diagonally.
        const int v = (x * 255 / 399 + y * 255 / 299) / 2;
        return PackColour(255, v, v, v);
    });
    return background_ >= 0 && spinner_ >= 0 && faded_ >= 0 && rule_ >= 0;
}

void TestScene::Draw(int frame) {
    media_.SetRenderTarget(kBackBuffer);
    media_.SetBlendMode(0, 255);
    media_.SetDrawBrightness(255, 255, 255);
    media_.DrawImage(0, 0, background_, false);
    media_.DrawRect(100, 80, 500, 400, 0xFFFFFF, false);
    // Turns by pi/90 radians (2 degrees) per frame, a full turn every 180 frames.
    media_.DrawImageRotated(300, 240, 1.0, frame * std::numbers::pi / 90, spinner_, true);
    // The rule threshold sweeps 0..255 and back over 256 frames.
    const int phase = frame % 256;
    // Phase 64 gives 128, phase 128 gives 254 and phase 200 gives 110, so the threshold rises and
    // falls without jumping.
    const int threshold = phase < 128 ? phase * 2 : (255 - phase) * 2;
    media_.DrawImageWithRule(700, 100, rule_, threshold, 64, faded_, false);
    // A half-transparent stretched copy of the spinner along the bottom.
    media_.SetDrawFilter(1);
    media_.SetBlendMode(0, 160);
    media_.DrawImageStretched(100, 500, 1180, 660, spinner_, true);
    media_.SetBlendMode(0, 255);
}

int RunTestScene(const VeltOptions& options) {
    std::unique_ptr<MediaLayer> media;
    HeadlessMedia* headless = nullptr;
    if (options.headless) {
        auto h = std::make_unique<HeadlessMedia>();
        headless = h.get();
        for (const auto& [frame, path] : options.screenshots) h->RequestScreenshot(frame, path);
        std::string error;
        if (!options.inputFile.empty() && !h->LoadInputScript(options.inputFile, &error)) {
            std::fprintf(stderr, "velt: %s\n", error.c_str());
            return 2;
        }
        media = std::move(h);
    } else {
        media = std::make_unique<SdlMedia>();
    }
    media->SetWindowTitle("Velt");
    if (!options.scale.empty())
        media->SetScaleMode(ParseScaleMode(options.scale).value_or(ScaleMode::kSharp));
    media->SetScreenMode(kTestSceneWidth, kTestSceneHeight, 32, 60);
    // Keep the window inside a small desktop.
    const DisplayInfo display = media->GetDisplayInfo();
    // A work area shorter than 784 pixels shrinks the window: a height of 768 gives a scale of
    // about 0.98.
    if (display.workAreaHeight < kTestSceneHeight + 64) {
        media->SetWindowScale(static_cast<double>(display.workAreaHeight) / (kTestSceneHeight + 64),
                              -1.0);
    }
    media->SetWindowResizable(1, 1);
    if (media->MediaInit() != 0) {
        std::fprintf(stderr, "velt: cannot open the window\n");
        return 1;
    }
    TestScene scene(*media);
    if (!scene.Load()) {
        std::fprintf(stderr, "velt: cannot make the test pictures\n");
        media->MediaShutdown();
        return 1;
    }
    // Headless runs without --frames stop after 60 frames. Windowed runs have frames = -1 and loop
    // until PumpMessages returns -1.
    const int frames = headless && options.frames < 0 ? kHeadlessDefaultFrames : options.frames;
    for (int frame = 0; frames < 0 || frame < frames; ++frame) {
        scene.Draw(frame);
        // Pumped after drawing, so the frame composed when the window closes is dropped
        // unpresented.
        if (media->PumpMessages() == -1) break;
        media->PresentFrame();
        // The virtual clock moves 16 ms per frame, close to 60 frames a second.
        if (headless) headless->AdvanceClock(16);
    }
    // A screenshot that could not be saved makes the exit code 1 even when every frame ran.
    const bool shotsFailed = headless && !headless->FailedScreenshots().empty();
    media->MediaShutdown();
    return shotsFailed ? 1 : 0;
}

}  // namespace velt
