// PNG pictures: highlights and subtitles read through libpng's simplified interface (which reports errors
// as a result, never by jumping out of our frames), and the one PNG writer of the project.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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

// What writePng writes: 8 bits a sample, rows top line first. A palette picture's samples are indexes into
// palette (red, green, blue bytes per entry, at most 256 entries); paletteAlpha, when not empty, is the
// opacity of the first entries (a tRNS chunk).
enum class PngColourType { Rgb, Rgba, Palette };
struct PngLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PngColourType type = PngColourType::Rgba;
    std::span<const std::uint8_t> palette;
    std::span<const std::uint8_t> paletteAlpha;
};
// Line y's samples (width samples of the type's channels), asked for in order from line 0.
using PngRowSource = std::function<const std::uint8_t*(std::uint32_t y)>;
// Takes the encoded bytes as they come; false stops the writing.
using PngSink = std::function<bool(std::span<const std::byte>)>;

// Empty once every byte went to the sink, else why not: libpng's reason, or kPngSinkRefused.
std::string writePng(const PngLayout& layout, const PngRowSource& row, const PngSink& sink);
inline constexpr const char* kPngSinkRefused = "the output refused the bytes";

}  // namespace vexo
