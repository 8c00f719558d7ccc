// Streams made up for a description: video chunks of a frame rate, size and key interval; MPEG audio
// frames of 1152 samples or PCM; subtitle packets and button highlights from PNG pictures or drawn boxes.
// Every chunk carries the time it starts at, so that streams of any origin can be interleaved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/Description.h"
#include "authoring/PngImage.h"
#include "authoring/SegmentWriter.h"
#include "authoring/SubpictureEncoder.h"
#include "container/ChunkId.h"
#include "container/StreamKind.h"

namespace vexo {

struct MediaChunk {
    std::vector<std::byte> data;
    bool key = true;
    std::int64_t time = 0;  // 100-ns units from the start of the segment
};

// One stream of a segment, ready to be written.
struct MediaStream {
    StreamDescription description;
    StreamKind kind = StreamKind::None;
    std::vector<MediaChunk> chunks;
    std::int64_t frameDuration = 0;  // video: 100-ns units per frame, as the parser computes it

    [[nodiscard]] ChunkType chunkType() const {
        return kind == StreamKind::Audio ? ChunkType::Audio
               : kind == StreamKind::Subtitle ? ChunkType::Subtitle
                                              : ChunkType::CompressedVideo;
    }
};

// MPEG audio carries one frame of this many samples per chunk; the demultiplexer knows audio of this
// block alignment as MPEG.
inline constexpr std::uint16_t kMpegFrameSamples = 1152;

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
