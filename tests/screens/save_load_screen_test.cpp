// The save/load screen driven by scripted pointer moves and clicks over real slot files: where
// slots, tabs and buttons are, what a panel shows, and every operation mode with the confirmations
// answered as the panels would.
#include "screens/save_load_screen.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "base/file_io.h"
#include "platform/headless_media.h"
#include "screens/confirmations.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;
namespace ss = save_screen;

// Thumbnail size shared by the slot files written here, the layout and FakeSaves' summary reads,
// so all three agree on a 4 * 8 * 6 = 192 byte thumbnail.
constexpr int kThumbW = 8, kThumbH = 6;

// Two columns by three rows of 200 x 60 panels from (20, 40), 220 apart across and 70 down, so
// position 5 sits at (240, 180) and its panel ends just before x 440 and y 240; four 40 x 20 tabs
// start at x 20, 70, 120 and 170 on y 10.
SaveLoadLayout TestLayout() {
    SaveLoadLayout l;
    l.panelWidth = 200;
    l.panelHeight = 60;
    l.slotX = 20;
    l.slotY = 40;
    l.slotStepX = 220;
    l.slotStepY = 70;
    l.columns = 2;
    l.rows = 3;
    l.pages = 4;
    // The tests click the fourth tab, page index 3, as the quick-save page; its slot position 0 is
    // slot 3 * 6 + 1 = 19.
    l.quickSavePage = 4;
    l.panelTextX = 70;
    l.panelTextY = 4;
    l.thumbnailWidth = kThumbW;
    l.thumbnailHeight = kThumbH;
    l.thumbnailX = 4;
    l.thumbnailY = 4;
    l.tabWidth = 40;
    l.tabHeight = 20;
    l.tabX = 20;
    l.tabY = 10;
    l.tabStepX = 50;
    // ClickButton reaches delete and close through these two fields; every other button code is
    // looked up in extraButtons.
    l.deleteButton = {500, 300, 560, 330};
    l.closeButton = {500, 340, 560, 370};
    // copy, move, previous page, next page, to save, to load
    l.extraButtons = {Rect16{500, 380, 560, 410}, Rect16{570, 380, 630, 410},
                      Rect16{20, 260, 60, 290},   Rect16{70, 260, 110, 290},
                      Rect16{570, 300, 630, 330}, Rect16{570, 340, 630, 370}};
    return l;
}

// A slot file with the description line for `title` and a thumbnail whose alpha bytes are 0.
void WriteSlot(const fs::path& folder, int slot, const std::string& title, uint8_t shade = 10) {
    SaveFile save;
    save.width = kThumbW;
    save.height = kThumbH;
    // Every byte starts as shade, then the loop zeroes each fourth byte from index 3, so each
    // pixel reads (shade, shade, shade, 0); the panel test later sees that alpha forced to 255.
    save.thumbnail.assign(4 * kThumbW * kThumbH, shade);
    for (size_t i = 3; i < save.thumbnail.size(); i += 4) save.thumbnail[i] = 0;
    // Every slot gets the same fixed timestamp, so each panel's first two lines are the same date
    // and time text whatever the title.
    save.header.description = FormatDescription({2026, 12, 15, 9, 8, 7}, title);
    save.header.script = "SCENE1";
    // An ASSERT in a void helper ends only this helper on failure; the calling test is marked
    // failed but goes on running.
    ASSERT_TRUE(WriteSaveFile(folder, slot, save));
}

// The engine's save service as the screen sees it: saves write slot files of their own.
class FakeSaves : public SaveService {
  public:
    explicit FakeSaves(fs::path folder) : folder_(std::move(folder)) {}
    // Writes a real slot file titled "Saved" with shade 99, so the screen's reread of the slot
    // shows the new title, and makes the slot the newest save.
    bool SaveToSlot(int slot) override {
        calls.push_back("save " + std::to_string(slot));
        WriteSlot(folder_, slot, "Saved", 99);
        latest = slot;
        return true;
    }
    bool LoadFromSlot(int slot) override {
        calls.push_back("load " + std::to_string(slot));
        // Succeeds only when the slot reads back as saved, so loading a damaged or empty slot
        // reports failure and the screen stays open.
        return ReadSlotSummary(folder_, slot, kThumbW, kThumbH).state == SlotState::kSaved;
    }
    void CaptureThumbnailScreen() override { calls.push_back("capture"); }
    int LatestSave() override { return latest; }
    // Unlike the tests' direct assignments to latest, a change made by the screen is logged, so
    // the call order can be checked.
    void SetLatestSave(int slot) override {
        latest = slot;
        calls.push_back("latest " + std::to_string(slot));
    }
    // shownPage stays -1 until the screen first reports the page it shows.
    void SetShownPage(int page) override { shownPage = page; }

