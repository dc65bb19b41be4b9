/*
 * Drives the engine's sound channels through media-layer handles. These cover music (a decoded
 * archive stream or a per-track file), a voice with background voices, one effect, looping-effect
 * slots with level ramps, a ring of system sounds and a pool of multi sounds. Volumes and mutes
 * are worked out when needed from G words in the shared variable store, so new values take hold at
 * the next ApplyVolumes, ApplyMuteSettings or UpdateSound. A handle below 0 means no sound, and
 * FreeSound resets handles to -1. UpdateSound advances fades and ramps once per call, and
 * QuietFrames says when a call would change nothing.
 */
#include "sound/sound.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "archive/archive_set.h"
#include "archive/resource_loader.h"
#include "base/paths.h"
#include "base/sjis.h"
#include "platform/audio_source.h"
#include "platform/audio_wady.h"

namespace velt {

// Streamed music: the decoder behind a mixer handle.
class WadyStreamSource : public AudioSource {
  public:
    // Owns the decoder. The mixer pulls frames through Read, and SetPlayOnceFlag forwards the
    // play-once setting while the stream runs.
    explicit WadyStreamSource(WadyDecoder decoder) : decoder_(std::move(decoder)) {}
    int channels() const override { return decoder_.header().channels; }
    int sampleRate() const override { return static_cast<int>(decoder_.header().sampleRate); }
    size_t Read(int16_t* out, size_t frames) override { return decoder_.Read(out, frames); }
    void SetPlayOnceFlag(bool on) { decoder_.SetPlayOnceFlag(on); }

