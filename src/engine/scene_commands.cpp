// The script commands of the scene: backgrounds, sprites, objects, overlay and face, transitions,
// rules, shakes. Each handler reads its operands, calls the scene and answers how the
// interpreter goes on. The handlers are registered with the engine's own scene bound; a test
// that brings a fake scene gets none of them.
#include <string>
#include <vector>

#include "engine/engine.h"
#include "scene/scene.h"
#include "script/state_words.h"

namespace velt {

namespace {

// Background uses this in place of any nonzero effect while shortened effects are on.
constexpr int kShortenedEffect = 4;

bool FastForward(Engine& engine) {
    // Any nonzero skip mode counts as fast-forward.
    return engine.state().skipMode != 0;
}

// A picture change that may have started a transition: the interpreter goes on at once, or only
// after the next frame is drawn (a running transition holds it anyway; effect 4 starts none).
CommandOutcome AfterPicture(CommandCall& call, TransitionStart start) {
    return start == TransitionStart::kAfterNextFrame ? call.Stop() : call.GoOn();
}

// Both BG and its keeping variant come here; the record kind tells them apart when the scene is
// called. In roll mode, the picture goes to the roll instead, and the name plate is left alone.
CommandOutcome Background(CommandCall& call, Scene& scene) {
    Engine& engine = call.engine;
    int effect = call.U8();
    const std::string name = call.String();
    if (engine.state().gameMode == mode::kRoll) {
        engine.rollMode().RollPicture(name);
        return call.Stop();
    }
    engine.messageWindow().ClearNamePlate();
    // Effect 0 is never replaced. A nonzero effect becomes the shortened one when the global
    // shorten word is set and the fast-forward effects word is 0.
    if (effect != 0 && engine.vars().G(gword::kShortenEffects) != 0 &&
        engine.vars().S(sword::kEffectsInFastForward) == 0)
        effect = kShortenedEffect;
    scene.SetBackground(name, effect, call.record.kind == cmd::kBgKeep);
    // An instant change lets the interpreter go on; any other effect answers StopAndBreak.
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
    // The command's source line is given to the scene before the sprites change.
    scene.SetSpriteCommandLine(call.record.line);
    return AfterPicture(call, scene.SetSprites(names, effect));
}

CommandOutcome ClearSprites(CommandCall& call, Scene& scene) {
    const int effect = call.U8();
    return AfterPicture(call, scene.ClearSprites(effect));
}

CommandOutcome SlideSprite(CommandCall& call, Scene& scene) {
    // The three slide commands share this handler, and their kind is the offset from kInSpr.
    // cmd::kInSpr, kOutSpr and kMovSpr must therefore stay consecutive in that order.
    const int kind = call.record.kind - cmd::kInSpr;  // 0 in, 1 out, 2 move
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

// Up to count byte values are read, stopping at the first failed read. The scene gets the mode and
// whatever values were read.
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
    // Table 3 carries no count and no values, so it reaches the scene with an empty list. Other
    // tables pass the number of values actually read, which can be below the stored count.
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
    // A duration of 0 is an instant zoom and answers Credit; a timed zoom answers GoOn.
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
    // Effect 0 answers Credit whatever the scene reports. Other effects follow AfterPicture like
    // the other picture changes.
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
    // The count includes the slot: count 3 reads the slot and two field values. A count of 0 reads
    // nothing more and leaves the scene untouched.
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
    // This works through the engine's own scene rather than a bound one, and it also releases the
    // sound's background voices.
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
    // Both operands are read even when fast-forwarding skips the fade and the interpreter goes on
    // at once.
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
    // The state's step credit is cleared before the interpreter stops and breaks.
    call.engine.state().stepCredit = 0;
    return call.StopAndBreak();
}

}  // namespace

// MANPU and OBJECT: a manga symbol (name) on a group slot; the empty name ends the slot's symbol.
CommandOutcome MangaSymbol(CommandCall& call, Scene& scene) {
    // The name comes before the slot in this record, the reverse of the slot-first object and
    // sprite commands.
    const std::string name = call.String();
    const int slot = call.U8();
    scene.StartMangaSymbol(name, slot);
    return call.GoOn();
}

void RegisterSceneCommands(CommandRegistry& commands, Scene& scene) {
    // Every handler is bound to the given scene through PartCommands. Handlers that take only the
    // call, such as MemoryClear, Vsync and the XFade lambda, do not use it.
    PartCommands<Scene> r(commands, scene);
    r.Set(cmd::kBg, Background);
    r.Set(cmd::kBgKeep, Background);
    r.Set(cmd::kSpr, Sprites);
    r.Set(cmd::kClrs, ClearSprites);
    // XFade is accepted and does nothing but let the interpreter go on.
    r.Set(cmd::kXFade, [](CommandCall& call) { return call.GoOn(); });
    r.Set(cmd::kShake, Shake);
    r.Set(cmd::kBring, Bring);
    r.Set(cmd::kMask, Mask);
    r.Set(cmd::kOvr, Overlay);
    r.Set(cmd::kObjSet, ObjectSet);
    r.Set(cmd::kObjDel, ObjectDelete);
    r.Set(cmd::kObjMove, ObjectAnimate);
    r.Set(cmd::kMakeMask, MakeMask);
    r.Set(cmd::kFace, Face);
    r.Set(cmd::kVsync, Vsync);
    r.Set(cmd::kObj, ObjectFields);
    r.Set(cmd::kScroll, Scroll);
    r.Set(cmd::kUpdate, Update);
    r.Set(cmd::kInSpr, SlideSprite);
    r.Set(cmd::kOutSpr, SlideSprite);
    r.Set(cmd::kMovSpr, SlideSprite);
    r.Set(cmd::kPosSpr, SpritePosition);
    r.Set(cmd::kMFade, MaskFade);
    r.Set(cmd::kChar, FreeSprite);
    r.Set(cmd::kDelChar, FreeSpriteDelete);
    r.Set(cmd::kMemClr, MemoryClear);
    r.Set(cmd::kTransSpr, SpriteOpacity);
    r.Set(cmd::kZoomSpr, SpriteZoom);
    r.Set(cmd::kBgZoom, BackgroundZoom);
    r.Set(cmd::kSetSpr, LayoutValues);
    r.Set(cmd::kManpu, MangaSymbol);
}

}  // namespace velt
