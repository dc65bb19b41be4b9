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
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    int width() const;
    int height() const;
    bool hasAudio() const;
    // Frames per second as the stream declares it (0 when unknown).
    double frameRate() const;

    // Decodes the video up to movie time `millis` (from the first frame); true when another
    // picture became due. The first call always shows the first picture.
    bool AdvanceVideoTo(int64_t millis);
    // The current picture, width × height pixels 0xAARRGGBB (empty before the first picture).
    const std::vector<uint32_t>& picture() const;
    // Exchanges the picture with a buffer of the same size (no copy); false when the sizes differ.
    // The decoder overwrites the whole buffer it got with the next picture.
    bool SwapPicture(std::vector<uint32_t>& other);
    // Pictures shown so far (counts every due picture, also those that were never converted).
    int64_t picturesShown() const;
    // No picture is left and the last one's time is over at `millis`.
    bool VideoFinishedAt(int64_t millis) const;

    // Interleaved stereo samples; fewer frames than asked once the sound has ended.
    size_t ReadAudio(int16_t* out, size_t frames);
    bool audioFinished() const;

    // Back to the start; false when the stream cannot seek (the movie then counts as ended).
    bool Rewind();

    struct State;  // opaque: the FFmpeg contexts

  private:
    explicit MovieDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace velt