  private:
    WadyDecoder decoder_;
};

namespace {

// Volume types.
constexpr int kMaster = 0, kMusic = 1, kVoice = 2, kEffect = 3, kLoopEffect = 4, kSystem = 5,
              kBackground = 6;

// The voice tool's switch for voice folders 1-9 is bit 17 + folder of `dbg_output`; folder 10
// has none.
bool VoiceToolFolder(int bits, int folder) {
    // Folder 1 tests bit 18 and folder 9 tests bit 26. The shift works on the unsigned value, so a
    // negative int still yields its bits.
    if (folder < 1 || folder > 9) return false;
    return ((static_cast<uint32_t>(bits) >> (17 + folder)) & 1) != 0;
}

// An empty part never matches, so unset prefixes and filter texts match no name.
bool Contains(std::string_view name, std::string_view part) {
    return !part.empty() && name.find(part) != std::string_view::npos;
}

}  // namespace

Sound::Sound(MediaLayer& media, VariableStore& vars, SoundSettings settings, SoundHost host)
    : media_(media), vars_(vars), settings_(std::move(settings)), host_(std::move(host)) {}

Sound::~Sound() {
    // Stops and frees every handle the object holds.
    StopAll();
}

void Sound::SetGameData(const ArchiveSet* archives, ResourceLoader* loader,
                        std::filesystem::path gameDir) {
    // Either pointer may be null. The loaders check them and then find no file.
    archives_ = archives;
    loader_ = loader;
    gameDir_ = std::move(gameDir);
}

// The engine's own music output is a stream handle of the mixer; it exists whenever the media
// layer can create one.
void Sound::StartSoundOutput() {
    // Until this runs, PlayMusic and UpdateSound do nothing, and QuietFrames reports quiet
    // forever.
    soundAvailable_ = true;
}

// ---- volumes ----

int Sound::ChannelVolume(int type) const {
    // An unknown type has volume 0.
    if (type < 0 || type > 6) return 0;
    // In grouped mode each type reads its own row of group-volume words, chosen by
    // settings_.volumeRows, and the sharing switch below plays no part.
    if (settings_.groupedVolumes) return vars_.G(gword::kGroupVolumes + settings_.volumeRows[type]);
    const bool share = settings_.loopEffectsShareVolume;
    switch (type) {
        case kMaster:
            return vars_.G(gword::kMasterVolume);
        case kMusic:
            return vars_.G(gword::kMusicVolume);
        case kVoice:
            return vars_.G(gword::kVoiceVolume);
        case kEffect:
            return vars_.G(gword::kEffectVolume);
        case kLoopEffect:
            // When volumes are shared, loops follow the effect word and system sounds follow the
            // system word. Otherwise the two swap: loops follow the system word and system sounds
            // follow the effect word.
            return share ? vars_.G(gword::kEffectVolume) : vars_.G(gword::kSystemVolume);
        case kSystem:
            return share ? vars_.G(gword::kSystemVolume) : vars_.G(gword::kEffectVolume);
        default:
            return vars_.G(gword::kSystemVolume);
    }
}

bool Sound::Muted(int type) const {
    // An unknown type counts as muted.
    if (type < 0 || type > 6) return true;
    if (settings_.groupedVolumes) {
        const int32_t bits = vars_.G(gword::kGroupMutes);
        // One G word holds a mute bit per row, with the row masked to 0-31. A muted master row
        // mutes every type.
        auto bit = [&](int t) { return ((bits >> (settings_.volumeRows[t] & 31)) & 1) != 0; };
        return bit(type) || bit(kMaster);
    }
    // Outside grouped mode the all-off word silences everything first. Master and any unlisted
    // type are otherwise never muted.
    if (vars_.G(gword::kAllSoundOff)) return true;
    const bool share = settings_.loopEffectsShareVolume;
    switch (type) {
        case kMusic:
            return vars_.G(gword::kMusicMute) != 0;
        case kVoice:
        case kBackground:
            return vars_.G(gword::kVoiceMute) != 0;
        case kEffect:
            return vars_.G(gword::kEffectMute) != 0;
        case kLoopEffect:
            return (share ? vars_.G(gword::kEffectMute) : vars_.G(gword::kSystemMute)) != 0;
        case kSystem:
            return vars_.G(gword::kSystemMute) != 0;
        default:
            return false;
    }
}

bool Sound::SoundEnabled() const {
    return enabled_;
}

int Sound::Audible(int volume) const {
    // Disabled sound or a shown cover picture gives 0. Otherwise the volume is scaled by the
    // master volume, capped by masterRamp_: volume 200, master 255 and ramp 128 give 200 * 128 /
    // 256 = 100.
    if (!enabled_ || host_.coverPictureShown()) return 0;
    const int master = std::min(ChannelVolume(kMaster), masterRamp_);
    return std::clamp(volume * master / 256, 0, 255);
}

bool Sound::FilterMatches(int filter, std::string_view name) const {
    // A filter matches either as a prefix of the name or anywhere in it, as the settings choose.
    if (filter < 0 || filter >= 32) return false;
    const std::string& text = settings_.filters[filter];
    if (text.empty()) return false;
    return settings_.filterMatchPrefix ? name.substr(0, text.size()) == text : Contains(name, text);
}

bool Sound::FilteredOut(std::string_view name) const {
    // A name is dropped only when it matches a filter whose bit is set in the filters-off word.
    // With bit 3 set and filter 3 = "AB", "ABC01" is dropped.
    const int32_t off = vars_.G(gword::kFiltersOff);
    for (int i = 0; i < 32; ++i)
        if (((off >> i) & 1) && FilterMatches(i, name)) return true;
    return false;
}

int Sound::CharacterVolume(std::string_view name) const {
    // Voice prefixes come first. The first prefix found in the name scales its base volume (0
    // meaning 256) by that slot's filter-volume word over 255, so base 0 with word 255 gives 256.
    // Next, the first matching filter's word is used directly. A name matching nothing plays at
    // 256.
    for (int i = 0; i < 16; ++i) {
        if (!Contains(name, settings_.voicePrefixes[i])) continue;
        const int base = settings_.voiceBaseVolumes[i] == 0 ? 256 : settings_.voiceBaseVolumes[i];
        return base * vars_.G(gword::kFilterVolumes + i) / 255;
    }
    for (int i = 0; i < 32; ++i)
        if (FilterMatches(i, name)) return vars_.G(gword::kFilterVolumes + i);
    return 256;
}

bool Sound::VoiceMuted() const {
    // In grouped mode a channel volume of 0 also counts as muted.
    if (settings_.groupedVolumes) return Muted(kVoice) || ChannelVolume(kVoice) == 0;
    return Muted(kVoice);
}

bool Sound::EffectMuted() const {
    if (settings_.groupedVolumes) return Muted(kEffect) || ChannelVolume(kEffect) == 0;
    return Muted(kEffect);
}

// Looping effects stay off for a filtered name, G53 or a looping-effect volume of 0.
bool Sound::LoopEffectBlocked(std::string_view name) const {
    return FilteredOut(name) || vars_.G(gword::kAllSoundOff) || ChannelVolume(kLoopEffect) == 0;
}

int Sound::BackgroundVolume(const BackgroundVoice& bg) const {
    // The background channel volume is scaled by the voice's character volume, then by master
    // through Audible.
    return Audible(ChannelVolume(kBackground) * bg.character / 256);
}

bool Sound::LoopEffectMuted() const {
    return Muted(kLoopEffect) || ChannelVolume(kLoopEffect) == 0;
}

// ---- finding files ----

std::optional<std::filesystem::path> Sound::GameFile(const std::string& sjisPath) const {
    if (gameDir_.empty()) return std::nullopt;
    return ResolveGamePath(gameDir_, sjisPath);
}

SoundHandle Sound::LoadEffectFile(std::string_view name) {
    const std::string upper = SjisUpper(name);
    // Names are upper-cased, and .ogg is appended unless .MP3 appears. Folders 3 down to 1 are
    // tried, so the highest folder with a loadable file wins.
    const std::string file = upper.find(".MP3") != std::string::npos ? upper : upper + ".ogg";
    for (int folder = 3; folder >= 1 && archives_; --folder) {
        auto path = GameFile(archives_->FolderPrefix(FolderKind::kSoundEffects, folder) + file);
        if (!path) continue;
        media_.SetSoundCreateStretch(1.0);
        SoundHandle h = media_.LoadSound(path->string(), 3, -1);
        if (h >= 0) return h;
    }
    return -1;
}

SoundHandle Sound::LoadVoiceFile(std::string_view name) {
    // With stretch word w, the factor is (255 - w/2)/255 using integer halving: w = 100 gives
    // 205/255, about 0.80. A word of 0 means no stretch.
    const double factor = (255 - vars_.G(gword::kVoiceStretch) / 2) / 255.0;
    const double stretch = vars_.G(gword::kVoiceStretch) != 0 ? factor : 1.0;
    if (loader_) {
        // An extracted append-media copy is tried before the voice folders. It is deleted right
        // after loading, whether or not the load worked.
        const std::string extracted = loader_->ExtractAppendMedia(name, 0);
        if (!extracted.empty()) {
            // Append voices whose names begin with "H" take G44 as their stretch switch.
            const bool marked = !name.empty() && (name[0] == 'H' || name[0] == 'h');
            const bool stretched =
                (marked ? vars_.G(gword::kVoiceStretchMarked) : vars_.G(gword::kVoiceStretch)) != 0;
            media_.SetSoundCreateStretch(stretched ? factor : 1.0);
            SoundHandle h = media_.LoadSound(extracted, 3, -1);
            media_.SetSoundCreateStretch(1.0);
            loader_->DeleteExtractedFile();  // the sound is decoded into memory
            if (h >= 0) return h;
        }
    }
    if (!archives_) return -1;
    const std::string file = std::string(name) + ".ogg";
    // The search runs from the highest present folder down to 1, so higher folders win.
    for (int folder = ArchiveSet::kFolderCount; folder >= 1; --folder) {
        if (!archives_->FolderPresent(FolderKind::kVoices, folder)) continue;
        auto path = GameFile(archives_->FolderPrefix(FolderKind::kVoices, folder) + file);
        if (!path) continue;
        media_.SetSoundCreateStretch(stretch);
        SoundHandle h = media_.LoadSound(path->string(), 3, -1);
        media_.SetSoundCreateStretch(1.0);
        if (h < 0) continue;
        // The search stops here, so folder 1 is never tried for this name.
        if (folder == 2 && vars_.G(gword::kNoSecondVoiceFolder)) {
            media_.DeleteSound(h);
            return -2;  // withheld: counts as missing, not reported
        }
        // The source moves only after a successful load.
        if (VoiceToolFolder(settings_.debugOutputBits, folder)) MoveUsedVoiceSource(folder, name);
        return h;
    }
    return -1;
}

// The voice tool keeps the voices not yet played in its source folders: a played one moves into
// "USED" beside it.
void Sound::MoveUsedVoiceSource(int folder, std::string_view name) const {
    // Folder 1 is plain CV and other folders add their number, such as CV3. Errors from creating
    // or renaming land in ec, and the file then stays where it was.
    std::string dir = folder == 1 ? "CV" : "CV" + std::to_string(folder);
    auto source = GameFile(dir + "\\" + std::string(name) + ".OGG");
    if (!source) return;
    std::error_code ec;
    const auto used = source->parent_path() / "USED";
    std::filesystem::create_directories(used, ec);
    std::filesystem::rename(*source, used / source->filename(), ec);
}

// ---- handles ----

void Sound::FreeSound(SoundHandle& h) {
    // Does nothing for an empty handle. Otherwise it stops and deletes the sound and resets the
    // caller's handle to -1.
    if (h < 0) return;
    media_.StopSound(h);
    media_.DeleteSound(h);
    h = -1;
}

// The quick fade: 33 volume steps from full to 0, one millisecond apart.
void Sound::FadeAway(SoundHandle& h) {
    // The handle is forgotten at once while the media layer fades the sound, so the slot can take
    // a new sound straight away.
    if (h < 0) return;
    media_.FadeOutSound(h, 32);
    h = -1;
}

// ---- music ----

bool Sound::MusicPlaying() const {
    // A stream, when present, decides; otherwise the music handle does.
    if (stream_ >= 0) return media_.IsSoundPlaying(stream_) != 0;
    return musicHandle_ >= 0 && media_.IsSoundPlaying(musicHandle_) != 0;
}

void Sound::StopMusicNow() {
    FreeSound(stream_);
    streamSource_.reset();
    // Both music routes and their fade counters are reset. playingTrack_ drops to 0, so the next
    // request for the same track starts it again.
    streamFade_ = streamFadeSpeed_ = 0;
    FreeSound(musicHandle_);
    handleFade_ = 0;
    playingTrack_ = 0;
}

void Sound::StartStream(int track) {
    if (!loader_) return;
    auto entry = loader_->FindMusicTrack(track);
    // A missing or empty entry plays nothing. Otherwise the whole entry is read into memory for
    // the decoder.
    if (!entry || entry->size <= 0 || entry->offset < 0) return;
    std::ifstream in(entry->archivePath, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(entry->size));
    in.seekg(entry->offset);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), entry->size)) return;
    WadyDecoder decoder;
    std::string error;
    if (!decoder.Open(std::move(bytes), &error)) return;  // not music: nothing plays
    streamSource_ = std::make_shared<WadyStreamSource>(std::move(decoder));
    // The play-once word is passed in here, and UpdateStreamVolume's caller UpdateSound refreshes
    // it on every update.
    streamSource_->SetPlayOnceFlag(vars_.S(sword::kMusicPlayOnce) != 0);
    stream_ = media_.CreateSoundStream(streamSource_);
    // If the mixer refuses the stream, the source is released and no track is recorded.
    if (stream_ < 0) {
        streamSource_.reset();
        return;
    }
    UpdateStreamVolume();
    media_.StartSound(stream_, 1);
    playingTrack_ = track;
}

