/*
 * Turns descriptions of generated video, audio and subpictures into data that can be written.
 * planVideo and planAudio give a StreamPlan: a stream description and a ChunkSource that hands out
 * times, key flags, lengths and, through read, the bytes of one chunk. Pattern content is computed
 * anew at each read, real content is encoded while planning, and with RealMedia::Planned only its
 * timing is worked out. planOf and materialize convert between plans and streams held whole. The
 * drawing functions give bitmaps of values 0 to 3 with their colours, which subtitlePacket codes
 * into a packet.
 */
#include "authoring/GeneratedMedia.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "authoring/AuthoringError.h"
#include "media/Codecs.h"
#include "media/MediaError.h"
#include "media/PixelFont.h"
#include "media/TestPicture.h"
#include "authoring/PlainAviImport.h"
#include "authoring/SpooledChunks.h"
#include "container/SegmentHeader.h"
#include "subtitle/SubtitlePacket.h"
#include "support/ByteWriter.h"
#include "support/MediaTime.h"

namespace vexo {

namespace {

// The first four bytes of each frame VideoChunks makes.
constexpr FourCC kVideoFrameMagic{"VXFR"};
// The wave format tag of MPEG layer III audio.
constexpr std::uint16_t kMpegLayer3Tag = 0x55;

// MPEG-1 layer III header fields.
int mpegBitrateIndex(std::uint32_t bitrate) {
    // The position in the table is the header's four-bit code: 128000 stands at 9. Entry 0 only
    // holds the place of a code that names no fixed rate, so the search starts at 1 and a rate of
    // 0 is refused.
    static constexpr std::uint32_t kRates[] = {0,      32000,  40000,  48000,  56000,  64000,  80000, 96000,
                                               112000, 128000, 160000, 192000, 224000, 256000, 320000};
    for (int i = 1; i < 15; ++i) {
        if (kRates[i] == bitrate) return i;
    }
    throw AuthoringError("not a bit rate of MPEG audio layer III: " + std::to_string(bitrate));
}

// The result is the header's two-bit code, whose order is not that of the rates. planAudio calls
// this before it divides by the sample rate, so a rate of 0 ends here.
int mpegSampleRateIndex(std::uint32_t rate) {
    if (rate == 44100) return 0;
    if (rate == 48000) return 1;
    if (rate == 32000) return 2;
    throw AuthoringError("MPEG audio is sampled at 32000, 44100 or 48000 Hz, not " + std::to_string(rate));
}

// A generated stream is built in memory, as a plain AVI is read whole: one larger than such a file is
// refused before any of it is made.
void checkGeneratedSize(const std::string& what, std::uint64_t count, const std::string& unit,
                        std::uint64_t unitBytes) {
    // Dividing the limit instead of multiplying the count keeps a huge count from overflowing past
    // the test. A unit of 0 bytes has nothing to limit and would divide by zero.
    constexpr std::uint64_t kLimit = PlainAvi::kMaxFileSize;
    if (unitBytes != 0 && count > kLimit / unitBytes)
        throw AuthoringError(what + " of " + std::to_string(count) + " " + unit + " of " + std::to_string(unitBytes) +
                             " bytes is more than the " + std::to_string(kLimit) + " bytes a stream is given");
}

}  // namespace

// Rounds to the nearest unit, halves away from zero. Callers compute each time from a chunk's
// index and not by adding up durations, so the rounding error of one chunk does not carry over to
// the next.
std::int64_t secondsToUnits(double seconds) { return std::llround(seconds * kUnitsPerSecond); }

// Multiplies in whole units and divides once at the end, so a long video gathers no rounding
// error. It rests on frameDuration, which planVideo sets and planAudio leaves alone.
double StreamPlan::videoSeconds() const {
    return static_cast<double>(static_cast<std::int64_t>(chunkCount()) * frameDuration) / kUnitsPerSecond;
}

// Makes the chunk once just to learn its length, then drops the bytes and keeps the function; read
// makes them again. Memory thus holds one chunk at a time, at the price of doing the work twice,
// and whatever the function captured must stay valid until the last read.
void MadeChunks::add(std::int64_t time, bool key, Make make) {
    const std::vector<std::byte> data = make();
    // The length is kept in 32 bits, so a larger chunk would be recorded with a wrong size.
    if (data.size() > 0xFFFFFFFFu) throw AuthoringError("a chunk of more than 4 GiB");
    chunks_.push_back({time, key, static_cast<std::uint32_t>(data.size()), std::move(make)});
    dataBytes_ += data.size();
}

void MadeChunks::read(std::size_t n, std::vector<std::byte>& out) {
    out = chunks_[n].make();
    // Made twice, the same chunk must come out the same: its length is in the sizes written before it.
    if (out.size() != chunks_[n].length) throw AuthoringError("a packet came out differently when made again");
}

namespace {

// The chunks of a stream made whole.
class MemoryChunks final : public ChunkSource {
public:
    // Takes over the chunks; read copies out of them, so the same chunk can be read any number of
    // times.
    explicit MemoryChunks(std::vector<MediaChunk> chunks) : chunks_(std::move(chunks)) {}
    [[nodiscard]] std::size_t count() const override { return chunks_.size(); }
    [[nodiscard]] std::int64_t time(std::size_t n) const override { return chunks_[n].time; }
    [[nodiscard]] std::uint32_t length(std::size_t n) const override {
        return static_cast<std::uint32_t>(chunks_[n].data.size());
    }
    [[nodiscard]] bool key(std::size_t n) const override { return chunks_[n].key; }
    void read(std::size_t n, std::vector<std::byte>& out) override { out = chunks_[n].data; }

private:
    std::vector<MediaChunk> chunks_;
};

// Bytes 0 to 255, twice: any 256 bytes of a ramp that wraps start somewhere in its first half.
constexpr std::array<std::byte, 512> kRamp = [] {
    std::array<std::byte, 512> r{};
    for (std::size_t i = 0; i < r.size(); ++i) r[i] = std::byte{static_cast<std::uint8_t>(i & 0xFF)};
    return r;
}();

// A recognisable frame: its number and key flag, then a pattern of its number.
class VideoChunks final : public ChunkSource {
public:
    // Four bytes of magic, four of frame number, one of key flag. The constructor raises shorter
    // frames to this length, so read can write the header without a test.
    static constexpr std::uint32_t kHeaderBytes = 9;

