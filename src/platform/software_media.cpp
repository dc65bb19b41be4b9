/*
 * Implements the platform media layer in software: window settings kept as plain values, images
 * and pixel buffers held in handle tables, drawing onto a 32-bit back buffer, movies played
 * through a decoder and the mixer, plus key, mouse and pad state, text fields, a window menu and
 * URL launching. With damage tracking on, clearing the back buffer opens a frame, and each
 * back-buffer draw is queued as a DrawOp that carries the versions of the images it reads.
 * FlushFrame compares the queue with the previous frame's list, repaints only the region that
 * differs, and adds it to presentDamage_, which TakePresentDamage hands out once. Anything that
 * changes an image (drawing into it, updating, capturing, deleting, a new movie frame) first calls
 * BeforeImageChange, so a frame that reads the image is composed before the pixels change.
 * Counters in stats_ are printed to stderr at intervals by StatsTick and ReportStats.
 */
#include "platform/software_media.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "base/encoding.h"
#include "base/log.h"
#include "base/sjis.h"
#include "platform/image_file.h"
#include "platform/movie_decoder.h"

namespace velt {
namespace {

bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    }
    return true;
}

// Keeps letters, digits and "/-_.~" and writes every other byte as %XX in upper-case hex, so a
// space becomes %20 and a byte 0xE3 becomes %E3.
std::string PercentEncodePath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High nibble first, then low: byte 0x2F would give "%2F" if it were not already kept.
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Length in bytes of the UTF-8 sequence starting with `lead` (1 for stray bytes).
size_t Utf8Length(unsigned char lead) {
    // Continuation bytes 0x80 to 0xBF fall below 0xC0 and count as 1, so a broken sequence
    // advances one byte at a time; lead 0xE3 gives 3.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

SoftwareMedia::SoftwareMedia() = default;
SoftwareMedia::~SoftwareMedia() = default;

// ---- window ----

int SoftwareMedia::SetScreenMode(int width, int height, int, int refreshRate) {
    if (!IsValidSurfaceSize(width, height)) return -1;
    screenWidth_ = width;
    screenHeight_ = height;
    screenRefresh_ = refreshRate;
    // Rebuilding discards the old picture and all damage state.
    if (!backBuffer_.empty()) CreateBackBuffer();
    return 0;
}

void SoftwareMedia::CreateBackBuffer() {
    // Starts as opaque black without alpha, which is also the colour FlushFrame clears damaged
    // pixels to.
    backBuffer_ = Surface(screenWidth_, screenHeight_, 0xFF000000u, false);
    // The old op lists and damage refer to the previous buffer, so they are dropped and the whole
    // new buffer is marked for presenting.
    ResetDamageState();
}

// ---- damage tracking ----

namespace {

// 2^30 is well inside int, so any clamped coordinate plus a surface width still fits without
// overflow.
constexpr int64_t kFarCoordinate = int64_t{1} << 30;

// Narrows a 64-bit coordinate to int; 5000000000 becomes 1073741824.
int ClampCoordinate(int64_t v) {
    return static_cast<int>(std::clamp(v, -kFarCoordinate, kFarCoordinate));
}

// Takes 64-bit corners so callers can add a width to x without int overflow before clamping.
DamageRect Bounds(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    return {ClampCoordinate(x0), ClampCoordinate(y0), ClampCoordinate(x1), ClampCoordinate(y1)};
}

// The pixels a draw through the corners may touch (as the compositor rounds them), or
// everything when a corner is not a number.
DamageRect CornerBounds(const double* x, const double* y) {
    // One NaN or infinite corner makes the bounds the whole clamped plane, which then covers the
    // entire buffer.
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i]))
            return Bounds(-kFarCoordinate, -kFarCoordinate, kFarCoordinate, kFarCoordinate);
    }
    const double minX = std::min({x[0], x[1], x[2], x[3]});
    const double maxX = std::max({x[0], x[1], x[2], x[3]});
    const double minY = std::min({y[0], y[1], y[2], y[3]});
    const double maxY = std::max({y[0], y[1], y[2], y[3]});
    // Clamping to ±1e9 before floor and ceil keeps the int64 conversion defined for huge finite
    // corners.
    auto far = [](double v) { return std::clamp(v, -1e9, 1e9); };
    // The margin is 1 pixel on the low side and 2 on the high side: corners spanning x 10.2 to
    // 20.7 give x0 = 10 - 1 = 9 and x1 = 21 + 2 = 23.
    return Bounds(static_cast<int64_t>(std::floor(far(minX))) - 1,
                  static_cast<int64_t>(std::floor(far(minY))) - 1,
                  static_cast<int64_t>(std::ceil(far(maxX))) + 2,
                  static_cast<int64_t>(std::ceil(far(maxY))) + 2);
}

}  // namespace

// Clearing lastValid_ makes the next FlushFrame repaint the whole buffer, because no previous list
// exists to compare with.
void SoftwareMedia::ResetDamageState() {
    frameOpen_ = false;
    lastValid_ = false;
    pendingOps_.clear();
    lastOps_.clear();
    markedDamage_ = {};
    presentDamage_ = {0, 0, backBuffer_.width, backBuffer_.height};
}

// Flushes first so an open frame is composed under the old mode, then forgets the last list so the
// next frame repaints everything.
void SoftwareMedia::SetDamageTracking(bool on) {
    FlushFrame();
    trackDamage_ = on;
    lastValid_ = false;
}

// markedDamage_ feeds the next FlushFrame repaint, even off-screen; presentDamage_ gets only the
// part inside the buffer. Zero or negative sizes are ignored, and the 64-bit sums avoid overflow
// when x is near INT_MAX.
void SoftwareMedia::MarkDamaged(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) return;
    const DamageRect r =
        Bounds(x, y, static_cast<int64_t>(x) + width, static_cast<int64_t>(y) + height);
    markedDamage_.Add(r);
    presentDamage_.Add(r.Intersect({0, 0, backBuffer_.width, backBuffer_.height}));
}

// Leaves markedDamage_ alone; invalidating the last list already makes the next flush repaint the
// whole buffer.
void SoftwareMedia::MarkAllDamaged() {
    lastValid_ = false;
    presentDamage_ = {0, 0, backBuffer_.width, backBuffer_.height};
}

// Read-and-clear, so each damaged area is handed out once; a second call with nothing new returns
// an empty rect.
DamageRect SoftwareMedia::TakePresentDamage() {
    const DamageRect d = presentDamage_;
    presentDamage_ = {};
    return d;
}

namespace {

// Process CPU time from std::clock, not wall time.
double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

}  // namespace

// Counts a present as sent or skipped; both count as wakes in the report.
void SoftwareMedia::CountPresent(bool sent) {
    ++(sent ? stats_.presented : stats_.presentSkipped);
    StatsTick();
}

// Zero or negative frame counts are ignored and do not tick the stats clock.
void SoftwareMedia::CountSlept(int frames) {
    if (frames <= 0) return;
    stats_.slept += static_cast<uint64_t>(frames);
    StatsTick();
}

// Nothing happens unless statsInterval_ is positive. The first call only records the baseline;
// later calls report once the interval has passed since the last report, e.g. interval 5000 with
// the last report at 1000 reports at 6000 or later.
void SoftwareMedia::StatsTick() {
    if (statsInterval_ <= 0) return;
    const int32_t now = GetMillis();
    if (!statsStarted_) {
        statsStarted_ = true;
        statsStartMillis_ = statsLastMillis_ = now;
        statsStartCpu_ = statsLastCpu_ = CpuSeconds();
        statsLast_ = stats_;
        return;
    }
    if (now - statsLastMillis_ >= statsInterval_) ReportStats(false);
}

