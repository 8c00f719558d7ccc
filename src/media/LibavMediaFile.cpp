// Inside the media plug-in: the media file read with libavformat and its streams decoded with libavcodec.
#include "media/LibavEngines.h"

#include "media/MediaFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/Libav.h"

namespace vexo {

using namespace libav;

namespace {

// Closes the input and frees its context together. libav takes the address of the pointer and
// clears it, here only the deleter's own copy.
struct FormatClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
using Format = std::unique_ptr<AVFormatContext, FormatClose>;

// One sample of a decoded sound frame as -1 .. 1.
double sampleAt(const AVFrame& f, int channel, int index) {
    // The format is read from each frame, not from the decoder, so the address below always fits
    // the data at hand.
    const auto format = static_cast<AVSampleFormat>(f.format);
    const int channels = f.ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int size = av_get_bytes_per_sample(format);
    // Planar sound has one buffer per channel, indexed by sample alone. Packed sound has a single
    // buffer with the channels interleaved: for stereo 16-bit, sample 3 of channel 1 starts at
    // byte (3 * 2 + 1) * 2 = 14.
    const std::uint8_t* p = planar
                                ? f.extended_data[channel] + static_cast<std::ptrdiff_t>(index) * size
                                : f.extended_data[0] + (static_cast<std::ptrdiff_t>(index) * channels + channel) * size;
    // The packed equivalent of the format is switched on, so one case serves both layouts once p
    // is found. Integers are divided by the size of their negative limit, so the lowest value
    // gives exactly -1 and the highest falls just short of 1.
    switch (av_get_packed_sample_fmt(format)) {
    // Unsigned bytes have their silence at 128: 0 gives -1, 128 gives 0 and 255 gives 127 / 128.
    case AV_SAMPLE_FMT_U8: return (static_cast<int>(*p) - 128) / 128.0;
    case AV_SAMPLE_FMT_S16: {
        std::int16_t v;
        // The bytes are copied out because p is a byte pointer; reading through a cast pointer
        // would depend on alignment and break the aliasing rules.
        std::memcpy(&v, p, sizeof v);
        return v / 32768.0;
    }
    case AV_SAMPLE_FMT_S32: {
        std::int32_t v;
        std::memcpy(&v, p, sizeof v);
        return v / 2147483648.0;
    }
    case AV_SAMPLE_FMT_S64: {
        std::int64_t v;
        std::memcpy(&v, p, sizeof v);
        return static_cast<double>(v) / 9223372036854775808.0;
    }
    case AV_SAMPLE_FMT_FLT: {
        float v;
        std::memcpy(&v, p, sizeof v);
        // Floating-point samples pass unscaled and may lie beyond -1 .. 1; toS16 clamps them
        // later.
        return v;
    }
    case AV_SAMPLE_FMT_DBL: {
        double v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    default:
        throw MediaError("a sound of sample format " +
                         std::string(av_get_sample_fmt_name(format) ? av_get_sample_fmt_name(format) : "?"));
    }
}

// Scales by 32768, with the upper limit one step below 1 so that the result fits: 0.5 gives 16384,
// -1 gives -32768, and 1.0 or more gives 32767.
std::int16_t toS16(double v) {
    // NaN would pass through the clamp, and lround has no defined result for it, so it becomes
    // silence.
    if (!(v == v)) return 0;  // NaN
    return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 32767.0 / 32768.0) * 32768.0));
}

}  // namespace

// What the readings of one open file share: the demuxer, with its single read position, and the
// stream descriptions. Since the position is shared, readings must follow one another; one started
// from inside another's callback would move the outer one's place in the file.
struct MediaFileState {
    Format format;
    std::vector<MediaFileStream> streams;
    bool read = false;  // whether packets were read, so that the next reading must seek to the start

    void rewind() {
        // The first reading does not seek: libavformat keeps the packets it examined while finding
        // the streams and hands them out first. An input that cannot seek can therefore still be
        // read once.
        if (read)
            check(av_seek_frame(format.get(), -1, 0, AVSEEK_FLAG_BACKWARD), "the file cannot be read from its start");
        // Set before any packet is taken, so a reading that ends early by an exception also makes
        // the next one seek back.
        read = true;
    }

    // Checks index and kind before anything is read. One index serves both lists because opening
    // adds exactly one description per libav stream, in the same order.
    AVStream& stream(std::size_t n, MediaFileStream::Kind kind) {
        if (n >= streams.size() || streams[n].kind != kind) throw MediaError("no such stream");
        return *format->streams[n];
    }

