/*
 * Opens an MPEG-1/2 or Ogg movie through libavformat, using custom I/O over a file region or a
 * memory buffer. It decodes the video to opaque BGRA pictures and the audio to interleaved 16-bit
 * samples at kAudioRate with kAudioChannels. OpenSource builds a MovieState that holds every
 * library context, and FfmpegMovieDecoder wraps it. One demuxer feeds both streams: packets read
 * for the stream that is not being decoded wait in its bounded queue. AdvanceVideoTo and ReadAudio
 * pull frames on demand, and Rewind seeks back and resets all decode state.
 */
#include "platform/movie/ffmpeg_movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

namespace velt {
namespace {

// Size of the buffer AVIO reads through; ~MovieState frees it through io->buffer.
constexpr int kIoBufferSize = 32 * 1024;
// Packets of one kind read while looking for the other; the oldest go beyond this.
constexpr size_t kMaxQueuedPackets = 1024;
// Limit of 1 MiB on the bytes libavformat may read while detecting the format.
constexpr int64_t kProbeBytes = 1 << 20;

// The bytes of the movie: a region of an open file, or memory.
struct ByteSource {
    // Set for file sources, whose bytes are read at base + pos; null means memory holds the bytes.
    std::FILE* file = nullptr;
    int64_t base = 0;
    std::vector<uint8_t> memory;
    // size is the length of the movie region and pos the read position in it, kept within 0..size.
    int64_t size = 0;
    int64_t pos = 0;

    ~ByteSource() {
        if (file) std::fclose(file);
    }
};

// AVIO read callback: copies up to `wanted` bytes from pos, never past size, and advances pos by
// what was actually read. Zero bytes is reported as AVERROR_EOF, which ends demuxing.
int ReadBytes(void* opaque, uint8_t* buf, int wanted) {
    auto* src = static_cast<ByteSource*>(opaque);
    const int64_t left = src->size - src->pos;
    if (left <= 0 || wanted <= 0) return AVERROR_EOF;
    const size_t n = static_cast<size_t>(std::min<int64_t>(wanted, left));
    size_t got = 0;
    if (src->file) {
        // The file is seeked on every read because pos is the only position of record; SeekBytes
        // never touches the file.
        if (fseeko(src->file, static_cast<off_t>(src->base + src->pos), SEEK_SET) != 0)
            return AVERROR(EIO);
        got = std::fread(buf, 1, n, src->file);
    } else {
        std::memcpy(buf, src->memory.data() + src->pos, n);
        got = n;
    }
    if (got == 0) return AVERROR_EOF;
    src->pos += static_cast<int64_t>(got);
    return static_cast<int>(got);
}

// AVIO seek callback: AVSEEK_SIZE asks for the length, and other requests compute the new position
// from 0, pos or size. Targets outside 0..size are refused. For example, on a 100-byte region
// SEEK_END with -10 moves to 90, while +10 fails.
int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
    auto* src = static_cast<ByteSource*>(opaque);
    if (whence & AVSEEK_SIZE) return src->size;
    // AVSEEK_FORCE is a hint and is dropped so that the comparisons below see a plain whence
    // value.
    whence &= ~AVSEEK_FORCE;
    int64_t from = 0;
    if (whence == SEEK_CUR) {
        from = src->pos;
    } else if (whence == SEEK_END) {
        from = src->size;
    } else if (whence != SEEK_SET) {
        return AVERROR(EINVAL);
    }
    // Checks the sum against overflow before the addition is made.
    if ((offset > 0 && from > INT64_MAX - offset)) return AVERROR(EINVAL);
    const int64_t to = from + offset;
    if (to < 0 || to > src->size) return AVERROR(EINVAL);
    src->pos = to;
    return to;
}

// OpenSource checks the chosen video stream against this list as well as against the codec
// whitelist.
bool VideoCodecAllowed(AVCodecID id) {
    return id == AV_CODEC_ID_MPEG1VIDEO || id == AV_CODEC_ID_MPEG2VIDEO || id == AV_CODEC_ID_THEORA;
}

bool AudioCodecAllowed(AVCodecID id) {
    return id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3 ||
           id == AV_CODEC_ID_VORBIS || id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S16BE;
}

std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Frees every queued packet and leaves the queue empty.
void FreePackets(std::deque<AVPacket*>& q) {
    for (AVPacket* p : q) av_packet_free(&p);
    q.clear();
}

}  // namespace

