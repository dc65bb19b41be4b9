// Moving pictures of the scene: the full-screen animation of ANIM (a numbered JPEG sequence or a
// movie, chosen by the movie-type setting G52) that replaces the whole frame until it ends or is
// clicked away, and the looping background animation of BG_ANIM (a numbered JPEG sequence at
// about 30 frames per second under the sprites and the window).
//
// Numbered pictures: frame n (from 1) of a sequence with d digits is NAME + n written with d
// digits (d = 1: no leading zeros) + ".JPG". The digit count is found by looking for frame
// 10^(d-1) ("1", "10", "100", ...). Full-screen sequences are searched in the folders "VT_JPG",
// "VT_JPG2" and "VT_JPG3", background sequences in "vt_jpg"; every frame is read from the folder
// where the sequence was found.
//
// Movies are looked for as a file of the game folder, then in the folder "vt_anim", then as an
// entry of the movie archives (read in place). While a movie plays the music is paused.
//
// For the frame path: Animating() says whether anything here changes the picture over time, and
// FrameChanged() whether the picture it shows differs from the one of the last composed frame.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "game/game_state.h"
#include "platform/media_layer.h"

namespace velt {

class VariableStore;

// Where a movie's bytes are: a file, or a region of one (an archive entry).
struct MovieLocation {
    std::string path;
    int64_t offset = 0;
    int64_t size = -1;  // -1: to the end of the file
};

// What the animations need from the rest of the engine; every link may be left empty.
struct AnimationLinks {
    // A game-data path ("VT_JPG\\OP01.JPG", Shift_JIS) as a file inside the game folder.
    std::function<std::optional<std::string>(std::string_view gamePath)> gameFile;
    // An entry of the movie archives by upper-cased movie name.
    std::function<std::optional<MovieLocation>(std::string_view upperName)> archivedMovie;
    std::function<void()> stopVoiceAndEffect;
    // The sound effect of a frame animation's name, and stopping it again.
    std::function<void(const std::string& name)> playEffect;
    std::function<void()> stopEffect;
    // A movie interrupts the music; it goes on when the movie is over.
    std::function<void(bool paused)> pauseMusic;
    // Script-level error lines ("ANIM:" + name + " がない").
    std::function<void(std::string_view message)> report;
};

class Animations {
  public:
    // Frames per second of a background animation: one picture every 33 ms.
    static constexpr int kBackgroundFrameMillis = 33;
    // The pauses around deleting a finished movie.
    static constexpr int kMovieEndPauseMillis = 100;

    Animations(MediaLayer& media, VariableStore& vars, GameState& state);
    ~Animations();
    Animations(const Animations&) = delete;
    Animations& operator=(const Animations&) = delete;

    AnimationLinks& links() { return links_; }

    // ---- full screen (ANIM) ----
    // Stops the voice and the effect, then plays `name` by the movie type G52: 0 a frame
    // sequence, 1 nothing, 2 a movie. The script waits while blockingPresentation is set.
    void Play(std::string_view name);
    // A click (the caller checks S28): the movie or the sequence ends at once.
    void Stop();
    bool FrameSequenceRunning() const { return frames_.rate != 0; }
    bool MovieRunning() const { return movie_ >= 0 && !movieEnded_; }
    // Composition step for the full-screen animation: draws the current picture stretched over
    // the game screen at (x, y) and answers true while one runs (nothing else is drawn then).
    bool DrawFullScreen(int x, int y, int width, int height);
    // After a frame was composed normally: a movie that ended is put away.
    void AfterCompose();

    // ---- background (BG_ANIM) ----
    // Starts the looping background sequence (the empty name stops it) and sets the background
    // mode word; the caller starts the transition. A missing sequence is reported and leaves the
    // background as it was.
    void SetBackground(std::string_view name, bool loop);
    // Forgets the running background animation (a BG command or a scene reset replaced it).
    void StopBackground();
    // Composition of background mode 5: the current picture stretched over the game screen.
    void DrawBackground(int x, int y, int width, int height);
    // The name kept for saves; empty when none runs.
    const std::string& backgroundName() const { return background_.name; }
    bool loopFlag() const { return loop_; }

    // Every image was deleted (device loss, memory refresh): pictures are loaded again by name
    // and a running movie is reopened where it was.
    void RestoreImages();

    // ---- for the frame path ----
    bool Animating() const;
    bool FrameChanged() const;

    // For tests: the frame numbers (from 1) on screen; 0 when none.
    int fullScreenFrame() const { return frames_.rate != 0 ? frames_.index + 1 : 0; }
    int backgroundFrame() const { return background_.image >= 0 ? background_.index + 1 : 0; }
    ImageHandle movieImage() const { return movie_; }

  private:
    struct Sequence {
        std::string name;    // upper case
        std::string folder;  // with the trailing "\\"
        int digits = 0;
        int rate = 0;  // frames per second, 0 = not playing (full screen)
        int32_t start = 0;
        int index = 0;  // frame on screen, from 0
        ImageHandle image = -1;
    };

    int32_t Now();
    int S(size_t n) const;
    void Report(std::string_view message) const;
    ImageHandle LoadFrame(const Sequence& seq, int number);
    // The digit count of `upperName` in `folder` (0 when no frame 1, 10, 100, ... exists).
    int FindDigits(const std::string& folder, const std::string& upperName);
    void PlayFrames(std::string_view name);
    void PlayMovie(std::string_view name);
    ImageHandle OpenMovie(const std::string& upperName);
    void EndFrames();
    void PutMovieAway();
    int MovieVolume() const;
    int BackgroundIndexDue();

    MediaLayer& media_;
    VariableStore& vars_;
    GameState& state_;
    AnimationLinks links_;

    Sequence frames_;
    ImageHandle movie_ = -1;
    std::string movieName_;
    int32_t movieStart_ = 0;
    bool movieEnded_ = false;

    Sequence background_;
    bool loop_ = true;
};

}  // namespace velt
