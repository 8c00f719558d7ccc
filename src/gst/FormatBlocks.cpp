#include "gst/FormatBlocks.h"

#include <algorithm>

#include "support/ByteReader.h"

namespace vexo::gst {

std::optional<BitmapHeader> readBitmapHeader(std::span<const std::byte> block) {
    if (block.size() < kBitmapHeaderSize) return std::nullopt;
    ByteReader r(block.first(kBitmapHeaderSize));
    BitmapHeader h;
    // The size was checked above: every read succeeds.
    h.size = *r.readU32LE();
    h.width = *r.readI32LE();
    h.height = *r.readI32LE();
    h.planes = *r.readU16LE();
    h.bitCount = *r.readU16LE();
    h.compression = FourCC::fromU32LE(*r.readU32LE());
    h.imageSize = *r.readU32LE();
    h.xPelsPerMeter = *r.readI32LE();
    h.yPelsPerMeter = *r.readI32LE();
    h.coloursUsed = *r.readU32LE();
    h.coloursImportant = *r.readU32LE();
    return h;
}

std::optional<FrameDimensions> readFrameDimensions(std::span<const std::byte> block) {
    ByteReader r(block);
    const auto size = r.readU32LE();
    const auto width = r.readI32LE();
    const auto height = r.readI32LE();
    if (!size || !width || !height) return std::nullopt;
    return FrameDimensions{*width, *height};
}

std::optional<WaveFormat> readWaveFormat(std::span<const std::byte> block) {
    if (block.size() < kWaveFormatMinimumSize) return std::nullopt;
    ByteReader r(block);
    WaveFormat f;
    f.formatTag = *r.readU16LE();
    f.channels = *r.readU16LE();
    f.samplesPerSec = *r.readU32LE();
    f.avgBytesPerSec = *r.readU32LE();
    f.blockAlign = *r.readU16LE();
    if (const auto bits = r.readU16LE()) f.bitsPerSample = *bits;
    if (const auto extraSize = r.readU16LE()) {
        const std::size_t n = std::min<std::size_t>(*extraSize, r.remaining());
        f.extra = block.subspan(block.size() - r.remaining(), n);
    }
    return f;
}

bool isMpeg4VisualStream(std::span<const std::byte> data) {
    std::size_t i = 0;
    while (i < data.size() && data[i] == std::byte{0}) ++i;
    // A start code is at least two zero bytes, then 01, then its value.
    if (i < 2 || i + 1 >= data.size() || data[i] != std::byte{1}) return false;
    const auto code = std::to_integer<std::uint8_t>(data[i + 1]);
    const bool videoObject = code <= 0x1F;                 // video_object_start_code
    const bool videoObjectLayer = code >= 0x20 && code <= 0x2F;
    return videoObject || videoObjectLayer || code == 0xB0 || code == 0xB5 || code == 0xB6;
}

}  // namespace vexo::gst
