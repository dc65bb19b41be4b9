#include "text/message_text.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/encoding.h"
#include "game/game_state.h"
#include "game/installation_settings.h"
#include "platform/headless_media.h"
#include "script/variables.h"
#include "support/temp_dir.h"
#include "text/glyph_system.h"

namespace velt {
namespace {

std::string Sjis(const char* utf8) {
    return FromUtf8(utf8).value();
}

constexpr int kCellWidth = 24;
constexpr int kLineHeight = 30;

// A page of `columns` full-width cells and 4 rows; glyphs are laid out without pictures.
struct Page {
    explicit Page(int columns = 5) {
        vars.SetS(190, columns);
        vars.SetS(191, 4);
        vars.SetS(192, kCellWidth);
        vars.SetS(193, kLineHeight);
        vars.SetG(58, 255);  // text shown at once unless a test slows it
        text.ClearPage();    // as the window does at start
    }
    HeadlessMedia media;
    VariableStore vars;
    GameState state;
    InstallationSettings settings;
    GlyphSystem glyphs{media};
    MessageText text{media, vars, state, glyphs, settings};

    // (column, row) of every glyph of the page, ruby excluded.
    std::vector<std::pair<int, int>> Cells() const {
        std::vector<std::pair<int, int>> out;
        for (const GlyphItem& g : text.items())
            if (g.kind != GlyphItemKind::kEvent && g.row > 0) out.emplace_back(g.column, g.row - 1);
        return out;
    }
    std::vector<const GlyphItem*> Glyphs() const {
        std::vector<const GlyphItem*> out;
        for (const GlyphItem& g : text.items())
            if (g.kind != GlyphItemKind::kEvent) out.push_back(&g);
        return out;
    }
};

using Cells = std::vector<std::pair<int, int>>;

TEST(MessageText, LineStartClasses) {
    const struct {
        const char* chars;
        int cls;
    } cases[] = {
        {"々ァィゥェォッャュョヮヵヶぁぃぅぇぉっゃゅょゎ", 1},
        {"、。」』】", 2},
        {"・？！ー―～…－", 3},
        {"あア漢「（『【ん", 0},
    };
    for (const auto& c : cases) {
        const std::string s = Sjis(c.chars);
        for (size_t i = 0; i + 1 < s.size(); i += 2) {
            const auto code = static_cast<uint16_t>(static_cast<uint8_t>(s[i]) << 8 |
                                                    static_cast<uint8_t>(s[i + 1]));
            EXPECT_EQ(LineStartClass(code), c.cls) << c.chars << " at " << i;
        }
    }
    EXPECT_EQ(LineStartClass('.'), 0);
}

TEST(MessageText, AutomaticLineBreaks) {
    const struct {
        const char* in;
        int columns;
        bool indent;
        const char* out;
    } cases[] = {
        {"あいうえおかき", 5, false, "あいうえお\\nかき"},
        // The overflowing "。" takes the character before it to the next line.
        {"あいうえお。", 5, false, "あいうえ\\nお。"},
        // ... over small kana that may not start a line either.
        {"あいうえっ。", 5, false, "あいう\\nえっ。"},
        // Indentation takes the first cell of every line.
        {"あいうえおか", 5, true, "あいうえ\\nおか"},
        // Tags take no room; an explicit break starts the count again.
        {"あ[W 10]いうえおか", 5, false, "あ[W 10]いうえお\\nか"},
        {"あい\\nうえおかき", 5, false, "あい\\nうえおかき"},
        // Characters carried to the next line count on it.
        {"あいうえお。かきくけ", 5, false, "あいうえ\\nお。かきく\\nけ"},
        // Half-width text counts one unit a character.
        {"abcdefghijk", 5, false, "abcdefghij\\nk"},
        // Nowhere to break: a run of marks stays whole.
        {"。。。。。。", 2, false, "。。。。。。"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsertLineBreaks(Sjis(c.in), c.columns, c.indent), Sjis(c.out)) << c.in;
}

TEST(MessageText, SubstitutesPlayerNamesInBothWidths) {
    const std::array<std::string, 4> names = {Sjis("太郎"), Sjis("花子"), "Ann", "Bob"};
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"$1さん", "花子さん"},
        {"＄１さん", "花子さん"},
        {"$0と＄３と$2", "太郎とBobとAnn"},
        {"$4＄４$", "$4＄４$"},
        // "＄" is 81 90: a lead byte whose trail is 0x81 must not start a match.
        {"ソ＄０", "ソ太郎"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubstitutePlayerNames(Sjis(c.in), names), Sjis(c.out)) << c.in;
    // A double-byte character ending in 0x81 followed by 0x90 0x82 0x4F is not "＄０".
    const std::string tricky = std::string("\x88\x81") + "\x90\x82\x4F";
    EXPECT_EQ(SubstitutePlayerNames(tricky, names), tricky);
}

TEST(MessageText, WrapsIndentsAndKeepsLineStartRules) {
    const struct {
        const char* lines[2];
        bool indent;
        Cells cells;
    } cases[] = {
        // Wrap at the fifth cell.
        {{"あいうえおか", nullptr}, false, {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}, {0, 1}}},
        // A page opening with "「" starts at column 0, its continuation at column 2.
        {{"「あいうえお", nullptr}, true, {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}, {2, 1}}},
        // A later line starts at the indent whatever its first character.
        {{"あい", "「う"}, true, {{2, 0}, {4, 0}, {2, 1}, {4, 1}}},
        {{"あ", "い"}, true, {{2, 0}, {2, 1}}},
        // One cell left and the next may not start a line: move down together.
        {{"あいうえお。", nullptr}, false, {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {0, 1}, {2, 1}}},
        // A closing mark that ends the message may hang past the last column.
        {{"あいうえ、。", nullptr}, false, {{0, 0}, {2, 0}, {4, 0}, {6, 0}, {8, 0}, {10, 0}}},
        // Explicit breaks; control characters give nothing.
        {{"ab\\nc\x01\\Nd", nullptr}, false, {{0, 0}, {1, 0}, {0, 1}, {0, 2}}},
    };
    for (const auto& c : cases) {
        Page p;
        p.settings.indentation = c.indent;
        for (const char* line : c.lines)
            if (line) p.text.AddMessageLine(Sjis(line), 0xFFFFFF);
        EXPECT_EQ(p.Cells(), c.cells) << c.lines[0];
    }
}

