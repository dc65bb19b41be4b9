// The gallery's layout file "_view": the music room's keys, the gallery pages with their header
// keys and their blocks of set lines, and the gallery index that numbers the seen-picture flags.
//
// The file is a list of sections. ":VIEW_<page>" starts one; the lines between the following "{"
// and its "}" are the page's keys, and every further "{" ... "}" (inside the section's braces or
// after them, before the next section) is one block of set lines. Keys are compared exactly; a
// line the reader cannot use is skipped and reported with the file name and its line in the
// table (1 = the table's first line).
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velt {

inline constexpr int kViewMaxSets = 50;
inline constexpr int kViewMaxTabs = 40;
inline constexpr int kViewMaxTracks = 20;
inline constexpr size_t kGalleryMaxPictures = 20480;  // the size of the seen-picture flag set

// Hover codes of the viewer's buttons.
namespace view_code {
constexpr int kNext = 51;
constexpr int kPrev = 52;
constexpr int kExit = 53;
constexpr int kPause = 54;
constexpr int kPlay = 55;
constexpr int kHide = 56;
constexpr int kSpecial1 = 57;
constexpr int kTrackPrev = 58;  // also "BTN_SP2"
constexpr int kTrackNext = 59;
constexpr int kStop = 60;
constexpr int kHelp = 61;
constexpr int kPageJump = 70;  // 70-79: viewer page 0-9
constexpr int kTab = 79;       // 80-119: block 1-40
}  // namespace view_code

// The page types.
namespace view_type {
constexpr int kGallery = 0;
constexpr int kScenes = 1;
constexpr int kTextList = 2;
constexpr int kMusic = 3;
constexpr int kCharacters = 4;
}  // namespace view_type

struct ViewRect {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool given = false;
    bool Contains(int x, int y) const { return given && x >= x1 && x < x2 && y >= y1 && y < y2; }
};

struct ViewPoint {
    int x = 0, y = 0;
    bool given = false;
};

// A picture name of a gallery line with its display marker.
enum class ViewMarker : uint8_t { kNone, kUp, kDown, kRight, kLeft, kActualSize, kFitWidth };
struct ViewPicture {
    std::string name;  // markers removed, upper case
    ViewMarker marker = ViewMarker::kNone;
};
ViewPicture ParseViewPicture(std::string_view field);

// One set line of a block: "n: values" (n = 0 already replaced by the next number).
struct ViewSetLine {
    int number = 0;                   // 1-50
    std::vector<std::string> values;  // the fields after the number, spaces trimmed
    int line = 0;                     // line in the table
    // Gallery pages: the set's button picture, its variations, and the gallery index of each.
    std::string button;
    std::vector<ViewPicture> variations;
    std::vector<size_t> flags;
};

// A key line of the character-viewer page type, kept in file order for that page to read.
struct ViewKeyLine {
    std::string key;
    std::vector<std::string> values;
};

struct ViewBlock {
    std::array<std::string, 3> gra;  // its own page pictures (base, hover, extra); empty: none
    bool hasGra = false;
    std::vector<ViewKeyLine> characterLines;  // "CONDITION", "BODY", "FACE"

    std::vector<ViewSetLine> sets;  // in file order
    const ViewSetLine* Set(int number) const;
};

struct ViewPage {
    int number = 0;
    int type = view_type::kGallery;
    std::array<std::string, 3> gra;
    bool hasGra = false;
    int setCount = 0;
    int music = 0;
    int thumbWidth = 0, thumbHeight = 0;
    std::array<ViewPoint, kViewMaxSets + 1> positions{};  // 1-50
    std::map<int, ViewRect> buttons;                      // by hover code
    std::array<ViewRect, kViewMaxTabs + 1> tabs{};        // 1-40
    ViewPoint caption;
    int captionFontSize = 0;
    std::string percentDisplay;  // "100" or a digit strip picture
    ViewPoint percentPos{-1, -1, false};
    ViewPoint totalPos{-1, -1, false};
    int counterType = 0;
    int counterFontSize = 0;
    std::string counterFont;
    ViewPoint counterPos;
    std::string plate, plate2;
    bool loop = false;
    int fadeType = 0;
    // The character-viewer keys of the header ("CHARA", "SEL_X", ...; "GRA" as well on such a
    // page), in file order.
    std::vector<ViewKeyLine> characterKeys;
    std::vector<ViewBlock> blocks;
};

struct ViewMusicRoom {
    std::array<ViewRect, 10> pageJumps{};
    ViewPoint tracksAt;
    std::vector<std::string> tracks;   // track 1 first
    std::map<int, int> limitedTracks;  // track -> E flag
    std::map<int, ViewRect> buttons;   // by hover code
};

struct ViewFile {
    ViewMusicRoom common;  // ":VIEW_0"
    std::map<int, ViewPage> pages;
    std::vector<std::string> problems;  // "file:line: what"

    const ViewPage* Page(int number) const;
    // The gallery index: every variation of every gallery set line, in file order.
    std::vector<std::string> galleryIndex;
};

// Reads the lines of "_view" as stored in its compiled table. `fileName` is used in the
// problem reports.
ViewFile ReadViewFile(const std::vector<std::string>& lines, std::string_view fileName = "_view");

// The flag numbers of a picture name in the gallery index (a picture may be listed more than
// once).
class GalleryIndex {
  public:
    void Build(const std::vector<std::string>& names);
    const std::vector<size_t>* Find(std::string_view upperName) const;
    size_t size() const { return size_; }

  private:
    std::unordered_map<std::string, std::vector<size_t>> flags_;
    size_t size_ = 0;
};

}  // namespace velt
