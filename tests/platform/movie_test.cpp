// Movies: the decoder on the demo's two committed movies (MPEG-1 and Ogg Theora), damaged and
// foreign bytes, and movie images of the headless media layer on the virtual clock, whose
// pictures must be the decoder's own pictures of that time and whose sound reaches the mixer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "platform/audio_wav.h"
#include "platform/headless_media.h"
#include "platform/movie_decoder.h"
#include "support/temp_dir.h"

namespace velt {
namespace {

namespace fs = std::filesystem;

const std::string kMovies = std::string(VELT_SOURCE_DIR) + "/games/demo/movies/";

std::vector<uint8_t> Bytes(const std::string& path) {
    auto b = ReadWholeFile(path);
    return b ? *b : std::vector<uint8_t>{};
}

class MovieFormats : public ::testing::TestWithParam<const char*> {
  protected:
    std::string path() const { return kMovies + GetParam(); }
};

// The picture at each time is the last one due; sound comes to the end of the movie.
TEST_P(MovieFormats, DecodesPicturesInTimeAndSoundToTheEnd) {
    std::string error;
    auto d = MovieDecoder::OpenFile(path(), 0, -1, &error);
    ASSERT_TRUE(d) << error;
    EXPECT_EQ(d->width(), 800);
    EXPECT_EQ(d->height(), 600);
    EXPECT_NEAR(d->frameRate(), 24.0, 0.01);
    ASSERT_TRUE(d->hasAudio());

    EXPECT_TRUE(d->AdvanceVideoTo(0));
    EXPECT_EQ(d->picturesShown(), 1);
    EXPECT_FALSE(d->AdvanceVideoTo(20));  // the second picture is due at 41.7 ms
    EXPECT_TRUE(d->AdvanceVideoTo(1000));
    EXPECT_EQ(d->picturesShown(), 25);  // pictures at 0, 41.7, ..., 1000 ms
    // Not black: the sky is blue.
    const uint32_t px = d->picture()[static_cast<size_t>(300) * 800 + 400];
    EXPECT_EQ(px >> 24, 0xFFu);
    EXPECT_GT(px & 0xFF, 40u);

    EXPECT_FALSE(d->VideoFinishedAt(2000));
    d->AdvanceVideoTo(10000);
    EXPECT_EQ(d->picturesShown(), 72);  // three seconds at 24 per second
    EXPECT_TRUE(d->VideoFinishedAt(10000));

    std::vector<int16_t> pcm(44100 * 2 * 4);
    const size_t frames = d->ReadAudio(pcm.data(), 44100 * 4);
    EXPECT_NEAR(static_cast<double>(frames), 3.0 * 44100, 0.1 * 44100);
    int peak = 0;
    for (size_t i = 0; i < frames * 2; ++i) peak = std::max(peak, std::abs(int{pcm[i]}));
    EXPECT_GT(peak, 800);
    EXPECT_TRUE(d->audioFinished());

    // Back to the start: the same first picture again.
    auto fresh = MovieDecoder::OpenFile(path(), 0, -1, &error);
    ASSERT_TRUE(fresh);
    fresh->AdvanceVideoTo(0);
    ASSERT_TRUE(d->Rewind());
    EXPECT_TRUE(d->AdvanceVideoTo(0));
    EXPECT_EQ(d->picture(), fresh->picture());
}

// A movie stored inside a larger file (an archive entry) is read in place from its region.
TEST_P(MovieFormats, ReadsAMovieInsideALargerFile) {
    TempDir dir;
    const auto movie = Bytes(path());
    std::vector<uint8_t> packed(777 + movie.size() + 500, 0xA5);
    std::fill(packed.begin(), packed.begin() + 777, 0x5A);
    std::copy(movie.begin(), movie.end(), packed.begin() + 777);
    const fs::path file = dir.path() / "pack.vlt";
    ASSERT_TRUE(WriteFileAtomically(file, packed));
    std::string error;
    auto inside =
        MovieDecoder::OpenFile(file.string(), 777, static_cast<int64_t>(movie.size()), &error);
    ASSERT_TRUE(inside) << error;
    auto alone = MovieDecoder::OpenMemory(movie, &error);
    ASSERT_TRUE(alone) << error;
    inside->AdvanceVideoTo(2000);
    alone->AdvanceVideoTo(2000);
    EXPECT_EQ(inside->picture(), alone->picture());
}

// Cut in the middle, a movie plays what is there and then ends; bytes mangled inside the stream
// are skipped.
TEST_P(MovieFormats, DamagedMovieEndsWhereTheDataEnds) {
    auto movie = Bytes(path());
    std::vector<uint8_t> half(movie.begin(), movie.begin() + static_cast<long>(movie.size() / 2));
    std::string error;
    auto d = MovieDecoder::OpenMemory(half, &error);
    ASSERT_TRUE(d) << error;
    d->AdvanceVideoTo(60000);
    EXPECT_GT(d->picturesShown(), 5);
    EXPECT_LT(d->picturesShown(), 72);
    EXPECT_TRUE(d->VideoFinishedAt(60000));
    std::vector<int16_t> pcm(44100 * 2 * 4);
    EXPECT_LT(d->ReadAudio(pcm.data(), 44100 * 4), size_t{3 * 44100});
    EXPECT_TRUE(d->audioFinished());

    for (size_t i = movie.size() / 3; i < movie.size(); i += 997) movie[i] ^= 0x55;
    auto mangled = MovieDecoder::OpenMemory(movie, &error);
    ASSERT_TRUE(mangled) << error;
    mangled->AdvanceVideoTo(60000);
    EXPECT_TRUE(mangled->VideoFinishedAt(60000));
}

INSTANTIATE_TEST_SUITE_P(Demo, MovieFormats, ::testing::Values("OPENING.mpg", "OPENING.ogv"));

TEST(MovieDecoder, RefusesWhatIsNoPlayableMovie) {
    std::string error;
    std::vector<uint8_t> garbage(20000);
    uint32_t x = 12345;
    for (uint8_t& b : garbage) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
    EXPECT_FALSE(MovieDecoder::OpenMemory(garbage, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(MovieDecoder::OpenMemory({}, &error));
    // A sound file alone is no movie.
    EXPECT_FALSE(MovieDecoder::OpenMemory(
        Bytes(std::string(VELT_SOURCE_DIR) + "/games/demo/effects/CHIME.ogg"), &error));
    EXPECT_FALSE(MovieDecoder::OpenFile("/nonexistent/OPENING.mpg", 0, -1, &error));
    EXPECT_FALSE(MovieDecoder::OpenFile(kMovies + "OPENING.mpg", 1 << 30, 100, &error));
}

// Headless, the movie image shows the decoder's picture of the virtual time, pauses with the
// clock held, ends, and its sound is mixed into the output.
TEST(MovieImage, FollowsTheVirtualClockAndPlaysItsSound) {
    TempDir dir;
    HeadlessMedia media;
    media.SetScreenMode(800, 600, 32, 60);
    ASSERT_EQ(media.MediaInit(), 0);
    const std::string wav = (dir.path() / "out.wav").string();
    ASSERT_TRUE(media.mixer().OpenWavSink(wav));

    const std::string path = kMovies + "OPENING.mpg";
    const ImageHandle movie = media.OpenMovieImage(path, 0, -1);
    ASSERT_GE(movie, 0);
    EXPECT_EQ(media.GetMovieImageState(movie), 0);  // opened paused
    std::string error;
    auto reference = MovieDecoder::OpenFile(path, 0, -1, &error);
    ASSERT_TRUE(reference);

    ASSERT_EQ(media.PlayMovieImage(movie), 0);
    for (int ms : {0, 16, 500, 1008}) {
        while (media.GetMillis() < ms) media.AdvanceClock(16);
        media.DrawImageStretched(0, 0, 800, 600, movie, false);
        reference->AdvanceVideoTo(media.GetMillis());
        EXPECT_EQ(media.BackBuffer().pixels, reference->picture()) << ms;
        EXPECT_EQ(media.GetMovieImageState(movie), 1);
    }
    // Paused, the clock runs on but the picture stays.
    media.PauseMovieImage(movie);
    const std::vector<uint32_t> held = media.ImageSurface(movie)->pixels;
    media.AdvanceClock(500);
    media.DrawImageStretched(0, 0, 800, 600, movie, false);
    EXPECT_EQ(media.BackBuffer().pixels, held);
    EXPECT_EQ(media.GetMovieImageState(movie), 0);

    media.PlayMovieImage(movie);
    for (int i = 0; i < 200 && media.GetMovieImageState(movie) == 1; ++i) media.AdvanceClock(16);
    EXPECT_EQ(media.GetMovieImageState(movie), 0);
    EXPECT_LT(media.GetMillis(), 4000);
    media.mixer().CloseWavSink();

    // The rewound movie starts over from its first picture.
    ASSERT_EQ(media.SeekMovieImage(movie, 0), 0);
    auto first = MovieDecoder::OpenFile(path, 0, -1, &error);
    first->AdvanceVideoTo(0);
    EXPECT_EQ(media.ImageSurface(movie)->pixels, first->picture());
    EXPECT_EQ(media.DeleteImage(movie), 0);
    EXPECT_EQ(media.GetMovieImageState(movie), -1);

    // The tone is in the output from the start of the movie, louder than silence.
    PcmAudio pcm;
    const auto bytes = ReadWholeFile(wav);
    ASSERT_TRUE(bytes && ParseWav(*bytes, &pcm, &error)) << error;
    auto peakBetween = [&](double from, double to) {
        int peak = 0;
        for (size_t i = static_cast<size_t>(from * 44100) * 2;
             i < std::min(pcm.samples.size(), static_cast<size_t>(to * 44100) * 2); ++i)
            peak = std::max(peak, std::abs(int{pcm.samples[i]}));
        return peak;
    };
    EXPECT_GT(peakBetween(0.1, 1.0), 800);
    EXPECT_GT(peakBetween(2.0, 2.5), 800);
}

TEST(MovieImage, VolumeZeroIsSilent) {
    TempDir dir;
    HeadlessMedia media;
    media.SetScreenMode(800, 600, 32, 60);
    ASSERT_EQ(media.MediaInit(), 0);
    const std::string wav = (dir.path() / "out.wav").string();
    ASSERT_TRUE(media.mixer().OpenWavSink(wav));
    const ImageHandle movie = media.OpenMovieImage(kMovies + "OPENING.ogv", 0, -1);
    ASSERT_GE(movie, 0);
    media.SetMovieImageVolume(movie, 0);
    media.PlayMovieImage(movie);
    media.AdvanceClock(1000);
    media.mixer().CloseWavSink();
    PcmAudio pcm;
    std::string error;
    const auto bytes = ReadWholeFile(wav);
    ASSERT_TRUE(bytes && ParseWav(*bytes, &pcm, &error)) << error;
    ASSERT_FALSE(pcm.samples.empty());
    EXPECT_TRUE(
        std::all_of(pcm.samples.begin(), pcm.samples.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace velt
