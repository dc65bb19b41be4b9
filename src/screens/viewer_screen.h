// The gallery viewer (game mode 5): the pages of "_view" (picture gallery, scene list, text list,
// music room), the picture view of a gallery set, the start of a scene recollection and the
// seen-picture records the gallery counts.
//
// A page of the character-viewer type is run by the character viewer (character_viewer.h).
//
// Decisions where the layout file leaves a case open:
//  - Pausing the music remembers the track and stops it; resuming starts the track again.
//  - A picture listed more than once in the gallery has one flag per listing; showing it marks
//    them all.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "game/game_state.h"
#include "game/screen.h"
#include "game/view_table.h"
#include "platform/media_layer.h"
#include "screens/character_viewer.h"
#include "screens/screen_part.h"
#include "script/variables.h"
#include "text/glyph_text.h"

namespace velt {

// The set states of a page.
namespace view_state {
constexpr int kNone = 0;     // no set line or position
constexpr int kLocked = 1;   // nothing seen / a locked scene: not hovered
constexpr int kPartial = 2;  // some seen, or a text or music entry
constexpr int kFull = 3;     // all seen, or an unlocked scene
}  // namespace view_state

struct ViewerLinks {
    PictureLoader loadPicture;
    // A picture that may name a set of the background-set table ("#" and the name), composed.
    PictureLoader loadComposedPicture;
    std::function<void(int)> playSystemSound;
    std::function<void(int track)> playMusic;  // 0 stops
    std::function<void(int speed)> fadeOutMusic;
    std::function<bool()> musicPlaying;
    // Text in the message font at `size` (0: the small system font); colour 0xRRGGBB.
    std::function<void(PixelView, std::string_view sjis, int x, int y, uint32_t colour, int size)>
        drawText;
    // The engine's side of opening (after the page was read; `music` -1 leaves the music as it
    // is) and of leaving.
    std::function<void(int music)> opened;
    std::function<void()> left;
    // Starts scene `target` of viewer page `page` as a recollection; false when it could not.
    std::function<bool(const std::string& target, int page)> startRecollection;
    // A problem found in "_view" (file and line).
    std::function<void(const std::string&)> report;
    // The scene and files the character-viewer page uses.
    CharacterViewerLinks characters;
};

class ViewerScreen : public Screen {
  public:
    ViewerScreen(MediaLayer& media, GameState& state, VariableStore& vars, ViewerLinks links);
    ~ViewerScreen() override;
    ViewerScreen(const ViewerScreen&) = delete;
    ViewerScreen& operator=(const ViewerScreen&) = delete;

    // ---- the gallery data (start-up) ----
    void LoadViewFile(const std::vector<std::string>& lines);
    bool hasViewFile() const { return loaded_; }
    const ViewFile& file() const { return file_; }
    const GalleryIndex& index() const { return index_; }

    // ---- the seen records ----
    // A picture was shown: when it is a gallery picture, E998 and its seen flags are set.
    void MarkGraphicSeen(std::string_view name);
    // Every gallery picture seen and every scene's E flag set.
    void OpenAll();
    // Sets or clears the flags from picture `first` to picture `last` of the gallery index;
    // false when either is not there or `last` comes before `first`.
    bool SetSeenRange(std::string_view first, std::string_view last, bool on);

    // ---- Screen ----
    // `argument` is the page (0: the page shown last, the first page the first time).
    bool CanOpen(int argument) override;
    void Open(int argument) override;
    void Frame() override;
    void Draw() override;
    void Hover() override;
    ScreenPress Press(int bits) override;
    void Release(int bits) override;
    bool Wheel(int delta) override;
    void Close() override;

    // ---- state, for the engine and tests ----
    bool open() const { return open_; }
    int page() const { return pageNumber_; }
    int block() const { return block_; }
    int hoverCode() const { return hover_; }
    int SetState(int n) const { return sets_.at(static_cast<size_t>(n)).state; }
    int SeenCount(int n) const { return sets_.at(static_cast<size_t>(n)).seen; }
    int TotalCount(int n) const { return sets_.at(static_cast<size_t>(n)).total; }
    // The page's completion over all its blocks when it was shown: seen × 100 / total (0 for an
    // empty page).
    int Percent() const;
    bool pictureViewActive() const { return view_.active; }
    const std::string& shownPicture() const { return view_.name; }
    // The character viewer of a character-viewer page (open while such a page is shown).
    const CharacterViewer& characterViewer() const { return *characters_; }
    CharacterViewer& characterViewer() { return *characters_; }
    bool characterPage() const { return characters_->open(); }
    // Something of the page moves on the screen now (the character viewer's fades and drags, the
    // gallery's highlight fades, the music room's pulsing track).
    bool IsAnimating() const;
    int track() const { return track_; }
    // The hover code at a point of the page.
    int CodeAt(int x, int y) const;
    // Shows block `index` (0-based) of the page.
    void ShowBlock(int index);

  private:
    struct SetInfo {
        int state = view_state::kNone;
        int seen = 0, total = 0;
        const ViewSetLine* line = nullptr;
    };
    struct PictureView {
        bool active = false;
        const ViewSetLine* set = nullptr;
        int index = -1;  // the variation shown
        std::string name;
        ViewMarker marker = ViewMarker::kNone;
        ScreenPart picture;
        int x = 0, y = 0;  // where the picture's top-left is drawn
        int zoom = 100;    // "◎": percent of the natural size
        int fittedZoom = 100;
    };

    bool OpenPage(int number);
    void Render();
    void FreePictures();
    void ComputeSets();
    void CountPage();
    void LeaveViewer(bool fadeMusic);
    void Sound(int n) {
        if (links_.playSystemSound) links_.playSystemSound(n);
    }
    void SetCaption(const std::string& text);
    bool SetHoverable(int n) const;
    ViewRect SetRect(int n) const;
    const ViewRect* ButtonRect(int code) const;
    void OpenPictureView(const ViewSetLine& set);
    bool ShowVariationFrom(int start);
    void PlacePicture();
    void ClosePictureView();
    void StepTrack(int direction, bool skipLocked);
    int HighestTrack() const;
    bool TrackLocked(int track) const;
    bool Seen(size_t flag) const { return vars_.IsSeen(static_cast<uint32_t>(flag)); }

    MediaLayer& media_;
    GameState& state_;
    VariableStore& vars_;
    ViewerLinks links_;

    ViewFile file_;
    GalleryIndex index_;
    bool loaded_ = false;

    bool open_ = false;
    std::unique_ptr<CharacterViewer> characters_;
    int pageNumber_ = 0;
    int lastPage_ = 0;
    const ViewPage* page_ = nullptr;
    int block_ = 0;
    std::map<int, int> lastBlock_;  // page -> block shown last during this run
    std::array<SetInfo, kViewMaxSets + 1> sets_{};
    ScreenPart basePic_, hoverPic_, extraPic_, caption_, digits_;
    int pageSeen_ = 0, pageTotal_ = 0;  // over all blocks of the page, when it was shown
    std::vector<ScreenPart> trackTitles_;
    int hover_ = 0;
    std::map<int, int> fading_;  // code -> steps left (16 = full)
    bool hidden_ = false;
    int track_ = 0;
    bool paused_ = false;
    PictureView view_;
};

}  // namespace velt
