// The scene layers: background, sprite group and free sprites, objects, overlay, face picture and
// the blocking slides and scrolls.
#include <algorithm>
#include <cstring>

#include "base/sjis.h"
#include "scene/pixel_routines.h"
#include "scene/scene.h"
#include "script/state_words.h"
#include "script/variables.h"

namespace velt {

namespace {

// First layout entry of a group of n sprites.
int LayoutBase(int n) {
    // Group n's entries start at n * (n - 1) / 2, the same offset SetLayoutValues writes at. Three
    // sprites read entries 3, 4 and 5, five sprites entries 10 to 14. The clamp keeps any n inside
    // the table, and both 0 and 1 start at entry 0.
    static constexpr int kBase[] = {0, 0, 1, 3, 6, 10};
    return kBase[std::clamp(n, 0, 5)];
}

// Splits "picture@symbol": the first "@" after the first byte that is not the second byte of a
// double-byte character.
std::pair<std::string, std::string> SplitSymbol(const std::string& name) {
    // A lead byte followed by another byte skips that byte, so an "@" that is the second byte of a
    // double-byte character never splits. A lead byte in the last position is read as a plain
    // byte. An "@" at index 0 does not split, and only the first qualifying "@" counts:
    // "CH01@SWEAT@X" gives "CH01" and "SWEAT@X".
    for (size_t i = 0; i < name.size(); ++i) {
        const auto b = static_cast<uint8_t>(name[i]);
        if (IsSjisLeadByte(b) && i + 1 < name.size()) {
            ++i;
            continue;
        }
        if (b == '@' && i >= 1) return {name.substr(0, i), name.substr(i + 1)};
    }
    return {name, ""};
}

// A mouse button held now or pressed since the last look (a quick click may already be over).
bool ButtonPressedSince(MediaLayer& media) {
    // The button state catches a button still held, and the down edges catch a click already
    // released. Release edges and edges of other devices do not count.
    bool pressed = media.GetMouseButtons() != 0;
    for (const InputEdge& edge : media.TakeInputEdges())
        pressed = pressed || (edge.device == InputEdge::Device::kMouse && edge.down);
    return pressed;
}

}  // namespace

Scene::Scene(MediaLayer& media, VariableStore& vars, GameState& state,
             const InstallationSettings& settings, ImageSource images, const SetTables& tables,
             SceneErrorSink errors)
    : media_(media),
      vars_(vars),
      state_(state),
      settings_(settings),
      images_(images),
      tables_(tables),
      errors_(errors),
      cache_(media, vars, images, errors),
      x0_(state.screenOffsetX),
      y0_(state.screenOffsetY),
      symbols_(media, {}),
      animations_(media, vars, state) {
    // A 1x1 render image kept for the scene's whole life; the destructor deletes it.
    probe_ = media_.CreateRenderImage(1, 1, false);
    // These links let the manga symbols load pictures, report errors, switch the background
    // tremble and find group sprites through this scene's own state.
    MangaSymbolLinks& l = symbols_.links();
    l.loadPicture = images_;
    l.report = errors_;
    l.tremble = [this](bool on) { symbolTremble_ = on; };
    l.sprite = [this](int slot) { return GroupSpriteGeometry(slot); };
    // The same test SlideSprite and AnimateObject use to shorten their steps.
    l.skipEffects = [this] { return FastForward() || vars_.G(gword::kShortenEffects) != 0; };
    // Default hooks. hooks() hands out a reference, so the owner can replace any of them after
    // construction.
    hooks_.attachMangaSymbol = [this](int slot, const std::string& name) {
        symbols_.Start(name, slot, false);
    };
    hooks_.drawMangaSymbols = [this](int layer) { symbols_.Draw(layer, x0_, y0_); };
    hooks_.drawFullScreenAnimation = [this] {
        return animations_.DrawFullScreen(x0_, y0_, W(), H());
    };
    // Only mode 5 draws here, moved by both the screen and the background shake offsets. Other
    // modes draw nothing through this default.
    hooks_.drawBackgroundAnimation = [this](int mode) {
        if (mode == 5) animations_.DrawBackground(x0_ + sx_ + bx_, y0_ + sy_ + by_, W(), H());
    };
    animations_.links().report = errors_;
}

// Gives nothing while free sprites are in use, for a slot outside the group, or for an empty slot.
// The motion offsets are 24.8 fixed-point words, so an offset word of 2560 moves the anchor by 10
// pixels. Only the first part (pictures[1]) is reported.
std::optional<SymbolSpriteGeometry> Scene::GroupSpriteGeometry(int slot) const {
    if (slot < 0 || slot >= kGroupSlots || spriteCount_ < 0) return std::nullopt;
    const Sprite& s = sprites_[static_cast<size_t>(slot)];
    if (s.pictureCount <= 0) return std::nullopt;
    SymbolSpriteGeometry g;
    g.x = s.x + S(sword::kSpriteOffsetX + slot) / 256;
    g.y = s.y + S(sword::kSpriteOffsetY + slot) / 256;
    g.bodyWidth = s.width;
    if (s.pictureCount > 1) {
        // spriteParts() is reached through a const_cast because this method is const.
        const ImagePool& parts = const_cast<GraphicsCache&>(cache_).spriteParts();
        if (const PoolSlot* part = parts.slot(s.pictures[1])) {
            g.hasPart = true;
            g.partX = s.partOffsets[1][0];
            g.partY = s.partOffsets[1][1];
            g.partWidth = part->width;
            g.partHeight = part->height;
        }
    }
    return g;
}

// The transition is finished before the rule buffers are deleted, and the sprite and background
// pools are freed last.
Scene::~Scene() {
    ReleaseBackgroundPictures();
    ReleaseZoom();
    for (Object& o : objects_)
        if (o.image >= 0) media_.DeleteImage(o.image);
    if (overlay_.image >= 0) media_.DeleteImage(overlay_.image);
    if (overlay_.colour >= 0) media_.DeletePixelBuffer(overlay_.colour);
    DeleteFaceImages();
    FinishTransition();
    if (transition_.rule >= 0) media_.DeletePixelBuffer(transition_.rule);
    if (transition_.ruleImage >= 0) media_.DeleteImage(transition_.ruleImage);
    if (capturePixels_ >= 0) media_.DeletePixelBuffer(capturePixels_);
    if (probe_ >= 0) media_.DeleteImage(probe_);
    cache_.spriteBodies().FreeAll();
    cache_.spriteParts().FreeAll();
    cache_.backgroundParts().FreeAll();
}

// A positive screen size in the game state wins over the installation setting, in each axis
// separately.
int Scene::W() const {
    return state_.screenWidth > 0 ? state_.screenWidth : settings_.screenWidth;
}
int Scene::H() const {
    return state_.screenHeight > 0 ? state_.screenHeight : settings_.screenHeight;
}
int Scene::S(size_t n) const {
    return vars_.S(n);
}
void Scene::SetS(size_t n, int value) {
    vars_.SetS(n, value);
}
bool Scene::FastForward() const {
    return state_.skipMode != 0;
}
void Scene::Report(std::string_view message) const {
    if (errors_) errors_(message);
}

// Without a hook the frame is composed and presented here, and it counts as never late.
int Scene::RunInlineFrame() {
    if (hooks_.runInlineFrame) return hooks_.runInlineFrame();
    ComposeFrame();
    media_.PresentFrame();
    return 0;
}

// Gives the sprite's top for its height. Mode 1 is the top edge. In mode 2, with H = 480, position
// 90, percent 100 and height 400, the top is 432 - 400 = 32. In any other mode the bottom edge is
// aligned plus the adjustment: with adjustment 0 that is 480 - 400 = 80.
int Scene::VerticalBase(int height) const {
    switch (settings_.spriteVerticalMode) {
        case 1:
            return 0;
        case 2:
            return settings_.spriteVerticalPosition * H() / 100 -
                   height * settings_.spriteVerticalPercent / 100;
        default:
            return H() + settings_.spriteVerticalAdjust - height;
    }
}

// ---------------------------------------------------------------- background

void Scene::ReleaseBackgroundPictures() {
    // base may be the same handle as owned, and it is cleared so it never names a deleted buffer.
    // A base held by the cache is left as it is.
    if (background_.image >= 0) media_.DeleteImage(background_.image);
    if (background_.owned >= 0) media_.DeletePixelBuffer(background_.owned);
    if (background_.base == background_.owned) background_.base = -1;
    background_.image = -1;
    background_.owned = -1;
}

void Scene::ReleaseZoom() {
    for (auto& e : background_.zoomCache) {
        if (e.buffer >= 0) media_.DeletePixelBuffer(e.buffer);
        e = {};
    }
    if (background_.work >= 0) media_.DeletePixelBuffer(background_.work);
    if (background_.workImage >= 0) media_.DeleteImage(background_.workImage);
    background_.work = -1;
    background_.workImage = -1;
}

// Sprites are cleared only when the group shows a picture or free sprites are in use. An empty
// name only records the name: the pictures stay and no transition starts.
TransitionStart Scene::SetBackground(std::string_view rawName, int effect, bool keepSprites) {
    if (!keepSprites) {
        bool any = false;
        for (int i = 0; i < kGroupSlots; ++i) any = any || sprites_[i].pictureCount > 0;
        if (spriteCount_ != 0 && (any || spriteCount_ < 0)) ClearAllSprites();
    }
    background_.name = std::string(rawName);
    if (rawName.empty()) return TransitionStart::kGoOn;
    // The raw name is kept in background_.name, and the substituted name is what gets loaded and
    // marked as seen.
    const std::string name = SubstituteVariant(rawName, tables_, vars_);

    // A solid colour or scroll screen from before is dropped first, and base is cleared when it
    // was that buffer.
    if (background_.owned >= 0) {
        if (background_.base == background_.owned) background_.base = -1;
        media_.DeletePixelBuffer(background_.owned);
        background_.owned = -1;
    }
    if (hooks_.markGraphicSeen) hooks_.markGraphicSeen(name);
    // A movie or frame-animation background stops, and the mode returns to plain before the new
    // picture is chosen.
    if (S(sword::kBgMode) == 4 || S(sword::kBgMode) == 5) {
        animations_.StopBackground();
        SetS(sword::kBgMode, 0);
    }

    // In zoom mode 2 a name starting with 'S' drops back to mode 0 and loads as a plain picture.
    if (S(sword::kBgMode) == 2 && !name.empty() && name[0] == 'S') SetS(sword::kBgMode, 0);
    if (S(sword::kBgMode) == 2) {
        // This returns false only for a set missing from the table, so no transition starts. A
        // missing picture still returns true.
        if (!SetBackgroundZoomed(name)) return TransitionStart::kGoOn;
    } else {
        const bool isSet = name[0] == '#';
        if (isSet && !FindSet(tables_.BackgroundLines(), name.substr(1), 10)) {
            Report("GRA:" + name + " がない");
            return TransitionStart::kGoOn;
        }
        SetBackgroundPlain(name);
        // After a plain load, modes 1 and 2 rebuild the zoom work picture (SetUpZoom sets mode 2).
        // Mode 3 frees the zoom and returns to 0. A picture that fails while in mode 1 is set to
        // mode 3 by SetBackgroundPlain and lands here, so the zoom ends.
        if (S(sword::kBgMode) == 1 || S(sword::kBgMode) == 2) {
            SetUpZoom();
        } else if (S(sword::kBgMode) == 3) {
            ReleaseZoom();
            SetS(sword::kBgMode, 0);
        }
    }
    return StartTransition(effect);
}

// Call it only after SetBackground has checked that a "#" set exists, because the set lookup below
// is dereferenced without a check.
void Scene::SetBackgroundPlain(const std::string& name) {
    Background& bg = background_;
    const int32_t tint = S(sword::kColourTint), negative = S(sword::kColourNegative);
    // A solid colour fills a new screen-sized buffer from 0xRRGGBB at full alpha. That buffer
    // becomes base, and it has no parts.
    if (const auto colour = SolidColour(name, false)) {
        if (bg.image >= 0) media_.DeleteImage(bg.image);
        bg.owned = media_.CreatePixelBuffer(W(), H());
        media_.FillPixelBuffer(bg.owned, (*colour >> 16) & 0xFF, (*colour >> 8) & 0xFF,
                               *colour & 0xFF, 255);
        bg.base = bg.owned;
        bg.image = cache_.MakeImage(bg.owned);
        bg.width = W();
        bg.height = H();
        bg.partCount = 0;
        return;
    }
    std::vector<std::string> lines;
    if (name[0] == '#') {
        lines = *FindSet(tables_.BackgroundLines(), name.substr(1), 10);
        // An empty set gets one empty line, so lines[0] always exists for the base load.
        if (lines.empty()) lines.push_back("");
    } else {
        lines.push_back(name);
    }
    // A set's first line is the base picture's name as a whole.
    const Graphic g = cache_.LoadGraphic(lines[0]);
    // A failed load leaves no background picture. Zoom modes 1 and 2 are set to 3 here, and
    // SetBackground then ends the zoom.
    if (!g.ok()) {
        if (bg.image >= 0) media_.DeleteImage(bg.image);
        bg.image = -1;
        bg.base = -1;
        bg.partCount = 0;
        if (S(sword::kBgMode) == 1 || S(sword::kBgMode) == 2) SetS(sword::kBgMode, 3);
        return;
    }
    // Remake the image when the picture changed, or when filters make an equal handle unsafe.
    const bool filtered = tint != 0 || (negative & 1);
    const bool changed =
        g.buffer != bg.base || bg.image < 0 || tint != baseTint_ || negative != baseNegative_;
    if (changed || filtered) {
        // A single picture that changed also acquires the empty name from the background part
        // pool.
        if (name[0] != '#' && changed) cache_.backgroundParts().Acquire("");
        if (bg.image >= 0) media_.DeleteImage(bg.image);
        bg.image = cache_.MakeImage(g.buffer);
        baseTint_ = tint;
        baseNegative_ = negative;
    }
    // base is the cache's buffer here, not `owned`, so ReleaseBackgroundPictures never deletes it.
    bg.base = g.buffer;
    bg.width = g.width;
    bg.height = g.height;
    bg.partCount = 0;
    // A part that fails AcquirePart takes no place. A set of 12 lines yields at most 9 parts,
    // counting only the ones that load.
    for (size_t i = 1; i < lines.size() && bg.partCount < kBackgroundParts; ++i) {
        const SetLine part = ParseSetLine(lines[i]);
        const int slot = cache_.backgroundParts().AcquirePart(part);
        if (slot < 0) continue;
        bg.parts[bg.partCount] = slot;
        bg.partOffsets[bg.partCount] = {part.x, part.y};
        ++bg.partCount;
    }
}

// Loads the zoom picture into bg.work with any set parts blended on. Set bases are kept in a
// four-entry cache, most recent first, and single pictures go straight to images_. This returns
// false only for a missing set.
bool Scene::SetBackgroundZoomed(const std::string& name) {
    Background& bg = background_;
    PixelBufferHandle picture = -1;
    std::vector<std::string> parts;
    if (name[0] == '#') {
        const auto lines = FindSet(tables_.BackgroundLines(), name.substr(1), 10);
        if (!lines) {
            Report("GRA:" + name + " がない");
            return false;
        }
        const std::string baseName = lines->empty() ? "" : UpperName((*lines)[0]);
        auto& cacheEntries = bg.zoomCache;
        auto hit = std::find_if(cacheEntries.begin(), cacheEntries.end(),
                                [&](const auto& e) { return e.buffer >= 0 && e.name == baseName; });
        // On a hit the entry is swapped with the front, so the former first entry takes the hit's
        // place rather than moving down by one.
        if (hit != cacheEntries.end()) {
            std::swap(*hit, cacheEntries[0]);
        } else {
            // On a miss the last entry's buffer is deleted, the others shift down, and the new
            // picture loads into entry 0. A failed load leaves entry 0 empty, so no picture is
            // found.
            if (cacheEntries[3].buffer >= 0) media_.DeletePixelBuffer(cacheEntries[3].buffer);
            for (int i = 3; i > 0; --i) cacheEntries[i] = cacheEntries[i - 1];
            cacheEntries[0] = {};
            const PixelBufferHandle loaded = images_ ? images_(baseName) : -1;
            if (loaded >= 0) {
                cacheEntries[0].name = baseName;
                cacheEntries[0].buffer = loaded;
                media_.GetPixelBufferSize(loaded, &cacheEntries[0].width, &cacheEntries[0].height);
            } else {
                Report("GRA:" + baseName + " がない");
            }
        }
        if (cacheEntries[0].buffer >= 0)
            picture = CopyPixelBuffer(media_, cacheEntries[0].buffer, true);
        for (size_t i = 1; lines && i < lines->size(); ++i) parts.push_back((*lines)[i]);
    } else {
        picture = images_ ? images_(name) : -1;
        if (picture < 0) Report("GRA:" + name + " がない");
    }
    // A missing picture ends the zoom but still returns true, so SetBackground starts the
    // transition.
    if (picture < 0) {
        // Nothing to show: the zoom ends.
        SetS(sword::kBgMode, 3);
        return true;
    }
    for (const std::string& line : parts) {
        const SetLine part = ParseSetLine(line);
        const Graphic g = cache_.LoadGraphic(part.name);
        // Parts are blended onto the work picture at their set offsets. A part that fails to load
        // is skipped.
        if (g.ok()) BlendOver(media_, picture, part.x, part.y, g.buffer);
    }
    // The previous work picture and its image are deleted, and the background size words take the
    // new picture's size.
    if (bg.work >= 0) media_.DeletePixelBuffer(bg.work);
    if (bg.workImage >= 0) media_.DeleteImage(bg.workImage);
    bg.work = picture;
    media_.GetPixelBufferSize(picture, &bg.workWidth, &bg.workHeight);
    bg.workImage = cache_.MakeImage(picture);
    SetS(sword::kBgWidth, bg.workWidth);
    SetS(sword::kBgHeight, bg.workHeight);
    return true;
}

// Builds bg.work from the plain base and its parts for zooming. Mode 2 is set even when there is
// no base, and in that case nothing else changes.
void Scene::SetUpZoom() {
    Background& bg = background_;
    SetS(sword::kBgMode, 2);
    if (bg.base < 0) return;
    // A centre of (0, 0) counts as unset and becomes the middle in 24.8 fixed point. An 801x600
    // picture gives 400 * 256 = 102400 and 300 * 256 = 76800, because the division happens first.
    // A centre deliberately placed at the origin is moved too.
    if (S(sword::kBgCentreX) == 0 && S(sword::kBgCentreY) == 0) {
        SetS(sword::kBgCentreX, bg.width / 2 * 256);
        SetS(sword::kBgCentreY, bg.height / 2 * 256);
    }
    SetS(sword::kBgWidth, bg.width);
    SetS(sword::kBgHeight, bg.height);
    SetS(sword::kBgSteps, 0);
    if (bg.work >= 0) media_.DeletePixelBuffer(bg.work);
    if (bg.workImage >= 0) media_.DeleteImage(bg.workImage);
    bg.work = CopyPixelBuffer(media_, bg.base, true);
    // Parts come back by name from the background part pool. Slots with no name, or pictures that
    // fail to load, are skipped.
    for (int i = 0; i < bg.partCount; ++i) {
        const PoolSlot* ps = cache_.backgroundParts().slot(bg.parts[i]);
        if (!ps || ps->name.empty()) continue;
        const std::string partName = ps->name;
        const Graphic g = cache_.LoadGraphic(partName);
        if (g.ok())
            BlendOver(media_, bg.work, bg.partOffsets[i][0], bg.partOffsets[i][1], g.buffer);
    }
    bg.workWidth = bg.width;
    bg.workHeight = bg.height;
    bg.workImage = cache_.MakeImage(bg.work);
}

// Positions and zoom are stored as Fixed, pixel * 256 wrapped to 32 bits. Zoom 0 ends the zoom
// (mode 3 unless it is already 0) and frees only the zoom cache, not the work picture.
void Scene::ZoomBackground(int zoom, int durationMillis, int x, int y) {
    const int mode = S(sword::kBgMode);
    if (zoom == 0) {
        if (mode != 0) SetS(sword::kBgMode, 3);
        for (auto& e : background_.zoomCache) {
            if (e.buffer >= 0) media_.DeletePixelBuffer(e.buffer);
            e = {};
        }
        return;
    }
    // When not yet zooming, an instant zoom only stores the centre, target and zoom, then sets
    // mode 1. The next SetBackground builds the zoom from these words.
    if (durationMillis == 0 && mode != 2) {
        SetS(sword::kBgCentreX, Fixed(x));
        SetS(sword::kBgCentreY, Fixed(y));
        SetS(sword::kBgTargetX, Fixed(x));
        SetS(sword::kBgTargetY, Fixed(y));
        SetS(sword::kBgZoom, Fixed(zoom));
        SetS(sword::kBgMode, 1);
        return;
    }
    int32_t targetX = Fixed(x), targetY = Fixed(y);
    // Only the centre jumps to its target. The zoom word keeps its partly changed value.
    if (S(sword::kBgSteps) > 0) {  // an unfinished change first jumps to its target
        SetS(sword::kBgCentreX, S(sword::kBgTargetX));
        SetS(sword::kBgCentreY, S(sword::kBgTargetY));
        SetS(sword::kBgSteps, 0);
    }
    // (0, 0) while zooming keeps the current centre and changes only the zoom.
    if (x == 0 && y == 0 && mode == 2) {
        targetX = S(sword::kBgCentreX);
        targetY = S(sword::kBgCentreY);
    }
    SetS(sword::kBgTargetX, targetX);
    SetS(sword::kBgTargetY, targetY);
    // Under 32 ms (or in skip mode) the change is applied at once. So steps below is at least 2
    // and never divides by zero.
    if (FastForward() || durationMillis < 32) {
        SetS(sword::kBgCentreX, targetX);
        SetS(sword::kBgCentreY, targetY);
        SetS(sword::kBgZoom, Fixed(zoom));
        SetS(sword::kBgSteps, 0);
        return;
    }
    // Each step is one 16 ms frame, and the deltas are truncated. For 1000 ms there are 62 steps,
    // and a centre moving from 102400 to 128000 gets 25600 / 62 = 412 per step, which is 56 short
    // after 62 steps.
    const int steps = durationMillis / 16;
    SetS(sword::kBgDeltaX, static_cast<int32_t>((int64_t{targetX} - S(sword::kBgCentreX)) / steps));
    SetS(sword::kBgDeltaY, static_cast<int32_t>((int64_t{targetY} - S(sword::kBgCentreY)) / steps));
    SetS(sword::kBgDeltaZoom,
         static_cast<int32_t>((int64_t{Fixed(zoom)} - S(sword::kBgZoom)) / steps));
    SetS(sword::kBgSteps, steps);
}

// ---------------------------------------------------------------- sprites

const std::string& Scene::spriteName(int slot) const {
    // A slot out of range gets a shared empty name.
    static const std::string kNone;
    return slot >= 0 && slot < kSpriteSlots ? sprites_[slot].name : kNone;
}

// Symbols are cleared on the five group slots only. Merged images and picture counts are cleared
// on all 40 slots, and both sprite pools are freed. Names stay, so SetSprites can reuse them
// through "-".
void Scene::ClearGroup(bool clearSymbols) {
    for (int i = 0; i < kGroupSlots; ++i) {
        if (clearSymbols && hooks_.attachMangaSymbol) hooks_.attachMangaSymbol(i, "");
    }
    for (Sprite& s : sprites_) {
        if (s.merged >= 0) media_.DeleteImage(s.merged);
        s.merged = -1;
        s.pictureCount = 0;
    }
    cache_.spriteBodies().FreeAll();
    cache_.spriteParts().FreeAll();
    spriteCount_ = 0;
}

void Scene::ClearAllSprites() {
    ClearGroup(true);
    for (Sprite& s : sprites_) s.name.clear();
}

TransitionStart Scene::SetSprites(std::span<const std::string> names, int effect) {
    // Leaving free sprites clears their names as well, so "-" cannot bring them back into the
    // group.
    if (spriteCount_ < 0) ClearAllSprites();
    const int32_t tint = S(sword::kColourTint), negative = S(sword::kColourNegative);
    // A new tint or negative word frees both pools. The slots loaded below then acquire their
    // pictures again under the new filter values.
    if (tint != spriteTint_ || negative != spriteNegative_) {
        spriteTint_ = tint;
        spriteNegative_ = negative;
        cache_.spriteBodies().FreeAll();
        cache_.spriteParts().FreeAll();
    }
    // Names past five are ignored. Slots at or past n are not touched by this call.
    const int n = static_cast<int>(std::min<size_t>(names.size(), kGroupSlots));
    spriteCount_ = n;
    for (int i = 0; i < n; ++i) {
        // "-" reuses the name as written before substitution, and the slot is loaded again like
        // the others.
        const std::string written = names[i] == "-" ? sprites_[i].name : names[i];
        sprites_[i].name = written;
        LoadSpriteSlot(i, written, n);
    }
    const TransitionStart start = StartTransition(effect);
    // A blocking presentation in progress becomes the sprite-effect kind.
    if (state_.blockingPresentation != 0) state_.blockingPresentation = presentation::kSpriteEffect;
    return start;
}

// The layout entry is slot + LayoutBase(n), so slot 2 of three sprites reads entry 5. Opacity and
// offsets reset first: the opacity word becomes the slot's default opacity * 256, and the offset
// words become 0.
void Scene::LoadSpriteSlot(int slot, const std::string& written, int n) {
    Sprite& s = sprites_[slot];
    const int layoutX = Coord(S(sword::kSpriteLayoutX + slot + LayoutBase(n)));
    const int layoutY = Coord(S(sword::kSpriteLayoutY + slot + LayoutBase(n)));
    auto clearSymbol = [&] {
        if (hooks_.attachMangaSymbol) hooks_.attachMangaSymbol(slot, "");
    };
    if (s.merged >= 0) media_.DeleteImage(s.merged);
    s.merged = -1;
    s.x = layoutX;
    s.y = layoutY;
    s.opacity = 255;
    s.zoom = 0;
    s.offsetX = s.offsetY = 0;
    SetS(sword::kSpriteOpacity + slot, Fixed(S(sword::kSpriteDefaultOpacity + slot)));
    SetS(sword::kSpriteOffsetX + slot, 0);
    SetS(sword::kSpriteOffsetY + slot, 0);

    const std::string name = SubstituteVariant(written, tables_, vars_);
    if (name.empty()) {
        s.pictureCount = 0;
        clearSymbol();
        return;
    }
    auto [picture, symbol] = SplitSymbol(name);
    ImagePool& bodies = cache_.spriteBodies();
    if (!picture.empty() && picture[0] == '#') {
        const auto lines = FindSet(tables_.SpriteLines(), picture.substr(1), 7);
        // A missing set is reported and returns without changing pictureCount, after the position
        // fields above were reset.
        if (!lines) {
            Report("GRA:" + picture + " がない");
            return;
        }
        SetLine body = lines->empty() ? SetLine{} : ParseSetLine((*lines)[0]);
        // A body line with only x non-zero has that number used as y.
        if (body.y == 0 && body.x != 0) {
            body.y = body.x;
            body.x = 0;
        }
        const int bodySlot = body.name.empty() ? -1 : bodies.Acquire(body.name);
        if (bodySlot < 0) {
            s.pictureCount = 0;
            clearSymbol();
            return;
        }
        const PoolSlot* ps = bodies.slot(bodySlot);
        // The same three vertical modes as VerticalBase, plus the body line's y. For a set the
        // layout's y word is added, while a single picture below ignores that word.
        const int vertical = settings_.spriteVerticalMode == 1 ? body.y
                             : settings_.spriteVerticalMode == 2
                                 ? body.y + settings_.spriteVerticalPosition * H() / 100 -
                                       ps->height * settings_.spriteVerticalPercent / 100
                                 : H() + body.y + settings_.spriteVerticalAdjust - ps->height;
        s.x = layoutX + body.x - ps->width / 2;
        s.y = layoutY + vertical;
        s.width = ps->width;
        s.height = s.bodyHeight = ps->height;
        // halfWidth takes body.x off, so MoveSprite's x - halfWidth gives the same left edge as
        // layoutX + body.x - width / 2 here.
        s.halfWidth = ps->width / 2 - body.x;
        s.baseY = s.y;
        s.centreX = layoutX;
        s.centreY = s.y + ps->height / 2;
        s.pictures[0] = bodySlot;
        s.partOffsets[0] = {0, 0};
        s.pictureCount = 1;
        // At most seven pictures: the body and six parts. Parts that fail to load are skipped
        // without taking a place.
        for (size_t i = 1; i < lines->size() && s.pictureCount < 7; ++i) {
            const SetLine part = ParseSetLine((*lines)[i]);
            const int p = cache_.spriteParts().AcquirePart(part);
            if (p < 0) continue;
            s.pictures[s.pictureCount] = p;
            s.partOffsets[s.pictureCount] = {part.x, part.y};
            ++s.pictureCount;
        }
    } else {
        const int bodySlot = bodies.Acquire(picture);
        if (bodySlot < 0) {
            // A picture that cannot be loaded empties its slot.
            s.pictureCount = 0;
            clearSymbol();
            return;
        }
        const PoolSlot* ps = bodies.slot(bodySlot);
        s.x = layoutX - ps->width / 2;
        s.y = VerticalBase(ps->height);
        s.width = ps->width;
        s.height = s.bodyHeight = ps->height;
        s.halfWidth = ps->width / 2;
        s.centreX = layoutX;
        s.baseY = s.y;
        s.centreY = s.y + ps->height / 2;
        s.pictures[0] = bodySlot;
        s.partOffsets[0] = {0, 0};
        s.pictureCount = 1;
    }
    // While a save is restored, only the empty symbol (a clear) is attached.
    if (hooks_.attachMangaSymbol && (!restoringSave_ || symbol.empty()))
        hooks_.attachMangaSymbol(slot, symbol);
}

TransitionStart Scene::ClearSprites(int effect) {
    // Names stay, so a later SetSprites with "-" can bring them back.
    ClearGroup(true);
    return StartTransition(effect);
}

void Scene::PlaceFreeSprite(int slot, std::string_view name, int x, int y) {
    if (slot < 0 || slot >= kSpriteSlots) return;
    x = Coord(x);
    y = Coord(y);
    // A body that fails to load changes nothing, not even the mode.
    const int body = cache_.spriteBodies().Acquire(name);
    if (body < 0) return;
    // Leaving the group for free sprites: names the group no longer shows (after CLRS) must not
    // come back as free sprites when the scene is rebuilt from its names.
    if (spriteCount_ >= 0) {
        for (int i = 0; i < kSpriteSlots; ++i)
            if (i != slot && sprites_[i].pictureCount <= 0) sprites_[i].name.clear();
    }
    const PoolSlot* ps = cache_.spriteBodies().slot(body);
    // Group slots that still show pictures keep their name and pictures. Only spriteCount_ changes
    // for them.
    Sprite& s = sprites_[slot];
    if (s.merged >= 0) media_.DeleteImage(s.merged);
    s.merged = -1;
    s.name = std::string(name);
    s.pictures[0] = body;
    s.partOffsets[0] = {0, 0};
    s.pictureCount = 1;
    s.width = ps->width;
    s.height = s.bodyHeight = ps->height;
    s.halfWidth = ps->width / 2;
    s.placedX = x;
    s.placedY = y;
    s.centreX = x;
    // x is the centre and y is measured from the vertical base. With H = 480, the default mode,
    // adjustment 0 and height 400, baseY is 80, so y = 10 gives a top of 90 and centreY 290.
    s.x = x - ps->width / 2;
    s.baseY = VerticalBase(ps->height);
    s.y = y + s.baseY;
    s.centreY = y + s.baseY + ps->height / 2;
    s.offsetX = s.offsetY = 0;
    s.opacity = 255;
    s.zoom = 0;
    spriteCount_ = -1;
}

std::optional<FreeSpritePlacement> Scene::freeSprite(int slot) const {
    if (spriteCount_ >= 0 || slot < 0 || slot >= kSpriteSlots) return std::nullopt;
    const Sprite& s = sprites_[slot];
    if (s.name.empty() || s.pictureCount <= 0) return std::nullopt;  // not shown
    FreeSpritePlacement p;
    p.name = s.name;
    // The position as POS_SPR takes it: the centre x, and the top less the vertical base.
    p.x = s.centreX;
    p.y = s.y - s.baseY;
    p.opacity = s.opacity;
    p.zoom = s.zoom;
    p.offsetX = s.offsetX;
    p.offsetY = s.offsetY;
    return p;
}

void Scene::RestoreFreeSprite(int slot, const FreeSpritePlacement& p) {
    if (slot < 0 || slot >= kSpriteSlots || p.name.empty()) return;
    PlaceFreeSprite(slot, p.name, p.x, p.y);
    // PlaceFreeSprite returns without changes when the body is missing. This check finds that by
    // the mode and name.
    if (spriteCount_ >= 0 || sprites_[slot].name != p.name) return;  // the picture is missing
    Sprite& s = sprites_[slot];
    s.opacity = std::clamp(p.opacity, 0, 255);
    s.zoom = std::clamp(p.zoom, 0, 100000);
    s.offsetX = Coord(p.offsetX);
    s.offsetY = Coord(p.offsetY);
}

void Scene::RemoveFreeSprite(int slot) {
    // 255 or -1 removes every sprite, names included. Pools are only freed by ClearAllSprites.
    if (slot == 255 || slot == -1) {
        ClearAllSprites();
        return;
    }
    if (slot < 0 || slot >= kSpriteSlots) return;
    sprites_[slot].name.clear();
    sprites_[slot].pictureCount = 0;
}

// No mode check: group slots move too. x is the centre, y is measured from baseY, and
// placedX/placedY keep their CHAR values.
void Scene::MoveSprite(int slot, int x, int y) {
    if (slot < 0 || slot >= kSpriteSlots) return;
    Sprite& s = sprites_[slot];
    x = Coord(x);
    y = Coord(y);
    s.x = x - s.halfWidth;
    s.y = y + s.baseY;
    s.centreX = x;
    s.centreY = s.y + s.height / 2;
}

// No clamp here. A group slot also writes its opacity word as opacity * 256.
void Scene::SetSpriteOpacity(int slot, int opacity) {
    if (slot < 0 || slot >= kSpriteSlots) return;
    sprites_[slot].opacity = opacity;
    if (spriteCount_ >= 0 && slot < kGroupSlots) SetS(sword::kSpriteOpacity + slot, Fixed(opacity));
}

void Scene::SetSpriteZoom(int slot, int percent) {
    if (slot < 0 || slot >= kSpriteSlots) return;
    sprites_[slot].zoom = std::clamp(percent, 0, 100000);
}

// Table 3 hands the reset to the hook. Tables 0 and 1 write the X or Y layout words, and table 2
// writes from the default opacities up to the end of bank S. Other tables are ignored.
void Scene::SetLayoutValues(int table, int count, std::span<const int> values) {
    if (table == 3) {
        if (hooks_.resetCharacterPositions) hooks_.resetCharacterPositions();
        return;
    }
    int first = 0, last = 0;  // words written, [first, last)
    const int n = std::clamp(count, 0, 5);
    // Writing starts at group n's first entry and may run on into later groups. Count 2 with
    // values {100, 32767, 300} sets entry 1 to 100, leaves entry 2, and sets entry 3, the first of
    // the three-sprite layout, to 300.
    if (table == 0) {
        first = sword::kSpriteLayoutX + n * (n - 1) / 2;
        last = sword::kSpriteLayoutX + sword::kSpriteLayoutCount;
    } else if (table == 1) {
        first = sword::kSpriteLayoutY + n * (n - 1) / 2;
        last = sword::kSpriteLayoutY + sword::kSpriteLayoutCount;
    } else if (table == 2) {
        first = sword::kSpriteDefaultOpacity;
        last = static_cast<int>(kBankSSize);
    } else {
        return;
    }
    for (size_t i = 0; i < values.size() && first + static_cast<int>(i) < last; ++i)
        if (values[i] != 32767) SetS(first + static_cast<int>(i), values[i]);
}

// The mode is always stored. Without values S52 is left unchanged. A value of 2 gives a zoom word
// of 384, and values past five count in S52 but are not stored.
void Scene::Bring(int mode, std::span<const int> values) {
    bringMode_ = mode;
    if (values.empty()) {
        groupZoom_.fill(256);
        return;
    }
    SetS(sword::kBringCount, static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size() && i < groupZoom_.size(); ++i)
        groupZoom_[i] = values[i] * 64 + 256;
}

// Used while a multi-part sprite slides. It gives -1 when the body has no name or does not load,
// and parts that fail are left out.
ImageHandle Scene::MergeSprite(int slot) {
    Sprite& s = sprites_[slot];
    const PoolSlot* body = cache_.spriteBodies().slot(s.pictures[0]);
    if (!body || body->name.empty()) return -1;
    const Graphic g = cache_.LoadGraphic(body->name);
    if (!g.ok()) return -1;
    const PixelBufferHandle merged = CopyPixelBuffer(media_, g.buffer, true);
    for (int i = 1; i < s.pictureCount; ++i) {
        const PoolSlot* part = cache_.spriteParts().slot(s.pictures[i]);
        if (!part || part->name.empty()) continue;
        const Graphic pg = cache_.LoadGraphic(part->name);
        if (pg.ok()) BlendOver(media_, merged, s.partOffsets[i][0], s.partOffsets[i][1], pg.buffer);
    }
    const ImageHandle image = cache_.MakeImage(merged);
    // The buffer is deleted as soon as the image exists, so only the image lives on.
    media_.DeletePixelBuffer(merged);
    return image;
}

// Kind 0 fades in while its offset goes from (x, y) to 0. Kind 1 fades out from the current offset
// to (x, y). Kind 2 only moves, at full opacity. Group slots write 24.8 words and free sprites
// write their own fields.
void Scene::SlideSprite(int kind, int slot, int durationMillis, int x, int y) {
    if (slot < 0 || slot >= kSpriteSlots || kind < 0 || kind > 2) return;
    x = Coord(x);
    y = Coord(y);
    Sprite& s = sprites_[slot];
    const bool group = spriteCount_ >= 0 && slot < kGroupSlots;
    auto setOffsets = [&](int ox, int oy) {
        if (group) {
            SetS(sword::kSpriteOffsetX + slot, Fixed(ox));
            SetS(sword::kSpriteOffsetY + slot, Fixed(oy));
        } else {
            s.offsetX = ox;
            s.offsetY = oy;
        }
    };
    auto setOpacity = [&](int opacity) {
        if (group)
            SetS(sword::kSpriteOpacity + slot, Fixed(opacity));
        else
            s.opacity = opacity;
    };
    const int startX = kind == 0 ? x : (group ? S(sword::kSpriteOffsetX + slot) / 256 : s.offsetX);
    const int startY = kind == 0 ? y : (group ? S(sword::kSpriteOffsetY + slot) / 256 : s.offsetY);
    const int endX = kind == 0 ? 0 : x;
    const int endY = kind == 0 ? 0 : y;
    const bool quick = FastForward() || vars_.G(gword::kShortenEffects) != 0;
    // Steps are 16 ms frames, or 64 ms when effects are shortened. Anything shorter than one step
    // skips the loop and sets only the end state.
    const int steps = durationMillis / (quick ? 64 : 16);
    if (steps > 0) {
        if (s.pictureCount > 1 && s.merged < 0) s.merged = MergeSprite(slot);
        const int stepX = (endX - startX) / steps, stepY = (endY - startY) / steps;
        for (int k = 0; k < steps;) {
            setOffsets(startX + k * stepX, startY + k * stepY);
            // With 4 steps, kind 0 gives 63, 127, 191, 255 and kind 1 gives 255, 191, 127, 63,
            // followed by 0 after the loop.
            setOpacity(kind == 0   ? (k + 1) * 255 / steps
                       : kind == 1 ? (steps - k) * 255 / steps
                                   : 255);
            // A late frame skips that many steps, so the loop can end before every step is shown.
            // The end values below are set exactly, making up for truncated step sizes.
            k += 1 + std::max(0, RunInlineFrame());
        }
    }
    setOffsets(endX, endY);
    setOpacity(kind == 1 ? 0 : 255);
    // The merged picture lives only for the slide.
    if (s.merged >= 0) media_.DeleteImage(s.merged);
    s.merged = -1;
}

// ---------------------------------------------------------------- objects

const std::string& Scene::objectName(int slot) const {
    // A slot out of range gets a shared empty name.
    static const std::string kNone;
    return slot >= 0 && slot < kObjectSlots ? objects_[slot].name : kNone;
}

// Field 0 becomes 2, x and y are stored as given, field 3 (the opacity AnimateObject changes)
// becomes 255, and fields 4 to 6 become 0. The name is upper-cased. A picture that fails leaves no
// image while the words still say the object is set.
void Scene::SetObject(int slot, std::string_view name, int x, int y) {
    if (slot < 0 || slot >= kObjectSlots) return;
    const int base = sword::kObjectWords + sword::kObjectWordsPerSlot * slot;
    SetS(base, 2);
    SetS(base + 1, x);
    SetS(base + 2, y);
    SetS(base + 3, 255);
    for (int f = 4; f <= 6; ++f) SetS(base + f, 0);
    Object& o = objects_[slot];
    o.name = UpperName(name);
    if (o.image >= 0) media_.DeleteImage(o.image);
    o.image = -1;
    const Graphic g = cache_.LoadGraphic(o.name);
    if (g.ok()) o.image = cache_.MakeImage(g.buffer);
}

void Scene::DeleteObject(int slot) {
    // 255 or -1 deletes every slot. Only field 0 is reset, and the other words keep their values.
    if (slot == 255 || slot == -1) {
        for (int i = 0; i < kObjectSlots; ++i) DeleteObject(i);
        return;
    }
    if (slot < 0 || slot >= kObjectSlots) return;
    SetS(sword::kObjectWords + sword::kObjectWordsPerSlot * slot, 0);
    Object& o = objects_[slot];
    if (o.image >= 0) media_.DeleteImage(o.image);
    o = {};
}

void Scene::SetObjectFields(int slot, std::span<const int> values) {
    if (slot < 0 || slot >= kObjectSlots) return;
    // Values go to fields 1 to 7 in order, so field 0 is never written and extra values are
    // ignored.
    for (size_t k = 0; k < values.size() && k < 7; ++k)
        SetS(sword::kObjectWords + sword::kObjectWordsPerSlot * slot + 1 + static_cast<int>(k),
             values[k]);
}

// Works in plain pixels on the slot's words. Kind 0 comes in from (x, y) to its current place
// while fading in. Kind 1 goes from its place to (x, y) while fading out. Kind 2 moves at 255. The
// step timing and the late-frame skipping are the same as in SlideSprite.
void Scene::AnimateObject(int kind, int slot, int durationMillis, int x, int y) {
    if (slot < 0 || slot >= kObjectSlots || kind < 0 || kind > 2) return;
    const int base = sword::kObjectWords + sword::kObjectWordsPerSlot * slot;
    x = Coord(x);
    y = Coord(y);
    const int atX = Coord(S(base + 1)), atY = Coord(S(base + 2));
    const int startX = kind == 0 ? x : atX, startY = kind == 0 ? y : atY;
    const int endX = kind == 0 ? atX : x, endY = kind == 0 ? atY : y;
    const bool quick = FastForward() || vars_.G(gword::kShortenEffects) != 0;
    const int steps = durationMillis / (quick ? 64 : 16);
    if (steps > 0) {
        const int stepX = (endX - startX) / steps, stepY = (endY - startY) / steps;
        for (int k = 0; k < steps;) {
            SetS(base + 1, startX + k * stepX);
            SetS(base + 2, startY + k * stepY);
            SetS(base + 3, kind == 0   ? (k + 1) * 255 / steps
                           : kind == 1 ? (steps - k) * 255 / steps
                                       : 255);
            k += 1 + std::max(0, RunInlineFrame());
        }
    }
    SetS(base + 1, endX);
    SetS(base + 2, endY);
    SetS(base + 3, kind == 1 ? 0 : 255);
}

// ---------------------------------------------------------------- overlay and face

TransitionStart Scene::SetOverlay(std::string_view rawName, int effect) {
    const std::string name = UpperName(rawName);
    auto release = [&] {
        if (overlay_.image >= 0) media_.DeleteImage(overlay_.image);
        if (overlay_.colour >= 0) media_.DeletePixelBuffer(overlay_.colour);
        overlay_.image = -1;
        overlay_.colour = -1;
    };
    // Empty or "OFF" removes the overlay and still starts the transition.
    if (name.empty() || name == "OFF") {
        release();
        overlay_.name.clear();
        return StartTransition(effect);
    }
    // Here the top byte is the alpha, so 0x80000000 gives black at alpha 128 over the screen.
    if (const auto colour = SolidColour(name, true)) {
        release();
        overlay_.colour = media_.CreatePixelBuffer(W(), H());
        media_.FillPixelBuffer(overlay_.colour, (*colour >> 16) & 0xFF, (*colour >> 8) & 0xFF,
                               *colour & 0xFF, *colour >> 24);
        overlay_.image = cache_.MakeImage(overlay_.colour);
    } else {
        const Graphic g = cache_.LoadGraphic(name);
        // A picture that fails to load keeps the old overlay, and no transition starts.
        if (!g.ok()) return TransitionStart::kGoOn;
        release();
        overlay_.image = cache_.MakeImage(g.buffer);
    }
    // The stored name is the raw one, not the upper-cased one.
    overlay_.name = std::string(rawName);
    return StartTransition(effect);
}

void Scene::DeleteFaceImages() {
    if (face_.image >= 0) media_.DeleteImage(face_.image);
    if (face_.part >= 0) media_.DeleteImage(face_.part);
    face_.image = face_.part = -1;
}

// Columns become textAreaWidth / charWidth - 1: 600 / 24 - 1 = 24. A zero char width leaves the
// word alone.
void Scene::ApplyFaceMissing() {
    face_.shown = false;
    face_.textOffset = 0;
    const MessageWindowLayout& layout = settings_.windowNormal;
    if (layout.charWidth > 0) SetS(sword::kColumns, layout.textAreaWidth / layout.charWidth - 1);
}

// The old face images are deleted before the new name is checked. A set holds at most two lines:
// the picture, then one part.
TransitionStart Scene::SetFacePicture(std::string_view rawName, int effect) {
    const std::string name = SubstituteVariant(rawName, tables_, vars_);
    face_.name = name;
    DeleteFaceImages();
    if (name.empty()) {
        ApplyFaceMissing();
        return StartTransition(effect);
    }
    SetLine picture{name, 0, 0}, part;
    const bool isSet = name[0] == '#';
    if (isSet) {
        const auto lines = FindSet(tables_.SpriteLines(), name.substr(1), 2);
        if (!lines) {
            // A missing set returns with the images deleted and the name stored, and no transition
            // starts.
            Report("GRA:" + name + " がない");
            return TransitionStart::kGoOn;
        }
        if (!lines->empty()) picture = ParseSetLine((*lines)[0]);
        if (lines->size() > 1) part = ParseSetLine((*lines)[1]);
    }
    const Graphic g = cache_.LoadGraphic(picture.name);
    if (!g.ok()) {
        ApplyFaceMissing();
        return StartTransition(effect);
    }
    face_.image = cache_.MakeImage(g.buffer);
    if (!part.name.empty()) {
        const Graphic pg = cache_.LoadGraphic(part.name);
        if (pg.ok()) face_.part = cache_.MakeImage(pg.buffer);
        // The part's offset is stored even when its picture fails.
        face_.partX = part.x;
        face_.partY = part.y;
    }
    const int ax = settings_.faceAnchorX, ay = settings_.faceAnchorY;
    // Alignment 1 centres on the anchor and 2 puts the right edge there. With anchor 100 and width
    // 80, that gives 60 and 20, and 100 otherwise.
    switch (settings_.faceAlignX) {
        case 1:
            face_.x = ax + picture.x - g.width / 2;
            break;
        case 2:
            face_.x = ax + picture.x - g.width;
            break;
        default:
            face_.x = ax + picture.x;
            break;
    }
    const int wy = Coord(S(sword::kWindowY));
    const int wh = hooks_.messageWindowHeight ? hooks_.messageWindowHeight()
                                              : settings_.windowNormal.windowHeight;
    if (isSet) {
        // 0 puts the bottom at the window bottom plus ay. 1 centres on the window top plus ay. 2
        // puts the top at the window bottom minus ay. The set line's y is added in every case.
        switch (settings_.faceAlignY) {
            case 1:
                face_.y = wy + ay + picture.y - g.height / 2;
                break;
            case 2:
                face_.y = wy + wh - ay + picture.y;
                break;
            default:
                face_.y = wy + wh + ay + picture.y - g.height;
                break;
        }
    } else {
        // A single picture under alignment 2 sits as a set's picture would with no offset.
        switch (settings_.faceAlignY) {
            case 1:
                // Alignment 1 puts a single picture's top at the window bottom plus ay, not its
                // centre.
                face_.y = wy + wh + ay;
                break;
            case 2:
                face_.y = wy + wh - ay;
                break;
            default:
                face_.y = wy + wh + ay - g.height;
                break;
        }
    }
    face_.shown = true;
    face_.textOffset = 0;
    // Text starts after the picture, so the columns shrink by its width: (600 - 120) / 24 - 1 =
    // 19.
    if (settings_.textRightOfFace) {
        face_.textOffset = g.width;
        const MessageWindowLayout& layout = settings_.windowNormal;
        if (layout.charWidth > 0)
            SetS(sword::kColumns, (layout.textAreaWidth - g.width) / layout.charWidth - 1);
    }
    return StartTransition(effect);
}

void Scene::DrawFacePicture() {
    if (!face_.shown || face_.image < 0) return;
    // Placed from the game origin, with the part offset from the picture's corner.
    media_.DrawImage(x0_ + face_.x, y0_ + face_.y, face_.image, true);
    if (face_.part >= 0)
        media_.DrawImage(x0_ + face_.x + face_.partX, y0_ + face_.y + face_.partY, face_.part,
                         true);
}

// ---------------------------------------------------------------- scroll

void Scene::ScrollPicture(std::string_view rawName, int direction, int speed) {
    // Directions 0 and 1 move the picture down and right from its far edge to 0. Directions 2 and
    // 3 move it up and left from 0 to the far edge. The step is 1, 2, 4, ... 32 pixels a frame.
    if (direction < 0 || direction > 3) return;
    const std::string name = UpperName(rawName);
    if (hooks_.markGraphicSeen) hooks_.markGraphicSeen(name);
    const Graphic g = cache_.LoadGraphic(name);
    if (!g.ok()) return;
    const ImageHandle image = cache_.MakeImage(g.buffer);
    const int step = 1 << std::clamp(speed, 0, 5);
    const int w = W(), h = H();
    // Start and end corner of the picture on the screen.
    int x = 0, y = 0, endX = 0, endY = 0, dx = 0, dy = 0;
    switch (direction) {
        case 0:
            // With h = 480, a 1200-high picture and speed 3, direction 0 runs y from -720 to 0 in
            // 8-pixel steps, which is 90 frames. A picture shorter than the screen starts past its
            // end, and the loop draws nothing.
            y = h - g.height, endY = 0, dy = step;
            break;
        case 1:
            x = w - g.width, endX = 0, dx = step;
            break;
        case 2:
            endY = h - g.height, dy = -step;
            break;
        default:
            endX = w - g.width, dx = -step;
            break;
    }
    // The background becomes the screen-full the scroll ends on.
    ReleaseBackgroundPictures();
    background_.owned = media_.CreatePixelBuffer(w, h);
    CopyPixelRect(media_, background_.owned, 0, 0, g.buffer, -endX, -endY, -endX + w, -endY + h);
    background_.base = background_.owned;
    background_.image = cache_.MakeImage(background_.owned);
    background_.width = w;
    background_.height = h;
    background_.partCount = 0;

    auto reached = [&] {
        return (dx > 0 && x >= endX) || (dx < 0 && x <= endX) || (dy > 0 && y >= endY) ||
               (dy < 0 && y <= endY);
    };
    while (!reached()) {
        // Each move stops at the end, so the last frame lies exactly on the end position.
        x = dx > 0 ? std::min(x + dx, endX) : dx < 0 ? std::max(x + dx, endX) : x;
        y = dy > 0 ? std::min(y + dy, endY) : dy < 0 ? std::max(y + dy, endY) : y;
        // Only the scroll picture is drawn, straight to the back buffer, and the scene is not
        // composed.
        media_.ClearRenderTarget();
        media_.DrawImage(x0_ + x, y0_ + y, image, false);
        media_.PresentFrame();
        // The window's events are read while the scroll holds the frame loop: a click ends the
        // scroll early, and so does a closed window.
        if (media_.PumpMessages() == -1) break;
        if (hooks_.updateSound) hooks_.updateSound();
        if (ButtonPressedSince(media_)) break;
    }
    // The picture's image lives only for the scroll, and the background keeps its own copy of the
    // last screen.
    media_.DeleteImage(image);
}

}  // namespace velt