// An interval report measures from the last report's counters, time and CPU; the final report
// measures from a zero baseline and the start time, so its CPU figure is the whole process total.
// Elapsed time is floored at 1 ms so the rates never divide by zero.
void SoftwareMedia::ReportStats(bool final) {
    const int32_t now = GetMillis();
    const double cpu = CpuSeconds();
    const FrameStats& from = final ? FrameStats{} : statsLast_;
    const double seconds =
        std::max(0.001, (now - (final ? statsStartMillis_ : statsLastMillis_)) / 1000.0);
    const double cpuUsed = cpu - (final ? 0.0 : statsLastCpu_);
    const uint64_t composed = stats_.composed - from.composed;
    const uint64_t unchanged = stats_.unchanged - from.unchanged;
    const uint64_t presented = stats_.presented - from.presented;
    const uint64_t skipped = stats_.presentSkipped - from.presentSkipped;
    const uint64_t slept = stats_.slept - from.slept;
    // Screen area of at least 1 pixel; pixelShare is pixels composed over composes times area, so
    // 2 composes of 153600 pixels in all on 640×480 give 153600 / (2 × 307200) = 25%.
    const double screen = std::max<double>(
        1.0, static_cast<double>(backBuffer_.width) * std::max(1, backBuffer_.height));
    const double pixelShare =
        composed ? 100.0 * (stats_.pixelsComposed - from.pixelsComposed) / (composed * screen) : 0;
    // The whole run's CPU share is left out: a headless clock is not the wall clock.
    char share[32] = "";
    // The CPU share is printed only for interval reports.
    if (!final) std::snprintf(share, sizeof share, " (%.1f%%)", 100.0 * cpuUsed / seconds);
    std::fprintf(stderr,
                 "velt stats%s: %.1f s: composed %.1f/s (%.0f%% of the picture each), "
                 "unchanged %.1f/s, presented %.1f/s, skipped %.1f/s, slept %.1f/s (wakes "
                 "%.1f/s), CPU %.2f s%s\n",
                 final ? " (whole run)" : "", seconds, composed / seconds, pixelShare,
                 unchanged / seconds, presented / seconds, skipped / seconds, slept / seconds,
                 (presented + skipped) / seconds, cpuUsed, share);
    // The baseline moves on after every report, the final one included.
    statsLast_ = stats_;
    statsLastMillis_ = now;
    statsLastCpu_ = cpu;
}

// 0 means no image: negative and out-of-range handles, and slots zeroed by DeleteImage or
// DeleteAllImages, all give 0.
uint64_t SoftwareMedia::ImageVersion(ImageHandle image) const {
    return image >= 0 && static_cast<size_t>(image) < imageVersions_.size()
               ? imageVersions_[static_cast<size_t>(image)]
               : 0;
}

// Only an open tracked frame matters. If a queued op reads the image as source or rule, the frame
// is composed now with the image as it is, before the caller changes it; otherwise the later flush
// would replay those ops with the new pixels.
void SoftwareMedia::BeforeImageChange(ImageHandle image) {
    if (!frameOpen_) return;
    for (const DrawOp& op : pendingOps_) {
        if (op.image == image || op.rule == image) {
            FlushFrame();
            return;
        }
    }
}

// Flushes first, then gives a live image the next counter value, so its version changes after
// every change; deleted images keep 0.
void SoftwareMedia::MarkImageChanged(ImageHandle image) {
    BeforeImageChange(image);
    if (ImageVersion(image) != 0) imageVersions_[static_cast<size_t>(image)] = nextVersion_++;
}

// Drawing into an image changes it; drawing to the back buffer needs no version.
void SoftwareMedia::TouchTarget() {
    if (renderTarget_ != kBackBuffer) MarkImageChanged(renderTarget_);
}

// Replays a queued op onto the back buffer with its clip replaced by `clip`, so FlushFrame redraws
// only inside the damage. Images are looked up again by handle at replay time; a missing source
// skips the op, and rectangles need none.
void SoftwareMedia::RunDrawOp(const DrawOp& op, const DamageRect& clip) {
    Surface* t = backBuffer_.empty() ? nullptr : &backBuffer_;
    const Surface* s = Image(op.image);
    if (!t || (op.kind != DrawOp::Kind::kRect && !s)) return;
    // A copy, so the op's recorded state stays unchanged for comparison with the next frame.
    DrawState st = op.state;
    st.clipX0 = clip.x0;
    st.clipY0 = clip.y0;
    st.clipX1 = clip.x1;
    st.clipY1 = clip.y1;
    const auto& v = op.v;
    switch (op.kind) {
        case DrawOp::Kind::kImageRect:
            DrawSurfaceRect(*t, v[0], v[1], *s, v[2], v[3], v[4], v[5], op.useAlpha, st);
            break;
        case DrawOp::Kind::kStretched:
            DrawSurfaceStretched(*t, v[0], v[1], v[2], v[3], *s, op.useAlpha, st);
            break;
        case DrawOp::Kind::kRotated:
            DrawSurfaceRotated(*t, v[0], v[1], op.scale, op.angle, *s, op.useAlpha, st);
            break;
        case DrawOp::Kind::kQuad: {
            // v holds the corners interleaved as x1, y1, x2, y2, and so on; they are split here
            // into x and y arrays.
            QuadCorners q{{double(v[0]), double(v[2]), double(v[4]), double(v[6])},
                          {double(v[1]), double(v[3]), double(v[5]), double(v[7])}};
            DrawSurfaceQuad(*t, q, *s, op.useAlpha, st);
            break;
        }
        case DrawOp::Kind::kRule: {
            const Surface* r = Image(op.rule);
            // A rule image deleted since the op was queued makes the op draw nothing.
            if (r) DrawSurfaceWithRule(*t, v[0], v[1], *r, v[2], v[3], *s, op.useAlpha, st);
            break;
        }
        case DrawOp::Kind::kRect:
            DrawRectangle(*t, v[0], v[1], v[2], v[3], op.colour, op.filled, st);
            break;
    }
}

// Stamps the source and rule versions into the op. In an open tracked frame the op is only queued
// for FlushFrame; otherwise it is drawn at once over the whole buffer and its on-screen bounds are
// added to the present damage and the pixel count.
void SoftwareMedia::DrawToBackBuffer(DrawOp op) {
    if (backBuffer_.empty()) return;
    op.imageVersion = ImageVersion(op.image);
    op.ruleVersion = ImageVersion(op.rule);
    if (trackDamage_ && frameOpen_) {
        pendingOps_.push_back(op);
        return;
    }
    // Drawn at once onto whatever the back buffer holds: the kept list no longer describes it.
    const DamageRect whole{0, 0, backBuffer_.width, backBuffer_.height};
    RunDrawOp(op, whole);
    const DamageRect drawn = op.bounds.Intersect(whole);
    presentDamage_.Add(drawn);
    stats_.pixelsComposed += static_cast<uint64_t>(drawn.area());
    // The buffer now differs from what lastOps_ would draw, so the next tracked frame must repaint
    // everything.
    lastValid_ = false;
}

