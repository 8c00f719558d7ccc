/*
 * Maps FourCC codes and wave format tags to libavcodec ids, and runs libavcodec behind engine
 * interfaces that encode MPEG-4 Part 2 and MP3 and decode video to RGB. Each engine keeps its
 * libav objects in a State that is reused and changed by its calls, so calls on one engine must
 * not overlap. The video encoder gives one chunk for each picture at once, while the MP3 encoder
 * may hold sound back until finish(). The decoder is fed through send(), where an empty chunk
 * marks the end, and receive() is repeated until it gives nothing.
 */
#include "media/LibavEngines.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "media/Libav.h"

namespace vexo {

namespace {

using namespace libav;

// Compressions this system writes MPEG-4 Part 2 under where a plain one is not accepted (a menu
// segment takes its own codes only).
constexpr FourCC kOwnMpeg4Compressions[] = {FourCC("VQ50"), FourCC("vq50")};

// This system's own codes are tried first, and any other goes to libavformat's RIFF table, which
// gives AV_CODEC_ID_NONE for a code it does not know.
AVCodecID videoCodecId(FourCC compression) {
    for (FourCC own : kOwnMpeg4Compressions) {
        if (own == compression) return AV_CODEC_ID_MPEG4;
    }
    // The list of tables ends with a null pointer. Libav's tags hold the first character in the
    // lowest byte, hence the little-endian value.
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    return av_codec_get_id(tables, compression.toU32LE());
}

// Tag 1 is integer PCM, where the sample width alone decides the codec: 16 bits give PCM_S16LE, 20
// bits give none. For other tags the width is ignored.
AVCodecID audioCodecId(std::uint16_t formatTag, std::uint16_t bitsPerSample) {
    if (formatTag == 1) {
        switch (bitsPerSample) {
        case 8: return AV_CODEC_ID_PCM_U8;
        case 16: return AV_CODEC_ID_PCM_S16LE;
        case 24: return AV_CODEC_ID_PCM_S24LE;
        case 32: return AV_CODEC_ID_PCM_S32LE;
        default: return AV_CODEC_ID_NONE;
        }
    }
    const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
    return av_codec_get_id(tables, formatTag);
}

// avcodec_get_name() returns a string even for AV_CODEC_ID_NONE, so an unknown codec has to be
// told apart before the call.
std::optional<std::string> nameOf(AVCodecID id) {
    if (id == AV_CODEC_ID_NONE) return std::nullopt;
    return std::string(avcodec_get_name(id));
}

Frame newFrame() { return Frame(checkAlloc(av_frame_alloc(), "a frame")); }
Packet newPacket() { return Packet(checkAlloc(av_packet_alloc(), "a packet")); }

// Copies the bytes out, because the callers unreference the packet and use it again.
std::vector<std::byte> bytesOf(const AVPacket& packet) {
    const auto* p = reinterpret_cast<const std::byte*>(packet.data);
    return {p, p + packet.size};
}

}  // namespace

// Gives a name only when the linked libavcodec can also decode the codec; a known code without a
// decoder counts as none.
std::optional<std::string> libavVideoCodecName(FourCC compression) {
    const AVCodecID id = videoCodecId(compression);
    if (id == AV_CODEC_ID_NONE || avcodec_find_decoder(id) == nullptr) return std::nullopt;
    return nameOf(id);
}

// Unlike the video lookup, this does not ask for a decoder: a known format is named whether or not
// it can be decoded here.
std::optional<std::string> libavAudioCodecName(std::uint16_t formatTag, std::uint16_t bitsPerSample) {
    return nameOf(audioCodecId(formatTag, bitsPerSample));
}

// ---- MPEG-4 Part 2 -----------------------------------------------------------------------------------

namespace {

class LibavMpeg4Encoder final : public Mpeg4Encoder::Engine {
public:
    explicit LibavMpeg4Encoder(const Mpeg4Encoder::Settings& s);
    EncodedChunk encode(const RgbPicture& picture, bool key) override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace

// The frame is the encoder's YUV input, refilled for every picture, and pts counts the pictures
// sent so far.
struct LibavMpeg4Encoder::State {
    CodecContext context;
    Frame frame;
    Packet packet;
    Scale scale;
    int quantiser = 3;
    std::int64_t pts = 0;
};

LibavMpeg4Encoder::LibavMpeg4Encoder(const Mpeg4Encoder::Settings& s) : state_(std::make_unique<State>()) {
    quietLogs();
    // 4:2:0 halves the colour planes in both directions, so an odd side would leave half a colour
    // sample.
    if (s.width == 0 || s.height == 0 || s.width % 2 != 0 || s.height % 2 != 0)
        throw MediaError("MPEG-4 video needs an even width and height, not " + std::to_string(s.width) + "x" +
                         std::to_string(s.height));
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (codec == nullptr) throw MediaError("libavcodec has no MPEG-4 Part 2 encoder");
    state_->context.reset(checkAlloc(avcodec_alloc_context3(codec), "the MPEG-4 encoder"));
    AVCodecContext& c = *state_->context;
    c.width = static_cast<int>(s.width);
    c.height = static_cast<int>(s.height);
    // One tick lasts one picture: a rate of 30000 with a scale of 1001 gives ticks of 1001/30000
    // s, so pts can go up by one each time.
    c.time_base = AVRational{static_cast<int>(s.scale), static_cast<int>(s.rate)};
    c.framerate = AVRational{static_cast<int>(s.rate), static_cast<int>(s.scale)};
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    // Without B-frames no picture waits for a later one; encode() relies on this when it takes a
    // packet right after each picture.
    c.max_b_frames = 0;
    // Key frames come where the caller asks: no group length or scene change adds others.
    c.gop_size = 1 << 30;
    // A fixed quantiser governs the quality instead of a bit rate.
    c.flags |= AV_CODEC_FLAG_QSCALE;
    c.flags |= AV_CODEC_FLAG_BITEXACT;  // the same pictures give the same bytes
    c.thread_count = 1;
    // Libav's quality is in lambda units, FF_QP2LAMBDA (118) to one quantiser step: 4 becomes 472,
    // while 1 is raised to 2 and becomes 236.
    c.global_quality = FF_QP2LAMBDA * std::clamp(s.quantiser, 2, 31);
    state_->quantiser = std::clamp(s.quantiser, 2, 31);
    // The option is tried on the codec's private options and then on the context and its children.
    // The results are not looked at, so a place that lacks it is passed over. Both calls must come
    // before the encoder is opened.
    av_opt_set_int(c.priv_data, "sc_threshold", 1'000'000'000, 0);
    av_opt_set_int(&c, "sc_threshold", 1'000'000'000, AV_OPT_SEARCH_CHILDREN);
    check(avcodec_open2(&c, codec, nullptr), "the MPEG-4 encoder cannot be opened");

    state_->frame = newFrame();
    state_->frame->format = c.pix_fmt;
    state_->frame->width = c.width;
    state_->frame->height = c.height;
    // The format and the size must be set before this call, which works out the planes from them;
    // 0 leaves the alignment to libav.
    check(av_frame_get_buffer(state_->frame.get(), 0), "a picture for the encoder");
    state_->packet = newPacket();
    // Source and target have the same size, so only the colour format changes.
    state_->scale.reset(sws_getContext(c.width, c.height, AV_PIX_FMT_RGB24, c.width, c.height, AV_PIX_FMT_YUV420P,
                                       SWS_AREA | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
    checkAlloc(state_->scale.get(), "the colour converter");
}

// Converts the picture to YUV in the reused frame, sends it and takes its packet in the same call.
// A picture of another size is refused first, since the converter and the frame were made for one
// size.
EncodedChunk LibavMpeg4Encoder::encode(const RgbPicture& picture, bool key) {
    AVCodecContext& c = *state_->context;
    if (picture.width() != static_cast<std::uint32_t>(c.width) ||
        picture.height() != static_cast<std::uint32_t>(c.height))
        throw MediaError("a picture of " + std::to_string(picture.width()) + "x" + std::to_string(picture.height()) +
                         " for an encoder of " + std::to_string(c.width) + "x" + std::to_string(c.height));
    AVFrame& f = *state_->frame;
    // The encoder may still hold a reference to the last picture's buffer; in that case the frame
    // gets a buffer of its own before it is overwritten.
    check(av_frame_make_writable(&f), "a picture for the encoder");
    const std::uint8_t* source[1] = {picture.data()};
    const int sourceStride[1] = {static_cast<int>(picture.stride())};
    sws_scale(state_->scale.get(), source, sourceStride, 0, c.height, f.data, f.linesize);
    f.pts = state_->pts++;
    // The type is set for every picture, so the encoder does not choose where key frames go.
    f.pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_P;
    f.quality = c.global_quality;
    check(avcodec_send_frame(&c, &f), "the MPEG-4 encoder refused a picture");
    AVPacket& p = *state_->packet;
    // "Needs more input" counts as an error here too, as every picture must yield its packet at
    // once.
    check(avcodec_receive_packet(&c, &p), "the MPEG-4 encoder gave no frame");
    // The key flag comes from the packet, not from the argument: a first picture sent with key
    // false is still coded, and reported, as a key frame.
    EncodedChunk out{bytesOf(p), (p.flags & AV_PKT_FLAG_KEY) != 0};
    av_packet_unref(&p);
    return out;
}

// ---- MPEG audio layer III ----------------------------------------------------------------------------

namespace {

class LibavMp3Encoder final : public Mp3Encoder::Engine {
public:
    LibavMp3Encoder(std::uint32_t sampleRate, std::uint16_t channels, std::uint32_t bitrate);
    [[nodiscard]] std::size_t frameSamples() const override;
    std::vector<EncodedChunk> encode(std::span<const std::int16_t> interleaved) override;
    std::vector<EncodedChunk> finish() override;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace

struct LibavMp3Encoder::State {
    CodecContext context;
    Frame frame;
    Packet packet;
    std::int64_t pts = 0;

    // Takes every packet that is ready. EAGAIN means the encoder wants more samples and
    // AVERROR_EOF that it is empty after finish(); both end the loop normally, so the result may
    // be empty.
    std::vector<EncodedChunk> drain() {
        std::vector<EncodedChunk> out;
        for (;;) {
            const int r = avcodec_receive_packet(context.get(), packet.get());
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) break;
            check(r, "the MPEG audio encoder gave no frame");
            out.push_back({bytesOf(*packet), true});
            av_packet_unref(packet.get());
        }
        return out;
    }
};

LibavMp3Encoder::LibavMp3Encoder(std::uint32_t sampleRate, std::uint16_t channels, std::uint32_t bitrate)
    : state_(std::make_unique<State>()) {
    quietLogs();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP3);
    if (codec == nullptr) throw MediaError("libavcodec has no MPEG audio layer III encoder");
    state_->context.reset(checkAlloc(avcodec_alloc_context3(codec), "the MPEG audio encoder"));
    AVCodecContext& c = *state_->context;
    c.sample_rate = static_cast<int>(sampleRate);
    c.bit_rate = bitrate;
    av_channel_layout_default(&c.ch_layout, channels);
    c.sample_fmt = AV_SAMPLE_FMT_NONE;
    // The encoder's list ends with AV_SAMPLE_FMT_NONE. Planar and interleaved 16-bit samples are
    // both accepted, and encode() lays out its frame to match.
    for (const AVSampleFormat* f = codec->sample_fmts; f != nullptr && *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_S16) c.sample_fmt = *f;
    }
    if (c.sample_fmt == AV_SAMPLE_FMT_NONE) throw MediaError("the MPEG audio encoder takes no 16-bit samples");
    // One tick is one sample, so pts counts samples per channel.
    c.time_base = AVRational{1, static_cast<int>(sampleRate)};
    c.flags |= AV_CODEC_FLAG_BITEXACT;
    check(avcodec_open2(&c, codec, nullptr), "the MPEG audio encoder cannot be opened");
    state_->frame = newFrame();
    state_->packet = newPacket();
}

// The encoder sets frame_size when it is opened: 1152 samples per channel at 44100 Hz, for
// example.
std::size_t LibavMp3Encoder::frameSamples() const { return static_cast<std::size_t>(state_->context->frame_size); }

// Takes at most one frame of interleaved samples: 2304 values in stereo are 1152 per channel. A
// shorter input is padded, so it belongs at the end of the sound; anywhere else it would put a gap
// in it. No samples give no chunks and leave the encoder untouched.
std::vector<EncodedChunk> LibavMp3Encoder::encode(std::span<const std::int16_t> interleaved) {
    AVCodecContext& c = *state_->context;
    const int channels = c.ch_layout.nb_channels;
    const std::size_t samples = interleaved.size() / static_cast<std::size_t>(channels);
    if (samples == 0) return {};
    if (samples > frameSamples()) throw MediaError("more samples than one MPEG audio frame holds");
    AVFrame& f = *state_->frame;
    // The encoder may keep a reference to the last frame, so each call gets a new buffer.
    // Unreferencing also resets the fields, which is why the format, rate and layout are set
    // again.
    av_frame_unref(&f);
    f.format = c.sample_fmt;
    f.sample_rate = c.sample_rate;
    check(av_channel_layout_copy(&f.ch_layout, &c.ch_layout), "a sound frame");
    // The last frame is filled up with silence: the encoder takes whole frames.
    f.nb_samples = c.frame_size;
    check(av_frame_get_buffer(&f, 0), "a sound frame");
    for (int ch = 0; ch < channels; ++ch) {
        for (std::size_t i = 0; i < frameSamples(); ++i) {
            // In stereo, sample 5 of channel 1 is value 5 * 2 + 1 = 11. With 1000 samples for a
            // frame of 1152, the last 152 of each channel are zero.
            const std::int16_t v =
                i < samples ? interleaved[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)] : 0;
            if (c.sample_fmt == AV_SAMPLE_FMT_S16P) {
                reinterpret_cast<std::int16_t*>(f.extended_data[ch])[i] = v;
            } else {
                reinterpret_cast<std::int16_t*>(
                    f.extended_data[0])[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(ch)] = v;
            }
        }
    }
    f.pts = state_->pts;
    // Moves on by the whole frame, silence included, to stay in step with what the encoder was
    // given.
    state_->pts += c.frame_size;
    check(avcodec_send_frame(&c, &f), "the MPEG audio encoder refused samples");
    return state_->drain();
}

// The null frame tells the encoder that the sound is over, and drain() then collects what it held
// back. The encoder takes nothing after that, so this is called once, after the last encode().
std::vector<EncodedChunk> LibavMp3Encoder::finish() {
    check(avcodec_send_frame(state_->context.get(), nullptr), "the MPEG audio encoder cannot finish");
    return state_->drain();
}

std::unique_ptr<Mpeg4Encoder::Engine> newLibavMpeg4Encoder(const Mpeg4Encoder::Settings& settings) {
    return std::make_unique<LibavMpeg4Encoder>(settings);
}

std::unique_ptr<Mp3Encoder::Engine> newLibavMp3Encoder(std::uint32_t sampleRate, std::uint16_t channels,
                                                       std::uint32_t bitrate) {
    return std::make_unique<LibavMp3Encoder>(sampleRate, channels, bitrate);
}

// ---- decoding ----------------------------------------------------------------------------------------

namespace {

class LibavVideoDecoder final : public VideoDecoder::Engine {
public:
    LibavVideoDecoder();
    void send(std::span<const std::byte> chunk) override;
    std::optional<RgbPicture> receive() override;

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace

// The three scale fields record which frames the converter was built for; the format -1 matches no
// frame. The flag ended is set once the end has been signalled.
struct LibavVideoDecoder::State {
    CodecContext context;
    Frame frame;
    Packet packet;
    Scale scale;
    int scaleWidth = 0, scaleHeight = 0, scaleFormat = -1;
    bool ended = false;
};

// Leaves the context, frame and packet empty; openLibavVideoDecoder() fills them, and send() and
// receive() need them.
LibavVideoDecoder::LibavVideoDecoder() : state_(std::make_unique<State>()) {}

// Returns null when the code is unknown or libavcodec has no decoder for it, so a caller can tell
// this from a decoder that fails to open.
std::unique_ptr<VideoDecoder::Engine> openLibavVideoDecoder(FourCC compression, std::int32_t width, std::int32_t height,
                                                            std::span<const std::byte> extra) {
    quietLogs();
    const AVCodecID id = videoCodecId(compression);
    const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
    if (codec == nullptr) return nullptr;
    auto d = std::make_unique<LibavVideoDecoder>();
    d->state_->context.reset(checkAlloc(avcodec_alloc_context3(codec), "the video decoder"));
    AVCodecContext& c = *d->state_->context;
    // Keeps the stream's own code, since several codes share one codec id and some decoders behave
    // differently by it.
    c.codec_tag = compression.toU32LE();
    c.width = width;
    // Bitmap headers mark top-down rows with a negative height, while libav wants the plain size:
    // -480 becomes 480.
    c.height = std::abs(height);
    // Decoding on several frame threads would hold pictures back.
    c.thread_count = 1;
    if (!extra.empty()) {
        // Libav requires extradata from its own allocator, with zeroed padding behind it, because
        // its bit readers may read past the end.
        c.extradata = static_cast<std::uint8_t*>(
            checkAlloc(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE), "the format block"));
        std::memcpy(c.extradata, extra.data(), extra.size());
        c.extradata_size = static_cast<int>(extra.size());
    }
    check(avcodec_open2(&c, codec, nullptr), "the " + std::string(codec->name) + " decoder cannot be opened");
    d->state_->frame = newFrame();
    d->state_->packet = newPacket();
    return d;
}

// An empty chunk ends the stream. A decoder whose output is full also refuses a packet, so
// receive() should be emptied between calls.
void LibavVideoDecoder::send(std::span<const std::byte> chunk) {
    AVCodecContext& c = *state_->context;
    if (chunk.empty()) {
        // The end is signalled once; libav would answer a second null packet with an error.
        if (!state_->ended) check(avcodec_send_packet(&c, nullptr), "the video decoder cannot finish");
        state_->ended = true;
        return;
    }
    AVPacket& p = *state_->packet;
    check(av_new_packet(&p, static_cast<int>(chunk.size())), "a packet for the decoder");
    std::memcpy(p.data, chunk.data(), chunk.size());
    const int r = avcodec_send_packet(&c, &p);
    // The packet is released before the result is checked, so a rejected chunk leaves nothing
    // behind in the reused packet.
    av_packet_unref(&p);
    check(r, "the video decoder rejected a frame");
}

// Gives the next decoded picture as RGB in the frame's own size, which may differ from the size
// given at opening. Nothing is returned both when more input is needed and when the stream has
// ended.
std::optional<RgbPicture> LibavVideoDecoder::receive() {
    AVCodecContext& c = *state_->context;
    AVFrame& f = *state_->frame;
    const int r = avcodec_receive_frame(&c, &f);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return std::nullopt;
    check(r, "the video decoder failed");
    if (f.width <= 0 || f.height <= 0) {
        av_frame_unref(&f);
        return std::nullopt;
    }
    // The size or pixel format can change within a stream, and a converter serves only the one it
    // was made for, so it is built on the first frame and again after each change.
    if (!state_->scale || state_->scaleWidth != f.width || state_->scaleHeight != f.height ||
        state_->scaleFormat != f.format) {
        state_->scale.reset(sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(f.format), f.width, f.height,
                                           AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr,
                                           nullptr));
        checkAlloc(state_->scale.get(), "the colour converter");
        state_->scaleWidth = f.width;
        state_->scaleHeight = f.height;
        state_->scaleFormat = f.format;
    }
    RgbPicture picture(static_cast<std::uint32_t>(f.width), static_cast<std::uint32_t>(f.height));
    std::uint8_t* target[1] = {picture.data()};
    const int targetStride[1] = {static_cast<int>(picture.stride())};
    sws_scale(state_->scale.get(), f.data, f.linesize, 0, f.height, target, targetStride);
    av_frame_unref(&f);
    return picture;
}

}  // namespace vexo
