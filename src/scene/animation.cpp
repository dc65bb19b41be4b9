/*
 * Plays the full-screen animation and the looping background animation through the media layer.
 * Play picks a numbered frame sequence or a movie by G52 and sets blockingPresentation so the
 * script waits. Each composition, DrawFullScreen works out the due frame from the elapsed time, or
 * watches the movie state, and AfterCompose deletes a movie once it has ended. SetBackground loads
 * the first picture of a sequence that DrawBackground then follows by the clock, starting over
 * past its end. RestoreImages loads every picture again by name after all images were deleted;
 * each sequence holds one image at a time, deleted before the next is loaded.
 */
#include "scene/animation.h"

#include <algorithm>
#include <cstdio>

#include "base/sjis.h"
#include "script/run_states.h"
#include "script/state_words.h"
#include "script/variables.h"

namespace velt {
namespace {

// Bounds both the digit search (frame names up to "NAME10000.JPG") and the width FrameFile writes.
constexpr int kMaxDigits = 5;
constexpr const char* kFullScreenFolders[] = {"VT_JPG\\", "VT_JPG2\\", "VT_JPG3\\"};
constexpr const char* kBackgroundFolder = "vt_jpg\\";
constexpr const char* kMovieFolder = "vt_anim\\";

bool EndsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// NAME + n in `digits` digits + ".JPG".
std::string FrameFile(const std::string& name, int number, int digits) {
    char buf[32];
    // "%0*d" pads with zeros to the clamped width: name "OP", number 7 and 3 digits give
    // "OP007.JPG", 1 digit gives "OP7.JPG"; a number wider than the width is written in full.
    std::snprintf(buf, sizeof buf, "%0*d.JPG", std::clamp(digits, 1, kMaxDigits), number);
    return name + buf;
}

}  // namespace

Animations::Animations(MediaLayer& media, VariableStore& vars, GameState& state)
    : media_(media), vars_(vars), state_(state) {}

Animations::~Animations() = default;

int32_t Animations::Now() {
    return media_.GetMillis();
}

int Animations::S(size_t n) const {
    return vars_.S(n);
}

void Animations::Report(std::string_view message) const {
    if (links_.report) links_.report(message);
}

ImageHandle Animations::LoadFrame(const Sequence& seq, int number) {
    if (!links_.gameFile) return -1;
    const auto path = links_.gameFile(seq.folder + FrameFile(seq.name, number, seq.digits));
    // -1 both when no link is set and when the file is absent; callers treat any negative handle
    // as no picture.
    return path ? media_.LoadImageFile(*path) : -1;
}

int Animations::FindDigits(const std::string& folder, const std::string& upperName) {
    if (!links_.gameFile) return 0;
    int power = 1;
    // Frame 10^(d-1) written with d digits has no leading zero, so finding "OP100.JPG" first at d
    // = 3 means a three-digit sequence.
    for (int d = 1; d <= kMaxDigits; ++d, power *= 10) {
        if (links_.gameFile(folder + upperName + std::to_string(power) + ".JPG")) return d;
    }
    return 0;
}

// ---- full screen ----

void Animations::Play(std::string_view name) {
    if (links_.stopVoiceAndEffect) links_.stopVoiceAndEffect();
    // A new animation replaces one that still runs.
    if (frames_.rate != 0) EndFrames();
    if (movie_ >= 0) PutMovieAway();
    // Any other movie type than 0 and 2 plays nothing and does not block the script.
    switch (vars_.G(gword::kMovieType)) {
        case 0:
            PlayFrames(name);
            break;
        case 2:
            PlayMovie(name);
            break;
        default:
            break;  // 1: nothing plays
    }
}

void Animations::PlayFrames(std::string_view rawName) {
    // Cut at the first '.', so "op01.mpg" becomes "OP01".
    std::string name = SjisUpper(rawName.substr(0, rawName.find('.')));
    if (EndsWith(name, ".MPG")) name.resize(name.size() - 4);
    if (name.empty()) return;
    Sequence seq;
    seq.name = name;
    // The folders are tried in order and the first holding a frame of the sequence is kept for all
    // its frames.
    for (const char* folder : kFullScreenFolders) {
        seq.digits = FindDigits(folder, name);
        if (seq.digits == 0) continue;
        seq.folder = folder;
        break;
    }
    if (seq.digits == 0) {
        Report("ANIM:" + name + " がない");
        return;
    }
    seq.image = LoadFrame(seq, 1);
    // A first frame that cannot be loaded leaves nothing playing and the script unblocked.
    if (seq.image < 0) return;
    // An animation-rate word of 0 stands for 30 frames per second.
    seq.rate = S(sword::kAnimationRate) != 0 ? S(sword::kAnimationRate) : 30;
    seq.start = Now();
    seq.index = 0;
    // From here rate != 0 marks the full-screen sequence as running.
    frames_ = std::move(seq);
    if (links_.playEffect) links_.playEffect(name);
    state_.blockingPresentation = presentation::kMovie;
}

void Animations::EndFrames() {
    if (frames_.image >= 0) media_.DeleteImage(frames_.image);
    frames_ = {};
    state_.blockingPresentation = presentation::kNone;
    if (links_.stopEffect) links_.stopEffect();
}

int Animations::MovieVolume() const {
    // The product of master and effect volume ranges 0 to 65025; below 2048 the movie is silent.
    // Otherwise 6280 + 120 * (p >> 11): p = 2048 gives 6400, p = 65025 gives 31 steps, exactly
    // 10000, the cap.
    const int64_t p = int64_t{std::clamp(vars_.G(gword::kMasterVolume), 0, 255)} *
                      std::clamp(vars_.G(gword::kEffectVolume), 0, 255);
    if (p < 2048) return 0;
    return static_cast<int>(std::min<int64_t>(10000, 6280 + 120 * (p >> 11)));
}

ImageHandle Animations::OpenMovie(const std::string& upper) {
    MovieLocation where;
    std::optional<std::string> file;
    if (links_.gameFile) {
        file = links_.gameFile(upper);
        // The plain game path is tried before the movie folder.
        if (!file) file = links_.gameFile(kMovieFolder + upper);
    }
    if (file) {
        where.path = *file;
    } else if (links_.archivedMovie) {
        auto entry = links_.archivedMovie(upper);
        if (!entry) return -1;
        where = *entry;
    } else {
        return -1;
    }
    // An archive entry is read in place through its offset and size; a plain file keeps size -1,
    // to the end.
    return media_.OpenMovieImage(where.path, where.offset, where.size);
}

void Animations::PlayMovie(std::string_view rawName) {
    std::string name(rawName);
    // A name without extension gets ".ogv" before upper-casing, so "op" opens "OP.OGV".
    if (name.find('.') == std::string::npos) name += ".ogv";
    name = SjisUpper(name);
    movie_ = OpenMovie(name);
    if (movie_ < 0) {
        // The script goes on; the reason is in the log.
        Report("ANIM:" + name + " がない");
        return;
    }
    movieName_ = name;
    // Kept so RestoreImages can seek a reopened movie to where it would be now.
    movieStart_ = Now();
    movieEnded_ = false;
    media_.SetMovieImageVolume(movie_, MovieVolume());
    if (links_.pauseMusic) links_.pauseMusic(true);
    state_.blockingPresentation = presentation::kMovie;
    media_.PlayMovieImage(movie_);
}

void Animations::PutMovieAway() {
    // The movie image is deleted between two pauses before the music resumes.
    media_.Sleep(kMovieEndPauseMillis);
    media_.DeleteImage(movie_);
    movie_ = -1;
    movieName_.clear();
    movieEnded_ = false;
    media_.Sleep(kMovieEndPauseMillis);
    if (links_.pauseMusic) links_.pauseMusic(false);
}

void Animations::Stop() {
    // A movie that already ended is not handled here; AfterCompose puts it away.
    if (movie_ >= 0 && !movieEnded_) {
        media_.PauseMovieImage(movie_);
        PutMovieAway();
        state_.blockingPresentation = presentation::kNone;
    } else if (frames_.rate != 0) {
        EndFrames();
    }
}

bool Animations::DrawFullScreen(int x, int y, int width, int height) {
    if (frames_.rate != 0) {
        // 64-bit so the product cannot overflow: at 30 frames per second, 1000 ms after the start
        // n = 30 and frame 31 is due. Frames between two compositions are skipped, never loaded.
        const int n = static_cast<int>(int64_t{Now() - frames_.start} * frames_.rate / 1000);
        if (n != frames_.index) {
            if (frames_.image >= 0) media_.DeleteImage(frames_.image);
            frames_.image = LoadFrame(frames_, n + 1);
            frames_.index = n;
            // The first frame number with no file ends the sequence; this is how its length is
            // found.
            if (frames_.image < 0) {
                EndFrames();
                return false;
            }
        }
        media_.DrawImageStretched(x, y, x + width, y + height, frames_.image, false);
        return true;
    }
    if (movie_ >= 0 && !movieEnded_) {
        // Any state other than 1 counts as ended: the movie is paused, the script released, and
        // its last picture is still drawn this frame.
        if (media_.GetMovieImageState(movie_) != 1) {
            media_.PauseMovieImage(movie_);
            movieEnded_ = true;
            state_.blockingPresentation = presentation::kNone;
        }
        media_.DrawImageStretched(x, y, x + width, y + height, movie_, false);
        return true;
    }
    return false;
}

void Animations::AfterCompose() {
    // Deleted only after a normal composition, so the ended movie's picture was shown until then.
    if (movie_ >= 0 && movieEnded_) PutMovieAway();
}

// ---- background ----

void Animations::SetBackground(std::string_view rawName, bool loop) {
    loop_ = loop;
    if (rawName.empty()) {
        StopBackground();
        vars_.SetS(sword::kBgMode, 0);
        return;
    }
    Sequence seq;
    seq.name = SjisUpper(rawName);
    seq.folder = kBackgroundFolder;
    seq.digits = FindDigits(seq.folder, seq.name);
    if (seq.digits == 0) {
        Report("ANIM:" + seq.name + " がない");
        return;
    }
    seq.image = LoadFrame(seq, 1);
    // The old picture is deleted only once the new first frame loaded, so a failure keeps the old
    // background.
    if (seq.image < 0) return;
    if (background_.image >= 0) media_.DeleteImage(background_.image);
    seq.start = Now();
    background_ = std::move(seq);
    // Background mode 5 routes DrawBackground in the scene to this animation.
    vars_.SetS(sword::kBgMode, 5);
}

void Animations::StopBackground() {
    if (background_.image >= 0) media_.DeleteImage(background_.image);
    background_ = {};
}

int Animations::BackgroundIndexDue() {
    // One picture per 33 ms: 100 ms after the start index 3, frame 4, is due.
    return static_cast<int>((Now() - background_.start) / kBackgroundFrameMillis);
}

void Animations::DrawBackground(int x, int y, int width, int height) {
    if (background_.name.empty()) return;
    const int n = BackgroundIndexDue();
    // A missing image is reloaded even when the index is unchanged, as after a failed load.
    if (n != background_.index || background_.image < 0) {
        if (background_.image >= 0) media_.DeleteImage(background_.image);
        background_.image = LoadFrame(background_, n + 1);
        background_.index = n;
        if (background_.image < 0) {
            // Past the last picture: from the first one again.
            background_.start = Now();
            background_.index = 0;
            background_.image = LoadFrame(background_, 1);
        }
    }
    // When even the first frame is missing nothing is drawn this time.
    if (background_.image >= 0)
        media_.DrawImageStretched(x, y, x + width, y + height, background_.image, false);
}

// ---- images after a loss ----

void Animations::RestoreImages() {
    // Every image is gone already; only the handles are forgotten here.
    if (frames_.rate != 0) {
        // The frame on screen is loaded again; its start time is kept, so the timing goes on
        // unchanged.
        frames_.image = LoadFrame(frames_, frames_.index + 1);
        if (frames_.image < 0) EndFrames();
    }
    if (!background_.name.empty()) {
        // Restarted by its name, from the first picture.
        const std::string name = background_.name;
        background_.image = -1;
        background_ = {};
        // SetBackground starts its clock again and sets mode word 5 anew.
        SetBackground(name, loop_);
    }
    if (movie_ >= 0) {
        movie_ = -1;
        // An ended movie is not reopened; the music resumes as PutMovieAway would have done.
        if (movieEnded_) {
            movieEnded_ = false;
            if (links_.pauseMusic) links_.pauseMusic(false);
        } else if (!movieName_.empty()) {
            movie_ = OpenMovie(movieName_);
            if (movie_ >= 0) {
                media_.SetMovieImageVolume(movie_, MovieVolume());
                // Seeks by the elapsed time, so a movie 4000 ms in goes on at 4000 ms.
                media_.SeekMovieImage(movie_, std::max(0, Now() - movieStart_));
                media_.PlayMovieImage(movie_);
            } else {
                // A movie that cannot be reopened releases the script and the music.
                state_.blockingPresentation = presentation::kNone;
                if (links_.pauseMusic) links_.pauseMusic(false);
            }
        }
    }
}

// ---- frame path ----

bool Animations::Animating() const {
    return frames_.rate != 0 || (movie_ >= 0 && !movieEnded_) || !background_.name.empty();
}

bool Animations::FrameChanged() const {
    // Now() is not const; the cast lets this const query read the clock.
    auto* self = const_cast<Animations*>(this);
    if (frames_.rate != 0 &&
        int64_t{self->Now() - frames_.start} * frames_.rate / 1000 != frames_.index)
        return true;
    if (!background_.name.empty() && self->BackgroundIndexDue() != background_.index) return true;
    // A playing movie may bring a picture at any time; an ended one is put away next frame.
    return movie_ >= 0;
}

}  // namespace velt
