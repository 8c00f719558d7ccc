// PNG pictures for highlights and subtitles, read through libpng's simplified interface (which reports
// errors as a result, never by jumping out of our frames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vexo {

// Eight bits each of red, green, blue and alpha per pixel, rows top line first.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// Subpictures are addressed with 16-bit values; larger pictures are refused before any pixel is decoded.
inline constexpr std::uint32_t kMaxPngSide = 4096;

// Throws AuthoringError (with the reason libpng gives) for data that is not a usable PNG.
RgbaImage decodePng(std::span<const std::byte> data);
RgbaImage loadPng(const std::string& path);
// For tests and generated samples.
std::vector<std::byte> encodePng(const RgbaImage& image);

}  // namespace vexo