    // Service calls in order as "save N", "load N", "capture" and "latest N"; most tests read only
    // back().
    std::vector<std::string> calls;
    // 0 means no newest save, which is what AMissingLatestSaveIsForgotten expects after the newest
    // slot turns out to be missing.
    int latest = 0;
    int shownPage = -1;

  private:
    fs::path folder_;
};

// One drawPlainText call; the defaulted == lets a whole vector of calls be compared in a single
// EXPECT_EQ.
struct TextCall {
    std::string text;
    int x, y;
    uint32_t colour;
    bool operator==(const TextCall&) const = default;
};

class SaveLoadScreenTest : public ::testing::Test {
  protected:
    static constexpr int kW = 640, kH = 480;

    SaveLoadScreenTest() {
        media.SetScreenMode(kW, kH, 32, 60);
        media.MediaInit();
        state.screenWidth = kW;
        state.screenHeight = kH;
        settings.screenWidth = kW;
        settings.screenHeight = kH;
        settings.saveLoad = TestLayout();
        // S36 and S37 hold the load and save screens' text colours; the screen adds an opaque
        // alpha, giving 0xFF102030 and 0xFF405060.
        vars.SetS(36, 0x102030);
        vars.SetS(37, 0x405060);
        // The save folder must exist before WriteSlot writes into it.
        fs::create_directories(folder());
    }

    fs::path folder() const { return tmp.path() / "save"; }

    // Builds the screen (after the test has set the layout) and opens it.
    void Open(int argument) {
        // The screen is built only once per test, so layout changes made before the first Open
        // take effect, and later Opens reuse it; that is why a setting read at the first opening
        // is not read again.
        if (!screen) {
            SaveLoadLinks l;
            l.playSystemSound = [this](int n) { sounds.push_back(n); };
            l.refreshWindowMenu = [this](int s) { menuStates.push_back(s); };
            l.movieRunning = [this] { return movie; };
            l.startTransition = [this](int e) { transitions.push_back(e); };
            // Names ending in 3 or 4 get a 200 x 60 buffer, the panel size, and others a full
            // screen; names in missing return -1, and the logged names show which fallback the
            // screen tried next.
            l.loadPicture = [this](const std::string& name) -> PixelBufferHandle {
                pictures.push_back(name);
                if (missing.count(name)) return -1;
                return media.CreatePixelBuffer(
                    name.ends_with("3") || name.ends_with("4") ? 200 : kW,
                    name.ends_with("3") || name.ends_with("4") ? 60 : kH);
            };
            l.saveFolder = [this] { return folder(); };
            // The registry map stands in for stored settings; a name it lacks gives back the
            // default the screen passed.
            l.readSetting = [this](const std::string& name, int value) {
                auto it = registry.find(name);
                return it == registry.end() ? value : it->second;
            };
            l.askConfirmation = [this](int kind) { asked.push_back(kind); };
            l.drawPlainText = [this](PixelView view, std::string_view text, int x, int y,
                                     uint32_t colour, int) {
                plain.push_back({std::string(text), x, y, colour});
                // A mark where the text starts, to see it in the panel's pixels.
                if (x >= 0 && y >= 0 && x < view.width && y < view.height)
                    view.data[4 * (static_cast<size_t>(y) * view.width + x) + 3] = 0x77;
            };
            l.drawSmallText = [this](PixelView, std::string_view text, int x, int y, uint32_t,
                                     int size, int cell) {
                small.push_back(std::string(text) + " @" + std::to_string(x) + "," +
                                std::to_string(y) + " size " + std::to_string(size) + " cell " +
                                std::to_string(cell));
            };
            // Mirrors a real close, so screen->open() turns false after a confirmed load.
            l.closeScreen = [this] {
                closed = true;
                screen->Close();
            };
            // The save service is handed over through a getter lambda, so the screen reaches this
            // fixture's saves object.
            screen = std::make_unique<SaveLoadScreen>(
                media, state, vars, settings, layout, [this]() -> SaveService& { return saves; },
                l);
        }
        // A refused opening stops the test here instead of calling Open; overlayScreen is set to
        // kSaveLoad first, and closing is later checked to reset it to kNone.
        ASSERT_TRUE(screen->CanOpen(argument));
        state.overlayScreen = overlay::kSaveLoad;
        screen->Open(argument);
    }

