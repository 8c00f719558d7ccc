// The streams of a segment made from a description's sources: taken from a plain AVI file chunk for
// chunk, or generated; and their interleaving by time in the segment's "movi" list. Each source is
// planned first (see StreamPlan); the functions that give a MediaStream make the planned chunks at once.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "authoring/Description.h"
#include "authoring/GeneratedMedia.h"
#include "authoring/MediaFileImport.h"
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
    // Why the file is no plain AVI (notAviReason); none when it is one, or cannot be read, so that the
    // AVI reader says why not.
    [[nodiscard]] std::optional<std::string> notPlainAvi(const std::string& file) const;

    // What taking in media that must be transcoded tells the user; nothing by default.
    void setNotices(ImportNotices notices) { notices_ = std::move(notices); }
    [[nodiscard]] const ImportNotices& notices() const { return notices_; }

private:
    std::string folder_;
    std::map<std::string, PlainAvi> avis_;
    ImportNotices notices_;
};

// A source {"avi": FILE, "stream": N} is a stream of a plain AVI taken as it is, or made acceptable
// (acceptableAviVideo); a video the format does not carry, and any stream of a file that is not an AVI
// but that libavformat reads, is taken in through planMediaFileStream.

// One stream of a plain AVI as a stream of a segment: header, format, name and chunks unchanged. Throws
// AuthoringError when the file has no such stream or it is not of the expected kind. The plan reads the
// chunks from avi, which must outlive it.
StreamPlan planImport(const PlainAvi& avi, std::uint32_t stream, StreamKind expected);
MediaStream importStream(const PlainAvi& avi, std::uint32_t stream, StreamKind expected);

// frameWidth and frameHeight place generated subtitles and size the subtitle stream's format.
struct FrameGeometry {
    std::int32_t width;
    std::int32_t height;
};

// The plans read their files through library, which must outlive them. Throw AuthoringError saying why
// a source cannot be had (without the source's place).
StreamPlan videoPlan(const StreamSource& source, MediaLibrary& library, RealMedia real = RealMedia::Encoded);
// seconds: the length of generated audio that gives none of its own.
StreamPlan audioPlan(const StreamSource& source, MediaLibrary& library, double seconds,
                     RealMedia real = RealMedia::Encoded);
// Every packet is made once here, for its length, and again when it is written.
StreamPlan subtitlePlan(const StreamSource& source, MediaLibrary& library, FrameGeometry frame);

MediaStream videoFromSource(const StreamSource& source, MediaLibrary& library);
MediaStream audioFromSource(const StreamSource& source, MediaLibrary& library, double seconds);
MediaStream subtitlesFromSource(const StreamSource& source, MediaLibrary& library, FrameGeometry frame);

// A button's highlight as a packet of its menu segment's subtitle stream: the picture (a PNG, or drawn to
// the rectangle's size) placed at the rectangle's corner. Throws AuthoringError saying why it cannot be.
std::vector<std::byte> highlightPacket(const HighlightDescription& highlight, const RectangleDescription& rectangle,
                                       MediaLibrary& library);

// A generated subtitle's picture and where it goes in the frame. Throws AuthoringError when its PNG cannot be had.
struct PlacedSubtitle {
    Subpicture picture;
    std::int32_t left = 0;
    std::int32_t top = 0;
};
PlacedSubtitle placeSubtitle(const SubtitleEvent& event, MediaLibrary& library, FrameGeometry frame);

// Where generated subtitles go when the description does not say.
std::int32_t defaultSubtitleLeft(std::int32_t pictureWidth, FrameGeometry frame);
std::int32_t defaultSubtitleTop(std::int32_t pictureHeight, FrameGeometry frame);

// The order the chunks of a segment's streams are written in: by time, and at equal times the stream
// given first, so that a subtitle follows the frame it starts on. visit(stream, n) is called for each.
void interleave(const std::vector<const ChunkSource*>& streams,
                const std::function<void(std::size_t, std::size_t)>& visit);

// Adds the streams in the order given (video, audio, subtitles) and their chunks interleaved.
void addStreamsInterleaved(SegmentWriter& segment, const std::vector<MediaStream>& streams);

// What the planned streams' chunks add up to in a segment.
MovieContents movieContents(const std::vector<StreamPlan>& streams);
// Makes and writes the planned streams' chunks, interleaved; written(bytes) after each chunk.
void writeInterleaved(SegmentStream& segment, std::vector<StreamPlan>& streams,
                      const std::function<void(std::uint64_t)>& written = {});

}  // namespace vexo
