// The backlog list: how pages are cut into lines, where the list is scrolled by the wheel, the
// held buttons and the thumb, and the voice-replay buttons of a page's lines.
#include "screens/backlog_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/headless_media.h"
#include "script/state_words.h"

namespace velt {
namespace {

namespace bl = backlog_list;

using Kind = BacklogLine::Kind;

// Shift_JIS: あいうえ, the full stop 。 (may not start a line).
const std::string kA = "\x82\xA0", kI = "\x82\xA2", kU = "\x82\xA4", kE = "\x82\xA6";
const std::string kStop = "\x81\x42";

TEST(WrapBacklogText, CutsWholeCharactersKeepsClosingMarksAndBreaksAtLineFeeds) {
    struct Case {
        std::string text;
        int columns;  // 2 x columns - 2 bytes per line
        std::vector<std::string> lines;
    } cases[] = {
        {"abcdefghij", 4, {"abcdef", "ghij"}},
        {kA + kI + kU + kE, 4, {kA + kI + kU, kE}},
        // A single byte first: the third double-byte character would need byte 7.
        {"a" + kA + kI + kU, 4, {"a" + kA + kI, kU}},
        // The full stop stays with the line before it.
        {kA + kI + kU + kStop + kE, 4, {kA + kI + kU + kStop, kE}},
        {"ab\ncd", 4, {"ab", "cd"}},
        {"a\n\nb", 4, {"a", "", "b"}},
        // A full line's line feed is the next piece's: it leaves an empty line.
        {"abcdef\ngh", 4, {"abcdef", "", "gh"}},
        // No room at all still takes one character per line.
        {"ab" + kA, 0, {"a", "b", kA}},
        {"", 4, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapBacklogText(c.text, c.columns), c.lines) << c.text << " / " << c.columns;
}

TEST(BuildBacklogLines, BlankLinesHeaderWhenSpeakerOrVoicesThenTheWrappedText) {
    const std::vector<BacklogEntry> entries = {
        {"Hello world", "bg", "", "Kai,v1,v2"},
        {"plain", "bg", "", ","},
        {"x[W 5]y[cv v9]", "bg", "", ",v3"},  // markup from a save file is removed
    };
    const std::vector<BacklogLine> expected = {
        {Kind::kBlank, "", ""},     {Kind::kHeader, "Kai", "v1,v2"}, {Kind::kText, "Hello ", ""},
        {Kind::kText, "world", ""}, {Kind::kBlank, "", ""},          {Kind::kText, "plain", ""},
        {Kind::kBlank, "", ""},     {Kind::kHeader, "", "v3"},       {Kind::kText, "xy", ""},
    };
    EXPECT_EQ(BuildBacklogLines(entries, 4, 1), expected);
}

class BacklogListTest : public ::testing::Test {
  protected:
    static constexpr int kW = 640, kH = 480;
    static constexpr int kFont = 20;

    BacklogListTest() {
        media.SetScreenMode(kW, kH, 32, 60);
        media.MediaInit();
        state.screenWidth = kW;
        state.screenHeight = kH;
        BacklogLayout& l = settings.backlog;
        l.scrollX = 600;
        l.scrollY = 20;
        l.buttonX = 0;
        l.upButtonY = 0;
        l.thumbTop = 30;
        l.thumbBottom = 130;
        l.thumbX = 0;
        l.downButtonY = 170;
        l.textAreaX = 40;
        l.textAreaY = 20;
        l.textAreaWidth = 200;  // 10 columns of the 20-pixel font
        l.textAreaHeight = 20 + 4 * 40;
        l.lineHeight = 40;
        l.voiceButtonX = 10;
        layout.backlogExit = {600, 420, 640, 460};
        layout.backlogDarkening = {0, 0, 0, 128};
    }

    void Open() {
        if (!screen) {
            BacklogListLinks l;
            l.playSystemSound = [this](int n) { sounds.push_back(n); };
            l.refreshWindowMenu = [this](int s) { menuStates.push_back(s); };
            l.skipOff = [this] { ++skipOffs; };
            l.loadPicture = [this](const std::string& name) -> PixelBufferHandle {
                loaded.push_back(name);
                return media.CreatePixelBuffer(20, 20 + (name == "sys_bl_bar" ? 200 : 0));
            };
            l.backlog = [this] { return &backlog; };
            l.playVoice = [this](const std::string& v) { voices.push_back(v); };
            l.fontSize = [] { return kFont; };
            l.drawText = [this](PixelView, std::string_view text, int x, int y, uint32_t colour) {
                drawn.push_back(std::string(text) + "@" + std::to_string(x) + "," +
                                std::to_string(y) + " " + std::to_string(colour));
            };
            screen = std::make_unique<BacklogListScreen>(media, state, vars, settings, layout, l);
        }
        ASSERT_TRUE(screen->CanOpen(0));
        state.overlayScreen = overlay::kBacklog;
        screen->Open(0);
    }
    void Lines(int count) {
        for (int i = 0; i < count; ++i) backlog.Add({"line" + std::to_string(i), "", "", ","});
    }
    void MoveTo(int x, int y) {
        state.mouseX = x;
        state.mouseY = y;
        screen->Hover();
    }
    ScreenPress ClickAt(int x, int y, int bits = kMouseLeft) {
        MoveTo(x, y);
        return screen->Press(bits);
    }

    HeadlessMedia media;
    GameState state;
    VariableStore vars;
    InstallationSettings settings;
    SystemLayout layout;
    Backlog backlog;
    std::unique_ptr<BacklogListScreen> screen;
    std::vector<int> sounds, menuStates;
    std::vector<std::string> voices, drawn, loaded;
    int skipOffs = 0;
};

TEST_F(BacklogListTest, OpensAtTheNewestLinesAndClosesBackToPlay) {
    vars.SetS(sword::kBacklogTextColour, 0x123456);
    Lines(10);
    Open();
    EXPECT_EQ(menuStates, (std::vector<int>{3}));
    EXPECT_EQ(sounds, (std::vector<int>{5}));
    EXPECT_EQ(screen->visibleLines(), 4);  // (text height - 20) / line height
    EXPECT_EQ(screen->position(), 1);
    EXPECT_EQ(screen->FirstShown(), 6);
    EXPECT_EQ(screen->ThumbOffset(), 100);  // the thumb at the bottom of its range
    const std::string colour = " " + std::to_string(0x123456);
    EXPECT_EQ(drawn, (std::vector<std::string>{"line6@0,0" + colour, "line7@0,40" + colour,
                                               "line8@0,80" + colour, "line9@0,120" + colour}));

    EXPECT_EQ(ClickAt(5, 5, kMouseRight), ScreenPress::kBack);
    screen->Close();
    EXPECT_EQ(sounds.back(), 6);
    EXPECT_EQ(menuStates.back(), 0);
    EXPECT_EQ(skipOffs, 1);
    EXPECT_EQ(state.overlayScreen, overlay::kNone);

    // The exit button closes too; the list refuses to open while the menus forbid the screens.
    Open();
    EXPECT_EQ(ClickAt(610, 430), ScreenPress::kBack);
    screen->Close();
    vars.SetS(sword::kSaveControl, save_control::kEndOnly);
    EXPECT_FALSE(screen->CanOpen(0));
}

TEST_F(BacklogListTest, OwnBackgroundOnlyWithoutDarkeningAndTheHoverFrameOnlyForItsType) {
    auto has = [&](const std::string& name) {
        return std::find(loaded.begin(), loaded.end(), name) != loaded.end();
    };
    Open();  // darkened, type 0
    EXPECT_FALSE(has("sys_bl_base"));
    EXPECT_FALSE(has("sys_bl_om"));
    EXPECT_TRUE(has("sys_bl_vr1") && has("sys_bl_line") && has("sys_bl_end2"));
    screen->Close();
    loaded.clear();
    layout.backlogDarkening = {0, 0, 0, 0};
    layout.backlogType = 1;
    Open();
    EXPECT_TRUE(has("sys_bl_base"));
    EXPECT_TRUE(has("sys_bl_om"));
}

TEST_F(BacklogListTest, WheelScrollsBetweenTheNewestAndTheOldestLinesWithoutClosing) {
    Lines(10);
    Open();
    // Up: one line per turn until the first line is at the top (position 7).
    for (int expected : {2, 3, 4, 5, 6, 7, 7}) {
        EXPECT_TRUE(screen->Wheel(1));
        EXPECT_EQ(screen->position(), expected);
    }
    EXPECT_EQ(screen->FirstShown(), 0);
    EXPECT_EQ(screen->ThumbOffset(), 0);
    EXPECT_EQ(screen->shownText().front(), "line0");
    for (int expected : {6, 5, 4, 3, 2, 1, 1}) {
        EXPECT_TRUE(screen->Wheel(-1));
        EXPECT_EQ(screen->position(), expected);
    }
    EXPECT_TRUE(screen->open());  // the wheel never closes the list

    // Fewer lines than fit: nothing to scroll.
    screen->Close();
    backlog.Clear();
    Lines(3);
    Open();
    screen->Wheel(1);
    EXPECT_EQ(screen->position(), 1);
    EXPECT_EQ(screen->FirstShown(), 0);
    EXPECT_EQ(screen->ThumbOffset(), 0);
}

TEST_F(BacklogListTest, HeldButtonsRepeatEachFrameAndTheThumbFollowsADrag) {
    Lines(10);
    Open();
    MoveTo(605, 25);  // the up button
    EXPECT_EQ(screen->hoverCode(), bl::kUp);
    state.mouseButtons = kMouseLeft;
    for (int i = 0; i < 3; ++i) screen->Frame();
    EXPECT_EQ(screen->position(), 4);
    state.mouseButtons = 0;
    screen->Frame();
    EXPECT_EQ(screen->position(), 4);
    MoveTo(605, 195);  // the down button
    EXPECT_EQ(screen->hoverCode(), bl::kDown);
    state.mouseButtons = kMouseLeft;
    for (int i = 0; i < 5; ++i) screen->Frame();
    EXPECT_EQ(screen->position(), 1);
    state.mouseButtons = 0;

    // A press on the thumb's range jumps: g = y - column y - thumb top - thumb height / 2,
    // position = (thumb bottom - g) x (lines - visible + 1) / thumb bottom + 1.
    EXPECT_EQ(ClickAt(605, 125), ScreenPress::kConsumed);  // g = 65: 130 - 65 = 65 x 7 / 130
    EXPECT_TRUE(screen->dragging());
    EXPECT_EQ(screen->position(), 4);
    // Dragging to the top of the range shows the first line at the top.
    state.mouseY = 40;
    screen->Frame();
    EXPECT_EQ(screen->position(), 7);
    screen->Release(kMouseLeft);
    EXPECT_FALSE(screen->dragging());
    state.mouseY = 160;
    screen->Frame();
    EXPECT_EQ(screen->position(), 7);
}

TEST_F(BacklogListTest, HeaderVoicesGetButtonsOnItsLineAndTheTwoAfterAndPlayTheirVoice) {
    settings.backlog.blankLines = 1;
    backlog.Add({"Hello", "", "", "Kai,v1,v2,v3"});
    backlog.Add({"World", "", "", ","});
    Open();
    // Lines: blank, header, Hello, blank, World; four shown from the header.
    EXPECT_EQ(screen->shownText(), (std::vector<std::string>{"Kai", "Hello", "", "World"}));
    EXPECT_EQ(screen->VoiceOfLine(0), "v1");
    EXPECT_EQ(screen->VoiceOfLine(1), "v2");
    EXPECT_EQ(screen->VoiceOfLine(2), "v3");
    EXPECT_EQ(screen->VoiceOfLine(3), "");

    screen->Wheel(1);  // the header one line lower
    EXPECT_EQ(screen->VoiceOfLine(0), "");
    EXPECT_EQ(screen->VoiceOfLine(1), "v1");
    // The button of visible line 2 is at (voice x, text y + 2 x line height).
    EXPECT_EQ(ClickAt(15, 20 + 2 * 40 + 5), ScreenPress::kConsumed);
    EXPECT_EQ(screen->hoverCode(), bl::kVoice + 2);
    EXPECT_EQ(voices, (std::vector<std::string>{"v2"}));
    EXPECT_EQ(sounds.back(), 4);  // the hover sound of the button
    // A line without a voice has no button.
    MoveTo(15, 20 + 0 * 40 + 5);
    EXPECT_EQ(screen->hoverCode(), 0);
}

}  // namespace
}  // namespace velt