TEST(MessageText, AutomaticBreakingFeedsTheLayout) {
    Page p;
    p.settings.autoLineBreak = true;
    p.text.AddMessageLine(Sjis("あいうえお。か"), 0xFFFFFF);
    EXPECT_EQ(p.Cells(), (Cells{{0, 0}, {2, 0}, {4, 0}, {6, 0}, {0, 1}, {2, 1}, {4, 1}}));
    // The page keeps the line as written.
    EXPECT_EQ(p.text.page().lines, std::vector<std::string>{Sjis("あいうえお。か")});
}

TEST(MessageText, GlyphPositionsAndRowsOverflow) {
    Page p(3);
    p.text.hooks().textStartOffset = [] { return 100; };
    p.text.AddMessageLine("ab", 0x123456);
    const auto g = p.Glyphs();
    ASSERT_EQ(g.size(), 2u);
    EXPECT_EQ(g[1]->x, 1 * kCellWidth / 2 + 100);
    EXPECT_EQ(g[1]->y, 12);
    EXPECT_EQ(g[1]->colour, 0x123456u);
    EXPECT_EQ(p.vars.S(182), 0);
    EXPECT_EQ(p.vars.S(183), kLineHeight + 12);  // the click-wait icon on the next row
    EXPECT_FALSE(p.text.layout().overflow);
    p.text.AddMessageLine("c", 0);
    p.text.AddMessageLine("d", 0);
    EXPECT_FALSE(p.text.layout().overflow);
    p.text.AddMessageLine("e", 0);
    EXPECT_TRUE(p.text.layout().overflow);
}

