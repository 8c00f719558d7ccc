// Writes subtitle packets: a 2-bit bitmap and its header fields become a packet that the subpicture
// decoder turns back into the same bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "subtitle/SubtitlePacket.h"

namespace vexo {

// One byte per pixel, values 0..3, rows top line first.
struct SubpictureBitmap {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> pixels;

    SubpictureBitmap() = default;
    SubpictureBitmap(std::uint16_t w, std::uint16_t h, std::uint8_t fill = 0)
        : width(w), height(h), pixels(std::size_t{w} * h, fill) {}

    std::uint8_t& at(std::uint32_t x, std::uint32_t line) { return pixels[std::size_t{line} * width + x]; }
    std::uint8_t at(std::uint32_t x, std::uint32_t line) const { return pixels[std::size_t{line} * width + x]; }
};

struct EncodedSubpicture {
    std::vector<std::byte> codedData;    // first field (even lines), then second field (odd lines)
    std::uint16_t secondFieldOffset = 0;  // byte length of the first field
};

// Each line as runs of its pixels, the shortest code for each; a last run of 64 or more pixels uses the
// code "to the end of the line". Throws std::invalid_argument when the pixels do not match the size,
// a value is above 3, or the first field needs more than 65535 bytes.
EncodedSubpicture encodeSubpicture(const SubpictureBitmap& bitmap);

// The whole packet: the time range, placement and colours of `fields`, the bitmap's width and height,
// the coded fields and their offset. `fields.codedData` is not used.
std::vector<std::byte> encodeSubtitlePacket(const SubpictureHeader& fields, const SubpictureBitmap& bitmap);

// "[HH:MM:SS.mmm-HH:MM:SS.mmm]" of two times in 100-ns units (milliseconds cut). Throws
// std::invalid_argument for a negative time or one of 100 hours or more.
std::string formatTimeRange(TimeRange range);

}  // namespace vexo
