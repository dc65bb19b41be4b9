/*
 * Reads a view table into a ViewFile of pages, the shared music-room section, and a list of
 * problem messages. The table is made of sections headed ":VIEW_n", each with a braced key area
 * and braced blocks of set lines. ReadViewFile drives a Reader through each trimmed line. The
 * Reader keeps the current section, brace depth and page as state, and routes each key line to
 * CommonKey, HeaderKey or BlockLine. Once all lines are read, FinishGalleryIndex numbers the
 * gallery pictures of every page in table-line order. ParseViewPicture splits a field into a name
 * and an optional marker, and GalleryIndex maps names back to their flag numbers.
 */
#include "game/view_table.h"

#include <algorithm>
#include <string>

#include "base/fields.h"
#include "base/sjis.h"

namespace velt {
namespace {

// The comparison is case-sensitive, because the reader does not upper-case lines.
constexpr std::string_view kSectionPrefix = ":VIEW_";

// Only spaces and tabs are trimmed. Other whitespace, such as a carriage return, stays.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The key (before the first ":" or ",") and the values after it, spaces trimmed.
struct KeyLine {
    std::string key;
    std::vector<std::string> values;
    bool hasSeparator = false;
};
// The loop runs up to i == size, so the last field is emitted too, and empty fields are kept.
// "TYPE: 3" gives key "TYPE" and values {"3"}. "A,,B" gives values {"", "B"}. A bare "TYPE" has no
// separator.
KeyLine SplitKeyLine(std::string_view line) {
    KeyLine k;
    line = Trim(line);
    size_t start = 0;
    bool first = true;
    for (size_t i = 0; i <= line.size(); ++i) {
        if (i < line.size() && line[i] != ',' && line[i] != ':') continue;
        const std::string field(Trim(line.substr(start, i - start)));
        if (first) {
            k.key = field;
            first = false;
        } else {
            k.values.push_back(field);
        }
        // This is set only for a real separator, never for the end-of-line pass.
        if (i < line.size()) k.hasSeparator = true;
        start = i + 1;
    }
    return k;
}

// Only digits count, so "-1" and "" are not numbers.
bool IsNumber(std::string_view s) {
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A value that is not present reads as 0 here and as an empty string in Text.
int Value(const KeyLine& k, size_t n) {
    return n < k.values.size() ? ParseInt(k.values[n]) : 0;
}
std::string Text(const KeyLine& k, size_t n) {
    return n < k.values.size() ? k.values[n] : std::string();
}
ViewRect Rect(const KeyLine& k) {
    return {Value(k, 0), Value(k, 1), Value(k, 2), Value(k, 3), true};
}
ViewPoint Point(const KeyLine& k) {
    return {Value(k, 0), Value(k, 1), true};
}

struct ButtonKey {
    const char* key;
    int code;
};
// Lookups scan the table in order and take the first key that is equal.
constexpr ButtonKey kPageButtons[] = {
    {"NEXT", view_code::kNext},        {"PREV", view_code::kPrev},
    {"EXIT", view_code::kExit},        {"PAUSE", view_code::kPause},
    {"PLAY", view_code::kPlay},        {"HIDE", view_code::kHide},
    {"BTN_SP1", view_code::kSpecial1}, {"BTN_SP2", view_code::kTrackPrev},
    {"STOP", view_code::kStop},        {"HELP", view_code::kHelp},
};
constexpr ButtonKey kMusicButtons[] = {
    {"TR_PREV", view_code::kTrackPrev}, {"TR_NEXT", view_code::kTrackNext},
    {"STOP", view_code::kStop},         {"PAUSE", view_code::kPause},
    {"PLAY", view_code::kPlay},
};
// Keys of the character-viewer page type, read by that page itself.
constexpr const char* kCharacterKeys[] = {
    "CHARA",   "CHR_PANEL", "CHR_TXT_OFS", "CHR_DARK",  "AXIS_BTN", "SCROLL", "CHR_FIX",
    "TEXTWIN", "SEL_X",     "SEL_Y",       "CONDITION", "BODY",     "FACE"};

// Character keys are stored raw and are not parsed here.
bool IsCharacterKey(const std::string& key) {
    return std::any_of(std::begin(kCharacterKeys), std::end(kCharacterKeys),
                       [&](const char* k) { return key == k; });
}

// out_ is a reference, so the ViewFile must outlive the Reader. ReadViewFile uses the Reader only
// as a temporary.
class Reader {
  public:
    Reader(std::string_view fileName, ViewFile& out) : file_(fileName), out_(out) {}

    void Run(const std::vector<std::string>& lines) {
        for (size_t i = 0; i < lines.size(); ++i) {
            // Lines are numbered from 1 for problem messages.
            line_ = static_cast<int>(i) + 1;
            Line(Trim(lines[i]));
        }
        // An unclosed section is caught here only at the end of the table. Earlier ones are
        // reported when the next header arrives.
        if (depth_ != 0) Problem("the section is not closed with \"}\"");
        // This runs after every page is read, so the flag numbers span the whole table.
        FinishGalleryIndex();
    }

  private:
    void Problem(const std::string& what) {
        out_.problems.push_back(file_ + ":" + std::to_string(line_) + ": " + what);
    }

    void Line(std::string_view text) {
        // `rfind(..., 0) == 0` tests for a prefix, so "#RULE" lines are skipped anywhere, even
        // outside sections.
        if (text.empty() || text.rfind("#RULE", 0) == 0) return;
        if (text.substr(0, kSectionPrefix.size()) == kSectionPrefix) {
            if (depth_ != 0) Problem("a section starts before the last one was closed");
            const std::string_view number = Trim(text.substr(kSectionPrefix.size()));
            depth_ = 0;
            headerDone_ = false;
            page_ = nullptr;
            common_ = false;
            // After a bad header, inSection_ is false, so every line up to the next valid header
            // is reported as outside a section.
            if (!IsNumber(number)) {
                Problem("the section has no page number");
                inSection_ = false;
                return;
            }
            inSection_ = true;
            const int n = ParseInt(number);
            // Section 0 is the shared music room. Unlike a page, it is not reset, so several
            // :VIEW_0 sections add to the same data.
            if (n == 0) {
                common_ = true;
            } else {
                page_ = &out_.pages[n];
                *page_ = ViewPage{};
                page_->number = n;
            }
            return;
        }
        if (!inSection_) {
            Problem("line outside a section");
            return;
        }
        // The first "{" of a section opens the key area at depth 1. Any later "{" at depth 0 or 1
        // opens a block at depth 2 and remembers where to return. For example, ":VIEW_1", "{",
        // "TYPE:1", "{", "1:A", "}", "}" steps the depth through 1, 2, 1 and 0.
        if (text == "{") {
            if (depth_ == 0 && !headerDone_) {
                depth_ = 1;
            } else if (depth_ == 2) {
                Problem("a block opens inside a block");
            } else {
                blockReturn_ = depth_;
                depth_ = 2;
                headerDone_ = true;
                if (page_) {
                    page_->blocks.emplace_back();
                    // Each block starts its automatic set numbers again at 1.
                    nextSet_ = 1;
                }
            }
            return;
        }
        if (text == "}") {
            if (depth_ == 0)
                Problem("\"}\" without \"{\"");
            else
                depth_ = depth_ == 2 ? blockReturn_ : 0;
            // Once back at depth 0 the key area counts as finished, so a further "{" opens a block
            // rather than a second key area.
            if (depth_ == 0) headerDone_ = true;
            return;
        }
        if (depth_ == 0) {
            Problem("line outside the braces of its section");
            return;
        }
        // The whole trimmed text is kept because text-list sets use everything after the first
        // separator.
        lineText_ = std::string(text);
        const KeyLine k = SplitKeyLine(text);
        // A line such as "TYPE 3", which has no separator, is rejected.
        if (!k.hasSeparator) {
            Problem("no \":\" after the key \"" + k.key + "\"");
            return;
        }
        if (depth_ == 2) {
            BlockLine(k);
        } else if (common_) {
            CommonKey(k);
        } else {
            HeaderKey(k);
        }
    }

    void CommonKey(const KeyLine& k) {
        ViewMusicRoom& m = out_.common;
        // Keys "M0" to "M9" set the page-jump rectangle indexed by their digit.
        if (k.key.size() == 2 && k.key[0] == 'M' && k.key[1] >= '0' && k.key[1] <= '9') {
            m.pageJumps[static_cast<size_t>(k.key[1] - '0')] = Rect(k);
        } else if (k.key == "TRACKS") {
            m.tracksAt = Point(k);
            m.tracks.clear();
            // Values 0 and 1 give the position, and the upper-cased track names start at value 2,
            // up to kViewMaxTracks of them.
            for (size_t i = 2; i < k.values.size() && m.tracks.size() < kViewMaxTracks; ++i)
                m.tracks.push_back(SjisUpper(k.values[i]));
        } else if (k.key == "TR_LIMITED") {
            // The first value is the track key and the second is stored for it. A repeated key
            // overwrites the earlier one.
            m.limitedTracks[Value(k, 0)] = Value(k, 1);
        } else {
            // Unknown keys here are dropped without a problem message, unlike in HeaderKey.
            for (const ButtonKey& b : kMusicButtons)
                if (k.key == b.key) {
                    m.buttons[b.code] = Rect(k);
                    return;
                }
            // The common section may hold page keys too; they belong to no page.
        }
    }

    void HeaderKey(const KeyLine& k) {
        ViewPage& p = *page_;
        const std::string& key = k.key;
        // A numeric key is the position of that set, and "P" followed by digits is a tab
        // rectangle.
        if (IsNumber(key)) {
            const int n = ParseInt(key);
            if (n < 1 || n > kViewMaxSets) {
                Problem("set position " + key + " is not 1-50");
                return;
            }
            p.positions[static_cast<size_t>(n)] = Point(k);
        } else if (key.size() >= 2 && key[0] == 'P' && IsNumber(key.substr(1))) {
            const int n = ParseInt(key.substr(1));
            if (n < 1 || n > kViewMaxTabs) {
                Problem("tab " + key + " is not P1-P40");
                return;
            }
            p.tabs[static_cast<size_t>(n)] = Rect(k);
        } else if (key == "TYPE") {
            p.type = Value(k, 0);
        } else if (key == "GRA") {
            for (size_t i = 0; i < 3; ++i) p.gra[i] = SjisUpper(Text(k, i));
            p.hasGra = true;
            // GRA is stored as page pictures and is also passed on with the character keys, so the
            // character viewer sees it too.
            p.characterKeys.push_back({key, k.values});
        } else if (key == "SET") {
            // "SET:-5" gives 0, and "SET:5000" gives 1000.
            p.setCount = std::clamp(Value(k, 0), 0, 1000);
        } else if (key == "MUSIC") {
            p.music = Value(k, 0);
        } else if (key == "THM_SIZE") {
            p.thumbWidth = Value(k, 0);
            p.thumbHeight = Value(k, 1);
        } else if (key == "CAPTION") {
            p.caption = Point(k);
        } else if (key == "CAP_FONTSIZE") {
            p.captionFontSize = Value(k, 0);
        } else if (key == "PER_NUM") {
            p.percentDisplay = SjisUpper(Text(k, 0));
        } else if (key == "PER_POS") {
            p.percentPos = Point(k);
        } else if (key == "PER_MPOS") {
            p.totalPos = Point(k);
        } else if (key == "SABUN_TYPE") {
            p.counterType = Value(k, 0);
        } else if (key == "SABUN_FONTSIZE") {
            p.counterFontSize = Value(k, 0);
        } else if (key == "SABUN_FONT") {
            p.counterFont = SjisUpper(Text(k, 0));
        } else if (key == "SABUN_POS") {
            p.counterPos = Point(k);
        } else if (key == "PLATE") {
            p.plate = SjisUpper(Text(k, 0));
        } else if (key == "PLATE2") {
            p.plate2 = SjisUpper(Text(k, 0));
        } else if (key == "LOOP") {
            p.loop = Value(k, 0) != 0;
        } else if (key == "FADETYPE") {
            p.fadeType = Value(k, 0);
        } else if (IsCharacterKey(key)) {
            p.characterKeys.push_back({key, k.values});  // read by the character viewer's page
        } else {
            for (const ButtonKey& b : kPageButtons)
                if (key == b.key) {
                    p.buttons[b.code] = Rect(k);
                    return;
                }
            Problem("unknown key \"" + key + "\"");
        }
    }

    void BlockLine(const KeyLine& k) {
        // GRA inside a block sets that block's own pictures, separate from the page's.
        if (!page_) return;  // blocks of the common section have no meaning
        ViewBlock& block = page_->blocks.back();
        if (k.key == "GRA") {
            for (size_t i = 0; i < 3; ++i) block.gra[i] = SjisUpper(Text(k, i));
            block.hasGra = true;
            return;
        }
        if (IsCharacterKey(k.key)) {
            block.characterLines.push_back({k.key, k.values});
            return;
        }
        if (!IsNumber(k.key)) {
            Problem("a set line must start with its number, not \"" + k.key + "\"");
            return;
        }
        int n = ParseInt(k.key);
        // Set number 0 takes the next automatic number, so "0:A" then "0:B" give sets 1 and 2.
        // Explicit numbers leave the counter alone, so "1:A" then "0:B" both give set 1, and the
        // later line wins in Set.
        if (n == 0) n = nextSet_++;
        if (n < 1 || n > kViewMaxSets) {
            Problem("set " + std::to_string(n) + " is not 1-50");
            return;
        }
        ViewSetLine set;
        set.number = n;
        set.line = line_;
        set.values = k.values;
        // hasSeparator guarantees that lineText_ contains a separator. "3: Hello, world" becomes
        // the single value "Hello, world".
        if (page_->type == view_type::kTextList) {
            // The text is the whole rest of the line, separators and all.
            const size_t sep = lineText_.find_first_of(",:");
            set.values = {std::string(Trim(std::string_view(lineText_).substr(sep + 1)))};
        }
        // The page's GRA must appear before the set lines to shift the variations here.
        if (page_->type == view_type::kGallery) {
            size_t first = 0;
            if (!set.values.empty()) set.button = ParseViewPicture(set.values[0]).name;
            // With page pictures, value 0 is only the button. Without them, it is both the button
            // and the first variation.
            if (page_->hasGra) first = 1;
            // Variations stop at the first empty value. With page pictures, "1:A,B,,C" gives only
            // B.
            for (size_t i = first; i < set.values.size() && !set.values[i].empty(); ++i)
                set.variations.push_back(ParseViewPicture(set.values[i]));
        }
        block.sets.push_back(std::move(set));
    }

    // Flags are numbered from 0 in table-line order, whatever the page order, and each flag is the
    // picture's index in galleryIndex. Each table line holds at most one set, so the sort order is
    // fully determined.
    void FinishGalleryIndex() {
        // Flags are numbered in file order: collect the set lines by their table line.
        std::vector<ViewSetLine*> lines;
        for (auto& [number, page] : out_.pages) {
            if (page.type != view_type::kGallery) continue;
            for (ViewBlock& block : page.blocks)
                for (ViewSetLine& set : block.sets) lines.push_back(&set);
        }
        std::sort(lines.begin(), lines.end(),
                  [](const ViewSetLine* a, const ViewSetLine* b) { return a->line < b->line; });
        for (ViewSetLine* set : lines) {
            for (const ViewPicture& picture : set->variations) {
                if (out_.galleryIndex.size() >= kGalleryMaxPictures) {
                    // Pointing line_ at this set makes the message name the line where the limit
                    // was reached. Sets after it get no flags.
                    line_ = set->line;
                    Problem("more than 20480 gallery pictures; the rest are not counted");
                    return;
                }
                set->flags.push_back(out_.galleryIndex.size());
                out_.galleryIndex.push_back(picture.name);
            }
        }
    }

    std::string file_;
    ViewFile& out_;
    int line_ = 0;
    std::string lineText_;
    bool inSection_ = false;
    bool common_ = false;
    // Becomes true once the key area closes or a block opens.
    bool headerDone_ = false;
    int depth_ = 0;        // 0 outside braces, 1 in the page's keys, 2 in a block
    int blockReturn_ = 0;  // where the block's "}" goes back to (blocks inside or after the keys)
    int nextSet_ = 1;
    ViewPage* page_ = nullptr;
};

}  // namespace

// Two-byte pairs listed in kMarkers are removed from the name. Each one except kNone sets the
// marker, and the last one found wins. Other two-byte characters are copied whole, so their trail
// byte is never read as a character of its own. The name is trimmed and upper-cased at the end.
ViewPicture ParseViewPicture(std::string_view field) {
    struct Marker {
        uint8_t lead, trail;
        ViewMarker marker;
    };
    static constexpr Marker kMarkers[] = {
        {0x81, 0xAA, ViewMarker::kUp},         {0x81, 0xAB, ViewMarker::kDown},
        {0x81, 0xA8, ViewMarker::kRight},      {0x81, 0xA9, ViewMarker::kLeft},
        {0x81, 0xA0, ViewMarker::kActualSize}, {0x81, 0x9D, ViewMarker::kFitWidth},
        {0x81, 0x9B, ViewMarker::kNone},
    };
    ViewPicture p;
    std::string name;
    for (size_t i = 0; i < field.size();) {
        const uint8_t lead = static_cast<uint8_t>(field[i]);
        // A lead byte in the last position has no trail byte, so it is copied as a single byte.
        if (IsSjisLeadByte(lead) && i + 1 < field.size()) {
            const uint8_t trail = static_cast<uint8_t>(field[i + 1]);
            bool marker = false;
            for (const Marker& m : kMarkers)
                if (m.lead == lead && m.trail == trail) {
                    if (m.marker != ViewMarker::kNone) p.marker = m.marker;
                    marker = true;
                }
            if (!marker) name.append(field.substr(i, 2));
            i += 2;
        } else {
            name.push_back(field[i]);
            ++i;
        }
    }
    p.name = SjisUpper(Trim(name));
    return p;
}

// Returns the last line with this number, or nullptr when there is none.
const ViewSetLine* ViewBlock::Set(int number) const {
    const ViewSetLine* found = nullptr;
    for (const ViewSetLine& s : sets)
        if (s.number == number) found = &s;  // a later line for the same set wins
    return found;
}

// Returns nullptr for a missing page. The common section is kept in `common`, not as page 0.
const ViewPage* ViewFile::Page(int number) const {
    auto it = pages.find(number);
    return it == pages.end() ? nullptr : &it->second;
}

// fileName only prefixes problem messages, and a malformed table still returns what could be read.
ViewFile ReadViewFile(const std::vector<std::string>& lines, std::string_view fileName) {
    ViewFile file;
    Reader(fileName, file).Run(lines);
    return file;
}

// Index i of names is flag i. A repeated name collects all its flags in order.
void GalleryIndex::Build(const std::vector<std::string>& names) {
    flags_.clear();
    size_ = names.size();
    for (size_t i = 0; i < names.size(); ++i) flags_[names[i]].push_back(i);
}

// The name must already be upper case, because the stored names were upper-cased by
// ParseViewPicture. The pointer stays valid until the next Build.
const std::vector<size_t>* GalleryIndex::Find(std::string_view upperName) const {
    auto it = flags_.find(std::string(upperName));
    return it == flags_.end() ? nullptr : &it->second;
}

}  // namespace velt
