/*
 * Turns PNG bytes into RGBA pixels and back through libpng's simplified interface. Reading takes
 * two steps, header first and pixels second, so the size can be checked before memory for the
 * pixels is allotted. When a libpng call fails, the reason it leaves in the png_image becomes the
 * text of an AuthoringError.
 */
#include "authoring/PngImage.h"

#include <cstring>
#include <memory>

#include <png.h>

#include "authoring/AuthoringError.h"
#include "authoring/PlainAviImport.h"

namespace vexo {

namespace {

// A PNG of the largest size taken in is well under this.
constexpr std::size_t kMaxPngFileSize = std::size_t{64} << 20;

struct ImageFree {
    void operator()(png_image* image) const { png_image_free(image); }
};

}  // namespace

RgbaImage decodePng(std::span<const std::byte> data) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng turns down a struct without its version, and the zeroed rest tells it that no read is
    // under way yet.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        throw AuthoringError(std::string("not a PNG picture: ") + image.message);
    // Frees what libpng still holds on every way out; freeing twice is harmless.
    std::unique_ptr<png_image, ImageFree> guard(&image);
    if (image.width == 0 || image.height == 0 || image.width > kMaxPngSide || image.height > kMaxPngSide)
        throw AuthoringError("PNG picture of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                             " pixels; at most " + std::to_string(kMaxPngSide) + " a side is taken");
    // Has libpng convert whatever the file holds to four 8-bit channels. It must come before
    // PNG_IMAGE_SIZE, which reckons with the format: 4096x4096 gives 67,108,864 bytes.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        throw AuthoringError(std::string("PNG picture cannot be decoded: ") + image.message);
    return out;
}

RgbaImage loadPng(const std::string& path) {
    try {
        return decodePng(readWholeFile(path, kMaxPngFileSize));
    } catch (const AuthoringError& e) {
        const std::string what = e.what();
        // decodePng's messages name no file, so the path goes in front; a message that already
        // starts with it is passed on unchanged.
        if (what.rfind(path, 0) == 0) throw;
        throw AuthoringError(path + ": " + what);
    }
}

std::vector<std::byte> encodePng(const RgbaImage& picture) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only measures, and leaves the byte count in size for the second
    // call to fill.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.pixels.data(), 0, nullptr))
        throw AuthoringError(std::string("PNG picture cannot be encoded: ") + image.message);
    std::vector<std::byte> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.pixels.data(), 0, nullptr))
        throw AuthoringError(std::string("PNG picture cannot be encoded: ") + image.message);
    out.resize(size);
    return out;
}

}  // namespace vexo
