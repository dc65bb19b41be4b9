/*
 * Keeps decoded scene pictures as pixel buffers in a 50-entry ring under a kilobyte budget, which
 * is halved in memory-saving mode. The script's tint and negative filters are applied as each
 * picture is loaded. Three fixed image pools hand out images made from those buffers. LoadGraphic
 * reads the filter variables first and, when they change, flushes the ring and frees every pool,
 * because stored pictures still carry the old filter. ImagePool::Acquire ages its slots and reuses
 * a slot with a matching name, otherwise it loads through LoadGraphic into a free or least-aged
 * slot; Draw refreshes the age and may reload once after a failed draw.
 */
#include "scene/graphics_cache.h"

#include <algorithm>
#include <cstring>

#include "scene/scene_names.h"
#include "script/state_words.h"
#include "script/variables.h"

namespace velt {

namespace {

// Per-pool behaviour looked up by RulesOf: how many slots the pool has and the age a slot gets
// when requested, drawn and reloaded after a failed draw.
struct PoolRules {
    // Fixed number of slots the pool's vector is sized to in the ImagePool constructor.
    int slots;
    // Age given to a slot on every Acquire hit or load; each later AgePass lowers it by one and
    // frees the slot when it reaches 0.
    int ageRequested;
    int ageDrawn;    // 0 = drawing leaves the age alone
    int ageRetried;  // 0 = no redraw retry
};

// Background parts get 10 slots and sprite pools 40; only sprite parts set a request age near
// their slot count (39), so a part survives 39 unrelated requests.
PoolRules RulesOf(PoolKind kind) {
    switch (kind) {
        case PoolKind::kBackgroundPart:
            return {10, 10, 0, 9};
        case PoolKind::kSpriteBody:
            return {40, 10, 4, 0};
        case PoolKind::kSpritePart:
            return {40, 39, 8, 9};
    }
    // Reached only for a value outside the enumerators; a zero-slot pool results.
    return {0, 0, 0, 0};
}

}  // namespace

// The tint mode comes from bits 24-26 of `tint`: mode 0 scales the channel average by each tint
// byte, mode 1 scales each channel by its own tint byte, higher modes apply no tint. For example,
// in mode 0 a pixel (90,120,150) has grey 120, and a tint byte of 128 gives 128*120>>8 = 60. Only
// bit 0 of `negative` is tested.
void ApplyColourFilters(uint8_t* p, size_t pixelCount, int32_t tint, int32_t negative) {
    const uint32_t t = static_cast<uint32_t>(tint);
    const uint32_t tb = t & 0xFF, tg = (t >> 8) & 0xFF, tr = (t >> 16) & 0xFF;
    const uint32_t mode = (t >> 24) & 7;
    // A zero tint skips the pass entirely, even though its mode field reads as 0.
    if (t != 0 && mode <= 1) {
        for (size_t i = 0; i < pixelCount; ++i, p += 4) {
            if (mode == 0) {
                const uint32_t grey = (static_cast<uint32_t>(p[0]) + p[1] + p[2]) / 3;
                p[0] = static_cast<uint8_t>((tb * grey) >> 8);
                p[1] = static_cast<uint8_t>((tg * grey) >> 8);
                p[2] = static_cast<uint8_t>((tr * grey) >> 8);
            } else {
                p[0] = static_cast<uint8_t>((tb * p[0]) >> 8);
                p[1] = static_cast<uint8_t>((tg * p[1]) >> 8);
                p[2] = static_cast<uint8_t>((tr * p[2]) >> 8);
            }
        }
        // The tint loop advanced `p` past the last pixel; stepping back lets the negative pass
        // start at the first pixel.
        p -= pixelCount * 4;
    }
    // Inversion runs after tinting, so a tinted picture is inverted in its tinted colours.
    if (negative & 1) {
        for (size_t i = 0; i < pixelCount; ++i, p += 4) {
            p[0] = static_cast<uint8_t>(255 - p[0]);
            p[1] = static_cast<uint8_t>(255 - p[1]);
            p[2] = static_cast<uint8_t>(255 - p[2]);
        }
    }
}

// Fails with -1 on a source whose size cannot be read or is not positive in both dimensions.
PixelBufferHandle CopyPixelBuffer(MediaLayer& media, PixelBufferHandle source, bool withAlpha) {
    int w = 0, h = 0;
    if (media.GetPixelBufferSize(source, &w, &h) != 0 || w <= 0 || h <= 0) return -1;
    const uint8_t* from = media.GetPixelBufferData(source);
    const PixelBufferHandle copy = media.CreatePixelBuffer(w, h);
    uint8_t* to = media.GetPixelBufferData(copy);
    // If either data pointer is missing, the new buffer is deleted again so nothing leaks.
    if (!from || !to) {
        media.DeletePixelBuffer(copy);
        return -1;
    }
    // Four bytes per pixel; width times height is widened to size_t before the multiply.
    const size_t bytes = static_cast<size_t>(w) * h * 4;
    std::memcpy(to, from, bytes);
    if (!withAlpha)
        for (size_t i = 3; i < bytes; i += 4) to[i] = 255;
    // The caller owns the returned buffer.
    return copy;
}

// ---- GraphicsCache ----

GraphicsCache::GraphicsCache(MediaLayer& media, VariableStore& vars, ImageSource source,
                             SceneErrorSink errors)
    : media_(media),
      vars_(vars),
      source_(std::move(source)),
      errors_(std::move(errors)),
      backgroundParts_(PoolKind::kBackgroundPart, *this),
      spriteBodies_(PoolKind::kSpriteBody, *this),
      spriteParts_(PoolKind::kSpritePart, *this) {}

// Deletes every cached pixel buffer; pool images are not touched here.
GraphicsCache::~GraphicsCache() {
    Flush();
}

// Keeps total_ in step with the stored sizes and resets the entry so its buffer is never deleted
// twice.
void GraphicsCache::DropEntry(Entry& entry) {
    if (entry.buffer >= 0) media_.DeletePixelBuffer(entry.buffer);
    total_ -= entry.kilobytes;
    entry = Entry{};
}

// Resets the ring to empty, so the next load goes to position 0.
void GraphicsCache::Flush() {
    for (Entry& e : entries_) DropEntry(e);
    total_ = count_ = position_ = 0;
}

// The budget is chosen per call from the memory-saving variable, so switching the option takes
// effect at the next load.
void GraphicsCache::EvictForBudget() {
    const int limit =
        vars_.G(gword::kMemorySaving) ? kCacheBudgetSavingKilobytes : kCacheBudgetKilobytes;
    // Also evicts while the ring holds more than 49 searchable entries, and stops when the ring is
    // empty even if total_ is still over the limit.
    while ((total_ > limit || count_ > kGraphicsCacheEntries - 1) && count_ > 0) {
        // The victim is the entry at the ring position, which is the next one to be overwritten;
        // when the position lies outside the count, the oldest entry at 0 is used instead.
        const int victim = position_ >= count_ ? 0 : position_;
        DropEntry(entries_[victim]);
        // Later entries shift down by one so the searchable entries stay packed in 0..count_-1.
        for (int i = victim; i + 1 < count_; ++i) entries_[i] = std::move(entries_[i + 1]);
        entries_[count_ - 1] = Entry{};
        --count_;
        // Keeps the position inside the shrunk ring so the next store lands on a valid slot.
        if (position_ > count_) position_ = count_;
    }
}

Graphic GraphicsCache::LoadGraphic(std::string_view name) {
    const int32_t tint = vars_.S(sword::kColourTint);
    const int32_t negative = vars_.S(sword::kColourNegative);
    // A change in either filter variable invalidates every stored picture and every pool image
    // made from one.
    if (tint != seenTint_ || negative != seenNegative_) {
        seenTint_ = tint;
        seenNegative_ = negative;
        Flush();
        backgroundParts_.FreeAll();
        spriteBodies_.FreeAll();
        spriteParts_.FreeAll();
    }
    // An empty name means empty the cache; the returned Graphic is not ok().
    if (name.empty()) {
        Flush();
        return {};
    }
    // Names are compared upper-cased, so lookups ignore case.
    const std::string upper = UpperName(name);
    if (tint == 0 || negative != 0) {
        for (int i = 0; i < count_; ++i) {
            const Entry& e = entries_[i];
            // A hit returns the cached buffer without reading the source again; filtered entries
            // never match because they are stored under kFilteredEntryName.
            if (e.buffer >= 0 && e.name == upper) return {e.buffer, e.width, e.height};
        }
    }
    // Room is made before reading, so the new picture's own size is not counted yet.
    EvictForBudget();

    // Without a source callback every picture counts as missing.
    const PixelBufferHandle buffer = source_ ? source_(upper) : -1;
    int w = 0, h = 0;
    uint8_t* pixels = buffer >= 0 ? media_.GetPixelBufferData(buffer) : nullptr;
    // A buffer that exists but has no data or no usable size is deleted and reported as missing.
    if (!pixels || media_.GetPixelBufferSize(buffer, &w, &h) != 0 || w <= 0 || h <= 0) {
        if (buffer >= 0) media_.DeletePixelBuffer(buffer);
        // The report carries the name as given, not the upper-cased one.
        Report("GRA:" + std::string(name) + " がない");
        return {};
    }
    // A nonzero tint counts as filtered even in modes ApplyColourFilters leaves untinted.
    const bool filtered = tint != 0 || (negative & 1);
    if (filtered)
        ApplyColourFilters(pixels, static_cast<size_t>(w) * static_cast<size_t>(h), tint, negative);

    // The entry at the ring position is overwritten, and its old buffer is deleted first.
    Entry& slot = entries_[position_];
    DropEntry(slot);
    slot.name = filtered ? std::string(kFilteredEntryName) : upper;
    slot.buffer = buffer;
    // Size is rounded down to whole kilobytes, for example 640x480x4 bytes gives 1200.
    slot.kilobytes = static_cast<int>(static_cast<int64_t>(w) * h * 4 / 1024);
    slot.width = w;
    slot.height = h;
    total_ += slot.kilobytes;
    // The ring: while filling, the count of searchable entries follows the position up to 49;
    // the 50th picture goes to position 49 outside the count and the position wraps to 0.
    if (count_ == position_) {
        // Position 49 holds the 50th picture; the position wraps but count_ stays 49, so that slot
        // is not searched.
        if (position_ > kGraphicsCacheEntries - 2) {
            position_ = 0;
        } else {
            ++count_;
            ++position_;
        }
    } else {
        // Once the ring has wrapped, the position simply advances modulo 50 while count_ stays
        // unchanged.
        position_ = (position_ + 1) % kGraphicsCacheEntries;
    }
    return {buffer, w, h};
}

// ---- ImagePool ----

ImagePool::ImagePool(PoolKind kind, GraphicsCache& cache)
    : kind_(kind), cache_(cache), slots_(static_cast<size_t>(RulesOf(kind).slots)) {}

// Out-of-range indices, including the -1 the pool methods return on failure, give nullptr.
const PoolSlot* ImagePool::slot(int index) const {
    return index >= 0 && index < size() ? &slots_[static_cast<size_t>(index)] : nullptr;
}
PoolSlot* ImagePool::slot(int index) {
    return index >= 0 && index < size() ? &slots_[static_cast<size_t>(index)] : nullptr;
}

// Slots are reset as well, so their ages become 0 and every slot counts as free.
void ImagePool::FreeAll() {
    for (PoolSlot& s : slots_) {
        if (s.image >= 0) cache_.media().DeleteImage(s.image);
        s = PoolSlot{};
    }
}

// Unlike FreeAll, no DeleteImage calls are made, so handles the media layer already dropped are
// not deleted again.
void ImagePool::Forget() {
    for (PoolSlot& s : slots_) s = PoolSlot{};
}

// Every slot with a nonzero age loses one; a slot that reaches 0 has its image deleted and is
// reset. When asked, `firstFree` receives the first slot whose age is 0 after this pass.
void ImagePool::AgePass(int* firstFree) {
    for (size_t i = 0; i < slots_.size(); ++i) {
        PoolSlot& s = slots_[i];
        if (s.age != 0 && --s.age == 0) {
            if (s.image >= 0) cache_.media().DeleteImage(s.image);
            s = PoolSlot{};
        }
        if (firstFree && *firstFree < 0 && s.age == 0) *firstFree = static_cast<int>(i);
    }
}

// A failed LoadGraphic leaves the slot as it was and returns -1; otherwise the slot's old image is
// replaced by one made from the cached buffer.
int ImagePool::Load(int index, std::string_view name, int age) {
    const Graphic g = cache_.LoadGraphic(name);
    if (!g.ok()) return -1;
    PoolSlot& s = slots_[static_cast<size_t>(index)];
    if (s.image >= 0) cache_.media().DeleteImage(s.image);
    s.image = cache_.MakeImage(g.buffer);
    // The name is stored upper-cased so the Acquire comparison matches later requests.
    s.name = UpperName(name);
    s.width = g.width;
    s.height = g.height;
    s.age = age;
    return index;
}

int ImagePool::Acquire(std::string_view name) {
    // Every request ages the whole pool first, so slots not asked for expire after their request
    // age in requests, not frames.
    const PoolRules rules = RulesOf(kind_);
    if (name.empty()) {
        FreeAll();
        return kind_ == PoolKind::kBackgroundPart ? 0 : -1;
    }
    const std::string upper = UpperName(name);
    int firstFree = -1;
    // Only sprite parts ask for a free slot; with 40 slots and age 39, the ageing pass always
    // frees one unless ages were raised elsewhere.
    AgePass(kind_ == PoolKind::kSpritePart ? &firstFree : nullptr);
    if (kind_ == PoolKind::kSpritePart && firstFree < 0) {
        cache_.Report("エンジンの設計ミス");
        return -1;
    }
    for (size_t i = 0; i < slots_.size(); ++i) {
        // A slot with age 0 is free and never matches, even if its name is still set.
        if (slots_[i].age != 0 && slots_[i].name == upper) {
            slots_[i].age = rules.ageRequested;
            return static_cast<int>(i);
        }
    }
    // Sprite parts always load into the first free slot rather than evicting.
    if (kind_ == PoolKind::kSpritePart) return Load(firstFree, upper, rules.ageRequested);
    // Other pools evict the slot with the smallest age, taking the first on ties; free slots (age
    // 0) are taken first.
    int victim = 0, smallest = 100;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].age < smallest) {
            smallest = slots_[i].age;
            victim = static_cast<int>(i);
        }
    }
    return Load(victim, upper, rules.ageRequested);
}