    // Moves the pointer, lets the hover pass run and presses.
    ScreenPress ClickAt(int x, int y, int bits = kMouseLeft) {
        // Hover must run before Press, because a press acts on the code the hover pass found; an
        // area with code 0, such as an empty slot on the load screen, ignores the click.
        state.mouseX = x;
        state.mouseY = y;
        screen->Hover();
        return screen->Press(bits);
    }
    // A point inside slot position `i` of the page shown.
    ScreenPress ClickSlot(int i) {
        // The +5 offset keeps the point inside the panel, and since positions repeat on every
        // page, the same position works on any page.
        const SlotPoint p = SlotPosition(settings.saveLoad, i);
        return ClickAt(p.x + 5, p.y + 5);
    }
    ScreenPress ClickButton(int code) {
        const SaveLoadLayout& l = settings.saveLoad;
        // Maps a button code to its rectangle: delete and close have their own fields, and the
        // rest index extraButtons in the order copy, move, previous, next, to save, to load.
        const Rect16 r = code == ss::kDelete ? l.deleteButton
                         : code == ss::kClose
                             ? l.closeButton
                             : l.extraButtons[static_cast<size_t>(code == ss::kCopy           ? 0
                                                                  : code == ss::kMove         ? 1
                                                                  : code == ss::kPreviousPage ? 2
                                                                  : code == ss::kNextPage     ? 3
                                                                  : code == ss::kToSave       ? 4
                                                                                              : 5)];
        // One pixel inside the top-left corner is enough, because left and top edges belong to the
        // area while the right edge does not, as the x 440 hover case shows.
        return ClickAt(r.x1 + 1, r.y1 + 1);
    }
    // The yes answer of the panel the screen asked for last.
    void Yes() {
        // asked keeps every confirmation kind the screen requested, in order; Yes answers only the
        // most recent one.
        ASSERT_FALSE(asked.empty());
        screen->ConfirmedSaveAction(asked.back());
    }

    // Members are built in declaration order, so tmp exists before saves takes its path; screen,
    // declared last, is destroyed first, while the members its lambdas capture still exist.
    TempDir tmp;
    HeadlessMedia media;
    GameState state;
    VariableStore vars{1};
    InstallationSettings settings;
    SystemLayout layout;
    FakeSaves saves{tmp.path() / "save"};
    std::map<std::string, int> registry;
    std::set<std::string> missing;
    // movie is read by CanOpen through the movieRunning link; closed records only that the
    // closeScreen link ran.
    bool movie = false, closed = false;
    std::vector<int> sounds, menuStates, transitions, asked;
    std::vector<std::string> pictures, small;
    std::vector<TextCall> plain;
    std::unique_ptr<SaveLoadScreen> screen;
};

TEST(SaveLoadLayoutTest, SlotPositionsRowByRowAndDownTheColumns) {
    SaveLoadLayout l = TestLayout();
    struct Case {
        bool down;
        int position;
        SlotPoint at;
    } cases[] = {
        {false, 0, {20, 40}},   {false, 1, {240, 40}}, {false, 2, {20, 110}},
        {false, 5, {240, 180}}, {true, 0, {20, 40}},   {true, 1, {20, 110}},
        {true, 2, {20, 180}},   {true, 3, {240, 40}},  {true, 5, {240, 180}},
    };
    // Row by row, position p is at column p % 2, row p / 2, so p = 5 gives (20 + 220, 40 + 2 *
    // 70). Down the columns it is at row p % 3, column p / 3, so p = 3 gives (240, 40).
    for (const Case& c : cases) {
        l.numberDownColumns = c.down;
        EXPECT_EQ(SlotPosition(l, c.position), c.at) << c.down << " " << c.position;
    }
}

