#include "engine/sound_commands.h"

#include "engine/engine.h"
#include "engine/script_commands.h"
#include "script/state_words.h"
#include "sound/sound.h"
#include "text/message_window.h"

namespace velt {
namespace {

constexpr int kAllLoopSlots = 255;

// The voice: not played in fast-forward, but always recorded as the last voice (the replay
// button uses it) and in the page's voice list (the backlog entry and the save keep it). Events
// queued before the voice belong to no voice and are dropped.
void Cv(CommandCall& call, Sound& sound) {
    const std::string name = call.String();
    sound.voiceEvents().Clear();
    if (call.engine.state().skipMode == 0) {
        sound.MarkVoiceStart();
        sound.PlayVoice(name);
    }
    sound.SetLastVoice(name, static_cast<int>(call.record.line) - 1,
                       call.engine.PlayKind() != play_kind::kNone);
    if (TextWindow* window = call.engine.parts().window) window->text().AddPageVoice(name);
}

void Se(CommandCall& call, Sound& sound) {
    const std::string name = call.String();
    if (call.engine.state().windowActive != 0 ||
        call.engine.vars().G(gword::kSoundWhileInactive) != 0)
        sound.PlayEffect(name);
}

void SeLoop(CommandCall& call, Sound& sound) {
    std::string name = call.String();
    const int slot = call.U8();
    if (name == "0") name.clear();
    sound.PlayLoopEffect(name, slot);
}

void SeOff(CommandCall& call, Sound& sound) {
    const int slot = call.U8();
    sound.StopLoopEffect(slot);
    if (slot == kAllLoopSlots) sound.StopEffect();
}

void LpSeFadeIn(CommandCall& call, Sound& sound) {
    const std::string name = call.String();
    const int duration = call.I16();
    const int slot = call.U8();
    sound.FadeInLoopEffect(name, slot, duration);
}

void LpSeFadeOut(CommandCall& call, Sound& sound) {
    const int duration = call.I16();
    const int slot = call.U8();
    sound.FadeOutLoopEffect(slot, duration);
}

void LpSeCrossFade(CommandCall& call, Sound& sound) {
    const std::string name = call.String();
    const int duration = call.I16();
    sound.CrossFadeLoopEffect(name, duration);
}

void Music(CommandCall& call, Sound& sound) {
    const int n = call.I16();
    if (n >= 0) {
        sound.PlayMusic(n);
    } else {
        call.engine.vars().SetS(sword::kMusicTrack, 0);
        sound.FadeOutMusic(-n);
    }
}

void BgCv(CommandCall& call, Sound& sound) {
    sound.PlayBackgroundVoice(call.String());
}

void Multi(CommandCall& call, Sound& sound) {
    sound.PlayMultiSound(call.String());
}

// time, kind, then by kind: T name slot effect; B name effect; S name; M name slot; F name.
void Sync(CommandCall& call, Sound& sound) {
    VoiceEvent e;
    e.time = call.I16();
    e.kind = call.U8();
    switch (e.kind) {
        case VoiceEvent::kSprite:
            e.name = call.String();
            e.v1 = call.I16();
            e.v2 = call.I16();
            break;
        case VoiceEvent::kBackground:
        case VoiceEvent::kSymbol:
            e.name = call.String();
            e.v1 = call.I16();
            break;
        case VoiceEvent::kSound:
        case VoiceEvent::kFace:
            e.name = call.String();
            break;
        case VoiceEvent::kNone:
        case VoiceEvent::kWait:
            break;
        default:
            return;  // not a kind the compiler writes
    }
    sound.voiceEvents().Add(std::move(e));
}

}  // namespace

void RegisterSoundCommands(CommandRegistry& commands, Sound& sound) {
    // Every sound command goes on at once.
    auto WithSound = [&sound](void (*body)(CommandCall&, Sound&)) -> CommandHandler {
        return [body, &sound](CommandCall& call) {
            body(call, sound);
            return call.GoOn();
        };
    };
    commands.Set(cmd::kCv, WithSound(Cv));
    commands.Set(cmd::kSe, WithSound(Se));
    commands.Set(cmd::kSeLoop, WithSound(SeLoop));
    commands.Set(cmd::kSeOff, WithSound(SeOff));
    commands.Set(cmd::kLpSeFi, WithSound(LpSeFadeIn));
    commands.Set(cmd::kLpSeFo, WithSound(LpSeFadeOut));
    commands.Set(cmd::kLpSeXf, WithSound(LpSeCrossFade));
    commands.Set(cmd::kMusic, WithSound(Music));
    commands.Set(cmd::kBgCv, WithSound(BgCv));
    commands.Set(cmd::kMulti, WithSound(Multi));
    commands.Set(cmd::kSync, WithSound(Sync));
}

}  // namespace velt
