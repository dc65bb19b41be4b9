// A headless scene for tests: a small screen, pictures made in memory on request (with a count of
// loads per name), set tables and the reported error lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/game_state.h"
#include "game/installation_settings.h"
#include "platform/headless_media.h"
#include "scene/scene.h"
#include "script/variables.h"

namespace velt::testing {

// A picture the fake image source can make: a solid colour, optionally with a transparent border.
struct FakePicture {
    int width = 0, height = 0;
    uint32_t colour = 0xFFFFFFFF;  // 0xAARRGGBB
    int border = 0;                // pixels of alpha 0 around the edge
};

class SceneTest : public ::testing::Test {
  protected:
    static constexpr int kW = 320, kH = 240;

    SceneTest() {
        media.SetScreenMode(kW, kH, 32, 60);
        media.MediaInit();
        state.screenWidth = kW;
        state.screenHeight = kH;
        state.gameMode = mode::kScript;
        settings.screenWidth = kW;
        settings.screenHeight = kH;
        for (int i = 0; i < 5; ++i) vars.SetS(170 + i, 255);  // default sprite opacities
        scene = std::make_unique<Scene>(
            media, vars, state, settings, [this](std::string_view n) { return Make(n); }, tables,
            [this](std::string_view m) { errors.emplace_back(m); });
    }

    PixelBufferHandle Make(std::string_view name) {
        ++loads[std::string(name)];
        auto it = pictures.find(std::string(name));
        if (it == pictures.end()) return -1;
        const FakePicture& p = it->second;
        const PixelBufferHandle b = media.CreatePixelBuffer(p.width, p.height);
        uint8_t* d = media.GetPixelBufferData(b);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                const bool clear = x < p.border || y < p.border || x >= p.width - p.border ||
                                   y >= p.height - p.border;
                const uint32_t c = clear ? 0u : p.colour;
                uint8_t* px = d + (static_cast<size_t>(y) * p.width + x) * 4;
                px[0] = c & 0xFF, px[1] = (c >> 8) & 0xFF, px[2] = (c >> 16) & 0xFF,
                px[3] = c >> 24;
            }
        }
        return b;
    }

    void Add(const std::string& name, int w, int h, uint32_t colour, int border = 0) {
        pictures[name] = {w, h, colour, border};
    }
    // The composed picture's pixel as 0xRRGGBB.
    uint32_t At(int x, int y) const { return media.BackBuffer().At(x, y) & 0xFFFFFF; }
    void Frame() {
        scene->ComposeFrame();
        media.PresentFrame();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }

    HeadlessMedia media;
    VariableStore vars{1};
    GameState state;
    InstallationSettings settings;
    SetTables tables;
    std::map<std::string, FakePicture> pictures;
    std::map<std::string, int> loads;
    std::vector<std::string> errors;
    std::unique_ptr<Scene> scene;
};

}  // namespace velt::testing