// Composes the open frame. Equal ops at the start and end of both lists are skipped, and the
// bounds of every differing op from either list form the damage. With last [A,B,C,D] and pending
// [A,X,D], head = 1 and tail = 1, so B, C and X contribute. The damage is cleared and every
// pending op is replayed clipped to it.
void SoftwareMedia::FlushFrame() {
    if (!frameOpen_) return;
    frameOpen_ = false;
    const DamageRect whole{0, 0, backBuffer_.width, backBuffer_.height};
    DamageRect damage = markedDamage_;
    markedDamage_ = {};
    // No trusted previous frame: the whole buffer is repainted.
    if (!lastValid_) {
        damage = whole;
    } else {
        // Draws the same at both ends of the two lists give the same pixels wherever none of the
        // differing draws in between reaches.
        const size_t n0 = lastOps_.size(), n1 = pendingOps_.size();
        size_t head = 0;
        while (head < n0 && head < n1 && lastOps_[head] == pendingOps_[head]) ++head;
        size_t tail = 0;
        // Tail is limited to what head left over, so the two runs never overlap: last [A] and
        // pending [A,A] give head 1 and tail 0, and the second A's bounds become damage.
        while (tail < n0 - head && tail < n1 - head &&
               lastOps_[n0 - 1 - tail] == pendingOps_[n1 - 1 - tail])
            ++tail;
        for (size_t i = head; i < n0 - tail; ++i) damage.Add(lastOps_[i].bounds);
        for (size_t i = head; i < n1 - tail; ++i) damage.Add(pendingOps_[i].bounds);
    }
    // Marked damage may lie off-screen; only the part inside the buffer is repainted.
    damage = damage.Intersect(whole);
    if (damage.empty()) {
        ++stats_.unchanged;
    } else {
        // Damaged pixels go back to the back buffer's starting colour; pixels outside the damage
        // keep the previous frame.
        const uint32_t black = backBuffer_.hasAlpha ? 0u : 0xFF000000u;
        for (int y = damage.y0; y < damage.y1; ++y)
            std::fill(backBuffer_.Row(y) + damage.x0, backBuffer_.Row(y) + damage.x1, black);
        // Every pending op is replayed, not just the differing ones, because unchanged ops can
        // also cover the damaged area.
        for (const DrawOp& op : pendingOps_) RunDrawOp(op, damage);
        presentDamage_.Add(damage);
        ++stats_.composed;
        stats_.pixelsComposed += static_cast<uint64_t>(damage.area());
    }
    // Swapping lets pendingOps_ reuse the old list's storage after the clear.
    lastOps_.swap(pendingOps_);
    pendingOps_.clear();
    lastValid_ = true;
}

int SoftwareMedia::SetWindowedMode(int windowed) {
    // Any non-zero value means windowed.
    windowed_ = windowed != 0;
    return 0;
}

void SoftwareMedia::SetWindowResizable(int resizable, int keepAspect) {
    // Non-zero values count as true.
    resizable_ = resizable != 0;
    keepAspect_ = keepAspect != 0;
}

void SoftwareMedia::SetWindowScale(double scaleX, double scaleY) {
    // A non-positive, NaN or infinite x scale leaves both scales unchanged; the negated comparison
    // also rejects NaN.
    if (!(scaleX > 0) || !std::isfinite(scaleX)) return;
    scaleX_ = scaleX;
    // A y scale of -1 or an invalid one follows x: (2.0, -1) gives 2.0 and 2.0.
    scaleY_ = scaleY == -1.0 || !(scaleY > 0) || !std::isfinite(scaleY) ? scaleX : scaleY;
}

void SoftwareMedia::GetWindowScale(double* scaleX, double* scaleY) {
    // Either pointer may be null.
    if (scaleX) *scaleX = scaleX_;
    if (scaleY) *scaleY = scaleY_;
}

void SoftwareMedia::SetWindowPosition(int x, int y) {
    // Only stored here.
    windowX_ = x;
    windowY_ = y;
}

void SoftwareMedia::GetWindowPosition(int* x, int* y) {
    // Either pointer may be null.
    if (x) *x = windowX_;
    if (y) *y = windowY_;
}

void SoftwareMedia::SetImageRestoreCallback(void (*callback)(void*), void* context) {
    // Only stored with its context here.
    restoreCallback_ = callback;
    restoreContext_ = context;
}

int SoftwareMedia::SetRenderTarget(ImageHandle target) {
    // Accepts the back buffer or a live image; any other handle returns -1 and keeps the old
    // target.
    if (target != kBackBuffer && !Image(target)) return -1;
    renderTarget_ = target;
    return 0;
}

// With tracking on, clearing the back buffer only opens a new frame: no pixel is touched, because
// FlushFrame clears what it repaints. Untracked, the whole buffer is cleared and counted as one
// compose. For an image target, pending ops that read it are composed first.
void SoftwareMedia::ClearRenderTarget() {
    Surface* t = Target();
    if (!t) return;
    if (renderTarget_ == kBackBuffer) {
        if (trackDamage_) {
            // A new frame: a pending one nobody looked at is covered by it and simply dropped.
            frameOpen_ = true;
            pendingOps_.clear();
            return;
        }
        ++stats_.composed;
        stats_.pixelsComposed += static_cast<uint64_t>(t->width) * t->height;
        presentDamage_ = {0, 0, t->width, t->height};
        lastValid_ = false;
    } else {
        BeforeImageChange(renderTarget_);
    }
    // Transparent for surfaces with alpha, opaque black otherwise.
    std::fill(t->pixels.begin(), t->pixels.end(), t->hasAlpha ? 0u : 0xFF000000u);
    // Gives an image target a new version; nothing for the back buffer.
    TouchTarget();
}

std::string SoftwareMedia::PopDroppedFile() {
    // First in, first out; an empty string when none are queued.
    if (droppedFiles_.empty()) return {};
    std::string s = std::move(droppedFiles_.front());
    droppedFiles_.pop_front();
    return s;
}

// ---- handles ----

Surface* SoftwareMedia::Target() {
    // Null when the back buffer has not been created yet or the target image no longer exists.
    if (renderTarget_ == kBackBuffer) return backBuffer_.empty() ? nullptr : &backBuffer_;
    return Image(renderTarget_);
}

Surface* SoftwareMedia::Image(ImageHandle image) {
    // Null for negative handles, handles past the table and deleted slots.
    if (image < 0 || static_cast<size_t>(image) >= images_.size()) return nullptr;
    return images_[static_cast<size_t>(image)].get();
}

const Surface* SoftwareMedia::ImageSurface(ImageHandle image) const {
    // Same lookup as Image, for const callers.
    if (image < 0 || static_cast<size_t>(image) >= images_.size()) return nullptr;
    return images_[static_cast<size_t>(image)].get();
}

Surface* SoftwareMedia::Buffer(PixelBufferHandle buffer) {
    // Pixel buffers live in a map keyed by handle, so deleted handles simply miss.
    auto it = buffers_.find(buffer);
    return it == buffers_.end() ? nullptr : &it->second;
}