// All library state of one open movie. The destructor frees it so that nothing outlives what it
// reads from.
struct MovieState {
    std::unique_ptr<ByteSource> source;
    AVIOContext* io = nullptr;
    AVFormatContext* fmt = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    // -1 when the movie has no such stream or its decoder was not opened.
    int videoIndex = -1, audioIndex = -1;
    AVRational videoTimeBase{1, 1000};
    // The timestamp taken as time zero: the stream's start_time, or otherwise the first timestamp
    // seen.
    int64_t startPts = AV_NOPTS_VALUE;
    int width = 0, height = 0;
    double rate = 0;
    // The assumed duration of a frame. It dates frames that have no timestamp and tells when the
    // last picture has run out. It is derived from the rate only for rates of 1 to 240 fps.
    int64_t frameMillis = 33;

    std::deque<AVPacket*> videoQueue, audioQueue;
    bool demuxEnded = false;
    bool videoFlushSent = false, videoDone = false;
    bool audioFlushSent = false, audioDone = false, swrFlushed = false;

    AVFrame* pending = nullptr;  // decoded, not yet due
    int64_t pendingMillis = 0;
    int64_t lastMillis = 0;  // time of the picture on screen
    int64_t lastPts = AV_NOPTS_VALUE;
    // True until a picture has been taken after open or Rewind; that first picture is shown
    // whatever time is asked for.
    bool showFirst = true;
    // Pictures taken since opening; Rewind leaves this count as it is.
    int64_t shown = 0;
    std::vector<uint32_t> picture;
    SwsContext* sws = nullptr;

    SwrContext* swr = nullptr;
    AVChannelLayout swrInLayout{};
    int swrInFormat = -1, swrInRate = 0;
    // Interleaved resampled samples; fifoPos indexes the first one not yet read.
    std::vector<int16_t> fifo;
    size_t fifoPos = 0;

