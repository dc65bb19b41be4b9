/*
 * Tests how the scene builds its layers and draws them. The layers are backgrounds named by a
 * solid colour, a picture or a set in tables.backgrounds; sprites placed from layout words or sets
 * in tables.sprites; objects, the overlay and the face picture; plus zooms, slides, scrolls and
 * letterbox bars. Each test fills fixture tables, script words in vars and pictures through Add,
 * calls scene commands, renders with Frame and reads single pixels with At, which returns 0xRRGGBB
 * without alpha. Many commands read or write numbered script words, so the tests check those words
 * as well as pixels. Slides and animations run their steps through the runInlineFrame hook, which
 * tests replace to observe each step.
 */
#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scene_fixture.h"

namespace velt::testing {
namespace {

constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

using LayerTest = SceneTest;

// Expected result of the compositor's blend of one channel.
uint32_t Mix(uint32_t src, uint32_t dst, uint32_t a) {
    // Rounds to nearest: Mix(240, 0, 128) = (30720 + 127) / 255 = 120, and Mix(255, 0, 128) = 128.
    return (src * a + dst * (255 - a) + 127) / 255;
}

TEST_F(LayerTest, SolidColourNames) {
    struct Case {
        const char* name;
        uint32_t rgb;
    };
    // Each hex digit is multiplied by 16, so F gives F0 while G gives FF, and lower case is
    // accepted.
    const Case cases[] = {
        {"S000", 0x000000}, {"SG00", 0xFF0000},  {"SF80", 0xF08000},
        {"s0f0", 0x00F000}, {"SFFF8", 0xF0F0F0},  // a background ignores the fourth digit
    };
    for (const Case& c : cases) {
        scene->SetBackground(c.name, 0, false);
        Frame();
        EXPECT_EQ(At(0, 0), c.rgb) << c.name;
        EXPECT_EQ(At(kW - 1, kH - 1), c.rgb) << c.name;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(LayerTest, OverlayColourWithAlphaDigit) {
    scene->SetBackground("S000", 0, false);
    scene->SetOverlay("SFFF8", 0);  // (240, 240, 240) at alpha 128
    Frame();
    // Over the black background this is 120 per channel.
    const uint32_t v = Mix(240, 0, 128);
    EXPECT_EQ(At(5, 5), v << 16 | v << 8 | v);
    // OFF removes the overlay, and the black background shows again.
    scene->SetOverlay("OFF", 0);
    Frame();
    EXPECT_EQ(At(5, 5), 0u);
}

TEST_F(LayerTest, BackgroundSetDrawsPartsAtTheirOffsets) {
    Add("BASE", kW, kH, kBlue);
    Add("DOOR", 8, 8, kRed);
    // A nameless line is no part (and does not empty the part pool).
    tables.backgrounds = {"#ROOM", "BASE", "", "DOOR,10,20", ",3,3", "#OTHER", "DOOR,0,0"};
    // Set names are matched upper-cased.
    scene->SetBackground("#room", 0, false);
    Frame();
    EXPECT_EQ(At(9, 19), 0x0000FFu);
    EXPECT_EQ(At(10, 20), 0xFF0000u);
    EXPECT_EQ(At(17, 27), 0xFF0000u);
    // DOOR is 8 by 8 at (10, 20), covering x 10..17 and y 20..27, so (18, 28) is the base again.
    EXPECT_EQ(At(18, 28), 0x0000FFu);
    EXPECT_EQ(At(0, 0), 0x0000FFu);  // the next set's line is not a part

    scene->SetBackground("#MISSING", 0, false);
    EXPECT_EQ(errors, std::vector<std::string>{"GRA:#MISSING がない"});
    Frame();
    EXPECT_EQ(At(10, 20), 0xFF0000u);  // the command was abandoned
}

TEST_F(LayerTest, SameBackgroundUnderAChangedFilterIsRemade) {
    Add("A", kW, kH, 0xFFC8C8C8);
    scene->SetBackground("A", 0, false);
    Frame();
    EXPECT_EQ(At(0, 0), 0xC8C8C8u);
    // S26 set to 1 inverts the colours: 255 - 200 = 55, so 0xC8 becomes 0x37. Setting the same
    // name again rebuilds it under the new filter instead of keeping the old picture.
    vars.SetS(26, 1);
    scene->SetBackground("A", 0, false);
    Frame();
    EXPECT_EQ(At(0, 0), 0x373737u);
    vars.SetS(26, 0);
    // With S26 cleared, setting the name again brings back the unfiltered picture.
    scene->SetBackground("A", 0, false);
    Frame();
    EXPECT_EQ(At(0, 0), 0xC8C8C8u);
}

TEST_F(LayerTest, MissingBackgroundLeavesNone) {
    Add("A", kW, kH, kWhite);
    scene->SetBackground("A", 0, false);
    // Unlike a missing set, a missing picture does replace the old background: nothing is drawn,
    // yet the name is kept.
    scene->SetBackground("GONE", 0, false);
    Frame();
    EXPECT_EQ(At(0, 0), 0u);
    EXPECT_EQ(scene->backgroundName(), "GONE");
}

TEST_F(LayerTest, DrawOrderPatternOfTwoSprites) {
    Add("A", 40, 40, kRed);
    Add("B", 40, 40, kGreen);
    vars.SetS(71, 100);  // both slots of a pair on the same place
    vars.SetS(72, 100);
    const std::vector<std::string> names = {"A", "B"};
    struct Case {
        int pattern;
        uint32_t top;
    };
    // The pattern in S50 decides which sprite ends on top: 0 and 9 leave B (green) on top, 1 and 3
    // leave A.
    for (const Case& c :
         {Case{0, 0x00FF00}, Case{1, 0xFF0000}, Case{3, 0xFF0000}, Case{9, 0x00FF00}}) {
        vars.SetS(50, c.pattern);
        scene->SetSprites(names, 0);
        Frame();
        // (100, kH - 20) lies inside both 40 x 40 sprites, which are centred at 100 and
        // bottom-aligned.
        EXPECT_EQ(At(100, kH - 20), c.top) << "pattern " << c.pattern;
    }
}

TEST_F(LayerTest, LayoutPositionsForOneToFiveSprites) {
    const uint32_t colours[] = {kRed, kGreen, kBlue, 0xFFFFFF00, 0xFF00FFFF};
    std::vector<std::string> all;
    for (int i = 0; i < 5; ++i) {
        all.push_back("C" + std::to_string(i));
        Add(all.back(), 10, 10, colours[i]);
    }
    for (int n = 1; n <= 5; ++n) {
        std::vector<int> xs;
        // Each count gets different x values, for example 29, 89 and 149 for three sprites.
        for (int i = 0; i < n; ++i) xs.push_back(20 + 60 * i + 3 * n);
        // Layout values for n sprites go into that count's own table: one sprite at S70, two from
        // S71, three from S73.
        scene->SetLayoutValues(0, n, xs);
        scene->SetBackground("S000", 0, false);
        scene->SetSprites(std::span(all).first(static_cast<size_t>(n)), 0);
        Frame();
        for (int i = 0; i < n; ++i) {
            // Centred on the layout x, bottom-aligned.
            EXPECT_EQ(At(xs[i] - 5, kH - 10), colours[i] & 0xFFFFFF) << n << " sprites, slot " << i;
            // A 10 x 10 sprite centred on x spans xs - 5 to xs + 4 and the bottom ten rows.
            EXPECT_EQ(At(xs[i] + 4, kH - 1), colours[i] & 0xFFFFFF) << n << " sprites, slot " << i;
            // One pixel beyond the left or top edge is the black background.
            EXPECT_EQ(At(xs[i] - 6, kH - 10), 0u) << n << " sprites, slot " << i;
            EXPECT_EQ(At(xs[i], kH - 11), 0u) << n << " sprites, slot " << i;
        }
    }
    // Three sprites: the x table starts at S73; 32767 leaves a word alone.
    scene->SetLayoutValues(0, 3, std::vector<int>{1, 32767, 3});
    EXPECT_EQ(vars.S(73), 1);
    // 89 is what the three-sprite pass of the loop wrote, 20 + 60 + 3 * 3, and it is kept because
    // 32767 skips the word.
    EXPECT_EQ(vars.S(74), 20 + 60 + 9);
    EXPECT_EQ(vars.S(75), 3);
}

TEST_F(LayerTest, SpriteSetPlacesBodyAndParts) {
    Add("BODY", 40, 100, kRed);
    Add("EYES", 10, 4, kGreen);
    // The set's first line is the body with its offsets; later lines are parts placed relative to
    // the body's top-left corner.
    tables.sprites = {"#GIRL", "BODY,0,-20", "EYES,5,30"};
    vars.SetS(70, 100);
    scene->SetSprites(std::vector<std::string>{"#GIRL"}, 0);
    Frame();
    // Body: x = 100 - 20, y = H - 20 - 100 (offset y added before the height comes off).
    EXPECT_EQ(At(80, kH - 120), 0xFF0000u);
    EXPECT_EQ(At(79, kH - 120), 0u);
    EXPECT_EQ(At(80, kH - 121), 0u);
    EXPECT_EQ(At(80 + 5, kH - 120 + 30), 0x00FF00u);
    // EYES is 10 x 4 at (85, kH - 90), so x 94 is its last column and x 95 shows the body.
    EXPECT_EQ(At(80 + 14, kH - 120 + 33), 0x00FF00u);
    EXPECT_EQ(At(80 + 15, kH - 120 + 33), 0xFF0000u);

    // A body line "NAME,X" with no y uses X as the y offset.
    tables.sprites = {"#GIRL", "BODY,-20"};
    scene->SetSprites(std::vector<std::string>{"#GIRL"}, 0);
    Frame();
    EXPECT_EQ(At(80, kH - 120), 0xFF0000u);
}

TEST_F(LayerTest, UnloadableSinglePictureEmptiesItsSlot) {
    Add("A", 20, 20, kRed);
    vars.SetS(70, 50);
    scene->SetSprites(std::vector<std::string>{"A"}, 0);
    // The second command fails to load GONE and leaves slot 0 empty rather than keeping A.
    scene->SetSprites(std::vector<std::string>{"GONE"}, 0);
    Frame();
    EXPECT_EQ(At(50, kH - 5), 0u);
}

TEST_F(LayerTest, BackgroundClearsTheGroupUnlessKept) {
    Add("A", 20, 20, kRed);
    vars.SetS(70, 50);
    scene->SetSprites(std::vector<std::string>{"A"}, 0);
    // With keep set to true the sprites stay; false clears them, and the sprite count drops to 0.
    scene->SetBackground("S000", 0, true);
    Frame();
    EXPECT_EQ(At(50, kH - 5), 0xFF0000u);
    scene->SetBackground("S000", 0, false);
    Frame();
    EXPECT_EQ(At(50, kH - 5), 0u);
    EXPECT_EQ(scene->spriteCount(), 0);
}

TEST_F(LayerTest, SymbolSuffixAndVariantSubstitution) {
    Add("AB2F1", 20, 20, kRed);
    // A request starting with prefix A whose next text is one of the listed variants is rewritten
    // to the variant S700 selects, so with S700 at 2, B1 becomes B2.
    tables.prefixes = {{"A", "", {"B1", "B2"}}};
    vars.SetS(700, 2);
    std::vector<std::pair<int, std::string>> symbols;
    scene->hooks().attachMangaSymbol = [&](int slot, const std::string& s) {
        symbols.emplace_back(slot, s);
    };
    vars.SetS(70, 50);
    // The name is matched upper-cased, and the text after @ is split off and handed to
    // attachMangaSymbol with the slot, leaving AB2F1 to load.
    scene->SetSprites(std::vector<std::string>{"ab1f1@ASE"}, 0);
    Frame();
    EXPECT_EQ(At(50, kH - 5), 0xFF0000u);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_EQ(symbols[0], std::make_pair(0, std::string("ASE")));
}

TEST_F(LayerTest, OverlayDepthAgainstSpritesAndObjects) {
    Add("OVL", kW, kH, kBlue);
    Add("SPR", 40, 40, kRed);
    Add("OBJ", 20, 20, kGreen);
    vars.SetS(70, 160);
    scene->SetBackground("S000", 0, false);
    scene->SetSprites(std::vector<std::string>{"SPR"}, 0);
    scene->SetOverlay("OVL", 0);
    // Object 0's words start at S200; the first of them, set per case below, is the depth weighed
    // against the overlay depth in S18.
    scene->SetObject(0, "obj", 10, 10);
    struct Case {
        int overlayDepth, objectDepth;
        uint32_t atSprite, atObject;
    };
    // Overlay depth 1 sits just above the background. Depth 0 sits above the sprites but below
    // objects of depth 2. Depth 2 covers every object tried here, including depth 3.
    const Case cases[] = {
        {1, 1, 0xFF0000, 0x00FF00},  // overlay just above the background
        {0, 1, 0x0000FF, 0x0000FF},  // above the sprites
        {0, 2, 0x0000FF, 0x00FF00}, {2, 2, 0x0000FF, 0x0000FF},  // above everything of the scene
        {2, 3, 0x0000FF, 0x0000FF},
    };
    for (const Case& c : cases) {
        vars.SetS(18, c.overlayDepth);
        vars.SetS(200, c.objectDepth);
        Frame();
        EXPECT_EQ(At(160, kH - 20), c.atSprite) << c.overlayDepth << "/" << c.objectDepth;
        EXPECT_EQ(At(15, 15), c.atObject) << c.overlayDepth << "/" << c.objectDepth;
    }
}

TEST_F(LayerTest, ObjectOfDepthThreeLiesAboveTheMessageWindow) {
    Add("OBJ", 20, 20, kGreen);
    scene->SetObject(3, "OBJ", 0, 0);
    std::vector<std::string> order;
    scene->hooks().drawMessageWindow = [&] {
        order.push_back("window");
        media.DrawRect(0, 0, 40, 40, 0xFFFFFFFF, true);
    };
    scene->hooks().drawOverlayScreen = [&](int s) {
        order.push_back("screen" + std::to_string(s));
    };
    scene->hooks().drawSystemLayer = [&] { order.push_back("system"); };
    // Object 3's depth word is S(200 + 8 * 3); depth 3 draws it after the message window hook.
    vars.SetS(200 + 8 * 3, 3);
    Frame();
    EXPECT_EQ(At(5, 5), 0x00FF00u);
    // The object wins at (5, 5) over the window's white square, which still shows at (30, 30)
    // outside the 20 x 20 object.
    EXPECT_EQ(At(30, 30), 0xFFFFFFu);
    state.overlayScreen = overlay::kConfig;
    Frame();
    // order gathers both frames: the first draws window then system, and the config frame draws
    // the window, then screen 4, then system.
    EXPECT_EQ(order, (std::vector<std::string>{"window", "system", "window", "screen4", "system"}));
    // The backlog hides the message window.
    order.clear();
    state.overlayScreen = overlay::kBacklog;
    Frame();
    // Only screen 2 and the system layer are drawn while the backlog is open.
    EXPECT_EQ(order, (std::vector<std::string>{"screen2", "system"}));
}

TEST_F(LayerTest, ObjectFieldsAndOpacity) {
    Add("OBJ", 10, 10, kWhite);
    scene->SetObject(31, "OBJ", 100, 50);
    scene->SetObject(32, "OBJ", 0, 0);  // out of range: ignored
    // Placing object 31 writes 2 into its first word.
    EXPECT_EQ(vars.S(200 + 8 * 31), 2);
    // The fields are x, y and opacity, so the object moves to (20, 30) at opacity 128, giving
    // Mix(255, 0, 128) = 128 per channel.
    scene->SetObjectFields(31, std::vector<int>{20, 30, 128});
    Frame();
    const uint32_t v = Mix(255, 0, 128);
    EXPECT_EQ(At(20, 30), v << 16 | v << 8 | v);
    // 255 removes object 31 as well, and its first word returns to 0.
    scene->DeleteObject(255);
    Frame();
    EXPECT_EQ(At(20, 30), 0u);
    EXPECT_EQ(vars.S(200 + 8 * 31), 0);
}

TEST_F(LayerTest, ZoomedBackground) {
    Add("BIG", 160, 120, kRed);
    struct Case {
        int zoom;
        int x1, y1, x2, y2;  // drawn rectangle, exclusive end
    };
    // zoom 1000 at the picture centre: natural size, centred on the screen.
    for (const Case& c : {Case{1000, 80, 60, 240, 180}, Case{2000, 0, 0, 320, 240}}) {
        // 1000 keeps the 160 x 120 picture at natural size, centred on the screen at x 80..239 and
        // y 60..179, while 2000 fills the whole screen.
        scene->ZoomBackground(c.zoom, 0, 80, 60);
        scene->SetBackground("BIG", 0, false);
        // S150 reads 2 while the zoomed picture is the background and 0 once the zoom is cleared.
        EXPECT_EQ(vars.S(150), 2);
        Frame();
        EXPECT_EQ(At(c.x1, c.y1), 0xFF0000u) << c.zoom;
        EXPECT_EQ(At(c.x2 - 1, c.y2 - 1), 0xFF0000u) << c.zoom;
        if (c.x1 > 0) {
            EXPECT_EQ(At(c.x1 - 1, c.y1), 0u) << c.zoom;
            EXPECT_EQ(At(c.x2, c.y2 - 1), 0u) << c.zoom;
        }
        scene->ZoomBackground(0, 0, 0, 0);
        scene->SetBackground("S000", 0, false);
        EXPECT_EQ(vars.S(150), 0);
    }
}

TEST_F(LayerTest, ZoomChangesStepByStepOrAtOnce) {
    Add("BIG", 160, 120, kRed);
    scene->ZoomBackground(1000, 0, 80, 60);
    scene->SetBackground("BIG", 0, false);
    scene->ZoomBackground(2000, 20, 0, 0);  // below 32 ms: at once, centre kept
    // Zoom is kept in units of 1/256, so 2000 is stored as 512000, and no steps remain in S152.
    EXPECT_EQ(vars.S(151), 2000 * 256);
    EXPECT_EQ(vars.S(152), 0);
    // 160 ms gives ten steps of 16 ms, each adding (1000 - 2000) * 256 / 10 = -25600 to the zoom.
    scene->ZoomBackground(1000, 160, 40, 60);  // ten steps
    EXPECT_EQ(vars.S(152), 10);
    EXPECT_EQ(vars.S(161), -1000 * 256 / 10);
    Frames(9);
    // The centre x moves from 80 to 40 by -1024 per step: 20480 - 9 * 1024 = 11264 after nine
    // frames.
    EXPECT_EQ(vars.S(153), 80 * 256 - 9 * (40 * 256 / 10));
    Frame();
    // After the tenth frame no steps remain, and zoom and centre sit exactly on their targets.
    EXPECT_EQ(vars.S(152), 0);
    EXPECT_EQ(vars.S(153), 40 * 256);
    EXPECT_EQ(vars.S(151), 1000 * 256);
}

TEST_F(LayerTest, SlideWithoutStepsEndsAtOnce) {
    Add("A", 20, 20, kRed);
    vars.SetS(70, 50);
    vars.SetS(170, 255);
    scene->SetSprites(std::vector<std::string>{"A"}, 0);
    int frames = 0;
    scene->hooks().runInlineFrame = [&] { return ++frames, 0; };
    scene->SlideSprite(0, 0, 10, 100, 0);  // IN_SPR over 10 ms: 0 steps
    // With no steps the hook never runs; the slide goes straight to its end, with offset 0 and
    // full opacity 255 * 256 in S95.
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(vars.S(100), 0);
    EXPECT_EQ(vars.S(95), 255 * 256);
    Frame();
    EXPECT_EQ(At(50, kH - 5), 0xFF0000u);
}

TEST_F(LayerTest, LateSlideFramesSkipSteps) {
    Add("A", 20, 20, kRed);
    vars.SetS(70, 50);
    scene->SetSprites(std::vector<std::string>{"A"}, 0);
    std::vector<int> offsets, opacities;
    bool lagged = false;
    scene->hooks().runInlineFrame = [&] {
        offsets.push_back(vars.S(100) / 256);
        opacities.push_back(vars.S(95) / 256);
        return std::exchange(lagged, true) ? 0 : 2;  // the very first frame lags two frames
    };
    scene->SlideSprite(2, 0, 160, 100, 0);  // MOV_SPR: 10 steps of 10 pixels
    // A return of 2 skips two steps, so after offset 0 the next frame shows step 3 at 30, and the
    // final 100 is set after the last frame.
    EXPECT_EQ(offsets, (std::vector<int>{0, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_EQ(vars.S(100), 100 * 256);

    offsets.clear();
    opacities.clear();
    scene->SlideSprite(1, 0, 64, 0, 0);  // OUT_SPR: 4 steps, fading
    // Opacity falls by 255 * 256 / 4 per step, giving 255, 191.25, 127.5 and 63.75, truncated here
    // by the division by 256.
    EXPECT_EQ(opacities, (std::vector<int>{255, 191, 127, 63}));
    EXPECT_EQ(vars.S(95), 0);

    state.skipMode = 1;  // fast-forward: a quarter of the steps
    opacities.clear();
    scene->SlideSprite(0, 0, 256, 10, 0);
    // 256 ms gives 16 steps, and at a quarter the hook runs four times.
    EXPECT_EQ(opacities.size(), 4u);
}

TEST_F(LayerTest, SlidingSetIsDrawnMerged) {
    Add("BODY", 20, 20, kRed);
    Add("PART", 4, 4, kGreen);
    tables.sprites = {"#S", "BODY,0,-1", "PART,2,2"};
    vars.SetS(70, 50);
    scene->SetSprites(std::vector<std::string>{"#S"}, 0);
    std::vector<uint32_t> seen;
    scene->hooks().runInlineFrame = [&] {
        Frame();
        seen.push_back(At(40 + 10 + 2, kH - 21 + 2));  // the part, moved right by 10
        return 0;
    };
    // 32 ms over 20 pixels is two steps, so the second frame sees the set moved right by 10.
    scene->SlideSprite(2, 0, 32, 20, 0);
    ASSERT_EQ(seen.size(), 2u);
    // Merging blends the part in (an opaque pixel comes out one step darker).
    EXPECT_EQ(seen[1], 0x00FE00u);
}

TEST_F(LayerTest, AnimateObjectInFromAPoint) {
    Add("OBJ", 10, 10, kWhite);
    scene->SetObject(0, "OBJ", 100, 100);
    std::vector<int> xs;
    scene->hooks().runInlineFrame = [&] { return xs.push_back(vars.S(201)), 0; };
    // 48 ms gives three steps: object 0's x word S201 reads 40, 60 and 80 before each frame, and
    // the animation ends at 100 with opacity 255 in S203.
    scene->AnimateObject(0, 0, 48, 40, 100);  // from x 40 to where it was
    EXPECT_EQ(xs, (std::vector<int>{40, 60, 80}));
    EXPECT_EQ(vars.S(201), 100);
    EXPECT_EQ(vars.S(203), 255);
}

TEST_F(LayerTest, FreeSpritesPlacedMovedZoomedAndRemoved) {
    Add("A", 20, 40, kRed);
    scene->PlaceFreeSprite(7, "A", 100, -10);
    // A free sprite makes the sprite count read -1.
    EXPECT_EQ(scene->spriteCount(), -1);
    Frame();
    // Centred on x, bottom-aligned base plus y.
    EXPECT_EQ(At(90, kH - 50), 0xFF0000u);
    EXPECT_EQ(At(89, kH - 50), 0u);
    // A 20 x 40 sprite centred on 100 spans x 90..109, and its base y of -10 puts its bottom row
    // at kH - 11.
    EXPECT_EQ(At(90, kH - 11), 0xFF0000u);
    EXPECT_EQ(At(90, kH - 10), 0u);
    scene->MoveSprite(7, 200, 0);
    Frame();
    EXPECT_EQ(At(190, kH - 1), 0xFF0000u);
    EXPECT_EQ(At(90, kH - 11), 0u);
    scene->SetSpriteZoom(7, 50);
    Frame();
    // At zoom 50 the width halves to 10, so the left edge moves from 190 to 195.
    EXPECT_EQ(At(195, kH - 20 - 10), 0xFF0000u);
    EXPECT_EQ(At(194, kH - 20), 0u);
    scene->RemoveFreeSprite(7);
    Frame();
    EXPECT_EQ(At(200, kH - 20), 0u);
    scene->PlaceFreeSprite(40, "A", 0, 0);  // out of range
    // Slot 40 is out of range, so no sprite is placed and its name reads empty.
    EXPECT_EQ(scene->spriteName(40), "");
}

TEST_F(LayerTest, SpritesClearedBeforeFreeSpritesStayAwayAfterARefresh) {
    Add("A", 20, 40, kRed);
    Add("B", 20, 40, kRed);
    Add("C", 20, 40, kGreen);
    scene->SetSprites(std::vector<std::string>{"A", "B"}, 0);
    scene->ClearSprites(0);
    scene->PlaceFreeSprite(7, "C", 100, 0);
    scene->RefreshSceneMemory();
    // After the refresh the cleared group sprites A and B do not come back as free sprites 0 and
    // 1; only slot 7 holds a sprite.
    EXPECT_FALSE(scene->freeSprite(0));
    EXPECT_FALSE(scene->freeSprite(1));
    ASSERT_TRUE(scene->freeSprite(7));
    EXPECT_EQ(scene->freeSprite(7)->name, "C");
}

TEST_F(LayerTest, FacePicturePlacement) {
    Add("FACE", 40, 30, kRed);
    Add("MOUTH", 4, 4, kGreen);
    tables.sprites = {"#F", "FACE,5,6", "MOUTH,10,20"};
    settings.faceAnchorX = 50;
    settings.faceAnchorY = 4;
    settings.windowNormal.charWidth = 10;
    settings.windowNormal.textAreaWidth = 400;
    settings.textRightOfFace = true;
    vars.SetS(185, 150);
    scene->hooks().messageWindowHeight = [] { return 80; };
    struct Case {
        const char* name;
        int alignX, alignY;
        int x, y;
    };
    // For a set, alignment Y 0 puts the bottom at the window bottom plus anchor Y, 1 centres it on
    // the window top plus anchor Y, and 2 puts its top at the window bottom minus anchor Y, each
    // plus the set's offset of 6. Alignment X 0, 1 and 2 subtract none, half or all of the
    // 40-pixel width.
    const Case cases[] = {
        {"#F", 0, 0, 50 + 5, 150 + 80 + 4 + 6 - 30},
        {"#F", 1, 1, 50 + 5 - 20, 150 + 4 + 6 - 15},
        {"#F", 2, 2, 50 + 5 - 40, 150 + 80 - 4 + 6},
        {"FACE", 0, 0, 50, 150 + 80 + 4 - 30},
        {"FACE", 0, 1, 50, 150 + 80 + 4},
        {"FACE", 0, 2, 50, 150 + 80 - 4},  // our rule for a single picture
    };
    for (const Case& c : cases) {
        settings.faceAlignX = c.alignX;
        settings.faceAlignY = c.alignY;
        scene->SetFacePicture(c.name, 0);
        // The render target is cleared so only this case's face is drawn.
        media.ClearRenderTarget();
        scene->DrawFacePicture();
        const std::string what = std::string(c.name) + " " + std::to_string(c.alignY);
        EXPECT_EQ(At(c.x, c.y), 0xFF0000u) << what;
        EXPECT_EQ(At(c.x - 1, c.y), 0u) << what;
        EXPECT_EQ(At(c.x, c.y - 1), 0u) << what;
    }
    // With text right of the face, the text moves by the face width of 40, and S190 gets the
    // characters per line minus one: (400 - 40) / 10 - 1 = 35.
    EXPECT_EQ(scene->faceTextOffset(), 40);
    EXPECT_EQ(vars.S(190), (400 - 40) / 10 - 1);
    // A failed face load hides the face and gives back the full line: 400 / 10 - 1 = 39.
    scene->SetFacePicture("GONE", 0);
    EXPECT_FALSE(scene->faceShown());
    EXPECT_EQ(scene->faceTextOffset(), 0);
    EXPECT_EQ(vars.S(190), 400 / 10 - 1);
}

TEST_F(LayerTest, ScrollEndsOnTheLastScreenFull) {
    Add("TALL", kW, kH + 32, kGreen);
    scene->ScrollPicture("TALL", 0, 3);  // 8 pixels a frame over 32 pixels
    // 32 pixels at 8 a frame is four presented frames, and the last one shows the bottom
    // screenful.
    EXPECT_EQ(media.FramesPresented(), 4);
    Frame();
    EXPECT_EQ(At(0, 0), 0x00FF00u);
    EXPECT_EQ(At(kW - 1, kH - 1), 0x00FF00u);
    scene->ScrollPicture("TALL", 7, 0);  // no such direction
    // Even an unknown direction counts one presented frame.
    EXPECT_EQ(media.FramesPresented(), 5);
}

TEST_F(LayerTest, ScrollEndsEarlyOnAClickOrAClosedWindow) {
    Add("TALL", kW, kH + 64, kGreen);
    media.InjectMouseButton(1, true);
    scene->ScrollPicture("TALL", 0, 0);  // 1 pixel a frame, but the button is down
    EXPECT_EQ(media.FramesPresented(), 1);
    media.InjectMouseButton(1, false);
    // A click pressed and let go between two looks ends it as well.
    media.TakeInputEdges();
    media.InjectMouseButton(1, true);
    media.InjectMouseButton(1, false);
    scene->ScrollPicture("TALL", 0, 0);
    EXPECT_EQ(media.FramesPresented(), 2);
    // A close request also ends the scroll after one frame.
    media.RequestClose();
    scene->ScrollPicture("TALL", 2, 0);
    EXPECT_EQ(media.FramesPresented(), 3);
}

TEST_F(LayerTest, LetterboxBars) {
    // The screen is 20 wider and 16 taller than the scene, which is offset by (10, 8), so the bars
    // are 10 wide at the sides and 8 high above and below.
    media.SetScreenMode(kW + 20, kH + 16, 32, 60);
    media.MediaInit();
    scene->SetScreenOffset(10, 8);
    scene->SetLetterboxFlags(3);
    // Something under every bar: the system layer paints the whole back buffer white.
    scene->hooks().drawSystemLayer = [&] { media.DrawRect(0, 0, kW + 20, kH + 16, kWhite, true); };
    struct Probe {
        int x, y;
        uint32_t withoutScreen, withScreen;
    };
    const Probe probes[] = {
        {100, 100, 0xFFFFFF, 0xFFFFFF},
        {9, 100, 0, 0},         // left bar
        {kW + 10, 100, 0, 0},   // right bar
        {100, 7, 0, 0xFFFFFF},  // upper bar: only while no system screen is open
        {100, kH + 8, 0, 0},    // lower bar
    };
    for (int overlayScreen : {overlay::kNone, overlay::kConfig}) {
        state.overlayScreen = overlayScreen;
        Frame();
        for (const Probe& p : probes)
            EXPECT_EQ(At(p.x, p.y), overlayScreen ? p.withScreen : p.withoutScreen)
                << p.x << "," << p.y << " screen " << overlayScreen;
    }
}

}  // namespace
}  // namespace velt::testing

namespace velt::testing {
namespace {

TEST_F(LayerTest, LostDeviceRebuildsTheSceneFromNames) {
    Add("BG", kW, kH, kBlue);
    Add("SPR", 40, 40, kRed);
    Add("OBJ", 20, 20, kGreen);
    Add("FACE", 10, 10, kWhite);
    vars.SetS(70, 160);
    scene->SetBackground("BG", 0, false);
    scene->SetSprites(std::vector<std::string>{"SPR"}, 0);
    scene->SetSpriteOpacity(0, 128);
    scene->SetObject(0, "OBJ", 10, 10);
    scene->SetOverlay("S0008", 0);
    scene->SetFacePicture("FACE", 0);
    // Hooking the message window to DrawFacePicture puts the face into each frame.
    scene->hooks().drawMessageWindow = [&] { scene->DrawFacePicture(); };
    Frame();
    const std::vector<std::pair<int, int>> probes = {
        {100, 100}, {160, kH - 20}, {15, 15}, {0, kH - 5}};
    std::vector<uint32_t> before;
    for (auto [x, y] : probes) before.push_back(At(x, y));

    // The device is lost: every image is gone and the probe draw fails.
    int switches = 0;
    // The hook stands in for the mode switch the scene asks for when its probe draw fails, and it
    // rebuilds every image from the stored names.
    scene->hooks().switchToWindowMode = [&] {
        ++switches;
        scene->RestoreAllImages(true);
    };
    media.DeleteAllImages();
    Frame();
    EXPECT_EQ(switches, 1);
    Frame();
    // Only the first frame after the loss switches; the rebuilt images draw normally on the next
    // frame, so the count stays 1.
    EXPECT_EQ(switches, 1);
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(At(probes[i].first, probes[i].second), before[i]) << i;
    EXPECT_EQ(vars.S(95), 128 * 256);  // script-set opacity survives
}

TEST_F(LayerTest, ResetSceneEmptiesEveryLayer) {
    Add("SPR", 40, 40, kRed);
    Add("OBJ", 20, 20, kGreen);
    vars.SetS(70, 160);
    scene->SetBackground("SF00", 0, false);
    scene->SetSprites(std::vector<std::string>{"SPR"}, 0);
    scene->SetObject(0, "OBJ", 10, 10);
    scene->SetOverlay("S00F", 0);
    Frame();
    scene->ResetScene();
    Frame();
    for (auto [x, y] : {std::pair{100, 100}, std::pair{160, kH - 20}, std::pair{15, 15}})
        EXPECT_EQ(At(x, y), 0u);
    // Reset also forgets the names, so nothing could be rebuilt from them.
    EXPECT_EQ(scene->backgroundName(), "");
    EXPECT_EQ(scene->overlayName(), "");
    EXPECT_EQ(scene->spriteCount(), 0);
}

}  // namespace
}  // namespace velt::testing

namespace velt::testing {
namespace {

// Scripts may write any value into the scene words; nothing may overflow (checked under UBSan).
TEST_F(LayerTest, ExtremeScriptWordsAreHarmless) {
    Add("A", 20, 20, kRed);
    Add("BIG", 160, 120, kRed);
    // The set's offsets are written as text beyond the int32 range and at its limits, and they
    // must be read and added without overflow.
    tables.sprites = {"#S", "A,99999999999,-99999999999", "A,2147483647,2147483647"};
    for (int32_t v : {INT32_MAX, INT32_MIN}) {
        // Every word from S55 to S254 is filled, which covers S70 to S203 used elsewhere in these
        // tests.
        for (int i = 0; i < 200; ++i) vars.SetS(55 + i, v);
        scene->SetSprites(std::vector<std::string>{"A", "#S"}, 0);
        scene->SetSpriteZoom(1, v);
        scene->SlideSprite(2, 0, 32, v, v);
        scene->PlaceFreeSprite(3, "A", v, v);
        scene->MoveSprite(3, v, v);
        scene->SetObject(0, "A", v, v);
        // -v - 1 turns INT32_MIN into INT32_MAX and INT32_MAX into INT32_MIN without the test
        // itself overflowing on negation.
        scene->AnimateObject(2, 0, 32, v, -v - 1);
        scene->ZoomBackground(v, 0, v, v);
        scene->SetBackground("BIG", 0, false);
        scene->ZoomBackground(v, 160, v, v);
        vars.SetS(185, v);
        scene->SetFacePicture("A", 0);
        scene->MaskFade(v, "A");
        // No pixels are checked: the test passes if the commands and two frames finish without
        // undefined behaviour being reported.
        Frames(2);
        // Clearing the zoom and the background lets the next pass start from a plain scene.
        scene->ZoomBackground(0, 0, 0, 0);
        scene->SetBackground("S000", 0, false);
    }
}

}  // namespace
}  // namespace velt::testing
