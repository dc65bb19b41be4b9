/*
 * Runs the sound layer against a headless media backend: volumes derived from game variables and
 * settings, grouped channels and mutes, voice filters, voice playback and the debug moves of voice
 * sources, frame-counted fades of loop effects and music, voice-timed events, and the mixer's gain
 * curve, looping, streaming, glide and fade. The fixture writes WAV data into a temporary game
 * folder, opens it as the archive set and sets volume variables to full; each test then builds
 * Sound objects over that shared state with Make. Time only moves through Frames, one UpdateSound
 * followed by 16 ms of headless clock, so frame counts map directly onto milliseconds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "archive/archive_set.h"
#include "archive/archive_writer.h"
#include "archive/resource_loader.h"
#include "base/file_io.h"
#include "platform/audio_mixer.h"
#include "platform/audio_wady.h"
#include "platform/audio_wav.h"
#include "platform/headless_media.h"
#include "sound/sound.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

// Constant-level PCM at the mixer rate holding frames x channels samples; Tone(4410, 1000) is a
// tenth of a second of stereo at level 1000.
PcmAudio Tone(size_t frames, int16_t value, int channels = 2) {
    PcmAudio a;
    a.channels = channels;
    a.sampleRate = AudioMixer::kRate;
    a.samples.assign(frames * channels, value);
    return a;
}

// A game folder with a voice folder (marked) and an effect folder; sound files hold WAV data
// under the names the engine looks for.
class SoundFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = temp_.path();
        // The marker file beside vt_cv marks that folder as the voice folder. The .ogg names hold
        // WAV bytes, and all files are written before OpenArchives so the archive set sees them.
        fs::create_directories(dir_ / "vt_cv");
        fs::create_directories(dir_ / "vt_se");
        std::ofstream(dir_ / "vt_cv.vlt") << "marker";
        Write("vt_cv/AKI0001.ogg", Tone(4410, 1000));
        Write("vt_se/RAIN.ogg", Tone(44100, 500));
        Write("vt_ogmBGM01.OGG", Tone(44100, 300));
        archives_.OpenArchives(dir_);
        // G90 to G94 at 255 and G57 at 1 give full volumes and an active window, the starting
        // point the volume and output checks count from.
        for (int g : {90, 91, 92, 93, 94}) vars_.SetG(g, 255);
        vars_.SetG(57, 1);
        media_.MediaInit();
    }

    // The ASSERT inside this helper only returns from the helper; the calling test goes on after a
    // failed write.
    void Write(const std::string& name, const PcmAudio& a) {
        auto bytes = WavBytes(a);
        ASSERT_TRUE(WriteFileAtomically(dir_ / name, bytes));
    }
    // Every Sound shares the fixture's media, variables and host, so a variable set after Make
    // still affects it. No resource loader is given, so streamed music needs a second SetGameData
    // with a loader.
    std::unique_ptr<Sound> Make(SoundSettings settings = {}) {
        auto s = std::make_unique<Sound>(media_, vars_, settings, host_);
        s->SetGameData(&archives_, nullptr, dir_);
        s->StartSoundOutput();
        return s;
    }
    // UpdateSound runs before the clock moves, so a fade started now makes its first step at the
    // current time.
    void Frames(Sound& s, int n) {
        for (int i = 0; i < n; ++i) {
            s.UpdateSound();
            media_.AdvanceClock(16);
        }
    }

    TempDir temp_;
    fs::path dir_;
    HeadlessMedia media_;
    VariableStore vars_;
    ArchiveSet archives_;
    SoundHost host_;
};

TEST_F(SoundFixture, VolumeArithmetic) {
    SoundSettings settings;
    settings.voicePrefixes[0] = "AKI";
    settings.voicePrefixes[1] = "MIO";
    settings.voiceBaseVolumes[1] = 200;
    settings.filters[2] = "YUK";
    auto s = Make(settings);
    vars_.SetG(90, 128);
    vars_.SetG(92, 255);
    vars_.SetG(10, 255);
    vars_.SetG(11, 128);
    vars_.SetG(12, 77);
    // Expected values follow the settings: prefix 1 has base 200, which scaled by 128/255 is 25600
    // / 255 = 100 in integer division; a name matching no prefix or filter gets 256.
    EXPECT_EQ(s->CharacterVolume("AKI0001"), 256);  // base 0 means 256
    EXPECT_EQ(s->CharacterVolume("xMIO01"), 200 * 128 / 255);
    EXPECT_EQ(s->CharacterVolume("YUK01"), 77);  // no prefix: the first matching filter
    EXPECT_EQ(s->CharacterVolume("ZZZ"), 256);
    // Channel 2 reads 255 here, and 255 scaled by 256/256 stays 255, which Audible maps to 127.
    EXPECT_EQ(s->Audible(s->ChannelVolume(2) * 256 / 256), 127);

    // The cover picture and an inactive window (without G57) silence everything.
    bool cover = true;
    // The hook is read on each Audible call, not captured at construction, as toggling cover on
    // the same object shows.
    host_.coverPictureShown = [&] { return cover; };
    auto covered = Make(settings);
    EXPECT_EQ(covered->Audible(255), 0);
    cover = false;
    EXPECT_EQ(covered->Audible(255), 127);
}

TEST_F(SoundFixture, UngroupedAndGroupedChannelVolumesAndMutes) {
    struct Case {
        bool grouped, share;
        int type, expectedG;
    };
    const Case cases[] = {
        {false, false, 0, 90}, {false, false, 1, 91}, {false, false, 2, 92}, {false, false, 3, 93},
        {false, false, 4, 94}, {false, true, 4, 93},  {false, false, 5, 93}, {false, true, 5, 94},
        {false, false, 6, 94}, {true, false, 2, 74},  {true, false, 6, 71},
    };
    for (const Case& c : cases) {
        SoundSettings settings;
        settings.groupedVolumes = c.grouped;
        settings.loopEffectsShareVolume = c.share;
        // volumeRows gives each sound type a row; the grouped cases read G71 plus the row: type 2
        // has row 3 and reads G74, type 6 has row 0 and reads G71.
        settings.volumeRows = {0, 1, 3, 2, 4, 5, 0};
        auto s = Make(settings);
        // Each G from 60 to 99 holds its own number, so ChannelVolume returns the number of the
        // variable it read.
        for (int g = 60; g < 100; ++g) vars_.SetG(g, g);
        // Ungrouped, types 0 to 4 read G90 to G94; with loopEffectsShareVolume, types 4 and 5 swap
        // between G93 and G94.
        EXPECT_EQ(s->ChannelVolume(c.type), c.expectedG) << c.type << " grouped " << c.grouped;
    }
    SoundSettings grouped;
    grouped.groupedVolumes = true;
    grouped.volumeRows = {1, 2, 3, 4, 5, 6, 7};
    auto s = Make(grouped);
    // With rows 1 to 7, type 2 has row 3, so bit 3 of G81 mutes it while type 1, on row 2, stays
    // audible.
    vars_.SetG(81, 1 << 3);
    EXPECT_TRUE(s->Muted(2));
    EXPECT_FALSE(s->Muted(1));
    vars_.SetG(81, 1 << 1);  // the master row mutes every type
    EXPECT_TRUE(s->Muted(1));
    // These mute variables are cleared so the ungrouped checks start unmuted; G96 then mutes type
    // 6 and G53 type 3.
    for (int g : {53, 81, 95, 96, 97, 98}) vars_.SetG(g, 0);
    auto ungrouped = Make();
    vars_.SetG(96, 1);
    EXPECT_TRUE(ungrouped->Muted(6));
    EXPECT_FALSE(ungrouped->Muted(3));
    vars_.SetG(53, 1);
    EXPECT_TRUE(ungrouped->Muted(3));
}

TEST_F(SoundFixture, FiltersMatchAtTheStartOrAnywhere) {
    for (bool prefix : {false, true}) {
        SoundSettings settings;
        settings.filters[4] = "AKI";
        settings.filterMatchPrefix = prefix;
        auto s = Make(settings);
        EXPECT_TRUE(s->FilterMatches(4, "AKI0001"));
        // Without filterMatchPrefix a filter matches anywhere in the name, so "xAKI01" matches
        // only when prefix is false.
        EXPECT_EQ(s->FilterMatches(4, "xAKI01"), !prefix);
        EXPECT_FALSE(s->FilterMatches(4, "MIO"));
        // Bit 4 of G45 switches off voices matched by filter 4; clearing it lets the same voice
        // play.
        vars_.SetG(45, 1 << 4);
        EXPECT_EQ(s->PlayVoice("AKI0001"), VoicePlay::kNotPlayed);  // switched off by its filter
        vars_.SetG(45, 0);
        EXPECT_EQ(s->PlayVoice("AKI0001"), VoicePlay::kPlayed);
    }
}

TEST_F(SoundFixture, VoicesPlayReportMissingAndStopWithAFade) {
    std::vector<std::string> errors;
    host_.reportError = [&](std::string_view m) { errors.emplace_back(m); };
    auto s = Make();
    // A missing voice is reported through the host once and returns kMissing; an empty name
    // returns kNotPlayed.
    EXPECT_EQ(s->PlayVoice("NOPE"), VoicePlay::kMissing);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "CV: NOPE がない");
    EXPECT_EQ(s->PlayVoice(""), VoicePlay::kNotPlayed);
    EXPECT_FALSE(s->KeepVoiceAcrossClicks());
    // G63 alone decides whether the voice is kept across clicks.
    vars_.SetG(63, 1);
    EXPECT_TRUE(s->KeepVoiceAcrossClicks());
    EXPECT_EQ(s->PlayVoice("AKI0001"), VoicePlay::kPlayed);
    EXPECT_TRUE(s->IsVoicePlaying());
    // StopVoice ends IsVoicePlaying at once, while the handle stays in the mixer until its fade
    // ends; 40 ms of clock later it is gone.
    const int before = media_.mixer().Count();
    s->StopVoice();
    EXPECT_FALSE(s->IsVoicePlaying());
    EXPECT_EQ(media_.mixer().Count(), before);  // still fading inside the mixer
    media_.AdvanceClock(40);
    EXPECT_EQ(media_.mixer().Count(), before - 1);
}

// The voice tool of dbg_output: bits 18-26 name voice folders 1-9; a voice played from a named
// folder moves its source file ("CV\", "CV2\", ...) into "USED" beside it.
TEST_F(SoundFixture, DebugOutputBitsMovePlayedVoiceSourcesOfTheirFolderOnly) {
    // A second marked voice folder; the archives are reopened so that it is found.
    fs::create_directories(dir_ / "vt_cv2");
    std::ofstream(dir_ / "vt_cv2.vlt") << "marker";
    Write("vt_cv2/MIO0001.ogg", Tone(4410, 1000));
    archives_.OpenArchives(dir_);
    struct Case {
        int bits;
        const char* voice;
        const char* source;  // folder and file of the voice's source
        bool moved;
    } cases[] = {
        {1 << 18, "AKI0001", "CV/AKI0001.OGG", true},
        {1 << 19, "MIO0001", "CV2/MIO0001.OGG", true},
        {1 << 18, "MIO0001", "CV2/MIO0001.OGG", false},
        {1 << 1, "AKI0001", "CV/AKI0001.OGG", false},
        {1 << 2, "MIO0001", "CV2/MIO0001.OGG", false},
        {0, "AKI0001", "CV/AKI0001.OGG", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice + std::string(" bits ") + std::to_string(c.bits));
        const fs::path source = dir_ / c.source;
        const fs::path used = source.parent_path() / "USED" / source.filename();
        // The source folder is wiped and rebuilt each case, so a USED file left by an earlier case
        // cannot pass a later check.
        fs::remove_all(source.parent_path());
        fs::create_directories(source.parent_path());
        std::ofstream(source) << "source";
        SoundSettings settings;
        settings.debugOutputBits = c.bits;
        auto s = Make(settings);
        EXPECT_EQ(s->PlayVoice(c.voice), VoicePlay::kPlayed);
        EXPECT_EQ(fs::exists(used), c.moved);
        EXPECT_EQ(fs::exists(source), !c.moved);
    }
}

TEST_F(SoundFixture, LoopEffectFadeOfDurationZeroTakes33Frames) {
    auto s = Make();
    // Duration 0 still fades, over 33 frames: after 32 frames the level is below full minus one
    // 65536/33 step (about 1985), and after 34 it is full.
    s->FadeInLoopEffect("RAIN", 1, 0);
    ASSERT_TRUE(s->loopEffectActive(1));
    EXPECT_EQ(s->loopEffectLevel(1), 0);
    Frames(*s, 32);
    EXPECT_LT(s->loopEffectLevel(1), Sound::kFull - 65536 / 33);
    Frames(*s, 2);
    EXPECT_EQ(s->loopEffectLevel(1), Sound::kFull);

    // The effect is still active after 9 frames and inactive after 11, and its slot name is
    // cleared with it.
    s->FadeOutLoopEffect(0, 600);  // ten frames
    Frames(*s, 9);
    EXPECT_TRUE(s->loopEffectActive(1));
    Frames(*s, 2);
    EXPECT_FALSE(s->loopEffectActive(1));
    EXPECT_EQ(s->loopEffectName(1), "");

    // A cross-fade moves between slots 0 and 1.
    s->CrossFadeLoopEffect("RAIN", 600);
    EXPECT_TRUE(s->loopEffectActive(1));
    s->CrossFadeLoopEffect("RAIN", 600);
    EXPECT_TRUE(s->loopEffectActive(0));
    Frames(*s, 12);
    EXPECT_FALSE(s->loopEffectActive(1));
    EXPECT_EQ(s->loopEffectLevel(0), Sound::kFull);
}

TEST_F(SoundFixture, MusicOfThePlayingTrackDoesNotRestart) {
    auto s = Make();
    s->PlayMusic(1);
    const SoundHandle h = s->musicHandle();
    ASSERT_GE(h, 0);
    // S808 keeps the playing track so a save can restart it; a fade-out sets it to 0 at once,
    // along with currentTrack.
    EXPECT_EQ(vars_.S(808), 1);  // the track a save restarts
    Frames(*s, 3);
    // Asking for the track already playing keeps the same handle instead of starting the music
    // again.
    s->PlayMusic(1);
    EXPECT_EQ(s->musicHandle(), h);
    s->FadeOutMusic(1000);  // the handle fade: 3000 falling by 1000 a frame
    EXPECT_EQ(s->currentTrack(), 0);
    EXPECT_EQ(vars_.S(808), 0);
    Frames(*s, 3);
    // The handle lives on through the fade and is released after three frames, at which point
    // musicHandle reads -1.
    EXPECT_EQ(s->musicHandle(), -1);
}

TEST_F(SoundFixture, VoiceEventsFollowTheVoiceClockAndEndWithTheVoice) {
    std::vector<std::string> ran;
    host_.runVoiceEvent = [&](const VoiceEvent& e) {
        ran.push_back(e.name + ":" + std::to_string(e.v1));
    };
    auto s = Make();
    auto add = [&](int time, uint8_t kind, const char* name, int v1 = 0) {
        VoiceEvent e;
        e.time = time;
        e.kind = kind;
        e.name = name;
        e.v1 = v1;
        s->voiceEvents().Add(e);
    };
    // An event queued before MarkVoiceStart is dropped when the voice starts, so it never reaches
    // runVoiceEvent.
    add(0, VoiceEvent::kFace, "EARLY");  // queued before the voice: the voice drops it
    media_.AdvanceClock(1000);
    s->MarkVoiceStart();
    ASSERT_EQ(s->PlayVoice("AKI0001"), VoicePlay::kPlayed);
    add(32, VoiceEvent::kBackground, "BG", 3);
    add(16, VoiceEvent::kWait, "");
    add(0, VoiceEvent::kSound, "RAIN");
    add(0, VoiceEvent::kFace, "F1");
    // Only F1 reaches the hook: the sound event starts a multi sound instead and the wait event
    // calls nothing, so BG at 32 ms runs after two 16 ms frames, not after one.
    s->RunDueVoiceEvents();  // time 0 runs in the voice's own frame
    EXPECT_EQ(ran, (std::vector<std::string>{"F1:0"}));
    EXPECT_TRUE(s->AnyMultiSoundPlaying());
    Frames(*s, 1);
    s->RunDueVoiceEvents();
    EXPECT_EQ(ran.size(), 1u);
    Frames(*s, 1);
    s->RunDueVoiceEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"F1:0", "BG:3"}));

    add(1000, VoiceEvent::kFace, "LATE");
    // StopVoice empties the event queue, and StopAll does the same for events queued later.
    s->StopVoice();
    EXPECT_TRUE(s->voiceEvents().empty());
    add(2000, VoiceEvent::kFace, "NEXT");
    s->StopAll();
    EXPECT_TRUE(s->voiceEvents().empty());
}

TEST_F(SoundFixture, HeadlessOutputShowsTheVoiceAtItsFrame) {
    const fs::path wav = dir_ / "out.wav";
    ASSERT_TRUE(media_.mixer().OpenWavSink(wav.string()));
    auto s = Make();
    Frames(*s, 10);
    ASSERT_EQ(s->PlayVoice("AKI0001"), VoicePlay::kPlayed);
    Frames(*s, 10);
    media_.mixer().CloseWavSink();
    auto bytes = ReadWholeFile(wav);
    ASSERT_TRUE(bytes);
    PcmAudio out;
    ASSERT_TRUE(ParseWav(*bytes, &out, nullptr));
    // Twenty frames of 16 ms are 320 ms, 14112 stereo frames at 44100 Hz; the voice starts after
    // ten of them, at frame 7056.
    ASSERT_EQ(out.samples.size(), size_t{2 * (44100 * 320 / 1000)});
    size_t first = 0;
    while (first < out.samples.size() && out.samples[first] == 0) ++first;
    EXPECT_EQ(first / 2, size_t{44100 * 160 / 1000});  // ten frames of 16 ms
    // Full volumes: 255 x 255 / 256 = 254 after the master volume.
    EXPECT_EQ(out.samples[first], (1000 * AudioMixer::VolumeGain(254)) >> 16);
}

TEST_F(SoundFixture, StreamedMusicPlaysFadesAndHonoursThePlayOnceFlag) {
    // Track 1: a looping WADY entry of five seconds at 8 kHz with a constant level; track 2 is not
    // music at all.
    std::vector<int16_t> level(8000 * 5, 4096);
    // Eight thousand frames at 8 kHz put the loop end at one second of the five-second level.
    WadyEncodeOptions o;
    o.channels = 1;
    o.sampleRate = 8000;
    o.loopEndFrame = 8000;
    auto archive = BuildArchive(ArchiveKind::kMusic,
                                {{"M01", EncodeWady(level, o)}, {"M02", {'O', 'g', 'g', 'S'}}});
    ASSERT_TRUE(archive);
    ASSERT_TRUE(WriteFileAtomically(dir_ / "vt_bgm.vlt", *archive));
    archives_.OpenArchives(dir_);
    ASSERT_TRUE(archives_.MusicArchivePresent());
    ResourceLoader loader(archives_, media_, dir_);
    auto s = Make();
    s->SetGameData(&archives_, &loader, dir_);

    // Track 2 holds no WADY data, so no handle is made, yet currentTrack still records 2.
    s->PlayMusic(2);
    EXPECT_EQ(s->musicHandle(), -1);
    EXPECT_EQ(s->currentTrack(), 2);

    const fs::path wav = dir_ / "music.wav";
    ASSERT_TRUE(media_.mixer().OpenWavSink(wav.string()));
    vars_.SetS(17, 1);  // play once: silence after the loop point
    s->PlayMusic(1);
    ASSERT_GE(s->musicHandle(), 0);
    // 125 frames of 16 ms are 2000 ms; with S17 set the track plays through once, so 0.5 s carries
    // the level and 1.5 s, past the loop end, is silent.
    Frames(*s, 125);  // two seconds
    media_.mixer().CloseWavSink();
    PcmAudio out;
    auto bytes = ReadWholeFile(wav);
    ASSERT_TRUE(bytes && ParseWav(*bytes, &out, nullptr));
    auto at = [&](double seconds) { return out.samples[2 * size_t(seconds * 44100)]; };
    EXPECT_GT(at(0.5), 3000);  // full volumes: 54.2 dB - 255 x 255 / 12 = 0.02 dB
    EXPECT_EQ(at(1.5), 0);

    // A fade step of 100 a frame passes 1000 on the tenth frame: the handle survives 9 frames and
    // is gone after 11.
    s->FadeOutMusic(100);  // 100, 200, ... past 1000 after ten frames
    EXPECT_EQ(s->currentTrack(), 0);
    Frames(*s, 9);
    EXPECT_GE(s->musicHandle(), 0);
    Frames(*s, 2);
    EXPECT_EQ(s->musicHandle(), -1);
}

TEST(AudioMixer, VolumeCurveLoopsAndStreams) {
    // VolumeGain maps 0 to 255 onto a 16.16 gain with 255 at unity (65536) and 128 at about a
    // quarter; AttenuationGain takes a value in hundredths of a decibel, so 600 gives about half.
    EXPECT_EQ(AudioMixer::VolumeGain(0), 0);
    EXPECT_EQ(AudioMixer::VolumeGain(255), 65536);
    EXPECT_NEAR(AudioMixer::VolumeGain(128), 16513, 1);
    EXPECT_EQ(AudioMixer::AttenuationGain(9999), 0);
    EXPECT_NEAR(AudioMixer::AttenuationGain(600), 32845, 2);  // -6 dB

    AudioMixer m;
    PcmAudio ramp;
    ramp.channels = 1;
    ramp.sampleRate = AudioMixer::kRate;
    for (int i = 0; i < 4; ++i) ramp.samples.push_back(static_cast<int16_t>(100 * (i + 1)));
    const int h = m.AddPcm(ramp);
    // A count of 3 plays the four-sample mono ramp repeatedly: frame 5 wraps back to 100, and each
    // sample is copied to both output channels.
    m.Start(h, 3);
    std::vector<int16_t> out(2 * 7);
    m.Mix(out.data(), 7);
    EXPECT_EQ(out, (std::vector<int16_t>{100, 100, 200, 200, 300, 300, 400, 400, 100, 100, 200, 200,
                                         300, 300}));
    // A count of 1 plays the ramp once; frames after its fourth are zero and the handle stops
    // playing.
    m.Start(h, 1);
    m.Mix(out.data(), 7);
    EXPECT_EQ(out[6], 400);
    EXPECT_EQ(out[8], 0);
    EXPECT_EQ(m.IsPlaying(h), 0);

    // Streamed music plays the decoder's samples at the output rate.
    struct Source : AudioSource {
        WadyDecoder d;
        int channels() const override { return 1; }
        int sampleRate() const override { return AudioMixer::kRate; }
        size_t Read(int16_t* o, size_t f) override { return d.Read(o, f); }
    };
    auto src = std::make_shared<Source>();
    std::vector<int16_t> music(AudioMixer::kRate * 5);
    for (size_t i = 0; i < music.size(); ++i) music[i] = static_cast<int16_t>((i % 200) * 50);
    WadyEncodeOptions o;
    o.channels = 1;
    auto file = EncodeWady(music, o);
    ASSERT_TRUE(src->d.Open(file, nullptr));
    WadyHeader header;
    std::vector<int16_t> decoded;
    ASSERT_TRUE(DecodeWadyOnce(file, &header, &decoded, nullptr));
    const int sh = m.AddStream(src);
    m.Start(sh, 1);
    std::vector<int16_t> mixed(2 * 3000);
    m.Mix(mixed.data(), 3000);
    // The mixed left channel must match a one-shot decode sample for sample, since source and
    // output share the mixer rate.
    for (size_t i = 0; i < 3000; ++i) ASSERT_EQ(mixed[2 * i], decoded[i]) << i;
}

// Volume steps of a playing sound glide over one game frame; a fade-out follows the volume curve.
TEST(AudioMixer, VolumeChangesGlideAndFadesFollowTheCurve) {
    AudioMixer m;
    PcmAudio level;
    level.channels = 2;
    level.sampleRate = AudioMixer::kRate;
    level.samples.assign(size_t(AudioMixer::kRate) * 2, 10000);
    const int h = m.AddPcm(level);
    // The volume of a handle that is not playing changes at once, so the first mixed frame is
    // already silent.
    m.SetVolume(h, 0);  // not playing yet: taken at once
    m.Start(h, 3);
    std::vector<int16_t> out(2 * 4000);
    m.Mix(out.data(), 1);
    EXPECT_EQ(out[0], 0);

    // On a playing handle the change glides over kGlideFrames: the midpoint is near 5000 and the
    // level reaches 10000 at the glide's end.
    m.SetVolume(h, 255);
    const size_t g = AudioMixer::kGlideFrames;
    m.Mix(out.data(), 2 * g);
    EXPECT_EQ(out[0], 0);
    EXPECT_NEAR(out[2 * (g / 2)], 5000, 20);
    EXPECT_EQ(out[2 * g], 10000);
    EXPECT_EQ(out[2 * (2 * g - 1)], 10000);

    // 33 ms at 44100 Hz is 1455.3 frames, cut to 1455 by integer division.
    const int frames = 33 * AudioMixer::kRate / 1000;  // 1455
    m.FadeOutAndDelete(h, 33);
    EXPECT_EQ(m.IsPlaying(h), 0);
    // The fading handle stops counting as playing but stays in the mixer until the fade ends;
    // halfway, half the volume gives a quarter of the gain (2500), and at the end the handle is
    // deleted.
    EXPECT_EQ(m.Count(), 1);
    m.Mix(out.data(), 4000);
    EXPECT_EQ(out[0], 10000);
    EXPECT_NEAR(out[2 * (frames / 2)], 2500, 10);  // half the volume: a quarter of the gain
    EXPECT_EQ(out[2 * frames], 0);
    EXPECT_EQ(m.Count(), 0);
}

}  // namespace
}  // namespace velt
