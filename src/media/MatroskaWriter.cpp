/*
 * Builds a Matroska file on top of a libavformat output context. Each add call creates a stream
 * and returns its index, which the write calls then use to route a chunk; chapters are only
 * collected until begin(), which attaches them, opens the file and writes the header. Video and
 * audio chunks go straight to a shared packet routine, while subtitle pictures first pass through
 * their track's own encoder. Streams, subtitle encoders, the reusable packet and the path live in
 * one State object. Tracks, chapters and title must therefore be set before begin(), and finish()
 * has to come last to flush and close the file.
 */
#include "media/LibavEngines.h"

#include <cstring>
#include <cstdio>
#include <limits>

#include "media/Libav.h"
#include "support/MediaTime.h"

namespace vexo {

namespace {

using namespace libav;

// One tick is 100 ns, the unit in which callers give times; libav rescales from this base to
// whatever a stream uses.
constexpr AVRational kUnits{1, static_cast<int>(kUnitsPerSecond)};
constexpr AVRational kMilliseconds{1, static_cast<int>(kMillisecondsPerSecond)};

struct FormatFree {
    void operator()(AVFormatContext* f) const {
        // pb is still open here only when finish() did not get as far as closing it, for example
        // after an exception. The context does not close its own output, so this must come before
        // the free.
        if (f->pb != nullptr) avio_closep(&f->pb);
        avformat_free_context(f);
    }
};

// The buffer must come from libav's allocator because the codec parameters own it and free it with
// the stream. The zeroed padding after the data is required by libav's bit readers, which may read
// past the end; extradata_size leaves the padding out.
void setExtradata(AVCodecParameters& p, std::span<const std::byte> bytes) {
    if (bytes.empty()) return;
    p.extradata =
        static_cast<std::uint8_t*>(checkAlloc(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE), "codec data"));
    std::memcpy(p.extradata, bytes.data(), bytes.size());
    p.extradata_size = static_cast<int>(bytes.size());
}

// The codec's setup (an MPEG-4 stream's headers, ...), taken from a key frame for the track's private
// data, without changing the frame.
std::vector<std::byte> setupOf(const AVCodecParameters& parameters, std::span<const std::byte> keyFrame) {
    // An empty result means "no setup found" and is not an error: the same happens when the filter
    // is absent, does not take this codec or finds no headers. Only failed packet allocations
    // throw.
    if (keyFrame.empty()) return {};
    const AVBitStreamFilter* filter = av_bsf_get_by_name("extract_extradata");
    if (filter == nullptr) return {};
    AVBSFContext* raw = nullptr;
    if (av_bsf_alloc(filter, &raw) < 0) return {};
    Bsf bsf(raw);
    // The filter reads the codec id from par_in, so the caller must have set codec_id in the
    // parameters already, and the copy must precede av_bsf_init.
    if (avcodec_parameters_copy(bsf->par_in, &parameters) < 0 || av_bsf_init(bsf.get()) < 0) return {};
    Packet packet(checkAlloc(av_packet_alloc(), "a packet"));
    check(av_new_packet(packet.get(), static_cast<int>(keyFrame.size())), "a packet");
    // The filter gets a copy, which leaves the caller's frame untouched.
    std::memcpy(packet->data, keyFrame.data(), keyFrame.size());
    packet->flags |= AV_PKT_FLAG_KEY;
    // A successful send moves the packet's contents into the filter and leaves the packet blank,
    // so the same one can take the output on the next line.
    if (av_bsf_send_packet(bsf.get(), packet.get()) < 0) return {};
    if (av_bsf_receive_packet(bsf.get(), packet.get()) < 0) return {};
    std::size_t size = 0;
    // The headers come back as side data owned by the packet, so they are copied into the result
    // before the packet is released.
    const std::uint8_t* data = av_packet_get_side_data(packet.get(), AV_PKT_DATA_NEW_EXTRADATA, &size);
    if (data == nullptr) return {};
    const auto* p = reinterpret_cast<const std::byte*>(data);
    return {p, p + size};
}

}  // namespace

