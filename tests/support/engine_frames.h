// Driving an engine frame by frame on the headless media layer, as the frame loop does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engine/engine.h"
#include "engine/standard_subsystems.h"
#include "game/installation_settings.h"
#include "platform/headless_media.h"

namespace velt::testing_support {

// An engine for the game folder `game` with every standard part and its saves in `saveFolder`,
// through its start-up; nothing (and a test failure) when the settings cannot be read or the
// start-up does not get the game going.
inline std::unique_ptr<Engine> StartStandardEngine(HeadlessMedia& media,
                                                   const std::filesystem::path& game,
                                                   const std::filesystem::path& saveFolder) {
    auto settings = ReadInstallationSettings(game);
    if (!settings) {
        ADD_FAILURE() << "no installation settings in " << game;
        return nullptr;
    }
    auto engine = std::make_unique<Engine>(media, std::move(*settings));
    engine->SetSaveFolder(saveFolder);
    InstallStandardSubsystems(*engine);
    engine->SetUpWindow();
    if (engine->RunStartup() != StartupResult::kStarted) {
        ADD_FAILURE() << "the start-up did not get the game going";
        return nullptr;
    }
    return engine;
}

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