    VideoChunks(const GeneratedVideo& video, std::int64_t frameDuration)
        : frames_(video.frames),
          keyInterval_(video.keyInterval),
          length_(std::max(video.frameBytes, kHeaderBytes)),
          frameDuration_(frameDuration) {}
    [[nodiscard]] std::size_t count() const override { return frames_; }
    [[nodiscard]] std::int64_t time(std::size_t n) const override {
        return static_cast<std::int64_t>(n) * frameDuration_;
    }
    [[nodiscard]] std::uint32_t length(std::size_t) const override { return length_; }
    // An interval of 0 makes the first frame the only key frame; 12 gives frames 0, 12, 24 and so
    // on. isKeyFrame applies the same rule to real pictures.
    [[nodiscard]] bool key(std::size_t n) const override { return keyInterval_ == 0 ? n == 0 : n % keyInterval_ == 0; }
    void read(std::size_t n, std::vector<std::byte>& out) override {
        out.resize(length_);
        const auto frame = static_cast<std::uint32_t>(n);
        std::copy(kVideoFrameMagic.chars.begin(), kVideoFrameMagic.chars.end(), reinterpret_cast<char*>(out.data()));
        // The frame number, lowest byte first: frame 300 gives 2C 01 00 00.
        for (int i = 0; i < 4; ++i) out[4 + i] = std::byte{static_cast<std::uint8_t>(frame >> (8 * i))};
        out[8] = std::byte{static_cast<std::uint8_t>(key(n) ? 1 : 0)};
        // Byte i is (frame + i) mod 256: copied from a ramp up to 256 bytes at a time, not made one by one
        // (a fifth of a long title's authoring was this loop).
        for (std::size_t i = kHeaderBytes; i < length_;) {
            const std::size_t take = std::min<std::size_t>(256, length_ - i);
            // For frame 250 at i = 9 the start is 259 mod 256 = 3, so ramp bytes 3 to 258 are
            // copied. The largest start, 255, ends at byte 510, inside the 512 of the ramp. A full
            // step of 256 leaves the start unchanged, so the pattern runs on without a seam.
            std::memcpy(out.data() + i, kRamp.data() + ((frame + i) & 0xFF), take);
            i += take;
        }
    }
    [[nodiscard]] std::uint64_t dataBytes() const { return std::uint64_t{frames_} * length_; }

private:
    std::uint32_t frames_;
    std::uint32_t keyInterval_;
    std::uint32_t length_;
    std::int64_t frameDuration_;
};

// A silent frame each: the header, and side information of zeros.
class MpegChunks final : public ChunkSource {
public:
    MpegChunks(std::uint32_t frames, std::uint32_t frameBytes, std::array<std::byte, 4> header, double frameSeconds)
        : frames_(frames), frameBytes_(frameBytes), header_(header), frameSeconds_(frameSeconds) {}
    [[nodiscard]] std::size_t count() const override { return frames_; }
    [[nodiscard]] std::int64_t time(std::size_t n) const override {
        // The time comes from the index: at 44100 Hz a frame lasts 1152 / 44100 s, about 26.12 ms,
        // and frame 100 starts at about 2.612 s.
        return secondsToUnits(static_cast<std::uint32_t>(n) * frameSeconds_);
    }
    [[nodiscard]] std::uint32_t length(std::size_t) const override { return frameBytes_; }
    [[nodiscard]] bool key(std::size_t) const override { return true; }
    void read(std::size_t, std::vector<std::byte>& out) override {
        out.assign(frameBytes_, std::byte{0});
        // The copy is bounded by the frame's length, so a frame shorter than the header cannot be
        // overrun.
        std::copy_n(header_.begin(), std::min<std::size_t>(header_.size(), out.size()), out.begin());
    }
    [[nodiscard]] std::uint64_t dataBytes() const { return std::uint64_t{frames_} * frameBytes_; }

private:
    std::uint32_t frames_;
    std::uint32_t frameBytes_;
    std::array<std::byte, 4> header_;
    double frameSeconds_;
};

// 16-bit samples of a sine tone (or silence), chunkSamples a chunk, the last one shorter.
class PcmChunks final : public ChunkSource {
public:
    // chunkSamples must be at least 1, as count divides by it; planAudio sees to that. Samples are
    // counted per channel, and blockAlign is the bytes of one sample over all channels.
    PcmChunks(const GeneratedAudio& audio, std::uint64_t totalSamples, std::uint64_t chunkSamples,
              std::uint16_t blockAlign)
        : sampleRate_(audio.sampleRate),
          channels_(audio.channels),
          toneHz_(audio.toneHz),
          totalSamples_(totalSamples),
          chunkSamples_(chunkSamples),
          blockAlign_(blockAlign) {}
    [[nodiscard]] std::size_t count() const override {
        // Rounds up so that a remainder gets its own chunk: 52920 samples in chunks of 22050 make
        // 3, the last with 8820. No samples make no chunks.
        return static_cast<std::size_t>((totalSamples_ + chunkSamples_ - 1) / chunkSamples_);
    }
    [[nodiscard]] std::int64_t time(std::size_t n) const override {
        return secondsToUnits(static_cast<double>(first(n)) / sampleRate_);
    }
    [[nodiscard]] std::uint32_t length(std::size_t n) const override {
        return static_cast<std::uint32_t>(samples(n) * blockAlign_);
    }
    [[nodiscard]] bool key(std::size_t) const override { return true; }
    void read(std::size_t n, std::vector<std::byte>& out) override {
        // length counts blockAlign_ bytes a sample while the loop writes two bytes a channel, so
        // the format must be 16-bit with blockAlign_ equal to twice the channels; otherwise the
        // loop would miss the end of the buffer.
        out.resize(length(n));
        std::size_t at = 0;
        for (std::uint64_t i = 0; i < samples(n); ++i) {
            // Time is counted from the start of the stream, not of the chunk, so the sine goes on
            // unbroken from one chunk to the next and any chunk can be made without those before
            // it.
            const double t = static_cast<double>(first(n) + i) / sampleRate_;
            // The peak of 8000 lies well inside 16 bits. The cast to unsigned keeps the bit
            // pattern and makes the split into low and high byte plain for negative samples: -2
            // becomes FE FF.
            const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(
                toneHz_ > 0 ? std::lround(8000.0 * std::sin(2 * std::numbers::pi * toneHz_ * t)) : 0));
            for (std::uint16_t c = 0; c < channels_; ++c) {
                out[at++] = std::byte{static_cast<std::uint8_t>(v & 0xFF)};
                out[at++] = std::byte{static_cast<std::uint8_t>(v >> 8)};
            }
        }
    }
    [[nodiscard]] std::uint64_t dataBytes() const { return totalSamples_ * blockAlign_; }

private:
    [[nodiscard]] std::uint64_t first(std::size_t n) const { return n * chunkSamples_; }
    [[nodiscard]] std::uint64_t samples(std::size_t n) const {
        // Valid only for n below count(): past the end the unsigned subtraction would wrap and
        // report a full chunk.
        return std::min(chunkSamples_, totalSamples_ - first(n));
    }