// Slots hover as 100 plus their position on the page, tabs as 1 to 4, and buttons as 21 to 28.
TEST_F(SaveLoadScreenTest, HoverCodesOfSlotsTabsAndButtons) {
    WriteSlot(folder(), 1, "One");
    struct Case {
        const char* what;
        bool load;
        int x, y;
        int code;
    } cases[] = {
        {"first slot", false, 25, 45, 100},
        {"empty slot, save screen", false, 245, 115, 103},
        {"last slot's corner", false, 439, 239, 105},
        {"right of it (exclusive)", false, 440, 239, 0},
        {"empty slot, load screen", true, 245, 115, 0},
        {"saved slot, load screen", true, 25, 45, 100},
        {"first tab", false, 25, 15, 1},
        {"fourth tab", false, 170, 15, 4},
        {"where a fifth tab would be", false, 225, 15, 0},
        {"delete", false, 510, 310, 21},
        {"close", false, 510, 350, 22},
        {"previous", false, 25, 270, 23},
        {"next", false, 75, 270, 24},
        {"copy", false, 510, 390, 25},
        {"move", false, 580, 390, 26},
        {"to save", true, 580, 310, 27},
        {"to load", false, 580, 350, 28},
        {"nothing", false, 5, 5, 0},
    };
    // Each case opens and closes the screen, because the choice between save and load screen is
    // made at opening.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.load ? ss::kOpenLoad : 0);
        EXPECT_EQ(screen->CodeAt(c.x, c.y), c.code);
        screen->Close();
    }

    // The switch to the save screen needs S0 = 0; the next-page button needs the previous one.
    vars.SetS(0, 1);
    Open(ss::kOpenLoad);
    EXPECT_EQ(screen->CodeAt(580, 310), 0);
    screen->Close();
    vars.SetS(0, 0);
    // With the previous-page button's left edge moved to 0, neither page button answers hover, the
    // next-page one included.
    settings.saveLoad.extraButtons[2].x1 = 0;
    Open(0);
    EXPECT_EQ(screen->CodeAt(75, 270), 0);
    EXPECT_EQ(screen->CodeAt(25, 270), 0);

    // In a target-choosing mode an empty slot of the load screen can be hovered.
    screen->Close();
    // Copy on the load screen takes slot 1 as its source; while a target is being chosen, the
    // empty position 3 hovers as 103 again.
    Open(ss::kOpenLoad);
    ClickButton(ss::kCopy);
    ClickSlot(0);
    EXPECT_EQ(screen->operation(), ss::kCopyTarget);
    EXPECT_EQ(screen->CodeAt(245, 115), 103);
}

TEST_F(SaveLoadScreenTest, HoverPlaysTheSoundOnceForEachNewCode) {
    Open(0);
    sounds.clear();
    // The pointer passes over codes 100, 100, 0, 1, 1 and 21. Sound 4 plays for each change to a
    // new nonzero code, three times in all; staying on the same code or moving onto nothing plays
    // none.
    for (auto [x, y] : {std::pair{25, 45}, {26, 46}, {5, 5}, {25, 15}, {25, 15}, {510, 310}}) {
        state.mouseX = x;
        state.mouseY = y;
        screen->Hover();
    }
    EXPECT_EQ(sounds, (std::vector<int>{4, 4, 4}));
}