TEST(MessageText, LayoutTags) {
    Page p(20);
    p.vars.SetS(23, 2);
    p.text.AddMessageLine(Sjis("a[C F80]b[CF00]c[E5]d[E0]e[F2]f[F0]g[XYZ 1]h[|][FLASH 1,2]i[j"),
                          0xFFFFFF);
    const auto g = p.Glyphs();
    ASSERT_EQ(g.size(), 10u);
    EXPECT_EQ(g[0]->colour, 0xFFFFFFu);
    EXPECT_EQ(g[1]->colour, 0xF08000u);  // digit d gives d x 16
    EXPECT_EQ(g[2]->colour, 0xF00000u);
    EXPECT_EQ(g[2]->effect, 2);  // the default S23
    EXPECT_EQ(g[3]->effect, 5);
    EXPECT_EQ(g[4]->effect, 2);
    // Size 2: twice the base size, raised by 3/2 of it, two extra columns.
    EXPECT_EQ(g[5]->size, 2 * kCellWidth);
    EXPECT_EQ(g[5]->row, 0);
    EXPECT_EQ(g[5]->y, 12 - kCellWidth * 3 / 2);
    EXPECT_EQ(g[6]->column, g[5]->column + 3);
    EXPECT_EQ(g[6]->size, 0);
    // Unknown and no-action tags are skipped; an unterminated "[" is dropped.
    EXPECT_EQ(g[7]->code, 'h');
    EXPECT_EQ(g[8]->code, 'i');
    EXPECT_EQ(g[8]->column, g[7]->column + 1);
    EXPECT_EQ(g[9]->code, 'j');
    EXPECT_TRUE(p.text.events().empty());

    // Each message starts with its own colour again.
    p.text.AddMessageLine("k", 0x00FF00);
    EXPECT_EQ(p.Glyphs().back()->colour, 0x00FF00u);
}

TEST(MessageText, EventTagsBecomeItemsInOrder) {
    Page p(20);
    p.text.AddMessageLine(Sjis("a[SE s1][cv v1][BG b, 7][FACE f][SPR sp, 2][MANP m:3][NAME "
                               "太郎][U][U cv][u se][SEOFF][W500][=][P]b"),
                          0);
    using K = TextEventKind;
    const struct {
        K kind;
        int a, b;
        const char* name;
    } expected[] = {
        {K::kEffect, 0, 0, "s1"},        {K::kVoice, 0, 0, "v1"},     {K::kBackground, 7, 0, "b"},
        {K::kFace, 4, 0, "f"},           {K::kSprite, 2, 4, "sp"},    {K::kMangaSymbol, 3, 0, "m"},
        {K::kSpeakerName, 0, 0, "太郎"}, {K::kWaitSound, 0, 0, ""},   {K::kWaitVoice, 0, 0, ""},
        {K::kWaitEffect, 0, 0, ""},      {K::kStopEffects, 0, 0, ""}, {K::kPause, 500, 0, ""},
        {K::kClickWait, 0, 0, ""},       {K::kPageBreak, 0, 0, ""},
    };
    ASSERT_EQ(p.text.events().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const TextEvent& e = p.text.events()[i];
        EXPECT_EQ(e.kind, expected[i].kind) << i;
        EXPECT_EQ(e.a, expected[i].a) << i;
        EXPECT_EQ(e.b, expected[i].b) << i;
        EXPECT_EQ(e.name, Sjis(expected[i].name)) << i;
    }
    const auto& items = p.text.items();
    ASSERT_EQ(items.size(), std::size(expected) + 2);
    EXPECT_EQ(items[12].counter, 500);  // W counts its milliseconds
    EXPECT_EQ(items[1].counter, 1);
    // P starts the layout over at the top left.
    EXPECT_EQ(items.back().column, 0);
    EXPECT_EQ(items.back().row, 1);
}

TEST(MessageText, PauseIsQuarteredWhileSkippingByHand) {
    Page p;
    p.state.ctrlHeld = 1;
    p.text.AddMessageLine("[W 400]", 0);
    EXPECT_EQ(p.text.events().at(0).a, 100);
}

