// Speed of composing one 1280 x 720 frame of a busy scene: an opaque background, three 600 x 720
// sprites with transparency and two parts each, an overlay at half opacity and a running
// cross-fade; and of an idle frame of the same scene without the cross-fade, drawn only where it
// changed (nowhere) and drawn whole.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/installation_settings.h"
#include "platform/headless_media.h"
#include "scene/scene.h"
#include "script/variables.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Picture {
    int width, height;
    bool opaque;
};

// A character-like picture: a transparent margin, a soft translucent edge and an opaque body.
velt::PixelBufferHandle MakePicture(velt::MediaLayer& media, const Picture& p, uint32_t seed) {
    const velt::PixelBufferHandle b = media.CreatePixelBuffer(p.width, p.height);
    uint8_t* d = media.GetPixelBufferData(b);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            uint8_t* px = d + (static_cast<size_t>(y) * p.width + x) * 4;
            seed = seed * 1664525u + 1013904223u;
            px[0] = static_cast<uint8_t>(seed >> 24);
            px[1] = static_cast<uint8_t>(seed >> 16);
            px[2] = static_cast<uint8_t>(seed >> 8);
            const int edge = std::min(std::min(x, p.width - 1 - x), std::min(y, p.height - 1 - y));
            px[3] = p.opaque    ? 255
                    : edge < 60 ? 0
                    : edge < 76 ? static_cast<uint8_t>((edge - 60) * 16)
                                : 255;
        }
    }
    return b;
}

// The reference scene on its own media layer.
struct ReferenceScene {
    velt::HeadlessMedia media;
    velt::VariableStore vars{1};
    velt::GameState game;
    velt::InstallationSettings settings;
    velt::SetTables tables;
    std::map<std::string, Picture> pictures = {
        {"BG", {kWidth, kHeight, true}},
        {"BODY", {600, 720, false}},
        {"FACE", {200, 200, false}},
        {"ARM", {150, 300, false}},
    };
    uint32_t seed = 1;
    std::unique_ptr<velt::Scene> scene;

    explicit ReferenceScene(bool trackDamage) {
        media.SetScreenMode(kWidth, kHeight, 32, 60);
        media.MediaInit();
        media.SetDamageTracking(trackDamage);
        game.screenWidth = kWidth;
        game.screenHeight = kHeight;
        game.gameMode = velt::mode::kScript;
        settings.screenWidth = kWidth;
        settings.screenHeight = kHeight;
        tables.sprites = {"#CHR", "BODY,0,0", "FACE,200,40", "ARM,50,300"};
        scene = std::make_unique<velt::Scene>(
            media, vars, game, settings,
            [this](std::string_view name) -> velt::PixelBufferHandle {
                auto it = pictures.find(std::string(name));
                return it == pictures.end() ? -1 : MakePicture(media, it->second, ++seed);
            },
            tables);
        for (int i = 0; i < 5; ++i) vars.SetS(170 + i, 255);
        vars.SetS(73, 300);
        vars.SetS(74, 640);
        vars.SetS(75, 980);
        scene->SetBackground("BG", 0, false);
        const std::vector<std::string> names = {"#CHR", "#CHR", "#CHR"};
        scene->SetSprites(names, 0);
        scene->SetOverlay("S8888", 0);  // alpha 128
        Frame();
    }
    // One frame composed and carried out into the back buffer.
    void Frame() {
        scene->ComposeFrame();
        benchmark::DoNotOptimize(media.BackBuffer().pixels.data());
    }
};

void BM_ComposeReferenceScene(benchmark::State& state) {
    ReferenceScene r(true);
    r.scene->StartTransition(255);  // a 12.8 s cross-fade, restarted when it ends
    for (auto _ : state) {
        r.Frame();
        if (r.scene->transitionKind() == 0) r.scene->StartTransition(255);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComposeReferenceScene)->Unit(benchmark::kMillisecond);

// A frame where nothing moves (a page waiting for a click): 1 = drawn only where it changed,
// 0 = drawn whole.
void BM_IdleFrame(benchmark::State& state) {
    ReferenceScene r(state.range(0) != 0);
    for (auto _ : state) {
        r.Frame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_IdleFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
