// Streams made up for a description: video chunks of a frame rate, size and key interval; MPEG audio
// frames of 1152 samples or PCM; subtitle packets and button highlights from PNG pictures or drawn boxes.
// Every chunk carries the time it starts at, so that streams of any origin can be interleaved. A stream
// is planned first (its chunks' number, lengths, times and key flags) and its chunks made one at a time
// as they are written, so that every size of a file is known before it is written and no stream is
// held whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "authoring/Description.h"
#include "authoring/PngImage.h"
#include "authoring/SegmentWriter.h"
#include "authoring/SubpictureEncoder.h"
#include "container/ChunkId.h"
#include "container/StreamKind.h"
#include "support/MediaTime.h"

namespace vexo {

struct MediaChunk {
    std::vector<std::byte> data;
    bool key = true;
    std::int64_t time = 0;  // 100-ns units from the start of the segment
};

[[nodiscard]] constexpr ChunkType chunkTypeOf(StreamKind kind) {
    return kind == StreamKind::Audio      ? ChunkType::Audio
           : kind == StreamKind::Subtitle ? ChunkType::Subtitle
                                          : ChunkType::CompressedVideo;
}

// One stream of a segment, made whole in memory.
struct MediaStream {
    StreamDescription description;
    StreamKind kind = StreamKind::None;
    std::vector<MediaChunk> chunks;
    std::int64_t frameDuration = 0;  // video: 100-ns units per frame, as the parser computes it

    [[nodiscard]] ChunkType chunkType() const { return chunkTypeOf(kind); }
};

// The chunks of a planned stream, made when asked for.
class ChunkSource {
public:
    virtual ~ChunkSource() = default;
    [[nodiscard]] virtual std::size_t count() const = 0;
    [[nodiscard]] virtual std::int64_t time(std::size_t n) const = 0;  // 100-ns units from the segment's start
    [[nodiscard]] virtual std::uint32_t length(std::size_t n) const = 0;
    [[nodiscard]] virtual bool key(std::size_t n) const = 0;
    // Chunk n's data, length(n) bytes, into out; AuthoringError when it cannot be had.
    virtual void read(std::size_t n, std::vector<std::byte>& out) = 0;
};

// One stream of a segment, planned: everything but its chunks' data.
struct StreamPlan {
    StreamDescription description;
    StreamKind kind = StreamKind::None;
    std::int64_t frameDuration = 0;  // video: 100-ns units per frame, as the parser computes it
    std::unique_ptr<ChunkSource> chunks;
    std::uint64_t dataBytes = 0;  // the chunks' lengths added up
    // False for a stream of real content planned without encoding it (RealMedia::Planned): its chunks'
    // number, times and key flags are known, their lengths (0 here) and data only once it is encoded.
    bool sized = true;

    [[nodiscard]] ChunkType chunkType() const { return chunkTypeOf(kind); }
    [[nodiscard]] std::size_t chunkCount() const { return chunks ? chunks->count() : 0; }
    // Seconds of video: its frames at its frame duration.
    [[nodiscard]] double videoSeconds() const;
};

// Chunks that are made by a function each, which is called once when they are planned (for the length)
// and again when they are written. For packets: few, small and cheap to make.
class MadeChunks final : public ChunkSource {
public:
    using Make = std::function<std::vector<std::byte>()>;
    void add(std::int64_t time, bool key, Make make);

    [[nodiscard]] std::size_t count() const override { return chunks_.size(); }
    [[nodiscard]] std::int64_t time(std::size_t n) const override { return chunks_[n].time; }
    [[nodiscard]] std::uint32_t length(std::size_t n) const override { return chunks_[n].length; }
    [[nodiscard]] bool key(std::size_t n) const override { return chunks_[n].key; }
    void read(std::size_t n, std::vector<std::byte>& out) override;
    [[nodiscard]] std::uint64_t dataBytes() const { return dataBytes_; }

private:
    struct Chunk {
        std::int64_t time;
        bool key;
        std::uint32_t length;
        Make make;
    };
    std::vector<Chunk> chunks_;
    std::uint64_t dataBytes_ = 0;
};

// A plan of a stream made already; and a stream made whole from a plan.
StreamPlan planOf(MediaStream stream);
MediaStream materialize(StreamPlan plan);

// How a stream of real content is planned: encoded (for the writer, which needs every chunk's length),
// or only planned, its encoder opened to see that it takes the stream but given nothing (for the
// checker: the size of a segment of real content is the writer's to check).
enum class RealMedia { Encoded, Planned };

StreamPlan planVideo(const GeneratedVideo& video, RealMedia real = RealMedia::Encoded);
// seconds: the length when the description gives none.
StreamPlan planAudio(const GeneratedAudio& audio, double seconds, RealMedia real = RealMedia::Encoded);

// MPEG audio carries one frame of this many samples per chunk; the demultiplexer knows audio of this
// block alignment as MPEG.
inline constexpr std::uint16_t kMpegFrameSamples = kMpegFrameBlockAlign;

// The header and format of a stream of MPEG-1 layer III frames, one a chunk (sampleRate 32000, 44100
// or 48000 Hz).
StreamDescription mpegAudioDescription(std::uint32_t sampleRate, std::uint16_t channels, std::uint32_t bitrate);

MediaStream generateVideo(const GeneratedVideo& video);
// seconds: the length when the description gives none.
MediaStream generateAudio(const GeneratedAudio& audio, double seconds);

// A 2-bit picture with its four colours (value 0 is the transparent one).
struct Subpicture {
    SubpictureBitmap bitmap;
    std::array<Rgb, 4> colours{};
};

// Pixels with alpha below half are value 0; every other colour takes the next free value 1..3.
// Throws AuthoringError for a picture of more than three opaque colours.
Subpicture subpictureFromImage(const RgbaImage& image);
// A box of the text's lines on a filled background with a border; each character is drawn as a block.
Subpicture drawTextBox(const SubtitleEvent& event);
// A frame (value 1) of the given width inside the rectangle, filled with value 2 when a fill is given.
Subpicture drawHighlight(const HighlightDescription& highlight, std::int32_t width, std::int32_t height);

// A subtitle packet placing the picture at (left, top) with the given time range text.
std::vector<std::byte> subtitlePacket(const Subpicture& picture, std::int32_t left, std::int32_t top,
                                      const std::string& timeRange);

// Seconds to 100-ns units, rounded to the nearest unit.
std::int64_t secondsToUnits(double seconds);

}  // namespace vexo