    // Opens a new decoder for each reading, so no reference pictures or end-of-stream state carry
    // over from an earlier one. The parameters must be copied in before avcodec_open2, since they
    // hold the size, the format and the codec's extra data.
    CodecContext decoder(const AVStream& s) {
        const AVCodec* codec = avcodec_find_decoder(s.codecpar->codec_id);
        if (codec == nullptr)
            throw MediaError("libavcodec has no decoder for " + std::string(avcodec_get_name(s.codecpar->codec_id)));
        CodecContext c(checkAlloc(avcodec_alloc_context3(codec), "a decoder"));
        check(avcodec_parameters_to_context(c.get(), s.codecpar), "the decoder's settings");
        c->thread_count = 1;
        c->pkt_timebase = s.time_base;
        check(avcodec_open2(c.get(), codec, nullptr), "the " + std::string(codec->name) + " decoder cannot be opened");
        return c;
    }

    // Reads the file from its start, feeding stream n's packets to the decoder and each frame out.
    void decode(std::size_t n, AVCodecContext& c, const std::function<void(AVFrame&)>& out) {
        rewind();
        Packet packet(checkAlloc(av_packet_alloc(), "a packet"));
        Frame frame(checkAlloc(av_frame_alloc(), "a frame"));
        // Takes out every frame that is ready. EAGAIN means the decoder wants another packet and
        // EOF that it is fully emptied; both end the loop normally. The one frame object is
        // reused, so a callback must not keep its data after returning.
        auto drain = [&] {
            for (;;) {
                const int r = avcodec_receive_frame(&c, frame.get());
                if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return;
                check(r, "the stream cannot be decoded");
                out(*frame);
                av_frame_unref(frame.get());
            }
        };
        for (;;) {
            const int r = av_read_frame(format.get(), packet.get());
            if (r == AVERROR_EOF) break;
            check(r, "the file cannot be read");
            // The demuxer delivers the packets of all streams mixed together; those of other
            // streams are dropped unread.
            if (static_cast<std::size_t>(packet->stream_index) == n) {
                const int sent = avcodec_send_packet(&c, packet.get());
                // Released before the result is checked: the decoder holds its own reference to
                // what it still needs, and av_read_frame expects an empty packet next time.
                av_packet_unref(packet.get());
                // A damaged packet loses its frame; the decoder goes on with the next one.
                if (sent < 0 && sent != AVERROR_INVALIDDATA) check(sent, "the stream cannot be decoded");
                // Emptying the decoder after each packet leaves it room to accept the next, so
                // EAGAIN from the send is not an expected case.
                drain();
            } else {
                av_packet_unref(packet.get());
            }
        }
        // A null packet announces the end. Decoders that reorder or delay frames give up the last
        // ones only after it, hence the second drain.
        check(avcodec_send_packet(&c, nullptr), "the decoder cannot finish");
        drain();
    }
};

// Each reading goes from the start of the file to its end and delivers through its callback.
// Pictures and samples pass through MediaFileState::decode; packets bypass the decoder.
class LibavMediaFile final : public MediaFile {
public:
    [[nodiscard]] const std::vector<MediaFileStream>& streams() const override { return state_->streams; }
    void readPictures(std::size_t n, const std::function<void(const RgbPicture&)>& picture) override;
    void readSamples(std::size_t n, std::uint32_t sampleRate,
                     const std::function<void(std::span<const std::int16_t>)>& samples) override;
    void readPackets(std::size_t n, const std::function<void(std::span<const std::byte>)>& packet) override;

    // Made with the object, so it is never null; public because openLibavMediaFile fills it in.
    std::unique_ptr<MediaFileState> state_ = std::make_unique<MediaFileState>();
};

