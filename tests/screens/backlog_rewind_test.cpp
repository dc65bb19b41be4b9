// The rewind view: what it reads from a page's fields and shows for each step, and when it is
// left.
#include "screens/backlog_rewind.h"

#include <gtest/gtest.h>

#include "platform/media_layer.h"
#include "script/state_words.h"

namespace velt {
namespace {

// The first three checks trace the background field. A bare name gives zoomed false with zeros.
// "BG1,512000,-3,40" fills the zoom number and both offsets. A zero zoom keeps the offsets but
// reads as unzoomed.
TEST(RewindFields, BackgroundAndCharacters) {
    EXPECT_EQ(ParseRewindBackground("BG1"), (RewindBackground{"BG1", false, 0, 0, 0}));
    EXPECT_EQ(ParseRewindBackground("BG1,512000,-3,40"),
              (RewindBackground{"BG1", true, 512000, -3, 40}));
    // A zoom number of 0 is a plain background.
    EXPECT_EQ(ParseRewindBackground("BG1,0,5,6"), (RewindBackground{"BG1", false, 0, 5, 6}));

    // In each character case a trailing number lands in the optional value, and "CA" alone leaves
    // it empty. The sixth name F is dropped while the 3 after it is still read.
    struct Case {
        std::string field;
        RewindCharacters expected;
    } cases[] = {
        {"", {{}, std::nullopt}},
        {"CA,CB,12", {{"CA", "CB"}, 12}},
        {"CA", {{"CA"}, std::nullopt}},
        // Empty slots keep their place; at most five names.
        {"CA,,CC,7", {{"CA", "", "CC"}, 7}},
        {"A,B,C,D,E,F,3", {{"A", "B", "C", "D", "E"}, 3}},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRewindCharacters(c.field), c.expected) << c.field;
}

// FakeStage records every stage call as one line of text, so each test can compare both the order
// and the content of the calls.
class FakeStage : public RewindStage {
  public:
    void KeepScreen() override { log.push_back("keep"); }
    void RestoreScreen() override { log.push_back("restore"); }
    void ShowBackground(const RewindBackground& b) override { log.push_back("bg " + b.name); }
    void ShowCharacters(const RewindCharacters& c) override {
        std::string names;
        for (const std::string& n : c.names) names += n + ";";
        log.push_back("chars " + names);
    }
    void ShowMessage(const std::vector<std::string>& lines, const std::string& speaker,
                     uint32_t colour) override {
        std::string text;
        for (const std::string& l : lines) text += l + "|";
        // The colour is logged in decimal. An empty speaker therefore shows as "by  in" with two
        // spaces.
        log.push_back("text " + text + " by " + speaker + " in " + std::to_string(colour));
    }
    void PlayVoice(const std::string& name) override { log.push_back("voice " + name); }
    // Take hands back the log and leaves it empty, so each check sees only the calls made since
    // the previous one.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

class RewindTest : public ::testing::Test {
  protected:
    // Pages are added oldest first. The fourth field is the speaker followed by voices, so
    // "Kai,V1,V2" gives speaker Kai with voices V1 and V2, while "," gives neither.
    RewindTest() {
        state.gameMode = mode::kScript;
        vars.SetS(sword::kRewindTextColour, 0xFFFF00);
        backlog.Add({"one", "BG1", "", "Kai,V1,V2"});
        backlog.Add({"two\nlines", "BG2,256000,1,2", "CA,5", ","});
        backlog.Add({"three", "BG3", "CB,9", "Mia,V3"});
        BacklogRewindLinks l;
        l.backlog = [this] { return &backlog; };
        l.refreshWindowMenu = [this](int s) { stage.log.push_back("menu " + std::to_string(s)); };
        l.skipOff = [this] { stage.log.push_back("skip off"); };
        // Closing both closes the screen and clears the overlay, as the engine would. The leave
        // test depends on this to see overlay::kNone.
        l.closeScreen = [this] {
            screen->Close();
            state.overlayScreen = overlay::kNone;
        };
        screen = std::make_unique<BacklogRewindScreen>(state, vars, stage, l);
    }
    // Opening follows the engine's order: ask CanOpen, mark the rewind overlay, then open.
    void Open() {
        ASSERT_TRUE(screen->CanOpen(0));
        state.overlayScreen = overlay::kRewind;
        screen->Open(0);
    }

    GameState state;
    VariableStore vars;
    Backlog backlog;
    FakeStage stage;
    std::unique_ptr<BacklogRewindScreen> screen;
};

// Step 1 is the newest page. Opening keeps the screen first, then shows the text, background,
// characters and voice in that order.
TEST_F(RewindTest, ShowsTheNewestPageThenOlderOnesAndLeavesPastTheNewest) {
    Open();
    const std::string yellow = std::to_string(0xFFFF00);
    EXPECT_EQ(stage.Take(), (std::vector<std::string>{"keep", "text three| by Mia in " + yellow,
                                                      "bg BG3", "chars CB;", "voice V3"}));
    // A positive wheel moves one page older. Returning true means the wheel was taken by the view.
    EXPECT_TRUE(screen->Wheel(1));
    EXPECT_EQ(screen->step(), 2);
    // No speaker and no voice: nothing played.
    EXPECT_EQ(stage.Take(), (std::vector<std::string>{"text two|lines| by  in " + yellow, "bg BG2",
                                                      "chars CA;"}));
    screen->Wheel(1);
    // Step 3 is the oldest of the three pages, so a further step back stays at 3.
    screen->Wheel(1);  // the oldest page stays
    EXPECT_EQ(screen->step(), 3);
    EXPECT_EQ(stage.log.back(), "voice V1");  // the first of the page's voices
    stage.Take();

    // Forward by a left click and the wheel; the right button leaves at once.
    EXPECT_EQ(screen->Press(kMouseLeft), ScreenPress::kConsumed);
    EXPECT_EQ(screen->step(), 2);
    screen->Wheel(-1);
    EXPECT_EQ(screen->step(), 1);
    stage.Take();
    // Going forward from step 1 leaves the view. Leaving restores the screen, turns skip off and
    // refreshes the menu with 0.
    screen->Wheel(-1);  // past the newest page
    EXPECT_FALSE(screen->open());
    EXPECT_EQ(state.overlayScreen, overlay::kNone);
    EXPECT_EQ(stage.Take(), (std::vector<std::string>{"restore", "skip off", "menu 0"}));

    Open();
    // A left click normally goes forward, but on the newest page it answers kBack instead of
    // closing the view itself.
    EXPECT_EQ(screen->Press(kMouseLeft), ScreenPress::kBack);  // a click on the newest leaves
    screen->Close();
    Open();
    screen->Wheel(1);
    EXPECT_EQ(screen->Press(kMouseRight), ScreenPress::kBack);
}

// Each listed mode refuses to open. Choice mode accepts, but only while the backlog holds a page.
TEST_F(RewindTest, OpensOnlyOverTheStoryWithAPageToShow) {
    for (int m : {mode::kStopped, mode::kBattle, mode::kViewer, mode::kSelectionTree}) {
        state.gameMode = m;
        EXPECT_FALSE(screen->CanOpen(0)) << m;
    }
    state.gameMode = mode::kChoice;
    EXPECT_TRUE(screen->CanOpen(0));
    backlog.Clear();
    EXPECT_FALSE(screen->CanOpen(0));
}

}  // namespace
}  // namespace velt