int ImagePool::AcquirePart(const SetLine& part) {
    // A nameless line returns early so Acquire's flush on an empty name is not triggered.
    if (part.name.empty()) return -1;
    const int index = Acquire(part.name);
    // The offset is stored only when the acquire gave a valid slot.
    if (PoolSlot* s = slot(index)) {
        s->x = part.x;
        s->y = part.y;
    }
    return index;
}

// An invalid index draws nothing and returns -1.
int ImagePool::Draw(int index, int x, int y) {
    PoolSlot* s = slot(index);
    if (!s) return -1;
    const PoolRules rules = RulesOf(kind_);
    MediaLayer& media = cache_.media();
    // Drawing resets the age to the pool's drawn age, which can lower it, and leaves free slots at
    // 0; background parts keep their age.
    if (rules.ageDrawn != 0 && s->age != 0) s->age = rules.ageDrawn;
    int result = media.DrawImage(x, y, s->image, true);
    // Sprite bodies never retry; background parts and sprite parts reload the picture with age 9.
    if (result == -1 && rules.ageRetried != 0 && !s->name.empty()) {
        cache_.Report("描画リトライ:" + s->name);
        // The name is copied because Load overwrites the slot it belongs to.
        const std::string name = s->name;
        if (Load(index, name, rules.ageRetried) >= 0)
            result = media.DrawImage(x, y, s->image, true);
    }
    return result;
}

}  // namespace velt