// Handles come from a counter that is never reset, so a deleted handle is never reused; -1 once
// the counter reaches INT32_MAX. The slot table grows to fit, leaving empty slots for handles that
// were removed.
ImageHandle SoftwareMedia::AddImage(Surface surface) {
    if (nextImage_ == INT32_MAX) return -1;
    const int h = nextImage_++;
    if (images_.size() <= static_cast<size_t>(h)) images_.resize(static_cast<size_t>(h) + 1);
    images_[static_cast<size_t>(h)] = std::make_unique<Surface>(std::move(surface));
    // Sized separately because DeleteAllImages empties images_ but keeps the versions table.
    if (imageVersions_.size() <= static_cast<size_t>(h)) imageVersions_.resize(h + 1, 0);
    // Each new image starts with a version of its own, so a handle can never match an op recorded
    // for an older image.
    imageVersions_[static_cast<size_t>(h)] = nextVersion_++;
    return h;
}

PixelBufferHandle SoftwareMedia::AddBuffer(Surface surface) {
    // Same never-reused counter scheme as AddImage, with -1 at INT32_MAX.
    if (nextBuffer_ == INT32_MAX) return -1;
    const int h = nextBuffer_++;
    buffers_.emplace(h, std::move(surface));
    return h;
}

// ---- images ----

ImageHandle SoftwareMedia::CreateRenderImage(int width, int height, bool alpha) {
    // An image with alpha starts transparent; one without starts opaque black.
    if (!IsValidSurfaceSize(width, height)) return -1;
    return AddImage(Surface(width, height, alpha ? 0u : 0xFF000000u, alpha));
}

ImageHandle SoftwareMedia::LoadImageFile(const std::string& path) {
    // A file that cannot be decoded gives -1 and adds nothing.
    auto s = DecodeImageFile(path);
    return s ? AddImage(std::move(*s)) : -1;
}

ImageHandle SoftwareMedia::LoadImageFromMemory(const void* data, size_t size) {
    // Undecodable data gives -1 and adds nothing.
    auto s = DecodeImageMemory(data, size);
    return s ? AddImage(std::move(*s)) : -1;
}

ImageHandle SoftwareMedia::CreateImageFromPixels(PixelBufferHandle buffer) {
    // The image takes the buffer's To32 form; the buffer itself is left as it was.
    const Surface* b = Buffer(buffer);
    return b ? AddImage(b->To32()) : -1;
}

// Sizes must match exactly. The version is bumped before the pixels are replaced, so an open frame
// that reads the image is composed with the old pixels. The image keeps its own alpha flag rather
// than taking the buffer's.
int SoftwareMedia::UpdateImageFromPixels(ImageHandle image, PixelBufferHandle buffer) {
    Surface* img = Image(image);
    const Surface* b = Buffer(buffer);
    if (!img || !b || img->width != b->width || img->height != b->height) return -1;
    MarkImageChanged(image);
    const bool alpha = img->hasAlpha;
    *img = b->To32();
    img->hasAlpha = alpha;
    return 0;
}

int SoftwareMedia::DeleteImage(ImageHandle image) {
    // The flush and the movie's removal run before the existence check, while the image is still
    // there for pending ops to read.
    BeforeImageChange(image);
    DeleteMovie(image);
    if (!Image(image)) return -1;
    images_[static_cast<size_t>(image)].reset();
    // A zeroed version makes ImageVersion report no image for this handle.
    imageVersions_[static_cast<size_t>(image)] = 0;
    // A deleted target falls back to the back buffer so drawing keeps a valid destination.
    if (renderTarget_ == image) renderTarget_ = kBackBuffer;
    return 0;
}

// Flushes first so pending ops still find their images. Movies go one by one so their mixer
// streams are removed too. Versions are zeroed but the table keeps its size, and handle numbering
// carries on.
void SoftwareMedia::DeleteAllImages() {
    FlushFrame();
    while (!movies_.empty()) DeleteMovie(movies_.begin()->first);
    images_.clear();
    std::fill(imageVersions_.begin(), imageVersions_.end(), 0);
    renderTarget_ = kBackBuffer;
}

int SoftwareMedia::GetImageSize(ImageHandle image, int* width, int* height) {
    // Either output pointer may be null; -1 for an unknown image.
    const Surface* s = Image(image);
    if (!s) return -1;
    if (width) *width = s->width;
    if (height) *height = s->height;
    return 0;
}

// Copies the back buffer's rectangle (x1, y1)-(x2, y2) into the top-left of `into`.
bool SoftwareMedia::CaptureRect(int x1, int y1, int x2, int y2, Surface& into) {
    // Flushes first so a pending frame is on the buffer before it is read. Only 32-bit
    // destinations are accepted. The copy is cut to the destination size: 0,0 to 800,600 into a
    // 640×480 surface copies 640×480. The 64-bit subtraction avoids overflow on extreme corners.
    FlushFrame();
    if (backBuffer_.empty() || x2 <= x1 || y2 <= y1 || into.bitsPerPixel != 32) return false;
    const int w = std::min<int64_t>(static_cast<int64_t>(x2) - x1, into.width);
    const int h = std::min<int64_t>(static_cast<int64_t>(y2) - y1, into.height);
    return CopySurfaceRect(backBuffer_, x1, y1, w, h, into, 0, 0);
}

int SoftwareMedia::CaptureScreenToImage(int x1, int y1, int x2, int y2, ImageHandle image) {
    // The version is bumped before the capture and stays bumped even when the capture fails.
    Surface* img = Image(image);
    if (!img) return -1;
    MarkImageChanged(image);
    return CaptureRect(x1, y1, x2, y2, *img) ? 0 : -1;
}

// ---- drawing ----

int SoftwareMedia::DrawImage(int x, int y, ImageHandle image, bool useAlpha) {
    // Draws the whole image through DrawImageRect.
    const Surface* s = Image(image);
    return s ? DrawImageRect(x, y, 0, 0, s->width, s->height, image, useAlpha) : -1;
}

// A source equal to the target is rejected. Back-buffer draws go through DrawToBackBuffer; image
// targets are drawn at once, after flushing frames that read the target and followed by a version
// bump. Negative sizes give empty bounds.
int SoftwareMedia::DrawImageRect(int x, int y, int srcX, int srcY, int width, int height,
                                 ImageHandle image, bool useAlpha) {
    Surface* t = Target();
    const Surface* s = DrawSource(image);
    if (!t || !s || s == t) return -1;
    DrawOp op;
    op.kind = DrawOp::Kind::kImageRect;
    op.image = image;
    op.useAlpha = useAlpha;
    op.v = {x, y, srcX, srcY, width, height};
    op.state = drawState_;
    op.bounds = Bounds(x, y, static_cast<int64_t>(x) + std::max(width, 0),
                       static_cast<int64_t>(y) + std::max(height, 0));
    if (renderTarget_ == kBackBuffer) {
        DrawToBackBuffer(op);
        return 0;
    }
    BeforeImageChange(renderTarget_);
    DrawSurfaceRect(*t, x, y, *s, srcX, srcY, width, height, useAlpha, drawState_);
    TouchTarget();
    return 0;
}