TEST(SaveTitleTest, TitleLinesBreakAtMarkersAndTheWidthWithoutCuttingACharacter) {
    const std::string a = "\x82\xA0";  // a double-byte character
    struct Case {
        const char* what;
        std::string title;
        int width;
        std::vector<std::string> lines;
    } cases[] = {
        {"marker", "Chapter 1\\NThe rain", 0, {"Chapter 1", "The rain"}},
        {"width", "ABCDEFGHIJKLMNO", 10, {"ABCDEFGHIJ", "KLMNO"}},
        {"double-byte on the boundary", "ABCDEFGHI" + a + "XY", 10, {"ABCDEFGHI", a + "XY"}},
        {"double-byte ending the line", "ABCDEFGH" + a + "XY", 10, {"ABCDEFGH" + a, "XY"}},
        {"marker before the width", "AB\\NCDEFGHIJKLMN", 10, {"AB", "CDEFGHIJKL", "MN"}},
        {"a marker ends a line whatever its length", "ABCDEFGHIJKL\\NM", 10, {"ABCDEFGHIJKL", "M"}},
        {"no width", "ABCDEFGHIJKLMNO", 0, {"ABCDEFGHIJKLMNO"}},
        {"(null) remainder", "X\\N(null)", 0, {"X", ""}},
        {"(null) title", "(null)", 0, {""}},
        {"ten lines at most",
         "1\\N2\\N3\\N4\\N5\\N6\\N7\\N8\\N9\\N10\\N11",
         0,
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
    };
    // Width counts bytes. At width 10, "ABCDEFGHI" plus a two-byte character would need 11 bytes,
    // so the character starts the next line, while after 8 bytes it fits exactly. A "\N" marker
    // always breaks the line, width 0 never splits, "(null)" becomes an empty line, and lines past
    // the tenth are dropped.
    for (const Case& c : cases) EXPECT_EQ(SplitSaveTitle(c.title, c.width), c.lines) << c.what;
}

TEST_F(SaveLoadScreenTest, APanelShowsDateTimeTitleLinesAndTheThumbnail) {
    // Title lines are 18 pixels apart from panelTextY 4, giving y 4, 22 and 40 in the expected
    // calls.
    settings.saveLoad.titleLineBytes = 10;
    settings.saveLoad.titleLinePitch = 18;
    settings.saveLoad.thumbnailsInEveryPanel = true;
    WriteSlot(folder(), 1, "Start\\NABCDEFGHI\x82\xA0XY");
    WriteSlot(folder(), 2, "");  // stored as "(null)"
    Open(0);
    EXPECT_EQ(screen->PanelLines(0), (std::vector<std::string>{"2026/12/15", "09:08:07", "Start",
                                                               "ABCDEFGHI", "\x82\xA0XY"}));
    EXPECT_EQ(screen->PanelLines(1), (std::vector<std::string>{"2026/12/15", "09:08:07", ""}));
    EXPECT_TRUE(screen->PanelLines(2).empty());
    const uint32_t c = 0xFF405060;  // S37 on the save screen
    // Panel 0's five lines come first, then panel 1's date and time; panel 1's empty title line
    // makes no call.
    const std::vector<TextCall> expected = {
        {"2026/12/15", 70, 25, c}, {"09:08:07", 70, 46, c},   {"Start", 70, 4, c},
        {"ABCDEFGHI", 70, 22, c},  {"\x82\xA0XY", 70, 40, c}, {"2026/12/15", 70, 25, c},
        {"09:08:07", 70, 46, c},
    };
    EXPECT_EQ(plain, expected);

    // The thumbnail sits at its offset in the panel with alpha forced to 255.
    const std::vector<uint8_t> pixels = screen->PanelPixels(0);
    // 200 x 60 x 4 = 48000 bytes, the panel size from TestLayout.
    ASSERT_EQ(pixels.size(), 200u * 60u * 4u);
    auto at = [&](int x, int y, int byte) { return pixels[4 * (y * 200 + x) + byte]; };
    EXPECT_EQ(at(4, 4, 0), 10);
    EXPECT_EQ(at(4, 4, 3), 255);
    // The 8 x 6 thumbnail at (4, 4) covers x 4 to 11 and y 4 to 9, so (11, 9) is its last pixel
    // and (12, 9) lies outside it.
    EXPECT_EQ(at(11, 9, 3), 255);
    EXPECT_EQ(at(12, 9, 3), 0);
    EXPECT_EQ(at(70, 25, 3), 0x77);  // where the date was drawn

    // The load screen writes in S36.
    screen->Close();
    plain.clear();
    Open(ss::kOpenLoad);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain[0].colour, 0xFF102030u);
}