// S808 mirrors the current track for saves.
void Sound::PlayMusic(int track) {
    if (!soundAvailable_) return;
    // The request is remembered even if nothing plays, and ApplyMuteSettings uses it to restart
    // music on unmute.
    currentTrack_ = track;
    vars_.SetS(sword::kMusicTrack, track);
    if (track == 0) {
        StopMusicNow();
        return;
    }
    // Asking for the track already playing, with no fade running, leaves it alone. During a
    // fade-out the same track restarts from scratch.
    if (track == playingTrack_ && MusicPlaying() && handleFade_ == 0 && streamFade_ == 0) return;
    StopMusicNow();
    currentTrack_ = track;
    // When the music archive exists, only the stream route is used. Otherwise track 7 is looked up
    // as vt_ogmBGM07.OGG.
    if (archives_ && archives_->MusicArchivePresent()) {
        if (!Muted(kMusic)) StartStream(track);
        return;
    }
    if (Muted(kMusic) || (settings_.groupedVolumes && ChannelVolume(kMusic) == 0)) return;
    char file[32];
    std::snprintf(file, sizeof file, "vt_ogmBGM%02d.OGG", track);
    auto path = GameFile(file);
    if (!path) return;
    musicHandle_ = media_.LoadSound(path->string(), 3, -1);
    if (musicHandle_ < 0) return;
    // Loop starts are set only for tracks 1-32, from settings index track - 1.
    if (track >= 1 && track <= 32)
        media_.SetSoundLoopStart(musicHandle_, settings_.musicLoopStartMillis[track - 1]);
    media_.SetSoundVolume(musicHandle_, Audible(ChannelVolume(kMusic)));
    media_.StartSound(musicHandle_, vars_.S(sword::kMusicPlayOnce) ? 1 : 3);
    playingTrack_ = track;
}