// Bounds come from the corners in either order: (100,50) to (20,80) gives 20,50 to 100,80.
int SoftwareMedia::DrawImageStretched(int x1, int y1, int x2, int y2, ImageHandle image,
                                      bool useAlpha) {
    Surface* t = Target();
    const Surface* s = DrawSource(image);
    if (!t || !s || s == t) return -1;
    if (renderTarget_ == kBackBuffer) {
        DrawOp op;
        op.kind = DrawOp::Kind::kStretched;
        op.image = image;
        op.useAlpha = useAlpha;
        op.v = {x1, y1, x2, y2};
        op.state = drawState_;
        op.bounds = Bounds(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
        DrawToBackBuffer(op);
        return 0;
    }
    BeforeImageChange(renderTarget_);
    DrawSurfaceStretched(*t, x1, y1, x2, y2, *s, useAlpha, drawState_);
    TouchTarget();
    return 0;
}

// Bounds rotate the scaled half-size corners about the centre: a 100×50 image at scale 1 and angle
// 0 centred on (320,240) spans x 270 to 370 and y 215 to 265, so CornerBounds gives 269,214 to
// 372,267.
int SoftwareMedia::DrawImageRotated(int cx, int cy, double scale, double angle, ImageHandle image,
                                    bool useAlpha) {
    Surface* t = Target();
    const Surface* s = Image(image);
    if (!t || !s || s == t) return -1;
    if (renderTarget_ == kBackBuffer) {
        DrawOp op;
        op.kind = DrawOp::Kind::kRotated;
        op.image = image;
        op.useAlpha = useAlpha;
        op.v = {cx, cy};
        op.scale = scale;
        op.angle = angle;
        op.state = drawState_;
        // The corners as the compositor places them.
        const double hw = s->width * scale / 2, hh = s->height * scale / 2;
        const double cs = std::cos(angle), sn = std::sin(angle);
        const double lx[4] = {-hw, hw, hw, -hw};
        const double ly[4] = {-hh, -hh, hh, hh};
        double qx[4], qy[4];
        for (int i = 0; i < 4; ++i) {
            qx[i] = cx + lx[i] * cs - ly[i] * sn;
            qy[i] = cy + lx[i] * sn + ly[i] * cs;
        }
        op.bounds = CornerBounds(qx, qy);
        DrawToBackBuffer(op);
        return 0;
    }
    BeforeImageChange(renderTarget_);
    DrawSurfaceRotated(*t, cx, cy, scale, angle, *s, useAlpha, drawState_);
    TouchTarget();
    return 0;
}

// The corners are kept as ints in the op and as doubles for the bounds and the immediate draw.
int SoftwareMedia::DrawImageQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4,
                                 ImageHandle image, bool useAlpha) {
    Surface* t = Target();
    const Surface* s = Image(image);
    if (!t || !s || s == t) return -1;
    QuadCorners q{{double(x1), double(x2), double(x3), double(x4)},
                  {double(y1), double(y2), double(y3), double(y4)}};
    if (renderTarget_ == kBackBuffer) {
        DrawOp op;
        op.kind = DrawOp::Kind::kQuad;
        op.image = image;
        op.useAlpha = useAlpha;
        op.v = {x1, y1, x2, y2, x3, y3, x4, y4};
        op.state = drawState_;
        op.bounds = CornerBounds(q.x, q.y);
        DrawToBackBuffer(op);
        return 0;
    }
    BeforeImageChange(renderTarget_);
    DrawSurfaceQuad(*t, q, *s, useAlpha, drawState_);
    TouchTarget();
    return 0;
}

// Both the source and the rule must exist and differ from the target. The bounds cover the source
// image's size placed at x,y.
int SoftwareMedia::DrawImageWithRule(int x, int y, ImageHandle rule, int threshold, int softness,
                                     ImageHandle image, bool useAlpha) {
    Surface* t = Target();
    const Surface* s = Image(image);
    const Surface* r = Image(rule);
    if (!t || !s || !r || s == t || r == t) return -1;
    if (renderTarget_ == kBackBuffer) {
        DrawOp op;
        op.kind = DrawOp::Kind::kRule;
        op.image = image;
        op.rule = rule;
        op.useAlpha = useAlpha;
        op.v = {x, y, threshold, softness};
        op.state = drawState_;
        op.bounds =
            Bounds(x, y, static_cast<int64_t>(x) + s->width, static_cast<int64_t>(y) + s->height);
        DrawToBackBuffer(op);
        return 0;
    }
    BeforeImageChange(renderTarget_);
    DrawSurfaceWithRule(*t, x, y, *r, threshold, softness, *s, useAlpha, drawState_);
    TouchTarget();
    return 0;
}

