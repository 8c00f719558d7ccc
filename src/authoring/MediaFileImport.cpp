/*
 * Turns one stream of a media file into a StreamPlan that a segment can be written from.
 * planMediaFileStream opens the file, checks the stream's number and kind, then copies its MP3
 * packets or decodes and encodes it again. Either way the chunks go into a SpooledChunks while the
 * file is read, so their count, longest length and total bytes are known when the plan is filled
 * in. acceptableAviVideo instead takes a plan made already and changes at most its codes, not its
 * chunks. A MediaError caught here is thrown on as AuthoringError, except in the trial decode,
 * where it means no.
 */
#include "authoring/MediaFileImport.h"

#include <algorithm>
#include <cmath>

#include "authoring/AuthoringError.h"
#include "authoring/SpooledChunks.h"
#include "container/Records.h"
#include "container/SegmentHeader.h"
#include "media/Codecs.h"
#include "media/MediaError.h"
#include "media/MediaFile.h"
#include "support/MediaTime.h"

namespace vexo {

namespace {

constexpr FourCC kWrittenMpeg4{"XVID"};
constexpr FourCC kOtherMpeg4Codes[] = {FourCC("FMP4"), FourCC("fmp4"), FourCC("DIVX"), FourCC("divx"),
                                       FourCC("DX50"), FourCC("dx50"), FourCC("MP4V"), FourCC("mp4v")};
// Transcoded video gets a key frame this often, as generated video does by default.
constexpr std::uint32_t kKeyInterval = 12;
// Bits per second. Also stands in for a copied stream whose file gives no bitrate.
constexpr std::uint32_t kMp3Bitrate = 192000;

// Whether the first key frame of the stream decodes as MPEG-4 Part 2.
bool decodesAsMpeg4(const StreamPlan& plan, const BitmapInfoHeader& format) {
    if (!plan.chunks) return false;
    std::size_t key = 0;
    while (key < plan.chunkCount() && !(plan.chunks->key(key) && plan.chunks->length(key) > 0)) ++key;
    // Without a key chunk that holds data there is nothing to try, so the stream does not pass.
    if (key == plan.chunkCount()) return false;
    try {
        // The decoder's setup data is whatever follows the bitmap header in the format. The min
        // keeps the offset inside a format shorter than that header, where subspan would be
        // undefined; the result is then empty.
        const auto extra = std::span(plan.description.format)
                               .subspan(std::min(plan.description.format.size(), BitmapInfoHeader::kSize));
        auto decoder = VideoDecoder::open(kWrittenMpeg4, format.width, format.height, extra);
        if (!decoder) return false;
        std::vector<std::byte> chunk;
        plan.chunks->read(key, chunk);
        decoder->send(chunk);
        // A decoder may hold a picture back until more data comes. The empty send marks the end of
        // the stream, so that one chunk is enough to get its picture out.
        decoder->send({});
        return decoder->receive().has_value();
    } catch (const MediaError&) {
        return false;
    } catch (const AuthoringError&) {
        // A chunk that cannot be read counts as one that does not decode.
        return false;
    }
}

std::string streamWords(const std::string& path, std::uint32_t stream) {
    return path + ": stream " + std::to_string(stream);
}

// MPEG audio is written at 32000 or 48000 Hz, where every frame has the same even size: at 44100 Hz
// frames alternate between odd and even sizes, and the byte that evens out an odd chunk is taken by
// decoders for a damaged frame.
bool evenMpegRate(std::uint32_t rate) { return rate == 32000 || rate == 48000; }

StreamPlan transcodeVideo(MediaFile& file, const MediaFileStream& in, const std::string& path, std::uint32_t n,
                          const ImportNotices& notices) {
    // Clearing the lowest bit rounds odd sizes down to even: 641 becomes 640. A size of 1 becomes
    // 0 and is refused below.
    const std::uint32_t width = in.width & ~1u;
    const std::uint32_t height = in.height & ~1u;
    if (width == 0 || height == 0)
        throw AuthoringError("stream " + std::to_string(n) + ": a video without a picture size");
    if (notices.notice)
        notices.notice(streamWords(path, n) + ": " + in.codec + " video of " + std::to_string(in.width) + "x" +
                       std::to_string(in.height) + " is transcoded to MPEG-4 Part 2 (\"XVID\")");
    StreamPlan s;
    s.kind = StreamKind::Video;
    s.description = videoStream(kWrittenMpeg4, static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                                in.rate, in.scale);
    s.frameDuration = SegmentHeader::frameDurationFor(in.rate, in.scale);
    auto chunks = std::make_unique<SpooledChunks>();
    // Only an estimate for the progress total: 10 seconds at 30000/1001 is 299.7, so 300 frames.
    // The callback raises the total to the frame count once that passes it, so done never exceeds
    // total.
    const auto expected =
        static_cast<std::uint64_t>(std::llround(in.seconds * in.rate / std::max<std::uint32_t>(in.scale, 1)));
    try {
        Mpeg4Encoder encoder({width, height, in.rate, in.scale, 3});
        std::uint64_t frame = 0;
        file.readPictures(n, [&](const RgbPicture& picture) {
            if (picture.width() != width || picture.height() != height)
                throw AuthoringError("stream " + std::to_string(n) + ": the picture size changes within the stream");
            // Frames 0, 12, 24 and so on are asked for as key frames. The time comes from the
            // picture's number and the frame duration, not from a time stamp in the file.
            chunks->append(encoder.encode(picture, frame % kKeyInterval == 0),
                           framesToUnits(static_cast<std::int64_t>(frame), s.frameDuration));
            ++frame;
            if (notices.progress) notices.progress(frame, std::max(expected, frame), "frames");
        });
    } catch (const MediaError& e) {
        throw AuthoringError("stream " + std::to_string(n) + ": the video cannot be transcoded: " + e.what());
    }
    if (chunks->count() == 0) throw AuthoringError("stream " + std::to_string(n) + ": the video has no pictures");
    // The count, longest length and byte total must be taken before the move below, which leaves
    // the pointer null.
    s.description.header.length = static_cast<std::uint32_t>(chunks->count());
    s.description.header.suggestedBufferSize = chunks->longest();
    s.dataBytes = chunks->dataBytes();
    s.chunks = std::move(chunks);
    return s;
}

// Common end of copying and transcoding: takes over the filled chunks and describes them. n serves
// only the error message.
StreamPlan mpegAudioPlan(std::unique_ptr<SpooledChunks> chunks, std::uint32_t sampleRate, std::uint16_t channels,
                         std::uint32_t bitrate, std::uint32_t n) {
    if (chunks->count() == 0) throw AuthoringError("stream " + std::to_string(n) + ": the audio has no frames");
    StreamPlan s;
    s.kind = StreamKind::Audio;
    s.description = mpegAudioDescription(sampleRate, channels, bitrate);
    s.description.header.length = static_cast<std::uint32_t>(chunks->count());
    s.description.header.suggestedBufferSize = chunks->longest();
    s.dataBytes = chunks->dataBytes();
    s.chunks = std::move(chunks);
    return s;
}

// MPEG-1 layer III as the file holds it: one frame a packet.
StreamPlan copyMp3(MediaFile& file, const MediaFileStream& in, const std::string& path, std::uint32_t n,
                   const ImportNotices& notices) {
    if (notices.notice) notices.notice(streamWords(path, n) + ": MPEG audio is copied as it is");
    auto chunks = std::make_unique<SpooledChunks>();
    std::uint64_t frames = 0;
    try {
        file.readPackets(n, [&](std::span<const std::byte> packet) {
            EncodedChunk chunk{{packet.begin(), packet.end()}, true};
            // Each packet is counted as 1152 samples. At 48000 Hz the third packet starts at 2304
            // / 48000 = 0.048 seconds, or 480000 units.
            chunks->append(chunk, secondsToUnits(static_cast<double>(frames * kMpegFrameSamples) / in.sampleRate));
            ++frames;
        });
    } catch (const MediaError& e) {
        throw AuthoringError("stream " + std::to_string(n) + ": the audio cannot be read: " + e.what());
    }
    return mpegAudioPlan(std::move(chunks), in.sampleRate, in.channels, in.bitrate != 0 ? in.bitrate : kMp3Bitrate, n);
}

StreamPlan transcodeAudio(MediaFile& file, const MediaFileStream& in, const std::string& path, std::uint32_t n,
                          const ImportNotices& notices) {
    // Zero channels must not get further: a frame would then be 0 values long and the loop that
    // cuts frames would never end.
    if (in.sampleRate == 0 || in.channels == 0)
        throw AuthoringError("stream " + std::to_string(n) + ": an audio without a sample rate");
    // Other rates, 44100 Hz among them, are resampled to 48000 Hz. Frame times and progress below
    // count in this rate, not the file's.
    const std::uint32_t rate = evenMpegRate(in.sampleRate) ? in.sampleRate : 48000;
    const auto channels = static_cast<std::uint16_t>(std::min<std::uint16_t>(in.channels, 2));
    if (notices.notice)
        notices.notice(streamWords(path, n) + ": " + in.codec + " audio is transcoded to MPEG audio layer III (" +
                       std::to_string(rate) + " Hz, " + std::to_string(channels) +
                       (channels == 1 ? " channel)" : " channels)"));
    auto chunks = std::make_unique<SpooledChunks>();
    try {
        Mp3Encoder encoder(rate, channels, kMp3Bitrate);
        // Values in one frame over all channels: 1152 samples of two channels are 2304 values.
        const std::size_t frame = encoder.frameSamples() * channels;
        std::vector<std::int16_t> pending;
        std::uint64_t frames = 0;
        std::uint64_t samples = 0;
        // The encoder may return no chunk or several for one call, so chunks are numbered as they
        // come out, not as samples go in.
        auto keep = [&](std::vector<EncodedChunk> made) {
            for (const EncodedChunk& c : made) {
                chunks->append(c, secondsToUnits(static_cast<double>(frames * kMpegFrameSamples) / rate));
                ++frames;
            }
        };
        const auto expected = static_cast<std::uint64_t>(std::ceil(in.seconds));
        // Blocks need not match the frame size. Whole frames are cut off the front of pending and
        // the rest waits for the next block: with 2304 values a frame, 5000 pending values give
        // two frames and leave 392.
        file.readSamples(n, rate, [&](std::span<const std::int16_t> block) {
            pending.insert(pending.end(), block.begin(), block.end());
            std::size_t used = 0;
            while (pending.size() - used >= frame) {
                keep(encoder.encode(std::span(pending).subspan(used, frame)));
                used += frame;
            }
            // Erased once per block rather than once per frame, so the remainder is moved down
            // only once.
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
            samples += block.size() / channels;
            if (notices.progress) notices.progress(samples / rate, std::max(expected, samples / rate), "seconds");
        });
        // The last, shorter frame goes in after all blocks, and finish comes last to collect what
        // the encoder still holds. Without these two steps the end of the sound would be lost.
        if (!pending.empty()) keep(encoder.encode(pending));
        keep(encoder.finish());
    } catch (const MediaError& e) {
        throw AuthoringError("stream " + std::to_string(n) + ": the audio cannot be transcoded: " + e.what());
    }
    return mpegAudioPlan(std::move(chunks), rate, channels, kMp3Bitrate, n);
}

}  // namespace

bool isOtherMpeg4Code(FourCC compression) {
    return std::find(std::begin(kOtherMpeg4Codes), std::end(kOtherMpeg4Codes), compression) !=
           std::end(kOtherMpeg4Codes);
}

std::optional<StreamPlan> acceptableAviVideo(StreamPlan plan, std::uint32_t stream, const std::string& path,
                                             const ImportNotices& notices) {
    // A format too short for a bitmap header is not judged here and goes back as it came.
    auto format = readRecord<BitmapInfoHeader>(plan.description.format);
    if (!format || SegmentHeader::acceptsVideoCompression(format->compression, false)) return plan;
    // The code is compared first, so a decoder is opened only for the listed codes.
    if (!isOtherMpeg4Code(format->compression) || !decodesAsMpeg4(plan, *format)) return std::nullopt;
    if (notices.notice)
        notices.notice(streamWords(path, stream) + ": MPEG-4 Part 2 video under \"" + format->compression.str() +
                       "\" is written as \"XVID\", unchanged");
    // The compression code is the format's bytes 16 to 19; the handler is the header's own field.
    std::copy(kWrittenMpeg4.chars.begin(), kWrittenMpeg4.chars.end(),
              reinterpret_cast<char*>(plan.description.format.data() + 16));
    plan.description.header.fccHandler = kWrittenMpeg4;
    return plan;
}

StreamPlan planMediaFileStream(const std::string& path, std::uint32_t n, StreamKind kind,
                               const ImportNotices& notices) {
    std::unique_ptr<MediaFile> file;
    try {
        file = MediaFile::open(path);
    } catch (const MediaError& e) {
        throw AuthoringError(e.what());
    }
    // The stream's entry is used only during this call. The plan returned owns its spooled chunks,
    // so the file can be closed on return.
    const auto& streams = file->streams();
    if (n >= streams.size())
        throw AuthoringError("has no stream " + std::to_string(n) + " (it has " + std::to_string(streams.size()) + ")");
    const MediaFileStream& in = streams[n];
    if (kind == StreamKind::Video && in.kind == MediaFileStream::Kind::Video)
        return transcodeVideo(*file, in, path, n, notices);
    if (kind == StreamKind::Audio && in.kind == MediaFileStream::Kind::Audio) {
        // MP3 at 44100 Hz is therefore transcoded, not copied.
        const bool mp3 = in.codec == "mp3" && evenMpegRate(in.sampleRate);
        return mp3 ? copyMp3(*file, in, path, n, notices) : transcodeAudio(*file, in, path, n, notices);
    }
    // Reached when the kinds differ, and for every request for a subtitle, since neither branch
    // above takes one.
    const char* had = in.kind == MediaFileStream::Kind::Video   ? "a video"
                      : in.kind == MediaFileStream::Kind::Audio ? "an audio"
                                                                : "another kind of";
    const char* wanted = kind == StreamKind::Video ? "a video" : kind == StreamKind::Audio ? "an audio" : "a subtitle";
    throw AuthoringError("stream " + std::to_string(n) + " is " + had + " stream (" + in.codec + "), not " + wanted +
                         " stream");
}

}  // namespace vexo