TEST(MessageText, PageLimitsDropFurtherItems) {
    Page p(2000);
    p.vars.SetS(191, 100);
    std::string line;
    for (int i = 0; i < 30; ++i) line += "[SE x]";
    p.text.AddMessageLine(line, 0);
    EXPECT_EQ(p.text.events().size(), size_t(kMaxTextEvents));
    p.text.AddMessageLine(std::string(2100, 'a'), 0);
    EXPECT_EQ(p.text.items().size(), size_t(kMaxGlyphItems));
}

TEST(MessageText, RubySitsAboveTheFollowingText) {
    Page p;
    p.vars.SetS(30, 0xFF112233);
    p.text.AddMessageLine(Sjis("あ[~か　ん]漢"), 0xFFFFFF);
    const auto g = p.Glyphs();
    ASSERT_EQ(g.size(), 4u);  // あ, か, ん (the blank skipped), 漢
    // Byte index 1 and 5 of the tag: 5 pixels per byte from the current column.
    EXPECT_EQ(g[1]->x, 2 * kCellWidth / 2 + 0);
    EXPECT_EQ(g[2]->x, 2 * kCellWidth / 2 + 20);
    EXPECT_EQ(g[1]->y, 0 * kLineHeight - 7 + 12);
    EXPECT_EQ(g[1]->size, 8);  // four fifths of the ruby size 10
    EXPECT_EQ(g[1]->colour, 0x112233u);
    EXPECT_EQ(g[1]->row, 0);
    EXPECT_EQ(g[3]->column, 2);

    Page q;
    q.settings.indentation = true;
    q.settings.rubySize = 20;
    q.settings.rubyOffset = 3;
    q.text.AddMessageLine(Sjis("[~かん]漢"), 0xFFFFFF);
    const auto h = q.Glyphs();
    ASSERT_EQ(h.size(), 3u);
    EXPECT_EQ(h[0]->x, 2 * kCellWidth / 2);  // a ruby at column 0 moves to the indent
    EXPECT_EQ(h[0]->y, -3 + 12);
    EXPECT_EQ(h[0]->size, 16);
}

TEST(MessageText, GlyphTimingTotals) {
    const struct {
        int setting;
        const char* text;
        bool skip;
        std::vector<int> counters;
        std::vector<int> steps;
    } cases[] = {
        // (255 - s) / 3 + 2 per glyph on top of 255; step s / 4 + 8.
        {100, "abc", false, {255 + 53, 255 + 106, 255 + 159}, {33, 33, 33}},
        {0, "a", false, {255 + 87}, {8}},
        // Shown at once: nothing accumulates.
        {255, "ab", false, {0, 0}, {255, 255}},
        {100, "ab", true, {0, 0}, {255, 255}},
        // The tag S replaces the setting until 0 brings it back.
        {100, "a[S 220]b[S0]c", false, {255 + 53, 255 + 53 + 13, 255 + 53 + 13 + 53}, {33, 63, 33}},
        // Large glyphs fade with step 10.
        {100, "a[F1]b", false, {255 + 53, 255 + 106}, {33, 10}},
    };
    for (const auto& c : cases) {
        Page p;
        p.vars.SetG(58, c.setting);
        p.state.skipMode = c.skip;
        p.text.ClearPage();
        p.text.AddMessageLine(c.text, 0);
        std::vector<int> counters, steps;
        for (const GlyphItem* g : p.Glyphs()) {
            counters.push_back(g->counter);
            steps.push_back(g->step);
        }
        EXPECT_EQ(counters, c.counters) << c.text;
        EXPECT_EQ(steps, c.steps) << c.text;
    }
}