void Sound::FadeOutMusic(int speed) {
    // The request is cleared at once, so a later mute toggle will not bring this track back.
    currentTrack_ = 0;
    vars_.SetS(sword::kMusicTrack, 0);
    if (speed <= 0) speed = 1;
    if (stream_ >= 0) {
        streamFadeSpeed_ = speed;
        // The stream fade grows by speed on each update and ends past 1000. Speed 100 runs 100,
        // 200, up to 1100, so the stream is freed on the tenth update.
        streamFade_ = speed;
    } else if (musicHandle_ >= 0) {
        // The handle fade drops by speed each update from 3000; speed 100 takes 30 updates.
        handleFade_ = 3000;
        handleFadeSpeed_ = speed;
    }
}

void Sound::UpdateStreamVolume() {
    if (stream_ < 0) return;
    const int master = vars_.G(gword::kMasterVolume), music = vars_.G(gword::kMusicVolume);
    // Attenuation grows as the volumes fall. Master 255 and music 255 give a = 5420 - 65025/12 =
    // 5420 - 5418 = 2. A running fade adds a * streamFade_ / 1000.
    int a = 5420 - master * music / 12;
    int f = streamFade_ > 0 ? a * streamFade_ / 1000 : 0;
    // Disabled sound lifts the total to 9999. Either volume at 0 forces 9999 with no fade part.
    if (!enabled_ || host_.coverPictureShown()) f = 9999 - a;
    if (master == 0 || music == 0) {
        a = 9999;
        f = 0;
    }
    media_.SetSoundAttenuation(stream_, a + f);
}

