// The sound part: the Sound subsystem with the settings of the installation and the system
// layout, its game data, the voice events that change the scene, and the sound commands.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/player_aids.h"
#include "engine/sound_commands.h"
#include "engine/standard_subsystems.h"
#include "scene/scene.h"
#include "script/state_words.h"
#include "sound/sound.h"

namespace velt {
namespace {

SoundSettings SettingsOf(const InstallationSettings& in) {
    SoundSettings s;
    s.groupedVolumes = in.groupedVolumes;
    s.loopEffectsShareVolume = in.loopEffectsShareVolume;
    for (size_t i = 0; i < s.voicePrefixes.size() && i < in.voicePrefixes.size(); ++i) {
        s.voicePrefixes[i] = in.voicePrefixes[i];
        s.voiceBaseVolumes[i] = in.voiceBaseVolumes[i];
    }
    s.musicLoopStartMillis = in.musicLoopStartMillis;
    s.debugOutputBits = in.engineRegistry.dbgOutput;
    return s;
}

// Volume rows and voice filters come from the "_system" table.
void AddLayout(const SystemLayout& layout, SoundSettings& s) {
    for (size_t t = 0; t < s.volumeRows.size(); ++t) s.volumeRows[t] = layout.volumeRoles[t];
    for (size_t i = 0; i < s.filters.size(); ++i)
        s.filters[i] = layout.filters[i].defined ? layout.filters[i].text : std::string();
    s.filterMatchPrefix = layout.filterMatchPrefix;
}

// Voice events that change the scene. A fake scene gets none of them.
void RunSceneEvent(Engine& engine, const VoiceEvent& e) {
    Scene* scene = engine.parts().scene;
    if (e.kind == VoiceEvent::kSymbol) {
        engine.scene().StartMangaSymbol(e.name, e.v1);
        return;
    }
    if (!scene) return;
    switch (e.kind) {
        case VoiceEvent::kSprite: {
            if (e.v1 < 0 || e.v1 >= Scene::kGroupSlots) return;
            const int count =
                std::clamp(std::max(scene->spriteCount(), e.v1 + 1), 1, Scene::kGroupSlots);
            std::vector<std::string> names(static_cast<size_t>(count), "-");
            names[static_cast<size_t>(e.v1)] = e.name;
            scene->SetSprites(names, e.v2 == 0 ? 1 : e.v2);
            break;
        }
        case VoiceEvent::kBackground:
            scene->SetBackground(e.name, e.v1, false);
            break;
        case VoiceEvent::kFace:
            scene->SetFacePicture(e.name, 1);
            break;
        default:
            break;
    }
}

}  // namespace

void InstallSoundPart(Engine& engine) {
    SoundHost host;
    // Asked of the media layer, so the first frame's update (before any input pass has copied it
    // into the state) does not take a starting game for an inactive window.
    // The player may keep the sound playing while the window is in the background.
    host.windowActive = [&engine] {
        return engine.media().IsWindowActive() || !engine.aids().settings().muteWhenUnfocused;
    };
    host.coverPictureShown = [&engine] {
        return engine.state().overlayScreen == overlay::kCoverPicture;
    };
    host.configScreenOpen = [&engine] { return engine.state().overlayScreen == overlay::kConfig; };
    host.playerNamesChanged = [&engine] { return engine.vars().S(sword::kNamesChanged) != 0; };
    host.runVoiceEvent = [&engine](const VoiceEvent& e) { RunSceneEvent(engine, e); };
    auto sound = std::make_unique<Sound>(engine.media(), engine.vars(),
                                         SettingsOf(engine.settings()), std::move(host));
    Sound& part = *sound;
    engine.Install(std::unique_ptr<SoundSystem>(std::move(sound)));
    engine.parts().sound = &part;
    RegisterSoundCommands(engine.commands(), part);
}

void SoundStartOutput(Engine& engine) {
    if (Sound* sound = engine.parts().sound) sound->StartSoundOutput();
}

void SoundOnArchivesOpen(Engine& engine) {
    if (Sound* sound = engine.parts().sound)
        sound->SetGameData(&engine.archives(), engine.loader(), engine.archives().gameDir());
}

void SoundOnLayoutRead(Engine& engine) {
    Sound* sound = engine.parts().sound;
    if (!sound) return;
    SoundSettings s = sound->settings();
    AddLayout(engine.systemLayout(), s);
    sound->SetSettings(std::move(s));
}

}  // namespace velt