namespace {

class LibavMatroskaWriter final : public MatroskaWriter::Engine {
public:
    explicit LibavMatroskaWriter(std::string path);
    std::size_t addVideo(const MatroskaVideo& video) override;
    std::size_t addAudio(const MatroskaAudio& audio) override;
    std::size_t addSubtitle(const MatroskaSubtitle& subtitle) override;
    void addChapter(const MatroskaChapter& chapter) override;
    void setTitle(const std::string& title) override;
    void begin() override;
    void writeVideo(std::size_t track, std::span<const std::byte> chunk, std::int64_t time, std::int64_t duration,
                    bool key) override;
    void writeAudio(std::size_t track, std::span<const std::byte> chunk, std::int64_t time,
                    std::int64_t duration) override;
    void writeSubtitle(std::size_t track, const SubtitlePicture& picture, std::int64_t start,
                       std::int64_t end) override;
    void finish() override;

private:
    // Defined below, outside the class, to keep the libav members out of its declaration.
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace

struct LibavMatroskaWriter::State {
    std::string path;
    std::unique_ptr<AVFormatContext, FormatFree> format;
    // Borrowed pointers: the format context owns the streams. The position here is the track
    // number and also libav's stream index.
    std::vector<AVStream*> streams;
    std::vector<CodecContext> subtitleEncoders;  // per track; empty for others
    std::vector<MatroskaChapter> chapters;
    Packet packet;
    std::vector<std::uint8_t> subtitleBuffer;
    // Set once the header is written; finish() refuses to run without it.
    bool begun = false;

    // Adds an empty encoder slot along with each stream, so that streams and subtitleEncoders stay
    // the same length and one track number indexes both. Streams have to be created through here
    // to keep that true.
    AVStream& newStream() {
        AVStream* s = checkAlloc(avformat_new_stream(format.get(), nullptr), "a track");
        streams.push_back(s);
        subtitleEncoders.emplace_back();
        return *s;
    }