TEST(MessageText, RevealsAPageFrameByFrame) {
    Page p;
    p.vars.SetG(58, 100);
    p.text.ClearPage();
    p.text.AddMessageLine("ab", 0);
    EXPECT_EQ(p.state.textTyping, 1);
    // Counters 308 and 361 drop by the step 33 each frame; the current step stays 33.
    std::vector<std::pair<int, int>> seen;
    int frames = 0;
    while (!p.text.revealComplete() && frames < 100) {
        p.text.AdvanceReveal();
        ++frames;
        seen.emplace_back(p.text.items()[0].counter, p.text.items()[1].counter);
    }
    EXPECT_EQ(seen.front(), std::make_pair(275, 328));
    EXPECT_EQ(seen[8], std::make_pair(11, 64));
    EXPECT_EQ(seen[9], std::make_pair(0, 31));
    EXPECT_EQ(frames, 11);  // 361 / 33 rounded up
    EXPECT_EQ(p.state.textTyping, 0);
}

TEST(MessageText, PauseHoldsTheFollowingGlyphs) {
    Page p;
    p.vars.SetG(58, 200);  // step 58, 20 per glyph
    p.text.ClearPage();
    p.text.AddMessageLine("a[W 500]b", 0);
    const auto& items = p.text.items();
    int aShown = -1, bStarts = -1;
    for (int frame = 1; frame <= 100 && bStarts < 0; ++frame) {
        p.text.AdvanceReveal();
        if (aShown < 0 && items[0].counter == 0) aShown = frame;
        if (items[2].counter < 255) bStarts = frame;
    }
    ASSERT_GT(aShown, 0);
    // b starts to appear about 500 ms (16 ms a frame) after the glyph before it is fully shown.
    EXPECT_GE(bStarts - aShown, 500 / 16 - 1);
    EXPECT_LE(bStarts - aShown, 500 / 16 + 1);
}

TEST(MessageText, EventsRunWhenTheRevealReachesThem) {
    Page p;
    std::vector<std::string> log;
    bool voicePlaying = true;
    MessageTextHooks& h = p.text.hooks();
    h.playVoice = [&](const std::string& n) {
        log.push_back("voice " + n);
        return true;
    };
    h.playEffect = [&](const std::string& n) { log.push_back("se " + n); };
    h.setBackground = [&](const std::string& n, int e) {
        log.push_back("bg " + n + " " + std::to_string(e));
    };
    h.voicePlaying = [&] { return voicePlaying; };
    h.namePlateChanged = [&] { log.push_back("plate " + p.text.speakerName()); };
    p.text.AddMessageLine("a[cv v1][U cv][SE s][NAME Kai][BG b]", 0);
    for (int i = 0; i < 5; ++i) p.text.AdvanceReveal();
    EXPECT_EQ(log, (std::vector<std::string>{"voice v1"}));  // waiting for the voice
    EXPECT_EQ(p.text.layout().voiceTimerMillis, 1000 - 4 * 16);
    EXPECT_EQ(p.state.textTyping, 1);
    voicePlaying = false;
    for (int i = 0; i < 5; ++i) p.text.AdvanceReveal();
    EXPECT_EQ(log, (std::vector<std::string>{"voice v1", "se s", "plate Kai", "bg b 4"}));
    EXPECT_EQ(p.text.namePlateState(), 1);
    EXPECT_EQ(p.state.textTyping, 0);

    // While skipping, voices are not played.
    Page q;
    int voices = 0;
    q.text.hooks().playVoice = [&](const std::string&) { return ++voices > 0; };
    q.state.skipMode = 1;
    q.text.AddMessageLine("[CV x]", 0);
    q.text.AdvanceReveal();
    EXPECT_EQ(voices, 0);
}

TEST(MessageText, ClickWaitHoldsUntilReleased) {
    Page p;
    p.text.AddMessageLine("a[=]b", 0);
    for (int i = 0; i < 3; ++i) p.text.AdvanceReveal();
    EXPECT_TRUE(p.text.clickWaitPending());
    EXPECT_EQ(p.text.items()[2].counter, 0);  // b was laid out instantly ...
    EXPECT_EQ(p.state.textTyping, 1);         // ... but the wait is still ahead of it
    p.text.CompleteReveal();
    p.text.AdvanceReveal();
    EXPECT_TRUE(p.text.clickWaitPending());  // completing the text does not pass the wait
    p.text.FireNextEvent();
    p.text.AdvanceReveal();
    EXPECT_FALSE(p.text.clickWaitPending());
    EXPECT_TRUE(p.text.revealComplete());
    EXPECT_EQ(p.state.textTyping, 0);
}

