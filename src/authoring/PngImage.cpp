/*
 * Encodes pictures to PNG through libpng's low-level writer and decodes them through its
 * simplified reader. Writing pulls rows from a caller's function and pushes encoded bytes to a
 * caller's sink; a WriteJob carries both, with an error buffer, through libpng's user pointers.
 * libpng leaves a failed write by a long jump, which ends in one helper and comes out as a
 * returned text. Decoding and whole-picture encoding turn failures into AuthoringError instead.
 */
#include "authoring/PngImage.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <png.h>

#include "authoring/AuthoringError.h"
#include "authoring/PlainAviImport.h"

namespace vexo {

namespace {

// A PNG of the largest size taken in is well under this.
constexpr std::size_t kMaxPngFileSize = std::size_t{64} << 20;

// Lets a unique_ptr release what libpng hangs on the image; the png_image itself is a local of
// decodePng and is not deleted.
struct ImageFree {
    void operator()(png_image* image) const { png_image_free(image); }
};

constexpr std::size_t kPngErrorSize = 200;

// What the writer's callbacks reach through libpng's pointers.
struct WriteJob {
    const PngRowSource* row;
    const PngSink* sink;
    char* error;  // kPngErrorSize bytes
};

// Must not return: libpng expects its error handler to leave by a jump. The message is copied
// through "%s", so a percent sign in it is harmless, and is cut to 199 characters and a NUL.
[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    std::snprintf(static_cast<WriteJob*>(png_get_error_ptr(png))->error, kPngErrorSize, "%s", message);
    std::longjmp(png_jmpbuf(png), 1);
}
void pngWarning(png_structp, png_const_charp) {}

// The sink's answer is stored first, so the call and its temporaries are finished before png_error
// jumps away. The refusal text then reaches the caller through pngError like any other libpng
// message.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    const bool taken = (*static_cast<WriteJob*>(png_get_io_ptr(png))->sink)(std::as_bytes(std::span(data, length)));
    if (!taken) png_error(png, kPngSinkRefused);
}
void pngFlush(png_structp) {}

int colourType(PngColourType type) {
    switch (type) {
    case PngColourType::Rgb: return PNG_COLOR_TYPE_RGB;
    case PngColourType::Rgba: return PNG_COLOR_TYPE_RGB_ALPHA;
    case PngColourType::Palette: return PNG_COLOR_TYPE_PALETTE;
    }
    // Reached only by a value outside the three enumerators.
    return PNG_COLOR_TYPE_RGB;
}

// libpng reports errors by longjmp back into this frame: nothing in here may need a destructor, and the
// callbacks it runs return before any jump (the row source is called between libpng's calls).
bool writeWithLibpng(const PngLayout& layout, WriteJob& job) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, pngError, pngWarning);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    // A failed png makes info null too, so this one test covers both allocations. No jump target
    // is set yet, hence the message is written by hand.
    if (info == nullptr) {
        std::snprintf(job.error, kPngErrorSize, "out of memory");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Returns 0 when set up and 1 when pngError jumps back here. It has to come before the calls
    // below, since any of them may raise an error. Neither png nor info changes after it, so both
    // still hold their values after a jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &job, pngWrite, pngFlush);
    png_set_IHDR(png, info, layout.width, layout.height, 8, colourType(layout.type), PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.type == PngColourType::Palette) {
        // libpng copies both; it refuses a palette of more than 256 entries itself.
        const auto* colours = reinterpret_cast<png_const_colorp>(layout.palette.data());
        // The size is in bytes and libpng wants entries: 30 bytes make 10 colours. Palette and
        // opacity must be set before png_write_info, which writes out the chunks that precede the
        // pixels.
        png_set_PLTE(png, info, colours, static_cast<int>(layout.palette.size() / 3));
        if (!layout.paletteAlpha.empty())
            png_set_tRNS(png, info, layout.paletteAlpha.data(), static_cast<int>(layout.paletteAlpha.size()), nullptr);
    }
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < layout.height; ++y) png_write_row(png, (*job.row)(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string writePng(const PngLayout& layout, const PngRowSource& row, const PngSink& sink) {
    // Lives in this frame, outside the function the jump returns into, so the text is still there
    // when that function reports failure.
    char error[kPngErrorSize] = {};
    WriteJob job{&row, &sink, error};
    if (!writeWithLibpng(layout, job)) return error;
    return {};
}

RgbaImage decodePng(std::span<const std::byte> data) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng checks this field before it reads anything, so the rest of the struct is zeroed and
    // this is set first.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        throw AuthoringError(std::string("not a PNG picture: ") + image.message);
    // Frees what libpng still holds on every way out; freeing twice is harmless.
    std::unique_ptr<png_image, ImageFree> guard(&image);
    // Checked before the buffer is sized, so the pixels take at most 4096 x 4096 x 4 bytes, 64
    // MiB.
    if (image.width == 0 || image.height == 0 || image.width > kMaxPngSide || image.height > kMaxPngSide)
        throw AuthoringError("PNG picture of " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                             " pixels; at most " + std::to_string(kMaxPngSide) + " a side is taken");
    // PNG_IMAGE_SIZE below depends on the format, so it is chosen first. libpng converts palette,
    // grey and 16-bit pictures to these four 8-bit channels.
    image.format = PNG_FORMAT_RGBA;
    RgbaImage out;
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows packed without gaps, width x 4 bytes each, which is the form
    // encodePng expects. No background colour is needed, as alpha is kept.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr))
        throw AuthoringError(std::string("PNG picture cannot be decoded: ") + image.message);
    return out;
}

RgbaImage loadPng(const std::string& path) {
    try {
        return decodePng(readWholeFile(path, kMaxPngFileSize));
    } catch (const AuthoringError& e) {
        const std::string what = e.what();
        // True when the message already starts with the path; it is then passed on unchanged, so
        // that the path is not named twice. Messages from decodePng know no path and get it in
        // front.
        if (what.rfind(path, 0) == 0) throw;
        throw AuthoringError(path + ": " + what);
    }
}

std::vector<std::byte> encodePng(const RgbaImage& picture) {
    const std::size_t stride = std::size_t{picture.width} * 4;
    // Keeps the row pointers handed out below inside the buffer: a 2 x 3 picture has a stride of 8
    // and needs exactly 24 bytes.
    if (picture.pixels.size() != stride * picture.height)
        throw AuthoringError("PNG picture cannot be encoded: its pixels do not fill " + std::to_string(picture.width) +
                             "x" + std::to_string(picture.height));
    std::vector<std::byte> out;
    const std::string error = writePng(
        {picture.width, picture.height, PngColourType::Rgba, {}, {}},
        [&](std::uint32_t y) { return picture.pixels.data() + y * stride; },
        [&](std::span<const std::byte> bytes) {
            // The sink only appends and never refuses, so a failure reported here comes from
            // libpng itself.
            out.insert(out.end(), bytes.begin(), bytes.end());
            return true;
        });
    if (!error.empty()) throw AuthoringError("PNG picture cannot be encoded: " + error);
    return out;
}

}  // namespace vexo