// ---- voices ----

VoicePlay Sound::PlayVoice(std::string_view name) {
    // Pending events are dropped on every request, even when the new voice does not play.
    voiceEvents_.Clear();
    if (FilteredOut(name) || VoiceMuted()) return VoicePlay::kNotPlayed;
    const int character = CharacterVolume(name);
    // The old voice is freed before the empty-name check, so an empty name acts as a stop.
    FreeSound(voice_);
    if (name.empty()) return VoicePlay::kNotPlayed;
    SoundHandle h = -1;
    // With changed player names, A001X is tried before A001.
    if (host_.playerNamesChanged()) h = LoadVoiceFile(std::string(name) + "X");
    if (h < 0) h = LoadVoiceFile(name);
    // A withheld voice is reported as missing but with no error message.
    if (h == -2) return VoicePlay::kMissing;
    if (h < 0) {
        host_.reportError("CV: " + std::string(name) + " がない");
        return VoicePlay::kMissing;
    }
    voice_ = h;
    voiceCharacter_ = character;
    // Background voices go silent for the voice, and UpdateSound keeps them at 0 until it ends.
    for (auto& bg : background_)
        if (bg.handle >= 0) media_.SetSoundVolume(bg.handle, 0);
    media_.SetSoundVolume(voice_, Audible(ChannelVolume(kVoice) * character / 256));
    media_.StartSound(voice_, 1);
    return VoicePlay::kPlayed;
}

void Sound::StopVoice() {
    voiceEvents_.Clear();
    // Background voices get their volume back at once.
    FadeAway(voice_);
    for (auto& bg : background_)
        if (bg.handle >= 0) media_.SetSoundVolume(bg.handle, BackgroundVolume(bg));
}

bool Sound::IsVoicePlaying() {
    return voice_ >= 0 && media_.IsSoundPlaying(voice_) != 0;
}

void Sound::ReplayLastVoice() {
    if (replayVoice_.empty()) return;
    const std::string name = replayVoice_;
    PlayVoice(name);
}

void Sound::SetLastVoice(std::string_view name, int line, bool replayable) {
    lastVoiceName_ = std::string(name);
    lastVoiceLine_ = line;
    // The name and line are always recorded, but only replayable voices become the replay target.
    if (replayable) replayVoice_ = lastVoiceName_;
}

// ---- voice events ----

void Sound::MarkVoiceStart() {
    voiceStartMillis_ = media_.GetMillis();
}

void Sound::RunDueVoiceEvents() {
    if (voiceEvents_.waiting() == 0) return;
    // The clock wraps like the media layer's millisecond counter.
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(media_.GetMillis()) -
                                                 static_cast<uint32_t>(voiceStartMillis_));
    // Due sound events play as multi sounds. None and wait events are dropped, and every other
    // kind goes to the host.
    for (const VoiceEvent& e : voiceEvents_.TakeDue(elapsed)) {
        if (e.kind == VoiceEvent::kSound)
            PlayMultiSound(e.name);
        else if (e.kind != VoiceEvent::kNone && e.kind != VoiceEvent::kWait)
            host_.runVoiceEvent(e);
    }
}

void Sound::ReleaseBackgroundVoices() {
    for (auto& bg : background_) FreeSound(bg.handle);
}

void Sound::PlayBackgroundVoice(std::string_view text) {
    backgroundVoiceText_ = std::string(text);
    for (auto& bg : background_) FreeSound(bg.handle);
    // The text is kept even when nothing plays. Empty text or OFF only stops the background
    // voices.
    if (text.empty() || text == "OFF" || Muted(kBackground)) return;
    const size_t dot = text.find('.');
    // A dot splits two names: "A01.B02" plays A01 and B02. With no dot the second name is empty
    // and skipped.
    std::string_view names[2] = {text.substr(0, dot), dot == std::string_view::npos
                                                          ? std::string_view{}
                                                          : text.substr(dot + 1)};
    for (int i = 0; i < 2; ++i) {
        if (names[i].empty() || FilteredOut(names[i])) continue;
        SoundHandle h = LoadVoiceFile(names[i]);
        if (h < 0) {
            // A withheld voice (-2) is skipped silently.
            if (h == -1) host_.reportError("CV: " + std::string(names[i]) + " がない");
            continue;
        }
        background_[i] = {h, CharacterVolume(names[i])};
        // A background voice starts at 0 if a voice is already playing.
        const int v = IsVoicePlaying() ? 0 : BackgroundVolume(background_[i]);
        media_.SetSoundVolume(h, v);
        media_.StartSound(h, 3);
    }
}