TEST(MessageText, PageBreakStopsDrawingEarlierGlyphs) {
    Page p;
    int plateChanges = 0;
    p.text.hooks().namePlateChanged = [&] { ++plateChanges; };
    p.text.SetSpeakerName("Kai");
    p.text.AddMessageLine("ab[P]c", 0);
    EXPECT_EQ(p.text.layout().firstDrawn, 0);
    p.text.AdvanceReveal();
    EXPECT_EQ(p.text.layout().firstDrawn, 2);
    EXPECT_EQ(p.text.namePlateState(), 0);
    EXPECT_EQ(plateChanges, 2);
}

TEST(MessageText, CompleteRevealShowsEveryGlyph) {
    Page p;
    p.vars.SetG(58, 0);
    p.text.ClearPage();
    p.text.AddMessageLine("abc[W 2000]d", 0);
    p.text.AdvanceReveal();
    EXPECT_FALSE(p.text.revealComplete());
    p.text.CompleteReveal();
    p.text.AdvanceReveal();  // the cut pause fires
    EXPECT_TRUE(p.text.revealComplete());
    EXPECT_EQ(p.state.textTyping, 0);
}

TEST(MessageText, LayoutLinesAtOnceShowsEverythingWithoutActions) {
    Page p;
    p.vars.SetG(58, 50);
    p.state.overlayScreen = overlay::kConfig;  // the preview runs with a screen open
    int effects = 0;
    p.text.hooks().playEffect = [&](const std::string&) { ++effects; };
    p.text.LayoutLinesAtOnce(0xABCDEF, {"ab[SE x]", "c[P]d"});
    EXPECT_EQ(p.text.page().lines.size(), 2u);
    EXPECT_TRUE(p.text.revealComplete());
    EXPECT_EQ(p.text.layout().firstDrawn, 4);
    EXPECT_EQ(p.Glyphs().back()->colour, 0xABCDEFu);
    p.text.AdvanceReveal();
    EXPECT_EQ(effects, 0);
    // AddMessageLine itself does nothing while a screen is open.
    p.text.AddMessageLine("e", 0);
    EXPECT_EQ(p.text.page().lines.size(), 2u);
}