    std::uint32_t sampleRate_;
    std::uint16_t channels_;
    double toneHz_;
    std::uint64_t totalSamples_;
    std::uint64_t chunkSamples_;
    std::uint16_t blockAlign_;
};

// The chunks a stream of real content will have once encoded: one a video frame or an audio frame, the
// time and key flag of each, no lengths and no data.
class UnencodedChunks final : public ChunkSource {
public:
    UnencodedChunks(std::size_t count, std::function<std::int64_t(std::size_t)> time,
                    std::function<bool(std::size_t)> key)
        : count_(count), time_(std::move(time)), key_(std::move(key)) {}
    [[nodiscard]] std::size_t count() const override { return count_; }
    [[nodiscard]] std::int64_t time(std::size_t n) const override { return time_(n); }
    // The true length is unknown before encoding; the planning functions clear the plan's sized
    // flag so that this 0 is not taken for one.
    [[nodiscard]] std::uint32_t length(std::size_t) const override { return 0; }
    [[nodiscard]] bool key(std::size_t n) const override { return key_(n); }
    void read(std::size_t, std::vector<std::byte>&) override {
        throw AuthoringError("a stream planned without encoding has no chunks to write");
    }

private:
    std::size_t count_;
    std::function<std::int64_t(std::size_t)> time_;
    std::function<bool(std::size_t)> key_;
};

// Real pictures: the description's pattern, text and frame number, MPEG-4 Part 2 coded, a key frame
// at every key interval and nowhere else.
Mpeg4Encoder::Settings encoderSettings(const GeneratedVideo& video) {
    // planVideo's trial encoder and encodeVideo both take their settings from here, so what
    // planning accepts is what encoding will use.
    return {static_cast<std::uint32_t>(video.width), static_cast<std::uint32_t>(video.height), video.rate, video.scale,
            3};
}

// Shared by encodeVideo and the unencoded plan, so the key frames a plan announces are those the
// encoder is later told to make.
bool isKeyFrame(const GeneratedVideo& video, std::size_t n) {
    return video.keyInterval == 0 ? n == 0 : n % video.keyInterval == 0;
}

// Draws, encodes and appends one frame after another, so no more than one picture is held here at
// a time. The encoder must get the frames in order, since frames between key frames are coded
// against earlier ones.
std::unique_ptr<SpooledChunks> encodeVideo(const GeneratedVideo& video, std::int64_t frameDuration) {
    auto chunks = std::make_unique<SpooledChunks>();
    try {
        Mpeg4Encoder encoder(encoderSettings(video));
        const TestPictureRecipe recipe{
            static_cast<std::uint32_t>(video.width),
            static_cast<std::uint32_t>(video.height),
            video.bars ? TestPictureRecipe::Pattern::Bars : TestPictureRecipe::Pattern::Colour,
            {video.colour.red, video.colour.green, video.colour.blue},
            video.text,
            video.frameNumber,
            video.movingSquare};
        for (std::uint32_t n = 0; n < video.frames; ++n) {
            const bool key = isKeyFrame(video, n);
            chunks->append(encoder.encode(drawTestPicture(recipe, n), key),
                           static_cast<std::int64_t>(n) * frameDuration);
        }
    } catch (const MediaError& e) {
        // Callers deal in AuthoringError, so a failure of the codec is passed on as one, with its
        // own message kept.
        throw AuthoringError(std::string("the video cannot be encoded: ") + e.what());
    }
    return chunks;
}

// Real MPEG audio layer III: a sine tone (or silence), one frame of 1152 samples a chunk.
std::unique_ptr<SpooledChunks> encodeMpeg(const GeneratedAudio& audio, double seconds) {
    auto chunks = std::make_unique<SpooledChunks>();
    try {
        Mp3Encoder encoder(audio.sampleRate, audio.channels, audio.bitrate);
        const std::uint64_t total = static_cast<std::uint64_t>(std::llround(seconds * audio.sampleRate));
        const std::size_t frame = encoder.frameSamples();
        std::vector<std::int16_t> samples;
        std::uint64_t frames = 0;
        // One call of the encoder may return no chunk, one or several, because it holds samples
        // back. The time therefore counts the chunks that came out and not the samples that went
        // in: the third chunk is at 2 * 1152 / 44100 s, whichever call returned it.
        auto keep = [&](std::vector<EncodedChunk> made) {
            for (const EncodedChunk& c : made) {
                chunks->append(c, secondsToUnits(static_cast<double>(frames * kMpegFrameSamples) / audio.sampleRate));
                ++frames;
            }
        };
        for (std::uint64_t first = 0; first < total; first += frame) {
            // The last block holds what is left and may be shorter than a frame.
            const std::uint64_t count = std::min<std::uint64_t>(frame, total - first);
            samples.clear();
            for (std::uint64_t i = 0; i < count; ++i) {
                const double t = static_cast<double>(first + i) / audio.sampleRate;
                const auto v = static_cast<std::int16_t>(
                    audio.toneHz > 0 ? std::lround(8000.0 * std::sin(2 * std::numbers::pi * audio.toneHz * t)) : 0);
                // The same value once for each channel, which interleaves the samples as left,
                // right, left, right for stereo.
                samples.insert(samples.end(), audio.channels, v);
            }
            keep(encoder.encode(samples));
        }
        // Fetches what the encoder still holds; without it the end of the sound would be lost.
        // This is also why there can be more chunks than the duration alone would give.
        keep(encoder.finish());
    } catch (const MediaError& e) {
        throw AuthoringError(std::string("the audio cannot be encoded: ") + e.what());
    }
    return chunks;
}

}  // namespace