// ---- effects ----

void Sound::PlayEffect(std::string_view name) {
    // The previous effect is freed even when the new name is empty or effects are muted.
    FreeSound(effect_);
    if (name.empty() || EffectMuted()) return;
    effect_ = LoadEffectFile(name);
    if (effect_ < 0) {
        host_.reportError("SE: " + std::string(name) + " がない");
        return;
    }
    media_.SetSoundVolume(effect_, Audible(ChannelVolume(kEffect)));
    media_.StartSound(effect_, 1);
}

void Sound::StopEffect() {
    FreeSound(effect_);
}

bool Sound::IsEffectPlaying() {
    return effect_ >= 0 && media_.IsSoundPlaying(effect_) != 0;
}

int Sound::LoopSlotVolume(const LoopSlot& s) {
    // The level scale uses 64 bits. A ducking word d from 1-9 keeps (10-d)/10 while a voice plays,
    // so d = 3 keeps 70%.
    int v = static_cast<int>(static_cast<int64_t>(Audible(s.volume)) * s.level / kFull);
    const int duck = vars_.S(sword::kVoiceDucking);
    if (duck >= 1 && duck <= 9 && IsVoicePlaying()) v = v * (10 - duck) / 10;
    return v;
}

void Sound::StartLoopSlot(int slot, std::string_view name, int level, int step) {
    LoopSlot& s = loops_[slot];
    // The old sound fades, and the cleared name means a failed load leaves the slot empty.
    FadeAway(s.handle);
    s.name.clear();
    if (name.empty()) return;
    s.handle = LoadEffectFile(name);
    if (s.handle < 0) {
        host_.reportError("SE: " + std::string(name) + " がない");
        return;
    }
    s.name = std::string(name);
    s.volume = ChannelVolume(kLoopEffect) * CharacterVolume(name) / 256;
    s.level = level;
    s.step = step;
    media_.SetSoundVolume(s.handle, LoopSlotVolume(s));
    // While the config screen is open, the loop starts in mode 1 instead of 3.
    media_.StartSound(s.handle, host_.configScreenOpen() ? 1 : 3);
}

void Sound::PlayLoopEffect(std::string_view name, int slot) {
    if (slot < 0 || slot >= kLoopSlots) return;
    if (LoopEffectBlocked(name)) return;
    StartLoopSlot(slot, name, kFull, 0);
}

void Sound::FadeInLoopEffect(std::string_view name, int slot, int durationMillis) {
    if (slot < 0 || slot >= kLoopSlots) return;
    if (LoopEffectBlocked(name)) return;
    // The level climbs from 0 by kFull/frames per update, where frames = duration/60 and 0 means
    // 2000 ms. 2000 ms gives 33 frames.
    const int frames = std::max(1, (durationMillis == 0 ? 2000 : durationMillis) / 60);
    StartLoopSlot(slot, name, 0, kFull / frames);
}

void Sound::FadeOutLoopEffect(int slot, int durationMillis) {
    const int frames = durationMillis / 60;
    for (int i = 0; i < kLoopSlots; ++i) {
        // Slot 0 selects every slot; any other value selects only that slot.
        if (slot != 0 && i != slot) continue;
        LoopSlot& s = loops_[i];
        if (s.handle < 0) continue;
        // If the duration is under 60 ms or the level is too small to split, the level goes to 0
        // and the step to -1. The next update then frees the slot.
        s.step = frames > 0 ? -s.level / frames : 0;
        if (s.step == 0) s.level = 0;
        if (s.step == 0) s.step = -1;  // freed by the next update
    }
}

void Sound::CrossFadeLoopEffect(std::string_view name, int durationMillis) {
    const int frames = std::max(1, durationMillis / 60);
    // Cross-fades alternate between slots 0 and 1. The current slot falls by at least 1 per update
    // while the new name rises in the other.
    const int from = crossFadeSlot_, to = 1 - crossFadeSlot_;
    LoopSlot& old = loops_[from];
    if (old.handle >= 0) old.step = -std::max(1, old.level / frames);
    // A blocked name still fades the old slot out but leaves the slot toggle unchanged.
    if (LoopEffectBlocked(name)) return;
    StartLoopSlot(to, name, 0, kFull / frames);
    crossFadeSlot_ = to;
}

void Sound::StopLoopEffect(int slot) {
    for (int i = 0; i < kLoopSlots; ++i) {
        // 255 stops every slot.
        if (slot != 255 && i != slot) continue;
        FreeSound(loops_[i].handle);
        loops_[i].name.clear();
    }
}

// ---- system and multi sounds ----

