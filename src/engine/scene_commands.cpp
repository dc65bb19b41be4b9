// The script commands of the scene: backgrounds, sprites, objects, overlay and face, transitions,
// rules, shakes. Each handler reads its operands, calls the scene and answers how the
// interpreter goes on. The handlers are registered with the engine's own scene bound; a test
// that brings a fake scene gets none of them.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "scene/scene.h"

namespace velt {

namespace {

// Record kinds of the scene commands.
constexpr uint8_t kBackground = 16;  // BG, GRA
constexpr uint8_t kBackgroundKeep = 17;
constexpr uint8_t kSprites = 18;
constexpr uint8_t kClearSprites = 19;  // CLRS, CLRB
constexpr uint8_t kCrossFade = 24;     // XFADE
constexpr uint8_t kShake = 35;
constexpr uint8_t kBring = 43;
constexpr uint8_t kMask = 46;
constexpr uint8_t kOverlay = 56;
constexpr uint8_t kObjectSet = 59;
constexpr uint8_t kObjectDelete = 60;
constexpr uint8_t kObjectAnimate = 61;  // OBJ_IN, OBJ_OUT, OBJ_MOV
constexpr uint8_t kMakeMask = 68;
constexpr uint8_t kFace = 71;
constexpr uint8_t kVsync = 72;
constexpr uint8_t kObjectFields = 73;  // OBJ
constexpr uint8_t kScroll = 75;
constexpr uint8_t kUpdate = 79;
constexpr uint8_t kSpriteIn = 80;
constexpr uint8_t kSpriteOut = 81;
constexpr uint8_t kSpriteMove = 82;
constexpr uint8_t kSpritePosition = 85;
constexpr uint8_t kMaskFade = 86;
constexpr uint8_t kFreeSprite = 87;  // CHAR
constexpr uint8_t kFreeSpriteDelete = 88;
constexpr uint8_t kMemoryClear = 89;
constexpr uint8_t kSpriteOpacity = 93;
constexpr uint8_t kSpriteZoom = 94;
constexpr uint8_t kBackgroundZoom = 99;
constexpr uint8_t kLayoutValues = 104;

// Engine words and configuration values read here.
constexpr size_t kEffectsInFastForward = 3;  // S3
constexpr size_t kShortenEffects = 62;       // G62
constexpr int kShortenedEffect = 4;

bool FastForward(Engine& engine) {
    return engine.state().skipMode != 0;
}

// A picture change that may have started a transition: the interpreter goes on at once, or only
// after the next frame is drawn (a running transition holds it anyway; effect 4 starts none).
CommandOutcome AfterPicture(CommandCall& call, TransitionStart start) {
    return start == TransitionStart::kAfterNextFrame ? call.Stop() : call.GoOn();
}

CommandOutcome Background(CommandCall& call, Scene& scene) {
    Engine& engine = call.engine;
    int effect = call.U8();
    const std::string name = call.String();
    if (engine.state().gameMode == mode::kRoll) {
        engine.gameModes().RollPicture(name);
        return call.Stop();
    }
    engine.messageWindow().ClearNamePlate();
    if (effect != 0 && engine.vars().G(kShortenEffects) != 0 &&
        engine.vars().S(kEffectsInFastForward) == 0)
        effect = kShortenedEffect;
    scene.SetBackground(name, effect, call.record.kind == kBackgroundKeep);
    return effect == 0 ? call.GoOn() : call.StopAndBreak();
}

CommandOutcome Sprites(CommandCall& call, Scene& scene) {
    const int effect = call.U8();
    const int count = call.U8();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::string name = call.String();
        if (!call.ops.ok()) break;  // a record cut short lists fewer names
        names.push_back(std::move(name));
    }
    call.engine.messageWindow().ClearNamePlate();
    scene.SetSpriteCommandLine(call.record.line);
    return AfterPicture(call, scene.SetSprites(names, effect));
}

CommandOutcome ClearSprites(CommandCall& call, Scene& scene) {
    const int effect = call.U8();
    return AfterPicture(call, scene.ClearSprites(effect));
}

CommandOutcome SlideSprite(CommandCall& call, Scene& scene) {
    const int kind = call.record.kind - kSpriteIn;  // 0 in, 1 out, 2 move
    const int slot = call.U8();
    const int duration = call.I16();
    const int x = call.I16();
    const int y = call.I16();
    scene.SlideSprite(kind, slot, duration, x, y);
    return call.Stop();
}

CommandOutcome SpritePosition(CommandCall& call, Scene& scene) {
    const int slot = call.U8();
    const int x = call.I16();
    const int y = call.I16();
    scene.MoveSprite(slot, x, y);
    return call.Credit();
}

CommandOutcome FreeSprite(CommandCall& call, Scene& scene) {
    const int slot = call.U8();
    const std::string name = call.String();
    const int x = call.I16();
    const int y = call.I16();
    scene.PlaceFreeSprite(slot, name, x, y);
    return call.Credit();
}

CommandOutcome FreeSpriteDelete(CommandCall& call, Scene& scene) {
    const int slot = call.U8();
    scene.RemoveFreeSprite(slot);
    return call.Credit();
}

CommandOutcome SpriteOpacity(CommandCall& call, Scene& scene) {
    const int slot = call.U8();
    const int opacity = call.U8();
    scene.SetSpriteOpacity(slot, opacity);
    return call.Credit();
}

CommandOutcome SpriteZoom(CommandCall& call, Scene& scene) {
    const int slot = call.U8();
    const int zoom = call.I16();
    scene.SetSpriteZoom(slot, zoom);
    return call.Credit();
}

CommandOutcome Bring(CommandCall& call, Scene& scene) {
    const int mode = call.U8();
    const int count = call.U8();
    std::vector<int> values;
    for (int i = 0; i < count; ++i) {
        const int v = call.U8();
        if (!call.ops.ok()) break;
        values.push_back(v);
    }
    scene.Bring(mode, values);
    return call.GoOn();
}

CommandOutcome LayoutValues(CommandCall& call, Scene& scene) {
    const int table = call.U8();
    std::vector<int> values;
    if (table != 3) {
        const int count = call.U8();
        for (int i = 0; i < count; ++i) {
            const int v = call.I16();
            if (!call.ops.ok()) break;
            values.push_back(v);
        }
    }
    scene.SetLayoutValues(table, static_cast<int>(values.size()), values);
    return call.GoOn();
}

CommandOutcome BackgroundZoom(CommandCall& call, Scene& scene) {
    const int zoom = call.I16();
    const int duration = call.I16();
    const int x = call.I16();
    const int y = call.I16();
    scene.ZoomBackground(zoom, duration, x, y);
    return duration == 0 ? call.Credit() : call.GoOn();
}

CommandOutcome Scroll(CommandCall& call, Scene& scene) {
    const std::string name = call.String();
    const int direction = call.U8();
    const int speed = call.U8();
    scene.ScrollPicture(name, direction, speed);
    return call.GoOn();
}

CommandOutcome Overlay(CommandCall& call, Scene& scene) {
    const int effect = call.U8();
    const std::string name = call.String();
    return AfterPicture(call, scene.SetOverlay(name, effect));
}

CommandOutcome Face(CommandCall& call, Scene& scene) {
    const int effect = call.U8();
    const std::string name = call.String();
    const TransitionStart start = scene.SetFacePicture(name, effect);
    if (effect == 0) return call.Credit();
    return AfterPicture(call, start);
}

CommandOutcome ObjectSet(CommandCall& call, Scene& scene) {
    const int slot = call.U8();
    const std::string name = call.String();
    const int x = call.I16();
    const int y = call.I16();
    scene.SetObject(slot, name, x, y);
    return call.Credit();
}

CommandOutcome ObjectDelete(CommandCall& call, Scene& scene) {
    const int slot = call.U8();
    scene.DeleteObject(slot);
    return call.Credit();
}

CommandOutcome ObjectAnimate(CommandCall& call, Scene& scene) {
    const int kind = call.U8();  // 0 in, 1 out, 2 move
    const int slot = call.U8();
    const int duration = call.I16();
    const int x = call.I16();
    const int y = call.I16();
    scene.AnimateObject(kind, slot, duration, x, y);
    return call.GoOn();
}

CommandOutcome ObjectFields(CommandCall& call, Scene& scene) {
    const int count = call.U8();
    if (count < 1) return call.GoOn();
    // Literal numbers are numbers here (not random draws) for the slot and the fields alike.
    const int slot = call.Value();
    std::vector<int> values;
    for (int i = 1; i < count; ++i) {
        const int v = call.Value();
        if (!call.ops.ok()) break;
        values.push_back(v);
    }
    scene.SetObjectFields(slot, values);
    return call.GoOn();
}

CommandOutcome MemoryClear(CommandCall& call) {
    call.engine.scene().RefreshSceneMemory();
    call.engine.sound().ReleaseBackgroundVoices();
    return call.GoOn();
}

CommandOutcome Update(CommandCall& call, Scene& scene) {
    const int effect = call.U8();
    scene.StartTransition(effect);
    return call.Stop();
}

CommandOutcome Mask(CommandCall& call, Scene& scene) {
    const std::string name = call.String();  // -1: release the rule
    scene.LoadRule(name);
    return call.GoOn();
}

CommandOutcome MakeMask(CommandCall& call, Scene& scene) {
    const int type = call.U8();
    scene.MakeRulePattern(type);
    return call.GoOn();
}

CommandOutcome MaskFade(CommandCall& call, Scene& scene) {
    const int duration = call.I16();
    const std::string name = call.String();
    if (FastForward(call.engine)) return call.GoOn();
    scene.MaskFade(duration, name);
    return call.Stop();
}

CommandOutcome Shake(CommandCall& call, Scene& scene) {
    const int kind = call.U8();
    const int amplitude = call.I16();
    const int duration = call.I16();
    scene.Shake(kind, amplitude, duration);
    return call.GoOn();
}

CommandOutcome Vsync(CommandCall& call) {
    call.engine.state().stepCredit = 0;
    return call.StopAndBreak();
}

}  // namespace