    // avio_context_free leaves the buffer it was given, so io->buffer is freed first.
    ~MovieState() {
        FreePackets(videoQueue);
        FreePackets(audioQueue);
        av_frame_free(&pending);
        sws_freeContext(sws);
        swr_free(&swr);
        av_channel_layout_uninit(&swrInLayout);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (fmt) avformat_close_input(&fmt);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Reads packets until one of the wanted stream is queued; false at the end of the data.
    bool ReadPacketFor(std::deque<AVPacket*>& wanted) {
        // Packets of the other stream read meanwhile are kept for later. A full queue drops its
        // oldest packet, so each queue holds at most kMaxQueuedPackets.
        while (wanted.empty()) {
            if (demuxEnded) return false;
            AVPacket* p = av_packet_alloc();
            // Any read failure, not only the end of the data, ends demuxing until Rewind.
            if (!p || av_read_frame(fmt, p) < 0) {
                av_packet_free(&p);
                demuxEnded = true;
                return false;
            }
            // Audio packets are queued only when an audio decoder was opened; all others are
            // freed.
            std::deque<AVPacket*>* q = p->stream_index == videoIndex            ? &videoQueue
                                       : audio && p->stream_index == audioIndex ? &audioQueue
                                                                                : nullptr;
            if (!q) {
                av_packet_free(&p);
                continue;
            }
            if (q->size() >= kMaxQueuedPackets) {
                av_packet_free(&q->front());
                q->pop_front();
            }
            q->push_back(p);
        }
        return true;
    }

    // The next decoded frame of a stream, or false once the stream has no more.
    bool NextFrame(AVCodecContext* ctx, std::deque<AVPacket*>& queue, bool& flushSent, bool& done,
                   AVFrame* frame) {
        // Send/receive loop: on EAGAIN the next queued packet is fed. When the data runs out, one
        // null packet is sent to drain the decoder, and running out a second time ends the stream.
        // Any other receive error also marks the stream done.
        while (!done) {
            const int r = avcodec_receive_frame(ctx, frame);
            if (r == 0) return true;
            if (r != AVERROR(EAGAIN)) break;
            if (!ReadPacketFor(queue)) {
                if (flushSent) break;
                avcodec_send_packet(ctx, nullptr);
                flushSent = true;
                continue;
            }
            AVPacket* p = queue.front();
            queue.pop_front();
            // A damaged packet is skipped; the decoder conceals what it can.
            avcodec_send_packet(ctx, p);
            av_packet_free(&p);
        }
        done = true;
        return false;
    }

    // Milliseconds from startPts, derived from the frame's timestamp. For example, with a 1/90000
    // time base, pts 180000 above a start of 90000 gives 1000. A frame without any timestamp is
    // dated one frame after the last picture shown.
    int64_t FrameMillis(const AVFrame* f) {
        int64_t pts = f->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = f->pts;
        int64_t ms;
        if (pts == AV_NOPTS_VALUE) {
            ms = lastMillis + frameMillis;
        } else {
            if (startPts == AV_NOPTS_VALUE) startPts = pts;
            ms = av_rescale_q(pts - startPts, videoTimeBase, AVRational{1, 1000});
        }
        // Pictures never go back in time, whatever the stream says.
        return std::max<int64_t>(ms, shown > 0 && !showFirst ? lastMillis : 0);
    }

    // Scales a frame of any format and size to width x height BGRA in picture, reusing the cached
    // scaler while the parameters match, and then makes every pixel opaque. Frames without a size
    // leave picture unchanged.
    void Convert(const AVFrame* f) {
        if (f->width <= 0 || f->height <= 0) return;
        sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format),
                                   width, height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                   nullptr);
        if (!sws) return;
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(picture.data()), nullptr, nullptr, nullptr};
        int dstStride[4] = {width * 4, 0, 0, 0};
        sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        for (uint32_t& p : picture) p |= 0xFF000000u;
    }

    // Keeps the resampler while the format, rate and layout match the previous frame. Otherwise it
    // builds one converting to S16 at kAudioRate with the default layout for kAudioChannels. An
    // unspecified layout is replaced by the default layout for its channel count, at least one.
    bool SetUpResampler(const AVFrame* f) {
        if (swr && swrInFormat == f->format && swrInRate == f->sample_rate &&
            av_channel_layout_compare(&swrInLayout, &f->ch_layout) == 0)
            return true;
        swr_free(&swr);
        av_channel_layout_uninit(&swrInLayout);
        AVChannelLayout in{};
        if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0) {
            av_channel_layout_default(&in, std::max(1, f->ch_layout.nb_channels));
        } else if (av_channel_layout_copy(&in, &f->ch_layout) < 0) {
            return false;
        }
        AVChannelLayout out{};
        av_channel_layout_default(&out, MovieDecoder::kAudioChannels);
        const int r =
            swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_S16, MovieDecoder::kAudioRate, &in,
                                static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&out);
        if (r < 0 || !swr || swr_init(swr) < 0) {
            av_channel_layout_uninit(&in);
            swr_free(&swr);
            return false;
        }
        // The frame's own layout is stored, not the defaulted one, so the next frame with the same
        // unspecified layout matches the check above.
        av_channel_layout_copy(&swrInLayout, &f->ch_layout);
        av_channel_layout_uninit(&in);
        swrInFormat = f->format;
        swrInRate = f->sample_rate;
        return true;
    }

    // Appends converted samples of `f` (or the resampler's tail when null) to the fifo.
    void Resample(const AVFrame* f) {
        if (!swr) return;
        const int inCount = f ? f->nb_samples : 0;
        const int outMax = swr_get_out_samples(swr, inCount);
        if (outMax <= 0) return;
        const size_t at = fifo.size();
        fifo.resize(at + static_cast<size_t>(outMax) * MovieDecoder::kAudioChannels);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(fifo.data() + at)};
        const int got = swr_convert(
            swr, out, outMax, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, inCount);
        fifo.resize(at + static_cast<size_t>(std::max(got, 0)) * MovieDecoder::kAudioChannels);
    }

    // Decodes sound until some samples are in the fifo; false when none are left.
    bool DecodeAudio() {
        AVFrame* f = av_frame_alloc();
        if (!f) return false;
        bool any = false;
        while (!any) {
            if (!NextFrame(audio, audioQueue, audioFlushSent, audioDone, f)) {
                if (!swrFlushed) {
                    swrFlushed = true;
                    Resample(nullptr);
                    any = fifo.size() > fifoPos;
                }
                break;
            }
            // Frames with no samples, no rate or a rate above 384 kHz are dropped, as are frames
            // whose resampler cannot be built.
            if (f->nb_samples > 0 && f->sample_rate > 0 && f->sample_rate <= 384000 &&
                SetUpResampler(f))
                Resample(f);
            av_frame_unref(f);
            any = fifo.size() > fifoPos;
        }
        av_frame_free(&f);
        return any;
    }
};

