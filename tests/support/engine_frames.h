// Driving an engine frame by frame on the headless media layer, as the frame loop does.
#pragma once

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "platform/headless_media.h"

namespace velt::testing_support {

// One game frame: its start time, the frame's work, the presentation and the frame count.
inline void RunOneFrame(Engine& engine, HeadlessMedia& media) {
    engine.state().frameStartMillis = media.GetMillis();
    engine.RunGameFrame();
    media.PresentFrame();
    ++engine.state().frameCounter;
}

// Frames until the script has set V1 to `value` (at most `limit` frames).
inline ::testing::AssertionResult RunUntilV1(Engine& engine, HeadlessMedia& media, int value,
                                             int limit = 200) {
    for (int i = 0; i < limit; ++i) {
        if (engine.vars().banks().v[1] == value) return ::testing::AssertionSuccess();
        RunOneFrame(engine, media);
    }
    return ::testing::AssertionFailure() << "V1 never became " << value;
}

}  // namespace velt::testing_support
