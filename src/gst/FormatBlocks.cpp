/*
 * Reads single facts out of raw format and stream bytes, checking lengths before each access.
 */
#include "gst/FormatBlocks.h"

#include <algorithm>

#include "container/Records.h"
#include "support/ByteReader.h"

namespace vexo::gst {

std::optional<FrameDimensions> readFrameDimensions(std::span<const std::byte> block) {
    ByteReader r(block);
    // The size field is read only to step over it; its value is not checked.
    const auto size = r.readU32LE();
    const auto width = r.readI32LE();
    const auto height = r.readI32LE();
    if (!size || !width || !height) return std::nullopt;
    return FrameDimensions{*width, *height};
}

std::span<const std::byte> waveFormatExtra(std::span<const std::byte> block) {
    const auto wave = readRecord<WaveFormatEx>(block);
    if (!wave) return {};
    const std::span<const std::byte> rest = block.subspan(WaveFormatEx::kSize);
    // A size field of 22 with 10 bytes left gives those 10.
    return rest.first(std::min<std::size_t>(wave->cbSize, rest.size()));
}

bool isMpeg4VisualStream(std::span<const std::byte> data) {
    // Counts the leading zeros: 00 00 01 B6 stops at index 2 and passes, while 00 01 B6 has too
    // few.
    std::size_t i = 0;
    while (i < data.size() && data[i] == std::byte{0}) ++i;
    // A start code is at least two zero bytes, then 01, then its value.
    if (i < 2 || i + 1 >= data.size() || data[i] != std::byte{1}) return false;
    // The test above ensured that a byte follows the 01.
    const auto code = std::to_integer<std::uint8_t>(data[i + 1]);
    const bool videoObject = code <= 0x1F;  // video_object_start_code
    const bool videoObjectLayer = code >= 0x20 && code <= 0x2F;
    return videoObject || videoObjectLayer || code == 0xB0 || code == 0xB5 || code == 0xB6;
}

}  // namespace vexo::gst