// Describes a stream of one frame a chunk at a constant bit rate. sampleRate must not be 0.
StreamDescription mpegAudioDescription(std::uint32_t sampleRate, std::uint16_t channels, std::uint32_t bitrate) {
    // A frame of 1152 samples is 144 bytes for each bit per second over the sample rate, rounded
    // down: 128000 at 44100 Hz gives 417, at 48000 Hz exactly 384.
    const std::uint32_t frameBytes = 144 * bitrate / sampleRate;
    WaveFormatEx format;
    format.formatTag = kMpegLayer3Tag;
    format.channels = channels;
    format.samplesPerSec = sampleRate;
    format.avgBytesPerSec = bitrate / 8;
    format.blockAlign = kMpegFrameSamples;
    // Compressed audio has no fixed number of bits a sample.
    format.bitsPerSample = 0;
    // The layer III extra: id, flags (padding off), block size, frames per block, codec delay.
    ByteWriter extra;
    extra.writeU16LE(1);
    extra.writeU32LE(2);
    extra.writeU16LE(static_cast<std::uint16_t>(frameBytes));
    extra.writeU16LE(1);
    extra.writeU16LE(1393);
    StreamDescription d = audioStream(format, extra.bytes());
    // Rate over scale is the number of chunks a second: 44100 / 1152, about 38.28. The sample size
    // of 0 says that chunks are counted, not bytes.
    d.header.scale = kMpegFrameSamples;
    d.header.rate = sampleRate;
    d.header.sampleSize = 0;
    d.header.suggestedBufferSize = frameBytes;
    return d;
}

