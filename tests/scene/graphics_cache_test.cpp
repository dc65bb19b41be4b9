/*
 * Exercises the graphics cache. Named pictures are loaded once into pixel buffers and found again
 * by their upper-cased name. The tests also cover the colour filters taken from script words, a
 * fifty-entry ring with a kilobyte budget, flushing, and the three image pools that hand out slots
 * by age. Each test registers pictures through the SceneTest fixture with Add, then reads back the
 * fixture's per-name load counts, its collected error messages and the fake media layer's buffers.
 * Several tests change script words in vars between loads to force a flush or a filtered copy.
 */
#include <set>
#include <string>
#include <vector>

#include "scene/graphics_cache.h"
#include "scene_fixture.h"

namespace velt::testing {
namespace {

using CacheTest = SceneTest;

TEST_F(CacheTest, SameNameGivesTheSameBufferWithoutReloading) {
    Add("A", 4, 4, 0xFF102030);
    GraphicsCache& cache = scene->cache();
    const Graphic first = cache.LoadGraphic("a");  // names are compared upper-cased
    const Graphic second = cache.LoadGraphic("A");
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.buffer, second.buffer);
    EXPECT_EQ(second.width, 4);
    // One load for two requests shows the second was answered from the cache, so the lower-case
    // request was stored under A.
    EXPECT_EQ(loads["A"], 1);
}

TEST_F(CacheTest, MissingPictureIsReported) {
    EXPECT_FALSE(scene->cache().LoadGraphic("NOPE").ok());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "GRA:NOPE がない");
}

TEST_F(CacheTest, FilteredPicturesAreStoredUnsearchableAndReloaded) {
    Add("A", 2, 2, 0xFF102030);
    vars.SetS(15, 0x01808080);  // multiply by one half
    GraphicsCache& cache = scene->cache();
    const Graphic g = cache.LoadGraphic("A");
    // With a filter active the stored entry gets a name no lookup can match, so this second
    // request loads the picture again, giving two loads.
    cache.LoadGraphic("A");
    EXPECT_EQ(loads["A"], 2);
    EXPECT_EQ(cache.entryName(0), "$$$$$");
    const uint8_t* p = media.GetPixelBufferData(g.buffer);
    // Pixels are stored B G R A, so 0xFF102030 has blue 0x30 first: 0x30 * 0x80 >> 8 = 24, red
    // 0x10 gives 8, and alpha stays 0xFF.
    EXPECT_EQ(p[0], 0x30 * 0x80 >> 8);
    EXPECT_EQ(p[2], 0x10 * 0x80 >> 8);
    EXPECT_EQ(p[3], 0xFF);
}

