// The built-in test scene that velt shows when no game is given: a picture made in code, a turning
// picture and a picture fading through a rule, all drawn by the compositor (no text).
#pragma once

#include "app/options.h"
#include "platform/media_layer.h"

namespace velt {

constexpr int kTestSceneWidth = 1280;
constexpr int kTestSceneHeight = 720;

class TestScene {
  public:
    explicit TestScene(MediaLayer& media) : media_(media) {}
    // Makes the pictures; false when the media layer refuses them.
    bool Load();
    // Composes frame `frame` onto the back buffer.
    void Draw(int frame);

  private:
    MediaLayer& media_;
    int background_ = -1, spinner_ = -1, faded_ = -1, rule_ = -1;
};

// Opens a window (or runs headless) and shows the test scene until the window closes or the
// headless frame count is reached. Returns the process exit code.
int RunTestScene(const VeltOptions& options);

}  // namespace velt