// Needs no source image, only a target.
int SoftwareMedia::DrawRect(int x1, int y1, int x2, int y2, uint32_t colour, bool filled) {
    Surface* t = Target();
    if (!t) return -1;
    if (renderTarget_ == kBackBuffer) {
        DrawOp op;
        op.kind = DrawOp::Kind::kRect;
        op.colour = colour;
        op.filled = filled;
        op.v = {x1, y1, x2, y2};
        op.state = drawState_;
        op.bounds = Bounds(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
        DrawToBackBuffer(op);
        return 0;
    }
    BeforeImageChange(renderTarget_);
    DrawRectangle(*t, x1, y1, x2, y2, colour, filled, drawState_);
    TouchTarget();
    return 0;
}

int SoftwareMedia::DrawTextSimple(int, int, const std::string&, uint32_t) {
    // The media layer has no font of its own; text is drawn by the text subsystem.
    return Target() ? 0 : -1;
}

// The mode is ignored; opacity is clamped, so 300 becomes 255.
int SoftwareMedia::SetBlendMode(int, int opacity) {
    // Only normal alpha blending exists; every mode blends normally at the given opacity.
    drawState_.opacity = std::clamp(opacity, 0, 255);
    return 0;
}

int SoftwareMedia::SetDrawBrightness(int red, int green, int blue) {
    // Each channel is clamped to 0..255 separately.
    drawState_.brightRed = std::clamp(red, 0, 255);
    drawState_.brightGreen = std::clamp(green, 0, 255);
    drawState_.brightBlue = std::clamp(blue, 0, 255);
    return 0;
}

int SoftwareMedia::SetDrawFilter(int filter) {
    // Only 1 selects bilinear; every other value means nearest.
    drawState_.filter = filter == 1 ? DrawFilter::kBilinear : DrawFilter::kNearest;
    return 0;
}

// ---- pixel buffers ----

PixelBufferHandle SoftwareMedia::CreatePixelBuffer(int width, int height) {
    // 32-bit with alpha, every pixel starting as 0.
    if (!IsValidSurfaceSize(width, height)) return -1;
    return AddBuffer(Surface(width, height, 0, true));
}

PixelBufferHandle SoftwareMedia::CreatePixelBufferARGB(int width, int height) {
    // Identical to CreatePixelBuffer.
    return CreatePixelBuffer(width, height);
}

// Only 32 and 8 bits are accepted; any other depth returns -1 after the size check.
PixelBufferHandle SoftwareMedia::CreatePixelBufferVariant(int width, int height, int bitsPerPixel) {
    if (!IsValidSurfaceSize(width, height)) return -1;
    if (bitsPerPixel == 32) return CreatePixelBuffer(width, height);
    if (bitsPerPixel == 8) return AddBuffer(Surface::Indexed(width, height));
    return -1;
}

int SoftwareMedia::SetPixelBufferPaletteEntry(PixelBufferHandle buffer, int index, int red,
                                              int green, int blue) {
    Surface* b = Buffer(buffer);
    // Only 8-bit buffers have a palette; the index must be 0..255.
    if (!b || b->bitsPerPixel != 8 || index < 0 || index > 255) return -1;
    // Palette entries are always opaque; the components are passed to PackColour as given.
    b->palette[index] = PackColour(255, red, green, blue);
    return 0;
}

PixelBufferHandle SoftwareMedia::LoadPixelBufferFile(const std::string& path) {
    // A file that cannot be decoded gives -1.
    auto s = DecodeImageFile(path);
    return s ? AddBuffer(std::move(*s)) : -1;
}

PixelBufferHandle SoftwareMedia::LoadPixelBufferFromMemory(const void* data, size_t size) {
    // Undecodable data gives -1.
    auto s = DecodeImageMemory(data, size);
    return s ? AddBuffer(std::move(*s)) : -1;
}

int SoftwareMedia::DeletePixelBuffer(PixelBufferHandle buffer) {
    // erase returns how many entries it removed, so an unknown handle gives -1.
    return buffers_.erase(buffer) ? 0 : -1;
}

void SoftwareMedia::DeleteAllPixelBuffers() {
    buffers_.clear();
}

int SoftwareMedia::GetPixelBufferSize(PixelBufferHandle buffer, int* width, int* height) {
    const Surface* b = Buffer(buffer);
    if (!b) return -1;
    if (width) *width = b->width;
    if (height) *height = b->height;
    return 0;
}

// For 8-bit buffers the pointer is to the index bytes, otherwise to the 32-bit pixels viewed as
// bytes; null for an unknown handle.
uint8_t* SoftwareMedia::GetPixelBufferData(PixelBufferHandle buffer) {
    Surface* b = Buffer(buffer);
    if (!b) return nullptr;
    if (b->bitsPerPixel == 8) return b->indices.data();
    return reinterpret_cast<uint8_t*>(b->pixels.data());
}

int SoftwareMedia::FillPixelBuffer(PixelBufferHandle buffer, int red, int green, int blue,
                                   int alpha) {
    Surface* b = Buffer(buffer);
    if (!b) return -1;
    if (b->bitsPerPixel == 8) {
        // An 8-bit buffer is filled with the palette index given as red.
        std::fill(b->indices.begin(), b->indices.end(), static_cast<uint8_t>(red));
    } else {
        // 32-bit buffers take the packed colour including the given alpha.
        std::fill(b->pixels.begin(), b->pixels.end(), PackColour(alpha, red, green, blue));
    }
    return 0;
}

int SoftwareMedia::BlitPixelBuffer(PixelBufferHandle src, int srcX, int srcY, int width, int height,
                                   PixelBufferHandle dst, int dstX, int dstY) {
    const Surface* s = Buffer(src);
    Surface* d = Buffer(dst);
    if (!s || !d) return -1;
    // The copy's own result decides 0 or -1.
    return CopySurfaceRect(*s, srcX, srcY, width, height, *d, dstX, dstY) ? 0 : -1;
}

int SoftwareMedia::DrawLineInPixelBuffer(PixelBufferHandle buffer, int x1, int y1, int x2, int y2,
                                         uint32_t colour) {
    Surface* b = Buffer(buffer);
    if (!b) return -1;
    // Returns 0 for any existing buffer; the line itself reports nothing.
    DrawLine(*b, x1, y1, x2, y2, colour);
    return 0;
}

int SoftwareMedia::CaptureScreenToPixelBuffer(int x1, int y1, int x2, int y2,
                                              PixelBufferHandle buffer) {
    Surface* b = Buffer(buffer);
    // Goes through CaptureRect, so only 32-bit buffers can receive a capture.
    return b && CaptureRect(x1, y1, x2, y2, *b) ? 0 : -1;
}

int SoftwareMedia::SavePixelBufferPng(PixelBufferHandle buffer, const std::string& path) {
    const Surface* b = Buffer(buffer);
    // -1 for an unknown buffer or a failed save.
    return b && SaveSurfacePng(*b, path) ? 0 : -1;
}

// ---- movies ----

namespace {

// The movie's sound as the mixer pulls it.
class MovieSound : public AudioSource {
  public:
    // Shares ownership of the decoder with the Movie, so the decoder stays alive as long as this
    // stream does.
    explicit MovieSound(std::shared_ptr<MovieDecoder> decoder) : decoder_(std::move(decoder)) {}
    int channels() const override { return MovieDecoder::kAudioChannels; }
    int sampleRate() const override { return MovieDecoder::kAudioRate; }
    // Returns how many frames the decoder supplied, which can be fewer than asked for.
    size_t Read(int16_t* out, size_t frames) override { return decoder_->ReadAudio(out, frames); }

  private:
    std::shared_ptr<MovieDecoder> decoder_;
};

}  // namespace

// Opens the decoder, decodes the picture at time 0, and moves it into a new opaque image that also
// serves as the movie's handle. Open failures are logged and give -1. Playback is started
// separately by PlayMovieImage.
ImageHandle SoftwareMedia::OpenMovieImage(const std::string& path, int64_t offset, int64_t size) {
    std::string error;
    std::shared_ptr<MovieDecoder> decoder = MovieDecoder::OpenFile(path, offset, size, &error);
    if (!decoder) {
        LogError("movie " + path + ": " + error);
        return -1;
    }
    decoder->AdvanceVideoTo(0);
    Surface picture(decoder->width(), decoder->height(), 0xFF000000u, false);
    decoder->SwapPicture(picture.pixels);
    const ImageHandle image = AddImage(std::move(picture));
    if (image < 0) return -1;
    Movie m;
    m.decoder = std::move(decoder);
    // The sound stream is made after the decoder has moved into the Movie, since RemakeMovieSound
    // reads m.decoder.
    RemakeMovieSound(m);
    movies_.emplace(image, std::move(m));
    return image;
}

// Replaces any old mixer stream with a fresh one reading from the decoder's current audio
// position, clears soundStarted so Play or Seek start it, and reapplies the volume.
void SoftwareMedia::RemakeMovieSound(Movie& m) {
    if (m.sound >= 0) mixer_.Delete(m.sound);
    m.sound = -1;
    m.soundStarted = false;
    if (m.decoder->hasAudio()) m.sound = mixer_.AddStream(std::make_shared<MovieSound>(m.decoder));
    ApplyMovieVolume(m);
}

void SoftwareMedia::ApplyMovieVolume(Movie& m) {
    // Volume 0..10000 becomes attenuation 10000 minus volume: 7000 gives 3000, and -5 is clamped
    // to 0 for full attenuation.
    if (m.sound >= 0) mixer_.SetAttenuation(m.sound, 10000 - std::clamp(m.volume, 0, 10000));
}

// Does nothing for images that are not movies; otherwise the mixer stream goes too.
void SoftwareMedia::DeleteMovie(ImageHandle image) {
    auto it = movies_.find(image);
    if (it == movies_.end()) return;
    if (it->second.sound >= 0) mixer_.Delete(it->second.sound);
    movies_.erase(it);
}

// Paused movies stand at base. Playing ones add the milliseconds since startClock, taken in
// unsigned 32-bit so a wrapping clock still gives the right difference: start 2147483000 and now
// wrapped to -2147483296 give 1000. A negative result counts as 0.
int64_t SoftwareMedia::MovieTime(const Movie& m) {
    if (!m.playing) return m.base;
    const int32_t elapsed = static_cast<int32_t>(static_cast<uint32_t>(GetMillis()) -
                                                 static_cast<uint32_t>(m.startClock));
    return m.base + std::max(elapsed, 0);
}

// Brings a playing movie's picture up to its current time, bumping the version before swapping
// pixels so pending frames use the old picture.
void SoftwareMedia::SyncMovie(ImageHandle image) {
    auto it = movies_.find(image);
    Surface* surface = Image(image);
    if (it == movies_.end() || !surface) return;
    Movie& m = it->second;
    if (!m.playing) return;
    const int64_t now = MovieTime(m);
    if (m.decoder->AdvanceVideoTo(now)) {
        MarkImageChanged(image);
        m.decoder->SwapPicture(surface->pixels);
    }
    // The sound counts as over when there is no stream, it was never started, or the mixer no
    // longer plays it.
    const bool soundOver = m.sound < 0 || !m.soundStarted || !mixer_.IsPlaying(m.sound);
    // At the end, time is frozen at now and the movie becomes paused, so later syncs and state
    // queries report it stopped.
    if (m.decoder->VideoFinishedAt(now) && (soundOver || m.decoder->audioFinished())) {
        m.base = now;
        m.playing = false;
        if (m.sound >= 0) mixer_.SetPaused(m.sound, true);
    }
}

// Already playing returns 0 without change. startClock restarts so time resumes from base. The
// first play starts the stream; later ones only unpause it.
int SoftwareMedia::PlayMovieImage(ImageHandle movie) {
    auto it = movies_.find(movie);
    if (it == movies_.end()) return -1;
    Movie& m = it->second;
    if (m.playing) return 0;
    m.playing = true;
    m.startClock = GetMillis();
    if (m.sound >= 0) {
        mixer_.SetPaused(m.sound, false);
        if (!m.soundStarted) mixer_.Start(m.sound, 1);
        m.soundStarted = true;
    }
    return 0;
}

// Syncs first so the picture and end detection catch up, then freezes time at the current
// position.
int SoftwareMedia::PauseMovieImage(ImageHandle movie) {
    auto it = movies_.find(movie);
    if (it == movies_.end()) return -1;
    SyncMovie(movie);
    Movie& m = it->second;
    m.base = MovieTime(m);
    m.playing = false;
    if (m.sound >= 0) mixer_.SetPaused(m.sound, true);
    return 0;
}

// Rewinds and decodes forward to the target; negative times become 0 and a failed rewind gives -1.
// Time continues from millis. Audio is skipped by reading and discarding millis × kAudioRate /
// 1000 frames in chunks of up to 4096, stopping early if the decoder runs short.
int SoftwareMedia::SeekMovieImage(ImageHandle movie, int millis) {
    auto it = movies_.find(movie);
    Surface* surface = Image(movie);
    if (it == movies_.end() || !surface) return -1;
    Movie& m = it->second;
    if (!m.decoder->Rewind()) return -1;
    millis = std::max(millis, 0);
    m.base = millis;
    m.startClock = GetMillis();
    if (m.decoder->AdvanceVideoTo(millis)) {
        MarkImageChanged(movie);
        m.decoder->SwapPicture(surface->pixels);
    }
    // The sound skips as far as the picture.
    std::vector<int16_t> skip(4096 * MovieDecoder::kAudioChannels);
    for (int64_t left = int64_t{millis} * MovieDecoder::kAudioRate / 1000; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, 4096));
        if (m.decoder->ReadAudio(skip.data(), n) < n) break;
        left -= static_cast<int64_t>(n);
    }
    // The stream is rebuilt after the skip so it starts at the new position; it is started at once
    // only while playing.
    RemakeMovieSound(m);
    if (m.playing && m.sound >= 0) {
        mixer_.Start(m.sound, 1);
        m.soundStarted = true;
    }
    return 0;
}