TEST_F(SaveLoadScreenTest, SizedTextUsesTheMessageFontAndStopsAtThePanelEdge) {
    // Setting text sizes moves drawing to drawSmallText. The date and time keep panelTextX and
    // panelTextY while the title moves to titleX and titleY; the cell is size * 1.3 without its
    // fraction, so size 20 gives 26.
    settings.saveLoad.dateTextSize = 20;
    settings.saveLoad.titleTextSize = 15;
    settings.saveLoad.titleX = 150;
    settings.saveLoad.titleY = 30;
    WriteSlot(folder(), 1, "\x82\xA0\x82\xA0\x82\xA0\x82\xA0");
    Open(0);
    // 15 * 1.3 = 19 pixels a character: from x 150 two fit in the panel's 200.
    EXPECT_EQ(small, (std::vector<std::string>{"2026/12/15 @70,25 size 20 cell 26",
                                               "09:08:07 @70,46 size 20 cell 26",
                                               "\x82\xA0\x82\xA0 @150,30 size 15 cell 19"}));
    EXPECT_TRUE(plain.empty());
}

TEST_F(SaveLoadScreenTest, OpeningIsRefusedOrDoneAsTheStateAllows) {
    Open(0);
    screen->Close();
    vars.SetS(0, 1);
    // S0 = 1 refuses the save screen but not the load screen.
    EXPECT_FALSE(screen->CanOpen(0));
    EXPECT_TRUE(screen->CanOpen(ss::kOpenLoad));
    vars.SetS(0, 0);
    // Another overlay refuses even the load screen, a hidden window allows opening, and a running
    // movie refuses it.
    state.overlayScreen = overlay::kConfig;
    EXPECT_FALSE(screen->CanOpen(ss::kOpenLoad));
    state.overlayScreen = overlay::kWindowHidden;
    EXPECT_TRUE(screen->CanOpen(0));
    movie = true;
    EXPECT_FALSE(screen->CanOpen(0));
    movie = false;

    // Open: sound 5, the screen for the thumbnail, transition 2 unless quiet, menu state 3;
    // close: sound 6, menu state 0 with no overlay open.
    sounds.clear();
    transitions.clear();
    menuStates.clear();
    Open(ss::kOpenQuiet);
    screen->Close();
    Open(0);
    // Only the non-quiet opening started transition 2.
    EXPECT_EQ(transitions, (std::vector<int>{2}));
    EXPECT_EQ(saves.calls.back(), "capture");
    screen->Close();
    EXPECT_EQ(sounds, (std::vector<int>{5, 6, 5, 6}));
    EXPECT_EQ(menuStates, (std::vector<int>{3, 0, 3, 0}));
    EXPECT_EQ(state.overlayScreen, overlay::kNone);
}

TEST_F(SaveLoadScreenTest, PagesAreRememberedAndTheLoadScreenFallsBackToSaveParts) {
    // The first opening takes its page from the LATEST_SAVE_PAGE setting and passes it to the
    // service through SetShownPage.
    registry["LATEST_SAVE_PAGE"] = 2;
    missing = {"sys_ld3", "sys_ld4", "sys_ld_on"};
    Open(0);
    EXPECT_EQ(screen->page(), 2);
    EXPECT_EQ(saves.shownPage, 2);
    ClickAt(25, 15);  // tab 1
    EXPECT_EQ(screen->page(), 0);
    ClickButton(ss::kPreviousPage);
    EXPECT_EQ(screen->page(), 3);  // wraps; the quick-save page is not remembered for saving
    ClickButton(ss::kNextPage);
    EXPECT_EQ(screen->page(), 0);
    ClickButton(ss::kPreviousPage);
    screen->Close();
    registry["LATEST_SAVE_PAGE"] = 1;  // read at the first opening only
    // Page 3 was shown at closing, yet the save screen reopens at page 0: the quick-save page is
    // not kept for saving, and the setting is not read again.
    Open(0);
    EXPECT_EQ(screen->page(), 0);
    screen->Close();
    pictures.clear();
    Open(ss::kOpenLoad);
    // The load screen does keep page 3 from the last closing.
    EXPECT_EQ(screen->page(), 3);
    // sys_ld3 and sys_ld4 are missing, so each one is followed by its sys_sv counterpart.
    EXPECT_EQ(pictures,
              (std::vector<std::string>{"sys_ld1", "sys_ld2", "sys_ld_on", "sys_ld3", "sys_sv3",
                                        "sys_ld4", "sys_sv4", "sys_sv_latest"}));
    // Switching reloads the other set; the same screen's button does nothing.
    pictures.clear();
    ClickButton(ss::kToLoad);
    EXPECT_TRUE(pictures.empty());
    ClickButton(ss::kToSave);
    EXPECT_TRUE(screen->saveMode());
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures[0], "sys_sv1");
}