std::unique_ptr<MediaFile> openLibavMediaFile(const std::string& path) {
    quietLogs();
    auto file = std::make_unique<LibavMediaFile>();
    AVFormatContext* raw = nullptr;
    check(avformat_open_input(&raw, path.c_str(), nullptr, nullptr), "not a media file libavformat reads");
    // Ownership passes only after a successful open, as libavformat frees the context itself when
    // opening fails. From here on, an exception closes the file through the state.
    file->state_->format.reset(raw);
    check(avformat_find_stream_info(raw, nullptr), "its streams cannot be found");
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVStream& s = *raw->streams[i];
        const AVCodecParameters& p = *s.codecpar;
        MediaFileStream out;
        out.codec = avcodec_get_name(p.codec_id);
        // The stream's own duration counts in its time base: 450000 units of 1/90000 are 5
        // seconds. Without one, the whole file's duration is used, in units of 1/AV_TIME_BASE.
        // libav marks an unknown duration with a negative number, which fails both tests.
        if (s.duration > 0 && s.time_base.den > 0)
            out.seconds = static_cast<double>(s.duration) * av_q2d(s.time_base);
        else if (raw->duration > 0)
            out.seconds = static_cast<double>(raw->duration) / AV_TIME_BASE;
        // Cover art is reported by libav as a video stream; it is left out here and keeps the
        // default kind. Such streams still get an entry, so that the indices match libav's.
        if (p.codec_type == AVMEDIA_TYPE_VIDEO && (s.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            out.kind = MediaFileStream::Kind::Video;
            out.width = static_cast<std::uint32_t>(std::max(p.width, 0));
            out.height = static_cast<std::uint32_t>(std::max(p.height, 0));
            // The average rate is preferred, then libav's guess at the base rate, then 25 per
            // second, so neither rate nor scale is ever zero. The fraction is kept exact:
            // 30000/1001 gives rate 30000 and scale 1001.
            AVRational rate = s.avg_frame_rate.num > 0 && s.avg_frame_rate.den > 0 ? s.avg_frame_rate : s.r_frame_rate;
            if (rate.num <= 0 || rate.den <= 0) rate = AVRational{25, 1};
            out.rate = static_cast<std::uint32_t>(rate.num);
            out.scale = static_cast<std::uint32_t>(rate.den);
        } else if (p.codec_type == AVMEDIA_TYPE_AUDIO) {
            out.kind = MediaFileStream::Kind::Audio;
            out.sampleRate = static_cast<std::uint32_t>(std::max(p.sample_rate, 0));
            out.channels = static_cast<std::uint16_t>(std::clamp(p.ch_layout.nb_channels, 0, 64));
            // Clamped in 64 bits before narrowing, so a large bit rate stops at the maximum
            // instead of wrapping round.
            out.bitrate = static_cast<std::uint32_t>(std::clamp<std::int64_t>(p.bit_rate, 0, 0xFFFFFFFF));
        }
        file->state_->streams.push_back(out);
    }
    return file;
}