    // The common path for video, audio and encoded subtitles: copies the bytes into the reusable
    // packet, stamps it, converts its times and hands it to the interleaver. Times and duration
    // are counted in base.
    void write(std::size_t track, std::span<const std::byte> bytes, std::int64_t time, std::int64_t duration, bool key,
               AVRational base) {
        if (track >= streams.size()) throw MediaError("no track " + std::to_string(track));
        AVPacket& p = *packet;
        check(av_new_packet(&p, static_cast<int>(bytes.size())), "a packet");
        if (!bytes.empty()) std::memcpy(p.data, bytes.data(), bytes.size());
        p.stream_index = static_cast<int>(track);
        p.pts = time;
        // Decode time equals presentation time, so chunks of a track should arrive in the order
        // they are to be decoded.
        p.dts = time;
        p.duration = duration;
        if (key) p.flags |= AV_PKT_FLAG_KEY;
        // Writing the header may replace the time base a stream asked for, so the current one is
        // read for each packet. With a stream base of 1/1000, a time of 400000 in 100-ns units
        // becomes 40.
        av_packet_rescale_ts(&p, base, streams[track]->time_base);
        const int r = av_interleaved_write_frame(format.get(), &p);
        // Leaves the packet blank for the next call, and runs before the check so that a failed
        // write does not keep the data.
        av_packet_unref(&p);
        check(r, "writing track " + std::to_string(track));
    }
};

LibavMatroskaWriter::LibavMatroskaWriter(std::string path) : state_(std::make_unique<State>()) {
    quietLogs();
    state_->path = std::move(path);
    AVFormatContext* raw = nullptr;
    // The format is named outright, so the path's extension does not decide it. Nothing is created
    // on disk yet.
    check(avformat_alloc_output_context2(&raw, nullptr, "matroska", state_->path.c_str()), "the Matroska writer");
    state_->format.reset(raw);
    state_->packet.reset(checkAlloc(av_packet_alloc(), "a packet"));
}

std::size_t LibavMatroskaWriter::addVideo(const MatroskaVideo& v) {
    const AVCodecTag* const tables[] = {avformat_get_riff_video_tags(), nullptr};
    // The compression code is looked up as a RIFF tag, the little-endian number that AVI-style
    // headers hold.
    AVCodecID id = av_codec_get_id(tables, v.compression.toU32LE());
    if (id == AV_CODEC_ID_NONE && (v.compression == FourCC("VQ50") || v.compression == FourCC("vq50")))
        id = AV_CODEC_ID_MPEG4;
    if (id == AV_CODEC_ID_NONE)
        throw MediaError("libavformat knows no codec for the compression \"" + v.compression.str() + "\"");
    // The stream is created only after the codec is known, so a refused compression leaves no
    // half-made track behind.
    AVStream& s = state_->newStream();
    AVCodecParameters& p = *s.codecpar;
    p.codec_type = AVMEDIA_TYPE_VIDEO;
    p.codec_id = id;
    p.width = v.width;
    // Bitmap-style headers use a negative height for top-down rows; the track needs the plain
    // size.
    p.height = std::abs(v.height);
    std::vector<std::byte> setup(v.extra);
    // Setup given with the format wins; the first chunk is searched only when there is none. This
    // needs p.codec_id, set above.
    if (setup.empty()) setup = setupOf(p, v.firstChunk);
    setExtradata(p, setup);
    s.time_base = kUnits;
    if (v.isDefault) s.disposition |= AV_DISPOSITION_DEFAULT;
    return state_->streams.size() - 1;
}

std::size_t LibavMatroskaWriter::addAudio(const MatroskaAudio& a) {
    AVCodecID id = AV_CODEC_ID_NONE;
    // Tag 1 is PCM, where the sample size picks the codec: 8-bit samples are unsigned, the wider
    // ones signed little-endian. A size such as 12 matches none and is refused below.
    if (a.formatTag == 1) {
        id = a.bitsPerSample == 8    ? AV_CODEC_ID_PCM_U8
             : a.bitsPerSample == 16 ? AV_CODEC_ID_PCM_S16LE
             : a.bitsPerSample == 24 ? AV_CODEC_ID_PCM_S24LE
             : a.bitsPerSample == 32 ? AV_CODEC_ID_PCM_S32LE
                                     : AV_CODEC_ID_NONE;
    } else {
        const AVCodecTag* const tables[] = {avformat_get_riff_audio_tags(), nullptr};
        id = av_codec_get_id(tables, a.formatTag);
    }
    if (id == AV_CODEC_ID_NONE)
        throw MediaError("libavformat knows no codec for the audio format " + std::to_string(a.formatTag));
    if (a.channels == 0 || a.sampleRate == 0) throw MediaError("an audio format of no channels or no sample rate");
    AVStream& s = state_->newStream();
    AVCodecParameters& p = *s.codecpar;
    p.codec_type = AVMEDIA_TYPE_AUDIO;
    p.codec_id = id;
    // Zero leaves the choice of tag to the muxer.
    p.codec_tag = 0;
    av_channel_layout_default(&p.ch_layout, a.channels);
    p.sample_rate = static_cast<int>(a.sampleRate);
    p.block_align = a.blockAlign;
    p.bits_per_coded_sample = a.bitsPerSample;
    // Bytes to bits: 16000 bytes a second gives 128000. The 64-bit operand keeps the product from
    // overflowing.
    p.bit_rate = std::int64_t{a.avgBytesPerSec} * 8;
    // For MP3 and MP2 the extra bytes of a wave format describe the stream for Windows codecs and
    // are not decoder setup, so they are left out.
    if (id != AV_CODEC_ID_MP3 && id != AV_CODEC_ID_MP2) setExtradata(p, a.extra);
    s.time_base = kUnits;
    av_dict_set(&s.metadata, "language", a.language.empty() ? "und" : a.language.c_str(), 0);
    if (!a.name.empty()) av_dict_set(&s.metadata, "title", a.name.c_str(), 0);
    if (a.isDefault) s.disposition |= AV_DISPOSITION_DEFAULT;
    return state_->streams.size() - 1;
}

// Opens a DVD subtitle encoder for the track first and creates the stream last, so a failure to
// open adds no track. The encoder is kept, since writeSubtitle() needs it for each picture.
std::size_t LibavMatroskaWriter::addSubtitle(const MatroskaSubtitle& t) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (codec == nullptr) throw MediaError("libavcodec has no DVD subtitle encoder");
    CodecContext encoder(checkAlloc(avcodec_alloc_context3(codec), "the DVD subtitle encoder"));
    encoder->width = t.width;
    encoder->height = t.height;
    encoder->time_base = kMilliseconds;
    // The track's palette holds the pictures' own colours, so that the encoder need not approximate them.
    std::string palette;
    // The encoder takes sixteen comma-separated hex colours. Entries the track does not give are
    // filled with a default RgbColour, and extra ones are ignored; 255, 128, 0 becomes "ff8000".
    for (std::size_t i = 0; i < 16; ++i) {
        const RgbColour c = i < t.palette.size() ? t.palette[i] : RgbColour{};
        char entry[8];
        std::snprintf(entry, sizeof entry, "%02x%02x%02x", c.red, c.green, c.blue);
        if (i > 0) palette += ',';
        palette += entry;
    }
    // Has to be set before the encoder is opened, because opening it builds the track's header
    // from the palette.
    check(av_opt_set(encoder->priv_data, "palette", palette.c_str(), 0), "the DVD subtitle palette");
    check(avcodec_open2(encoder.get(), codec, nullptr), "the DVD subtitle encoder cannot be opened");
    AVStream& s = state_->newStream();
    AVCodecParameters& p = *s.codecpar;
    // Carries over the codec id, the size and the header data the encoder made, which a player
    // needs to colour the pictures.
    check(avcodec_parameters_from_context(&p, encoder.get()), "the subtitle track");
    s.time_base = kUnits;
    av_dict_set(&s.metadata, "language", t.language.empty() ? "und" : t.language.c_str(), 0);
    if (!t.name.empty()) av_dict_set(&s.metadata, "title", t.name.c_str(), 0);
    if (t.isDefault) s.disposition |= AV_DISPOSITION_DEFAULT;
    // back() is the slot newStream() has just added for this track.
    state_->subtitleEncoders.back() = std::move(encoder);
    return state_->streams.size() - 1;
}

// Kept as a copy until begin(); a chapter added later would not reach the file.
void LibavMatroskaWriter::addChapter(const MatroskaChapter& chapter) { state_->chapters.push_back(chapter); }

void LibavMatroskaWriter::setTitle(const std::string& title) {
    av_dict_set(&state_->format->metadata, "title", title.c_str(), 0);
}

void LibavMatroskaWriter::begin() {
    AVFormatContext& f = *state_->format;
    for (std::size_t i = 0; i < state_->chapters.size(); ++i) {
        const MatroskaChapter& c = state_->chapters[i];
        auto* chapter = static_cast<AVChapter*>(checkAlloc(av_mallocz(sizeof(AVChapter)), "a chapter"));
        // Ids start at 1, as Matroska does not allow a chapter UID of 0.
        chapter->id = static_cast<std::int64_t>(i + 1);
        chapter->time_base = kUnits;
        chapter->start = c.start;
        chapter->end = c.end;
        av_dict_set(&chapter->metadata, "title", c.name.c_str(), 0);
        // On success the format context owns the chapter and frees it. This variant frees nothing
        // on failure, so the branch below releases the chapter and its metadata before check()
        // throws.
        const int r = av_dynarray_add_nofree(&f.chapters, reinterpret_cast<int*>(&f.nb_chapters), chapter);
        if (r < 0) {
            av_dict_free(&chapter->metadata);
            av_free(chapter);
            check(r, "a chapter");
        }
    }
    check(avio_open(&f.pb, state_->path.c_str(), AVIO_FLAG_WRITE), "cannot create " + state_->path);
    // The default flags exactly as the tracks say, none inferred.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "default_mode", "passthrough", 0);
    const int written = avformat_write_header(&f, &options);
    // The header call leaves unused options in the dictionary, so it is freed whether or not the
    // header was written, ahead of the check that may throw.
    av_dict_free(&options);
    check(written, "the Matroska header");
    state_->begun = true;
}

void LibavMatroskaWriter::writeVideo(std::size_t track, std::span<const std::byte> chunk, std::int64_t time,
                                     std::int64_t duration, bool key) {
    state_->write(track, chunk, time, duration, key, kUnits);
}

void LibavMatroskaWriter::writeAudio(std::size_t track, std::span<const std::byte> chunk, std::int64_t time,
                                     std::int64_t duration) {
    // Audio chunks are all marked as key, so a player may start at any of them.
    state_->write(track, chunk, time, duration, true, kUnits);
}

void LibavMatroskaWriter::writeSubtitle(std::size_t track, const SubtitlePicture& picture, std::int64_t start,
                                        std::int64_t end) {
    // Video and audio tracks have an empty slot here, so their numbers are refused as well as
    // numbers out of range.
    if (track >= state_->subtitleEncoders.size() || !state_->subtitleEncoders[track])
        throw MediaError("track " + std::to_string(track) + " is no subtitle track");
    AVCodecContext& encoder = *state_->subtitleEncoders[track];
    // Widened before multiplying, so large sides do not wrap at 32 bits and slip past the size
    // check.
    const std::size_t pixels = std::size_t{picture.width} * picture.height;
    if (picture.values.size() != pixels) throw MediaError("a subtitle picture of the wrong size");

    AVSubtitle subtitle{};
    subtitle.start_display_time = 0;
    // 10'000 units of 100 ns make a millisecond: from 10000000 to 35000000 is 2500 ms. An end at
    // or before the start gives 0, and the next step caps the value at what the 32-bit field
    // holds.
    const std::int64_t milliseconds = end > start ? (end - start) / 10'000 : 0;
    subtitle.end_display_time =
        static_cast<std::uint32_t>(std::min<std::int64_t>(milliseconds, std::numeric_limits<std::uint32_t>::max()));
    subtitle.pts = av_rescale_q(start, kUnits, AV_TIME_BASE_Q);
    AVSubtitleRect rect{};
    AVSubtitleRect* rects[1] = {&rect};
    // libav's rectangle wants writable pixel pointers, so it gets a copy; the copy and the colours
    // must outlive the encode call.
    std::vector<std::uint8_t> values(picture.values);
    std::array<std::uint32_t, 4> colours{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const RgbColour c = picture.colours[i];
        const std::uint32_t alpha = i == 0 ? 0 : 0xFF;
        // Packed as alpha, red, green, blue from the top byte down. Value 0 gets alpha 0 and shows
        // the video through; opaque pure red is 0xFFFF0000.
        colours[i] = alpha << 24 | std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
    }
    if (pixels > 0) {
        rect.type = SUBTITLE_BITMAP;
        rect.x = picture.left;
        rect.y = picture.top;
        rect.w = static_cast<int>(picture.width);
        rect.h = static_cast<int>(picture.height);
        rect.nb_colors = 4;
        rect.data[0] = values.data();
        rect.linesize[0] = static_cast<int>(picture.width);
        rect.data[1] = reinterpret_cast<std::uint8_t*>(colours.data());
        subtitle.num_rects = 1;
        subtitle.rects = rects;
    }
    // Run-length coding never takes more than a byte a pixel, plus the control sequence.
    state_->subtitleBuffer.resize(pixels + 4096);
    const int size = avcodec_encode_subtitle(&encoder, state_->subtitleBuffer.data(),
                                             static_cast<int>(state_->subtitleBuffer.size()), &subtitle);
    // A negative size is an error code, so it is checked before the cast to an unsigned length
    // below.
    check(size, "encoding a subtitle");
    state_->write(track, std::as_bytes(std::span(state_->subtitleBuffer).first(static_cast<std::size_t>(size))), start,
                  end > start ? end - start : 0, true, kUnits);
}

void LibavMatroskaWriter::finish() {
    if (!state_->begun) throw MediaError("the file was not begun");
    // A null packet makes libavformat write out the chunks it still holds for interleaving; the
    // trailer must follow them.
    check(av_interleaved_write_frame(state_->format.get(), nullptr), "writing the last chunks");
    check(av_write_trailer(state_->format.get()), "the Matroska trailer");
    // Closing flushes the last buffered bytes, so a late write error shows up here. It also sets
    // pb to null, which keeps FormatFree from closing it again.
    check(avio_closep(&state_->format->pb), "closing " + state_->path);
}

std::unique_ptr<MatroskaWriter::Engine> newLibavMatroskaWriter(std::string path) {
    return std::make_unique<LibavMatroskaWriter>(std::move(path));
}

}  // namespace vexo
