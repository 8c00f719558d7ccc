// The streams of a segment made from a description's sources: taken from a plain AVI file chunk for
// chunk, or generated; and their interleaving by time in the segment's "movi" list.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "authoring/Description.h"
#include "authoring/GeneratedMedia.h"
#include "authoring/PlainAviImport.h"
#include "authoring/PngImage.h"
#include "authoring/SegmentWriter.h"

namespace vexo {

// The files a description names, relative to its folder; each plain AVI is read once.
class MediaLibrary {
public:
    explicit MediaLibrary(std::string folder) : folder_(std::move(folder)) {}

    [[nodiscard]] std::string path(const std::string& file) const;
    // Throw AuthoringError naming the file.
    const PlainAvi& avi(const std::string& file);
    RgbaImage png(const std::string& file) const;

private:
    std::string folder_;
    std::map<std::string, PlainAvi> avis_;
};

// One stream of a plain AVI as a stream of a segment: header, format, name and chunks unchanged. Throws
// AuthoringError when the file has no such stream or it is not of the expected kind.
MediaStream importStream(const PlainAvi& avi, std::uint32_t stream, StreamKind expected);

// frameWidth and frameHeight place generated subtitles and size the subtitle stream's format.
struct FrameGeometry {
    std::int32_t width;
    std::int32_t height;
};

MediaStream videoFromSource(const StreamSource& source, MediaLibrary& library);
// seconds: the length of generated audio that gives none of its own.
MediaStream audioFromSource(const StreamSource& source, MediaLibrary& library, double seconds);
MediaStream subtitlesFromSource(const StreamSource& source, MediaLibrary& library, FrameGeometry frame);

// A button's highlight as a packet of its menu segment's subtitle stream: the picture (a PNG, or drawn to
// the rectangle's size) placed at the rectangle's corner. Throws AuthoringError saying why it cannot be.
std::vector<std::byte> highlightPacket(const HighlightDescription& highlight, const RectangleDescription& rectangle,
                                       MediaLibrary& library);

// Where generated subtitles go when the description does not say.
std::int32_t defaultSubtitleLeft(std::int32_t pictureWidth, FrameGeometry frame);
std::int32_t defaultSubtitleTop(std::int32_t pictureHeight, FrameGeometry frame);

// Adds the streams in the order given (video, audio, subtitles) and their chunks interleaved by time;
// at equal times the stream added first comes first, so a subtitle follows the frame it starts on.
void addStreamsInterleaved(SegmentWriter& segment, const std::vector<MediaStream>& streams);

}  // namespace vexo