void LibavMediaFile::readPictures(std::size_t n, const std::function<void(const RgbPicture&)>& picture) {
    AVStream& s = state_->stream(n, MediaFileStream::Kind::Video);
    CodecContext c = state_->decoder(s);
    Scale scale;
    int scaleWidth = 0, scaleHeight = 0, scaleFormat = -1;
    state_->decode(n, *c, [&](AVFrame& f) {
        // Rounding down to even sides would leave nothing of a side of 1, so such frames are
        // skipped.
        if (f.width < 2 || f.height < 2) return;
        if (static_cast<std::uint32_t>(f.width) > kMaxPictureSide ||
            static_cast<std::uint32_t>(f.height) > kMaxPictureSide)
            throw MediaError("a picture of " + std::to_string(f.width) + "x" + std::to_string(f.height) +
                             " is larger than the " + std::to_string(kMaxPictureSide) + " pixels a side taken in");
        // Clears the lowest bit, as the MPEG-4 encoder wants even sides: 641 becomes 640. The
        // picture is scaled to that size, not cropped.
        const int width = f.width & ~1;
        const int height = f.height & ~1;
        // The converter is kept between frames and made anew only when the size or pixel format
        // changes, which can happen in the middle of a stream.
        if (!scale || scaleWidth != f.width || scaleHeight != f.height || scaleFormat != f.format) {
            scale.reset(sws_getContext(f.width, f.height, static_cast<AVPixelFormat>(f.format), width, height,
                                       AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
            checkAlloc(scale.get(), "the colour converter");
            scaleWidth = f.width;
            scaleHeight = f.height;
            scaleFormat = f.format;
        }
        RgbPicture out(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        std::uint8_t* target[1] = {out.data()};
        // The converter steps from row to row by the picture's own stride, so any padding between
        // rows is respected.
        const int targetStride[1] = {static_cast<int>(out.stride())};
        sws_scale(scale.get(), f.data, f.linesize, 0, f.height, target, targetStride);
        picture(out);
    });
}

void LibavMediaFile::readSamples(std::size_t n, std::uint32_t sampleRate,
                                 const std::function<void(std::span<const std::int16_t>)>& samples) {
    AVStream& s = state_->stream(n, MediaFileStream::Kind::Audio);
    CodecContext c = state_->decoder(s);
    const int inChannels = std::max(c->ch_layout.nb_channels, 1);
    // Mono stays mono; anything wider is folded to two channels. The number is fixed for the whole
    // reading, so the interleaving handed to the callback never changes.
    const int outChannels = std::min(inChannels, 2);
    const auto inRate = static_cast<std::uint64_t>(std::max(c->sample_rate, 1));
    const std::uint64_t outRate = std::max<std::uint32_t>(sampleRate, 1);
    // Linear interpolation between input frames i - 1 and i gives every output frame k whose source
    // position k * inRate / outRate lies between them.
    std::vector<double> previous(static_cast<std::size_t>(outChannels), 0.0);
    std::vector<double> current(previous.size());
    // Both indices count from the start of the stream, not of the frame, and previous is kept too,
    // so interpolation runs smoothly across frame boundaries.
    std::uint64_t inIndex = 0;
    std::uint64_t outIndex = 0;
    std::vector<std::int16_t> block;
    std::vector<int> counts(current.size());
    state_->decode(n, *c, [&](AVFrame& f) {
        const int frameChannels = f.ch_layout.nb_channels;
        if (frameChannels < 1) return;
        block.clear();
        for (int i = 0; i < f.nb_samples; ++i) {
            // More than two channels: the even ones to the left, the odd ones to the right.
            std::fill(current.begin(), current.end(), 0.0);
            std::fill(counts.begin(), counts.end(), 0);
            for (int ch = 0; ch < frameChannels; ++ch) {
                const std::size_t to = static_cast<std::size_t>(ch % outChannels);
                current[to] += sampleAt(f, ch, i);
                ++counts[to];
            }
            // Each side is the average of what was added to it, so folding cannot exceed the
            // loudest input: with six channels, 0, 2 and 4 are summed on the left and divided by
            // 3. The max avoids dividing by zero when a frame has no channel for a side.
            for (std::size_t ch = 0; ch < current.size(); ++ch) current[ch] /= std::max(counts[ch], 1);
            if (inRate == outRate) {
                for (double v : current) block.push_back(toS16(v));
            } else if (inIndex > 0) {
                // Whole-number arithmetic keeps long sounds from drifting. From 22050 to 44100,
                // input 1 yields outputs 0 and 1, at positions 0 and 0.5. From 44100 to 22050,
                // output 1 lies at position 2 and waits for input 3, so some inputs yield nothing.
                while ((outIndex * inRate) / outRate == inIndex - 1) {
                    const double frac =
                        static_cast<double>((outIndex * inRate) % outRate) / static_cast<double>(outRate);
                    for (std::size_t ch = 0; ch < current.size(); ++ch)
                        block.push_back(toS16(previous[ch] + (current[ch] - previous[ch]) * frac));
                    ++outIndex;
                }
            }
            previous = current;
            ++inIndex;
        }
        // The block is reused for the next frame, so the callback must copy what it wants to keep.
        // Frames that yielded no output cause no call.
        if (!block.empty()) samples(block);
    });
}

// Hands out the compressed data as stored, without a decoder, so any kind of stream is accepted
// and only the index is checked.
void LibavMediaFile::readPackets(std::size_t n, const std::function<void(std::span<const std::byte>)>& packet) {
    if (n >= state_->streams.size()) throw MediaError("no such stream");
    AVFormatContext& format = *state_->format;
    state_->rewind();
    Packet p(checkAlloc(av_packet_alloc(), "a packet"));
    for (;;) {
        const int r = av_read_frame(&format, p.get());
        if (r == AVERROR_EOF) break;
        check(r, "the file cannot be read");
        // Packets without data are passed over. The span points into the packet and is valid only
        // until the callback returns, as the packet is released straight after.
        if (static_cast<std::size_t>(p->stream_index) == n && p->size > 0)
            packet(std::span(reinterpret_cast<const std::byte*>(p->data), static_cast<std::size_t>(p->size)));
        av_packet_unref(p.get());
    }
}

}  // namespace vexo
