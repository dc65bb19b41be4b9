// Music, voices, background voices, effects, looping effects, system sounds and multi sounds on a
// fixed set of channels, with the volumes, mutes and per-character voice settings of bank G.
//
// Loudness: every channel has a volume type (0 master .. 6 background voices) read from bank G,
// ungrouped (G90..G94 with mute words G53, G95..G98) or grouped (G71 + the layout's row of the
// type, mutes as bits of G81). Effective volumes are scaled by the master volume and are 0 while
// sound is disabled (inactive window) or the cover picture is shown.
//
// Nothing here sleeps: the voice's quick fade (33 steps over 32 ms, the volume falling in a
// straight line) runs inside the mixer, and the master-volume ramp after the window comes back
// rises one step per millisecond of game time: 16 steps a frame, which the mixer spreads sample
// by sample.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game/subsystems.h"
#include "platform/media_layer.h"
#include "script/state_words.h"
#include "script/variables.h"
#include "sound/voice_events.h"

namespace velt {

class ArchiveSet;
class ResourceLoader;
class WadyStreamSource;

// What the sound subsystem needs from the installation settings and the system layout.
struct SoundSettings {
    bool groupedVolumes = false;
    bool loopEffectsShareVolume = false;
    std::array<int, 7> volumeRows{};             // by volume type: the layout's row (grouped mode)
    std::array<std::string, 16> voicePrefixes;   // upper-cased, "" = unused
    std::array<int, 16> voiceBaseVolumes{};      // 0 means 256
    std::array<std::string, 32> filters;         // voice filter texts, "" = undefined
    bool filterMatchPrefix = false;              // filters match at the start of a voice name
    std::array<int, 32> musicLoopStartMillis{};  // tracks 1..32 from loose files
    // dbg_output: bits 18-26 select voice folders 1-9 whose played sources move to "USED".
    int debugOutputBits = 0;
};

// What it needs from the rest of the engine, read when needed.
struct SoundHost {
    std::function<bool()> windowActive = [] { return true; };
    std::function<bool()> coverPictureShown = [] { return false; };
    std::function<bool()> configScreenOpen = [] { return false; };
    // A player-entered name differs from its default (voices then prefer name + "X").
    std::function<bool()> playerNamesChanged = [] { return false; };
    std::function<void(std::string_view)> reportError = [](std::string_view) {};
    // A due voice event of a picture kind (sprite, background, symbol, face); sound events are
    // played here.
    std::function<void(const VoiceEvent&)> runVoiceEvent = [](const VoiceEvent&) {};
};

// What became of a voice to play.
enum class VoicePlay {
    kPlayed,
    kNotPlayed,  // switched off by a filter or a mute, or no name
    kMissing,    // no file of that name (or one withheld from the second voice folder)
};

class Sound : public SoundSystem {
  public:
    static constexpr int kLoopSlots = 8;
    static constexpr int kMultiSounds = 8;
    static constexpr int kSystemSounds = 4;
    static constexpr int kFull = 65536;  // fade level 1.0 in 16.16

    Sound(MediaLayer& media, VariableStore& vars, SoundSettings settings, SoundHost host = {});
    ~Sound() override;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Game data; the loader may be null (no archives: no append voices and no music archive).
    void SetGameData(const ArchiveSet* archives, ResourceLoader* loader,
                     std::filesystem::path gameDir);
    // The layout-derived settings (volume rows, filters) arrive after the sound exists.
    void SetSettings(SoundSettings settings) { settings_ = std::move(settings); }
    const SoundSettings& settings() const { return settings_; }
    void StartSoundOutput();
    bool soundAvailable() const { return soundAvailable_; }

    // ---- volumes ----
    int ChannelVolume(int type) const;
    bool Muted(int type) const;
    int Audible(int volume) const;
    // The per-character volume of a voice name (256 = as set).
    int CharacterVolume(std::string_view name) const;
    bool FilterMatches(int filter, std::string_view name) const;
    bool FilteredOut(std::string_view name) const;

    // ---- channels ----
    void PlayMusic(int track);
    void FadeOutMusic(int speed);
    void StopMusic() { PlayMusic(0); }
    int currentTrack() const { return currentTrack_; }
    bool MusicPlaying() const;
    // The handle the music plays on (stream or loose file), -1 when none.
    SoundHandle musicHandle() const { return stream_ >= 0 ? stream_ : musicHandle_; }

    VoicePlay PlayVoice(std::string_view name);
    void StopVoice() override;
    bool IsVoicePlaying() override;
    // Plays the replayable voice again (the message window's replay button).
    void ReplayLastVoice() override;
    // The voice command's record: the last voice and its line; in a game also the replayable one.
    void SetLastVoice(std::string_view name, int line, bool replayable);
    const std::string& lastVoiceName() const { return lastVoiceName_; }
    int lastVoiceLine() const { return lastVoiceLine_; }
    const std::string& replayVoice() const { return replayVoice_; }
    void PlayBackgroundVoice(std::string_view text);
    // The last background-voice text, kept for saves.
    const std::string& backgroundVoiceText() const { return backgroundVoiceText_; }