TEST_F(SaveLoadScreenTest, SavingIntoEmptyAndSavedSlotsAndTheQuickSavePage) {
    WriteSlot(folder(), 2, "Old");
    Open(0);
    // Position 0 on page 0 is slot 1.
    ClickSlot(0);  // empty: saved at once
    EXPECT_EQ(saves.calls.back(), "save 1");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(screen->PanelLines(0)[2], "Saved");
    ClickSlot(1);  // saved: asks first
    EXPECT_EQ(asked, (std::vector<int>{confirm::kOverwrite}));
    // Nothing is saved before the answer: the last call is still the first save.
    EXPECT_EQ(saves.calls.back(), "save 1");
    Yes();
    EXPECT_EQ(saves.calls.back(), "save 2");
    EXPECT_EQ(screen->PanelLines(1)[2], "Saved");
    // The fourth tab shows the quick-save page, whose position 0 is slot 19; that slot must not be
    // written.
    ClickAt(170, 15);  // the quick-save page
    ClickSlot(0);
    EXPECT_EQ(asked.back(), confirm::kCannotSave);
    EXPECT_EQ(saves.calls.back(), "save 2");
    EXPECT_FALSE(fs::exists(SlotPath(folder(), 19)));
}

TEST_F(SaveLoadScreenTest, LoadingAsksAndClosesTheScreen) {
    WriteSlot(folder(), 3, "Three");
    Open(ss::kOpenLoad);
    ClickSlot(1);  // empty: not hovered, nothing happens
    EXPECT_TRUE(asked.empty());
    // Position 2 is slot 3, the saved one.
    ClickSlot(2);
    EXPECT_EQ(asked, (std::vector<int>{confirm::kLoad}));
    Yes();
    EXPECT_EQ(saves.calls.back(), "load 3");
    // The yes answer both loads and closes the screen through the closeScreen link.
    EXPECT_TRUE(closed);
    EXPECT_FALSE(screen->open());
}

TEST_F(SaveLoadScreenTest, ADamagedSlotIsShownAsSuchAndItsLoadIsRefusedWithTheScreenOpen) {
    WriteSlot(folder(), 1, "Fine");
    // 300 bytes of 0xEE give a slot file that cannot be read as a save.
    ASSERT_TRUE(WriteFileAtomically(SlotPath(folder(), 2), std::vector<uint8_t>(300, 0xEE)));
    Open(ss::kOpenLoad);
    EXPECT_EQ(screen->slot(2).state, SlotState::kDamaged);
    ASSERT_EQ(screen->PanelLines(1).size(), 1u);  // one line saying so, nothing of the file
    EXPECT_EQ(screen->PanelLines(0)[2], "Fine");
    ClickSlot(1);
    ASSERT_EQ(asked, (std::vector<int>{confirm::kLoad}));
    // FakeSaves refuses the load because the summary is not kSaved, so the screen stays open.
    Yes();
    EXPECT_EQ(saves.calls.back(), "load 2");
    EXPECT_TRUE(screen->open());
    // It can still be deleted.
    ClickButton(ss::kDelete);
    ClickSlot(1);
    Yes();
    EXPECT_FALSE(fs::exists(SlotPath(folder(), 2)));
    EXPECT_EQ(screen->slot(2).state, SlotState::kEmpty);
}