void Sound::PlaySystemSound(int n) {
    // Each call takes the next ring slot and frees whatever still plays there. n = 7 loads SSE07.
    systemIndex_ = (systemIndex_ + 1) % kSystemSounds;
    SoundHandle& h = system_[systemIndex_];
    FreeSound(h);
    if (Muted(kSystem) || (settings_.groupedVolumes && ChannelVolume(kSystem) == 0)) return;
    char name[16];
    std::snprintf(name, sizeof name, "SSE%02d", n);
    h = LoadEffectFile(name);
    if (h < 0) return;
    media_.SetSoundVolume(h, Audible(ChannelVolume(kSystem)));
    media_.StartSound(h, 1);
}

void Sound::PlayMultiSound(std::string_view name) {
    if (name == "OFF") {
        for (auto& h : multi_) FreeSound(h);
        return;
    }
    int volume = 0;
    // The name is tried first as a voice and then as an effect. A voice that is found but filtered
    // or muted is discarded with no fallback to the effect.
    SoundHandle h = LoadVoiceFile(name);
    if (h >= 0) {
        if (FilteredOut(name) || VoiceMuted()) {
            media_.DeleteSound(h);
            return;
        }
        volume = ChannelVolume(kVoice) * CharacterVolume(name) / 256;
    } else {
        if (EffectMuted()) return;
        h = LoadEffectFile(name);
        if (h < 0) {
            host_.reportError("SE: " + std::string(name) + " がない");
            return;
        }
        volume = ChannelVolume(kEffect);
    }
    // Frees finished multi sounds, so their slots count as free below.
    AnyMultiSoundPlaying();
    size_t i = 0;
    while (i < multi_.size() && multi_[i] >= 0) ++i;
    // With no free slot, slot 0 is freed and reused.
    if (i == multi_.size()) {
        i = 0;
        FreeSound(multi_[0]);
    }
    multi_[i] = h;
    multiNames_[i] = std::string(name);
    multiVolume_[i] = volume;
    media_.SetSoundVolume(h, Audible(volume));
    media_.StartSound(h, 1);
}

bool Sound::AnyMultiSoundPlaying() {
    bool any = false;
    for (auto& h : multi_) {
        if (h < 0) continue;
        if (media_.IsSoundPlaying(h))
            any = true;
        else
            FreeSound(h);
    }
    return any;
}

// ---- volumes and mutes ----

void Sound::ApplyVolumes() {
    if (voice_ >= 0)
        media_.SetSoundVolume(voice_, Audible(ChannelVolume(kVoice) * voiceCharacter_ / 256));
    if (effect_ >= 0) media_.SetSoundVolume(effect_, Audible(ChannelVolume(kEffect)));
    for (auto& s : loops_) {
        if (s.handle < 0) continue;
        // Loop volumes are recomputed from the current channel and character volumes, and each
        // slot's level is kept.
        s.volume = ChannelVolume(kLoopEffect) * CharacterVolume(s.name) / 256;
        media_.SetSoundVolume(s.handle, LoopSlotVolume(s));
    }
    for (SoundHandle h : system_)
        if (h >= 0) media_.SetSoundVolume(h, Audible(ChannelVolume(kSystem)));
    for (int i = 0; i < kMultiSounds; ++i)
        if (multi_[i] >= 0) media_.SetSoundVolume(multi_[i], Audible(multiVolume_[i]));
    // A fading handle is left to UpdateSound, which sets its faded volume itself.
    if (musicHandle_ >= 0 && handleFade_ == 0)
        media_.SetSoundVolume(musicHandle_, Audible(ChannelVolume(kMusic)));
    UpdateStreamVolume();
}

void Sound::ApplyMuteSettings() {
    // Slot 0's name survives the stop, so unmuting can restart it.
    auto stopLoopsKeepingSlot0 = [&] {
        const std::string keep = loops_[0].name;
        StopLoopEffect(255);
        loops_[0].name = keep;
    };
    auto restartSlot0 = [&] {
        if (loops_[0].handle < 0 && !loops_[0].name.empty()) {
            const std::string name = loops_[0].name;
            PlayLoopEffect(name, 0);
        }
    };
    if (Muted(kMaster)) {
        // Master mute stops the music outright but keeps currentTrack_, and it stops all loops.
        if (stream_ >= 0 || musicHandle_ >= 0) streamStoppedByMute_ = true;
        const int track = currentTrack_;
        StopMusicNow();
        currentTrack_ = track;
        stopLoopsKeepingSlot0();
        return;
    }
    // Music mute only pauses. Unmuting resumes the music, or replays the requested track when
    // nothing is loaded.
    if (Muted(kMusic)) {
        if (stream_ >= 0) media_.SetSoundPaused(stream_, true);
        if (musicHandle_ >= 0) media_.SetSoundPaused(musicHandle_, true);
    } else if (stream_ >= 0 || musicHandle_ >= 0) {
        if (stream_ >= 0) media_.SetSoundPaused(stream_, false);
        if (musicHandle_ >= 0) media_.SetSoundPaused(musicHandle_, false);
    } else if (currentTrack_ != 0) {
        PlayMusic(currentTrack_);
    }
    streamStoppedByMute_ = false;
    if (LoopEffectMuted())
        stopLoopsKeepingSlot0();
    else
        restartSlot0();
    if (settings_.groupedVolumes) {
        // In grouped mode, muted background voices, the voice and the effect are freed, not just
        // silenced.
        if (Muted(kBackground))
            for (auto& bg : background_) FreeSound(bg.handle);
        if (Muted(kVoice)) FreeSound(voice_);
        if (Muted(kEffect)) FreeSound(effect_);
    }
}