TEST(MessageText, LineArrivalOpensTheWindowAndStartsScriptedAutoMode) {
    Page p;
    p.vars.SetG(58, 100);
    int opened = 0, counted = 0;
    p.text.hooks().openWindowNow = [&] { ++opened; };
    p.text.hooks().lineLaidOut = [&](int n) { counted += n; };
    p.vars.SetS(20, 3);
    p.text.AddMessageLine(Sjis("あい[W 1]"), 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(counted, 4 + 5 + 1);  // bytes, tags included, plus one
    EXPECT_EQ(p.state.autoMode, 3);
    EXPECT_EQ(p.state.autoCountdown, 3);
    // At speed 255 the window counts as open.
    Page q;
    q.text.hooks().openWindowNow = [&] { ++opened; };
    q.text.AddMessageLine("a", 0);
    EXPECT_EQ(q.vars.S(14), 1);
    EXPECT_EQ(opened, 1);
}

TEST(MessageText, ClearPageHandsThePageToTheBacklog) {
    Page p;
    p.vars.SetS(1, 1);
    p.text.hooks().backlogScene = [] { return BacklogSceneFields{"bg01", "a,b,12"}; };
    p.text.SetSpeakerName("Kai");
    p.text.AddPageVoice("v0");
    p.text.AddMessageLine(Sjis("[cv v1]ソ\\nうだ[CV v2]"), 0);
    p.text.AddMessageLine("", 0);
    p.text.AddMessageLine("[W 5]", 0);
    p.text.AddMessageLine("ok[cv v3]", 0);
    p.text.ClearPage();
    ASSERT_EQ(p.text.backlog().size(), 1u);
    const BacklogEntry& e = p.text.backlog()[0];
    // "ソ" ends in the byte of "\": the break after it is still found.
    // A line of tags leaves an empty line.
    EXPECT_EQ(e.text, Sjis("ソうだ\n\nok"));
    EXPECT_EQ(e.background, "bg01");
    EXPECT_EQ(e.sprites, "a,b,12");
    EXPECT_EQ(e.speakerAndVoices, "Kai,v0,v1,v3");  // an upper-case CV is not recorded
    EXPECT_TRUE(p.text.page().lines.empty());
    EXPECT_TRUE(p.text.items().empty());
    EXPECT_EQ(p.text.speakerName(), "");
    EXPECT_EQ(p.text.namePlateState(), 2);  // framed plate: hidden by the next line
    p.text.AddMessageLine("x", 0);
    EXPECT_EQ(p.text.namePlateState(), 0);
    p.text.ClearPage();
    EXPECT_EQ(p.text.backlog().size(), 2u);

    // Pages of tags only, and pages outside a game, add nothing.
    p.text.AddMessageLine("[W 5]", 0);
    p.text.AddMessageLine("[SE a]", 0);
    p.text.ClearPage();
    p.vars.SetS(1, 0);
    p.text.AddMessageLine("text", 0);
    p.text.ClearPage();
    EXPECT_EQ(p.text.backlog().size(), 2u);
}

TEST(MessageText, BacklogDropsItsOldestFifty) {
    Page p;
    p.vars.SetS(1, 1);
    for (int i = 0; i <= kMaxBacklogEntries; ++i) {
        p.text.AddMessageLine(std::to_string(i), 0);
        p.text.ClearPage();
    }
    ASSERT_EQ(p.text.backlog().size(), size_t(kMaxBacklogEntries + 1 - kBacklogTrim));
    EXPECT_EQ(p.text.backlog().front().text, "50");
}

// Records the glyph draws.
class DrawLog : public HeadlessMedia {
  public:
    struct Draw {
        char kind;
        int x1, y1, x2, y2, opacity;
        bool operator==(const Draw&) const = default;
    };
    std::vector<Draw> draws;
    int opacity = 255;
    int SetBlendMode(int mode, int o) override {
        opacity = o;
        return HeadlessMedia::SetBlendMode(mode, o);
    }
    int DrawImage(int x, int y, ImageHandle, bool) override {
        draws.push_back({'p', x, y, 0, 0, opacity});
        return 0;
    }
    int DrawImageRect(int x, int y, int sx, int sy, int w, int h, ImageHandle, bool) override {
        draws.push_back({'r', x, y, sx + w, sy + h, opacity});
        return 0;
    }
    int DrawImageStretched(int x1, int y1, int x2, int y2, ImageHandle, bool) override {
        draws.push_back({'s', x1, y1, x2, y2, opacity});
        return 0;
    }
};

// A page of message text over glyphs prepared at base size 8 in a folder of the test's own: the
// window words give cells of 20 x 30.
struct SmallGlyphPage {
    explicit SmallGlyphPage(MediaLayer& media) : glyphs(media) {
        vars.SetS(190, 20);
        vars.SetS(191, 4);
        vars.SetS(192, 20);
        vars.SetS(193, 30);
        vars.SetG(58, 255);
    }
    ~SmallGlyphPage() {
        if (text) text->ClearPage();
    }
    // False (with the reason) when no Japanese font is installed.
    bool Prepare(MediaLayer& media, std::string* error) {
        FontChoice choice;
        choice.installBaseSize = 8;
        choice.installFontKind = 1;
        choice.gameFolder = dir.path();
        if (!glyphs.Prepare(choice, error)) return false;
        text = std::make_unique<MessageText>(media, vars, state, glyphs, settings);
        return true;
    }

    TempDir dir;
    GlyphSystem glyphs;
    VariableStore vars;
    GameState state;
    InstallationSettings settings;
    std::unique_ptr<MessageText> text;
};

TEST(MessageText, AppearEffectsAndOpacityFollowTheCounter) {
    DrawLog media;
    SmallGlyphPage page(media);
    std::string error;
    if (!page.Prepare(media, &error)) GTEST_SKIP() << "no Japanese font: " << error;
    MessageText& text = *page.text;
    const GlyphSystem& glyphs = page.glyphs;
    // W = 20, H = 30 for base size 8.
    text.AddMessageLine(Sjis("[E1]a[E2]b[E3]c[E4]d[E6]e[E0]ぁ"), 0xFFFFFF);
    const auto& items = text.items();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[5].kind, GlyphItemKind::kHiragana);
    EXPECT_EQ(items[5].image, glyphs.hiragana().ImageFor(0x829F));
    for (auto& item : const_cast<std::vector<GlyphItem>&>(items)) item.counter = 51;  // 1/5 in
    text.DrawGlyphs(200, 1000, 2000);
    const int a = 200 * 204 / 255;
    using D = DrawLog::Draw;
    const std::vector<D> expected = {
        {'r', 1000 + 0, 2000 + 12 + 6, 20, 24, a},   // top 24 rows, 6 lower
        {'r', 1000 + 10 + 4, 2000 + 12, 20, 30, a},  // from x 4 on
        {'s', 1020 + 10 - 8, 2012 + 15 - 12, 1020 + 10 + 8, 2012 + 15 + 12, a},    // shrunk
        {'s', 1030 + 10 - 12, 2012 + 15 - 18, 1030 + 10 + 12, 2012 + 15 + 18, a},  // 1.2 x
        {'s', 1040 + 10 - 16, 2012 + 15 - 24, 1040 + 10 + 16, 2012 + 15 + 24, a},  // 1.6 x
        {'p', 1050, 2012, 0, 0, a},
    };
    EXPECT_EQ(media.draws, expected);
    EXPECT_EQ(media.opacity, 255);  // restored after drawing

    // Counters of 255 and above are not drawn; overflowed pages pack the rows.
    media.draws.clear();
    const_cast<std::vector<GlyphItem>&>(items)[0].counter = 300;
    for (int i = 0; i < 4; ++i) text.AddMessageLine("z", 0);
    ASSERT_TRUE(text.layout().overflow);
    text.DrawGlyphs(255, 0, 0);
    EXPECT_EQ(media.draws.size(), 5u + 4u);
    EXPECT_EQ(media.draws.back(), (D{'p', 0, 4 * (30 - 8) + 4, 0, 0, 255}));
}