StreamPlan planOf(MediaStream stream) {
    StreamPlan plan;
    plan.description = std::move(stream.description);
    plan.kind = stream.kind;
    plan.frameDuration = stream.frameDuration;
    // The bytes are summed before the next step moves the chunks away.
    for (const MediaChunk& c : stream.chunks) plan.dataBytes += c.data.size();
    plan.chunks = std::make_unique<MemoryChunks>(std::move(stream.chunks));
    return plan;
}

// Uses the plan up and holds every chunk in memory at once. A plan made with RealMedia::Planned
// cannot be turned into a stream if it has any chunks, since their read throws.
MediaStream materialize(StreamPlan plan) {
    MediaStream s;
    s.description = std::move(plan.description);
    s.kind = plan.kind;
    s.frameDuration = plan.frameDuration;
    s.chunks.reserve(plan.chunkCount());
    for (std::size_t n = 0; n < plan.chunkCount(); ++n) {
        MediaChunk chunk{{}, plan.chunks->key(n), plan.chunks->time(n)};
        plan.chunks->read(n, chunk.data);
        s.chunks.push_back(std::move(chunk));
    }
    return s;
}

// Takes one of three ways: real pictures only planned, real pictures encoded now, or the pattern
// of VideoChunks. The description and frame duration are set first because all three share them.
StreamPlan planVideo(const GeneratedVideo& video, RealMedia real) {
    StreamPlan s;
    s.kind = StreamKind::Video;
    s.description = videoStream(video.compression, video.width, video.height, video.rate, video.scale);
    s.description.header.length = video.frames;
    s.description.header.suggestedBufferSize = video.frameBytes;
    s.frameDuration = SegmentHeader::frameDurationFor(video.rate, video.scale);
    if (video.content == GeneratedContent::Real && real == RealMedia::Planned) {
        try {
            // Built only for its refusal: settings the encoder does not take fail here, while
            // planning, with the same message as a real encoding.
            const Mpeg4Encoder encoder(encoderSettings(video));
        } catch (const MediaError& e) {
            throw AuthoringError(std::string("the video cannot be encoded: ") + e.what());
        }
        const std::int64_t frameDuration = s.frameDuration;
        s.chunks = std::make_unique<UnencodedChunks>(
            video.frames, [frameDuration](std::size_t n) { return static_cast<std::int64_t>(n) * frameDuration; },
            [video](std::size_t n) { return isKeyFrame(video, n); });
        // Tells users of the plan that its lengths and dataBytes are not known.
        s.sized = false;
        return s;
    }
    if (video.content == GeneratedContent::Real) {
        auto chunks = encodeVideo(video, s.frameDuration);
        // The size given in the description does not bind the encoder, so the longest chunk it
        // made replaces it.
        s.description.header.suggestedBufferSize = chunks->longest();
        s.dataBytes = chunks->dataBytes();
        s.chunks = std::move(chunks);
        return s;
    }
    checkGeneratedSize("generated video", video.frames, "frames", video.frameBytes);
    auto chunks = std::make_unique<VideoChunks>(video, s.frameDuration);
    s.dataBytes = chunks->dataBytes();
    s.chunks = std::move(chunks);
    return s;
}

