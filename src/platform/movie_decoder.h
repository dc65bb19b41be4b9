// Movie files (MPEG-1/2 program or elementary streams, Ogg Theora) decoded with FFmpeg. The bytes
// come through our own reader, never a URL: a region of a file (a loose movie, or an entry inside
// an archive, read in place) or a block of memory. Only the MPEG and Ogg demuxers and the
// MPEG-1/2 video and Theora decoders (with MPEG audio, Vorbis or PCM sound) are allowed, so other
// formats are refused when the file is opened.
//
// Video is decoded on demand up to a movie time, and only the picture that is due is converted to
// 32-bit B, G, R, A. Sound is pulled separately (44.1 kHz stereo 16-bit); packets of the other
// kind read on the way wait in a bounded queue. Damage inside the stream is skipped; the movie
// simply ends where the readable data ends. Nothing here throws or aborts on bad input.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace velt {

// The decoder itself sits in a separate module beside the executable (libvelt_movie.so), loaded
// when the first movie is opened. When it is missing or cannot be loaded, every movie fails to
// open with a message saying so, and the game goes on as it does with a damaged movie.
class MovieDecoder {
  public:
    static constexpr int kAudioRate = 44100;
    static constexpr int kAudioChannels = 2;
    // Larger pictures are refused (the compositor's surface limit is far above a movie's needs).
    static constexpr int kMaxDimension = 4096;

    // `size` < 0: to the end of the file. Null with a message in `error` when the bytes are no
    // movie this decoder plays.
    static std::unique_ptr<MovieDecoder> OpenFile(const std::string& path, int64_t offset,
                                                  int64_t size, std::string* error);
    static std::unique_ptr<MovieDecoder> OpenMemory(std::vector<uint8_t> bytes, std::string* error);
    MovieDecoder() = default;
    virtual ~MovieDecoder() = default;
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool hasAudio() const = 0;
    // Frames per second as the stream declares it (0 when unknown).
    virtual double frameRate() const = 0;

    // Decodes the video up to movie time `millis` (from the first frame); true when another
    // picture became due. The first call always shows the first picture.
    virtual bool AdvanceVideoTo(int64_t millis) = 0;
    // The current picture, width × height pixels 0xAARRGGBB (empty before the first picture).
    virtual const std::vector<uint32_t>& picture() const = 0;
    // Exchanges the picture with a buffer of the same size (no copy); false when the sizes differ.
    // The decoder overwrites the whole buffer it got with the next picture.
    virtual bool SwapPicture(std::vector<uint32_t>& other) = 0;
    // Pictures shown so far (counts every due picture, also those that were never converted).
    virtual int64_t picturesShown() const = 0;
    // No picture is left and the last one's time is over at `millis`.
    virtual bool VideoFinishedAt(int64_t millis) const = 0;

    // Interleaved stereo samples; fewer frames than asked once the sound has ended.
    virtual size_t ReadAudio(int16_t* out, size_t frames) = 0;
    virtual bool audioFinished() const = 0;

    // Back to the start; false when the stream cannot seek (the movie then counts as ended).
    virtual bool Rewind() = 0;
};

// What the movie module hands out through its one exported function, kMovieModuleEntry. Engine and
// module come from the same build; the version only guards against a stale module left beside
// the executable.
inline constexpr uint32_t kMovieModuleAbi = 1;
inline constexpr char kMovieModuleFile[] = "libvelt_movie.so";
inline constexpr char kMovieModuleEntry[] = "velt_movie_module";
struct MovieModuleApi {
    uint32_t abi;
    // Both return a decoder the caller owns, or null with a message in `error`.
    MovieDecoder* (*openFile)(const std::string& path, int64_t offset, int64_t size,
                              std::string* error);
    MovieDecoder* (*openMemory)(std::vector<uint8_t>* bytes, std::string* error);
};

}  // namespace velt