TEST(MessageText, GlyphImagesComeBackAfterTheMediaLayerDroppedThem) {
    HeadlessMedia media;
    SmallGlyphPage page(media);
    std::string error;
    if (!page.Prepare(media, &error)) GTEST_SKIP() << "no Japanese font: " << error;
    MessageText& text = *page.text;
    GlyphSystem& glyphs = page.glyphs;
    text.AddMessageLine(Sjis("ぁ漢a[F2]大[~るび]"), 0xFFFFFF);

    media.DeleteAllImages();
    glyphs.RemakeImages();
    text.RemakeGlyphImages();
    int glyphItems = 0;
    for (const GlyphItem& item : text.items()) {
        if (item.kind == GlyphItemKind::kEvent) continue;
        ++glyphItems;
        int w = 0, h = 0;
        EXPECT_EQ(media.GetImageSize(item.image, &w, &h), 0) << item.code;
        EXPECT_EQ(w, item.width) << item.code;
        if (item.kind == GlyphItemKind::kHiragana) {
            EXPECT_EQ(item.image, glyphs.hiragana().ImageFor(item.code));
        }
    }
    EXPECT_EQ(glyphItems, 6);  // ぁ, 漢, a, 大 and the ruby's two characters
}

}  // namespace
}  // namespace velt