// The description's own length wins over defaultSeconds. MPEG audio takes the same three ways as
// planVideo; PCM has just one, the samples of PcmChunks.
StreamPlan planAudio(const GeneratedAudio& audio, double defaultSeconds, RealMedia real) {
    const double seconds = audio.seconds.value_or(defaultSeconds);
    StreamPlan s;
    s.kind = StreamKind::Audio;
    if (audio.coding == GeneratedAudio::Coding::Mpeg) {
        // Both look-ups throw for values the format lacks, so they stand before the division by
        // the sample rate below.
        const int bitrateIndex = mpegBitrateIndex(audio.bitrate);
        const int rateIndex = mpegSampleRateIndex(audio.sampleRate);
        const std::uint32_t frameBytes = 144 * audio.bitrate / audio.sampleRate;
        s.description = mpegAudioDescription(audio.sampleRate, audio.channels, audio.bitrate);
        s.description.header.suggestedBufferSize = frameBytes;
        if (audio.content == GeneratedContent::Real && real == RealMedia::Planned) {
            try {
                const Mp3Encoder encoder(audio.sampleRate, audio.channels, audio.bitrate);
            } catch (const MediaError& e) {
                throw AuthoringError(std::string("the audio cannot be encoded: ") + e.what());
            }
            // A frame a chunk; the encoder's own delay may add one or two more.
            const auto frames = static_cast<std::size_t>(std::ceil(seconds * audio.sampleRate / kMpegFrameSamples));
            const std::uint32_t rate = audio.sampleRate;
            s.chunks = std::make_unique<UnencodedChunks>(
                frames,
                [rate](std::size_t n) { return secondsToUnits(static_cast<double>(n * kMpegFrameSamples) / rate); },
                [](std::size_t) { return true; });
            s.description.header.length = static_cast<std::uint32_t>(frames);
            s.sized = false;
            return s;
        }
        if (audio.content == GeneratedContent::Real) {
            auto chunks = encodeMpeg(audio, seconds);
            // Taken from the chunks made, because the encoder's delay can add to the number the
            // duration gives.
            s.description.header.length = static_cast<std::uint32_t>(chunks->count());
            s.description.header.suggestedBufferSize = chunks->longest();
            s.dataBytes = chunks->dataBytes();
            s.chunks = std::move(chunks);
            return s;
        }
        const auto frames = static_cast<std::uint32_t>(std::ceil(seconds * audio.sampleRate / kMpegFrameSamples));
        s.description.header.length = frames;
        checkGeneratedSize("generated MPEG audio", frames, "frames", frameBytes);
        // FF FB is the frame sync with MPEG-1, layer III and no checksum. The third byte joins the
        // two codes: 128000 at 48000 Hz gives 9 << 4 | 1 << 2 = 0x94, with the padding bit clear,
        // which fits the fixed frameBytes. The fourth is C0 for one channel and 00 for stereo.
        const std::array<std::byte, 4> header{
            std::byte{0xFF}, std::byte{0xFB},
            std::byte(static_cast<std::uint8_t>((bitrateIndex << 4) | (rateIndex << 2))),
            std::byte{audio.channels == 1 ? std::uint8_t{0xC0} : std::uint8_t{0x00}}};
        auto chunks = std::make_unique<MpegChunks>(frames, frameBytes, header,
                                                   static_cast<double>(kMpegFrameSamples) / audio.sampleRate);
        s.dataBytes = chunks->dataBytes();
        s.chunks = std::move(chunks);
        return s;
    }
    const WaveFormatEx format = pcmFormat(audio.channels, audio.sampleRate);
    s.description = audioStream(format);
    const std::uint64_t totalSamples = static_cast<std::uint64_t>(std::llround(seconds * audio.sampleRate));
    const std::uint64_t chunkSamples =
        std::max<std::uint64_t>(1, std::uint64_t{audio.sampleRate} * audio.chunkMilliseconds / 1000);
    checkGeneratedSize("generated PCM audio", totalSamples, "samples", format.blockAlign);
    // For PCM the header counts samples; for the MPEG streams above it counts frames.
    s.description.header.length = static_cast<std::uint32_t>(totalSamples);
    s.description.header.suggestedBufferSize = static_cast<std::uint32_t>(chunkSamples * format.blockAlign);
    auto chunks = std::make_unique<PcmChunks>(audio, totalSamples, chunkSamples, format.blockAlign);
    s.dataBytes = chunks->dataBytes();
    s.chunks = std::move(chunks);
    return s;
}

