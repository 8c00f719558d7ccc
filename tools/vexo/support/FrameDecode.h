// One frame of a segment's video stream decoded to a picture: the chunks from the key frame before it
// are fed to the decoder, one at a time.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "container/SegmentHeader.h"
#include "container/SyncReader.h"
#include "media/Picture.h"

namespace vexo::cli {

struct DecodedFrame {
    std::optional<RgbPicture> picture;
    std::string reason;  // why there is none
};

DecodedFrame decodeVideoFrame(SyncReader& reader, std::uint64_t fileSize, const SegmentHeader& segment,
                              std::size_t stream, std::size_t frame);

}  // namespace vexo::cli
