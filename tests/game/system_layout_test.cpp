/*
 * Checks LoadSystemLayout, which reads "KEY:values" lines into a SystemLayout and may also write
 * setting variables into the VariableStore it is given. The Load helper passes the caller's store,
 * or a local one that is discarded on return, so tests that check variables pass their own. The
 * tests cover key matching and overwrites, speed and test-sound lists, hover ranges at the ends of
 * the 32-bit range, filter rows, and the volume controls that appear only with the volume layout.
 */
#include "game/system_layout.h"

#include <gtest/gtest.h>

#include "script/variables.h"

namespace velt {
namespace {

SystemLayout Load(const std::vector<std::string>& lines, bool volumeLayout = false,
                  VariableStore* store = nullptr) {
    // Used only when the caller gives no store; whatever the loader writes into it is lost.
    VariableStore local;
    SystemLayout layout;
    LoadSystemLayout(lines, volumeLayout, store ? *store : local, layout);
    return layout;
}

// Keys are matched after upper-casing, '$' marks a hexadecimal number, and a later line for the
// same key replaces the earlier one.
TEST(SystemLayoutTest, KeysMatchAfterUpperCasingAndPrefixKeysInTableOrder) {
    const SystemLayout s = Load({
        "vol_se:3",             // lower case key
        "VOL_SETTING:2,10,20",  // only begins with VOL_SET: still a volume row
        "VOL_SET:11,1,1",       // row outside 0-9: ignored
        "VOL_BGCV:6",
        "VOL_SYS:5",
        "  QB_TYPE : 4",  // a blank inside the key makes another key
        "QB_TYPE:$FF",
        "SAVE_DEL_RECT:-$10,2,3,4",
        "UNKNOWN_KEY:9",
        "",
        "SIDE_MENU:0,0,40,720",
        "side_menu:5,0,40,720",  // a later line overwrites
        "SDB_VFULL:1,2,3,4",
        "SDB_FULL:5,6,7,8",
    });
    EXPECT_EQ(s.Role(VolumeRole::kEffect), 3);
    EXPECT_EQ(s.Role(VolumeRole::kBackgroundVoice), 6);
    EXPECT_EQ(s.Role(VolumeRole::kSystem), 5);
    EXPECT_EQ(s.volumeRows[2].x, 10);
    EXPECT_EQ(s.volumeRows[2].y, 20);
    // "VOL_SETTING:2,10,20" gives no maximum, so row 2 gets 255.
    EXPECT_EQ(s.volumeRows[2].max, 255);
    // "$FF" is read as hexadecimal 255, and "-$10" below as -16.
    EXPECT_EQ(s.quickButtonType, 255);
    EXPECT_EQ(s.saveDeleteRect, (LayoutRect{-16, 2, 3, 4}));
    EXPECT_TRUE(s.HasSideMenu());
    EXPECT_EQ(s.sideMenu.x1, 5);
    // SDB_VFULL fills side button 15 and SDB_FULL fills side button 14.
    EXPECT_EQ(s.sideButtons[15], (LayoutRect{1, 2, 3, 4}));
    EXPECT_EQ(s.sideButtons[14], (LayoutRect{5, 6, 7, 8}));
}

TEST(SystemLayoutTest, SpeedButtonsTestSoundsAndSpecialCharacters) {
    const SystemLayout s = Load({
        "TEXT_SPD:3,1,40,20,100,500,60,150,500,120,200,500,255",
        "AUTO_SPD:100000,0,1,1",  // an absurd count is capped
        "VOL_TEST_SE:10,20",
        "VOL_TEST_CV:1,2,a,,b",
        "GAIJI:\x81\x9Bx\x81\x9C",
        "CFG_OM:250,10,2,3,4",
    });
    // TEXT_SPD gives count 3, default index 1, width 40 and height 20, then x, y and value for
    // each button: (100,500,60), (150,500,120) and (200,500,255).
    EXPECT_EQ(s.textSpeed.defaultIndex, 1);
    ASSERT_EQ(s.textSpeed.buttons.size(), 3u);
    EXPECT_EQ(s.textSpeed.buttons[1].x, 150);
    EXPECT_EQ(s.textSpeed.buttons[1].y, 500);
    EXPECT_EQ(s.textSpeed.buttons[1].value, 120);
    EXPECT_EQ(s.textSpeed.buttons[2].value, 255);
    EXPECT_EQ(s.textSpeed.w, 40);
    EXPECT_EQ(s.autoSpeed.buttons.size(), static_cast<size_t>(SpeedButtons::kMaxButtons));
    // VOL_TEST_SE gives only a position, and its button gets the single sound "TEST_SE". The CV
    // line's names are upper-cased and its empty field is dropped.
    EXPECT_EQ(s.testButtons[1].sounds, std::vector<std::string>{"TEST_SE"});
    EXPECT_EQ(s.testButtons[0].sounds, (std::vector<std::string>{"A", "B"}));
    // Only the two double-byte characters are kept; the single byte between them is not.
    EXPECT_EQ(s.specialCharacters, (std::vector<std::string>{"\x81\x9B", "\x81\x9C"}));
    // "CFG_OM:250,10,2" covers items 250 to 259, cut at 255, so 249 keeps picture 0.
    EXPECT_EQ(s.configHover[255].picture, 2);
    EXPECT_EQ(s.configHover[249].picture, 0);
}

TEST(SystemLayoutTest, HoverPictureRangesEndAtTheLastItemWhateverTheirCount) {
    // Counts and first items near the ends of the 32-bit range neither overflow nor walk through
    // two billion items that do not exist.
    const SystemLayout s = Load({
        "CFG_OM:254,2147483647,1,0,0",
        "CFG_OM:2147483647,2147483647,2,0,0",
        "CFG_OM:-2147483648,2147483647,3,0,0",  // -2^31 to -2: no item
        "CFG_OM:-3,5,4,7,8",                    // -3 to 1: items 0 and 1
        "CFG_OM:10,-5,5,0,0",
    });
    // The first line covers 254 and 255. The second starts far past the last item and changes
    // nothing, so 255 keeps picture 1.
    EXPECT_EQ(s.configHover[254].picture, 1);
    EXPECT_EQ(s.configHover[255].picture, 1);
    EXPECT_EQ(s.configHover[253].picture, 0);
    // Items -3 to 1 clip to 0 and 1, and take picture 4 with offsets 7 and 8.
    EXPECT_EQ(s.configHover[0].picture, 4);
    EXPECT_EQ(s.configHover[1].dy, 8);
    EXPECT_EQ(s.configHover[2].picture, 0);
    // A negative count covers no item.
    EXPECT_EQ(s.configHover[10].picture, 0);
}

// FLT rows get buttons and a volume bar only from filter keys read earlier in the file. The last
// field of row n sets G(10 + n) unless that variable already has a value.
TEST(SystemLayoutTest, FilterRowsTakeTheFilterKeysReadBeforeThem) {
    VariableStore vars;
    vars.SetG(11, 7);  // a setting already chosen keeps its value
    const SystemLayout s = Load(
        {
            "FLT00:early,100,200,3",  // before the filter keys: no controls
            "FILTER_BUTTON:20,10,0,0,30,0",
            "FILTER_VOLUME:50,8,60,2",
            "FLT01:chara_a,100,200,3",
            "FLT02:hidden,-1,5,1",
            "FLT32:out,1,1,1",
            "FILTER_MATCH:1",
        },
        false, &vars);
    EXPECT_TRUE(s.filters[0].buttons.empty());
    const FilterRow& f = s.filters[1];
    EXPECT_EQ(f.text, "CHARA_A");
    ASSERT_EQ(f.buttons.size(), 2u);
    // FILTER_BUTTON gives 20 x 10 buttons, 30 apart: the first at 100,200, the second at 130,200.
    EXPECT_EQ(f.buttons[0], (LayoutRect{100, 200, 120, 210}));
    EXPECT_EQ(f.buttons[1], (LayoutRect{130, 200, 150, 210}));
    EXPECT_TRUE(f.hasVolume);
    // FILTER_VOLUME 50,8,60,2 puts the bar at 100+60 and 200+2, 50 wide and 8 high: 160,202 to
    // 210,210.
    EXPECT_EQ(f.volume, (LayoutRect{160, 202, 210, 210}));
    EXPECT_FALSE(f.hasTest);
    EXPECT_TRUE(s.filters[2].hidden);
    EXPECT_EQ(s.filters[2].link, 5);
    EXPECT_TRUE(s.filters[2].buttons.empty());
    // FLT00's last field 3 sets G(10); FLT02's 1 sets G(12).
    EXPECT_EQ(vars.G(10), 3);
    EXPECT_EQ(vars.G(11), 7);
    EXPECT_EQ(vars.G(12), 1);
    EXPECT_TRUE(s.filterMatchPrefix);
}

// Each VOL_SET row places its bar; sizes and offsets come from the VOL_*_SIZE and VOL_BTN keys.
TEST(SystemLayoutTest, VolumeControlsAreDerivedOnlyWithTheVolumeLayout) {
    const std::vector<std::string> lines = {
        "VOL_BAR_SIZE:200,10",
        "VOL_MUTE_SIZE:16,16",
        "VOL_BTN_SIZE:12,12",
        "VOL_BTN+:210,0",
        "VOL_BTN-:-20,0",
        "VOL_TEST_SIZE:30,15",
        "VOL_TEST_LPSE:400,300",
        "VOL_SET:0,100,50,128,320,50",
        "VOL_SET:1,100,80,0,320,80,350,80,24,20",
    };
    VariableStore vars;
    const SystemLayout s = Load(lines, true, &vars);
    const VolumeRowControls& r0 = s.volumeControls[0];
    EXPECT_TRUE(r0.exists);
    // The bar is 200 x 10 from 100,50, so it ends at 300,60. Plus sits 210 right of the bar's left
    // edge (310), and minus 20 left of it (80).
    EXPECT_EQ(r0.bar, (LayoutRect{100, 50, 300, 60}));
    EXPECT_EQ(r0.mute, (LayoutRect{320, 50, 336, 66}));
    EXPECT_FALSE(r0.hasMute2);
    EXPECT_EQ(r0.plus, (LayoutRect{310, 50, 322, 62}));
    EXPECT_EQ(r0.minus, (LayoutRect{80, 50, 92, 62}));
    const VolumeRowControls& r1 = s.volumeControls[1];
    // Row 1 gives its own 24 x 20 mute size and a second mute at 350,80.
    EXPECT_EQ(r1.mute, (LayoutRect{320, 80, 344, 100}));
    EXPECT_EQ(r1.mute2, (LayoutRect{350, 80, 374, 100}));
    EXPECT_FALSE(s.volumeControls[2].exists);
    EXPECT_TRUE(s.hasTestButton[2]);
    EXPECT_EQ(s.testRects[2], (LayoutRect{400, 300, 430, 315}));
    EXPECT_FALSE(s.hasTestButton[0]);
    // First run: the volumes start at their rows' maxima.
    EXPECT_EQ(vars.G(71), 128);
    EXPECT_EQ(vars.G(72), 255);
    EXPECT_EQ(vars.G(80), 255);

    VariableStore played;
    // A value already in G(75) makes this a later run, so the volumes must not be reset.
    played.SetG(75, 9);
    const SystemLayout off = Load(lines, false, &played);
    EXPECT_FALSE(off.volumeControls[0].exists);
    EXPECT_EQ(played.G(71), 0);
    Load(lines, true, &played);
    EXPECT_EQ(played.G(71), 0);  // not a first run: the settings stay
}

}  // namespace
}  // namespace velt