MediaStream generateVideo(const GeneratedVideo& video) { return materialize(planVideo(video)); }

MediaStream generateAudio(const GeneratedAudio& audio, double defaultSeconds) {
    return materialize(planAudio(audio, defaultSeconds));
}

// Gives each new opaque colour the next free value from 1, in reading order from the top left: a
// red, red, blue row becomes 1, 1, 2. Colours must match exactly, so smoothed edges soon use up
// the three.
Subpicture subpictureFromImage(const RgbaImage& image) {
    Subpicture out;
    out.bitmap = SubpictureBitmap(static_cast<std::uint16_t>(image.width), static_cast<std::uint16_t>(image.height));
    // One past the last value given out. It starts at 1 because value 0 is kept for pixels that
    // are not opaque.
    std::size_t used = 1;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
            // Alpha is only a yes or no here: below 128 the pixel keeps the bitmap's initial
            // value, and from 128 on it counts as fully opaque.
            if (p[3] < 128) continue;
            const Rgb colour{p[0], p[1], p[2]};
            auto found =
                std::find(out.colours.begin() + 1, out.colours.begin() + static_cast<std::ptrdiff_t>(used), colour);
            std::size_t value = static_cast<std::size_t>(found - out.colours.begin());
            if (found == out.colours.begin() + static_cast<std::ptrdiff_t>(used)) {
                if (used == out.colours.size())
                    throw AuthoringError("the picture has more than three opaque colours; a subpicture has three");
                out.colours[used] = colour;
                value = used++;
            }
            out.bitmap.at(x, y) = static_cast<std::uint8_t>(value);
        }
    }
    return out;
}

namespace {

// The text in the pixel font, each font pixel a kTextScale square; a line has room for the marks of
// accented letters above and below it.
constexpr std::uint32_t kTextScale = 2;
constexpr std::uint32_t kCellWidth = kGlyphAdvance * kTextScale;
// The extra row separates a line's lowest marks from the highest marks of the next.
constexpr std::uint32_t kLineRows = kMarkRowsAbove + kGlyphHeight + kMarkRowsBelow + 1;
constexpr std::uint32_t kCellHeight = kLineRows * kTextScale;
constexpr std::uint32_t kPadding = 6;
constexpr std::uint32_t kBorder = 2;

// The lines of the text as code points; a lone surrogate is a "?".
std::vector<std::u32string> lines(const std::u16string& text) {
    // Starts with one line, so an empty text gives one empty line and a text ending in a newline
    // gives an empty last one.
    std::vector<std::u32string> out(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n') {
            out.emplace_back();
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            // Joins the two halves of a surrogate pair: D83D DE00 gives 10000 + F400 + 200 = 1F600
            // in hexadecimal. The index then steps over the second half, which would otherwise be
            // taken for a lone one.
            out.back() += static_cast<char32_t>(0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            out.back() += U'?';
        } else {
            out.back() += c;
        }
    }
    return out;
}

}  // namespace

