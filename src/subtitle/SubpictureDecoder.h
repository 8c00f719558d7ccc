// The subpicture decoder: a packet's two run-length coded fields become one 4-bit bitmap.
//
// Decoded form: W x H pixels, 4 bits each, values 0..3 (the packet's colour entries), rows back to back
// with no padding; pixel p = row * W + column is in byte p / 2, the high nibble when p is even. Rows are
// bottom-up: memory row H - 1 holds display line 0. This is the bitmap the subtitle decoder filter sends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "subtitle/SubtitlePacket.h"

namespace vexo {

// W x H / 2 bytes, rounded up.
constexpr std::size_t decodedSubpictureSize(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t pixels = std::uint64_t{width} * height;
    return static_cast<std::size_t>((pixels + 1) / 2);
}

// The largest bitmap decodeSubpictureToBuffer allocates for: far more than any video frame this format carries,
// so that a packet's header cannot make it reserve gigabytes.
inline constexpr std::uint64_t kMaxDecodedSubpicturePixels = 4096u * 4096u;

// Decodes into out, which it zero-fills first. Returns the bitmap's size in bytes, or none (and writes
// nothing) when out is smaller than that. Never reads outside header.codedData: a field whose data ends
// early (or ends inside a code) leaves the rest of its lines colour 0; a second field offset beyond the
// data is taken as the data's end.
std::optional<std::size_t> decodeSubpicture(const SubpictureHeader& header, std::span<std::byte> out);

// Decodes into buffer, resized to the bitmap and reusing its storage. None when the bitmap has more
// than kMaxDecodedSubpicturePixels pixels.
std::optional<std::span<const std::byte>> decodeSubpictureToBuffer(const SubpictureHeader& header,
                                                                   std::vector<std::byte>& buffer);

// The value of the pixel at column x of display line `line` (0 is the top) of a decoded bitmap.
inline std::uint8_t decodedPixel(std::span<const std::byte> bitmap, std::uint32_t width, std::uint32_t height,
                                 std::uint32_t x, std::uint32_t line) {
    const std::size_t p = std::size_t{height - 1 - line} * width + x;
    const auto byte = std::to_integer<std::uint8_t>(bitmap[p / 2]);
    return (p % 2 == 0) ? static_cast<std::uint8_t>(byte >> 4) : static_cast<std::uint8_t>(byte & 0x0F);
}

}  // namespace vexo