// MovieDecoder over one MovieState that it owns.
class FfmpegMovieDecoder final : public MovieDecoder {
  public:
    explicit FfmpegMovieDecoder(std::unique_ptr<MovieState> state) : s_(std::move(state)) {}

    int width() const override;
    int height() const override;
    bool hasAudio() const override;
    double frameRate() const override;
    bool AdvanceVideoTo(int64_t millis) override;
    const std::vector<uint32_t>& picture() const override;
    bool SwapPicture(std::vector<uint32_t>& other) override;
    int64_t picturesShown() const override;
    bool VideoFinishedAt(int64_t millis) const override;
    size_t ReadAudio(int16_t* out, size_t frames) override;
    bool audioFinished() const override;
    bool Rewind() override;

  private:
    std::unique_ptr<MovieState> s_;
};

namespace {

// Builds the whole decoding state. Every failure returns null with a reason in error, and whatever
// was already built is freed with s.
std::unique_ptr<MovieState> OpenSource(std::unique_ptr<ByteSource> source, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // Damage is reported by what the player sees (the movie ends), not by the libraries' lines.
    av_log_set_level(AV_LOG_QUIET);
    auto s = std::make_unique<MovieState>();
    s->source = std::move(source);
    auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferSize));
    if (!buffer) return fail("out of memory");
    s->io = avio_alloc_context(buffer, kIoBufferSize, 0, s->source.get(), ReadBytes, nullptr,
                               SeekBytes);
    // The buffer belongs to no context yet, so it is freed here.
    if (!s->io) {
        av_free(buffer);
        return fail("out of memory");
    }
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) return fail("out of memory");
    fmt->pb = s->io;
    // AVFMT_FLAG_CUSTOM_IO keeps libavformat from closing pb, which ~MovieState frees itself.
    fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    fmt->probesize = kProbeBytes;
    // These whitelists limit probing and decoder lookup to the formats and codecs accepted below.
    fmt->format_whitelist = av_strdup("mpeg,mpegvideo,ogg");
    fmt->codec_whitelist = av_strdup(
        "mpeg1video,mpeg2video,theora,mp1,mp1float,mp2,mp2float,mp3,mp3float,vorbis,pcm_s16le,"
        "pcm_s16be");
    // There is no URL: all data comes through pb.
    int r = avformat_open_input(&fmt, nullptr, nullptr, nullptr);
    if (r < 0) return fail("not a movie file this player reads (" + AvError(r) + ")");
    s->fmt = fmt;
    r = avformat_find_stream_info(fmt, nullptr);
    if (r < 0) return fail("unreadable stream information (" + AvError(r) + ")");

    const int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vi < 0) return fail("no video stream");
    AVStream* vs = fmt->streams[vi];
    if (!VideoCodecAllowed(vs->codecpar->codec_id))
        return fail(std::string("unsupported video codec ") +
                    avcodec_get_name(vs->codecpar->codec_id));
    const int w = vs->codecpar->width, h = vs->codecpar->height;
    if (w <= 0 || h <= 0 || w > MovieDecoder::kMaxDimension || h > MovieDecoder::kMaxDimension)
        return fail("unsupported picture size");
    const AVCodec* vc = avcodec_find_decoder(vs->codecpar->codec_id);
    s->video = vc ? avcodec_alloc_context3(vc) : nullptr;
    if (!s->video || avcodec_parameters_to_context(s->video, vs->codecpar) < 0)
        return fail("cannot set up the video decoder");
    // Decoding stays on the calling thread.
    s->video->thread_count = 1;
    if (avcodec_open2(s->video, vc, nullptr) < 0) return fail("cannot open the video decoder");
    s->videoIndex = vi;
    // A missing or invalid time base falls back to 1/90000.
    s->videoTimeBase =
        vs->time_base.num > 0 && vs->time_base.den > 0 ? vs->time_base : AVRational{1, 90000};
    if (vs->start_time != AV_NOPTS_VALUE) s->startPts = vs->start_time;
    s->width = w;
    s->height = h;
    // avg_frame_rate is preferred and r_frame_rate is the fallback. For example, 29.97 fps gives
    // 1000 / 29.97 + 0.5 = 33.87, so frameMillis is 33. Rates outside 1..240 keep the default 33,
    // though frameRate still reports them.
    AVRational fr = vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0 ? vs->avg_frame_rate
                                                                             : vs->r_frame_rate;
    if (fr.num > 0 && fr.den > 0) {
        s->rate = av_q2d(fr);
        if (s->rate >= 1 && s->rate <= 240)
            s->frameMillis = std::max<int64_t>(1, static_cast<int64_t>(1000.0 / s->rate + 0.5));
    }
    // Sized once, as opaque black; SwapPicture accepts only buffers of this size.
    s->picture.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0xFF000000u);

    // Audio is optional: a missing, disallowed or unopenable stream leaves audio null and the
    // movie silent.
    const int ai = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, vi, nullptr, 0);
    if (ai >= 0 && AudioCodecAllowed(fmt->streams[ai]->codecpar->codec_id)) {
        AVStream* as = fmt->streams[ai];
        const AVCodec* ac = avcodec_find_decoder(as->codecpar->codec_id);
        AVCodecContext* ctx = ac ? avcodec_alloc_context3(ac) : nullptr;
        // The comma sets thread_count before the decoder is opened.
        if (ctx && avcodec_parameters_to_context(ctx, as->codecpar) >= 0 &&
            (ctx->thread_count = 1, avcodec_open2(ctx, ac, nullptr) >= 0)) {
            s->audio = ctx;
            s->audioIndex = ai;
        } else {
            avcodec_free_context(&ctx);
        }
    }
    // Streams we do not decode are not even read into packets.
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        if (static_cast<int>(i) != s->videoIndex && static_cast<int>(i) != s->audioIndex)
            fmt->streams[i]->discard = AVDISCARD_ALL;
    }
    return s;
}

}  // namespace