int SoftwareMedia::GetMovieImageState(ImageHandle movie) {
    auto it = movies_.find(movie);
    if (it == movies_.end()) return -1;
    // Syncing first lets a movie that has just ended report 0.
    SyncMovie(movie);
    return it->second.playing ? 1 : 0;
}

int SoftwareMedia::SetMovieImageVolume(ImageHandle movie, int volume) {
    auto it = movies_.find(movie);
    if (it == movies_.end()) return -1;
    // Stored unclamped; ApplyMovieVolume clamps when applying.
    it->second.volume = volume;
    ApplyMovieVolume(it->second);
    return 0;
}

// ---- input ----

void SoftwareMedia::GetMousePosition(int* x, int* y) {
    // Either pointer may be null.
    if (x) *x = mouseX_;
    if (y) *y = mouseY_;
}

void SoftwareMedia::SetMousePosition(int x, int y) {
    SetMouseState(x, y);
}

int SoftwareMedia::GetWheelDelta() {
    // Read-and-reset: the returned value is the wheel movement since the last call.
    const int w = wheel_;
    wheel_ = 0;
    return w;
}

void SoftwareMedia::GetAllKeyStates(uint8_t states[256]) {
    // Copies all 256 states; `states` must have room for 256 bytes.
    std::copy(std::begin(keys_), std::end(keys_), states);
}

bool SoftwareMedia::IsKeyDown(int scanCode) {
    // Codes outside 0..255 count as not down.
    return scanCode >= 0 && scanCode < 256 && keys_[scanCode] != 0;
}

std::vector<InputEdge> SoftwareMedia::TakeInputEdges() {
    // Returns edges oldest first and clears the queue.
    std::vector<InputEdge> taken(edges_.begin(), edges_.end());
    edges_.clear();
    return taken;
}

void SoftwareMedia::PushEdge(InputEdge edge) {
    // Nobody takes the edges while a blocking loop or the start-up holds the frame; the states
    // still tell what is held then.
    constexpr size_t kMaxEdges = 256;
    // The queue holds at most 256 edges; the oldest is dropped to make room.
    if (edges_.size() >= kMaxEdges) edges_.pop_front();
    edges_.push_back(edge);
}

void SoftwareMedia::SetKeyState(int scanCode, bool down) {
    // Code 0 and codes of 256 and above are ignored, and repeating a key's current state adds no
    // edge.
    if (scanCode <= 0 || scanCode >= 256 || (keys_[scanCode] != 0) == down) return;
    keys_[scanCode] = down ? 1 : 0;
    PushEdge({InputEdge::Device::kKey, scanCode, down});
}

// `bit` may combine buttons; each one that changes gets its own edge, in the order left, right,
// middle.
void SoftwareMedia::SetMouseButton(int bit, bool down) {
    for (int b : {kMouseLeft, kMouseRight, kMouseMiddle}) {
        if (!(bit & b) || ((mouseButtons_ & b) != 0) == down) continue;
        mouseButtons_ = down ? (mouseButtons_ | b) : (mouseButtons_ & ~b);
        PushEdge({InputEdge::Device::kMouse, b, down});
    }
}

void SoftwareMedia::SetPadButton(int button, bool down) {
    // Buttons run from 1 to pad::kButtons; setting the current state again adds no edge.
    if (button <= 0 || button > pad::kButtons || (padButtons_[button] != 0) == down) return;
    padButtons_[button] = down ? 1 : 0;
    PushEdge({InputEdge::Device::kPad, button, down});
}

// Release edges appear only for keys and buttons that were down.
void SoftwareMedia::ReleaseAllInput() {
    for (int code = 1; code < 256; ++code) SetKeyState(code, false);
    for (int button = 1; button <= pad::kButtons; ++button) SetPadButton(button, false);
    SetMouseButton(kMouseLeft | kMouseRight | kMouseMiddle, false);
}

// ---- text input ----

