// Media this format cannot carry as it is, taken in through the media library: a video stream of MPEG-4
// Part 2 under another compression code is written as "XVID", unchanged; other video (and any video of a
// file that is not an AVI: MP4, Matroska ...) is transcoded to MPEG-4 Part 2, other audio of such a file
// to MPEG audio layer III, MPEG audio copied as it is.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "authoring/GeneratedMedia.h"
#include "container/StreamKind.h"
#include "support/FourCC.h"

namespace vexo {

// What the import tells its user: a line saying what is done to a stream, and the progress of a
// transcoding (done of total units, "frames" or "seconds").
struct ImportNotices {
    std::function<void(const std::string& line)> notice;
    std::function<void(std::uint64_t done, std::uint64_t total, const char* unit)> progress;
};

// Compression codes under which common muxers write MPEG-4 Part 2 video.
bool isOtherMpeg4Code(FourCC compression);

// The planned video stream of a plain AVI, made acceptable: as it is when its compression is one a
// title segment accepts; MPEG-4 Part 2 under another code (the first key frame decodes as such) with
// its codes changed to "XVID"; none when neither (the caller transcodes it or refuses it).
std::optional<StreamPlan> acceptableAviVideo(StreamPlan plan, std::uint32_t stream, const std::string& path,
                                             const ImportNotices& notices);

// Stream n of any file libavformat reads, as this format carries it. Throws AuthoringError saying why
// it cannot be had.
StreamPlan planMediaFileStream(const std::string& path, std::uint32_t stream, StreamKind kind,
                               const ImportNotices& notices);

}  // namespace vexo