// Opens the bytes from offset to offset + size of the file. For example, a 1000-byte file with
// offset 200 gives an 800-byte region for size -1, and size 5000 is cut to the same 800. Early
// returns close the file through ~ByteSource.
std::unique_ptr<MovieDecoder> OpenFfmpegMovieFile(const std::string& path, int64_t offset,
                                                  int64_t size, std::string* error) {
    auto src = std::make_unique<ByteSource>();
    src->file = std::fopen(path.c_str(), "rb");
    if (!src->file) {
        if (error) *error = "cannot open " + path;
        return nullptr;
    }
    if (fseeko(src->file, 0, SEEK_END) != 0) {
        if (error) *error = "cannot read " + path;
        return nullptr;
    }
    const int64_t fileSize = ftello(src->file);
    if (offset < 0 || fileSize < 0 || offset > fileSize) {
        if (error) *error = "the movie lies outside " + path;
        return nullptr;
    }
    src->base = offset;
    // An entry that claims more than the file holds is read as far as the file goes.
    src->size = size < 0 ? fileSize - offset : std::min(size, fileSize - offset);
    auto state = OpenSource(std::move(src), error);
    if (!state) return nullptr;
    return std::unique_ptr<MovieDecoder>(new FfmpegMovieDecoder(std::move(state)));
}

// The decoder takes ownership of the bytes; the region is the whole vector.
std::unique_ptr<MovieDecoder> OpenFfmpegMovieMemory(std::vector<uint8_t> bytes,
                                                    std::string* error) {
    auto src = std::make_unique<ByteSource>();
    src->size = static_cast<int64_t>(bytes.size());
    src->memory = std::move(bytes);
    auto state = OpenSource(std::move(src), error);
    if (!state) return nullptr;
    return std::unique_ptr<MovieDecoder>(new FfmpegMovieDecoder(std::move(state)));
}

int FfmpegMovieDecoder::width() const {
    return s_->width;
}
int FfmpegMovieDecoder::height() const {
    return s_->height;
}
bool FfmpegMovieDecoder::hasAudio() const {
    return s_->audio != nullptr;
}
double FfmpegMovieDecoder::frameRate() const {
    return s_->rate;
}
const std::vector<uint32_t>& FfmpegMovieDecoder::picture() const {
    return s_->picture;
}
// Exchanges the buffers without copying when the sizes match. The caller gets the current picture,
// and the next one is written into the caller's old buffer.
bool FfmpegMovieDecoder::SwapPicture(std::vector<uint32_t>& other) {
    if (other.size() != s_->picture.size()) return false;
    other.swap(s_->picture);
    return true;
}

int64_t FfmpegMovieDecoder::picturesShown() const {
    return s_->shown;
}

