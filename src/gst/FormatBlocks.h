// What the plugin reads of a segment's format blocks beyond their records (container/Records.h): the
// frame size a subtitle block gives, a wave format's extra bytes, and what the first video chunk's
// bitstream is. Pure steps over the block's bytes, which are never trusted: a short block gives none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vexo::gst {

// The width and height alone, which the first 12 bytes of a bitmap header give.
struct FrameDimensions {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
std::optional<FrameDimensions> readFrameDimensions(std::span<const std::byte> block);

// The bytes after a wave format's 18-byte header that its size field names, cut to the block; the
// header itself is container/Records.h's WaveFormatEx.
std::span<const std::byte> waveFormatExtra(std::span<const std::byte> block);

// Whether the bytes begin as an MPEG-4 Part 2 elementary stream does (a visual object sequence, a
// visual object, a video object or its layer, or a picture), after any zero stuffing.
bool isMpeg4VisualStream(std::span<const std::byte> data);

}  // namespace vexo::gst
