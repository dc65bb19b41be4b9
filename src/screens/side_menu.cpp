/*
 * Builds and runs a side menu of buttons. SideMenuButtonsEnabled turns the game's rules into an
 * on/off flag per slot. LoadPictures loads the base and four button looks, and Open composes one
 * menu picture where each button shows its enabled or disabled look. Hover tracks the slot under
 * the pointer, Press marks it, and Release returns the marked slot and closes the menu. Draw
 * slides the menu in over kSlideFrames frames before showing the highlights. Button rectangles are
 * relative to the menu origin at sideX, sideY.
 */
#include "screens/side_menu.h"

#include <algorithm>

#include "game/subsystems.h"
#include "script/run_states.h"
#include "script/state_words.h"

namespace velt {
namespace {

namespace sb = side_button;

// Copies a rectangle between two RGBA buffers of the same size, at the same place in both, clipped
// to the buffer. x2 and y2 are exclusive, and each row is copied as one run.
void CopyRect(const uint8_t* src, uint8_t* dst, int width, int height, const LayoutRect& r) {
    const int x1 = std::max(r.x1, 0), y1 = std::max(r.y1, 0);
    const int x2 = std::min(r.x2, width), y2 = std::min(r.y2, height);
    for (int y = y1; y < y2; ++y) {
        const size_t from = (static_cast<size_t>(y) * static_cast<size_t>(width) + x1) * 4;
        std::copy(src + from, src + from + static_cast<size_t>(x2 - x1) * 4, dst + from);
    }
}

}  // namespace

// Slots are 1-based and slot 0 stays false. Every slot starts enabled, and most rules only switch
// slots off. The two exit buttons are the exception: they start off and are turned on by a picture
// view or a recollection. The window-hidden rule comes last, so a hidden window turns saving,
// loading and config off whatever the save control says.
SideMenuEnabled SideMenuButtonsEnabled(const SideMenuRules& r) {
    SideMenuEnabled on{};
    for (int slot = 1; slot <= sb::kSlots; ++slot) on[static_cast<size_t>(slot)] = true;
    auto set = [&on](int slot, bool value) { on[static_cast<size_t>(slot)] = value; };
    set(sb::kViewerExit, false);
    set(sb::kPictureExit, false);
    // saveControl is compared as an ordered level: at or above kNoSaving turns saving off, and at
    // or above kNoLoading turns loading off.
    if (r.saveControl >= save_control::kNoSaving) {
        set(sb::kSave, false);
        set(sb::kQuickSave, false);
    }
    if (r.saveControl >= save_control::kNoLoading) {
        set(sb::kLoad, false);
        set(sb::kQuickLoad, false);
    }
    if (r.saveControl == save_control::kEndOnly || !r.configAvailable) set(sb::kConfig, false);
    if (r.titleMode == title_mode::kTitle) set(sb::kToTitle, false);
    // Only the two modes that lead away from the current one.
    set(sb::kWindowMode, r.screenMode != screen_mode::kWindow);
    set(sb::kFullScreen, r.screenMode != screen_mode::kFullScreen);
    set(sb::kMaximised, r.screenMode != screen_mode::kMaximised);
    set(sb::kStandardSize, r.magnified);
    if (r.pictureView) {
        set(sb::kPictureExit, true);
        for (int slot : {sb::kConfig, sb::kViewerExit, sb::kToTitle, sb::kEndGame})
            set(slot, false);
    }
    if (r.playKind == play_kind::kRecollection) set(sb::kViewerExit, true);
    if (r.gameMode == mode::kBattle || r.playKind == play_kind::kNone)
        for (int slot : {sb::kBacklog, sb::kAuto, sb::kSkip}) set(slot, false);
    if (r.windowHidden)
        for (int slot : {sb::kSave, sb::kQuickSave, sb::kLoad, sb::kQuickLoad, sb::kConfig})
            set(slot, false);
    return on;
}

SideMenu::SideMenu(MediaLayer& media, const SystemLayout& layout)
    : media_(media), layout_(layout) {}

// Close frees the composed menu picture; the loaded pictures are freed here.
SideMenu::~SideMenu() {
    Close();
    for (Picture* p : {&base_, &none_, &off_, &on_, &click_}) Free(*p);
}

void SideMenu::Free(Picture& p) {
    if (p.image >= 0) media_.DeleteImage(p.image);
    if (p.buffer >= 0) media_.DeletePixelBuffer(p.buffer);
    p = {};
}

// Does nothing when the layout has no side menu or there is no loader. Each picture is freed
// before it is loaded, so a reload replaces the old ones. A missing picture stays empty, and
// Compose then skips the buttons that need it.
void SideMenu::LoadPictures(const PictureLoader& load) {
    if (!exists() || !load) return;
    const std::pair<Picture*, const char*> parts[] = {{&base_, "SIDEM_BASE"},
                                                      {&none_, "SIDEM_NONE"},
                                                      {&off_, "SIDEM_OFF"},
                                                      {&on_, "SIDEM_ON"},
                                                      {&click_, "SIDEM_CLICK"}};
    for (const auto& [picture, name] : parts) {
        Free(*picture);
        picture->buffer = load(name);
        if (picture->buffer < 0) continue;
        media_.GetPixelBufferSize(picture->buffer, &picture->width, &picture->height);
        picture->image = media_.CreateImageFromPixels(picture->buffer);
    }
}

bool SideMenu::InOpeningArea(int x, int y) const {
    const LayoutRect& r = layout_.sideMenu;
    return exists() && x >= r.x1 && x < r.x2 && y >= r.y1 && y < r.y2;
}

bool SideMenu::enabled(int slot) const {
    return slot >= 1 && slot <= sb::kSlots && enabled_[static_cast<size_t>(slot)];
}

LayoutRect SideMenu::Rect(int slot) const {
    // A slot outside the layout's button table gives an empty rectangle, which ButtonTargets skips
    // and SlotAt never matches.
    if (slot < 1 || slot > SystemLayout::kSideButtons) return {};
    return layout_.sideButtons[static_cast<size_t>(slot - 1)];
}

std::vector<FocusRect> SideMenu::ButtonTargets() const {
    std::vector<FocusRect> out;
    for (int slot = 1; slot <= sb::kSlots; ++slot) {
        const LayoutRect r = Rect(slot);
        // Disabled slots and empty rectangles give no target. Targets are in screen coordinates,
        // shifted by the menu origin.
        if (!enabled(slot) || r.x2 <= r.x1 || r.y2 <= r.y1) continue;
        out.push_back({layout_.sideX + r.x1, layout_.sideY + r.y1, r.x2 - r.x1, r.y2 - r.y1});
    }
    return out;
}

int SideMenu::SlotAt(int x, int y) const {
    const int rx = x - layout_.sideX, ry = y - layout_.sideY;
    for (int slot = 1; slot <= sb::kSlots; ++slot) {
        const LayoutRect r = Rect(slot);
        if (enabled(slot) && rx >= r.x1 && rx < r.x2 && ry >= r.y1 && ry < r.y2) return slot;
    }
    return 0;
}

// The base picture with each button copied from the enabled or the disabled picture.
void SideMenu::Compose() {
    // Composing replaces any earlier menu picture. With no base picture the menu gets no image,
    // and Draw then shows nothing.
    Free(menu_);
    if (base_.buffer < 0) return;
    menu_.width = base_.width;
    menu_.height = base_.height;
    menu_.buffer = media_.CreatePixelBuffer(menu_.width, menu_.height);
    if (menu_.buffer < 0) return;
    media_.BlitPixelBuffer(base_.buffer, 0, 0, base_.width, base_.height, menu_.buffer, 0, 0);
    uint8_t* dst = media_.GetPixelBufferData(menu_.buffer);
    // The loop runs over the layout's button count, not kSlots. A slot for which enabled() is
    // false takes the disabled look.
    for (int slot = 1; slot <= SystemLayout::kSideButtons; ++slot) {
        const Picture& from = enabled(slot) ? off_ : none_;
        // The parts are all of the base's size; one that is not is left out.
        if (from.buffer < 0 || from.width != menu_.width || from.height != menu_.height) continue;
        const uint8_t* src = media_.GetPixelBufferData(from.buffer);
        if (src && dst) CopyRect(src, dst, menu_.width, menu_.height, Rect(slot));
    }
    menu_.image = media_.CreateImageFromPixels(menu_.buffer);
}

void SideMenu::Open(const SideMenuEnabled& enabled, bool slide) {
    // The enabled flags are copied, so rule changes take effect only at the next Open. A sliding
    // open sets slide_ to kSlideFrames, and Draw counts it down by one each frame.
    enabled_ = enabled;
    Compose();
    open_ = true;
    hovered_ = marked_ = 0;
    slide_ = slide ? kSlideFrames : 0;
}

// Returns false only for a point left of or above the menu origin while the menu is open and in
// place, and hovered_ then keeps its previous slot. While the menu slides in, the pointer is
// ignored.
bool SideMenu::Hover(int x, int y) {
    if (!open_) return true;
    if (slide_ > 0) return true;  // not yet in place
    if (x < layout_.sideX || y < layout_.sideY) return false;
    hovered_ = SlotAt(x, y);
    return true;
}

void SideMenu::Press(int bits) {
    if (!open_ || !(bits & kMouseLeft)) return;
    marked_ = hovered_;
}

// Any left release closes the menu and returns the slot marked at the press, or 0 when none was
// marked. Pressing on one button and releasing elsewhere still picks the pressed one.
int SideMenu::Release(int bits) {
    if (!open_ || !(bits & kMouseLeft)) return 0;
    const int slot = marked_;
    Close();
    return slot;
}

void SideMenu::Draw(int originX, int originY) {
    if (!open_ || menu_.image < 0) return;
    int x = originX + layout_.sideX;
    const int y = originY + layout_.sideY;
    int opacity = 255;
    if (slide_ > 0) {
        // Frame k = 8 ... 1: k/8 of the width to the right, opacity 320 - 40k.
        x += slide_ * menu_.width / kSlideFrames;
        opacity = std::min(255, 320 - 40 * slide_);
        --slide_;
    }
    media_.SetBlendMode(0, opacity);
    media_.DrawImage(x, y, menu_.image, true);
    // Highlights are drawn only once the menu is fully opaque. A marked slot shows the click look;
    // otherwise the hovered slot shows the hover look, each cut from the same rectangle of its
    // picture.
    if (opacity == 255) {
        const int shown = marked_ != 0 ? marked_ : hovered_;
        const Picture& look = marked_ != 0 ? click_ : on_;
        if (shown != 0 && look.image >= 0) {
            const LayoutRect r = Rect(shown);
            media_.DrawImageRect(x + r.x1, y + r.y1, r.x1, r.y1, r.x2 - r.x1, r.y2 - r.y1,
                                 look.image, true);
        }
    }
    // The blend is reset to full opacity for whatever draws next.
    media_.SetBlendMode(0, 255);
}

// The composed menu is remade from its buffer as well, so the enabled and disabled looks survive.
void SideMenu::RemakeImages() {
    for (Picture* p : {&base_, &none_, &off_, &on_, &click_, &menu_})
        if (p->buffer >= 0) p->image = media_.CreateImageFromPixels(p->buffer);
}

// Freeing menu_ here means a reopened menu is composed afresh from the current enabled flags.
void SideMenu::Close() {
    Free(menu_);
    open_ = false;
    hovered_ = marked_ = 0;
    slide_ = 0;
}

}  // namespace velt