// Takes the latest picture due by millis. Frames are decoded one ahead, and a frame not yet due
// waits in pending. Due frames are all taken but only the last is converted. For example, with
// frames at 33 and 66 ms and millis 50, 33 is shown and 66 waits. Returns false, leaving picture
// unchanged, when no new picture was taken.
bool FfmpegMovieDecoder::AdvanceVideoTo(int64_t millis) {
    MovieState& s = *s_;
    AVFrame* due = nullptr;
    for (;;) {
        if (!s.pending && !s.videoDone) {
            AVFrame* f = av_frame_alloc();
            if (!f) break;
            if (s.NextFrame(s.video, s.videoQueue, s.videoFlushSent, s.videoDone, f)) {
                s.pending = f;
                s.pendingMillis = s.FrameMillis(f);
            } else {
                av_frame_free(&f);
            }
        }
        if (!s.pending) break;
        if (!s.showFirst && s.pendingMillis > millis) break;
        av_frame_free(&due);
        due = s.pending;
        s.pending = nullptr;
        s.lastMillis = s.pendingMillis;
        s.showFirst = false;
        ++s.shown;
    }
    if (!due) return false;
    s.Convert(due);
    av_frame_free(&due);
    return true;
}

// True once the last picture was decoded and has stayed on screen for one frame. For example, a
// last picture at 4000 ms with frameMillis 33 is finished from 4033. A movie that never produced a
// picture is finished as soon as decoding ends.
bool FfmpegMovieDecoder::VideoFinishedAt(int64_t millis) const {
    const MovieState& s = *s_;
    if (!s.videoDone || s.pending) return false;
    return s.shown == 0 || millis >= s.lastMillis + s.frameMillis;
}

// Fills out with up to `frames` interleaved sample frames and decodes more whenever the fifo is
// used up. The fifo is emptied before each refill so it does not keep growing. It returns fewer
// frames only when no more can be decoded, and 0 without sound.
size_t FfmpegMovieDecoder::ReadAudio(int16_t* out, size_t frames) {
    MovieState& s = *s_;
    if (!s.audio) return 0;
    size_t done = 0;
    while (done < frames) {
        const size_t avail = (s.fifo.size() - s.fifoPos) / MovieDecoder::kAudioChannels;
        if (avail == 0) {
            s.fifo.clear();
            s.fifoPos = 0;
            if (!s.DecodeAudio()) break;
            continue;
        }
        const size_t n = std::min(avail, frames - done);
        std::memcpy(out + done * MovieDecoder::kAudioChannels, s.fifo.data() + s.fifoPos,
                    n * MovieDecoder::kAudioChannels * sizeof(int16_t));
        s.fifoPos += n * MovieDecoder::kAudioChannels;
        done += n;
    }
    return done;
}

bool FfmpegMovieDecoder::audioFinished() const {
    const MovieState& s = *s_;
    // Finished only once the decoder has ended, the resampler has been drained and every sample
    // has been read.
    return !s.audio || (s.audioDone && s.swrFlushed && s.fifoPos >= s.fifo.size());
}

// Seeks to the start and resets demuxing, decoders, resampler and timing, so the next
// AdvanceVideoTo shows the first picture again. A failed seek changes nothing.
bool FfmpegMovieDecoder::Rewind() {
    MovieState& s = *s_;
    // MPEG streams go back to their first byte; Ogg needs its own page search to its start.
    const bool mpeg = std::strncmp(s.fmt->iformat->name, "mpeg", 4) == 0;
    int r = mpeg ? av_seek_frame(s.fmt, -1, 0, AVSEEK_FLAG_BYTE)
                 : av_seek_frame(s.fmt, s.videoIndex, s.startPts != AV_NOPTS_VALUE ? s.startPts : 0,
                                 AVSEEK_FLAG_BACKWARD);
    if (r < 0) return false;
    FreePackets(s.videoQueue);
    FreePackets(s.audioQueue);
    av_frame_free(&s.pending);
    // Drops frames the decoders still hold from before the seek.
    avcodec_flush_buffers(s.video);
    if (s.audio) avcodec_flush_buffers(s.audio);
    // The resampler may hold samples from the old position, so it is rebuilt on the next frame.
    swr_free(&s.swr);
    av_channel_layout_uninit(&s.swrInLayout);
    s.swrInFormat = -1;
    s.fifo.clear();
    s.fifoPos = 0;
    s.demuxEnded = false;
    s.videoFlushSent = s.videoDone = false;
    s.audioFlushSent = s.audioDone = s.swrFlushed = false;
    s.lastMillis = 0;
    s.showFirst = true;
    return true;
}

}  // namespace velt