TEST_F(CacheTest, ColourFilterRules) {
    struct Case {
        int32_t tint, negative;
        uint8_t in[4];  // B G R A
        uint8_t out[4];
    };
    // The tint's top byte picks the mode, and its low three bytes scale blue, green and red in
    // that order, matching the byte layout. A tint of 0 applies nothing even though its mode byte
    // is that of grey. Negative 1 and 3 invert each colour channel, as 255 - 100 = 155, while 2
    // does not, and alpha comes out as given in every case.
    const Case cases[] = {
        {0, 0, {10, 20, 30, 40}, {10, 20, 30, 40}},
        // grey: t = (10 + 20 + 30) / 3 = 20; channels (tint byte * t) >> 8
        {0x00FF8040, 0, {10, 20, 30, 40}, {64 * 20 >> 8, 128 * 20 >> 8, 255 * 20 >> 8, 40}},
        // multiply
        {0x01FF8040, 0, {100, 200, 250, 7}, {64 * 100 >> 8, 128 * 200 >> 8, 255 * 250 >> 8, 7}},
        // other modes leave the colours alone; the negative still applies
        {0x02FF8040, 1, {100, 200, 250, 7}, {155, 55, 5, 7}},
        {0, 3, {0, 128, 255, 9}, {255, 127, 0, 9}},
        {0, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        uint8_t px[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        // The count is one pixel, and px is filtered in place.
        ApplyColourFilters(px, 1, c.tint, c.negative);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(px[i], c.out[i]) << "tint " << std::hex << c.tint << " byte " << i;
    }
}

TEST_F(CacheTest, ChangingTheTintFlushesCacheAndPools) {
    Add("A", 2, 2, 0xFF808080);
    Add("B", 2, 2, 0xFF808080);
    GraphicsCache& cache = scene->cache();
    // Acquiring a body loads B through the cache, so the pool's slot is filled before the tint
    // changes.
    const int body = cache.spriteBodies().Acquire("B");
    ASSERT_GE(body, 0);
    EXPECT_EQ(loads["B"], 1);
    cache.LoadGraphic("A");
    // A new tint in S15 makes the next load flush the cache and empty the pools, so A is loaded
    // again and B's slot is reset to age 0 with no name.
    vars.SetS(15, 0x01FFFFFF);
    cache.LoadGraphic("A");
    EXPECT_EQ(loads["A"], 2);
    EXPECT_EQ(cache.spriteBodies().slot(body)->age, 0);
    EXPECT_TRUE(cache.spriteBodies().slot(body)->name.empty());
    // The count of one is the filtered A alone; the unfiltered A stored before the change is gone.
    EXPECT_EQ(cache.count(), 1);
}

TEST_F(CacheTest, RingOfFiftyKeepsFortyNineSearchable) {
    for (int i = 0; i < 52; ++i) Add("P" + std::to_string(i), 2, 2, 0xFFFFFFFF);
    GraphicsCache& cache = scene->cache();
    for (int i = 0; i < 50; ++i) cache.LoadGraphic("P" + std::to_string(i));
    // Fifty distinct loads fill every ring entry, yet only 49 count as searchable, and the write
    // position has wrapped back to 0.
    EXPECT_EQ(cache.count(), 49);
    EXPECT_EQ(cache.ringPosition(), 0);
    EXPECT_EQ(cache.entryName(49), "P49");
    cache.LoadGraphic("P48");  // searchable
    // P48 is at index 48, below the count of 49, hence still a single load.
    EXPECT_EQ(loads["P48"], 1);
    cache.LoadGraphic("P50");  // the 51st distinct load replaces position 0
    EXPECT_EQ(cache.entryName(0), "P50");
    EXPECT_EQ(cache.ringPosition(), 1);
    cache.LoadGraphic("P49");  // outside the count: loaded again, into position 1
    EXPECT_EQ(loads["P49"], 2);
    EXPECT_EQ(cache.entryName(1), "P49");
    cache.LoadGraphic("P0");  // evicted earlier
    EXPECT_EQ(loads["P0"], 2);
}

TEST_F(CacheTest, BudgetEvictsAtTheRingPosition) {
    vars.SetG(64, 1);                     // memory saving: 20000 kB
    Add("BIG1", 2000, 1280, 0xFFFFFFFF);  // 10000 kB each
    Add("BIG2", 2000, 1280, 0xFFFFFFFF);
    Add("BIG3", 2000, 1280, 0xFFFFFFFF);
    Add("SMALL", 2, 2, 0xFFFFFFFF);
    GraphicsCache& cache = scene->cache();
    // The budget is only checked before a store, so all three big pictures go in: 2000 * 1280 * 4
    // / 1024 = 10000 kB each.
    cache.LoadGraphic("BIG1");
    cache.LoadGraphic("BIG2");
    cache.LoadGraphic("BIG3");
    EXPECT_EQ(cache.totalKilobytes(), 30000);  // over only after the store
    cache.LoadGraphic("SMALL");  // evicts the entry at the ring position (past the end: 0)
    EXPECT_EQ(cache.count(), 3);
    // BIG1 was at position 0 and is removed, and the later entries move down so BIG2 is first.
    // SMALL's 16 bytes round down to 0 kB, leaving 20000.
    EXPECT_EQ(cache.entryName(0), "BIG2");
    EXPECT_EQ(cache.totalKilobytes(), 20000);
}

// A game that shows one huge picture after another: the cache never holds more than its budget
// and the picture just loaded, and the evicted pictures' buffers are really freed.
TEST_F(CacheTest, ManyHugePicturesStayWithinTheBudget) {
    constexpr int kW = 2400, kH = 1600;  // 15000 kB each
    // 2400 * 1600 * 4 = 15360000 bytes, exactly 15000 kB.
    constexpr int kPictureKilobytes = kW * kH * 4 / 1024;
    for (const int memorySaving : {0, 1}) {
        SCOPED_TRACE(memorySaving);
        vars.SetG(64, memorySaving);
        // The expected budget follows the memory-saving word just written to G64.
        const int budget = memorySaving ? kCacheBudgetSavingKilobytes : kCacheBudgetKilobytes;
        GraphicsCache& cache = scene->cache();
        std::vector<Graphic> shown;
        for (int i = 0; i < 24; ++i) {
            const std::string name = "HUGE" + std::to_string(i);
            Add(name, kW, kH, 0xFF000000u | static_cast<uint32_t>(i));
            shown.push_back(cache.LoadGraphic(name));
            ASSERT_TRUE(shown.back().ok());
            // Eviction happens before a store, so the total may exceed the budget by at most the
            // picture just added.
            EXPECT_LE(cache.totalKilobytes(), budget + kPictureKilobytes);
        }
        // Only the pictures still in the cache have pixels (a freed handle may be given out
        // again, so each is counted once).
        std::set<PixelBufferHandle> alive;
        for (const Graphic& g : shown)
            if (media.GetPixelBufferData(g.buffer)) alive.insert(g.buffer);
        EXPECT_EQ(static_cast<int>(alive.size()), cache.count());
        EXPECT_LE(static_cast<int>(alive.size()) * kPictureKilobytes, budget + kPictureKilobytes);
        // Flushing empties the cache so the second pass starts from nothing under the other
        // budget.
        cache.Flush();
    }
}

TEST_F(CacheTest, EmptyNameFlushes) {
    Add("A", 2, 2, 0xFFFFFFFF);
    GraphicsCache& cache = scene->cache();
    cache.LoadGraphic("A");
    // An empty name loads nothing and flushes the whole cache, freeing its kilobytes as well.
    EXPECT_FALSE(cache.LoadGraphic("").ok());
    EXPECT_EQ(cache.count(), 0);
    EXPECT_EQ(cache.totalKilobytes(), 0);
}

TEST_F(CacheTest, PoolVictimIsTheYoungestAndItsImageIsDeleted) {
    for (int i = 0; i < 12; ++i) Add("P" + std::to_string(i), 2, 2, 0xFFFFFFFF);
    ImagePool& pool = scene->cache().backgroundParts();
    // Background parts fill slots 0 to 9 in order, one per new name.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(pool.Acquire("P" + std::to_string(i)), i);
    // Ages now 1..10 (slot 0 oldest); a hit refreshes to 10.
    EXPECT_EQ(pool.Acquire("P0"), 0);
    // The handle is kept so the test can show that its image is deleted once slot 1 is reused.
    const ImageHandle victimImage = pool.slot(1)->image;
    EXPECT_EQ(pool.Acquire("P10"), 1);  // slot 1 had the smallest age
    int w = 0, h = 0;
    // GetImageSize returns -1 for a handle whose image was deleted.
    EXPECT_EQ(media.GetImageSize(victimImage, &w, &h), -1);
    EXPECT_EQ(pool.slot(1)->name, "P10");
    EXPECT_EQ(pool.Acquire(""), 0);
    EXPECT_EQ(pool.slot(0)->age, 0);
}

TEST_F(CacheTest, UnrequestedPoolPicturesAgeOut) {
    Add("A", 2, 2, 0xFFFFFFFF);
    Add("B", 2, 2, 0xFFFFFFFF);
    ImagePool& bodies = scene->cache().spriteBodies();
    const int a = bodies.Acquire("A");
    // Each acquire of B ages the other slots, and ten of them leave A's slot emptied, with no name
    // and image -1.
    for (int i = 0; i < 10; ++i) bodies.Acquire("B");
    EXPECT_TRUE(bodies.slot(a)->name.empty());
    EXPECT_EQ(bodies.slot(a)->image, -1);
}

TEST_F(CacheTest, SpritePartPoolLoadsIntoTheFirstFreeSlot) {
    for (int i = 0; i < 3; ++i) Add("P" + std::to_string(i), 2, 2, 0xFFFFFFFF);
    ImagePool& parts = scene->cache().spriteParts();
    EXPECT_EQ(parts.Acquire("P0"), 0);
    EXPECT_EQ(parts.Acquire("P1"), 1);
    EXPECT_EQ(parts.Acquire("P0"), 0);  // a hit refreshes the age
    // In this pool a fresh or refreshed slot starts at age 39, and each later acquire takes one
    // from the others, hence 38 for P1.
    EXPECT_EQ(parts.slot(0)->age, 39);
    EXPECT_EQ(parts.slot(1)->age, 38);
    parts.FreeAll();
    // After FreeAll the first free slot is 0 again, whatever it held before.
    EXPECT_EQ(parts.Acquire("P2"), 0);
}

TEST_F(CacheTest, FailedPartDrawIsRetriedOnce) {
    Add("P", 2, 2, 0xFFFF0000);
    ImagePool& pool = scene->cache().backgroundParts();
    const int slot = pool.Acquire("P");
    media.DeleteImage(pool.slot(slot)->image);  // as after a lost device
    // Draw returns 0 after reloading the slot's picture once and drawing it, and it logs the retry
    // with the picture's name.
    EXPECT_EQ(pool.Draw(slot, 5, 5), 0);
    EXPECT_EQ(errors, std::vector<std::string>{"描画リトライ:P"});
    EXPECT_EQ(pool.slot(slot)->age, 9);
    // At returns the colour without alpha, so the red picture reads 0xFF0000.
    EXPECT_EQ(At(5, 5), 0xFF0000u);
}

TEST_F(CacheTest, CopyPixelBufferWithAndWithoutAlpha) {
    Add("A", 2, 1, 0x40102030);
    const Graphic g = scene->cache().LoadGraphic("A");
    for (bool alpha : {true, false}) {
        // Each copy is a new buffer; with alpha false every alpha byte comes out 0xFF.
        const PixelBufferHandle copy = CopyPixelBuffer(media, g.buffer, alpha);
        ASSERT_GE(copy, 0);
        ASSERT_NE(copy, g.buffer);
        const uint8_t* p = media.GetPixelBufferData(copy);
        EXPECT_EQ(p[0], 0x30);
        // p[7] is the second pixel's alpha byte in this 2 x 1 picture.
        EXPECT_EQ(p[7], alpha ? 0x40 : 0xFF);
    }
}

}  // namespace
}  // namespace velt::testing
