// The caps of the source pads, from the selected streams' format blocks: the codec from the bitmap
// header's compression or the wave format's tag (gst-riff's tables), the video codec of our own codes
// from what the bitstream is.
#pragma once

#include <gst/gst.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace vexo::gst {

// frameDuration in 100-ns units (0: no frame rate); firstChunk the start of the stream's first chunk.
GstCaps* videoCaps(std::span<const std::byte> format, std::int64_t frameDuration,
                   std::span<const std::byte> firstChunk);
GstCaps* audioCaps(std::span<const std::byte> format);
// The subtitle pad carries DVD subpicture units (DvdSubpicture.h).
GstCaps* subtitleCaps();

// Our files and our own compressions as the type finder and the pads name them; the subtitle pad's type.
inline constexpr const char* kFileMediaType = "video/x-vexo";
inline constexpr const char* kOwnVideoMediaType = "video/x-vexo-video";
inline constexpr const char* kSubtitleMediaType = "subpicture/x-dvd";

}  // namespace vexo::gst
