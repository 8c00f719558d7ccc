// The run-length coding of a subpicture bitmap: each line as runs of its pixels, the two fields (even
// and odd lines) one after the other, as the subpicture decoder reads them back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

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
    std::vector<std::byte> codedData;     // first field (even lines), then second field (odd lines)
    std::uint16_t secondFieldOffset = 0;  // byte length of the first field
};

// Each line as runs of its pixels, the shortest code for each; a last run of 64 or more pixels uses the
// code "to the end of the line". Throws std::invalid_argument when the pixels do not match the size,
// a value is above 3, or the first field needs more than 65535 bytes.
EncodedSubpicture encodeSubpicture(const SubpictureBitmap& bitmap);

}  // namespace vexo