void RegisterSceneCommands(CommandRegistry& commands, Scene& scene) {
    PartCommands<Scene> r(commands, scene);
    r.Set(kBackground, Background);
    r.Set(kBackgroundKeep, Background);
    r.Set(kSprites, Sprites);
    r.Set(kClearSprites, ClearSprites);
    r.Set(kCrossFade, [](CommandCall& call) { return call.GoOn(); });
    r.Set(kShake, Shake);
    r.Set(kBring, Bring);
    r.Set(kMask, Mask);
    r.Set(kOverlay, Overlay);
    r.Set(kObjectSet, ObjectSet);
    r.Set(kObjectDelete, ObjectDelete);
    r.Set(kObjectAnimate, ObjectAnimate);
    r.Set(kMakeMask, MakeMask);
    r.Set(kFace, Face);
    r.Set(kVsync, Vsync);
    r.Set(kObjectFields, ObjectFields);
    r.Set(kScroll, Scroll);
    r.Set(kUpdate, Update);
    r.Set(kSpriteIn, SlideSprite);
    r.Set(kSpriteOut, SlideSprite);
    r.Set(kSpriteMove, SlideSprite);
    r.Set(kSpritePosition, SpritePosition);
    r.Set(kMaskFade, MaskFade);
    r.Set(kFreeSprite, FreeSprite);
    r.Set(kFreeSpriteDelete, FreeSpriteDelete);
    r.Set(kMemoryClear, MemoryClear);
    r.Set(kSpriteOpacity, SpriteOpacity);
    r.Set(kSpriteZoom, SpriteZoom);
    r.Set(kBackgroundZoom, BackgroundZoom);
    r.Set(kLayoutValues, LayoutValues);
}

}  // namespace velt
