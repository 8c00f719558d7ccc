// The format blocks of a segment's streams read as the plugin needs them: the bitmap header of a video
// or subtitle stream, the wave format of an audio stream, and what the first video chunk's bitstream is.
// Pure steps over the block's bytes, which are never trusted: a short block gives none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "support/FourCC.h"

namespace vexo::gst {

struct BitmapHeader {
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    FourCC compression{};
    std::uint32_t imageSize = 0;
    std::int32_t xPelsPerMeter = 0;
    std::int32_t yPelsPerMeter = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;
};
inline constexpr std::size_t kBitmapHeaderSize = 40;
// None when the block is shorter than the 40 bytes of the header.
std::optional<BitmapHeader> readBitmapHeader(std::span<const std::byte> block);

// The width and height alone, which the first 12 bytes of a bitmap header give.
struct FrameDimensions {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
std::optional<FrameDimensions> readFrameDimensions(std::span<const std::byte> block);

struct WaveFormat {
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samplesPerSec = 0;
    std::uint32_t avgBytesPerSec = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bitsPerSample = 0;
    // The bytes after the 18-byte header that its size field names, cut to the block.
    std::span<const std::byte> extra{};
};
inline constexpr std::size_t kWaveFormatMinimumSize = 14;
// None when the block is shorter than the 14 bytes every wave format has.
std::optional<WaveFormat> readWaveFormat(std::span<const std::byte> block);

// Whether the bytes begin as an MPEG-4 Part 2 elementary stream does (a visual object sequence, a
// visual object, a video object or its layer, or a picture), after any zero stuffing.
bool isMpeg4VisualStream(std::span<const std::byte> data);

}  // namespace vexo::gst
