// ANIM and BG_ANIM, and the scene's animations connected to the game folder, the movie archives
// and the sound.
#include <string>

#include "archive/archive_set.h"
#include "base/paths.h"
#include "base/sjis.h"
#include "engine/engine.h"
#include "scene/scene.h"
#include "sound/sound.h"

namespace velt {

namespace {

// ANIM: the voice and the effect stop, the animation or movie starts, and the script waits for
// it (blockingPresentation) from the next frame on.
CommandOutcome Animation(CommandCall& call, Scene& scene) {
    const std::string name = call.String();
    scene.PlayAnimation(name);
    return call.StopAndBreak();
}

// BG_ANIM: name, effect, loop flag (0 when the name was written with a leading "!").
CommandOutcome BackgroundAnimation(CommandCall& call, Scene& scene) {
    const std::string name = call.String();
    const int effect = call.U8();
    const bool loop = call.U8() != 0;
    scene.SetBackgroundAnimation(name, effect, loop);
    return call.GoOn();
}

// An MPEG movie is stored in "vt_anim.vlt" without its ".MPG", an Ogg movie in "vt_ogm.vlt" by
// its whole name.
std::optional<MovieLocation> ArchivedMovie(const ArchiveSet& archives, std::string_view upper) {
    const std::string name(upper);
    EntryRef entry;
    if (name.size() > 4 && name.ends_with(".MPG")) {
        entry = archives.FindEntry(LookupKind::kMpegMovie, name.substr(0, name.size() - 4));
    } else {
        entry = archives.FindEntry(LookupKind::kOggMovie, name);
        if (!entry) entry = archives.FindEntry(LookupKind::kMpegMovie, name);
    }
    if (!entry) return std::nullopt;
    return MovieLocation{archives.ArchivePath(entry.archive).string(), archives.EntryOffset(entry),
                         archives.EntrySize(entry)};
}

}  // namespace

void InstallAnimations(Engine& engine, Scene& scene) {
    AnimationLinks& l = scene.animations().links();
    l.gameFile = [&engine](std::string_view gamePath) -> std::optional<std::string> {
        const auto& dir = engine.archives().gameDir();
        if (dir.empty()) return std::nullopt;
        auto path = ResolveGamePath(dir, gamePath);
        if (!path) return std::nullopt;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
        return path->string();
    };
    l.archivedMovie = [&engine](std::string_view upper) {
        return ArchivedMovie(engine.archives(), upper);
    };
    l.stopVoiceAndEffect = [&engine] {
        engine.sound().StopVoice();
        if (Sound* sound = engine.parts().sound) sound->StopEffect();
    };
    l.playEffect = [&engine](const std::string& name) {
        if (Sound* sound = engine.parts().sound) sound->PlayEffect(name);
    };
    l.stopEffect = [&engine] {
        if (Sound* sound = engine.parts().sound) sound->StopEffect();
    };
    l.pauseMusic = [&engine](bool paused) {
        if (Sound* sound = engine.parts().sound; sound && sound->musicHandle() >= 0)
            engine.media().SetSoundPaused(sound->musicHandle(), paused);
    };

    PartCommands<Scene> r(engine.commands(), scene);
    r.Set(cmd::kAnim, Animation);
    r.Set(cmd::kBgAnim, BackgroundAnimation);
}

}  // namespace velt
