// The graphics cache: decoded scene pictures kept as CPU pixel buffers under a kilobyte budget,
// the global colour filters applied as pictures are loaded, and the three small GPU image pools
// that background parts, sprite bodies and sprite parts are drawn from.
//
// Every scene picture exists first as a pixel buffer and then as an image made from it
// (MakeImage), so all of them can be remade after the display device was lost.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/media_layer.h"
#include "scene/scene_names.h"

namespace velt {

class VariableStore;

// Reads a picture by upper-cased name into a new pixel buffer (-1 when it is nowhere).
using ImageSource = std::function<PixelBufferHandle(std::string_view upperName)>;
// Receives the script-level error lines ("GRA:" + name + " がない" and the like).
using SceneErrorSink = std::function<void(std::string_view message)>;

inline constexpr int kGraphicsCacheEntries = 50;
inline constexpr int kCacheBudgetKilobytes = 40000;
inline constexpr int kCacheBudgetSavingKilobytes = 20000;  // memory-saving option G64
// Filtered pictures are stored under a name no search can match.
inline constexpr std::string_view kFilteredEntryName = "$$$$$";

struct Graphic {
    PixelBufferHandle buffer = -1;
    int width = 0;
    int height = 0;
    bool ok() const { return buffer >= 0; }
};

// Applies the grey or multiply tint of `tint` (0 = none) and then, when bit 0 of `negative` is
// set, inverts red, green and blue. Alpha is never changed.
void ApplyColourFilters(uint8_t* pixels, size_t pixelCount, int32_t tint, int32_t negative);

// A new 32-bit buffer with the same pixels (withAlpha false: alpha forced to 255); -1 on failure.
PixelBufferHandle CopyPixelBuffer(MediaLayer& media, PixelBufferHandle source, bool withAlpha);

class GraphicsCache;

enum class PoolKind { kBackgroundPart, kSpriteBody, kSpritePart };

struct PoolSlot {
    std::string name;
    ImageHandle image = -1;
    int width = 0, height = 0;
    int age = 0;       // 0 = free
    int x = 0, y = 0;  // offset of a part
};

// A fixed set of named images, aged by requests and refreshed by drawing.
class ImagePool {
  public:
    ImagePool(PoolKind kind, GraphicsCache& cache);

    // The slot holding `name` (loaded when needed), or -1. The empty name frees every slot and
    // answers 0 for background parts, -1 for the sprite pools.
    int Acquire(std::string_view name);
    // A part of a set: acquired and given the line's offset; -1 for a nameless line (which,
    // unlike the empty name of Acquire, leaves the pool alone).
    int AcquirePart(const SetLine& part);
    // Deletes every image and frees every slot.
    void FreeAll();
    // Forgets every slot without deleting images (after the media layer deleted them all).
    void Forget();
    // Draws slot `index` with its top-left corner at (x, y) with transparency, refreshing its age.
    // A failed draw of a named slot reloads the picture once ("描画リトライ:" + name) and draws it
    // again. The result of the last draw (-1 = failure).
    int Draw(int index, int x, int y);

    const PoolSlot* slot(int index) const;
    PoolSlot* slot(int index);
    int size() const { return static_cast<int>(slots_.size()); }

  private:
    void AgePass(int* firstFree);
    int Load(int index, std::string_view name, int age);

    PoolKind kind_;
    GraphicsCache& cache_;
    std::vector<PoolSlot> slots_;
};

class GraphicsCache {
  public:
    GraphicsCache(MediaLayer& media, VariableStore& vars, ImageSource source,
                  SceneErrorSink errors);
    ~GraphicsCache();
    GraphicsCache(const GraphicsCache&) = delete;
    GraphicsCache& operator=(const GraphicsCache&) = delete;

    // A scene picture by graphics name; the buffer belongs to the cache. An empty name flushes
    // the cache and answers -1; a missing picture reports "GRA:" + name + " がない".
    Graphic LoadGraphic(std::string_view name);
    // An image made from a pixel buffer.
    ImageHandle MakeImage(PixelBufferHandle buffer) { return media_.CreateImageFromPixels(buffer); }
    // Deletes every cached buffer.
    void Flush();

    ImagePool& backgroundParts() { return backgroundParts_; }
    ImagePool& spriteBodies() { return spriteBodies_; }
    ImagePool& spriteParts() { return spriteParts_; }

    MediaLayer& media() { return media_; }
    VariableStore& vars() { return vars_; }
    void Report(std::string_view message) const {
        if (errors_) errors_(message);
    }

    // For inspection: entries in use, the ring position, the total size and stored names.
    int count() const { return count_; }
    int ringPosition() const { return position_; }
    int totalKilobytes() const { return total_; }
    const std::string& entryName(int index) const { return entries_.at(index).name; }
    PixelBufferHandle entryBuffer(int index) const { return entries_.at(index).buffer; }

  private:
    struct Entry {
        std::string name;
        PixelBufferHandle buffer = -1;
        int kilobytes = 0, width = 0, height = 0;
    };

    void DropEntry(Entry& entry);
    void EvictForBudget();

    MediaLayer& media_;
    VariableStore& vars_;
    ImageSource source_;
    SceneErrorSink errors_;
    std::array<Entry, kGraphicsCacheEntries> entries_;
    int total_ = 0, count_ = 0, position_ = 0;
    int32_t seenTint_ = 0, seenNegative_ = 0;
    ImagePool backgroundParts_;
    ImagePool spriteBodies_;
    ImagePool spriteParts_;
};

}  // namespace velt