// ---- the frame ----

void Sound::UpdateSound() {
    if (!soundAvailable_) return;
    // In an inactive window, sound stays on only when the G word allows it.
    const bool enable = vars_.G(gword::kSoundWhileInactive) != 0 || host_.windowActive();
    if (enable != enabled_) {
        enabled_ = enable;
        // Turning sound on starts the ramp at 0, and it climbs 16 per update to 256 over 16
        // updates.
        masterRamp_ = enable ? 0 : 256;
        ApplyVolumes();
    } else if (masterRamp_ < 256) {
        masterRamp_ = std::min(256, masterRamp_ + 16);  // one step per millisecond of the frame
    }

    // While handle music fades, this update sets its volume and returns early, so background, loop
    // and stream work wait for a later call.
    if (handleFade_ > 0) {
        handleFade_ -= handleFadeSpeed_;
        if (handleFade_ <= 0) {
            FreeSound(musicHandle_);
            handleFade_ = 0;
            playingTrack_ = 0;
        } else {
            media_.SetSoundVolume(musicHandle_,
                                  Audible(ChannelVolume(kMusic) * handleFade_ / 3000));
            return;
        }
    }

    const bool voice = IsVoicePlaying();
    for (auto& bg : background_)
        if (bg.handle >= 0) media_.SetSoundVolume(bg.handle, voice ? 0 : BackgroundVolume(bg));

    for (auto& s : loops_) {
        if (s.handle < 0 || s.step == 0) continue;
        s.level += s.step;
        // A fade-out frees the slot at level 0, and a fade-in stops at kFull.
        if (s.step < 0 && s.level <= 0) {
            FreeSound(s.handle);
            s.name.clear();
            s.level = 0;
            s.step = 0;
        } else if (s.step > 0 && s.level >= kFull) {
            s.level = kFull;
            s.step = 0;
        }
    }

    ApplyVolumes();
    AnyMultiSoundPlaying();

    if (stream_ >= 0) {
        if (streamSource_) streamSource_->SetPlayOnceFlag(vars_.S(sword::kMusicPlayOnce) != 0);
        if (streamFade_ > 0) {
            streamFade_ += streamFadeSpeed_;
            // The stream is freed once its fade passes 1000.
            if (streamFade_ > 1000) {
                FreeSound(stream_);
                streamSource_.reset();
                streamFade_ = 0;
                playingTrack_ = 0;
            }
        }
        UpdateStreamVolume();
    }
}

int Sound::QuietFrames() {
    if (!soundAvailable_) return kQuietForever;
    // An update changes something while the sound is switched on or off, ramps, fades, or a
    // voice plays (it turns other channels down until it ends); an ended multi sound is let go
    // and a voice event may come due. Music, looping effects and effects that play on at a
    // steady volume need nothing from the frames: the mixer plays them on.
    const bool enable = vars_.G(gword::kSoundWhileInactive) != 0 || host_.windowActive();
    if (enable != enabled_ || masterRamp_ < 256 || handleFade_ > 0 || streamFade_ > 0 ||
        voiceEvents_.waiting() != 0 || IsVoicePlaying())
        return 0;
    for (const auto& loop : loops_)
        if (loop.handle >= 0 && loop.step != 0) return 0;
    for (SoundHandle h : multi_)
        if (h >= 0) return 0;
    return kQuietForever;
}

void Sound::StopAll() {
    voiceEvents_.Clear();
    FreeSound(voice_);
    for (auto& bg : background_) FreeSound(bg.handle);
    FreeSound(effect_);
    StopLoopEffect(255);
    for (auto& h : system_) FreeSound(h);
    for (auto& h : multi_) FreeSound(h);
    // currentTrack_ survives the stop, so ApplyMuteSettings can restart the requested track.
    const int track = currentTrack_;
    StopMusicNow();
    currentTrack_ = track;
}

}  // namespace velt