// Sizes the box from its longest line, fills it with value 1, then draws the border as 3 and the
// letters as 2. The colours are listed in that order, with entry 0 unused by any pixel.
Subpicture drawTextBox(const SubtitleEvent& event) {
    const std::vector<std::u32string> rows = lines(event.text);
    std::size_t longest = 0;
    for (const auto& row : rows) longest = std::max(longest, row.size());
    // Counts code points, not UTF-16 units, and at least one, so an empty text still has a box.
    const std::size_t width = 2 * kPadding + kCellWidth * std::max<std::size_t>(longest, 1);
    const std::size_t height = 2 * kPadding + kCellHeight * rows.size();
    // Must come before the sizes are narrowed to 16 bits for the bitmap.
    if (width > kMaxPngSide || height > kMaxPngSide)
        throw AuthoringError("the text box is larger than a subpicture can be");
    Subpicture out;
    out.bitmap = SubpictureBitmap(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 1);
    out.colours = {Rgb{0, 0, 0}, event.boxColour, event.textColour, event.borderColour};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The padding alone makes both sides at least 12, so subtracting the border cannot
            // wrap.
            if (x < kBorder || y < kBorder || x >= width - kBorder || y >= height - kBorder) out.bitmap.at(x, y) = 3;
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const std::size_t x0 = kPadding + c * kCellWidth + kTextScale / 2;
            // Leaves room for the marks above the letter: the first row, -kMarkRowsAbove, then
            // lands exactly at the top of the line's cell.
            const std::size_t y0 = kPadding + r * kCellHeight + kMarkRowsAbove * kTextScale;
            for (int row = -kMarkRowsAbove; row < static_cast<int>(kGlyphHeight) + kMarkRowsBelow; ++row) {
                for (int column = 0; column < static_cast<int>(kGlyphWidth); ++column) {
                    if (!fontPixel(rows[r][c], column, row)) continue;
                    for (std::uint32_t dy = 0; dy < kTextScale; ++dy) {
                        for (std::uint32_t dx = 0; dx < kTextScale; ++dx) {
                            const auto x =
                                static_cast<std::uint32_t>(x0 + static_cast<std::size_t>(column) * kTextScale + dx);
                            // Computed signed, because row is negative for the marks above the
                            // letter.
                            const auto y = static_cast<std::uint32_t>(static_cast<std::int64_t>(y0) +
                                                                      row * static_cast<int>(kTextScale) + dy);
                            out.bitmap.at(x, y) = 2;
                        }
                    }
                }
            }
        }
    }
    return out;
}

// Draws a frame of value 1 around an inside of value 2, or of 0 when there is no fill. 0 is the
// value subpictureFromImage gives to no opaque colour.
Subpicture drawHighlight(const HighlightDescription& highlight, std::int32_t width, std::int32_t height) {
    // Checked while still signed, so a negative size is refused and not turned into a large
    // unsigned one.
    if (width <= 0 || height <= 0 || width > static_cast<std::int32_t>(kMaxPngSide) ||
        height > static_cast<std::int32_t>(kMaxPngSide))
        throw AuthoringError("a highlight of " + std::to_string(width) + "x" + std::to_string(height) +
                             " pixels cannot be drawn");
    Subpicture out;
    out.bitmap =
        SubpictureBitmap(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), highlight.fill ? 2 : 0);
    out.colours = {Rgb{0, 0, 0}, highlight.colour, highlight.fill.value_or(Rgb{}), Rgb{0, 0, 0}};
    const auto border = static_cast<std::uint32_t>(highlight.border);
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // The border is added to x, not taken from w, so one wider than the highlight cannot
            // wrap and simply covers it all. With w = 20 and a border of 2, columns 0, 1, 18 and
            // 19 are drawn.
            if (x < border || y < border || x + border >= w || y + border >= h) out.bitmap.at(x, y) = 1;
        }
    }
    return out;
}

// Joins position, time range, colours and pixels into one packet. The header holds 16-bit
// positions, so left, top and their sums with the picture's size must lie between 0 and 65535.
std::vector<std::byte> subtitlePacket(const Subpicture& picture, std::int32_t left, std::int32_t top,
                                      const std::string& timeRange) {
    SubpictureHeader fields;
    fields.setTimeRange(timeRange);
    fields.left = static_cast<std::uint16_t>(left);
    fields.top = static_cast<std::uint16_t>(top);
    // One past the last column: a picture 50 wide at left 100 gives 150. The bottom follows the
    // same rule.
    fields.right = static_cast<std::uint16_t>(left + picture.bitmap.width);
    fields.bottom = static_cast<std::uint16_t>(top + picture.bitmap.height);
    for (std::size_t i = 0; i < picture.colours.size(); ++i)
        fields.setColour(i, {picture.colours[i].red, picture.colours[i].green, picture.colours[i].blue});
    try {
        return encodeSubtitlePacket(fields, picture.bitmap);
    } catch (const std::invalid_argument& e) {
        throw AuthoringError(std::string("the subpicture cannot be coded: ") + e.what());
    }
}

}  // namespace vexo
