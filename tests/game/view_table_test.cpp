/*
 * Checks ReadViewFile, which parses ":VIEW_n" sections into a ViewFile holding a music-room part,
 * pages and a gallery index of picture names. Each section is a header block of keys followed by
 * blocks of numbered set lines. Fixture holds a common section, a gallery page, a scene page and a
 * gallery page with a GRA header. Problems are collected as "file:line: message" strings, while
 * good lines are still read.
 */
#include "game/view_table.h"

#include <gtest/gtest.h>

namespace velt {
namespace {

using Lines = std::vector<std::string>;

// "↑" and "◎" in Shift_JIS.
const std::string kUp = "\x81\xaa";
const std::string kFit = "\x81\x9d";

Lines Fixture() {
    return {"#RULE_VIEWER",
            ":VIEW_0",
            "{",
            "M1:10,20,30,40",
            "TRACKS:5,6,TT1,tt2",
            "TR_LIMITED:2,120",
            "TR_NEXT:1,2,3,4",
            "}",
            ":VIEW_1",
            "{",
            "TYPE:0",
            "SET:2",
            "1:100,50",
            "2:200,50",
            "THM_SIZE:80,60",
            "EXIT:0,0,40,20",
            "BTN_SP2:5,5,6,6",
            "P2:300,0,340,20",
            "PER_NUM:100",
            "PER_POS:600,10",
            "PLATE:plate",
            "CAPTION:10,400,0,0",
            "}",
            "{",
            "1:CG1," + kUp + "cg1b,,CG1C",  // the empty field ends the list
            "0:cg2",  // "0" counts from set 1: an explicit number does not move the count
            "}",
            "{",
            "GRA:b2,h2",
            "2:cg3," + kFit + "CG4",
            "}",
            ":VIEW_2",
            "{",
            "TYPE:1",
            "GRA:sb,sh",
            "1:10,10",
            "}",
            "{",
            "1:301,scene1.MORNING,Morning,thumb1",
            "}",
            ":VIEW_3",
            "{",
            "TYPE:0",
            "GRA:gb,gh",
            "1:0,0",
            "}",
            "{",
            "1:button,cg5,CG1",
            "}"};
}

TEST(ViewTableTest, KeysOfTheMusicRoomAndAPage) {
    const ViewFile f = ReadViewFile(Fixture());
    EXPECT_TRUE(f.problems.empty()) << f.problems.front();
    const ViewMusicRoom& m = f.common;
    // M1 fills page jump 1 from 10,20 to 30,40. Contains takes the first corner but not the
    // second.
    EXPECT_TRUE(m.pageJumps[1].given);
    EXPECT_TRUE(m.pageJumps[1].Contains(10, 20));
    EXPECT_FALSE(m.pageJumps[1].Contains(30, 40));
    // The leading numbers are not tracks, and track names are upper-cased.
    EXPECT_EQ(m.tracks, (Lines{"TT1", "TT2"}));
    EXPECT_EQ(m.limitedTracks.at(2), 120);
    EXPECT_TRUE(m.buttons.at(view_code::kTrackNext).given);

    // Page 1 is the gallery page: its header keys are checked below, one value per case.
    const ViewPage* p = f.Page(1);
    ASSERT_TRUE(p);
    const struct {
        const char* what;
        int got, want;
    } cases[] = {
        {"type", p->type, view_type::kGallery},
        {"set count", p->setCount, 2},
        {"set 2 x", p->positions[2].x, 200},
        {"thumb width", p->thumbWidth, 80},
        {"exit x2", p->buttons.at(view_code::kExit).x2, 40},
        {"BTN_SP2 is code 58", p->buttons.at(view_code::kTrackPrev).x1, 5},
        {"tab 2", p->tabs[2].x1, 300},
        {"percent x", p->percentPos.x, 600},
        {"caption y", p->caption.y, 400},
        {"blocks", static_cast<int>(p->blocks.size()), 2},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
    // PER_NUM is kept as text.
    EXPECT_EQ(p->percentDisplay, "100");
    // PLATE's value is upper-cased.
    EXPECT_EQ(p->plate, "PLATE");
    EXPECT_FALSE(p->hasGra);
    EXPECT_TRUE(p->blocks[1].hasGra);
}

TEST(ViewTableTest, SetLinesVariationsMarkersAndTheGalleryIndex) {
    const ViewFile f = ReadViewFile(Fixture());
    const ViewBlock& first = f.Page(1)->blocks[0];
    ASSERT_EQ(first.sets.size(), 2u);
    const ViewSetLine* one = &first.sets[0];
    ASSERT_EQ(one->variations.size(), 2u);  // stops at the empty field
    EXPECT_EQ(one->variations[1].name, "CG1B");
    EXPECT_EQ(one->variations[1].marker, ViewMarker::kUp);
    EXPECT_EQ(one->button, "CG1");
    // "0" names the next set counted from 1 in the block: set 1 again (a later line wins).
    EXPECT_EQ(first.sets[1].number, 1);
    EXPECT_EQ(first.Set(1)->variations[0].name, "CG2");
    EXPECT_EQ(f.Page(1)->blocks[1].Set(2)->variations[1].marker, ViewMarker::kFitWidth);

    // On a page with a "GRA" header the first field is only the button.
    const ViewSetLine* three = f.Page(3)->blocks[0].Set(1);
    EXPECT_EQ(three->button, "BUTTON");
    EXPECT_EQ(three->variations.size(), 2u);

    // File order; scene pages add nothing; a picture listed twice has two numbers.
    EXPECT_EQ(f.galleryIndex, (Lines{"CG1", "CG1B", "CG2", "CG3", "CG4", "CG5", "CG1"}));
    GalleryIndex index;
    index.Build(f.galleryIndex);
    ASSERT_TRUE(index.Find("CG1"));
    EXPECT_EQ(*index.Find("CG1"), (std::vector<size_t>{0, 6}));
    EXPECT_EQ(index.Find("cg1"), nullptr);  // the caller upper-cases
    // The flags of VIEW_3's set are the gallery numbers of CG5 and of the second CG1, 5 and 6.
    EXPECT_EQ(three->flags, (std::vector<size_t>{5, 6}));

    const ViewSetLine* scene = f.Page(2)->blocks[0].Set(1);
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->values, (Lines{"301", "scene1.MORNING", "Morning", "thumb1"}));
}

TEST(ViewTableTest, MalformedLinesAreReportedWithFileAndLineAndSkipped) {
    const ViewFile f = ReadViewFile(
        {"#RULE_VIEWER", "STRAY:1", ":VIEW_1", "{", "TYPE:0", "NOSUCHKEY:1", "P41:1,2,3,4", "}",
         "{", "51:A", "X:Y", "NOCOLON", "1:OK", "}", "}", ":VIEW_X", "{"},
        "_view");
    EXPECT_EQ(
        f.problems,
        (Lines{"_view:2: line outside a section", "_view:6: unknown key \"NOSUCHKEY\"",
               "_view:7: tab P41 is not P1-P40", "_view:10: set 51 is not 1-50",
               "_view:11: a set line must start with its number, not \"X\"",
               "_view:12: no \":\" after the key \"NOCOLON\"", "_view:15: \"}\" without \"{\"",
               "_view:16: the section has no page number", "_view:17: line outside a section"}));
    // The good lines still count.
    ASSERT_TRUE(f.Page(1));
    // Only "1:OK" added a picture; the rejected set lines added none.
    EXPECT_EQ(f.galleryIndex, Lines{"OK"});
}

// On a type 2 page, a set's single value is the rest of the line after the first colon, commas and
// colons included, with the leading blank dropped.
TEST(ViewTableTest, TextListKeepsTheWholeRestOfTheLine) {
    const ViewFile f =
        ReadViewFile({":VIEW_4", "{", "TYPE:2", "}", "{", "3: one, two: three", "}"});
    ASSERT_TRUE(f.problems.empty());
    EXPECT_EQ(f.Page(4)->blocks[0].Set(3)->values, Lines{"one, two: three"});
}

}  // namespace
}  // namespace velt