    void PlayEffect(std::string_view name);
    void StopEffect();
    bool IsEffectPlaying() override;

    void PlayLoopEffect(std::string_view name, int slot);
    void FadeInLoopEffect(std::string_view name, int slot, int durationMillis);
    void FadeOutLoopEffect(int slot, int durationMillis);  // slot 0 = all
    void CrossFadeLoopEffect(std::string_view name, int durationMillis);
    void StopLoopEffect(int slot);  // 255 = all
    const std::string& loopEffectName(int slot) const { return loops_.at(slot).name; }
    int loopEffectLevel(int slot) const { return loops_.at(slot).level; }
    bool loopEffectActive(int slot) const { return loops_.at(slot).handle >= 0; }

    void PlaySystemSound(int n);
    void PlayMultiSound(std::string_view name);
    bool AnyMultiSoundPlaying();

    // ---- voice events ----
    // The clock time the voice events count from (the voice command's start).
    void MarkVoiceStart();
    VoiceEventTimeline& voiceEvents() { return voiceEvents_; }
    void RunDueVoiceEvents() override;
    void ReleaseBackgroundVoices() override;

    void ApplyVolumes();
    void ApplyMuteSettings();
    void UpdateSound();
    void StopAll() override;
    // The configuration value G63: a click does not cut the voice short.
    bool KeepVoiceAcrossClicks() override { return vars_.G(gword::kKeepVoiceAcrossClicks) != 0; }
    void Update() override { UpdateSound(); }
    // Forever while no voice plays, nothing fades or ramps and no voice event waits; else 0.
    int QuietFrames() override;

    // Finding files (handles of the media layer, -1 when missing).
    SoundHandle LoadEffectFile(std::string_view name);
    SoundHandle LoadVoiceFile(std::string_view name);

  private:
    struct LoopSlot {
        SoundHandle handle = -1;
        std::string name;
        int volume = 0;  // type-4 volume x per-character / 256
        int level = kFull;
        int step = 0;
    };
    struct BackgroundVoice {
        SoundHandle handle = -1;
        int character = 256;
    };

    int LoopSlotVolume(const LoopSlot& s);
    void FreeSound(SoundHandle& h);
    void FadeAway(SoundHandle& h);
    void StartLoopSlot(int slot, std::string_view name, int level, int step);
    void StopMusicNow();
    void StartStream(int track);
    void UpdateStreamVolume();
    bool VoiceMuted() const;
    bool EffectMuted() const;
    bool LoopEffectMuted() const;
    bool LoopEffectBlocked(std::string_view name) const;
    int BackgroundVolume(const BackgroundVoice& bg) const;
    bool SoundEnabled() const;
    std::optional<std::filesystem::path> GameFile(const std::string& sjisPath) const;
    void MoveUsedVoiceSource(int folder, std::string_view name) const;

    MediaLayer& media_;
    VariableStore& vars_;
    SoundSettings settings_;
    SoundHost host_;
    const ArchiveSet* archives_ = nullptr;
    ResourceLoader* loader_ = nullptr;
    std::filesystem::path gameDir_;
    bool soundAvailable_ = false;

    // Sound enabled (window active or G57) and the master ramp after it came back.
    bool enabled_ = true;
    int masterRamp_ = 256;

    int currentTrack_ = 0;
    int playingTrack_ = 0;
    SoundHandle musicHandle_ = -1;  // loose-file music
    int handleFade_ = 0;            // 3000 .. 0 while a handle fade runs
    int handleFadeSpeed_ = 0;
    SoundHandle stream_ = -1;
    std::shared_ptr<WadyStreamSource> streamSource_;
    int streamFade_ = 0, streamFadeSpeed_ = 0;
    bool streamPausedByMute_ = false, streamStoppedByMute_ = false;

    SoundHandle voice_ = -1;
    int voiceCharacter_ = 256;
    std::string lastVoiceName_, replayVoice_;
    int lastVoiceLine_ = 0;
    VoiceEventTimeline voiceEvents_;
    int32_t voiceStartMillis_ = 0;
    std::array<BackgroundVoice, 2> background_{};
    std::string backgroundVoiceText_;
    SoundHandle effect_ = -1;
    std::array<LoopSlot, kLoopSlots> loops_{};
    int crossFadeSlot_ = 0;
    std::array<SoundHandle, kSystemSounds> system_{-1, -1, -1, -1};
    int systemIndex_ = 0;
    std::array<SoundHandle, kMultiSounds> multi_{-1, -1, -1, -1, -1, -1, -1, -1};
    std::array<std::string, kMultiSounds> multiNames_{};
    std::array<int, kMultiSounds> multiVolume_{};
};

}  // namespace velt