TEST_F(SaveLoadScreenTest, DeleteCopyAndMoveModesByClicks) {
    struct Case {
        const char* what;
        int button;                        // the mode's button
        int from, to;                      // slot positions clicked on page 1 (slots 1-6)
        bool confirm;                      // a panel is answered yes
        std::map<int, std::string> after;  // slot -> title; others empty
        int latest;
    };
    // Slots 1 "A" (the newest save) and 2 "B" exist.
    const std::vector<Case> cases = {
        {"delete", ss::kDelete, 0, -1, true, {{2, "B"}}, 0},
        {"copy to an empty slot", ss::kCopy, 0, 2, false, {{1, "A"}, {2, "B"}, {3, "A"}}, 1},
        {"copy onto a saved slot", ss::kCopy, 0, 1, true, {{1, "A"}, {2, "A"}}, 1},
        {"move to an empty slot", ss::kMove, 0, 4, false, {{2, "B"}, {5, "A"}}, 5},
        {"move onto a saved slot", ss::kMove, 0, 1, false, {{1, "B"}, {2, "A"}}, 2},
    };
    // Each case rebuilds the folder with slot 1 "A" and slot 2 "B" and makes slot 1 the newest
    // save again, so no case sees another case's files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder());
        fs::create_directories(folder());
        WriteSlot(folder(), 1, "A");
        WriteSlot(folder(), 2, "B");
        saves.latest = 1;
        asked.clear();
        Open(0);
        ClickButton(c.button);
        ClickSlot(c.from);
        if (c.to >= 0) {
            EXPECT_EQ(screen->operationSource(), 1);
            ClickSlot(c.from);  // the source itself is no target
            ClickSlot(c.to);
        }
        // Only delete, and copy onto a saved slot, ask first; a move onto a saved slot swaps the
        // two titles without asking.
        EXPECT_EQ(asked.size(), c.confirm ? 1u : 0u);
        if (c.confirm) Yes();
        EXPECT_EQ(screen->operation(), ss::kNormal);
        // Checks slots 1 to 6 both in the screen's kept summary and on disk, plus the panel's
        // title line, which comes after date and time at index 2.
        for (int slot = 1; slot <= 6; ++slot) {
            const auto it = c.after.find(slot);
            const SlotSummary& s = screen->slot(slot);
            if (it == c.after.end()) {
                EXPECT_EQ(s.state, SlotState::kEmpty) << slot;
                EXPECT_FALSE(fs::exists(SlotPath(folder(), slot))) << slot;
            } else {
                EXPECT_EQ(SplitDescription(s.description).title, it->second) << slot;
                EXPECT_EQ(screen->PanelLines(slot - 1).at(2), it->second) << slot;
            }
        }
        // The newest save follows a moved slot (to 5, or to 2 after a swap), drops to 0 when its
        // slot is deleted, and stays at 1 after a copy.
        EXPECT_EQ(saves.latest, c.latest);
        screen->Close();
    }
}

TEST_F(SaveLoadScreenTest, RightClickLeavesTheModeThenTheScreen) {
    WriteSlot(folder(), 1, "A");
    Open(0);
    ClickButton(ss::kMove);
    ClickSlot(0);
    EXPECT_EQ(screen->operation(), ss::kMoveTarget);
    transitions.clear();
    // A right click first leaves target choosing and is consumed; the next one asks to go back and
    // starts transition 1.
    EXPECT_EQ(ClickAt(5, 5, kMouseRight), ScreenPress::kConsumed);
    EXPECT_EQ(screen->operation(), ss::kNormal);
    EXPECT_EQ(ClickAt(5, 5, kMouseRight), ScreenPress::kBack);
    EXPECT_EQ(transitions, (std::vector<int>{1}));
    // An empty source leaves the mode at once; the close button is a way back too.
    ClickButton(ss::kCopy);
    // Position 3 is slot 4, which is empty, so the copy mode ends before any target is chosen.
    ClickSlot(3);
    EXPECT_EQ(screen->operation(), ss::kNormal);
    EXPECT_EQ(ClickButton(ss::kClose), ScreenPress::kBack);
}

TEST_F(SaveLoadScreenTest, AMissingLatestSaveIsForgotten) {
    // Slot 7 has no file, so the screen resets the newest save to 0 when it opens.
    saves.latest = 7;
    Open(0);
    EXPECT_EQ(saves.latest, 0);
}

}  // namespace
}  // namespace velt