TextInputHandle SoftwareMedia::CreateTextInput(int maxBytes, bool cancellable) {
    // Zero or negative limits give -1. A new field starts in state 0 (editing) with empty text.
    if (maxBytes <= 0 || nextTextInput_ == INT32_MAX) return -1;
    const int h = nextTextInput_++;
    textInputs_[h] = TextInput{maxBytes, cancellable, 0, {}};
    return h;
}

int SoftwareMedia::ActivateTextInput(TextInputHandle input) {
    // -1 deactivates text entry; any other unknown handle gives -1.
    if (input != -1 && !textInputs_.count(input)) return -1;
    activeTextInput_ = input;
    return 0;
}

int SoftwareMedia::GetTextInputState(TextInputHandle input) {
    auto it = textInputs_.find(input);
    // 0 editing, 1 entered, 2 cancelled, as set by PressTextInputKey; -1 for an unknown handle.
    return it == textInputs_.end() ? -1 : it->second.state;
}

int SoftwareMedia::DrawTextInput(int, int, TextInputHandle input) {
    // The field's text is drawn by the text subsystem from GetTextInputText.
    return textInputs_.count(input) ? 0 : -1;
}

int SoftwareMedia::DrawTextInputMode(int, int) {
    // Always succeeds and draws nothing.
    return 0;
}

std::string SoftwareMedia::GetTextInputText(TextInputHandle input) {
    auto it = textInputs_.find(input);
    // An empty string for an unknown handle.
    return it == textInputs_.end() ? std::string() : it->second.text;
}

int SoftwareMedia::DeleteTextInput(TextInputHandle input) {
    // Deleting the active field leaves no field active.
    if (!textInputs_.erase(input)) return -1;
    if (activeTextInput_ == input) activeTextInput_ = -1;
    return 0;
}

void SoftwareMedia::ResetTextInputs() {
    // Also deactivates, so typing afterwards goes nowhere.
    textInputs_.clear();
    activeTextInput_ = -1;
}

// Text goes only into the active field while it is still editing. Characters that do not convert
// or convert to a control byte are skipped. Typing stops at the first character that would pass
// maxBytes: with a limit of 5 and 2 bytes held, one two-byte character fits and the next is
// refused.
void SoftwareMedia::TypeText(const std::string& utf8) {
    auto it = textInputs_.find(activeTextInput_);
    if (it == textInputs_.end() || it->second.state != 0) return;
    TextInput& in = it->second;
    // Character by character, so one that Shift_JIS cannot hold is skipped alone.
    for (size_t i = 0; i < utf8.size();) {
        // The min keeps a truncated sequence at the end of the string inside it.
        const size_t n = std::min(Utf8Length(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const auto sjis = FromUtf8(std::string_view(utf8).substr(i, n));
        i += n;
        if (!sjis || sjis->empty()) continue;
        if (static_cast<unsigned char>((*sjis)[0]) < 0x20) continue;
        if (in.text.size() + sjis->size() > static_cast<size_t>(in.maxBytes)) break;
        in.text += *sjis;
    }
}

// Enter or numpad Enter finishes the field and Escape cancels it only if it is cancellable. Once
// the state is non-zero, keys and typing are ignored.
void SoftwareMedia::PressTextInputKey(int scanCode) {
    auto it = textInputs_.find(activeTextInput_);
    if (it == textInputs_.end() || it->second.state != 0) return;
    TextInput& in = it->second;
    if (scanCode == key::kEnter || scanCode == key::kNumpadEnter) {
        in.state = 1;
    } else if (scanCode == key::kEscape && in.cancellable) {
        in.state = 2;
    } else if (scanCode == key::kBackspace && !in.text.empty()) {
        // Find where the last character starts by walking from the front.
        size_t last = 0;
        // The walk starts from the front because a Shift_JIS trail byte can look like a lead byte:
        // for "A" followed by a two-byte character, last ends at 1 and the text is cut to "A".
        for (size_t i = 0; i < in.text.size();) {
            last = i;
            i += IsSjisLeadByte(static_cast<uint8_t>(in.text[i])) ? 2 : 1;
        }
        in.text.resize(last);
    }
}

// ---- window menu ----

SoftwareMedia::MenuItem* SoftwareMedia::FindMenuItem(const std::string& caption) {
    // First match only; captions are unique because AddMenuItem refuses duplicates.
    for (auto& m : menu_) {
        if (m.caption == caption) return &m;
    }
    return nullptr;
}

// An empty parent makes a top-level item; a named parent must exist. New items are enabled with no
// pending choices.
int SoftwareMedia::AddMenuItem(const std::string& parentCaption, const std::string& caption) {
    if (caption.empty() || FindMenuItem(caption)) return -1;
    if (!parentCaption.empty() && !FindMenuItem(parentCaption)) return -1;
    menu_.push_back(MenuItem{parentCaption, caption, true, 0});
    return 0;
}

// Collects the item and its descendants breadth first, each newly found caption being searched for
// children in turn, then removes them all in one pass.
int SoftwareMedia::DeleteMenuItem(const std::string& caption) {
    if (!FindMenuItem(caption)) return -1;
    // The item goes with everything below it.
    std::vector<std::string> doomed{caption};
    for (size_t i = 0; i < doomed.size(); ++i) {
        for (const auto& m : menu_) {
            if (m.parent == doomed[i]) doomed.push_back(m.caption);
        }
    }
    std::erase_if(menu_, [&](const MenuItem& m) {
        return std::find(doomed.begin(), doomed.end(), m.caption) != doomed.end();
    });
    return 0;
}

// Each call consumes one pending choice: an item chosen twice answers true twice, then false.
bool SoftwareMedia::IsMenuItemChosen(const std::string& caption) {
    MenuItem* m = FindMenuItem(caption);
    if (!m || m->pendingChoices == 0) return false;
    --m->pendingChoices;
    return true;
}

int SoftwareMedia::SetMenuItemEnabled(const std::string& caption, int enabled) {
    MenuItem* m = FindMenuItem(caption);
    if (!m) return -1;
    // Any non-zero value enables the item.
    m->enabled = enabled != 0;
    return 0;
}

// Choices of disabled or unknown items are dropped; enabled ones accumulate until read.
void SoftwareMedia::ChooseMenuItem(const std::string& caption) {
    MenuItem* m = FindMenuItem(caption);
    if (m && m->enabled) ++m->pendingChoices;
}

// ---- time and system ----

LocalDateTime SoftwareMedia::GetLocalDateTime() {
    // tm_year counts from 1900 and tm_mon from 0, hence the corrections.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

int SoftwareMedia::OpenUrl(const std::string& url) {
    // Web addresses go to the desktop's handler as they are; anything else must name an existing
    // file, which is passed as a file URL. Nothing is ever given to a shell.
    if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) {
        // Web addresses containing a space, control byte or DEL give -1.
        for (unsigned char c : url) {
            if (c <= 0x20 || c == 0x7F) return -1;
        }
        return LaunchUrl(url);
    }
    std::error_code ec;
    const std::filesystem::path p(url);
    // The error_code overloads make filesystem errors give -1 rather than throw; only existing
    // regular files pass.
    if (url.empty() || !std::filesystem::is_regular_file(p, ec)) return -1;
    const auto abs = std::filesystem::absolute(p, ec);
    if (ec) return -1;
    return LaunchUrl("file://" + PercentEncodePath(abs.string()));
}

}  // namespace velt
